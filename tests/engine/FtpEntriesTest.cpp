/*
 * Builds folder trees in memory and checks the paths, sorted lookups and clearing they support,
 * then the client's static path functions; no server is contacted. Each tree hangs from a root on
 * the stack with a null parent, and the entries come from AddFolder and AddFile, whose returned
 * pointers the tests use but do not delete. Lookups by index follow a call of SortChildren,
 * because the positions they return are those of the sorted order.
 */
#include "ftp/FtpEntries.h"
#include "ftp/FtpClient.h"

#include <gtest/gtest.h>

namespace {

// The nameless root adds neither a segment nor a leading slash, so "updates" below it starts the
// path. A missing name therefore means "relative to here", not "/".
TEST(FtpFolderInfo, PathEndsAtFirstNamelessAncestor)
{
    TFTPFolderInfo root(QString(), QDateTime(), nullptr);
    TFTPFolderInfo *updates = root.AddFolder(QStringLiteral("updates"), QDateTime());
    TFTPFolderInfo *day = updates->AddFolder(QStringLiteral("2024.01.02"), QDateTime());
    TFTPFileInfo *file = day->AddFile(QStringLiteral("script"), 10, QDateTime());
    EXPECT_EQ(QString(), root.GetPath());
    EXPECT_EQ(QStringLiteral("updates/2024.01.02"), day->GetPath());
    EXPECT_EQ(QStringLiteral("updates/2024.01.02/script"), file->GetPath());
    EXPECT_EQ(QStringLiteral("script"), root.AddFile(QStringLiteral("script"), -1, QDateTime())->GetPath());

    // A root named by its path counts with its name.
    TFTPFolderInfo named(QStringLiteral("pub/updates"), QDateTime(), nullptr);
    EXPECT_EQ(QStringLiteral("pub/updates/x"), named.AddFolder(QStringLiteral("x"), QDateTime())->GetPath());
}

TEST(FtpFolderInfo, IndexSearchFindsSortedNamesAndInsertPositions)
{
    TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
    for (const char *name : {"delta", "Alpha", "charlie", "bravo", "alpha"})
        folder.AddFolder(QString::fromLatin1(name), QDateTime());
    for (const char *name : {"b.zip", "a.zip", "script"})
        folder.AddFile(QString::fromLatin1(name), 1, QDateTime());
    folder.SortChildren();

    // Strictly less, so "Alpha" and "alpha" must not compare as equal; otherwise a lookup could
    // return either of the two.
    for (size_t i = 1; i < folder.Folders.size(); ++i)
        EXPECT_LT(TFTPFolderInfo::CompareNames(folder.Folders[i - 1]->Name, folder.Folders[i]->Name), 0);

    int index = -1;
    for (size_t i = 0; i < folder.Folders.size(); ++i) {
        ASSERT_TRUE(folder.GetFolderIndex(folder.Folders[i]->Name, index))
            << folder.Folders[i]->Name.toStdString();
        EXPECT_EQ(static_cast<int>(i), index);
    }
    ASSERT_TRUE(folder.GetFileIndex(QStringLiteral("script"), index));
    EXPECT_EQ(2, index);
    // A miss still sets the index, to where the name would go: "aa.zip" belongs between "a.zip" at
    // 0 and "b.zip", hence 1.
    EXPECT_FALSE(folder.GetFileIndex(QStringLiteral("aa.zip"), index));
    EXPECT_EQ(1, index);
    // A name after the last one gives the size, here 5. That is a position to insert at, not one
    // to read from.
    EXPECT_FALSE(folder.GetFolderIndex(QStringLiteral("zulu"), index));
    EXPECT_EQ(static_cast<int>(folder.Folders.size()), index);
    // Case counts: "ALPHA" is not "alpha".
    EXPECT_FALSE(folder.GetFolderIndex(QStringLiteral("ALPHA"), index));
}

TEST(FtpFolderInfo, ClearFreesTheWholeSubtree)
{
    TFTPFolderInfo root(QString(), QDateTime(), nullptr);
    TFTPFolderInfo *a = root.AddFolder(QStringLiteral("a"), QDateTime());
    a->AddFolder(QStringLiteral("b"), QDateTime())->AddFile(QStringLiteral("f"), 1, QDateTime());
    root.AddFile(QStringLiteral("g"), 2, QDateTime());
    root.Initialized = true;
    root.Clear();
    EXPECT_TRUE(root.Folders.empty());
    EXPECT_TRUE(root.Files.empty());
    EXPECT_EQ(nullptr, root.TmpChild);
}

// A size of -1 and a null time are stored as given and not turned into 0 or the current time.
TEST(FtpFileInfo, StartsUnselectedWithGivenSizeAndTime)
{
    TFTPFolderInfo root(QString(), QDateTime(), nullptr);
    const TFTPFileInfo *file = root.AddFile(QStringLiteral("f"), -1, QDateTime());
    EXPECT_FALSE(file->Selected);
    EXPECT_EQ(-1, file->Size);
    EXPECT_FALSE(file->Modified.isValid());
    EXPECT_EQ(&root, file->Parent);
}

struct TPathCase
{
    const char *Input;
    const char *Expected;
};

TEST(FtpPaths, ExtractPathAndName)
{
    const TPathCase paths[] = {{"a/b/c", "a/b"}, {"/c", ""}, {"c", ""}, {"a/", "a"}, {"", ""}, {"//c", "/"}};
    for (const TPathCase &c : paths)
        EXPECT_EQ(QString::fromLatin1(c.Expected), TFTPClient::ExtractFilePath(QString::fromLatin1(c.Input)))
            << c.Input;
    // A slash at index 0 does not split the name: "/c" stays whole, while "//c" has its last slash
    // at index 1 and gives "c".
    const TPathCase names[] = {{"a/b/c", "c"}, {"/c", "/c"}, {"c", "c"}, {"a/", ""}, {"", ""}, {"//c", "c"}};
    for (const TPathCase &c : names)
        EXPECT_EQ(QString::fromLatin1(c.Expected), TFTPClient::ExtractFileName(QString::fromLatin1(c.Input)))
            << c.Input;
}

TEST(FtpPaths, TrailingDelimiterAndBackslashes)
{
    // An empty path stays empty; adding a slash would turn a relative path into the root.
    EXPECT_EQ(QString(), TFTPClient::IncludeTrailingPathDelimiter(QString()));
    EXPECT_EQ(QStringLiteral("a/"), TFTPClient::IncludeTrailingPathDelimiter(QStringLiteral("a")));
    EXPECT_EQ(QStringLiteral("a/"), TFTPClient::IncludeTrailingPathDelimiter(QStringLiteral("a/")));
    // One call removes one slash, so "a//" keeps the other.
    EXPECT_EQ(QStringLiteral("a/"), TFTPClient::ExcludeTrailingPathDelimiter(QStringLiteral("a//")));
    EXPECT_EQ(QStringLiteral("a"), TFTPClient::ExcludeTrailingPathDelimiter(QStringLiteral("a")));
    EXPECT_EQ(QStringLiteral("bin/x64/a.dll"),
              TFTPClient::GetPathAdjustedToFTP(QStringLiteral("bin\\x64\\a.dll")));
    QString path = QStringLiteral("a\\b\\");
    // This one changes its argument in place, while GetPathAdjustedToFTP returns the result.
    TFTPClient::AdjustPathToFTP(path);
    EXPECT_EQ(QStringLiteral("a/b/"), path);
}

} // namespace
