// The update name's macros and the names and commands of local folders on the prepare page, without windows.

#include "Config.h"
#include "FileUtils.h"
#include "LocalFolderLogic.h"
#include "pages/NotesPageLogic.h"
#include "pages/PrepareUpdatePageLogic.h"

#include "TestMounts.h"
#include "UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

namespace {

// One row of the macro table. Name becomes the suffix of the generated test's name, so it must be
// unique and hold just letters, digits or underscores. UpdateName and Expanded are UTF-8 text,
// which the test decodes with fromUtf8 because one row holds a letter outside ASCII.
struct TMacroCase
{
    const char *Name;
    const char *UpdateName;
    const char *Expanded;
};
// GoogleTest finds this overload through the argument's type and uses it when it prints the
// parameter. Without it a failure would show the raw bytes of the struct, that is three pointers,
// instead of the update name under test.
void PrintTo(const TMacroCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.UpdateName;
}

class UpdateNameMacros : public ::testing::TestWithParam<TMacroCase>
{
};

// Counting levels from the end, the source folder below gives Release for 0, 3.1 for 1, Client for
// 2 and Build for 3. Higher numbers lead past the root and expand to nothing. The settings are
// cleared first, so the source folder and the name are the two inputs the test sets.
TEST_P(UpdateNameMacros, ExpandAgainstTheSourceFolder)
{
    TSettings settings;
    ClearSettings(settings);
    // The slash at the end must not count as an empty last level: %SRC_DIR% has to give "Release"
    // here, not an empty string.
    settings.SrcFolder = QStringLiteral("/Build/Client/3.1/Release/");
    settings.UpdateName = QString::fromUtf8(GetParam().UpdateName);
    EXPECT_EQ(ExpandUpdateNameMacros(settings), QString::fromUtf8(GetParam().Expanded));
}

// Text that is no complete macro stays as typed. In "50% %SRC_DIR%" the first percent sign opens
// nothing, and the second must still be free to open the macro, so the scan may not swallow it.
// The huge number does not fit into an int and must end like a level past the root, not wrap round
// to a small one. The bytes c4 b1 are a dotless i, whose upper-case form is a plain I: a
// comparison that upper-cases by Unicode rules would take that word for a macro.
INSTANTIATE_TEST_SUITE_P(
    NotesPage, UpdateNameMacros,
    ::testing::Values(TMacroCase{"Folder", "Client %SRC_DIR%", "Client Release"},
                      TMacroCase{"UpWithoutNumber", "%SRC_DIR_UP%", "3.1"},
                      TMacroCase{"UpOne", "v%SRC_DIR_UP1%-%SRC_DIR%", "v3.1-Release"},
                      TMacroCase{"UpTwo", "%SRC_DIR_UP2%", "Client"},
                      TMacroCase{"UpZeroIsTheFolder", "%SRC_DIR_UP0%", "Release"},
                      TMacroCase{"UpToTheLastFolder", "%SRC_DIR_UP3%", "Build"},
                      TMacroCase{"PastTheRootIsEmpty", "[%SRC_DIR_UP9%]", "[]"},
                      TMacroCase{"HugeNumberIsEmpty", "[%SRC_DIR_UP99999999999999%]", "[]"},
                      TMacroCase{"LowerCase", "%src_dir% %Src_Dir_Up2%", "Release Client"},
                      TMacroCase{"DoublePercent", "100%%", "100%"},
                      TMacroCase{"UnknownWord", "%SRC%", "%SRC%"},
                      TMacroCase{"UpFollowedByALetter", "%SRC_DIR_UPx%", "%SRC_DIR_UPx%"},
                      TMacroCase{"MissingClosingPercent", "a %SRC_DIR", "a %SRC_DIR"},
                      TMacroCase{"NextPercentStartsAgain", "50% %SRC_DIR%", "50% Release"},
                      TMacroCase{"NonAsciiLetterIsNoMatch", "%SRC_D\xc4\xb1R%", "%SRC_D\xc4\xb1R%"},
                      TMacroCase{"LonePercentAtTheEnd", "x%", "x%"}),
    [](const ::testing::TestParamInfo<TMacroCase> &AInfo) { return std::string(AInfo.param.Name); });

// The root has no folder name of its own, so both macros give nothing. "/top" has a name, but its
// parent is the root, so just the second pair of brackets stays empty.
TEST(NotesPage, RootAsSourceFolderGivesEmptyNames)
{
    TSettings settings;
    ClearSettings(settings);
    settings.SrcFolder = QStringLiteral("/");
    settings.UpdateName = QStringLiteral("[%SRC_DIR%][%SRC_DIR_UP%]");
    EXPECT_EQ(ExpandUpdateNameMacros(settings), QStringLiteral("[][]"));
    settings.SrcFolder = QStringLiteral("/top");
    EXPECT_EQ(ExpandUpdateNameMacros(settings), QStringLiteral("[top][]"));
}

// The parser reads from the given position and moves it behind the last digit. From index 1 of
// "x042%" it takes 0, 4 and 2, gives 42 and stops at index 4, on the percent sign. A leading zero
// does not make the number octal.
TEST(NotesPage, DecimalDigitsAdvanceThePosition)
{
    qsizetype pos = 1;
    int n = -1;
    EXPECT_TRUE(ParseDecimalDigits(QStringLiteral("x042%"), pos, n));
    EXPECT_EQ(n, 42);
    EXPECT_EQ(pos, 4);
    // The second call starts on the percent sign. With no digit there it reports failure and
    // leaves the position alone, so a caller can go on scanning from the same place.
    EXPECT_FALSE(ParseDecimalDigits(QStringLiteral("x042%"), pos, n));
    EXPECT_EQ(pos, 4);
    QString error;
    // A name of nothing but blanks and tabs counts as not given.
    EXPECT_FALSE(TNotesPageLogic::CheckUpdateName(QStringLiteral(" \t"), error));
    EXPECT_EQ(error, QStringLiteral("Update name is not specified"));
}

// One row for the two name checks below. Error may hold the mark "<dir>", because the temporary
// folder does not exist yet when the table is built; the test puts the real path in just before it
// compares.
struct TNameCase
{
    const char *Name;
    QString Value;
    QString Error; // empty: accepted
};
void PrintTo(const TNameCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

// The cases share one temporary folder that holds a single subfolder, "taken". GoogleTest makes a
// new fixture object for each case, so the folder hangs on a static pointer. A case must not leave
// anything behind that another one would trip over.
class NewFolderNames : public ::testing::TestWithParam<TNameCase>
{
protected:
    // Runs once before the first case of a suite. FolderNewNames inherits it, and as its tests
    // form a suite of their own, the pair of set-up and tear-down runs again for them with a new
    // folder.
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        QDir().mkpath(Dir->filePath(QStringLiteral("taken")));
    }
    static void TearDownTestSuite()
    {
        // The pointer is shared with the derived fixture, so it is reset as well as freed: it must
        // not point at a dead object between the two suites.
        delete Dir;
        Dir = nullptr;
    }
    static QTemporaryDir *Dir;
};
QTemporaryDir *NewFolderNames::Dir = nullptr;

// The check gets the folder that would take the new subfolder, so it can refuse a name in use
// there as well as a malformed one.
TEST_P(NewFolderNames, CheckedLikeCreateFolder)
{
    QString error;
    const bool ok = CheckNewFolderName(GetParam().Value, Dir->path(), error);
    QString expected = GetParam().Error;
    expected.replace(QStringLiteral("<dir>"), Dir->path());
    EXPECT_EQ(ok, expected.isEmpty());
    // After a success the error text is left out of the comparison: what the check may have put
    // there is not part of its contract here.
    EXPECT_EQ(ok ? QString() : error, expected);
}

// Blanks and the slash at the end are dropped before the name is judged, so "  / " ends up empty
// and "./fresh/" passes as "fresh". The leading "./" is the one place where a single dot is let
// through; "a/./b" is refused. "../up" has a message of its own, while "a/../../etc", which starts
// harmlessly and then climbs above the folder, fails on the names of its levels. A control
// character is reported by its decimal code, so a line break reads #10.
INSTANTIATE_TEST_SUITE_P(
    PrepareUpdatePage, NewFolderNames,
    ::testing::Values(
        TNameCase{"Plain", QStringLiteral("out"), QString()},
        TNameCase{"NestedLevels", QStringLiteral("a/b/c"), QString()},
        TNameCase{"LeadingDotSlashIsDropped", QStringLiteral("./fresh/"), QString()},
        TNameCase{"Empty", QStringLiteral("  / "), QStringLiteral("New folder name is not specified")},
        TNameCase{"ParentPrefix", QStringLiteral("../up"),
                  QStringLiteral("Relative path ../ is used in new folder name")},
        TNameCase{"Dot", QStringLiteral("."), QStringLiteral("Invalid new folder name")},
        TNameCase{"DotDotAlone", QStringLiteral(".."), QStringLiteral("Invalid new folder name")},
        TNameCase{"EndsWithDot", QStringLiteral("v1."), QStringLiteral("Invalid new folder name")},
        TNameCase{"DotDotInside", QStringLiteral("a/../../etc"), QStringLiteral("Invalid new folder name")},
        TNameCase{"DotInside", QStringLiteral("a/./b"), QStringLiteral("Invalid new folder name")},
        TNameCase{"Colon", QStringLiteral("c:d"),
                  QStringLiteral("Invalid character : found in new folder name")},
        TNameCase{"Backslash", QStringLiteral("a\\b"),
                  QStringLiteral("Invalid character \\ found in new folder name")},
        TNameCase{"Asterisk", QStringLiteral("a*"),
                  QStringLiteral("Invalid character * found in new folder name")},
        TNameCase{"LineBreak", QStringLiteral("a\nb"),
                  QStringLiteral("Invalid character #10 found in new folder name")},
        TNameCase{"Taken", QStringLiteral("taken"),
                  QStringLiteral("Folder (file) \"<dir>/taken\" already exists")}),
    [](const ::testing::TestParamInfo<TNameCase> &AInfo) { return std::string(AInfo.param.Name); });

// Derived to reuse the shared folder with "taken" in it and the parameter type. Being a class of
// its own, it takes its own table and leaves the cases of the base fixture out.
class FolderNewNames : public NewFolderNames
{
};

// Here "taken" is the folder to be renamed, and the new name is looked up beside it. That is why
// the SameName row fails: the folder collides with itself and is reported as already there.
TEST_P(FolderNewNames, CheckedLikeRenameFolder)
{
    const QString folder = Dir->filePath(QStringLiteral("taken"));
    QString error;
    const bool ok = CheckFolderNewName(GetParam().Value, folder, error);
    QString expected = GetParam().Error;
    expected.replace(QStringLiteral("<dir>"), Dir->path());
    EXPECT_EQ(ok, expected.isEmpty());
    EXPECT_EQ(ok ? QString() : error, expected);
}

// Renaming changes the last level alone, so a slash is refused with its own message, where
// creating a folder accepts "a/b/c". The other rules match those for a new folder, with a tab
// shown as #9.
INSTANTIATE_TEST_SUITE_P(
    PrepareUpdatePage, FolderNewNames,
    ::testing::Values(
        TNameCase{"Plain", QStringLiteral("renamed"), QString()},
        TNameCase{"Empty", QStringLiteral(" "), QStringLiteral("Folder new name is not specified")},
        TNameCase{"Delimiter", QStringLiteral("a/b"),
                  QStringLiteral("Path delimiter / found in folder new name")},
        TNameCase{"DotDot", QStringLiteral(".."), QStringLiteral("Invalid folder new name")},
        TNameCase{"EndsWithDot", QStringLiteral("x."), QStringLiteral("Invalid folder new name")},
        TNameCase{"Pipe", QStringLiteral("a|b"),
                  QStringLiteral("Invalid character | found in folder new name")},
        TNameCase{"Tab", QStringLiteral("a\tb"),
                  QStringLiteral("Invalid character #9 found in folder new name")},
        TNameCase{"SameName", QStringLiteral("taken"),
                  QStringLiteral("Folder (file) \"<dir>/taken\" already exists")}),
    [](const ::testing::TestParamInfo<TNameCase> &AInfo) { return std::string(AInfo.param.Name); });

// An empty folder and a full one differ in the last two flags, which swap places, and the root
// keeps just the first. A path that is a file, a missing one and an empty string allow nothing,
// which is what a value-initialised T{} stands for.
TEST(PrepareUpdatePage, FolderCommandsFollowExistenceRootAndEmptiness)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString full = dir.filePath(QStringLiteral("full"));
    QDir().mkpath(empty);
    // Nothing else creates "full": the helper that writes the file has to make its parent folder
    // too.
    testsupport::WriteBytes(full + QStringLiteral("/f.txt"), "x");
    using T = TFolderCommands;
    EXPECT_EQ(TPrepareUpdatePageLogic::FolderCommands(empty), (T{true, true, true, false}));
    EXPECT_EQ(TPrepareUpdatePageLogic::FolderCommands(full + QStringLiteral("/f.txt")), T{});
    // The path is given as an operator may type it, with a blank in front and a slash at the end,
    // and must still be recognised as the folder.
    EXPECT_EQ(TPrepareUpdatePageLogic::FolderCommands(QStringLiteral(" ") + full + QStringLiteral("/")),
              (T{true, true, false, true}));
    EXPECT_EQ(TPrepareUpdatePageLogic::FolderCommands(QStringLiteral("/")), (T{true, false, false, false}));
    EXPECT_EQ(TPrepareUpdatePageLogic::FolderCommands(dir.filePath(QStringLiteral("missing"))), T{});
    EXPECT_EQ(TPrepareUpdatePageLogic::FolderCommands(QString()), T{});
}

// The folder commands say why the system refused, also for cases no name check can foresee.
TEST(LocalFolder, MakeAndRenameGiveTheSystemsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString aFile = dir.filePath(QStringLiteral("a-file"));
    testsupport::WriteBytes(aFile, "x");
    const QString taken = dir.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(taken));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Common Linux file systems limit one name to 255 bytes, so 300 letters make the system call
    // itself fail although no character of the name is forbidden.
    const QString longName(300, QLatin1Char('n'));
    // Reason is the system's English text for the error code: a name that is too long, a path that
    // runs through a file, or a target that exists.
    struct TCase
    {
        const char *Name;
        QString Path;
        const char *Reason;
    };
    const TCase makeCases[] = {
        {"too long", dir.filePath(longName), "File name too long"},
        {"below a file", aFile + QStringLiteral("/sub"), "Not a directory"},
    };
    for (const TCase &c : makeCases) {
        QString error;
        EXPECT_FALSE(localfolder::MakeFolder(c.Path, error)) << c.Name;
        EXPECT_EQ(error, QStringLiteral("Folder \"") + c.Path + QStringLiteral("\" can't be created\r\n") +
                             QString::fromLatin1(c.Reason))
            << c.Name;
    }
    // Both sides of the coming renames hold a file with known content. After a refusal these bytes
    // show that neither folder was moved, merged or replaced.
    testsupport::WriteBytes(folder + QStringLiteral("/inside"), "mine");
    // An empty target needs its own case: a plain POSIX rename silently replaces an empty folder
    // by the one that is moved, while a full one makes it fail by itself.
    const QString emptyTaken = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(emptyTaken));
    testsupport::WriteBytes(taken + QStringLiteral("/theirs"), "theirs");
    const TCase renameCases[] = {
        {"too long", dir.filePath(longName), "File name too long"},
        {"taken by a folder", taken, "File exists"},
        {"taken by an empty folder", emptyTaken, "File exists"},
        {"taken by a file", aFile, "File exists"},
    };
    // Also where the file system cannot refuse to replace by itself.
    for (const bool unsupported : {false, true}) {
        // Makes the rename behave as on a file system without the no-replace variant, so the
        // second round runs the fallback. The setting outlasts the loop and must be taken back
        // below; the checks inside are EXPECT ones, so a failed one does not skip that.
        SetRenameNoReplaceUnsupported(unsupported);
        for (const TCase &c : renameCases) {
            SCOPED_TRACE(std::string(c.Name) + (unsupported ? ", without the no-replace rename" : ""));
            QString error;
            EXPECT_FALSE(localfolder::RenameFolder(folder, c.Path, error));
            EXPECT_EQ(error, QStringLiteral("Folder \"") + folder +
                                 QStringLiteral("\" can't be renamed to \"") + c.Path +
                                 QStringLiteral("\"\r\n") + QString::fromLatin1(c.Reason));
            // Checked after each refusal, since the next case starts from the same folder and
            // would otherwise fail for the wrong reason.
            EXPECT_EQ(testsupport::ReadBytes(folder + QStringLiteral("/inside")), QByteArray("mine"));
        }
        // The targets are looked at once per round: the full folder, the empty one and the file
        // must all be as they were, in the fallback round too.
        EXPECT_EQ(testsupport::ReadBytes(taken + QStringLiteral("/theirs")), QByteArray("theirs"));
        EXPECT_TRUE(FolderExists(emptyTaken));
        EXPECT_TRUE(QDir(emptyTaken).isEmpty());
        EXPECT_EQ(testsupport::ReadBytes(aFile), QByteArray("x"));
    }
    SetRenameNoReplaceUnsupported(false);
    QString error;
    // Two levels at once, where "x" does not exist yet: missing parents are made on the way.
    EXPECT_TRUE(localfolder::MakeFolder(dir.filePath(QStringLiteral("x/y")), error)) << error.toStdString();
    EXPECT_TRUE(localfolder::RenameFolder(folder, dir.filePath(QStringLiteral("renamed")), error));
}

// The name typed is " ./a/b/ ", and the path handed back is the clean one, without blanks, "./" or
// the last slash. The later steps build on it: "a/b" becomes "a/c", and "a/c" is deleted.
TEST(PrepareUpdatePage, CreateRenameAndDeleteWorkOnTheNamesChecked)
{
    QTemporaryDir dir;
    QString made;
    QString error;
    ASSERT_TRUE(TPrepareUpdatePageLogic::CreateFolder(dir.path(), QStringLiteral(" ./a/b/ "), made, error));
    EXPECT_EQ(made, dir.filePath(QStringLiteral("a/b")));
    EXPECT_TRUE(FolderExists(made));
    // Had the name been let through, the folder would appear beside the temporary one, in a place
    // other runs share. The process id keeps a leftover or a parallel run from being mistaken for
    // this one. "a" exists by now, so the path would really resolve.
    const QString escape = QStringLiteral("escaped-%1").arg(::getpid());
    EXPECT_FALSE(
        TPrepareUpdatePageLogic::CreateFolder(dir.path(), QStringLiteral("a/../../") + escape, made, error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("../") + escape)));

    QString renamed;
    ASSERT_TRUE(TPrepareUpdatePageLogic::RenameFolder(dir.filePath(QStringLiteral("a/b")),
                                                      QStringLiteral("c"), renamed, error));
    EXPECT_EQ(renamed, dir.filePath(QStringLiteral("a/c")));
    EXPECT_TRUE(FolderExists(renamed));
    // The folder already bears this name, so the rename is refused. As the same variable serves as
    // input and output here, the next lines spell the path out.
    EXPECT_FALSE(TPrepareUpdatePageLogic::RenameFolder(renamed, QStringLiteral("c"), renamed, error));
    EXPECT_TRUE(TPrepareUpdatePageLogic::DeleteFolder(dir.filePath(QStringLiteral("a/c"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a/c"))));
    // The root is refused outright.
    EXPECT_FALSE(TPrepareUpdatePageLogic::DeleteFolder(QStringLiteral("/")));
}

// A link inside the folder, or the folder itself as a link, is removed itself: what it points to stays.
TEST(PrepareUpdatePage, DeleteAndClearRemoveLinksAndNeverFollowThem)
{
    // The tree has a read-only file and two links below "out", one to a folder and one to a file,
    // at different depths. A deletion that followed either link would take keep.txt with it.
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    testsupport::WriteBytes(outside + QStringLiteral("/keep.txt"), "keep");
    const QString out = dir.filePath(QStringLiteral("out"));
    testsupport::WriteBytes(out + QStringLiteral("/sub/old.zip"), "old");
    QFile readOnly(out + QStringLiteral("/sub/old.zip"));
    // On Unix removing a file needs write permission for its folder, not for the file, so the
    // missing write bit must not keep old.zip alive.
    readOnly.setPermissions(QFile::ReadOwner);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(out + QStringLiteral("/sub/linked")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("/keep.txt")).constData(),
                        QFile::encodeName(out + QStringLiteral("/file-link")).constData()),
              0);

    QString left;
    EXPECT_TRUE(TPrepareUpdatePageLogic::ClearFolderContent(out, left)) << left.toStdString();
    EXPECT_TRUE(IsFolderEmpty(out))
        << QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_EQ(testsupport::ReadBytes(outside + QStringLiteral("/keep.txt")), "keep");

    // The target is empty on purpose: a deletion that looked through the link would find a folder
    // it could remove, and the last check would miss it.
    const QString emptyTarget = dir.filePath(QStringLiteral("target"));
    QDir().mkpath(emptyTarget);
    const QString link = dir.filePath(QStringLiteral("link-to-target"));
    ASSERT_EQ(::symlink(QFile::encodeName(emptyTarget).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_TRUE(TPrepareUpdatePageLogic::DeleteFolder(link));
    // Asks about the link entry itself. A test for existence would look at the target instead.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(FolderExists(emptyTarget));
}

// The message quotes the path as typed, so the slash at the end shows up in the "not empty" text,
// while the accepted path comes back without blanks and with exactly one slash at its end.
TEST(PrepareUpdatePage, OutputFolderMustBeGivenExistAndBeEmpty)
{
    QTemporaryDir dir;
    QString out;
    QString error;
    EXPECT_FALSE(TPrepareUpdatePageLogic::CheckOutputFolder(QStringLiteral("  "), out, error));
    EXPECT_EQ(error, QStringLiteral("Folder for compressed update files is not specified"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    EXPECT_FALSE(TPrepareUpdatePageLogic::CheckOutputFolder(missing, out, error));
    EXPECT_EQ(error, QStringLiteral("Folder \"") + missing + QStringLiteral("\" is not accessible"));
    // One hidden file is enough to make the folder count as not empty, though a plain listing
    // would not show it.
    testsupport::WriteBytes(dir.filePath(QStringLiteral(".hidden")), "x");
    EXPECT_FALSE(TPrepareUpdatePageLogic::CheckOutputFolder(dir.path() + QStringLiteral("/"), out, error));
    EXPECT_EQ(error, QStringLiteral("Folder \"") + dir.path() + QStringLiteral("/\" is not empty"));
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    QDir().mkpath(fresh);
    EXPECT_TRUE(TPrepareUpdatePageLogic::CheckOutputFolder(QStringLiteral(" ") + fresh + QStringLiteral(" "),
                                                           out, error));
    EXPECT_EQ(out, fresh + QStringLiteral("/"));
}

// The typed text loses its outer blanks, then the outer quotes, then each doubled quote becomes
// one, and a slash is added: \"/a \"\"b\"\"\" ends as /a "b"/. A slash that is already there is
// not doubled.
TEST(PrepareUpdatePage, EditPathValueIsDequotedAndChecked)
{
    EXPECT_EQ(TPrepareUpdatePageLogic::EditPathValue(QStringLiteral(" \"/a \"\"b\"\"\" ")),
              QStringLiteral("/a \"b\"/"));
    EXPECT_EQ(TPrepareUpdatePageLogic::EditPathValue(QStringLiteral("/a/")), QStringLiteral("/a/"));
    QString error;
    EXPECT_FALSE(TPrepareUpdatePageLogic::CheckEditPathValue(QString(), error));
    EXPECT_EQ(error, QStringLiteral("Path not specified."));
    EXPECT_FALSE(TPrepareUpdatePageLogic::CheckEditPathValue(QStringLiteral("/a/x?/"), error));
    EXPECT_EQ(error, QStringLiteral("Found illegal character ? !"));
    // A level that climbs up and a control character (0x1b) are refused too, while a blank inside
    // a name is fine.
    EXPECT_FALSE(TPrepareUpdatePageLogic::CheckEditPathValue(QStringLiteral("/a/../b/"), error));
    EXPECT_FALSE(TPrepareUpdatePageLogic::CheckEditPathValue(QStringLiteral("/a/\x1b/"), error));
    EXPECT_TRUE(TPrepareUpdatePageLogic::CheckEditPathValue(QStringLiteral("/a b/c/"), error))
        << error.toStdString();
}

} // namespace

// ---- "Clear Folder Content" on mounted output folders

namespace {

// Every entry below ARoot (relative, sorted), without entering mounts of others than ARoot's own.
QStringList TreeBelow(const QString &ARoot)
{
    // Works by recursion: each call lists one folder, and the names from the level below get this
    // folder's name and a slash in front, so the result is relative to ARoot. A link is listed but
    // not entered; a mounted folder is a plain directory here, and its entries are listed as well.
    QStringList found;
    const QFileInfoList entries =
        QDir(ARoot).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        found << entry.fileName();
        if (entry.isDir() && !entry.isSymLink())
            for (const QString &inner : TreeBelow(entry.filePath()))
                found << entry.fileName() + u'/' + inner;
    }
    // The order in which a directory is read is not fixed. Sorting makes the list comparable with
    // the expected ones, which must be written in the same order, such as "sub" before
    // "sub/nested".
    found.sort();
    return found;
}

// Build is a plain function pointer, so the lambdas in the table must not capture; what they need
// comes in as arguments. An empty path from it means that a mount could not be made. Stays has to
// be sorted, and Reasons has to keep the order of the message.
struct TMountedClearCase
{
    const char *Name;
    // Builds the output folder below AWork (mounting what it needs) and gives its path.
    QString (*Build)(testsupport::TTestMounts &AMounts, const QString &AWork);
    QStringList Stays;   // relative to the output folder
    QStringList Reasons; // the lines of the message after its first: "%1" is the output folder
};
void PrintTo(const TMountedClearCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

// What every case puts into the output folder: files, subfolders, read-only ones, and links to a folder and
// a file outside (removed themselves, never followed).
void FillOutputFolder(const QString &AOut, const QString &AWork)
{
    testsupport::WriteBytes(AOut + QStringLiteral("/a.txt"), "a");
    testsupport::WriteBytes(AOut + QStringLiteral("/sub/b.txt"), "b");
    testsupport::WriteBytes(AOut + QStringLiteral("/sub/deeper/c.bin"), "c");
    testsupport::WriteBytes(AOut + QStringLiteral("/ro/r.txt"), "r");
    // The file is written first and the permissions are taken away afterwards, the folder's last:
    // in the other order an ordinary user could not create r.txt.
    QFile::setPermissions(AOut + QStringLiteral("/ro/r.txt"), QFile::ReadOwner);
    // Without the write bit on "ro" an ordinary user cannot remove r.txt from it. No expected list
    // names "ro", so clearing has to get past that.
    QFile::setPermissions(AOut + QStringLiteral("/ro"), QFile::ReadOwner | QFile::ExeOwner);
    ::symlink(QFile::encodeName(AWork + QStringLiteral("/outside")).constData(),
              QFile::encodeName(AOut + QStringLiteral("/to-outside")).constData());
    ::symlink(QFile::encodeName(AWork + QStringLiteral("/outside/keep.txt")).constData(),
              QFile::encodeName(AOut + QStringLiteral("/sub/to-keep.txt")).constData());
}

// An ASSERT macro returns without a value and cannot stand in a lambda that gives a path. This
// records the failure and returns an empty path instead, on which the test then stops.
QString MountFailed(const QString &AError)
{
    ADD_FAILURE() << AError.toStdString();
    return QString();
}

const TMountedClearCase kMountedClearCases[] = {
    {"OutputFolderIsAMountPointWithAnotherMountInside",
     [](testsupport::TTestMounts &AMounts, const QString &AWork) {
         // A mount hides what its folder held before, so the order is fixed: mount the output
         // folder, fill it, mount the nested one, and write n.txt last so that it lies on the
         // nested file system. "sub" survives just because the mount sits in it, and the message
         // does not name it.
         const QString out = AWork + QStringLiteral("/out");
         if (const QString e = AMounts.Tmpfs(out, QStringLiteral("1m")); !e.isEmpty())
             return MountFailed(e);
         FillOutputFolder(out, AWork);
         if (const QString e = AMounts.Tmpfs(out + QStringLiteral("/sub/nested"), QStringLiteral("64k"));
             !e.isEmpty())
             return MountFailed(e);
         testsupport::WriteBytes(out + QStringLiteral("/sub/nested/n.txt"), "n");
         return out;
     },
     {QStringLiteral("sub"), QStringLiteral("sub/nested"), QStringLiteral("sub/nested/n.txt")},
     {QStringLiteral("\"%1/sub/nested\" : another file system is mounted there")}},
    // A bind mount of a folder of the same file system: the device number is the same on both sides of
    // it, and only the mount tells them apart.
    {"BindMountOfTheSameFileSystemInside",
     [](testsupport::TTestMounts &AMounts, const QString &AWork) {
         // Both the output folder and the folder bound inside it come from this one disk, which
         // gives them the same device number.
         const QString disk = AWork + QStringLiteral("/disk");
         if (const QString e = AMounts.Tmpfs(disk, QStringLiteral("1m")); !e.isEmpty())
             return MountFailed(e);
         testsupport::WriteBytes(disk + QStringLiteral("/other/o.txt"), "o");
         QDir().mkpath(disk + QStringLiteral("/real-out"));
         const QString out = AWork + QStringLiteral("/out");
         if (const QString e = AMounts.Bind(disk + QStringLiteral("/real-out"), out); !e.isEmpty())
             return MountFailed(e);
         FillOutputFolder(out, AWork);
         if (const QString e = AMounts.Bind(disk + QStringLiteral("/other"), out + QStringLiteral("/bound"));
             !e.isEmpty())
             return MountFailed(e);
         return out;
     },
     {QStringLiteral("bound"), QStringLiteral("bound/o.txt")},
     {QStringLiteral("\"%1/bound\" : another file system is mounted there")}},
    {"ReadOnlyMountKeepsEverythingAndSaysWhy",
     [](testsupport::TTestMounts &AMounts, const QString &AWork) {
         // The files go in while the mount can still be written. The message then names the two
         // files but not "sub", which stays because of what is in it.
         const QString out = AWork + QStringLiteral("/out");
         if (const QString e = AMounts.Tmpfs(out, QStringLiteral("1m")); !e.isEmpty())
             return MountFailed(e);
         testsupport::WriteBytes(out + QStringLiteral("/a.txt"), "a");
         testsupport::WriteBytes(out + QStringLiteral("/sub/b.txt"), "b");
         if (const QString e = AMounts.MakeReadOnly(out); !e.isEmpty())
             return MountFailed(e);
         return out;
     },
     {QStringLiteral("a.txt"), QStringLiteral("sub"), QStringLiteral("sub/b.txt")},
     {QStringLiteral("\"%1/a.txt\" : Read-only file system"),
      QStringLiteral("\"%1/sub/b.txt\" : Read-only file system")}},
};

class ClearMountedFolder : public ::testing::TestWithParam<TMountedClearCase>
{
};

TEST_P(ClearMountedFolder, EmptiesTheMountAndSaysWhatStaysAndWhy)
{
    const TMountedClearCase &c = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    testsupport::WriteBytes(work.filePath(QStringLiteral("outside/keep.txt")), "keep");
    testsupport::WriteBytes(work.filePath(QStringLiteral("outside/deep/keep2.txt")), "keep2");
    // Declared after the temporary folder and so destroyed before it, which lets the mounts go
    // before the tree they sit in is removed.
    testsupport::TTestMounts mounts;
    const QString out = c.Build(mounts, work.path());
    ASSERT_FALSE(out.isEmpty());

    QString error;
    // Clearing reports success just when nothing had to stay. The table's cases all keep
    // something, so failure and a message are expected in each.
    EXPECT_EQ(TPrepareUpdatePageLogic::ClearFolderContent(out, error), c.Stays.isEmpty());
    EXPECT_EQ(TreeBelow(out), c.Stays);
    EXPECT_TRUE(QFileInfo(out).isDir()); // the mount itself stays
    QStringList lines;
    for (const QString &reason : c.Reasons)
        lines << reason.arg(out);
    // The whole message is compared, so the order of the reasons counts as well as their wording.
    EXPECT_EQ(error, QStringLiteral("Not everything in folder \"") + out +
                         QStringLiteral("\" could be deleted:\r\n") + lines.join(QStringLiteral("\r\n")));
    // Nothing outside was reached through a link.
    EXPECT_EQ(testsupport::ReadBytes(work.filePath(QStringLiteral("outside/keep.txt"))), "keep");
    EXPECT_EQ(testsupport::ReadBytes(work.filePath(QStringLiteral("outside/deep/keep2.txt"))), "keep2");
    EXPECT_EQ(
        TreeBelow(work.filePath(QStringLiteral("outside"))),
        (QStringList{QStringLiteral("deep"), QStringLiteral("deep/keep2.txt"), QStringLiteral("keep.txt")}));
}

// The table must stay above this line: objects in one source file are initialised from top to
// bottom, and the rows are read when the suite is registered.
INSTANTIATE_TEST_SUITE_P(PrepareUpdatePage, ClearMountedFolder, ::testing::ValuesIn(kMountedClearCases),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

} // namespace
