// The three line readers over any byte text (which ends at a zero byte, as every byte text of the tool
// does), and the Base64 syntax check with the stream check over the lines read.
#include "update/ByteLines.h"
#include "update/UpdateHash.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Runs one reader to the end; the cursor must move forward on every line and never pass the terminator.
void ReadToEnd(bool (*reader)(const char *&, QByteArray &), const QByteArray &text)
{
    const char *p = text.constData();
    const char *end = p + qstrlen(p);
    QByteArray line;
    while (true) {
        const char *before = p;
        if (!reader(p, line))
            break;
        Require(p > before && p <= end);
    }
    Require(p == end);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    ReadToEnd(ReadRawLine, text);
    ReadToEnd(ReadTrimmedLine, text);
    ReadToEnd(ReadContinuedValue, text);

    const char *p = text.constData();
    QByteArray line;
    int lines = 0;
    while (ReadTrimmedLine(p, line) && lines++ < 4) {
        const bool ansi = IsBase64AnsiText(line);
        Require(ansi == IsBase64Text(QString::fromLatin1(line)));
        QByteArray payload = text;
        QBuffer stream(&payload);
        stream.open(QIODevice::ReadOnly);
        QString error;
        VerifyStreamHash(&stream, QString::fromLatin1(line), error, payload.size());
    }
    return 0;
}
