// The rules of the FTP folder page and the manage-updates page that need no server: folder names, the texts
// of the folder list and the updates grid, the questions and refusals, and the in-place line rewrite.
#include "WizardState.h"
#include "pages/FTPFolderPageLogic.h"
#include "pages/UploadPageLogic.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Tests pass bare item lines here, and the row that reads "1 update in this file" shows that the
// wrapped text is accepted by the reader. A text that has to be damaged or keep odd line ends is
// therefore built by hand instead of through this helper.
QByteArray ListText(const QByteArray &ALines)
{
    return TUpdateDescriptorList::FormatUpdateslistForWrite(ALines);
}

// The outcome is dropped on purpose: error and fatal are locals that end with the call. A test
// sees a failed read through the list itself, as ListRows does when it shows "Invalid updateslist
// checksum content" although it is given nothing but the folder and the list.
void ReadList(TUpdateDescriptorList &AList, const QByteArray &AText)
{
    QString error;
    bool fatal = true;
    AList.ReadUpdateslist(AText, QStringLiteral("updates/updateslist"), error, fatal);
}

// Plain literal pointers keep a case cheap to copy into the generated tests. Name and Error are
// decoded as UTF-8 in the test body, so names outside Latin can be written directly.
struct TNameCase
{
    // Becomes the suffix of the generated test's name, so it must be unique within the suite and
    // made of letters and digits; GoogleTest rejects blanks and punctuation there.
    const char *Label;
    const char *Name;
    const char *Error; // null: passes every check before the server is asked
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of TNameCase. Without it a parameter would be printed as the raw bytes of its three pointers.
void PrintTo(const TNameCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Label;
}

// Needs no set-up of its own: the check is called as a static function, and the class exists to
// carry the parameter.
class NewFolderName : public ::testing::TestWithParam<TNameCase>
{
};

TEST_P(NewFolderName, IsRefusedBeforeTheServerIsAsked)
{
    QString error;
    // Without a client the last check, the server's answer, fails with its own text; every earlier refusal
    // comes first.
    const bool ok = TFTPFolderPageLogic::CheckNewFTPFolderName(nullptr, QString::fromUtf8(GetParam().Name),
                                                               QStringLiteral("updates"), error);
    // The result is false for good names too, because there is no client to ask. What separates a
    // good name from a bad one is therefore the text compared below, not this value.
    EXPECT_FALSE(ok);
    // A null Error maps to the refusal of the last check, which proves that the name got through
    // the earlier ones. "a.b" must end here, while "x." must stop at "Invalid new folder name".
    const char *expected = GetParam().Error ? GetParam().Error : "FTP client is not initialized";
    EXPECT_EQ(error, QString::fromUtf8(expected));
}

// The cases also fix which refusal wins. "  / " is reduced to nothing and counts as not specified,
// while "./" is invalid; "/../x" loses its slash first and still gets the ../ text. Control
// characters are named by code point, such as U+000D, since they cannot be shown. The literal for
// U+007F is split in two because a hex escape swallows the hex digits that follow it, and "b" is
// one.
INSTANTIATE_TEST_SUITE_P(
    FolderPage, NewFolderName,
    ::testing::Values(TNameCase{"Empty", "", "New folder name is not specified"},
                      TNameCase{"OnlySlash", "  / ", "New folder name is not specified"},
                      TNameCase{"ParentPrefix", "../x", "Relative path ../ is used in new folder name"},
                      TNameCase{"SlashParentPrefix", "/../x", "Relative path ../ is used in new folder name"},
                      TNameCase{"Dot", ".", "Invalid new folder name"},
                      TNameCase{"DotDot", "..", "Invalid new folder name"},
                      TNameCase{"TrailingDot", "x.", "Invalid new folder name"},
                      TNameCase{"DotSlash", "./", "Invalid new folder name"},
                      TNameCase{"InnerParent", "a/../b", "Invalid new folder name"},
                      TNameCase{"InnerDot", "a/./b", "Invalid new folder name"},
                      TNameCase{"InnerTrailingDot", "a/b./c", "Invalid new folder name"},
                      TNameCase{"EmptyLevel", "a//b", "Invalid new folder name"},
                      TNameCase{"Bar", "a|b", "Invalid character | found in new folder name"},
                      TNameCase{"Backslash", "a\\b", "Invalid character \\ found in new folder name"},
                      TNameCase{"Colon", "a:b", "Invalid character : found in new folder name"},
                      TNameCase{"Quote", "a\"b", "Invalid character \" found in new folder name"},
                      TNameCase{"CarriageReturn", "a\rb",
                                "Invalid character U+000D found in new folder name"},
                      TNameCase{"Delete",
                                "a\x7f"
                                "b",
                                "Invalid character U+007F found in new folder name"},
                      // Good names reach the server's check.
                      TNameCase{"TwoLevels", "./a/b/", nullptr},
                      TNameCase{"NonLatin", "/2026 \u010dasti", nullptr},
                      TNameCase{"InnerDotName", "a.b", nullptr}),
    [](const ::testing::TestParamInfo<TNameCase> &AInfo) { return std::string(AInfo.param.Label); });

// The cleaned form is what a folder would be called, so slashes between levels have to survive: "
// ./a/b/ " gives "a/b".
TEST(FolderPage, NewFolderNamesLoseTheirOuterSlashesAndDotSlash)
{
    EXPECT_EQ(TFTPFolderPageLogic::CleanNewFolderName(QStringLiteral(" ./a/b/ ")), QStringLiteral("a/b"));
    // Both prefixes go in one call: once the slash is off, the "./" behind it is removed as well.
    EXPECT_EQ(TFTPFolderPageLogic::CleanNewFolderName(QStringLiteral("/./a")), QStringLiteral("a"));
    EXPECT_EQ(TFTPFolderPageLogic::CleanNewFolderName(QStringLiteral("a")), QStringLiteral("a"));
}

// Uses the null client in the same way as the test of new names: "new" passes the checks on the
// text and fails at the client, so its message marks the end of the local rules.
TEST(FolderPage, RenameNamesOneLevelOnly)
{
    // " /" is trimmed to nothing before the delimiter check, so it is reported as missing, whereas
    // "x/y" keeps its inner slash and is refused for it. The wording differs from that for new
    // folders ("folder new name"), so the two sets of texts cannot be shared.
    const std::pair<const char *, const char *> cases[] = {
        {"", "Folder new name is not specified"},
        {" /", "Folder new name is not specified"},
        {"x/y", "Path delimiter / found in folder new name"},
        {".", "Invalid folder new name"},
        {"..", "Invalid folder new name"},
        {"x.", "Invalid folder new name"},
        {"a<b", "Invalid character < found in folder new name"},
        {"a\tb", "Invalid character U+0009 found in folder new name"},
        {"new", "FTP client is not initialized"},
    };
    for (const auto &[name, expected] : cases) {
        QString error;
        EXPECT_FALSE(TFTPFolderPageLogic::CheckFTPFolderRename(nullptr, QString::fromUtf8(name),
                                                               QStringLiteral("updates/old"), error))
            << name;
        // The name is streamed into the message because the cases share one source line; without
        // it a failure would not tell which name caused it.
        EXPECT_EQ(error, QString::fromUtf8(expected)) << name;
    }
}

TEST(FolderPage, PathsOfTheRootHaveNoLeadingSlash)
{
    // An empty string stands for the root. Joining must not put a slash before "a", or the result
    // would be a different, absolute path.
    EXPECT_EQ(TFTPFolderPageLogic::JoinPath(QString(), QStringLiteral("a")), QStringLiteral("a"));
    // A folder may come with its trailing slash; it must not be doubled into "u//a".
    EXPECT_EQ(TFTPFolderPageLogic::JoinPath(QStringLiteral("u/"), QStringLiteral("a")),
              QStringLiteral("u/a"));
    EXPECT_EQ(TFTPFolderPageLogic::ParentPath(QStringLiteral("u/v/w")), QStringLiteral("u/v"));
    // A folder of one level has the root as its parent, again given as an empty string. QString
    // compares null and empty as equal, so this does not tell the two apart.
    EXPECT_EQ(TFTPFolderPageLogic::ParentPath(QStringLiteral("u")), QString());
    EXPECT_EQ(TFTPFolderPageLogic::LastName(QStringLiteral("u/v/")), QStringLiteral("v"));
    EXPECT_EQ(TFTPFolderPageLogic::OperationFolder(QStringLiteral(" u/v/ ")), QStringLiteral("u/v"));
    EXPECT_EQ(TFTPFolderPageLogic::UpdateslistPath(QStringLiteral("u")), QStringLiteral("u/updateslist"));
    // The two list paths differ at the root: this one keeps a leading slash, and
    // UpdateslistRemotePath gives the bare name. For the folder "u" both give "u/updateslist", so
    // mixing them up would show up at the root alone.
    EXPECT_EQ(TFTPFolderPageLogic::UpdateslistPath(QString()), QStringLiteral("/updateslist"));
    EXPECT_EQ(TFTPFolderPageLogic::UpdateslistRemotePath(QString()), QStringLiteral("updateslist"));
    EXPECT_EQ(TFTPFolderPageLogic::UpdateslistRemotePath(QStringLiteral("u/")),
              QStringLiteral("u/updateslist"));
}

TEST(FolderPage, NotesDoubleTheBackslashesOfTheMarkup)
{
    // In the note a backslash starts a control word such as \b1, so the single one in the folder
    // name a\b must come out as two or it would be taken for markup. The delete question below has
    // no markup and puts the path in quotes.
    EXPECT_EQ(TFTPFolderPageLogic::NewFolderNote(QStringLiteral("a\\b")),
              QStringLiteral("\\b1Create new subfolder of\\b0\r\n\r\na\\\\b"));
    EXPECT_EQ(TFTPFolderPageLogic::DeleteFolderQuestion(QStringLiteral("u/x")),
              QStringLiteral("Are you sure to DELETE folder\r\n\r\n\"u/x\" ?"));
}

// A folder as a listing gives it: two update folders, a zip, the list and the descriptor.
struct TListFixture
{
    // Root is built by its member initializer before this body runs. The entries are picked for
    // their edge cases: an upper-case zip extension, a size of exactly two kilobytes and a size of
    // zero. SortChildren comes last so that it orders the whole set.
    TListFixture()
    {
        Root.AddFolder(QStringLiteral("20260101000000000"), QDateTime());
        Root.AddFolder(QStringLiteral("20260202000000000"), QDateTime());
        Root.AddFile(QStringLiteral("updateslist"), 300, QDateTime());
        Root.AddFile(QStringLiteral("pack.ZIP"), 2048, QDateTime());
        Root.AddFile(QStringLiteral("empty"), 0, QDateTime());
        Root.SortChildren();
    }
    TFTPFolderInfo Root{QStringLiteral("updates"), QDateTime(), nullptr};
};

TEST(FolderPage, UpdateslistRowCountsTheUpdates)
{
    // Inactive lines, marked by "!", count as updates too: one active and two inactive make 3. One
    // update takes the singular form and none has its own wording. The last text has a checksum
    // section that does not fit its content, and the row must then show the error in place of a
    // count.
    const std::pair<QByteArray, const char *> cases[] = {
        {ListText(""), "no update in this file"},
        {ListText("20260101000000000   First\r\n"), "1 update in this file"},
        {ListText("20260101000000000\r\n!20260202000000000\r\n!20260303000000000\r\n"),
         "3 updates in this file"},
        {QByteArray(TUpdateDescriptorList::Header) + "\r\n20260101000000000\r\n[CHECKSUM]\r\nAAAA\r\n",
         "Invalid updateslist checksum content"},
    };
    for (const auto &[text, expected] : cases) {
        // Built afresh for each case, so the items or the error of one text cannot leak into the
        // next.
        TListFixture folder;
        TUpdateDescriptorList list;
        ReadList(list, text);
        const QList<TFTPListRow> rows = TFTPFolderPageLogic::ListRows(folder.Root, &list);
        ASSERT_EQ(rows.size(), 5);
        // Looked up by name, so the test does not depend on where sorting puts the file among the
        // others.
        const auto it = std::find_if(rows.begin(), rows.end(), [](const TFTPListRow &ARow) {
            return ARow.Name == QStringLiteral("updateslist");
        });
        // Has to be an ASSERT: the next line dereferences the iterator, which must not happen at
        // the end of the list.
        ASSERT_NE(it, rows.end());
        EXPECT_EQ(it->UpdateName, QString::fromLatin1(expected));
    }
}

TEST(FolderPage, FoldersComeFirstWithTheirListStateAndFilesGetTheirPictures)
{
    TListFixture folder;
    TUpdateDescriptorList list;
    // The first folder is listed as active and the second as inactive, so the two rows show both
    // forms of the update name: the plain description and the one that starts with "(not active)".
    ReadList(list, ListText("20260101000000000   First update\r\n!20260202000000000   Second\r\n"));
    const QList<TFTPListRow> rows = TFTPFolderPageLogic::ListRows(folder.Root, &list);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].Name, QStringLiteral("20260101000000000"));
    EXPECT_EQ(rows[0].UpdateName, QStringLiteral("First update"));
    EXPECT_EQ(rows[0].Image, TFTPListRow::imFolder);
    EXPECT_EQ(rows[1].UpdateName, QStringLiteral("(not active) Second"));
    EXPECT_TRUE(rows[1].Size.isEmpty());
    // Skips the two folder rows checked above. The remaining three are told apart by name, so
    // their order among themselves stays open.
    for (const TFTPListRow &row : rows.mid(2)) {
        EXPECT_EQ(row.Folder, nullptr);
        if (row.Name == QStringLiteral("pack.ZIP")) {
            EXPECT_EQ(row.Image, TFTPListRow::imZipFile);
            // 2048 bytes divided by 1024 gives 2. The zip picture is chosen although the extension
            // is in capitals, so the match ignores case.
            EXPECT_EQ(row.Size, QStringLiteral("2 kB"));
        } else {
            EXPECT_EQ(row.Image, TFTPListRow::imFile);
        }
        if (row.Name == QStringLiteral("empty")) {
            // A file of zero bytes leaves the size cell blank, just as a folder does, instead of
            // showing "0 kB".
            EXPECT_TRUE(row.Size.isEmpty());
        }
    }
    // Without the "Update name" column no row has an update name.
    for (const TFTPListRow &row : TFTPFolderPageLogic::ListRows(folder.Root, nullptr))
        EXPECT_TRUE(row.UpdateName.isEmpty()) << row.Name.toStdString();
}

TEST(FolderPage, CommandsFitTheFolderContent)
{
    TWizardState state;
    TFTPFolderPageLogic logic(state);
    TFTPFolderInfo root(QStringLiteral("updates"), QDateTime(), nullptr);
    TFTPFolderInfo *empty = root.AddFolder(QStringLiteral("empty"), QDateTime());
    TFTPFolderInfo *update = root.AddFolder(QStringLiteral("20260101000000000"), QDateTime());
    // One file is enough to make the folder non-empty, and its capitals show that the script is
    // recognised whatever its case.
    update->AddFile(QStringLiteral("SCRIPT"), 10, QDateTime());
    root.SortChildren();

    TFTPListContent content = logic.ListContent(empty);
    EXPECT_EQ(content.FolderPath, QStringLiteral("updates/empty"));
    // Delete and Clear exclude each other here: an empty folder can be deleted but has nothing to
    // clear, and the folder with a script below must be cleared before it can be deleted.
    EXPECT_TRUE(content.DeleteEnabled);
    EXPECT_FALSE(content.ClearEnabled);
    EXPECT_TRUE(content.RenameEnabled);
    EXPECT_FALSE(content.GetFolderUpdateInfoEnabled);
    EXPECT_TRUE(content.CreateEmptyUpdateslistEnabled);
    EXPECT_FALSE(content.UpdateNameColumn);

    content = logic.ListContent(update);
    EXPECT_FALSE(content.DeleteEnabled);
    EXPECT_TRUE(content.ClearEnabled);
    EXPECT_TRUE(content.GetFolderUpdateInfoEnabled);

    // No selected folder is valid input: the content comes back without rows, and an empty list
    // can still be created.
    content = logic.ListContent(nullptr);
    EXPECT_FALSE(content.GetFolderUpdateInfoEnabled);
    EXPECT_TRUE(content.CreateEmptyUpdateslistEnabled);
    EXPECT_TRUE(content.Rows.isEmpty());

    // The server's root has no path: it cannot be renamed or deleted.
    TFTPFolderInfo serverRoot(QString(), QDateTime(), nullptr);
    // This folder is as empty as the first one, which could be deleted and renamed, so the missing
    // path is what disables both commands.
    content = logic.ListContent(&serverRoot);
    EXPECT_FALSE(content.RenameEnabled);
    EXPECT_FALSE(content.DeleteEnabled);
}

// "Get Update Info" fits a folder that holds a script, or one not read yet that its parent's list names.
TEST(FolderPage, AnUpdateFolderHoldsAScriptOrIsListedBeforeItIsRead)
{
    TUpdateDescriptorList list;
    ReadList(list, ListText("20260101000000000   First\r\n!20260202000000000   Second\r\n"));
    struct TCase
    {
        const char *Name;
        bool Read;
        bool Script;
        bool WithList;
        bool Expected;
    };
    // The rule behind the table: a script decides at once, whatever the other flags say. Without
    // one, a folder already read is no update folder even if listed, and a folder not yet read
    // depends on the list. Thus 20260101000000000 changes from true to false when Read is set, and
    // also when the list is taken away.
    const TCase cases[] = {
        {"20260101000000000", false, false, true, true},   // not read, listed
        {"20260202000000000", false, false, true, true},   // not read, listed inactive
        {"20260303000000000", false, false, true, false},  // not read, not listed
        {"20260101000000000", false, false, false, false}, // not read, no list
        {"20260101000000000", true, false, true, false},   // read: it holds no script after all
        {"20260303000000000", true, true, true, true},     // read, holds a script
        {"20260303000000000", false, true, false, true},   // holds a script, the listing not marked read
    };
    for (const TCase &c : cases) {
        // The loop's checks share one source line, so the trace spells out the flags of the
        // failing case.
        SCOPED_TRACE(std::string(c.Name) + (c.Read ? " read" : "") + (c.Script ? " script" : "") +
                     (c.WithList ? " listed?" : ""));
        TFTPFolderInfo parent(QStringLiteral("updates"), QDateTime(), nullptr);
        TFTPFolderInfo *folder = parent.AddFolder(QString::fromLatin1(c.Name), QDateTime());
        if (c.Script)
            folder->AddFile(QStringLiteral("Script"), 10, QDateTime());
        // Set after the script is added, so it is the table's value that counts and the fourth
        // flag combination, a script in a folder not marked read, can be built.
        folder->Initialized = c.Read;
        // A null list means that the parent has none, which is different from a list that does not
        // name the folder, though both give false here.
        EXPECT_EQ(TFTPFolderPageLogic::IsUpdateFolder(*folder, c.WithList ? &list : nullptr), c.Expected);
    }
}

// ---- The manage-updates page

TUpdateDescriptorListItem MakeItem(const char *AFolder, const char *ADescription, bool AActive)
{
    // No descriptor is passed in; a test that needs one attaches it afterwards, so the same item
    // can be checked without and with its details.
    return TUpdateDescriptorListItem(0, 0, QString::fromLatin1(AFolder), QString::fromLatin1(ADescription),
                                     AActive);
}

TEST(ManagePage, GridCellsFollowTheListAndTheDescriptor)
{
    TUpdateDescriptorListItem item = MakeItem("20260101000000000", "Spring", false);
    // The arguments after the item are row and column. Rows count from 0 and are shown from 1, so
    // row 4 reads "5".
    EXPECT_EQ(TUploadPageLogic::CellText(item, 4, 0), QStringLiteral("5"));
    EXPECT_EQ(TUploadPageLogic::CellText(item, 0, 1), QStringLiteral("NOT ACTIVE\r\n20260101000000000"));
    EXPECT_EQ(TUploadPageLogic::CellText(item, 0, 2), QStringLiteral("0"));
    EXPECT_EQ(TUploadPageLogic::CellText(item, 0, 3), QStringLiteral("Spring"));
    EXPECT_EQ(TUploadPageLogic::CellText(item, 0, 4), QString());

    item.Active = true;
    item.Descriptor = std::make_unique<TUpdateDescriptor>();
    item.Descriptor->UpdateName = QStringLiteral("Client 3.1");
    // Creates three signatures, of which the next line marks one as good. The other two keep their
    // initial code and count as not valid, hence "3 (not valid 2)".
    item.Descriptor->Signatures.resize(3);
    item.Descriptor->Signatures[0].ErrorCode = vhrOK;
    item.Descriptor->ErrorProcess = QStringLiteral("bad line");
    item.Descriptor->ErrorSignatures = QStringLiteral("Valid signatures 1 < Required 2");
    EXPECT_EQ(TUploadPageLogic::CellText(item, 0, 1), QStringLiteral("20260101000000000"));
    EXPECT_EQ(TUploadPageLogic::CellText(item, 0, 2), QStringLiteral("3 (not valid 2)"));
    EXPECT_EQ(TUploadPageLogic::CellText(item, 0, 3), QStringLiteral("Spring / Client 3.1"));
    // Errors from different steps share one cell, one to a line, so neither hides the other.
    EXPECT_EQ(TUploadPageLogic::CellText(item, 0, 4),
              QStringLiteral("bad line\r\nValid signatures 1 < Required 2"));
    // The separator " / " appears when there are two different texts to join. With an empty
    // description, or one equal to the update name, the name stands alone and is not repeated.
    item.Description.clear();
    EXPECT_EQ(TUploadPageLogic::CellText(item, 0, 3), QStringLiteral("Client 3.1"));
    item.Description = QStringLiteral("Client 3.1");
    EXPECT_EQ(TUploadPageLogic::CellText(item, 0, 3), QStringLiteral("Client 3.1"));
}

TEST(ManagePage, AnEmptyListStillHasOneEmptyRow)
{
    TWizardState state;
    // The logic asks its host for anything that needs the user or a job. This one answers no to
    // every question and fails each job, so nothing can go ahead by accident; the checks below
    // read the grid and should not need it.
    class TNoHost : public TUploadPageHost
    {
        // Runs the job inside the call, so its effects are complete on return and no waiting is
        // needed.
        void RunWaitJob(const QString &, const std::function<void()> &AJob) override { AJob(); }
        bool AskConfirmation(const QString &, bool) override { return false; }
        bool AskContinueWithUpdateslist(const QString &) override { return false; }
        void ShowError(const QString &) override {}
        void ShowInfo(const QString &) override {}
        bool RunUploadJob() override { return false; }
        bool RunDeleteJob(const QString &) override { return false; }
        bool RunDownloadJob(const QString &, const QString &) override { return false; }
        bool ChooseDownloadFolder(QString &) override { return false; }
        bool AddSignatureToUpdateDescriptor(TUpdateDescriptor &) override { return false; }
    } host;
    // The logic is built before the list is filled and yet sees later changes, such as the row
    // count going from 1 to 2, so it works on this state and not on a copy. Both state and host
    // must outlive it.
    TUploadPageLogic logic(state, host);
    EXPECT_EQ(logic.GridDataRows(), 1);
    EXPECT_EQ(logic.CellText(0, 1), QString());
    // The row count is not the item count: with an empty list row 0 exists but has no item, so a
    // caller must check for null before using the result.
    EXPECT_EQ(logic.Item(0), nullptr);
    ReadList(state.FTPUpdatesList, ListText("20260101000000000\r\n!20260202000000000   Next\r\n"));
    EXPECT_EQ(logic.GridDataRows(), 2);
    EXPECT_EQ(logic.RowLook(0), TUpdateRowLook::Normal);
    EXPECT_EQ(logic.RowLook(1), TUpdateRowLook::Inactive);
    state.FTPUpdatesList.GetItem(1)->Descriptor = std::make_unique<TUpdateDescriptor>();
    state.FTPUpdatesList.GetItem(1)->Descriptor->ErrorRefresh = QStringLiteral("gone");
    // The item is still inactive, so this also fixes the precedence: an error outranks the
    // inactive look.
    EXPECT_EQ(logic.RowLook(1), TUpdateRowLook::Error);

    // A list that could not be read is not an empty one: its one row says why, in red.
    state.FTPUpdatesList.Clear();
    state.FTPUpdatesList.Error = QStringLiteral("FTP get \"u/updateslist\" FAIL: Transfer aborted");
    EXPECT_EQ(logic.GridDataRows(), 1);
    EXPECT_EQ(logic.CellText(0, 4), state.FTPUpdatesList.Error);
    EXPECT_EQ(logic.CellText(0, 1), QString());
    EXPECT_EQ(logic.RowLook(0), TUpdateRowLook::Error);
    // The error belongs to row 0. A row beyond the grid yields an empty text instead of repeating
    // it or failing.
    EXPECT_EQ(logic.CellText(1, 4), QString());
}

TEST(ManagePage, RefusalsNameTheUpdatesAndTheCounts)
{
    const TUpdateDescriptorListItem item = MakeItem("20260202000000000", "Second", false);
    // Has no description, so the texts must leave out the bracketed part completely and not print
    // "()".
    const TUpdateDescriptorListItem older = MakeItem("20260101000000000", "", false);
    EXPECT_EQ(
        TUploadPageLogic::OrderRefusalText(item, older),
        QStringLiteral("Selected update \"20260202000000000\" (Second) cannot be activated, because older "
                       "update \"20260101000000000\" is not activated.\r\n\r\nAll not activated older "
                       "updates must be activated or removed before this update activation."));
    // The numbers are the valid signatures found and the number required. A count of zero, checked
    // next, changes the wording to "no valid signatures".
    EXPECT_EQ(TUploadPageLogic::SignaturesRefusalText(item, 1, 2),
              QStringLiteral("Selected update \"20260202000000000\" (Second) cannot be activated because the "
                             "script has only 1 valid signature(s), but at least 2 is required"));
    EXPECT_EQ(
        TUploadPageLogic::SignaturesRefusalText(older, 0, 2),
        QStringLiteral("Selected update \"20260101000000000\" cannot be activated because the script has "
                       "no valid signatures, but at least 2 is required"));
    EXPECT_EQ(
        TUploadPageLogic::DuplicateIDText(QStringLiteral("ABC")),
        QStringLiteral("The update with ID \"ABC\" is already uploaded.\r\nEach update must have a unique "
                       "ID."));
}

TEST(ManagePage, QuestionsListTheUpdateDetails)
{
    TUpdateDescriptorListItem item = MakeItem("20260202000000000", "Second", false);
    // Without a descriptor the question ends after the description. Attaching one adds the update
    // name as a further quoted line, and the question mark moves behind it.
    EXPECT_EQ(TUploadPageLogic::ActivateQuestion(item),
              QStringLiteral("Are you sure to ACTIVATE update\r\n\r\n\"20260202000000000\"\r\n\"Second\" ?"));
    item.Descriptor = std::make_unique<TUpdateDescriptor>();
    item.Descriptor->UpdateName = QStringLiteral("Client 3.1");
    EXPECT_EQ(TUploadPageLogic::DeleteQuestion(item),
              QStringLiteral("Are you sure to DELETE update\r\n\r\n\"20260202000000000\"\r\n\"Second\"\r\n"
                             "\"Client 3.1\" ?"));
    // A descriptor with neither timestamp nor name gives a one-line question, with no empty
    // quotes.
    TUpdateDescriptor prepared;
    EXPECT_EQ(TUploadPageLogic::UploadQuestion(prepared),
              QStringLiteral("Are you sure to UPLOAD prepared update ?"));
    // The question shows the timestamp as the folder name, with the separators dropped:
    // 2026.12.17/10:11:12:013 becomes the 17 digits 20261217101112013.
    prepared.Timestamp = QStringLiteral("2026.12.17/10:11:12:013");
    prepared.UpdateName = QStringLiteral("Client 3.1");
    EXPECT_EQ(
        TUploadPageLogic::UploadQuestion(prepared),
        QStringLiteral("Are you sure to UPLOAD prepared update\r\n\r\n\"20261217101112013\"\r\n\"Client "
                       "3.1\" ?"));
}

TEST(ManagePage, ActivationRewritesOnlyTheItemsLine)
{
    // Written by hand to mix what a rewrite could spoil: a comment line, blanks before the "!",
    // and a last line that ends in a bare line feed. The expected result differs in the second
    // item's line alone, which loses its blanks and its mark.
    const QByteArray text = "QX updates list ver #1.00\r\n# kept\r\n20260101000000000   First\r\n"
                            "  !20260202000000000   Second\r\n!20260303000000000\n";
    TUpdateDescriptorList list;
    ReadList(list, text);
    ASSERT_EQ(list.Count(), 3);
    TUpdateDescriptorListItem *item = list.GetItem(1);
    // Changes the item but not the stored text; the new line appears once ReplaceItemLine builds
    // it from the item's fields and puts it in the place recorded for that item.
    item->Active = true;
    QByteArray result;
    ASSERT_TRUE(TUploadPageLogic::ReplaceItemLine(list.Updates, *item, result));
    EXPECT_EQ(result, QByteArray("QX updates list ver #1.00\r\n# kept\r\n20260101000000000   First\r\n"
                                 "20260202000000000   Second\r\n!20260303000000000\n"));

    // A stored place that does not fit the text is refused.
    for (const auto &[offset, length] :
         {std::pair<qsizetype, qsizetype>{-1, 3}, {2, -1}, {text.size() - 2, 5}}) {
        // The places tried are a negative offset, a negative length, and a range that starts two
        // bytes before the end but is five long, so it would run three bytes past the text.
        item->LineOffset = offset;
        item->LineLength = length;
        EXPECT_FALSE(TUploadPageLogic::ReplaceItemLine(list.Updates, *item, result))
            << offset << " " << length;
    }
}

} // namespace
