#include "script/DescriptorText.h"

#include "CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

// Whether the code page writes the characters 1-127 as the bytes of the same value (every code page
// the tool is used with does; the check keeps the shortcut below exact for any other).
bool CodePageKeepsAscii()
{
    QString ascii(127, Qt::Uninitialized);
    for (int c = 1; c < 128; ++c)
        ascii[c - 1] = QChar(c);
    QByteArray bytes;
    if (!codepage::TryToAnsi(ascii, bytes) || bytes.size() != ascii.size())
        return false;
    for (int c = 1; c < 128; ++c) {
        if (static_cast<unsigned char>(bytes[c - 1]) != c)
            return false;
    }
    return true;
}

bool IsPlainAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() == 0 || c.unicode() > 127)
            return false;
    }
    return true;
}

// Appends plain ASCII text as bytes.
void AppendNarrow(QByteArray &bytes, QStringView text)
{
    char buffer[512];
    const char16_t *from = text.utf16();
    qsizetype left = text.size();
    while (left > 0) {
        const qsizetype count = std::min<qsizetype>(left, sizeof(buffer));
        for (qsizetype i = 0; i < count; ++i)
            buffer[i] = static_cast<char>(from[i]);
        bytes.append(buffer, count);
        from += count;
        left -= count;
    }
}

// The single-byte form of Text that turns back into exactly Text; false when there is none. A zero
// byte does not count as exact: byte texts end there.
bool EncodeExact(QStringView text, QByteArray &bytes)
{
    return codepage::TryToAnsi(text.toString(), bytes) && !bytes.contains('\0');
}

} // namespace

TDescriptorText::TDescriptorText(TMode Mode)
    : FMode(Mode), FAsciiIdentity(Mode == dtmText && CodePageKeepsAscii())
{
}

void TDescriptorText::Append(QStringView Text)
{
    if (Text.isEmpty())
        return;
    if (FMode == dtmCount) {
        FSize += Text.size();
        return;
    }
    if (FAnsi) {
        if (FAsciiIdentity && IsPlainAscii(Text)) {
            AppendNarrow(FBytes, Text);
            FSize += Text.size();
            return;
        }
        AppendSlow(Text);
        return;
    }
    FText += Text;
    FSize += Text.size();
}

void TDescriptorText::AppendSlow(QStringView Text)
{
    QByteArray bytes;
    if (EncodeExact(Text, bytes)) {
        FBytes += bytes;
        FSize += Text.size();
        return;
    }
    SwitchToUtf16();
    FText += Text;
    FSize += Text.size();
}

void TDescriptorText::SwitchToUtf16()
{
    // Every byte held came from an exact conversion, so this gives back the very text appended.
    FText = codepage::FromAnsi(FBytes);
    FBytes = QByteArray();
    FAnsi = false;
}

void TDescriptorText::Prepend(QStringView Text)
{
    if (Text.isEmpty())
        return;
    if (FMode == dtmCount) {
        FSize += Text.size();
        return;
    }
    QByteArray head;
    if (FAnsi) {
        if (FAsciiIdentity && IsPlainAscii(Text))
            AppendNarrow(head, Text);
        else if (!EncodeExact(Text, head))
            SwitchToUtf16();
    }
    // Grown in place and moved up, so that the text is never held twice.
    if (FAnsi) {
        const qsizetype old = FBytes.size();
        FBytes.reserve(old + head.size());
        FBytes.resize(old + head.size());
        std::memmove(FBytes.data() + head.size(), FBytes.constData(), size_t(old));
        std::memcpy(FBytes.data(), head.constData(), size_t(head.size()));
    } else {
        const qsizetype old = FText.size();
        FText.reserve(old + Text.size());
        FText.resize(old + Text.size());
        std::memmove(FText.data() + Text.size(), FText.constData(), size_t(old) * sizeof(QChar));
        std::memcpy(FText.data(), Text.data(), size_t(Text.size()) * sizeof(QChar));
    }
    FSize += Text.size();
}

void TDescriptorText::Truncate(qsizetype Size)
{
    if (Size >= FSize)
        return;
    FSize = Size;
    if (FMode == dtmCount)
        return;
    if (FAnsi)
        FBytes.truncate(Size);
    else
        FText.truncate(Size);
}

void TDescriptorText::Reserve(qsizetype Size)
{
    if (FMode == dtmCount)
        return;
    if (FAnsi)
        FBytes.reserve(Size);
    else
        FText.reserve(Size);
}

void TDescriptorText::Clear()
{
    FSize = 0;
    FAnsi = true;
    FBytes = QByteArray();
    FText = QString();
}

bool TDescriptorText::TakeAnsi(QByteArray &Bytes)
{
    if (FAnsi) {
        Bytes = std::move(FBytes);
        Bytes.squeeze();
        Clear();
        return true;
    }
    if (!codepage::TryToAnsi(FText, Bytes))
        return false;
    Clear();
    return true;
}

QString TDescriptorText::TakeText()
{
    QString text = ToText();
    Clear();
    return text;
}

QString TDescriptorText::ToText() const
{
    return FAnsi ? codepage::FromAnsi(FBytes) : FText;
}
