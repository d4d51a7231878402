/*
 * Keeps a list of file names with the newest first, and turns it into lines under a header and
 * back. Names are escaped on the way out and unescaped on the way in, after the header has been
 * checked. Loading tells a missing file, which gives an empty list, from a refused file or one
 * with another header, where the caller also gets the reason.
 */
#include "RecentFilesLogic.h"

#include "EscapeUtils.h"
#include "TextFileLogic.h"

namespace {

const char kNotARecentFilesFile[] = "Its first line is not the header of a recent files list";

} // namespace

void AddToRecentFiles(QStringList &AList, const QString &AFileName)
{
    if (AFileName.isEmpty())
        return;
    // Going from the end keeps the indexes still to be visited valid after a removal.
    for (qsizetype i = AList.size() - 1; i >= 0; --i) {
        // Local paths: /s/a.ssf and /s/A.ssf are two files here.
        if (AList.at(i) == AFileName)
            AList.removeAt(i);
    }
    AList.insert(0, AFileName);
    while (AList.size() > MaxRecentFiles)
        AList.removeLast();
}

QStringList RecentFilesToLines(const QStringList &AList)
{
    QStringList lines{QString::fromLatin1(RecentFilesHeader)};
    for (const QString &entry : AList)
        lines << EscapeSpecialChars(entry);
    return lines;
}

QStringList RecentFilesFromLines(const QStringList &ALines)
{
    QStringList list;
    if (ALines.size() < 2 ||
        ALines.first().compare(QLatin1String(RecentFilesHeader), Qt::CaseInsensitive) != 0)
        return list;
    for (qsizetype i = 1; i < ALines.size(); ++i) {
        if (!ALines.at(i).isEmpty())
            list << UnescapeSpecialChars(ALines.at(i));
    }
    return list;
}

QByteArray RecentFilesToBytes(const QStringList &AList)
{
    return EncodeTextLinesUtf8Bom(RecentFilesToLines(AList));
}

bool SaveRecentFilesToFile(const QString &AFileName, const QStringList &AList, QString &ErrorDesc)
{
    return SaveTextLines(AFileName, RecentFilesToLines(AList), ErrorDesc);
}

QStringList LoadRecentFilesFromFile(const QString &AFileName, QString *ANotUsed)
{
    QStringList lines;
    TReadRefusal refusal = TReadRefusal::None;
    QString reason;
    // A missing file is let through: lines starts out empty, so the result is an empty list
    // without a reason in ANotUsed.
    if (!LoadTextLines(AFileName, false, lines, refusal, reason) && refusal != TReadRefusal::Missing) {
        if (ANotUsed)
            *ANotUsed = reason;
        return QStringList();
    }
    // A file of something else (its first line is not the header) is not replaced by the list.
    if (!lines.isEmpty() &&
        lines.first().compare(QLatin1String(RecentFilesHeader), Qt::CaseInsensitive) != 0) {
        NoteFileNotRead(AFileName, QString::fromLatin1(kNotARecentFilesFile));
        if (ANotUsed)
            *ANotUsed = QString::fromLatin1(kNotARecentFilesFile);
        return QStringList();
    }
    return RecentFilesFromLines(lines);
}
