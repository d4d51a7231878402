/*
 * Tests the helpers that search, load, save, delete and rename files, using real entries in a
 * temporary folder. A common fixture supplies an empty root and small makers for files, folders
 * and links; two table-driven fixtures extend it and build the entry each row describes before
 * making the call under test. Besides the returned result, many tests look at the disk afterwards,
 * to show that a refused operation changed nothing and left no temporary entry. Checks that depend
 * on permissions run through testsupport::RunAsNobody, because root is not held back by file
 * modes. The switch that simulates missing rename support outlives a test, so its fixture resets
 * it.
 */
#include "FileUtils.h"
#include "FileAdapter.h"
#include "FileSizeLimit.h"
#include "RunAsNobody.h"
#include "Watchdog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FileUtilsTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
    }
    // Only joins the parts: a trailing slash in rel is kept, and several tests depend on that.
    QString P(const QString &rel) const { return root + u'/' + rel; }
    // The default content is one byte, so a file made without data is still not empty.
    void Mk(const QString &rel, const QByteArray &data = "x")
    {
        const QString path = P(rel);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(data);
    }
    void MkDir(const QString &rel) { ASSERT_TRUE(QDir().mkpath(P(rel))); }
    // The target is stored exactly as given and is resolved from the link's own folder, not from
    // root. It need not exist, which lets tests make dangling and looping links.
    void Link(const char *target, const QString &rel)
    {
        ASSERT_EQ(symlink(target, QFile::encodeName(P(rel)).constData()), 0);
    }
    // Uses lstat, so a link counts as existing even when its target is missing, and a deleted link
    // is not confused with its deleted target.
    bool Exists(const QString &rel) const
    {
        // The keyword is needed because stat also names a function; the empty braces zero the
        // record.
        struct stat st
        {
        };
        return lstat(QFile::encodeName(P(rel)).constData(), &st) == 0;
    }
    // Collects the names of a whole search in the order delivered. A result of 0 means that f
    // holds an entry, and the first call already delivers one, so each name is taken before the
    // next step.
    QStringList Find(const QString &path, uint8_t attr)
    {
        QStringList names;
        TFindEntryRec f;
        for (int rc = FindFirstEntry(path, attr, f); rc == 0; rc = FindNextEntry(f))
            names << f.FindData.Name;
        FindCloseEntry(f);
        FindCloseEntry(f); // closing twice is harmless
        return names;
    }
    QTemporaryDir tmp;
    QString root;
};

TEST_F(FileUtilsTree, FindListsDotsFirstAndSkipsByAttribute)
{
    Mk(u"b.txt"_qs);
    Mk(u"A.txt"_qs);
    Mk(u".hidden"_qs);
    MkDir(u"sub"_qs);
    // With 255 no entry is filtered out. After the two dot entries the names are sorted without
    // regard to case.
    EXPECT_EQ(Find(P(u"*.*"_qs), 255),
              (QStringList{u"."_qs, u".."_qs, u".hidden"_qs, u"A.txt"_qs, u"b.txt"_qs, u"sub"_qs}));
    // With 0, the dot entries, the folder and the hidden file are all left out.
    EXPECT_EQ(Find(P(u"*"_qs), 0), (QStringList{u"A.txt"_qs, u"b.txt"_qs}));
    // A plain name works as a mask that ignores case, and the result has the spelling on disk.
    EXPECT_EQ(Find(P(u"a.TXT"_qs), 255), QStringList{u"A.txt"_qs});
    TFindEntryRec f;
    // Three failures are kept apart: nothing matches the mask, matches exist but the attributes
    // exclude them all, and the folder itself is missing.
    EXPECT_EQ(FindFirstEntry(P(u"*.none"_qs), 255, f), ERROR_FILE_NOT_FOUND);
    // Matches that are all skipped end the search with the error of the skipping find-next.
    EXPECT_EQ(FindFirstEntry(P(u"sub"_qs), 0, f), ERROR_NO_MORE_FILES);
    // A failed search leaves no handle, so nothing needs closing.
    EXPECT_FALSE(f.Handle);
    EXPECT_EQ(FindFirstEntry(P(u".hid*"_qs), 0, f), ERROR_NO_MORE_FILES);
    EXPECT_EQ(FindFirstEntry(P(u"missing/*.*"_qs), 255, f), ERROR_PATH_NOT_FOUND);
    // After a failed find-first, stepping on is allowed and reports the end.
    EXPECT_EQ(FindNextEntry(f), ERROR_NO_MORE_FILES);
    // The search for "sub" that failed with 0 succeeds with 255, so the attribute alone decided
    // it.
    ASSERT_EQ(FindFirstEntry(P(u"sub"_qs), 255, f), 0);
    EXPECT_EQ(f.FindData.Attr & faDirectory, faDirectory);
    EXPECT_EQ(FindNextEntry(f), ERROR_NO_MORE_FILES);
}

TEST_F(FileUtilsTree, ExistenceAndPathKinds)
{
    Mk(u"dir/file.txt"_qs);
    Link("dir", u"dirlink"_qs);
    Link("dir/file.txt", u"filelink"_qs);
    EXPECT_TRUE(PathExists(P(u"dir"_qs)));
    // The folder exists, yet a trailing slash makes the answer no.
    EXPECT_FALSE(PathExists(P(u"dir/"_qs)));
    EXPECT_TRUE(PathExists(P(u"dir/FILE.txt"_qs)));
    // A mask is accepted too and asks whether any entry matches.
    EXPECT_TRUE(PathExists(P(u"dir/*.txt"_qs)));
    EXPECT_FALSE(PathExists(P(u"nothing"_qs)));
    EXPECT_TRUE(FolderExists(P(u"dir"_qs)));
    EXPECT_TRUE(FolderExists(P(u"dirlink"_qs)));
    EXPECT_FALSE(FolderExists(P(u"dir/file.txt"_qs)));
    EXPECT_FALSE(FolderExists(QString()));
    // Only the empty path has no kind. A missing path counts as normal, and so does a link to a
    // file: the link kind is kept for links to folders.
    EXPECT_EQ(GetPathKind(QString()), pkNone);
    EXPECT_EQ(GetPathKind(P(u"nothing"_qs)), pkNormal);
    EXPECT_EQ(GetPathKind(P(u"dir"_qs)), pkNormal);
    EXPECT_EQ(GetPathKind(P(u"dirlink"_qs)), pkSymbolicLink);
    EXPECT_EQ(GetPathKind(P(u"filelink"_qs)), pkNormal);
    TFindEntryRec f;
    // The folder part of the mask is checked before the search. "dirlink" leads to a readable
    // folder, but it is refused with an error of its own and no handle is opened.
    EXPECT_EQ(FindFirstEntryNoLink(P(u"dirlink/*.*"_qs), 255, f), ERROR_FOLDER_IS_LINK);
    EXPECT_FALSE(f.Handle);
    EXPECT_EQ(FindFirstEntryNoLink(P(u"dir/*.*"_qs), 255, f), 0);
    // This search succeeded and was not run to its end, so it is closed here.
    FindCloseEntry(f);
}

TEST_F(FileUtilsTree, NameExistsInTreeSurvivesLinkLoopsAndIgnoresCase)
{
    Mk(u"a/b/c/Deep.Name"_qs);
    MkDir(u"x/y"_qs);
    Link("..", u"x/y/up"_qs);  // a loop back to x
    Link("../a", u"x/toA"_qs); // another way into a
    EXPECT_TRUE(NameExistsInTree(root, u"deep.name"_qs));
    EXPECT_TRUE(NameExistsInTree(P(u"x"_qs), u"DEEP.NAME"_qs)); // found through the link
    // A name that is nowhere forces the search through the whole tree, so this call returns only
    // if the loop through "up" is cut.
    EXPECT_FALSE(NameExistsInTree(P(u"x/"_qs), u"none"_qs));
    // An empty name or an empty starting folder finds nothing.
    EXPECT_FALSE(NameExistsInTree(root, QString()));
    EXPECT_FALSE(NameExistsInTree(QString(), u"x"_qs));
}

TEST_F(FileUtilsTree, FreeNumberedNamesStartAtOne)
{
    const QString prefix = P(u"prog"_qs);
    // The number is padded with zeros to the given count of digits: 8 digits turn 1 into 00000001.
    EXPECT_EQ(GetFreeNumberedFileName(prefix, 8, u".tmp"_qs), prefix + u"00000001.tmp"_qs);
    Mk(u"prog00000001.tmp"_qs);
    Mk(u"PROG00000002.TMP"_qs); // taken on Windows too
    // Number 1 is taken, and 2 is taken by a name in other case, so 3 is the first free one.
    EXPECT_EQ(GetFreeNumberedFileName(prefix, 8, u".tmp"_qs), prefix + u"00000003.tmp"_qs);
    // A digit count of 0 or 10 and an empty prefix are refused with an empty result.
    EXPECT_EQ(GetFreeNumberedFileName(prefix, 0, u".tmp"_qs), QString());
    EXPECT_EQ(GetFreeNumberedFileName(prefix, 10, u".tmp"_qs), QString());
    EXPECT_EQ(GetFreeNumberedFileName(QString(), 3, u".tmp"_qs), QString());
    // One digit allows the numbers 1 to 9. With all nine taken the result is empty and doesn't
    // grow to "n10".
    for (int i = 1; i <= 9; ++i)
        Mk(QStringLiteral("n%1").arg(i));
    EXPECT_EQ(GetFreeNumberedFileName(P(u"n"_qs), 1, QString()), QString());
}

TEST_F(FileUtilsTree, LoadersHonourTheSizeLimitAndRefuseSpecialFiles)
{
    Mk(u"five"_qs, "12345");
    Mk(u"empty"_qs, "");
    // Starting from old content shows that a failed load empties the result and doesn't leave
    // earlier data for the caller to mistake for the file's.
    QByteArray s = "old";
    // The limit is inclusive: five bytes pass a limit of 5 and fail a limit of 4.
    EXPECT_TRUE(LoadFileToAnsiString(P(u"five"_qs), 5, s));
    EXPECT_EQ(s, QByteArray("12345"));
    EXPECT_FALSE(LoadFileToAnsiString(P(u"five"_qs), 4, s));
    EXPECT_TRUE(s.isEmpty());
    // An empty file fits even a limit of 0, so success with no data differs from failure.
    EXPECT_TRUE(LoadFileToAnsiString(P(u"empty"_qs), 0, s));
    EXPECT_FALSE(LoadFileToAnsiString(P(u"missing"_qs), 10, s));
    ASSERT_EQ(mkfifo(QFile::encodeName(P(u"fifo"_qs)).constData(), 0600), 0);
    QByteArray data = "old";
    EXPECT_FALSE(LoadFileToBytes(P(u"fifo"_qs), data)); // returns at once, no writer needed
    EXPECT_TRUE(data.isEmpty());
    // A folder can be opened for reading on Linux, so it has to be refused by its kind.
    EXPECT_FALSE(LoadFileToBytes(root, data));
    EXPECT_TRUE(LoadFileToBytes(P(u"five"_qs), data));
    EXPECT_EQ(data, QByteArray("12345"));
}

// What the safe open makes of each kind of entry in place of a file.
struct SafeOpenCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    const char *entry; // what stands at the path: file, big, fifo, folder, socket, link, dangling, missing
    // Says whether a link standing at the path may be followed to its target.
    bool followLink;
    TReadRefusal refusal;
    const char *reasonPart; // a piece of the message; nullptr when the file opens
};

// Googletest finds this through the type's namespace and prints the row by name in place of its
// raw bytes.
void PrintTo(const SafeOpenCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds one table row as a parameter to the common fixture, so each row starts with an empty folder
// of its own.
class SafeOpen : public FileUtilsTree, public ::testing::WithParamInterface<SafeOpenCase>
{
};

TEST_P(SafeOpen, OpensOnlyARegularFileWithinItsLimitAndNeverWaits)
{
    const SafeOpenCase &c = GetParam();
    // One MiB, the figure that the message for the oversized file must quote.
    constexpr int64_t limit = 1024 * 1024;
    Mk(u"target"_qs, "12345");
    const QString path = P(u"entry"_qs);
    const QByteArray native = QFile::encodeName(path);
    const std::string entry = c.entry;
    if (entry == "file") {
        Mk(u"entry"_qs, "12345");
    } else if (entry == "big") {
        // Sparse: a file far above the limit that costs no disk.
        Mk(u"entry"_qs, "");
        // 3 GiB is 3221225472 bytes, more than a signed 32-bit size can hold, so a truncated size
        // would show in the message. The LL suffix keeps the multiplication itself from
        // overflowing int.
        ASSERT_EQ(truncate(native.constData(), 3LL * 1024 * 1024 * 1024), 0);
    } else if (entry == "fifo") {
        // Nobody opens the other end: a plain blocking open for reading would wait here without
        // end.
        ASSERT_EQ(mkfifo(native.constData(), 0600), 0);
    } else if (entry == "folder") {
        MkDir(u"entry"_qs);
    } else if (entry == "socket") {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The comparison is strict because the path needs a terminating zero, which the zeroed
        // address already supplies after the copy.
        ASSERT_LT(size_t(native.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        // Closing the socket doesn't remove its entry, so a socket without a listener stays at the
        // path.
        close(fd);
    } else if (entry == "link") {
        Link("target", u"entry"_qs);
    } else if (entry == "dangling") {
        Link("nothing", u"entry"_qs);
    }
    struct stat before
    {
    };
    // Taken with lstat, so a link is recorded itself and not its target. For the missing row the
    // call fails and the record stays zero.
    const bool existed = lstat(native.constData(), &before) == 0;

    // Created before the load, since a load that waited on the FIFO would never reach the checks
    // below.
    testsupport::TWatchdog watchdog;
    // The outputs start with values that a successful load must overwrite: a refusal, and old
    // data.
    TReadRefusal refusal = TReadRefusal::CannotOpen;
    QString error;
    QByteArray data = "old";
    const bool loaded = LoadFileSafely(path, limit, c.followLink, data, refusal, error);
    EXPECT_EQ(refusal, c.refusal);
    if (!c.reasonPart) {
        EXPECT_TRUE(loaded) << error.toStdString();
        EXPECT_EQ(data, QByteArray("12345"));
        EXPECT_TRUE(error.isEmpty());
    } else {
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(data.isEmpty());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reasonPart))) << error.toStdString();
        // For a missing entry only the reason is checked, not the path.
        if (entry != "missing") {
            EXPECT_TRUE(error.contains(path)) << "the message names the file";
        }
    }
    // Nothing was changed or made in its place.
    struct stat after
    {
    };
    EXPECT_EQ(lstat(native.constData(), &after) == 0, existed);
    if (existed) {
        // The mode includes the file type, so an entry replaced by another kind would show here as
        // well as changed permissions.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
    // The loaders of files the operator chose take the same way, following links.
    EXPECT_EQ(LoadFileToAnsiString(path, int(limit), data), entry == "file" || entry == "link");
}

// Two rows need care. A socket can't be opened at all, so it is refused as CannotOpen and not by
// its kind. A dangling link that is not followed is refused as a link, not as missing, because the
// link itself is judged before its target matters.
INSTANTIATE_TEST_SUITE_P(
    Entries, SafeOpen,
    ::testing::Values(
        SafeOpenCase{"RegularFile", "file", false, TReadRefusal::None, nullptr},
        SafeOpenCase{"SparseFileAboveTheLimit", "big", false, TReadRefusal::TooLarge,
                     "is too large (3221225472 bytes): files of this kind are read up to 1 MiB"},
        SafeOpenCase{"FifoWithoutWriter", "fifo", false, TReadRefusal::NotRegular, "is not a regular file"},
        SafeOpenCase{"FifoWhenLinksAreFollowed", "fifo", true, TReadRefusal::NotRegular,
                     "is not a regular file"},
        SafeOpenCase{"Folder", "folder", false, TReadRefusal::NotRegular, "is not a regular file"},
        SafeOpenCase{"Socket", "socket", false, TReadRefusal::CannotOpen, "Can't open file"},
        SafeOpenCase{"LinkNotFollowed", "link", false, TReadRefusal::Link,
                     "is a symbolic link, which is not followed"},
        SafeOpenCase{"LinkFollowed", "link", true, TReadRefusal::None, nullptr},
        SafeOpenCase{"DanglingLinkNotFollowed", "dangling", false, TReadRefusal::Link, "symbolic link"},
        SafeOpenCase{"Missing", "missing", false, TReadRefusal::Missing, "does not exist"}),
    [](const ::testing::TestParamInfo<SafeOpenCase> &info) { return std::string(info.param.name); });

TEST_F(FileUtilsTree, TheSafeOpenTellsOwnerModeAndSizeForFurtherRules)
{
    Mk(u"key"_qs, "0123456789");
    // Set explicitly, because the mode of a newly created file depends on the process's umask.
    ASSERT_EQ(chmod(QFile::encodeName(P(u"key"_qs)).constData(), 0640), 0);
    TReadableFile file;
    TReadRefusal refusal = TReadRefusal::CannotOpen;
    QString error;
    // Ten bytes meet a limit of 10, so the open succeeds exactly at the boundary.
    ASSERT_TRUE(OpenFileForReading(P(u"key"_qs), 10, false, file, refusal, error));
    EXPECT_EQ(refusal, TReadRefusal::None);
    EXPECT_EQ(file.OwnerUid(), uint32_t(geteuid()));
    // Only permission bits are returned; the file type that stat keeps in the same field is left
    // out.
    EXPECT_EQ(file.Mode(), 0640u);
    EXPECT_EQ(file.Size(), 10);
    QByteArray data;
    // The data comes from the file already opened, so the owner, mode and size checked above
    // belong to the bytes read.
    ASSERT_TRUE(file.ReadAll(data, error));
    EXPECT_EQ(data, QByteArray("0123456789"));
    // The text uses MiB for a whole number of them and plain bytes otherwise: 65536 is only a
    // sixteenth of a MiB.
    EXPECT_EQ(ByteLimitText(32 * 1024 * 1024), u"32 MiB"_qs);
    EXPECT_EQ(ByteLimitText(65536), u"65536 bytes"_qs);
}

TEST_F(FileUtilsTree, SavingReplacesWholeFilesAndKeepsTheOldOneOnFailure)
{
    // The length is given because the data holds a zero byte, at which a plain C string would end
    // after "abc".
    EXPECT_TRUE(SaveAnsiStringToFile(P(u"f.bin"_qs), QByteArray("abc\0def", 7)));
    QByteArray back;
    ASSERT_TRUE(LoadFileToBytes(P(u"f.bin"_qs), back));
    EXPECT_EQ(back, QByteArray("abc\0def", 7));
    // Saving nothing still replaces the file, leaving it empty.
    EXPECT_TRUE(SaveAnsiStringToFile(P(u"f.bin"_qs), QByteArray()));
    ASSERT_TRUE(LoadFileToBytes(P(u"f.bin"_qs), back));
    EXPECT_TRUE(back.isEmpty());
    // Missing parent folders are not created; the save fails.
    EXPECT_FALSE(SaveAnsiStringToFile(P(u"no/such/folder/f.bin"_qs), "x"));
}

TEST_F(FileUtilsTree, FullDiskKeepsTheOldFileWholeAndOwnerOnlyFilesAreNeverReadable)
{
    ASSERT_TRUE(SaveAnsiStringToFile(P(u"f.bin"_qs), "old"));
    {
        // A write past 4 KiB fails as on a full disk. A buffered writer would keep these bytes in its
        // buffer and fail only in its last flush, which the commit does not check.
        testsupport::TFileSizeLimit limit(4 * 1024);
        // 10 KiB against a limit of 4 KiB makes the write fail partway, after some bytes may
        // already have been written. The limit ends with the block, before the file is read back.
        EXPECT_FALSE(SaveBytesAtomically(P(u"f.bin"_qs), QByteArray(10 * 1024, 'n')));
    }
    QByteArray back;
    ASSERT_TRUE(LoadFileToBytes(P(u"f.bin"_qs), back));
    EXPECT_EQ(back, QByteArray("old"));
    // Hidden files are listed too, so a leftover temporary file would show even if its name began
    // with a dot.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList{u"f.bin"_qs});

    // The last argument asks for a file only its owner can read and write, whatever the umask.
    ASSERT_TRUE(SaveBytesAtomically(P(u"key"_qs), "secret", true));
    struct stat st
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(P(u"key"_qs)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(FileUtilsTree, SavingNeverPutsAPlainFileInPlaceOfADeviceOrAFifo)
{
    // A settings or key file saved by mistake over a FIFO (or through a link to one) must leave it as it
    // was: the rename of a complete temporary file would otherwise replace it with a plain file.
    const QByteArray fifo = QFile::encodeName(P(u"pipe"_qs));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(P(u"pipe"_qs), P(u"link"_qs)));
    // Each name is paired with the reason expected. The link leads to the FIFO, but it is refused
    // for being a link, before the kind of its target counts.
    for (const auto &[name, reason] : {std::pair{u"pipe"_qs, u"is not a regular file"_qs},
                                       std::pair{u"link"_qs, u"is a symbolic link"_qs}}) {
        QString error;
        EXPECT_FALSE(SaveBytesAtomically(P(name), "x", false, error)) << name.toStdString();
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
    }
    struct stat st
    {
    };
    ASSERT_EQ(lstat(fifo.constData(), &st), 0);
    // lstat describes the entry itself, so this fails if a plain file has taken the FIFO's place.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(P(u"link"_qs)).isSymLink());

    // Nor is a link to a regular file written through, nor a dangling one given its target.
    ASSERT_TRUE(SaveBytesAtomically(P(u"real"_qs), "real"));
    ASSERT_TRUE(QFile::link(P(u"real"_qs), P(u"to-real"_qs)));
    ASSERT_TRUE(QFile::link(P(u"nothing"_qs), P(u"dangling"_qs)));
    for (const QString &name : {u"to-real"_qs, u"dangling"_qs}) {
        QString error;
        EXPECT_FALSE(SaveBytesAtomically(P(name), "x", false, error)) << name.toStdString();
        EXPECT_TRUE(error.contains(u"is a symbolic link"_qs)) << error.toStdString();
        // A save by renaming would have replaced the link with a file even though its target
        // stayed unchanged.
        EXPECT_TRUE(QFileInfo(P(name)).isSymLink());
    }
    QByteArray real;
    ASSERT_TRUE(LoadFileToBytes(P(u"real"_qs), real));
    EXPECT_EQ(real, QByteArray("real"));
    EXPECT_FALSE(QFileInfo::exists(P(u"nothing"_qs)));
    // No temporary file is left: the FIFO, the four links and the real file.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 5);
}

TEST_F(FileUtilsTree, TextIsDecodedByItsByteOrderMark)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString text;
    };
    // The first text is split because a hex escape runs on through following hex digits and would
    // swallow the "a". The UTF-16 rows give their length because they contain zero bytes. After
    // the mark FF FE, the bytes 61 01 are low byte first and make U+0161; after FE FF the same
    // letter is 01 61. Bytes without a mark are read as windows-1250, and a mark alone gives empty
    // text.
    const Case cases[] = {
        {"utf8",
         QByteArray("\xEF\xBB\xBF\xC5\xA1"
                    "a"),
         u"\u0161a"_qs},
        {"utf16le", QByteArray("\xFF\xFE\x61\x01\x62\x00", 6), u"\u0161b"_qs},
        {"utf16be", QByteArray("\xFE\xFF\x01\x61\x00\x62", 6), u"\u0161b"_qs},
        {"ansi", QByteArray("\x9A\xE8"), u"\u0161\u010D"_qs}, // windows-1250
        {"empty", QByteArray(), QString()},
        {"bomonly", QByteArray("\xEF\xBB\xBF"), QString()},
    };
    for (const Case &c : cases) {
        Mk(QString::fromLatin1(c.name), c.bytes);
        // Old text shows that an empty file really clears the result.
        QString text = u"old"_qs;
        EXPECT_TRUE(LoadTextFile(P(QString::fromLatin1(c.name)), text)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    QString text = u"old"_qs;
    EXPECT_FALSE(LoadTextFile(P(u"missing"_qs), text));
    // A failed load clears the text as well, so callers must use the return value to tell it from
    // an empty file.
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(FileUtilsTree, DeleteFolderContentsClearsReadOnlyTreesButNeverFollowsLinks)
{
    Mk(u"t/a.txt"_qs);
    Mk(u"t/ro/b.txt"_qs);
    Mk(u"t/ro/deeper/c.bin"_qs);
    Mk(u"outside/keep.txt"_qs);
    Mk(u"outside/sub/keep2.txt"_qs);
    Link("../outside", u"t/dirlink"_qs);
    Link("../outside/keep.txt", u"t/filelink"_qs);
    // This link points to itself. Following it can only fail, so it has to be deleted by its own
    // name.
    Link("loop", u"t/loop"_qs);
    ASSERT_EQ(mkfifo(QFile::encodeName(P(u"t/fifo"_qs)).constData(), 0600), 0);
    chmod(QFile::encodeName(P(u"t/ro/b.txt"_qs)).constData(), 0444);
    // Modes are reduced only after the files exist, since an unprivileged user can't create
    // entries in a folder without write permission.
    chmod(QFile::encodeName(P(u"t/ro/deeper"_qs)).constData(), 0555);
    chmod(QFile::encodeName(P(u"t/ro"_qs)).constData(), 0555);

    // Removing an entry needs write permission on its folder, not on the entry, so the two
    // read-only folders must be made writable before they can be emptied.
    DeleteFolderContents(P(u"t"_qs), u"*.*"_qs, true);
    EXPECT_TRUE(Exists(u"t"_qs));
    // The link to a file, the looping link and the FIFO are gone; only the link to a folder
    // remains.
    EXPECT_EQ(
        QDir(P(u"t"_qs)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{u"dirlink"_qs}); // the linked folder is neither entered nor removed
    EXPECT_TRUE(Exists(u"outside/keep.txt"_qs));
    EXPECT_TRUE(Exists(u"outside/sub/keep2.txt"_qs));
}

TEST_F(FileUtilsTree, DeleteFolderContentsByMaskKeepsWhatDoesNotMatch)
{
    Mk(u"t/a.txt"_qs);
    Mk(u"t/A2.TXT"_qs);
    Mk(u"t/b.bin"_qs);
    Mk(u"t/s/c.txt"_qs);
    Mk(u"t/s/d.bin"_qs);
    Mk(u"t/e/f.txt"_qs);
    // Without recursion only the files directly in "t" are considered, and the mask ignores case,
    // so "A2.TXT" goes too.
    DeleteFolderContents(P(u"t"_qs), u"*.txt"_qs, false);
    EXPECT_FALSE(Exists(u"t/a.txt"_qs));
    EXPECT_FALSE(Exists(u"t/A2.TXT"_qs));
    EXPECT_TRUE(Exists(u"t/b.bin"_qs));
    EXPECT_TRUE(Exists(u"t/s/c.txt"_qs));
    DeleteFolderContents(P(u"t"_qs), u"*.txt"_qs, true);
    EXPECT_FALSE(Exists(u"t/s/c.txt"_qs));
    EXPECT_TRUE(Exists(u"t/s/d.bin"_qs)); // the folder stays, silently
    // A subfolder emptied by the deletion is removed with its files, while "s" survives because of
    // "d.bin".
    EXPECT_FALSE(Exists(u"t/e"_qs));
}

TEST_F(FileUtilsTree, DeleteFolderContentsLeavesALinkedFolderAlone)
{
    Mk(u"real/x.txt"_qs);
    Link("real", u"alias"_qs);
    DeleteFolderContents(P(u"alias"_qs), u"*.*"_qs, true);
    // With a trailing slash, system calls resolve the link to its target, so the slash must not
    // hide that the path names a link.
    DeleteFolderContents(P(u"alias/"_qs), u"*.*"_qs, true);
    EXPECT_TRUE(Exists(u"real/x.txt"_qs));
    // An empty path is accepted without effect; the call only has to return.
    DeleteFolderContents(QString(), u"*.*"_qs, true);
}

TEST_F(FileUtilsTree, IsFolderEmptyAnswersForLinkedFoldersByTheirTarget)
{
    MkDir(u"empty"_qs);
    // A folder whose one file is hidden is not empty.
    Mk(u"hidden/.h"_qs);
    Link("empty", u"toEmpty"_qs);
    Link("hidden", u"toFull"_qs);
    EXPECT_TRUE(IsFolderEmpty(P(u"empty"_qs)));
    EXPECT_FALSE(IsFolderEmpty(P(u"hidden"_qs)));
    // A missing folder counts as empty, but an empty path does not, as the last check shows.
    EXPECT_TRUE(IsFolderEmpty(P(u"missing"_qs)));
    EXPECT_TRUE(IsFolderEmpty(P(u"toEmpty"_qs)));
    EXPECT_FALSE(IsFolderEmpty(P(u"toFull"_qs)));
    EXPECT_FALSE(IsFolderEmpty(QString()));
}

TEST_F(FileUtilsTree, ForceDeleteFile)
{
    Mk(u"ro.txt"_qs);
    chmod(QFile::encodeName(P(u"ro.txt"_qs)).constData(), 0444);
    Mk(u"dir/in.txt"_qs);
    Mk(u"target.txt"_qs);
    Link("target.txt", u"link.txt"_qs);
    Link("dir", u"dirlink"_qs);
    EXPECT_TRUE(ForceDeleteFile(P(u"ro.txt"_qs)));
    EXPECT_FALSE(Exists(u"ro.txt"_qs));
    // A file that is already gone counts as success.
    EXPECT_TRUE(ForceDeleteFile(P(u"missing.txt"_qs)));
    // Folders and links to folders also give true but are left untouched, so true doesn't prove
    // that nothing stands at the path.
    EXPECT_TRUE(ForceDeleteFile(P(u"dir"_qs)));
    EXPECT_TRUE(Exists(u"dir/in.txt"_qs));
    EXPECT_TRUE(ForceDeleteFile(P(u"dirlink"_qs)));
    EXPECT_TRUE(Exists(u"dirlink"_qs));
    // Only the link is removed; its target stays.
    EXPECT_TRUE(ForceDeleteFile(P(u"link.txt"_qs)));
    EXPECT_FALSE(Exists(u"link.txt"_qs));
    EXPECT_TRUE(Exists(u"target.txt"_qs));
    EXPECT_FALSE(ForceDeleteFile(QString()));
}

// Read-only files and folders only mean something to an unprivileged user: as root the check runs in a
// child process that gives up its privileges first.
TEST(FileUtils, ReadOnlyTreesAreClearedWithoutPrivileges)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray base = QFile::encodeName(tmp.path());
    if (geteuid() == 0) {
        // A temporary folder is private to its owner, here root, so it is opened up for the
        // unprivileged user who will create the tree in it.
        ASSERT_EQ(chmod(base.constData(), 0777), 0);
    }
    // Each failing step returns a number of its own, since a failed googletest assertion inside a
    // child process would not be counted in the parent. Zero means that every step passed.
    const int result = testsupport::RunAsNobody([&] {
        const QString t = tmp.path() + u"/t"_qs;
        const QString keep = tmp.path() + u"/keep"_qs;
        if (!QDir().mkpath(t + u"/ro/deeper"_qs) || !QDir().mkpath(keep))
            return 11;
        if (!SaveAnsiStringToFile(t + u"/ro/deeper/f.txt"_qs, "x") ||
            !SaveAnsiStringToFile(t + u"/a.txt"_qs, "x") ||
            !SaveAnsiStringToFile(keep + u"/old.txt"_qs, "old"))
            return 12;
        chmod(QFile::encodeName(t + u"/ro/deeper/f.txt"_qs).constData(), 0444);
        chmod(QFile::encodeName(t + u"/ro/deeper"_qs).constData(), 0555);
        chmod(QFile::encodeName(t + u"/ro"_qs).constData(), 0555);
        // The top folder is made read-only too, so the deletion must also cope with the folder it
        // was given.
        chmod(QFile::encodeName(t).constData(), 0555);
        chmod(QFile::encodeName(keep).constData(), 0555);
        // A folder we may not write to: the old file stays as it was.
        if (SaveAnsiStringToFile(keep + u"/old.txt"_qs, "new"))
            return 13;
        QByteArray old;
        if (!LoadFileToBytes(keep + u"/old.txt"_qs, old) || old != "old")
            return 14;
        // A single delete doesn't loosen the mode of the folder around the file, whereas
        // DeleteFolderContents below may do so for the tree it was asked to clear.
        if (ForceDeleteFile(keep + u"/old.txt"_qs))
            return 15; // the folder forbids it
        DeleteFolderContents(t, u"*.*"_qs, true);
        if (!QDir(t).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            return 16;
        struct stat st
        {
        };
        // The top folder had to become writable for a while, so its mode must have been put back
        // to 0555.
        if (stat(QFile::encodeName(t).constData(), &st) != 0 || (st.st_mode & 0777) != 0555)
            return 17; // the folder itself keeps its mode
        // Write permission is returned so that the temporary folder can be removed with its
        // contents.
        chmod(QFile::encodeName(t).constData(), 0755);
        chmod(QFile::encodeName(keep).constData(), 0755);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(FileUtils, StreamWritersWriteEverythingOrRaise)
{
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    // All five bytes must arrive, including the zero byte in the middle.
    WriteAnsiStringToStream(buffer, QByteArray("abc\0d", 5));
    WriteAnsiStringToStream(buffer, QByteArray());
    EXPECT_EQ(buffer.data(), QByteArray("abc\0d", 5));
    // A buffer opened only for reading rejects writes, which provokes the error without a real
    // device.
    QBuffer readOnly;
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    try {
        WriteBufferToStream(readOnly, "x", 1);
        FAIL() << "no exception";
    } catch (const EStreamWriteError &e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    // No bytes are owed for empty data, so even a stream that can't be written raises nothing.
    EXPECT_NO_THROW(WriteAnsiStringToStream(readOnly, QByteArray()));
}

} // namespace

// An entry under the new name stays whatever it is, with the system's own rename and without it.
struct RenameCase
{
    const char *name;
    const char *from; // file, folder, link
    const char *to;   // free, file, empty folder, folder, link, dangling
    // An errno value, compared directly with what RenameNoReplace returns.
    int error;        // 0: renamed
};

void PrintTo(const RenameCase &c, std::ostream *os)
{
    *os << c.name;
}

// The parameter pairs a table row with a flag that turns the system's own non-replacing rename
// off, so both ways must give the same results.
class RenameNoReplaceTable : public FileUtilsTree,
                             public ::testing::WithParamInterface<std::tuple<RenameCase, bool>>
{
protected:
    // Runs even after a failed assertion, so the simulated lack of support can't leak into the
    // next test.
    void TearDown() override { SetRenameNoReplaceUnsupported(false); }

    // A description of what stands at rel: its kind and bytes (a folder lists its entries).
    QString Describe(const QString &rel) const
    {
        const QFileInfo info(P(rel));
        // Links are tested first because exists and isDir follow them: a dangling link would
        // otherwise read as nothing and a link to a folder as a folder. Only the last part of the
        // target is kept, since Qt returns it as a full path.
        if (info.isSymLink())
            return u"link to "_qs + info.symLinkTarget().section(u'/', -1);
        if (!info.exists())
            return u"nothing"_qs;
        if (info.isDir())
            return u"folder: "_qs +
                   QDir(P(rel)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u',');
        QFile file(P(rel));
        if (!file.open(QIODevice::ReadOnly))
            return u"unreadable"_qs;
        return u"file: "_qs + QString::fromLatin1(file.readAll());
    }

    // The mark serves as both content and name, so the source and the standing entry can be told
    // apart after the call. For example, a folder "to" marked "standing" holds a file "standing".
    // The kind "free" matches no branch and leaves the path unused.
    void Make(const std::string &AKind, const QString &ARel, const QByteArray &AMark)
    {
        if (AKind == "file") {
            Mk(ARel, AMark);
        } else if (AKind == "empty folder") {
            MkDir(ARel);
        } else if (AKind == "folder") {
            Mk(ARel + u"/"_qs + QString::fromLatin1(AMark), AMark);
        } else if (AKind == "link") {
            // The target is a separate file beside the link, so the final listing has to expect it
            // too.
            Mk(u"target-"_qs + QString::fromLatin1(AMark), AMark);
            Link(("target-" + AMark).constData(), ARel);
        } else if (AKind == "dangling") {
            Link("nowhere", ARel);
        }
    }
};

TEST_P(RenameNoReplaceTable, NeverReplacesAnEntryUnderTheNewName)
{
    const auto &[c, unsupported] = GetParam();
    Make(c.from, u"from"_qs, "source");
    Make(c.to, u"to"_qs, "standing");
    // Both descriptions are taken before the call, so the later checks compare with what really
    // stood there.
    const QString fromBefore = Describe(u"from"_qs);
    const QString toBefore = Describe(u"to"_qs);
    SetRenameNoReplaceUnsupported(unsupported);
    const int error = RenameNoReplace(P(u"from"_qs), P(u"to"_qs));
    EXPECT_EQ(error, c.error) << SystemErrorText(error).toStdString();
    if (c.error == 0) {
        // The entry itself must have moved: a renamed link is still a link to the same target, not
        // a copy of its content.
        EXPECT_EQ(Describe(u"to"_qs), fromBefore);
        EXPECT_FALSE(Exists(u"from"_qs));
    } else {
        EXPECT_EQ(Describe(u"from"_qs), fromBefore);
        EXPECT_EQ(Describe(u"to"_qs), toBefore);
    }
    // No placeholder or second name is left behind.
    QStringList expected{u"from"_qs, u"to"_qs};
    // The list starts with both names and is corrected by row: a link adds its target file, a
    // successful rename removes "from", and a failed one with a free destination would remove
    // "to".
    if (std::string(c.from) == "link")
        expected << u"target-source"_qs;
    if (std::string(c.to) == "link")
        expected << u"target-standing"_qs;
    if (c.error == 0)
        expected.removeAll(u"from"_qs);
    else if (std::string(c.to) == "free")
        expected.removeAll(u"to"_qs);
    expected.sort();
    // The System filter makes Qt list dangling links, which it would otherwise leave out.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
              expected);
}

// The plain system rename would replace an existing file or link with a file, and an empty folder
// with a folder. These rows demand EEXIST there, and also where the destination is a dangling
// link, which a check that follows links would take for a free name.
const RenameCase kRenameCases[] = {
    {"file_to_free", "file", "free", 0},
    {"file_over_file", "file", "file", EEXIST},
    {"file_over_empty_folder", "file", "empty folder", EEXIST},
    {"file_over_link", "file", "link", EEXIST},
    {"file_over_dangling_link", "file", "dangling", EEXIST},
    {"folder_to_free", "folder", "free", 0},
    {"folder_over_empty_folder", "folder", "empty folder", EEXIST},
    {"folder_over_folder", "folder", "folder", EEXIST},
    {"folder_over_file", "folder", "file", EEXIST},
    {"folder_over_dangling_link", "folder", "dangling", EEXIST},
    {"link_to_free", "link", "free", 0},
    {"link_over_file", "link", "file", EEXIST},
};

// The twelve rows combined with both values of the flag give 24 tests.
INSTANTIATE_TEST_SUITE_P(Cases, RenameNoReplaceTable,
                         ::testing::Combine(::testing::ValuesIn(kRenameCases), ::testing::Bool()),
                         [](const auto &info) {
                             // Each row runs twice, so the suffix keeps the test names unique.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_without_system_support" : "");
                         });

// The tests' unprivileged user holds no group of the user who runs them: a file its group may read
// stays closed to it.
TEST(RunAsNobody, KeepsNoSupplementaryGroup)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString file = tmp.path() + u"/group-only"_qs;
    ASSERT_TRUE(SaveAnsiStringToFile(file, "secret"));
    const QByteArray native = QFile::encodeName(file);
    // Others must be able to pass through the folder; otherwise the open would fail there and say
    // nothing about the group.
    ASSERT_EQ(chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    // Only the group may read. The owner and others have no access, so a successful open by the
    // unprivileged user can only come from a group it kept.
    ASSERT_EQ(chmod(native.constData(), 0040), 0);
    // The file's group is one of ours: as root, group 0, which root also holds as a supplementary group.
    // Root's own group 0 is made a supplementary group too, in a child of ours, as it is for root on many
    // systems.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // Changing the groups here affects only the child, so later tests in this process keep theirs.
    if (pid == 0) {
        const gid_t rootGroup = 0;
        if (geteuid() == 0 && setgroups(1, &rootGroup) != 0)
            _exit(30);
        // _exit skips destructors and exit handlers; a normal exit would run the exit handlers and
        // flush the buffered output copied from the parent.
        _exit(testsupport::RunAsNobody([&] {
            const int fd = open(native.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                close(fd);
                return 21;
            }
            // Only a refusal for lack of permission passes. 21 means the file opened, 22 that the
            // open failed for another reason.
            return errno == EACCES ? 0 : 22;
        }));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code is meaningful only if the child ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
