/*
 * Turns text files into lists of lines and back. Loading reads the bytes, decodes them and splits
 * them at any common line break; saving checks the lines, creates the folder and writes UTF-8 with
 * a byte order mark and CR LF. A loaded and saved file may therefore differ in its bytes while its
 * lines stay the same.
 */
#include "TextFileLogic.h"

#include "FileUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char kUnencodableLineText[] =
    "The text holds a character that UTF-8 cannot store (half of a UTF-16 surrogate pair)";

} // namespace

QString DecodeUtf8TextFileBytes(const QByteArray &AData)
{
    if (AData.startsWith("\xEF\xBB\xBF") || AData.startsWith("\xFF\xFE") || AData.startsWith("\xFE\xFF"))
        return DecodeTextFileBytes(AData);
    // Bytes without a mark are taken as UTF-8; invalid sequences become replacement characters and
    // do not fail the load.
    return QString::fromUtf8(AData);
}

// A break ends a line and does not start another: "a\r\n\nb" gives "a", "" and "b", "a\n" gives
// just "a", and an empty text gives no lines.
QStringList SplitTextLines(const QString &AText)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = AText.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = AText.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << AText.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < size && AText.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < size)
        lines << AText.mid(start);
    return lines;
}

QByteArray EncodeTextLinesUtf8Bom(const QStringList &ALines)
{
    // An empty list still gives a file holding the three bytes of the mark.
    QByteArray data("\xEF\xBB\xBF");
    for (const QString &line : ALines) {
        data += line.toUtf8();
        data += "\r\n";
    }
    return data;
}

bool LoadTextLines(const QString &AFileName, QStringList &ALines)
{
    TReadRefusal refusal = TReadRefusal::None;
    QString ignored;
    return LoadTextLines(AFileName, false, ALines, refusal, ignored);
}

bool LoadTextLines(const QString &AFileName, bool AFollowLink, QStringList &ALines, TReadRefusal &ARefusal,
                   QString &ErrorDesc)
{
    // Cleared first, so a refused file leaves no old lines behind.
    ALines.clear();
    QByteArray data;
    if (!LoadFileSafely(AFileName, kMaxTextLinesFileSize, AFollowLink, data, ARefusal, ErrorDesc))
        return false;
    ALines = SplitTextLines(DecodeUtf8TextFileBytes(data));
    return true;
}

qsizetype FirstUnencodableLine(const QStringList &ALines)
{
    for (qsizetype i = 0; i < ALines.size(); ++i) {
        if (ReplaceLoneSurrogates(ALines.at(i)) != ALines.at(i))
            return i;
    }
    return -1;
}

QString ReplaceLoneSurrogates(const QString &AText)
{
    QString text = AText;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // A valid pair is stepped over as a whole, or its second half would be taken for a lone
        // one. A replacement is one unit for one, so the size stays right.
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

bool SaveTextLines(const QString &AFileName, const QStringList &ALines, QString &ErrorDesc)
{
    ErrorDesc.clear();
    // Checked before the disk is touched, because toUtf8 would replace such a character without
    // reporting it.
    if (FirstUnencodableLine(ALines) >= 0) {
        ErrorDesc = QString::fromLatin1(kUnencodableLineText);
        return false;
    }
    const QString folder = QFileInfo(AFileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        ErrorDesc = QStringLiteral("Cannot create folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return SaveBytesAtomically(AFileName, EncodeTextLinesUtf8Bom(ALines), false, ErrorDesc);
}
