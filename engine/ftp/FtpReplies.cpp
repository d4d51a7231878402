/*
 * Gathers the lines of a control connection into whole replies and reads single answers out of
 * them. The code in front of a line decides whether it opens or closes a reply; what comes between
 * is stored as it is. The readers of finished replies check the code first and then rely on line
 * positions, with the first and last line as the frame of a multi-line reply.
 */
#include "ftp/FtpReplies.h"

#include "CodePage.h"

#include <QRegularExpression>

namespace {

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

} // namespace

int ReplyLineCode(QByteArrayView ALine)
{
    if (ALine.size() < 3 || ALine[0] < '1' || ALine[0] > '5' || !IsDigit(ALine[1]) || !IsDigit(ALine[2]))
        return 0;
    // "2200 x" gives 0, while a bare "220" gives 220.
    if (ALine.size() > 3 && ALine[3] != ' ' && ALine[3] != '-')
        return 0;
    return (ALine[0] - '0') * 100 + (ALine[1] - '0') * 10 + (ALine[2] - '0');
}

QByteArray TFTPReply::Text() const
{
    QByteArray text = QByteArray::number(Code);
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        QByteArray line = Lines[i];
        // The code and its marker are written once, in front.
        if (ReplyLineCode(line) == Code)
            line = line.mid(4);
        // A bare "230" leaves nothing after its code and is skipped: "230-Welcome", " Hi", "230"
        // become "230 Welcome Hi".
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        text += ' ';
        text += line;
    }
    return text;
}

bool TFTPReplyReader::AddLine(QByteArrayView ALine)
{
    if (!FOpen) {
        const int code = ReplyLineCode(ALine);
        if (code == 0)
            return false;
        FCurrent = TFTPReply();
        FCurrent.Code = code;
        FCurrent.Lines.append(ALine.toByteArray());
        if (ALine.size() > 3 && ALine[3] == '-') {
            FOpen = true;
            return false;
        }
        FDone = std::move(FCurrent);
        FCurrent = TFTPReply();
        return true;
    }
    // Within a reply opened by "211-", both "226 x" and "211-more" are text and only "211 End" or
    // "211" closes it. A matching code means at least 3 characters, so index 3 exists when the
    // size is not 3.
    const bool last = ReplyLineCode(ALine) == FCurrent.Code && (ALine.size() == 3 || ALine[3] == ' ');
    // The closing line is stored even past the limit, because the readers leave out the last line
    // as the frame.
    if (FCurrent.Lines.size() < MaxLines || last)
        FCurrent.Lines.append(ALine.toByteArray());
    if (!last)
        return false;
    FOpen = false;
    FDone = std::move(FCurrent);
    FCurrent = TFTPReply();
    return true;
}

void TFTPReplyReader::Clear()
{
    FCurrent = TFTPReply();
    FDone = TFTPReply();
    FOpen = false;
}

TFTPFeatures ParseFeatReply(const TFTPReply &AReply)
{
    TFTPFeatures features;
    if (AReply.Code != 211)
        return features;
    // The first and the last line carry the code; the features stand on the lines between, one each.
    for (qsizetype i = 1; i + 1 < AReply.Lines.size(); ++i) {
        const QByteArray feature = AReply.Lines[i].trimmed().toUpper();
        if (feature == "MLST" || feature.startsWith("MLST "))
            features.Mlst = true;
        else if (feature == "UTF8" || feature.startsWith("UTF8 "))
            features.Utf8 = true;
    }
    return features;
}

bool ParseSizeReply(const TFTPReply &AReply, qint64 &ASize)
{
    if (AReply.Code != 213 || AReply.Lines.size() != 1)
        return false;
    const QByteArray value = AReply.Lines.front().mid(4).trimmed();
    // The largest 64-bit size has 19 digits, but 9999999999999999999 has 19 too and overflows, so
    // the conversion result is checked as well.
    if (value.isEmpty() || value.size() > 19)
        return false;
    for (const char c : value)
        if (!IsDigit(c))
            return false;
    bool ok = false;
    const qint64 size = value.toLongLong(&ok);
    if (!ok)
        return false;
    ASize = size;
    return true;
}

bool ParseMlstReply(const TFTPReply &AReply, bool AUtf8, TFTPListEntry &AEntry)
{
    if (AReply.Code < 200 || AReply.Code > 299)
        return false;
    for (qsizetype i = 1; i + 1 < AReply.Lines.size(); ++i) {
        const QByteArray &line = AReply.Lines[i];
        if (!line.startsWith(' '))
            continue;
        // The leading blank must go, since ParseMlsdLine would take it for the end of the facts
        // and refuse the line.
        const QByteArray facts = line.mid(1);
        const QString text = AUtf8 ? QString::fromUtf8(facts) : codepage::FromAnsi(facts);
        return ParseMlsdLine(text, AEntry);
    }
    return false;
}

bool IsTruncatedListingReply(const TFTPReply &AReply)
{
    if (AReply.Code < 200 || AReply.Code > 299)
        return false;
    static const QRegularExpression truncated(QStringLiteral("\\btruncated\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Latin-1 gives every byte a character, so text in any encoding can be searched for the ASCII
    // word.
    for (const QByteArray &line : AReply.Lines)
        if (truncated.match(QString::fromLatin1(line)).hasMatch())
            return true;
    return false;
}
