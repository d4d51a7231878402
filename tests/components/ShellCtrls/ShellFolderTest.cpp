/*
 * Tests the folder objects behind the shell views: listing, details, attributes, renaming and the
 * resolving of root names. Most tests build a TShellFolder in one of two ways, from a parent and a
 * listed entry or from an absolute ID alone, and compare it with what find, stat or the file
 * system says about the same entry. The fixture's tree is made anew for each test that uses it, so
 * those tests may delete, rename and replace entries freely. The ShellRoots and ShellDetailTexts
 * tests need no such tree and work with fixed names or their own temporary folders.
 */
#include "ShellCtrls/ShellFolder.h"
#include "ShellFixture.h"

#include "FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

using shelltest::TShellFixture;

// With the three flags together no entry of the fixture is filtered out.
constexpr TShellObjectTypes AllTypes = otFolders | otNonFolders | otHidden;

// A set, because the order in which EnumChildren delivers entries is not part of what these tests
// check.
QSet<QString> Names(const std::vector<TShellEntry> &AEntries)
{
    QSet<QString> names;
    for (const TShellEntry &e : AEntries)
        names.insert(e.Name);
    return names;
}

// The result points into AEntries, so it holds only as long as that vector is alive and unchanged;
// nullptr when the name is not there.
const TShellEntry *EntryNamed(const std::vector<TShellEntry> &AEntries, const char *AName)
{
    for (const TShellEntry &e : AEntries) {
        if (e.Name == QLatin1String(AName))
            return &e;
    }
    return nullptr;
}

// What the Type column must say for an entry that find reports with this type letter.
QString ExpectedType(const shelltest::TFindEntry &AEntry)
{
    switch (AEntry.Type.unicode()) {
    case 'd':
        return QStringLiteral("File folder");
    case 'p':
        return QStringLiteral("Pipe");
    case 'l':
        return QStringLiteral("Broken link");
    default: {
        // A dot at position 0 does not start an extension: "c.txt" has its dot at 1 and gives "TXT
        // File", while ".hidden" has it at 0 and would give plain "File".
        const qsizetype dot = AEntry.Name.lastIndexOf(QLatin1Char('.'));
        return dot > 0 ? AEntry.Name.mid(dot + 1).toUpper() + QStringLiteral(" File")
                       : QStringLiteral("File");
    }
    }
}

// Files and broken links have a size, folders and pipes have an empty cell. Part of a kilobyte
// counts as a whole one: 1500 bytes give (1500 + 1023) / 1024 = 2, so "2 KB", and 3000 bytes give
// "3 KB". A broken link counts with its own length, the 7 characters of "nowhere", so "1 KB".
QString ExpectedSize(const shelltest::TFindEntry &AEntry)
{
    if (AEntry.Type != QLatin1Char('f') && AEntry.Type != QLatin1Char('l'))
        return QString();
    return QString::number((AEntry.Size + 1023) / 1024) + QStringLiteral(" KB");
}

class ShellFolderFixture : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
    // half-built tree.
    void SetUp() override { ASSERT_TRUE(FFixture.Valid()); }

    std::unique_ptr<TShellFolder> Root() const
    {
        TItemID id;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in
        // functions returning void.
        EXPECT_TRUE(ParseDisplayName(FFixture.Path(), id));
        return CreateFolderFromPidl(id);
    }

    TShellFixture FFixture;
};

TEST_F(ShellFolderFixture, ListingAndDetailsMatchFind)
{
    const auto root = Root();
    std::vector<TShellEntry> entries;
    ASSERT_TRUE(root->EnumChildren(AllTypes, false, entries));
    const auto found = shelltest::FindListing(FFixture.Path());
    // Six folders, with .hidden and dirlink among them, and eight other entries. The fixed number
    // guards against find failing, which would give an empty list to compare with.
    ASSERT_EQ(found.size(), 14u);
    QSet<QString> findNames;
    for (const auto &f : found)
        findNames.insert(f.Name);
    EXPECT_EQ(Names(entries), findNames);

    for (const auto &f : found) {
        SCOPED_TRACE(f.Name.toStdString());
        const TShellEntry *entry = EntryNamed(entries, f.Name.toUtf8().constData());
        ASSERT_NE(entry, nullptr);
        // Built with root as parent, so its ID is the parent's path plus the name and its level is
        // one below root's 0.
        TShellFolder item(root.get(), entry->Name, entry->Kind, entry->IsLink);
        EXPECT_EQ(item.IsFolder(), f.Type == QLatin1Char('d'));
        EXPECT_EQ(item.AbsoluteID(), FFixture.Sub(f.Name));
        EXPECT_EQ(item.DisplayName(), f.Name);
        EXPECT_EQ(item.Level(), 1);
        // Has to come before GetDetails for these columns, which throws when nothing was loaded.
        item.LoadColumnDetails(*root, 4);
        EXPECT_EQ(item.GetDetails(1), ExpectedSize(f));
        EXPECT_EQ(item.GetDetails(2), ExpectedType(f));
        // Folders show their own time too.
        EXPECT_EQ(item.GetDetails(3), f.Modified);
        // Column 4 was asked for but has no text of its own; it reads as empty instead of
        // throwing.
        EXPECT_EQ(item.GetDetails(4), QString());
    }
}

TEST_F(ShellFolderFixture, ObjectTypesChooseTheEntries)
{
    const auto root = Root();
    struct TCase
    {
        TShellObjectTypes Types;
        QStringList Names;
    };
    // dirlink belongs here because what counts is the target of a link.
    const QStringList folders = {QStringLiteral("b"), QStringLiteral("empty"), QStringLiteral("onlyfiles"),
                                 QStringLiteral("locked"), QStringLiteral("dirlink")};
    // A link without target and a pipe are no folders, so they are listed with the files.
    const QStringList files = {QStringLiteral("a.zip"),      QStringLiteral("c.txt"),
                               QStringLiteral("File1.txt"),  QStringLiteral("file2.txt"),
                               QStringLiteral("file10.txt"), QStringLiteral("link.txt"),
                               QStringLiteral("broken"),     QStringLiteral("fifo")};
    // otHidden adds hidden entries to the kinds chosen by the other flags, which is why .hidden
    // turns up in the second case alone. With no flags the list is empty, yet the call still
    // succeeds.
    const TCase cases[] = {
        {otFolders, folders},      {otFolders | otHidden, folders + QStringList{QStringLiteral(".hidden")}},
        {otNonFolders, files},     {otFolders | otNonFolders, folders + files},
        {TShellObjectTypes(), {}},
    };
    for (const TCase &c : cases) {
        std::vector<TShellEntry> entries;
        ASSERT_TRUE(root->EnumChildren(c.Types, false, entries));
        EXPECT_EQ(Names(entries), QSet<QString>(c.Names.begin(), c.Names.end())) << int(c.Types);
    }
}

TEST_F(ShellFolderFixture, KindsOfEntries)
{
    const auto root = Root();
    std::vector<TShellEntry> entries;
    ASSERT_TRUE(root->EnumChildren(AllTypes, true, entries));
    // What one entry must look like: its kind is that of the link's target when there is one,
    // IsLink tells that it was reached through a link, and HasShellFolder is expected for the
    // folder kinds alone.
    struct TCase
    {
        const char *Name;
        TShellEntryKind Kind;
        bool IsLink;
        bool HasShellFolder;
    };
    // locked is in the list because its kind can be told without reading its contents.
    const TCase cases[] = {
        {"b", TShellEntryKind::Folder, false, true},
        // An archive is a file here, whatever could browse into it.
        {"a.zip", TShellEntryKind::File, false, false},
        {"dirlink", TShellEntryKind::Folder, true, true},
        {"link.txt", TShellEntryKind::File, true, false},
        {"broken", TShellEntryKind::BrokenLink, true, false},
        {"fifo", TShellEntryKind::Pipe, false, false},
        {"locked", TShellEntryKind::Folder, false, true},
    };
    for (const TCase &c : cases) {
        const TShellEntry *entry = EntryNamed(entries, c.Name);
        ASSERT_NE(entry, nullptr) << c.Name;
        EXPECT_EQ(entry->Kind, c.Kind) << c.Name;
        EXPECT_EQ(entry->IsLink, c.IsLink) << c.Name;
        TShellFolder item(root.get(), entry->Name, entry->Kind, entry->IsLink);
        EXPECT_EQ(item.HasShellFolder(), c.HasShellFolder) << c.Name;
        EXPECT_EQ(bool(item.Properties() & fpIsLink), c.IsLink) << c.Name;
        // Nothing has changed on disk since the listing, so even the broken link, which exists as
        // a link, must validate.
        EXPECT_TRUE(item.Validate()) << c.Name;
        // The same kind when the item is made from its ID alone.
        EXPECT_EQ(CreateFolderFromPidl(item.AbsoluteID())->Kind(), c.Kind) << c.Name;
    }
}

TEST_F(ShellFolderFixture, SubfolderMarkFollowsTheLinkCount)
{
    const auto root = Root();
    std::vector<TShellEntry> entries;
    ASSERT_TRUE(root->EnumChildren(otFolders, true, entries));
    for (const char *name : {"b", "empty", "onlyfiles"}) {
        // The expected count is asked from stat and not written down here, because file systems
        // differ in how they count the links of a folder.
        const QString links =
            shelltest::RunTool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%h"),
                                                        FFixture.Sub(QString::fromLatin1(name))});
        ASSERT_FALSE(links.isEmpty()) << name;
        const TShellEntry *entry = EntryNamed(entries, name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->FolderLinks, links.toULongLong()) << name;
        TShellFolder item(root.get(), entry->Name, entry->Kind);
        // On file systems that count in the traditional way an empty folder has 2 links, its name
        // and its own ".", and each subfolder adds one through its "..". So b with inner has 3 and
        // is marked, empty and onlyfiles have 2 and are not. A count of 1, as Btrfs gives, says
        // nothing about subfolders, and the folder is marked as well.
        EXPECT_EQ(item.SubFolders(), links != QLatin1String("2")) << name;
    }
    // HasChildren answers for the kinds asked: onlyfiles holds x.txt, so it has no folders but
    // does have non-folders.
    EXPECT_TRUE(CreateFolderFromPidl(FFixture.Sub(QStringLiteral("b")))->HasChildren(otFolders));
    EXPECT_FALSE(CreateFolderFromPidl(FFixture.Sub(QStringLiteral("onlyfiles")))->HasChildren(otFolders));
    EXPECT_TRUE(CreateFolderFromPidl(FFixture.Sub(QStringLiteral("onlyfiles")))->HasChildren(otNonFolders));
}

TEST_F(ShellFolderFixture, UnreadableFolderListsNothing)
{
    const auto locked = CreateFolderFromPidl(FFixture.Sub(QStringLiteral("locked")));
    // Needed when the tests run as root, who could otherwise list the folder in spite of its mode.
    // It lasts to the end of the test, so the calls below meet the permission bits.
    shelltest::TNoFileAccessOverride asUser;
    // Starts with one entry, so that the empty result below proves that a failed listing clears
    // the vector.
    std::vector<TShellEntry> entries{TShellEntry{}};
    EXPECT_FALSE(locked->EnumChildren(AllTypes, true, entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(locked->HasChildren(AllTypes));
    // Its own attributes come from its folder, which can be read.
    EXPECT_TRUE(locked->Validate());
    locked->LoadColumnDetails(*Root(), 4);
    EXPECT_EQ(locked->GetDetails(2), QStringLiteral("File folder"));
}

TEST_F(ShellFolderFixture, PipeAndFilesAreNeverOpened)
{
    // Opening the pipe for reading would wait for a writer for ever.
    const auto fifo = CreateFolderFromPidl(FFixture.Sub(QStringLiteral("fifo")));
    std::vector<TShellEntry> entries;
    // False tells a thing that cannot be listed from a folder with nothing to list, for which
    // EnumChildren returns true.
    EXPECT_FALSE(fifo->EnumChildren(AllTypes, true, entries));
    EXPECT_FALSE(fifo->HasChildren(AllTypes));
    EXPECT_FALSE(fifo->SubFolders());
    const auto zip = CreateFolderFromPidl(FFixture.Sub(QStringLiteral("a.zip")));
    EXPECT_FALSE(zip->EnumChildren(AllTypes, true, entries));
    EXPECT_FALSE(zip->IsFolder());
}

TEST_F(ShellFolderFixture, VanishedEntryGivesEmptyDetails)
{
    const auto root = Root();
    TShellFolder item(root.get(), QStringLiteral("c.txt"), TShellEntryKind::File);
    // Asking for details before they were loaded is a programming error and is reported as such,
    // not answered with an empty text.
    EXPECT_THROW(item.GetDetails(1), std::logic_error);
    // Called a second time because EXPECT_THROW checks the type but gives no access to the
    // message, which must begin with the item's name.
    try {
        item.GetDetails(1);
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "c.txt: Missing call to LoadColumnDetails");
    }
    ASSERT_TRUE(QFile::remove(FFixture.Sub(QStringLiteral("c.txt"))));
    EXPECT_FALSE(item.Validate());
    // The file is gone, but the attempt counts as loading: the columns are empty from now on and
    // GetDetails no longer throws.
    item.LoadColumnDetails(*root, 4);
    for (int column = 1; column <= 4; ++column)
        EXPECT_EQ(item.GetDetails(column), QString()) << column;
    // Column 2 exists and is overwritten. Column 7 lies past the four loaded ones, so its text is
    // added right after them and is read back as column 5, without a gap.
    item.SetDetails(2, QStringLiteral("kept"));
    item.SetDetails(7, QStringLiteral("appended"));
    EXPECT_EQ(item.GetDetails(2), QStringLiteral("kept"));
    EXPECT_EQ(item.GetDetails(5), QStringLiteral("appended"));
    // A folder replaced by a file no longer validates as that folder.
    const auto empty = CreateFolderFromPidl(FFixture.Sub(QStringLiteral("empty")));
    // The name exists again afterwards, but as a file, so a check for mere existence would not
    // notice the change.
    ASSERT_TRUE(QDir().rmdir(FFixture.Sub(QStringLiteral("empty"))));
    QFile file(FFixture.Sub(QStringLiteral("empty")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(empty->Validate());
}

TEST_F(ShellFolderFixture, RenameKeepsOtherEntries)
{
    const auto root = Root();
    TShellFolder item(root.get(), QStringLiteral("file2.txt"), TShellEntryKind::File);
    ASSERT_TRUE(item.Capabilities() & fcCanRename);
    QString error;
    // One name that is taken, one with a separator, the two dot names, an empty one and one with a
    // line break. They are refused with the same message, which carries the name as it was given.
    for (const char *bad : {"c.txt", "x/y", "..", ".", "", "a\nb"}) {
        // Cleared so that the message of the round before cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(item.Rename(QString::fromUtf8(bad), error)) << bad;
        EXPECT_EQ(error, QStringLiteral("Rename to %1 failed").arg(QString::fromUtf8(bad))) << bad;
    }
    // The entry that was in the way is untouched.
    EXPECT_EQ(QFileInfo(FFixture.Sub(QStringLiteral("c.txt"))).size(), 1500);
    ASSERT_TRUE(item.Rename(QStringLiteral("renamed.txt"), error)) << error.toStdString();
    // The item itself takes on the new name, so it can be used further without listing the folder
    // again.
    EXPECT_EQ(item.AbsoluteID(), FFixture.Sub(QStringLiteral("renamed.txt")));
    EXPECT_EQ(item.RelativeID(), QStringLiteral("renamed.txt"));
    EXPECT_TRUE(QFile::exists(FFixture.Sub(QStringLiteral("renamed.txt"))));
    EXPECT_FALSE(QFile::exists(FFixture.Sub(QStringLiteral("file2.txt"))));
    // The computer cannot be renamed.
    EXPECT_FALSE(CreateFolderFromPidl(QStringLiteral("/"))->Rename(QStringLiteral("x"), error));
}

// Nothing that stands under the new name is replaced, also where the file system cannot refuse by itself:
// not a file, not an empty folder, not a link that points nowhere.
TEST_F(ShellFolderFixture, RenameNeverReplacesWhatStandsUnderTheNewName)
{
    const auto root = Root();
    // Both folders are empty on purpose: a plain POSIX rename puts a folder in the place of an
    // empty one without an error. The fixture has already made empty, and mkpath accepts that.
    ASSERT_TRUE(QDir().mkpath(FFixture.Sub(QStringLiteral("mine"))));
    ASSERT_TRUE(QDir().mkpath(FFixture.Sub(QStringLiteral("empty"))));
    // A check that follows links would find nothing under this name and take it for free.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(FFixture.Sub(QStringLiteral("dangling"))).constData()),
              0);
    // The second round acts as if the system had no rename that refuses to replace, so the other
    // way of refusing gets the same checks.
    for (const bool unsupported : {false, true}) {
        SetRenameNoReplaceUnsupported(unsupported);
        for (const char *kind : {"file", "folder"}) {
            // One side is a std::string, so the texts are compared and not the pointers.
            TShellFolder item(root.get(),
                              QString::fromLatin1(kind == std::string("file") ? "file2.txt" : "mine"),
                              kind == std::string("file") ? TShellEntryKind::File : TShellEntryKind::Folder);
            for (const char *taken : {"c.txt", "empty", "dangling"}) {
                SCOPED_TRACE(std::string(kind) + " over " + taken + (unsupported ? ", without support" : ""));
                QString error;
                EXPECT_FALSE(item.Rename(QString::fromLatin1(taken), error));
                EXPECT_EQ(error, QStringLiteral("Rename to %1 failed").arg(QString::fromLatin1(taken)));
            }
        }
        // After the six refused renames of this round the three targets must be what they were,
        // and both sources must still have their old names.
        EXPECT_EQ(QFileInfo(FFixture.Sub(QStringLiteral("c.txt"))).size(), 1500);
        EXPECT_TRUE(QFileInfo(FFixture.Sub(QStringLiteral("empty"))).isDir());
        EXPECT_TRUE(QFileInfo(FFixture.Sub(QStringLiteral("dangling"))).isSymLink());
        EXPECT_TRUE(QFileInfo::exists(FFixture.Sub(QStringLiteral("file2.txt"))));
        EXPECT_TRUE(QFileInfo(FFixture.Sub(QStringLiteral("mine"))).isDir());
    }
    // The setting belongs to no object and would outlast this test, so it is switched back for the
    // ones that follow.
    SetRenameNoReplaceUnsupported(false);
}

TEST_F(ShellFolderFixture, AttributesOfItems)
{
    // Takes away the write bits of File1.txt; file10.txt keeps its own and serves as the
    // counterpart.
    ASSERT_EQ(::chmod(QFile::encodeName(FFixture.Sub(QStringLiteral("File1.txt"))).constData(), 0444), 0);
    EXPECT_TRUE(CreateFolderFromPidl(FFixture.Sub(QStringLiteral("File1.txt")))->Properties() & fpReadOnly);
    EXPECT_FALSE(CreateFolderFromPidl(FFixture.Sub(QStringLiteral("file10.txt")))->Properties() & fpReadOnly);
    const auto b = CreateFolderFromPidl(FFixture.Sub(QStringLiteral("b")));
    // The mask leaves the other properties out of the comparison, so they may be set or not.
    EXPECT_EQ(b->Properties() & (fpFileSystem | fpFileSystemAncestor | fpValidate),
              fpFileSystem | fpFileSystemAncestor | fpValidate);
    EXPECT_TRUE(b->Capabilities() & fcDropTarget);
    // The desktop is a folder without a place in the file system, while the computer stands for
    // "/" and has one.
    EXPECT_FALSE(DesktopShellFolder().Properties() & fpFileSystem);
    EXPECT_TRUE(CreateFolderFromPidl(QStringLiteral("/"))->Properties() & fpFileSystem);
    EXPECT_EQ(CreateFolderFromPidl(QStringLiteral("/"))->DisplayName(), QStringLiteral("Computer"));
    EXPECT_EQ(CreateFolderFromPidl(QStringLiteral("/"))->PathName(), QStringLiteral("/"));
    EXPECT_EQ(DesktopShellFolder().DisplayName(), QStringLiteral("Desktop"));
    EXPECT_TRUE(DesktopShellFolder().IsFolder());
    EXPECT_TRUE(CreateFolderFromPidl(QStringLiteral("/"))->IsFolder());
}

TEST(ShellRoots, DesktopHoldsTheComputer)
{
    std::vector<TShellEntry> entries;
    ASSERT_TRUE(DesktopShellFolder().EnumChildren(otFolders | otNonFolders, false, entries));
    // The computer is the one entry of the desktop, and it is a folder: the listing of non-folders
    // below comes back empty and drops the entry still in the vector.
    ASSERT_EQ(entries.size(), 1u);
    // Made with the desktop as its parent the computer is at level 1, unlike an item made from its
    // ID alone.
    TShellFolder computer(&DesktopShellFolder(), entries[0].Name, entries[0].Kind);
    EXPECT_EQ(computer.AbsoluteID(), QStringLiteral("/"));
    EXPECT_EQ(computer.Level(), 1);
    EXPECT_EQ(computer.Parent(), &DesktopShellFolder());
    ASSERT_TRUE(DesktopShellFolder().EnumChildren(otNonFolders, false, entries));
    EXPECT_TRUE(entries.empty());
    // An item made without parent hangs below the desktop at level 0.
    const auto made = CreateFolderFromPidl(QStringLiteral("/tmp"));
    EXPECT_EQ(made->Parent(), &DesktopShellFolder());
    EXPECT_EQ(made->Level(), 0);
    EXPECT_EQ(made->RelativeID(), QStringLiteral("/tmp"));
}

TEST(ShellRoots, NamesAndPathsResolve)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A root as a user of the views would write it, whether it is accepted, and the ID it leads
    // to.
    struct TCase
    {
        QString Root;
        bool Ok;
        QString ID;
    };
    // Names starting with rf are matched in any case, and the desktop's ID is the empty string. A
    // trailing slash is dropped from the ID. Names without a counterpart here, relative paths,
    // missing folders and an empty text are refused.
    const TCase cases[] = {
        {QStringLiteral("rfDesktop"), true, QString()},
        {QStringLiteral("rfMyComputer"), true, QStringLiteral("/")},
        {QStringLiteral("RFMYCOMPUTER"), true, QStringLiteral("/")},
        {dir.path() + QStringLiteral("/"), true, dir.path()},
        {QStringLiteral("rfNetwork"), false, QString()},
        {QStringLiteral("rfFonts"), false, QString()},
        {QStringLiteral("rfRecycleBin"), false, QString()},
        {QString(), false, QString()},
        {QStringLiteral("relative/path"), false, QString()},
        {dir.path() + QStringLiteral("/missing"), false, QString()},
        {QStringLiteral("C:"), false, QString()},
    };
    for (const TCase &c : cases) {
        std::unique_ptr<TShellFolder> folder;
        // Goes in as the root that is wanted. On failure it comes back as the second argument, the
        // root to fall back to; on success it keeps the text as given, so a trailing slash or odd
        // case survives in it though not in the folder's ID.
        TRoot root = c.Root;
        QString error;
        EXPECT_EQ(CreateRootFolder(folder, QStringLiteral("rfMyComputer"), root, error), c.Ok)
            << c.Root.toStdString();
        if (c.Ok) {
            ASSERT_NE(folder, nullptr);
            EXPECT_EQ(folder->AbsoluteID(), c.ID) << c.Root.toStdString();
            EXPECT_EQ(root, c.Root);
        } else {
            EXPECT_EQ(folder, nullptr);
            EXPECT_EQ(root, QStringLiteral("rfMyComputer"));
            EXPECT_EQ(error, QStringLiteral("Error setting path: \"%1\"").arg(c.Root))
                << c.Root.toStdString();
        }
    }
    // The prefix is required and the case is not: "rftemplates" is found, "Templates" gives -1.
    EXPECT_EQ(RootFolderFromName(QStringLiteral("rftemplates")), int(rfTemplates));
    EXPECT_EQ(RootFolderFromName(QStringLiteral("Templates")), -1);
    EXPECT_EQ(RootFolderName(rfPersonal), QStringLiteral("rfPersonal"));
    // Case is ignored for rf names but counts in paths, since /tmp/A and /tmp/a are two folders.
    EXPECT_TRUE(SameRoot(QStringLiteral("rfmycomputer"), QStringLiteral("rfMyComputer")));
    EXPECT_FALSE(SameRoot(QStringLiteral("/tmp/A"), QStringLiteral("/tmp/a")));
    EXPECT_FALSE(SameRoot(QStringLiteral("rfDesktop"), QStringLiteral("/")));
}

// Sets an environment variable for the scope.
class TEnvironment
{
public:
    // The members take the old state before the body overwrites the variable. FHad is kept apart
    // from FOld because qgetenv gives an empty array both for an unset variable and for an empty
    // one.
    TEnvironment(const char *AName, const QByteArray &AValue)
        : FName(AName), FOld(qgetenv(AName)), FHad(qEnvironmentVariableIsSet(AName))
    {
        qputenv(AName, AValue);
    }
    ~TEnvironment()
    {
        // A variable that was not set before is removed again and not left behind empty.
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // The pointer is kept, not a copy, so the name must outlive the object, as a string literal
    // does.
    const char *FName;
    QByteArray FOld;
    bool FHad;
};

TEST(ShellRoots, DesktopAndPersonalFoldersComeFromTheUserDirs)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString desktop = config.path() + QStringLiteral("/Plocha");
    const QString documents = config.path() + QStringLiteral("/Dokumenty");
    ASSERT_TRUE(QDir().mkpath(desktop));
    QFile dirs(config.path() + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // Lines as in the user-dirs.dirs file of the XDG user directories, with the path in quotes.
    dirs.write("XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\nXDG_DOCUMENTS_DIR=\"" + documents.toUtf8() +
               "\"\n");
    dirs.close();
    // Made after config, so the variable is put back before the folder it names is deleted.
    TEnvironment env("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    TItemID id;
    // Resolving gives the ID alone; whether the folder can be shown is tested with
    // CreateRootFolder below.
    ASSERT_TRUE(ResolveRoot(QStringLiteral("rfDesktopDirectory"), id));
    EXPECT_EQ(id, desktop);
    // The personal folder does not exist yet: there is nothing to show.
    std::unique_ptr<TShellFolder> folder;
    TRoot root = QStringLiteral("rfPersonal");
    QString error;
    EXPECT_FALSE(CreateRootFolder(folder, QStringLiteral("rfDesktop"), root, error));
    EXPECT_EQ(error, QStringLiteral("Error setting path: \"rfPersonal\""));
    ASSERT_TRUE(QDir().mkpath(documents));
    // The failed call above has set root to "rfDesktop", so the wanted name must be given again.
    root = QStringLiteral("rfPersonal");
    ASSERT_TRUE(CreateRootFolder(folder, QStringLiteral("rfDesktop"), root, error));
    EXPECT_EQ(folder->AbsoluteID(), documents);
    EXPECT_EQ(folder->DisplayName(), QStringLiteral("Dokumenty"));
}

TEST(ShellDetailTexts, SizesAreWholeKilobytesRoundedUp)
{
    // The values on both sides of the step matter: 1024 bytes are exactly 1 KB, one byte more
    // makes (1025 + 1023) / 1024 = 2.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0 KB"}, {1, "1 KB"}, {1024, "1 KB"}, {1025, "2 KB"}, {10 * 1024, "10 KB"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(ShellSizeText(bytes), QString::fromLatin1(text)) << bytes;
    // The extension is what follows the last dot, so "archive.tar.gz" is a GZ File. A dot at the
    // very start or the very end gives no extension.
    EXPECT_EQ(ShellTypeText(TShellEntryKind::File, QStringLiteral(".bashrc")), QStringLiteral("File"));
    EXPECT_EQ(ShellTypeText(TShellEntryKind::File, QStringLiteral("archive.tar.gz")),
              QStringLiteral("GZ File"));
    EXPECT_EQ(ShellTypeText(TShellEntryKind::File, QStringLiteral("trailing.")), QStringLiteral("File"));
}

} // namespace
