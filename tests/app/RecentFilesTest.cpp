/*
 * Covers the list of recently used files from memory to disk, and the line splitting for text
 * files. Adding puts a name at the top of a list in memory, while saving and loading turn that
 * list into escaped UTF-8 lines under a header and back. The limit on the length is applied when a
 * name is added, not when a file is read, and the tests keep these two apart. Python reads one
 * saved file as well, so the format is not judged by the program's own reader alone.
 */
#include "FileSizeLimit.h"
#include "RecentFilesLogic.h"
#include "TextFileLogic.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The lines of a file as Python's utf-8-sig codec reads them, line ends kept apart ("\r\n" shown as "|").
QString PythonUtf8SigLines(const QString &AFileName)
{
    QProcess py;
    // The empty newline argument stops Python from translating line ends; only a real CR LF
    // becomes "|", and a lone LF would stay visible in the result.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys\n"
                             "t=open(sys.argv[1],encoding='utf-8-sig',newline='').read()\n"
                             "sys.stdout.buffer.write(t.replace('\\r\\n','|').encode('utf-8'))"),
              AFileName});
    // Covers a program that does not start, one that runs too long and one that fails. The error
    // comes back as text, so the caller's comparison fails and shows the reason.
    if (!py.waitForFinished(60000) || py.exitCode() != 0)
        return QStringLiteral("<python failed: ") + QString::fromLocal8Bit(py.readAllStandardError()) +
               QLatin1Char('>');
    return QString::fromUtf8(py.readAllStandardOutput());
}

TEST(RecentFiles, FileIsTheHeaderAndEscapedEntriesInUtf8WithBomAndCrLf)
{
    const QStringList list = {QStringLiteral("/home/op/Žluťoučký kůň.ssf"),
                              QStringLiteral("/srv/a;b#c,d.ssf")};
    // Characters are escaped as "#" and two hex digits: ";" is 3B, "#" is 23 and "," is 2C. The
    // "#" must be escaped too, or a name containing it could be read back as an escape. Letters
    // outside ASCII stay plain UTF-8.
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") + RecentFilesHeader + "\r\n" +
                                QStringLiteral("/home/op/Žluťoučký kůň.ssf").toUtf8() + "\r\n" +
                                "/srv/a#3Bb#23c#2Cd.ssf\r\n";
    EXPECT_EQ(RecentFilesToBytes(list), expected);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("appRecentFiles.cnf"));
    QString error;
    ASSERT_TRUE(SaveRecentFilesToFile(fileName, list, error)) << error.toStdString();
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_EQ(PythonUtf8SigLines(fileName),
              QString::fromLatin1(RecentFilesHeader) +
                  QStringLiteral("|/home/op/Žluťoučký kůň.ssf|/srv/a#3Bb#23c#2Cd.ssf|"));
    EXPECT_EQ(LoadRecentFilesFromFile(fileName), list);
}

TEST(RecentFiles, TheTenthFileDropsTheOldestAndAReopenedFileMovesToTheTop)
{
    QStringList list;
    // Ten names go into a list that holds nine, so 10 down to 2 remain and the first one added
    // falls out.
    for (int i = 1; i <= 10; ++i)
        AddToRecentFiles(list, QStringLiteral("/s/%1.ssf").arg(i));
    ASSERT_EQ(list.size(), MaxRecentFiles);
    EXPECT_EQ(list.first(), QStringLiteral("/s/10.ssf"));
    EXPECT_EQ(list.last(), QStringLiteral("/s/2.ssf"));
    EXPECT_FALSE(list.contains(QStringLiteral("/s/1.ssf")));

    // The name is already in the middle of the list; it must move and not be added a second time,
    // so the size stays the same.
    AddToRecentFiles(list, QStringLiteral("/s/5.ssf"));
    EXPECT_EQ(list.size(), MaxRecentFiles);
    EXPECT_EQ(list.first(), QStringLiteral("/s/5.ssf"));
    EXPECT_EQ(list.count(QStringLiteral("/s/5.ssf")), 1);

    // An empty name is ignored and does not take the top place.
    AddToRecentFiles(list, QString());
    EXPECT_EQ(list.first(), QStringLiteral("/s/5.ssf"));
}

TEST(RecentFiles, NamesThatDifferOnlyByLetterCaseAreTwoFiles)
{
    QStringList list;
    AddToRecentFiles(list, QStringLiteral("/s/A.ssf"));
    AddToRecentFiles(list, QStringLiteral("/s/a.ssf"));
    EXPECT_EQ(list, (QStringList{QStringLiteral("/s/a.ssf"), QStringLiteral("/s/A.ssf")}));
    AddToRecentFiles(list, QStringLiteral("/s/A.ssf"));
    EXPECT_EQ(list, (QStringList{QStringLiteral("/s/A.ssf"), QStringLiteral("/s/a.ssf")}));
}

TEST(RecentFiles, ReadingKeepsEveryEntryOfARightHeaderAndNothingOfAWrongOne)
{
    struct TCase
    {
        const char *Name;
        QByteArray Data;
        QStringList Expected;
    };
    // Twelve entries are more than the limit of nine, so this case shows that reading does not
    // shorten the list.
    QByteArray twelve = QByteArray("\xEF\xBB\xBF") + RecentFilesHeader + "\r\n";
    QStringList twelveEntries;
    for (int i = 1; i <= 12; ++i) {
        twelve += QStringLiteral("/s/%1.ssf\r\n").arg(i).toUtf8();
        twelveEntries << QStringLiteral("/s/%1.ssf").arg(i);
    }
    // The header may differ in letter case but not in its version, and a wrong one gives an empty
    // list. Blank lines are skipped and the last line needs no end. For UTF-16 the size is counted
    // in characters and doubled: the header without its closing zero, plus 12 for the two line
    // ends and "/s/ü.ssf". The mark FF FE stands for little-endian data, which utf16() gives only
    // on such a machine.
    const TCase cases[] = {
        {"twelve entries stay", twelve, twelveEntries},
        {"header only", QByteArray("\xEF\xBB\xBF") + RecentFilesHeader + "\r\n", {}},
        {"wrong header", QByteArray("\xEF\xBB\xBFQX Recent Files VER #2.00\r\n/s/1.ssf\r\n"), {}},
        {"header in other letter case, LF ends, no BOM",
         QByteArray(RecentFilesHeader).toLower() + "\n/s/1.ssf\n\n/s/2.ssf",
         {"/s/1.ssf", "/s/2.ssf"}},
        {"UTF-16 by its mark",
         QByteArray("\xFF\xFE") +
             QByteArray(
                 reinterpret_cast<const char *>(
                     (QString::fromLatin1(RecentFilesHeader) + QStringLiteral("\r\n/s/ü.ssf\r\n")).utf16()),
                 (qsizetype(sizeof(RecentFilesHeader)) - 1 + 12) * 2),
         {QStringLiteral("/s/ü.ssf")}},
        {"empty file", QByteArray(), {}},
    };
    QTemporaryDir dir;
    for (const TCase &c : cases) {
        const QString fileName = dir.filePath(QStringLiteral("recent.cnf"));
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.Data);
        file.close();
        EXPECT_EQ(LoadRecentFilesFromFile(fileName), c.Expected) << c.Name;
    }
    // A missing file counts as an empty list, so a first start needs no special handling.
    EXPECT_TRUE(LoadRecentFilesFromFile(dir.filePath(QStringLiteral("missing.cnf"))).isEmpty());

    // A long list read from the file shrinks to the limit with the next file added.
    QStringList list = twelveEntries;
    // The new name and the twelve make thirteen; the cut to nine keeps the new one and 1 to 8.
    AddToRecentFiles(list, QStringLiteral("/s/new.ssf"));
    EXPECT_EQ(list.size(), MaxRecentFiles);
    EXPECT_EQ(list.first(), QStringLiteral("/s/new.ssf"));
    EXPECT_EQ(list.last(), QStringLiteral("/s/8.ssf"));
}

TEST(RecentFiles, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("recent.cnf"));
    QString error;
    ASSERT_TRUE(SaveRecentFilesToFile(fileName, {QStringLiteral("/s/old.ssf")}, error));
    // Nine entries of 42 characters and their line ends take 396 bytes even without the header,
    // well above the limit of 120 set below.
    QStringList longList;
    for (int i = 0; i < MaxRecentFiles; ++i)
        longList << QStringLiteral("/a/long/path/to/settings/file/number/%1.ssf").arg(i);
    {
        // The file system refuses files larger than the old one, as a full disk would.
        const testsupport::TFileSizeLimit limit(120);
        EXPECT_FALSE(SaveRecentFilesToFile(fileName, longList, error));
    }
    // The block above has ended and the size limit with it, so the checks from here on run under
    // normal conditions.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(LoadRecentFilesFromFile(fileName), QStringList{QStringLiteral("/s/old.ssf")});
    // Only the original name may be listed, so a failed save must not leave a half-written file
    // beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("recent.cnf")});
}

TEST(TextFiles, LinesEndAtCrLfOrCrOrLfAndAFinalEndStartsNoLine)
{
    // CR LF counts as one end; taken as two, it would put an empty line between "a" and "b".
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\n\r\n")), (QStringList{"a", ""}));
    // An empty text has no lines at all, while a single line end makes one empty line.
    EXPECT_EQ(SplitTextLines(QString()), QStringList());
    EXPECT_EQ(SplitTextLines(QStringLiteral("\n")), QStringList{""});
}

} // namespace
