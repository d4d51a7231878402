// Field escape, field lists and the CRC-32 check suffix on any text: decoding never crashes, and
// whatever is escaped decodes back to itself.
#include "EscapeUtils.h"

#include <QString>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    // The input read both as Latin-1 and as UTF-16 code units, so every code unit can occur.
    const QString latin = QString::fromLatin1(bytes, static_cast<qsizetype>(size));
    QString wide(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    if (!wide.isEmpty())
        memcpy(wide.data(), data, static_cast<size_t>(wide.size()) * 2);
    for (const QString &text : {latin, wide}) {
        const QString escaped = EscapeSpecialChars(text);
        Require(UnescapeSpecialChars(escaped) == text);
        Require(UnescapeSpecialCharsBuf(escaped.constData(), escaped.size()) == text);
        Require(!escaped.contains(QLatin1Char(';')));
        UnescapeSpecialChars(text);
        UnescapeSpecialCharsBuf(text.constData(), text.size());

        std::array<QString, 3> fields;
        const int first = size > 0 ? data[0] % 4 : 0;
        const int stored = SplitEscapedList(first, fields, text);
        Require(stored >= 0 && stored <= 3);
        DoubleChar(text, QLatin1Char('\\'));

        // Escaped fields joined with ";" split back into the same fields.
        const QStringList parts = text.split(QLatin1Char(';'));
        QString joined;
        for (const QString &part : parts)
            joined += EscapeSpecialChars(part) + QLatin1Char(';');
        std::array<QString, 4> back;
        const int count = SplitEscapedList(0, back, joined);
        Require(count == std::min<int>(4, int(parts.size())));
        for (int i = 0; i < count; ++i)
            Require(back[size_t(i)] == parts.at(i));
    }

    QByteArray value(bytes, static_cast<qsizetype>(size));
    QByteArray checked = value;
    CheckAndRemoveCrcSuffix(checked);
    Require(AddCrcSuffix(value));
    Require(CheckAndRemoveCrcSuffix(value));
    Require(value == QByteArray(bytes, static_cast<qsizetype>(size)));
    return 0;
}
