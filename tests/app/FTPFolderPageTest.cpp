// The FTP folder page against pyftpdlib: the lazy folder tree, the folder list, the folder commands (checked
// with Python's ftplib on the server), "Get Update Info" and leaving the page.
#include "FtpPagesFixture.h"

#include "RichEditMsgDlg.h"
#include "net/CurlRunner.h"

#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdlib>

using namespace testsupport;

namespace {

// Each stamp also gives the name of its update's folder through FolderOf. The second is a month
// later, which puts its folder after the first in the sorted list.
const QString kStamp1 = QStringLiteral("2026.01.05/08:00:00:001");
const QString kStamp2 = QStringLiteral("2026.02.05/08:00:00:002");

// Short access to the page's widgets for the tests below. The pointers are fetched from the page
// on each call and not kept.
class FTPFolderPage : public TFtpPagesFixture
{
protected:
    QTreeWidget *Tree() { return FolderPage().FTPTreeView; }
    QTreeWidget *List() { return FolderPage().FTPListView; }
    QString FolderText() { return FolderPage().edFTPUpdatesFolder->text(); }

    // Presses a button and waits until the page has settled, so the checks after it see the
    // finished result. A disabled button ignores click() in Qt, hence the assertion first:
    // otherwise a test that expects nothing to happen would pass without the command having run. A
    // failed assertion leaves this helper but not the calling test.
    void Click(QPushButton *AButton)
    {
        ASSERT_TRUE(AButton->isEnabled()) << AButton->text().toStdString();
        // The temporary byte array lives until the end of this full expression, which covers the
        // run of the lambda.
        Probed(AButton->text().toLatin1().constData(), [&] {
            AButton->click();
            Settle();
            return 0;
        });
    }

    // Works on the server's disk directly, past the FTP client, so the page does not learn of the
    // folder until it reads again. Missing parents are made too, and an existing path is no error.
    void MakeDir(const QString &ARelative) { ASSERT_TRUE(QDir().mkpath(Disk(ARelative))); }
};

// The colours a view draws its selected row in: the background (the colour most of the row's pixels have)
// and the text (the pixel farthest from the background).
struct TRowColours
{
    QColor Background;
    QColor Text;
};

// Sum of the differences of the three channels, from 0 for equal colours to 765 between black and
// white. Pure red against black gives 255.
int ColourDistance(QColor A, QColor B)
{
    return std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) + std::abs(A.blue() - B.blue());
}

// Takes the colours from a picture of the view, so it reports what is really drawn and not what
// palette or style promise. If the area has a single colour, text and background come out equal,
// which a caller sees as a contrast of 0.
TRowColours SelectedRowColours(QTreeWidget *AView, QTreeWidgetItem *AItem)
{
    // The viewport is grabbed and not the whole view, because visualItemRect gives viewport
    // coordinates.
    const QImage image = AView->viewport()->grab().toImage();
    // Clipping keeps the pixel reads inside the image when the row is partly scrolled out.
    const QRect row = AView->visualItemRect(AItem).intersected(image.rect());
    // The text sits right of the picture, in the first column.
    const int textLeft = row.left() + AView->iconSize().width() + 8;
    // Leaves out the first and last pixel line of the row, where a border may be drawn, and ends
    // at the column's or the row's edge, whichever comes first.
    const QRect text(textLeft, row.top() + 1, std::min(AView->columnWidth(0), row.right()) - textLeft,
                     row.height() - 2);
    QHash<QRgb, int> counts;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
            ++counts[image.pixel(x, y)];
    // Starting from -1 lets the first colour win at once. On a tie the one met first in the hash
    // stays, and that order is not fixed.
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // Smoothed glyph edges lie between text and background, so the greatest distance finds the
    // full text colour.
    QColor farthest = QColor(background);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (ColourDistance(QColor(it.key()), QColor(background)) >
            ColourDistance(farthest, QColor(background)))
            farthest = QColor(it.key());
    return {QColor(background), farthest};
}

// A node has to know of its subfolders to be drawn as expandable, so the tree reads one level
// below what is visible and fetches the next on expansion.
TEST_F(FTPFolderPage, TheTreeReadsOneLevelAheadAndItsRootNeverCollapses)
{
    MakeDir(QStringLiteral("updates/a/b/c"));
    MakeDir(QStringLiteral("other"));
    OpenFolderPage(QString());
    QTreeWidgetItem *root = Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("127.0.0.1"));
    ASSERT_EQ(root->childCount(), 2);
    // The second child, since "other" sorts before it.
    QTreeWidgetItem *updates = root->child(1);
    EXPECT_EQ(updates->text(0), QStringLiteral("updates"));
    // The node of "updates" knows its subfolder already, the subfolder's own subfolders come on expansion.
    ASSERT_EQ(updates->childCount(), 1);
    // The folder "b" exists on the disk at this point, so the zero shows that it has not been read
    // yet.
    EXPECT_EQ(updates->child(0)->childCount(), 0);
    updates->setExpanded(true);
    Settle();
    EXPECT_EQ(updates->child(0)->childCount(), 1);

    root->setExpanded(false);
    // Expanding the root again takes effect after the event handling, so the state is checked
    // after this wait.
    Settle();
    EXPECT_TRUE(root->isExpanded());
    // The counterpart: any node but the root may stay collapsed.
    updates->setExpanded(false);
    EXPECT_FALSE(updates->isExpanded());
}

TEST_F(FTPFolderPage, ComingBackToThePageConnectsAgainAndShowsTheSameFolder)
{
    MakeDir(QStringLiteral("updates/x/y"));
    OpenFolderPage(QStringLiteral("updates/x/y"));
    int index = 0;
    // Makes sure that the name is unknown before the page is left, without which finding it later
    // would prove nothing.
    ASSERT_FALSE(NodeFolder(Tree()->currentItem())->GetFolderIndex(QStringLiteral("new"), index));
    // Made behind the page's back, so it can appear only through a fresh read from the server.
    MakeDir(QStringLiteral("updates/x/y/new"));
    // Leaving the page for the next one without its work, then coming back with "< Previous".
    State().ValidToPage = wpUpload;
    // Changes the page directly, which needs no updates list in the folder, unlike the regular way
    // forward.
    Form().SelectPage(wpUpload, false, false);
    Probed("coming back", [this] {
        Form().btPrevClick();
        Settle();
        return 0;
    });
    EXPECT_EQ(State().CurrentPage, wpFTPFolder);
    EXPECT_EQ(Prompt.Texts(), QStringList());
    ASSERT_NE(Tree()->currentItem(), nullptr);
    // The tree is read anew (comparing the nodes' addresses would not tell: a new node may take the old
    // one's).
    EXPECT_TRUE(NodeFolder(Tree()->currentItem())->GetFolderIndex(QStringLiteral("new"), index));
    EXPECT_EQ(FolderText(), QStringLiteral("updates/x/y"));
    EXPECT_EQ(ListRows(), QStringList{QStringLiteral("new | ")});
    EXPECT_EQ(Tree()->topLevelItem(0)->text(0), QStringLiteral("127.0.0.1"));
}

// One visit covers the rows of a folder with updates, the buttons that fit it, a refresh and the
// step into an update's folder.
TEST_F(FTPFolderPage, SelectingAFolderShowsItsContentAndReadsItAgainFromTheServer)
{
    Publish({{kStamp1, MakeDescriptor(kStamp1, QStringLiteral("ID1"), QStringLiteral("One")), true,
              QStringLiteral("First")},
             {kStamp2, MakeDescriptor(kStamp2, QStringLiteral("ID2"), QStringLiteral("Two")), false,
              QStringLiteral("Second")}});
    // 1536 bytes are one and a half times 1024, shown as "1.50 kB".
    WriteFile(Disk(QStringLiteral("updates/pack.zip")), QByteArray(1536, 'z'));
    OpenFolderPage();
    EXPECT_EQ(FolderText(), QStringLiteral("updates"));
    ASSERT_EQ(List()->columnCount(), 4);
    EXPECT_EQ(List()->headerItem()->text(1), QStringLiteral("Update name"));
    // The size of the updates list depends on its content, so the expected text takes it from the
    // row itself; the name and the count of updates are what is checked there.
    EXPECT_EQ(ListRows(), (QStringList{FolderOf(kStamp1) + QStringLiteral(" | First | "),
                                       FolderOf(kStamp2) + QStringLiteral(" | (not active) Second | "),
                                       QStringLiteral("pack.zip |  | 1.50 kB"),
                                       QStringLiteral("updateslist | 2 updates in this file | ") +
                                           List()->topLevelItem(3)->text(2)}));
    // The folder already has a list, holds no script of its own and is not empty. That rules out
    // creating a list, update information and deletion, and leaves clearing.
    EXPECT_FALSE(FolderPage().btFTPCreateEmptyUpdateslist->isEnabled());
    EXPECT_FALSE(FolderPage().btFTPGetFolderUpdateInfo->isEnabled());
    EXPECT_FALSE(FolderPage().btFTPFolderDelete->isEnabled());
    EXPECT_TRUE(FolderPage().btFTPFolderClear->isEnabled());
    Screenshot(QStringLiteral("wizard-10-ftp-folder.png"));

    // A folder someone else made shows after F5 in the list.
    MakeDir(QStringLiteral("updates/late"));
    // sendEvent delivers the key straight to the list whether it has the focus or not, and returns
    // once it has been handled.
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(List(), &f5);
    Settle();
    EXPECT_TRUE(ListRows().contains(QStringLiteral("late |  | ")))
        << ListRows().join(QStringLiteral("\n")).toStdString();
    EXPECT_FALSE(State().FTPTreeViewRefreshing);

    // Entering an update folder: its script makes "Get Update Info" usable; the list loses its fourth column
    // and keeps the widths of the others.
    const int nameWidth = List()->columnWidth(0);
    // Row 1 is the inactive update, after the folder with the earlier stamp.
    QTreeWidgetItem *row = List()->topLevelItem(1);
    FolderPage().FTPListViewDblClick(row);
    Settle();
    EXPECT_EQ(FolderText(), QStringLiteral("updates/") + FolderOf(kStamp2));
    EXPECT_EQ(List()->columnCount(), 3);
    EXPECT_EQ(List()->columnWidth(0), nameWidth);
    EXPECT_TRUE(FolderPage().btFTPGetFolderUpdateInfo->isEnabled());
    // An update's own folder has no updates list, so creating one is offered again here.
    EXPECT_TRUE(FolderPage().btFTPCreateEmptyUpdateslist->isEnabled());
}

// The first four names are refused and the fifth creates "a" and "b" inside it in one go. A
// leading "./" and a trailing slash are tolerated.
TEST_F(FTPFolderPage, CreateMakesEveryLevelOfTheNameBelowTheSelectedFolder)
{
    OpenFolderPage();
    Prompt.AnswerInput({QStringLiteral("../x"), QStringLiteral("."), QStringLiteral("x."),
                        QStringLiteral("a|b"), QStringLiteral("./a/b/")});
    Click(FolderPage().btFTPFolderCreate);
    // Five answers but one recorded input: a refused name keeps the same question open, and the
    // user can correct it.
    ASSERT_EQ(Prompt.Inputs().size(), 1u);
    EXPECT_EQ(Prompt.Inputs()[0].Caption, QStringLiteral("New folder"));
    EXPECT_EQ(Prompt.Inputs()[0].Title, QStringLiteral("New folder name"));
    EXPECT_EQ(
        Prompt.Texts(mtError),
        (QStringList{QStringLiteral("Relative path ../ is used in new folder name"),
                     QStringLiteral("Invalid new folder name"), QStringLiteral("Invalid new folder name"),
                     QStringLiteral("Invalid character | found in new folder name")}));
    EXPECT_EQ(FtplibListing(QStringLiteral("updates")), QStringList{QStringLiteral("a dir")});
    EXPECT_EQ(FtplibListing(QStringLiteral("updates/a")), QStringList{QStringLiteral("b dir")});
    // The root is listed as well, to show that "../x" created nothing outside the selected folder.
    EXPECT_EQ(FtplibListing(QString()), QStringList{QStringLiteral("updates dir")});
    // The new folder is selected and shown.
    EXPECT_EQ(FolderText(), QStringLiteral("updates/a/b"));
    ASSERT_NE(Tree()->currentItem(), nullptr);
    EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("b"));

    // A name that is taken is refused by the server's answer.
    Prompt.ClearRecorded();
    // The earlier creation moved the selection down to "updates/a/b". It goes back up here so that
    // "a" collides with the existing folder.
    ASSERT_TRUE(FolderPage().SelectFolderPath(QStringLiteral("updates")));
    Settle();
    Prompt.AnswerInput({QStringLiteral("a")});
    Click(FolderPage().btFTPFolderCreate);
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Folder (file) \"updates/a\" already exists")});
}

// Unlike creation, a rename accepts no path, so a slash is an error here. Refused names must leave
// the folder on the server untouched.
TEST_F(FTPFolderPage, RenameTakesOneLevelAndSelectsTheNewName)
{
    MakeDir(QStringLiteral("updates/old/inner"));
    OpenFolderPage(QStringLiteral("updates/old"));
    Prompt.AnswerInput({QStringLiteral("x/y"), QStringLiteral("new.")});
    Click(FolderPage().btFTPFolderRename);
    // The question comes filled in with the present name.
    EXPECT_EQ(Prompt.Inputs()[0].Value, QStringLiteral("old"));
    EXPECT_EQ(Prompt.Texts(mtError), (QStringList{QStringLiteral("Path delimiter / found in folder new name"),
                                                  QStringLiteral("Invalid folder new name")}));
    EXPECT_EQ(FtplibListing(QStringLiteral("updates")), QStringList{QStringLiteral("old dir")});

    Prompt.ClearRecorded();
    Prompt.AnswerInput({QStringLiteral("renamed")});
    Click(FolderPage().btFTPFolderRename);
    EXPECT_EQ(Prompt.Texts(), QStringList());
    EXPECT_EQ(FtplibListing(QStringLiteral("updates")), QStringList{QStringLiteral("renamed dir")});
    // The subfolder moves along with its renamed parent.
    EXPECT_EQ(FtplibListing(QStringLiteral("updates/renamed")), QStringList{QStringLiteral("inner dir")});
    EXPECT_EQ(FolderText(), QStringLiteral("updates/renamed"));
}

// The two buttons exclude each other: a folder with content can be cleared but not deleted, an
// empty one the reverse. Clearing first is thus the way to delete a full folder.
TEST_F(FTPFolderPage, DeleteTakesOnlyAnEmptyFolderAndClearEmptiesOne)
{
    MakeDir(QStringLiteral("updates/full/sub"));
    WriteFile(Disk(QStringLiteral("updates/full/file.txt")), "x");
    MakeDir(QStringLiteral("updates/empty"));
    OpenFolderPage(QStringLiteral("updates/full"));
    EXPECT_FALSE(FolderPage().btFTPFolderDelete->isEnabled());
    EXPECT_TRUE(FolderPage().btFTPFolderClear->isEnabled());

    // No at the question leaves everything.
    Prompt.AnswerMessage(mrNo);
    Click(FolderPage().btFTPFolderClear);
    EXPECT_EQ(Prompt.Texts(), QStringList{QStringLiteral(
                                  "Are you sure to DELETE CONTENT of folder\r\n\r\n\"updates/full\" ?")});
    // Two entries, the subfolder and the file, so nothing was removed before the answer.
    EXPECT_EQ(FtplibListing(QStringLiteral("updates/full")).size(), 2);

    Prompt.AnswerMessage(mrYes);
    Click(FolderPage().btFTPFolderClear);
    EXPECT_EQ(FtplibListing(QStringLiteral("updates/full")), QStringList());
    // Clearing keeps the folder itself and leaves it selected, and the buttons change places
    // without a new selection.
    EXPECT_EQ(FolderText(), QStringLiteral("updates/full"));
    EXPECT_TRUE(FolderPage().btFTPFolderDelete->isEnabled());
    EXPECT_FALSE(FolderPage().btFTPFolderClear->isEnabled());

    Prompt.ClearRecorded();
    Prompt.AnswerMessage(mrYes);
    Click(FolderPage().btFTPFolderDelete);
    EXPECT_EQ(Prompt.Texts(),
              QStringList{QStringLiteral("Are you sure to DELETE folder\r\n\r\n\"updates/full\" ?")});
    EXPECT_EQ(FtplibListing(QStringLiteral("updates")), QStringList{QStringLiteral("empty dir")});
    // The parent is shown afterwards.
    EXPECT_EQ(FolderText(), QStringLiteral("updates"));
}

// The folder disappears after the page has read it, so both buttons are still enabled from what
// the page knows. The commands must notice the loss themselves and give up with no message,
// creation even before it asks for a name.
TEST_F(FTPFolderPage, CommandsOnAFolderThatVanishedEndSilently)
{
    MakeDir(QStringLiteral("updates/gone"));
    OpenFolderPage(QStringLiteral("updates/gone"));
    ASSERT_TRUE(QDir(Disk(QStringLiteral("updates/gone"))).removeRecursively());
    Click(FolderPage().btFTPFolderDelete);
    Click(FolderPage().btFTPFolderCreate);
    EXPECT_EQ(Prompt.Texts(), QStringList());
    EXPECT_EQ(Prompt.Inputs().size(), 0u);
}

// The next page needs a list to work on. Refusing the offer is the user's choice and no failure,
// so it shows no error box; accepting creates the list and goes on in the same step.
TEST_F(FTPFolderPage, LeavingWithoutAListOffersAnEmptyOne)
{
    OpenFolderPage();
    // Cancel stays on the page without an error box.
    Prompt.AnswerMessage(mrCancel);
    LeaveFolderPage();
    EXPECT_EQ(State().CurrentPage, wpFTPFolder);
    ASSERT_EQ(Prompt.Messages().size(), 1u);
    EXPECT_EQ(Prompt.Messages()[0].Type, mtWarning);
    EXPECT_EQ(
        Prompt.Messages()[0].Text,
        QStringLiteral("There is no updateslist in the folder\r\n\"updates/updateslist\"\r\nDo you want to "
                       "create an empty update list in this folder?"));
    // Nothing may have been written to the server on Cancel.
    EXPECT_EQ(FtplibListing(QStringLiteral("updates")), QStringList());

    Prompt.ClearRecorded();
    Prompt.AnswerMessage(mrYes);
    LeaveFolderPage();
    EXPECT_EQ(Prompt.Texts(mtError), QStringList());
    EXPECT_EQ(State().CurrentPage, wpUpload);
    // The folder is stored in the settings when the page is left successfully.
    EXPECT_EQ(State().Settings.FTPUpdatesFolder, QStringLiteral("updates"));
    EXPECT_EQ(FtplibListing(QStringLiteral("updates")), QStringList{QStringLiteral("updateslist file")});
    // The new file is checked by a Python reader as well, independent of the code that wrote it.
    EXPECT_EQ(PythonUpdateslistCheck(Disk(QStringLiteral("updates/updateslist"))), QString());
    // The header is 25 characters long and its line end takes two more, which makes 27 bytes.
    EXPECT_EQ(Ftplib(QStringLiteral("/updates/updateslist")).left(27),
              QByteArray("QX updates list ver #1.00\r\n"));
    // A list without updates leaves the grid with a single row.
    EXPECT_EQ(UploadPage().DrawGridUpdates->rowCount(), 1);
}

// Two degrees of damage: without its checksum the list is readable and the user may decide, while
// a wrong header leaves nothing to decide and gives an error at once. The page stays open in both
// cases here.
TEST_F(FTPFolderPage, LeavingWithADamagedListAsksAndAbortStays)
{
    Publish(
        {{kStamp1, MakeDescriptor(kStamp1, QStringLiteral("ID1"), QStringLiteral("One")), true, QString()}});
    QByteArray list = ReadFile(Disk(QStringLiteral("updates/updateslist")));
    // Cuts off the checksum section and whatever follows it; the entries before it remain intact.
    list.truncate(list.indexOf("[CHECKSUM]"));
    WriteFile(Disk(QStringLiteral("updates/updateslist")), list);
    OpenFolderPage();
    Prompt.AnswerMessage(mrAbort);
    LeaveFolderPage();
    EXPECT_EQ(State().CurrentPage, wpFTPFolder);
    ASSERT_EQ(Prompt.Messages().size(), 1u);
    EXPECT_EQ(
        Prompt.Messages()[0].Text,
        QStringLiteral("Missing updateslist checksum\r\n\r\nDo you want continute with this updateslist?"));
    EXPECT_TRUE(Form().InvalidValues.HasFrame(FolderPage().edFTPUpdatesFolder));

    // A list that cannot be read at all frames the folder and says why.
    WriteFile(Disk(QStringLiteral("updates/updateslist")), "garbage\r\n");
    Prompt.ClearRecorded();
    // No answer is prepared for this attempt, because no question is expected.
    LeaveFolderPage();
    EXPECT_EQ(State().CurrentPage, wpFTPFolder);
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("File \"updates/updateslist\" has invalid header")});
}

// A server that hangs while the page reads: "Abort" ends the wait at once, and the page shows what could not
// be read instead of an empty list.
TEST_F(FTPFolderPage, AnUpdatesListThatHangsIsAbortedAndItsRowSaysWhy)
{
    Publish(
        {{kStamp1, MakeDescriptor(kStamp1, QStringLiteral("ID1"), QStringLiteral("One")), true, QString()}});
    // Opened at the root, so the updates list has not been read when the server is exchanged for
    // the hanging one.
    OpenFolderPage(QString());
    // A fatal failure inside a helper ends just the helper; this wrapper ends the test too, which
    // would otherwise go on against the wrong server.
    ASSERT_NO_FATAL_FAILURE(UseHangingServer(QStringLiteral("updateslist")));
    TAbortWatch watch;
    // Has to be set up before the selection, which waits for the server and does not return until
    // it is aborted.
    AbortWaitDialog(QString::fromLatin1(TFTPFolderPageLogic::RetrievingUpdatesListTitle), watch);
    Probed("selecting the updates folder", [this] {
        EXPECT_TRUE(FolderPage().SelectFolderPath(QString::fromLatin1(Updates)));
        Settle();
        return 0;
    });
    ExpectAbortedEarly(watch);
    EXPECT_EQ(FolderText(), QStringLiteral("updates"));
    const QString row = ListRow(QStringLiteral("updateslist"));
    EXPECT_TRUE(row.contains(QLatin1String(TCurlRunner::AbortedText))) << row.toStdString();
    // A count of updates would be a false statement about a list that was never read.
    EXPECT_FALSE(row.contains(QStringLiteral("in this file"))) << row.toStdString();
    EXPECT_EQ(Prompt.Texts(), QStringList());
}

// The list itself arrives, and the hang comes with an update's script, which is read for the
// upload page while leaving. That page cannot do without the descriptors, so the abort cancels the
// change of page.
TEST_F(FTPFolderPage, LeavingWhileADescriptorHangsIsAbortedAndStays)
{
    Publish(
        {{kStamp1, MakeDescriptor(kStamp1, QStringLiteral("ID1"), QStringLiteral("One")), true, QString()},
         {kStamp2, MakeDescriptor(kStamp2, QStringLiteral("ID2"), QStringLiteral("Two")), false, QString()}});
    OpenFolderPage();
    // The name selects the file on which the server stops answering.
    ASSERT_NO_FATAL_FAILURE(UseHangingServer(QStringLiteral("script")));
    TAbortWatch watch;
    AbortWaitDialog(QString::fromLatin1(TUploadPageLogic::RetrievingUpdatesInfoTitle), watch);
    LeaveFolderPage();
    ExpectAbortedEarly(watch);
    EXPECT_EQ(State().CurrentPage, wpFTPFolder);
    const QStringList errors = Prompt.Texts(mtError);
    // One message, although the list names two updates: the abort ends the reading as a whole.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String(TUploadPageLogic::ReadAbortedText)))
        << errors[0].toStdString();
    EXPECT_TRUE(Form().InvalidValues.HasFrame(FolderPage().edFTPUpdatesFolder));
    // The flag must be down again after the abort, or it would stop the following command as well.
    EXPECT_FALSE(State().FTPClient->Aborted) << "the next command is not taken for aborted";
}

// The button creates the list and is then disabled, so the refusal is tested by calling the method
// behind it directly.
TEST_F(FTPFolderPage, CreateEmptyUpdateslistRefusesAnExistingOne)
{
    MakeDir(QStringLiteral("updates/x"));
    OpenFolderPage(QStringLiteral("updates/x"));
    Click(FolderPage().btFTPCreateEmptyUpdateslist);
    EXPECT_EQ(Prompt.Texts(), QStringList());
    EXPECT_EQ(FtplibListing(QStringLiteral("updates/x")), QStringList{QStringLiteral("updateslist file")});
    EXPECT_FALSE(FolderPage().btFTPCreateEmptyUpdateslist->isEnabled());
    // The new list is the sole row here, which is why its size can be taken from row 0.
    EXPECT_TRUE(ListRows().contains(QStringLiteral("updateslist | no update in this file | ") +
                                    List()->topLevelItem(0)->text(2)))
        << ListRows().join(QStringLiteral("\n")).toStdString();

    const QByteArray before = ReadFile(Disk(QStringLiteral("updates/x/updateslist")));
    QString error;
    EXPECT_FALSE(FolderPage().FTPCreateEmptyUpdateslist(error));
    EXPECT_EQ(error, QStringLiteral("File (folder) \"updates/x/updateslist\" already exists"));
    // The comparison of the bytes shows that the refused call did not overwrite the file with
    // another empty list.
    EXPECT_EQ(ReadFile(Disk(QStringLiteral("updates/x/updateslist"))), before);
}

// The report depends on two files: the script in the update's folder and the updates list in the
// parent, which tells whether the update is active. The cases go through a parent with a list, one
// without, the selection by list row instead of tree, and an unreadable list.
TEST_F(FTPFolderPage, GetUpdateInfoShowsTheUpdatesStateAndReport)
{
    // Signed with one key where two signatures are required, which gives the "1 < Required 2" in
    // the report.
    Publish(
        {{kStamp1, Signed(MakeDescriptor(kStamp1, QStringLiteral("ID1"), QStringLiteral("One")), {&KeyA()}),
          false, QStringLiteral("First")}});
    // Has a script but no updates list beside it. The folder's name is the descriptor's stamp
    // without its separators.
    MakeDir(QStringLiteral("loose/20260909000000000"));
    WriteFile(Disk(QStringLiteral("loose/20260909000000000/script")),
              MakeDescriptor(QStringLiteral("2026.09.09/00:00:00:000"), QStringLiteral("ID9"),
                             QStringLiteral("Nine")));
    OpenFolderPage(QStringLiteral("updates/") + FolderOf(kStamp1));

    QString title, text;
    // Registered before the click, since the dialog opens and closes within it. The handler stands
    // in for the user and copies the texts out while the form still exists.
    Prompt.OnDialog<TRichEditMsgDlgForm>([&](TRichEditMsgDlgForm &ADialog) {
        title = ADialog.windowTitle();
        text = ADialog.RichEdit->toPlainText();
        EXPECT_TRUE(ADialog.BkPanel->isEnabled());
        ADialog.show();
        Screenshot(ADialog, QStringLiteral("wizard-10-update-info.png"));
        return QDialog::Accepted;
    });
    Click(FolderPage().btFTPGetFolderUpdateInfo);
    EXPECT_EQ(title, QStringLiteral("Update in \"updates/") + FolderOf(kStamp1) + QLatin1Char('"'));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Selected folder update is NOT ACTIVE\n\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Valid signatures 1 < Required 2"))) << text.toStdString();
    EXPECT_EQ(Prompt.Texts(), QStringList());
    // Kept for comparison with the report reached through the list, further down.
    const QString fromTree = text;

    // A folder whose parent has no updates list is unowned.
    ASSERT_TRUE(FolderPage().SelectFolderPath(QStringLiteral("loose/20260909000000000")));
    Prompt.OnDialog<TRichEditMsgDlgForm>([&](TRichEditMsgDlgForm &ADialog) {
        text = ADialog.RichEdit->toPlainText();
        return QDialog::Accepted;
    });
    Click(FolderPage().btFTPGetFolderUpdateInfo);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Updates list not found - update is unowned\nParent folder of "
                                       "selected folder with update does not contain updates list\n\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Name=Nine")));

    // The same update folder selected as a row of its parent's list gives the same report; a file row
    // of the list leaves the command disabled, and without a selected row it is the tree folder's again.
    ASSERT_TRUE(FolderPage().SelectFolderPath(QStringLiteral("updates")));
    Settle();
    // The tree's folder "updates" has no script, so the command depends on the selected row from
    // here on.
    EXPECT_FALSE(FolderPage().btFTPGetFolderUpdateInfo->isEnabled());
    // value(0) gives null when nothing matches, where indexing an empty list would be an error;
    // the assertion below catches that.
    QTreeWidgetItem *updateRow = List()->findItems(FolderOf(kStamp1), Qt::MatchExactly, 0).value(0);
    ASSERT_NE(updateRow, nullptr);
    List()->setCurrentItem(updateRow);
    EXPECT_TRUE(FolderPage().btFTPGetFolderUpdateInfo->isEnabled());
    // Emptied so that texts left from the earlier dialogs cannot pass for those of this one.
    title.clear();
    text.clear();
    Prompt.OnDialog<TRichEditMsgDlgForm>([&](TRichEditMsgDlgForm &ADialog) {
        title = ADialog.windowTitle();
        text = ADialog.RichEdit->toPlainText();
        return QDialog::Accepted;
    });
    Click(FolderPage().btFTPGetFolderUpdateInfo);
    EXPECT_EQ(title, QStringLiteral("Update in \"updates/") + FolderOf(kStamp1) + QLatin1Char('"'));
    EXPECT_EQ(text, fromTree);
    List()->setCurrentItem(List()->findItems(QStringLiteral("updateslist"), Qt::MatchExactly, 0).value(0));
    EXPECT_FALSE(FolderPage().btFTPGetFolderUpdateInfo->isEnabled());
    // With no row selected the tree's folder counts again, and that is "updates", which has no
    // update information.
    List()->clearSelection();
    EXPECT_FALSE(FolderPage().btFTPGetFolderUpdateInfo->isEnabled());
    EXPECT_EQ(Prompt.Texts(), QStringList());

    // A parent list that cannot be read is reported instead.
    WriteFile(Disk(QStringLiteral("updates/updateslist")), "garbage\r\n");
    // The script in this folder is still good; what fails is the parent's list, and the command
    // then shows an error box instead of a report.
    ASSERT_TRUE(FolderPage().SelectFolderPath(QStringLiteral("updates/") + FolderOf(kStamp1)));
    Click(FolderPage().btFTPGetFolderUpdateInfo);
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("File \"updates/updateslist\" has invalid header")});
}

// The list's selected row is drawn in the palette's highlight colours, as the tree beside it and every
// other list of the program draw theirs, whether the list has the focus or not.
TEST_F(FTPFolderPage, TheSelectedRowOfTheListReadsLikeEverySelectedRow)
{
    MakeDir(QStringLiteral("updates/aaaaaaaaaaaa"));
    MakeDir(QStringLiteral("updates/bbbbbbbbbbbb"));
    OpenFolderPage();
    // A widget gets the keyboard focus only in an active window, so setFocus below depends on
    // this.
    Form().activateWindow();
    QTreeWidgetItem *row = List()->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    List()->setCurrentItem(row);
    for (QTreeWidget *focused : {List(), Tree()}) {
        SCOPED_TRACE(focused->objectName().toStdString() + " has the focus");
        focused->setFocus();
        // The focus change has to be handled and painted before the views are captured.
        Settle();
        // The contrast of the list's text is later held against the tree's: at least seven tenths
        // of it, so 420 is enough where the tree has 600. The margin leaves room for differences
        // in glyph smoothing.
        const TRowColours list = SelectedRowColours(List(), row);
        const TRowColours tree = SelectedRowColours(Tree(), Tree()->currentItem());
        const QColor highlight = List()->palette().color(QPalette::Highlight);
        // Up to 24 in the sum of the channels is accepted, so a slight shading by the style passes
        // while a different colour does not. The tree is checked first, as it is the measure for
        // the list.
        EXPECT_LE(ColourDistance(tree.Background, highlight), 24) << tree.Background.name().toStdString();
        EXPECT_LE(ColourDistance(list.Background, highlight), 24)
            << list.Background.name().toStdString() << " against " << highlight.name().toStdString();
        // The text stands out from its background as much as the tree's does.
        EXPECT_GE(ColourDistance(list.Text, list.Background) * 10,
                  ColourDistance(tree.Text, tree.Background) * 7)
            << "text " << list.Text.name().toStdString() << " on " << list.Background.name().toStdString()
            << "; the tree's " << tree.Text.name().toStdString() << " on "
            << tree.Background.name().toStdString();
    }
    Screenshot(QStringLiteral("wizard-10-selected-row.png"));
}

} // namespace
