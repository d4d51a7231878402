#include "signature/DescriptorSignature.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// One signature block from the line after "[SIGNATURE]" on; and a block built for the input's bytes
// as the signature must read back to the same ID, signature and time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const char *p = text.constData();
    TDescriptorSignature signature;
    while (ReadSignatureBlock(p, signature)) {
    }

    const QString id = QString::fromLatin1(text.left(32).toHex());
    const QDateTime time(QDate(2025, 9, 2), QTime(14, 5, 9, 7), Qt::UTC);
    const QByteArray block = BuildSignatureBlock(id, text, time);
    if (!block.startsWith("[SIGNATURE]\r\n") || !block.endsWith("[END]\r\n\r\n"))
        std::abort();
    const char *q = block.constData() + qstrlen("[SIGNATURE]\r\n");
    TDescriptorSignature read;
    if (!ReadSignatureBlock(q, read) || read.ID != id.toLatin1() || read.SignatureB64 != text.toBase64() ||
        read.Timestamp != time || read.IDRaw.isEmpty() || read.DataRaw.isEmpty() ||
        read.TimestampRaw.isEmpty())
        std::abort();
    if (qstrcmp(q, "\r\n") != 0)
        std::abort(); // only the empty line after "[END]" is left
    return 0;
}
