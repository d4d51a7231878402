// The manage-updates page against pyftpdlib and the https product server: reading the updates information,
// the grid, and activation with its refusals; the list on the server is checked by Python.
#include "FtpPagesFixture.h"

#include "FTPUploadDlg.h"
#include "SignatureDlg.h"
#include "UpdateFixtures.h"
#include "net/CurlRunner.h"
#include "qxconfig/ServerRequest.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace testsupport;

namespace {

// The stamps ascend, kStamp1 being the oldest and kStamp3 the newest. Row order in the grid and
// the rule about older inactive updates both depend on that, so a changed stamp has to keep its
// place between the others.
const QString kStamp1 = QStringLiteral("2026.01.05/08:00:00:001");
const QString kStamp2 = QStringLiteral("2026.02.05/08:00:00:002");
const QString kStamp3 = QStringLiteral("2026.03.05/08:00:00:003");

// The tests share one pattern: publish updates, keep the list's bytes, open page 11, queue the
// answers in Prompt, click, then compare the recorded texts, the grid and the files on the server.
// Answers and dialog handlers have to be queued before the click, because questions and dialogs
// come up while the click is still running.
class ManageUpdatesPage : public TFtpPagesFixture
{
protected:
    // The client text is derived from the stamp so that a test can tell updates apart:
    // "2026.02.05/08:00:00:002" cut to seven characters gives "Client 2026.02". The result carries
    // no signature; tests that need some pass it through Signed.
    QByteArray Descriptor(const QString &AStamp, const char *AID)
    {
        return MakeDescriptor(AStamp, QString::fromLatin1(AID), QStringLiteral("Client ") + AStamp.left(7));
    }

    // Page 10 left for page 11 with the published updates read.
    void OpenManagePage(int AWayIn = wpQXServer)
    {
        // The page is opened on the updates folder first, since leaving it is what carries the
        // published updates over to page 11. Tests that upload a prepared update pass wpTemplate
        // as the way in.
        OpenFolderPage(QString::fromLatin1(Updates), AWayIn);
        LeaveFolderPage();
        // A failed ASSERT returns from this helper but does not end the test that called it. The
        // recorded texts are added to the failure because a question or error is the likely reason
        // for staying on page 10.
        ASSERT_EQ(State().CurrentPage, wpUpload) << Prompt.Texts().join(QStringLiteral(" | ")).toStdString();
    }

    // The path on the server's disk, so a test reads what was really stored without going through
    // the FTP client it is testing.
    QString ListFile() const { return Disk(QStringLiteral("updates/updateslist")); }

    // Selects the grid row of an update and clicks "Activate" under the latency probe.
    void Activate(const QString &AStamp)
    {
        // RowOfFolder counts from 1 while the table widget counts from 0: the first update is row
        // 1 here and table row 0, hence the "row - 1" below. A result of 0 would select row -1, so
        // it has to fail first.
        const int row = UploadPage().RowOfFolder(FolderOf(AStamp));
        ASSERT_GT(row, 0);
        UploadPage().DrawGridUpdates->setCurrentCell(row - 1, 1);
        // Checked after the selection, because the button's state follows the selected update.
        // QPushButton::click does nothing on a disabled button, and without this check a test
        // expecting an unchanged list could pass although nothing was tried.
        ASSERT_TRUE(UploadPage().btFTPActivate->isEnabled());
        Probed("activation", [this] {
            UploadPage().btFTPActivate->click();
            Settle();
            return 0;
        });
    }

    // The FTP job dialog the page opens runs its job to the end and is closed.
    void AnswerJobDialog(const QString &AScreenshot = QString())
    {
        // Register this before the click that opens the dialog. The job needs a running event
        // loop, which qWaitFor provides for up to 60 seconds, and a screenshot is taken after the
        // wait so that it shows the finished job. The pointer in State() is compared while the
        // dialog is still alive.
        Prompt.OnDialog<TFTPUploadDlgForm>([this, AScreenshot](TFTPUploadDlgForm &AForm) {
            EXPECT_EQ(State().FTPUploadDlgForm.data(), &AForm);
            AForm.show();
            EXPECT_TRUE(QTest::qWaitFor([&] { return AForm.JobDone(); }, 60000));
            if (!AScreenshot.isEmpty())
                Screenshot(AForm, AScreenshot);
            return int(QDialog::Accepted);
        });
    }

    // Use this for commands other than activation. The enabled check stops the helper from
    // silently clicking a dead button, and the button's own text names the probe.
    void Click(QPushButton *AButton)
    {
        ASSERT_TRUE(AButton->isEnabled()) << AButton->text().toStdString();
        // The temporary Latin-1 bytes live until the end of this full expression, so the pointer
        // stays valid for the whole Probed call. Storing constData() in a variable beforehand
        // would leave it dangling.
        Probed(AButton->text().toLatin1().constData(), [&] {
            AButton->click();
            Settle();
            return 0;
        });
    }

    // The list's bytes before its checksum line.
    static QByteArray Body(const QByteArray &AList)
    {
        // A list without the tag is returned whole. For a list that has it, mid(Body(list).size())
        // yields the remaining part, from the tag to the end.
        const qsizetype tag = AList.indexOf("[CHECKSUM]\r\n");
        return tag < 0 ? AList : AList.left(tag);
    }

    // Rows count from 0 here. Column 1 holds the folder, with "NOT ACTIVE" on a line above it for
    // an inactive update, column 2 the number of valid signatures, column 3 description and
    // client, column 4 the note on problems. A cell without an item reads as empty text, so the
    // two cannot be told apart.
    QString Cell(int ARow, int AColumn)
    {
        const QTableWidgetItem *item = UploadPage().DrawGridUpdates->item(ARow, AColumn);
        return item ? item->text() : QString();
    }
};

// Activation is checked byte for byte: the expected list is built from the old one by removing a
// single character, so a reordered line, a changed line end or a lost description would fail too.
TEST_F(ManageUpdatesPage, ActivationRewritesOnlyTheUpdatesLineAndTheChecksum)
{
    // An entry gives the stamp, the descriptor's bytes, whether the update is active, and its
    // description. An inactive one is written with a "!" before its folder, which is what
    // activation later takes away.
    Publish(
        {{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), true, QStringLiteral("First")},
         {kStamp2, Signed(Descriptor(kStamp2, "ID2"), {&KeyA(), &KeyB()}), false, QStringLiteral("Second")}});
    const QByteArray before = ReadFile(ListFile());
    OpenManagePage();
    EXPECT_EQ(Prompt.Texts(), QStringList());

    // The grid: the newest update selected, its details in the memo.
    QTableWidget *grid = UploadPage().DrawGridUpdates;
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(Cell(0, 1), FolderOf(kStamp1));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("NOT ACTIVE\r\n") + FolderOf(kStamp2));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("2"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("Second / Client 2026.02"));
    EXPECT_EQ(Cell(1, 4), QString());
    // The inactive row has two lines of text in its folder cell and the active one has a single
    // line. Equal heights would mean that the folder name under "NOT ACTIVE" is cut off.
    EXPECT_GT(grid->rowHeight(1), grid->rowHeight(0));
    EXPECT_TRUE(UploadPage().MemoUpdateDetails->toPlainText().startsWith(
        QStringLiteral("Selected folder update is NOT ACTIVE")));
    EXPECT_TRUE(UploadPage().btFTPActivate->isEnabled());
    Screenshot(QStringLiteral("wizard-11-manage-updates.png"));

    // Queued ahead of the click, since the question is asked in the middle of the activation.
    Prompt.AnswerMessage(mrYes);
    Activate(kStamp2);
    EXPECT_EQ(
        Prompt.Texts(),
        QStringList{QStringLiteral("Are you sure to ACTIVATE update\r\n\r\n\"%1\"\r\n\"Second\"\r\n\"Client "
                                   "2026.02\" ?")
                        .arg(FolderOf(kStamp2))});

    // Python recomputes the checksum; before it, only the "!" of the update's line is gone.
    const QByteArray after = ReadFile(ListFile());
    EXPECT_EQ(PythonUpdateslistCheck(ListFile()), QString());
    QByteArray expected = Body(before);
    // The search includes the "!" so that it finds the inactive marker and not just the folder
    // name. Removing one byte turns "!<folder>   Second" into "<folder>   Second"; the position is
    // above 0 because the list does not begin with this line.
    const qsizetype mark = expected.indexOf("!" + FolderOf(kStamp2).toLatin1());
    ASSERT_GT(mark, 0);
    expected.remove(mark, 1);
    EXPECT_EQ(Body(after), expected);
    // The parts from the checksum tag onwards have to differ as well. An old checksum carried over
    // to the changed body would show up here.
    EXPECT_NE(after.mid(Body(after).size()), before.mid(Body(before).size()));
    // The same bytes have to come back through the FTP server, not just from its disk.
    EXPECT_EQ(Ftplib(QStringLiteral("/updates/updateslist")), after);

    // The grid shows the list as read again, the update still selected and no longer activatable.
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(Cell(1, 1), FolderOf(kStamp2));
    EXPECT_FALSE(UploadPage().btFTPActivate->isEnabled());
    EXPECT_TRUE(UploadPage().MemoUpdateDetails->toPlainText().startsWith(
        QStringLiteral("Selected folder update is ACTIVE")));

    // Once more: it is already active.
    grid->setCurrentCell(0, 1);
    // Selecting the other row and coming back makes the page work out the button's state anew.
    // This shows that it rests on the list as now read and is not left over from the activation.
    grid->setCurrentCell(1, 1);
    EXPECT_FALSE(UploadPage().btFTPActivate->isEnabled());

    // Page 10 shows the update active when it shows next.
    EXPECT_EQ(ListRow(FolderOf(kStamp2)), FolderOf(kStamp2) + QStringLiteral(" | (not active) Second | "));
    // Until now page 10 still holds the rows of its earlier reading, which is why the update was
    // listed as "(not active)" just above. Showing the page again brings in the new state.
    Form().SelectPage(wpFTPFolder, false, false);
    Settle();
    EXPECT_EQ(ListRow(FolderOf(kStamp2)), FolderOf(kStamp2) + QStringLiteral(" | Second | "));
}

// A server that hangs on the list or on a descriptor: "Abort" ends "Refresh All" at once, and the grid says
// what could not be read instead of looking as if nothing were published.
class ManageUpdatesHanging : public ManageUpdatesPage, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(ManageUpdatesHanging, RefreshAllIsAbortedAndTheGridSaysWhatWasNotRead)
{
    Publish(
        {{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), true, QStringLiteral("First")},
         {kStamp2, Signed(Descriptor(kStamp2, "ID2"), {&KeyA(), &KeyB()}), false, QStringLiteral("Second")}});
    // The page is opened against the working server, and the hanging one takes over afterwards.
    // The hang is therefore met by "Refresh All" and not on the way in.
    OpenManagePage();
    const QString hanging = QString::fromLatin1(GetParam());
    // The helper contains fatal assertions of its own. Without this wrapper a server that failed
    // to start would let the test run on against the old one.
    ASSERT_NO_FATAL_FAILURE(UseHangingServer(hanging));
    TAbortWatch watch;
    // Prepared before the click, because the wait dialog exists just while the refresh runs. The
    // watch is filled in during the click and judged by ExpectAbortedEarly afterwards.
    AbortWaitDialog(QString::fromLatin1(TUploadPageLogic::RefreshingUpdatesInfoTitle), watch);
    Click(UploadPage().btFTPRefreshAllUpdates);
    ExpectAbortedEarly(watch);
    const QStringList errors = Prompt.Texts(mtError);
    ASSERT_EQ(errors.size(), 1);
    QTableWidget *grid = UploadPage().DrawGridUpdates;
    // What can be shown depends on how far the reading came. Without the list no update is known,
    // so one row carries the error. With the list read, both updates are shown and the missing
    // descriptors are noted row by row.
    if (hanging == QStringLiteral("updateslist")) {
        EXPECT_TRUE(errors[0].contains(QLatin1String(TCurlRunner::AbortedText))) << errors[0].toStdString();
        ASSERT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(Cell(0, 1), QString());
        // The cell repeats the message shown to the user, so the reason stays visible after the
        // message is closed.
        EXPECT_EQ(Cell(0, 4), errors[0]);
        EXPECT_TRUE(Cell(0, 4).contains(QStringLiteral("updateslist")));
    } else {
        EXPECT_TRUE(errors[0].contains(QLatin1String(TUploadPageLogic::ReadAbortedText)))
            << errors[0].toStdString();
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(Cell(0, 1), FolderOf(kStamp1));
        // The first descriptor's read was cut, unless the press came before it began (on a slow machine).
        EXPECT_TRUE(Cell(0, 4).contains(QLatin1String(TCurlRunner::AbortedText)) ||
                    Cell(0, 4) == QString::fromLatin1(TUploadPageLogic::DescriptorNotReadText))
            << Cell(0, 4).toStdString();
        // The second descriptor's read had not begun when the abort came. Its row therefore says
        // that it was not read, not that its transfer was aborted, and its signature count is 0.
        EXPECT_EQ(Cell(1, 4), QString::fromLatin1(TUploadPageLogic::DescriptorNotReadText));
        EXPECT_EQ(Cell(1, 2), QStringLiteral("0"));
    }
    // The look of a row is stored as a number under this item role. In both cases the first row
    // has to be marked as an error, not merely contain error text.
    EXPECT_EQ(grid->item(0, 4)->data(Qt::UserRole + 1).toInt(), int(TUpdateRowLook::Error));
    // The abort must be cleared once the refresh has ended, or the next FTP command would be cut
    // off by an old press of the button.
    EXPECT_FALSE(State().FTPClient->Aborted);
}

// "script" is the name of the descriptor file in an update's folder. The parameter is turned into
// std::string to compare its characters, as comparing two const char pointers would compare
// addresses.
INSTANTIATE_TEST_SUITE_P(ManageUpdatesPage, ManageUpdatesHanging, ::testing::Values("updateslist", "script"),
                         [](const ::testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param) == "script" ? std::string("Descriptor")
                                                                         : std::string("UpdatesList");
                         });

// A product server that takes the connection and never answers: the same "Abort" ends the key and
// configuration downloads of "Refresh All", instead of their own time-outs one after the other.
TEST_F(ManageUpdatesPage, RefreshAllIsAbortedWhileTheProductServerHangs)
{
    Publish(
        {{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), true, QStringLiteral("First")}});
    OpenManagePage();
    // The listening socket lets clients connect, but nothing here reads or answers, so an https
    // request waits in its handshake. The port is picked by the system, which keeps parallel runs
    // from colliding.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Set after the page was opened, so the opening still used the working product server and the
    // refresh is the first to meet the silent one.
    State().Settings.QXServer.Server = QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort());
    // A precondition of the measurement: with a shorter request time-out, the downloads could end
    // early by themselves and the test would pass without "Abort" having any effect.
    ASSERT_GE(QXServerRequestTimeoutMs(), HangMs / 3);
    TAbortWatch watch;
    AbortWaitDialog(QString::fromLatin1(TUploadPageLogic::RefreshingUpdatesInfoTitle), watch);
    Click(UploadPage().btFTPRefreshAllUpdates);
    ExpectAbortedEarly(watch);
    // Nobody takes the connection from the server object, so it remains pending. This proves that
    // a download was under way and that the abort did not come before it started.
    EXPECT_TRUE(silent.hasPendingConnections()) << "the download reached the server";
    const QString shown = Prompt.Texts().join(QLatin1Char('|'));
    EXPECT_TRUE(shown.contains(QLatin1String(TCurlRunner::AbortedText))) << shown.toStdString();
    // FTP transfers and product server downloads have separate abort states. The one button press
    // concerns both, so both have to be clear again afterwards.
    EXPECT_FALSE(State().FTPClient->Aborted);
    EXPECT_FALSE(State().ServerDocumentsAbort.Aborted()) << "the next job's downloads are not aborted";
}

TEST_F(ManageUpdatesPage, AnOlderInactiveUpdateBlocksActivation)
{
    // All three have two valid signatures, so the order of activation is the one thing that can
    // refuse. The second has no description, and the message names it by its folder alone.
    Publish(
        {{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), false, QStringLiteral("First")},
         {kStamp2, Signed(Descriptor(kStamp2, "ID2"), {&KeyA(), &KeyB()}), false, QString()},
         {kStamp3, Signed(Descriptor(kStamp3, "ID3"), {&KeyA(), &KeyB()}), false, QStringLiteral("Third")}});
    const QByteArray before = ReadFile(ListFile());
    OpenManagePage();
    // No answer is queued, because the refusal comes before the confirmation. Both older updates
    // are inactive, but the search starts next to the third and meets the second one first.
    Activate(kStamp3);
    // The first inactive one walking back from the selected update is named.
    EXPECT_EQ(
        Prompt.Texts(mtError),
        QStringList{QStringLiteral("Selected update \"%1\" (Third) cannot be activated, because older update "
                                   "\"%2\" is not activated.\r\n\r\nAll not activated older updates must be "
                                   "activated or removed before this update activation.")
                        .arg(FolderOf(kStamp3), FolderOf(kStamp2))});
    EXPECT_EQ(ReadFile(ListFile()), before);

    // The oldest inactive update may go.
    Prompt.ClearRecorded();
    // The earlier refusal was cleared above so that the checks below see the new texts alone. The
    // first update has nothing older than itself; that the two newer ones are inactive does not
    // matter.
    Prompt.AnswerMessage(mrYes);
    Activate(kStamp1);
    EXPECT_EQ(Prompt.Texts(mtError), QStringList());
    EXPECT_EQ(PythonUpdateslistCheck(ListFile()), QString());
    // The folder follows the line break directly, so the match also proves that no "!" is left in
    // front of it.
    EXPECT_TRUE(ReadFile(ListFile()).contains("\r\n" + FolderOf(kStamp1).toLatin1() + "   First\r\n"));
}

// One row of the signature table. A null Refusal means that the activation has to succeed;
// otherwise the text is what the message says after "the script has".
struct TSignatureCase
{
    const char *Label;
    QList<int> Keys; // 0: A, 1: B, 2: the stranger; a key twice writes two blocks of one ID
    const char *Refusal;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the raw bytes of the case. The same holds for the other
// PrintTo below.
void PrintTo(const TSignatureCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Label;
}

class ManageUpdatesSignatures : public ManageUpdatesPage, public ::testing::WithParamInterface<TSignatureCase>
{
};

TEST_P(ManageUpdatesSignatures, ActivationNeedsTheMinimumOfValidSignaturesByDistinctKeys)
{
    // Pointers to the fixture's keys, not copies. A key listed twice is appended twice and so
    // signs twice.
    QList<TScKey *> keys;
    for (int key : GetParam().Keys)
        keys.append(&Key(key));
    Publish({{kStamp1, Signed(Descriptor(kStamp1, "ID1"), keys), false, QStringLiteral("First")}});
    const QByteArray before = ReadFile(ListFile());
    OpenManagePage();
    // The confirmation is asked after the signatures were accepted, so a refused case has no
    // question to answer.
    if (!GetParam().Refusal)
        Prompt.AnswerMessage(mrYes);
    Activate(kStamp1);
    if (GetParam().Refusal) {
        // The full list of texts is compared, not just the errors, which shows that the refusal
        // came without a question before it.
        EXPECT_EQ(Prompt.Texts(),
                  QStringList{
                      QStringLiteral("Selected update \"%1\" (First) cannot be activated because the script "
                                     "has %2, but at least 2 is required")
                          .arg(FolderOf(kStamp1), QString::fromLatin1(GetParam().Refusal))});
        EXPECT_EQ(ReadFile(ListFile()), before);
    } else {
        EXPECT_EQ(Prompt.Texts(mtError), QStringList());
        EXPECT_EQ(PythonUpdateslistCheck(ListFile()), QString());
        EXPECT_NE(ReadFile(ListFile()), before);
    }
}

// The minimum is 2. With {0, 0} both blocks carry one ID and neither counts, giving 0. With {0, 0,
// 1} the doubled key again gives nothing and key B gives 1, still too few. {0, 2} gives 1 because
// the stranger's key is not accepted. Two different accepted keys reach 2 and pass.
INSTANTIATE_TEST_SUITE_P(
    ManageUpdatesPage, ManageUpdatesSignatures,
    ::testing::Values(TSignatureCase{"OneValid", {0}, "only 1 valid signature(s)"},
                      TSignatureCase{"NoneValid", {2}, "no valid signatures"},
                      TSignatureCase{"Unsigned", {}, "no valid signatures"},
                      TSignatureCase{"StrangerDoesNotCount", {0, 2}, "only 1 valid signature(s)"},
                      TSignatureCase{"TwoBlocksOfOneKeyCountNone", {0, 0}, "no valid signatures"},
                      TSignatureCase{"TwoBlocksOfOneKeyAndAnother", {0, 0, 1}, "only 1 valid signature(s)"},
                      TSignatureCase{"TwoKeys", {0, 1}, nullptr}),
    [](const ::testing::TestParamInfo<TSignatureCase> &AInfo) { return std::string(AInfo.param.Label); });

TEST_F(ManageUpdatesPage, ActivationIsRefusedWhileTheUpdateConfigurationCannotBeHad)
{
    Publish(
        {{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), false, QStringLiteral("First")}});
    const QByteArray before = ReadFile(ListFile());
    OpenManagePage();
    // Stopped after the page was opened, when the configuration could still be fetched. The update
    // has enough signatures, so the refusal shows that activation asks the server again and does
    // not fall back on what it read earlier.
    FProduct.Stop();
    Activate(kStamp1);
    const QStringList errors = Prompt.Texts(mtError);
    ASSERT_EQ(errors.size(), 1);
    // The message ends with the download error, whose wording depends on the failed connection, so
    // the fixed part is looked for and not the whole text.
    EXPECT_TRUE(
        errors[0].contains(QStringLiteral("Selected update \"%1\" (First) cannot be activated because the "
                                          "minimum number of signatures is not known: Download update "
                                          "configuration from")
                               .arg(FolderOf(kStamp1))))
        << errors[0].toStdString();
    // The refusal names the download error; it is not listed a second time.
    EXPECT_EQ(errors[0].count(QStringLiteral("Download update configuration from")), 1)
        << errors[0].toStdString();
    EXPECT_EQ(ReadFile(ListFile()), before);
}

// At the form's own size the grid shows its columns up to the description and several rows, and the
// report its lines whole, without scrolling sideways.
TEST_F(ManageUpdatesPage, AtTheFormsOwnSizeTheGridAndTheReportCanBeRead)
{
    Publish({{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), true, QStringLiteral("First")},
             {kStamp2, Signed(Descriptor(kStamp2, "ID2"), {&KeyA()}), false, QStringLiteral("Second")}});
    // Resized before the page opens, so the page is laid out at the smallest size from the start.
    Form().resize(Form().minimumSize());
    OpenManagePage();
    Settle();
    const QTableWidget *grid = UploadPage().DrawGridUpdates;
    int columns = 0;
    // Columns 0 to 3 reach up to the description. Column 4, the note, is left out and may need
    // scrolling.
    for (int column = 0; column < 4; ++column)
        columns += grid->columnWidth(column);
    EXPECT_GE(grid->viewport()->width(), columns);
    // Room for both rows and two more as high as the first. With heights of 20 and 40 pixels the
    // grid would need 60 + 2 * 20 = 100.
    EXPECT_GE(grid->viewport()->height(), grid->rowHeight(0) + grid->rowHeight(1) + 2 * grid->rowHeight(0));

    const QTextEdit *memo = UploadPage().MemoUpdateDetails;
    const QFontMetrics metrics(memo->font());
    // "M" is among the widest letters, so a width of 80 of them also holds an ordinary
    // 80-character line of the report. The next check asks for twelve such lines in height.
    EXPECT_GE(memo->viewport()->width(), metrics.horizontalAdvance(QString(80, QLatin1Char('M'))));
    EXPECT_GE(memo->viewport()->height(), 12 * metrics.height());
    Screenshot(QStringLiteral("wizard-11-form-size.png"));
}

TEST_F(ManageUpdatesPage, AConfigurationWithoutMinimumLetsAnUnsignedUpdateGo)
{
    // A minimum that is not given means no requirement, unlike a value that cannot be read as a
    // number, which refuses activation. The descriptor below is therefore published without a
    // signature and still goes through.
    SetMinimumSignatures(QByteArray());
    Publish({{kStamp1, Descriptor(kStamp1, "ID1"), false, QStringLiteral("First")}});
    OpenManagePage();
    Prompt.AnswerMessage(mrYes);
    Activate(kStamp1);
    EXPECT_EQ(Prompt.Texts(mtError), QStringList());
    EXPECT_EQ(PythonUpdateslistCheck(ListFile()), QString());
    EXPECT_TRUE(ReadFile(ListFile()).contains("\r\n" + FolderOf(kStamp1).toLatin1() + "   First\r\n"));
}

// Activation fails closed: a vendor's policy that is not a whole number, or a descriptor nobody could read,
// refuses it with the reason; the list stays as it was.
struct TFailClosedCase
{
    const char *Label;
    const char *Minimum; // the configuration's value
    bool RemoveScript;   // the update's descriptor is gone from the server
    const char *Refusal; // what follows the folder and description
};

void PrintTo(const TFailClosedCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Label;
}

class ManageUpdatesFailClosed : public ManageUpdatesPage,
                                public ::testing::WithParamInterface<TFailClosedCase>
{
};

TEST_P(ManageUpdatesFailClosed, ActivationIsRefusedWithTheReason)
{
    // Set before the page opens, because the grid's note is already worked out from this value.
    SetMinimumSignatures(QByteArray(GetParam().Minimum));
    Publish(
        {{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), false, QStringLiteral("First")}});
    const QByteArray before = ReadFile(ListFile());
    OpenManagePage();
    if (!GetParam().RemoveScript) {
        // The grid's note says beforehand what activation will refuse.
        const QString refusal = QString::fromLatin1(GetParam().Refusal);
        // Takes what follows the first ": ". From "the minimum number of signatures is not known:
        // the update configuration value ..." it leaves "the update configuration value ...",
        // which the note shows behind its own introduction. The 2 skips the colon and the space.
        const QString reason = refusal.mid(refusal.indexOf(QStringLiteral(": ")) + 2);
        const int row = UploadPage().RowOfFolder(FolderOf(kStamp1));
        ASSERT_GT(row, 0);
        EXPECT_TRUE(
            Cell(row - 1, 4).contains(QString::fromLatin1(TUpdateDescriptor::MinimumNotKnownText) + reason))
            << Cell(row - 1, 4).toStdString();
    }
    // The script is deleted after the page has read it. Activation must read the descriptor again
    // from the server and refuse, although the grid still shows the earlier, complete one. The
    // minimum is a valid 2 here, so it cannot be the reason.
    if (GetParam().RemoveScript) {
        ASSERT_TRUE(
            QFile::remove(Disk(QStringLiteral("updates/") + FolderOf(kStamp1) + QStringLiteral("/script"))));
    }
    Activate(kStamp1);
    const QStringList errors = Prompt.Texts(mtError);
    ASSERT_EQ(errors.size(), 1) << Prompt.Texts().join(QLatin1Char('\n')).toStdString();
    // Compared by its beginning, since the case of the missing descriptor goes on with the FTP
    // error after "FTP get".
    EXPECT_TRUE(errors[0].startsWith(
        QStringLiteral("Selected update \"%1\" (First) cannot be activated because ").arg(FolderOf(kStamp1)) +
        QString::fromLatin1(GetParam().Refusal)))
        << errors[0].toStdString();
    EXPECT_EQ(ReadFile(ListFile()), before);
}

// Just plain digits within range are taken. "2.0" and "+2" mean two to a reader but are refused
// all the same, and "99999999999" is beyond a 32-bit integer, whose largest value is 2147483647;
// it gets the same message as a word.
INSTANTIATE_TEST_SUITE_P(
    ManageUpdatesPage, ManageUpdatesFailClosed,
    ::testing::Values(
        TFailClosedCase{"Word", "two", false,
                        "the minimum number of signatures is not known: the update configuration value "
                        "MinUpdateScriptSignatures \"two\" is not a whole number"},
        TFailClosedCase{"Decimal", "2.0", false,
                        "the minimum number of signatures is not known: the update configuration value "
                        "MinUpdateScriptSignatures \"2.0\" is not a whole number"},
        TFailClosedCase{"OutOfRange", "99999999999", false,
                        "the minimum number of signatures is not known: the update configuration value "
                        "MinUpdateScriptSignatures \"99999999999\" is not a whole number"},
        TFailClosedCase{"Signed", "+2", false,
                        "the minimum number of signatures is not known: the update configuration value "
                        "MinUpdateScriptSignatures \"+2\" is not a whole number"},
        TFailClosedCase{"Negative", "-1", false,
                        "the minimum number of signatures is not known: the update configuration value "
                        "MinUpdateScriptSignatures \"-1\" is not a whole number"},
        TFailClosedCase{"DescriptorGone", "2", true, "its descriptor cannot be read: FTP get"}),
    [](const ::testing::TestParamInfo<TFailClosedCase> &AInfo) { return std::string(AInfo.param.Label); });

TEST_F(ManageUpdatesPage, ADamagedListIsRewrittenOnlyWhenTheOperatorAccepts)
{
    Publish(
        {{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), false, QStringLiteral("First")}});
    QByteArray damaged = ReadFile(ListFile());
    // Finds the start of the last line. The final line break takes the last two bytes, so the
    // backward search starts at size - 3 to pass over it: in a list of 100 bytes it starts at 97,
    // before the break at 98. The match is the break before the last line, and last + 3 is that
    // line's second character.
    const qsizetype last = damaged.lastIndexOf("\r\n", damaged.size() - 3);
    // Swapping to "B" if the character is "A", and to "A" otherwise, guarantees a different byte
    // whatever was there.
    damaged[last + 3] = damaged[last + 3] == 'A' ? 'B' : 'A';
    WriteFile(ListFile(), damaged);
    // Makes sure the damage is noticed by the independent check; otherwise the questions expected
    // below would have no cause.
    ASSERT_NE(PythonUpdateslistCheck(ListFile()), QString());

    // Leaving page 10 asks whether to go on with it.
    Prompt.AnswerMessage(mrYes);
    OpenManagePage();
    ASSERT_EQ(Prompt.Messages().size(), 1u);
    EXPECT_EQ(Prompt.Messages()[0].Buttons, TMsgDlgButtons(mbYes | mbAbort));
    EXPECT_TRUE(Prompt.Messages()[0].Text.endsWith(
        QStringLiteral("\r\n\r\nDo you want continute with this updateslist?")));

    // Activation asks again before it writes; Abort leaves the server alone.
    Prompt.ClearRecorded();
    Prompt.AnswerMessage(mrAbort);
    Activate(kStamp1);
    ASSERT_EQ(Prompt.Messages().size(), 1u);
    EXPECT_EQ(Prompt.Messages()[0].Type, mtError);
    EXPECT_EQ(ReadFile(ListFile()), damaged);

    Prompt.ClearRecorded();
    // Two answers for two questions: the first accepts the damaged list, the second confirms the
    // activation.
    Prompt.AnswerMessage(mrYes);
    Prompt.AnswerMessage(mrYes);
    Activate(kStamp1);
    // The one error is the question about the damaged list, which is of type mtError although it
    // was answered with Yes. Once accepted, the list is written with a checksum that fits again.
    EXPECT_EQ(Prompt.Texts(mtError).size(), 1);
    EXPECT_EQ(PythonUpdateslistCheck(ListFile()), QString());
    EXPECT_TRUE(ReadFile(ListFile()).contains("\r\n" + FolderOf(kStamp1).toLatin1() + "   First\r\n"));
}

TEST_F(ManageUpdatesPage, AnEmptyListShowsOneEmptyRow)
{
    Publish({});
    OpenManagePage();
    EXPECT_EQ(Prompt.Texts(), QStringList());
    QTableWidget *grid = UploadPage().DrawGridUpdates;
    // An empty list also gives one row, but its note is empty. That is how it differs from a list
    // that could not be read, where the same single row carries the error.
    ASSERT_EQ(grid->rowCount(), 1);
    for (int column = 0; column < grid->columnCount(); ++column)
        EXPECT_EQ(Cell(0, column), QString());
    EXPECT_EQ(UploadPage().MemoUpdateDetails->toPlainText(), QString());
    EXPECT_FALSE(UploadPage().btFTPActivate->isEnabled());
    // The commands on the selected update can do nothing without one; those on the list stay.
    for (QPushButton *button :
         {UploadPage().btFTPAddSignature, UploadPage().btFTPActivate, UploadPage().btFTPRefreshUpdate,
          UploadPage().btFTPDownloadUpdate, UploadPage().btFTPDeleteUpdate, Form().btBottomFTPActivate})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(UploadPage().btFTPRefreshAllUpdates->isEnabled());
    // Activate does nothing without an update.
    UploadPage().btFTPActivateClick();
    // The handler was called directly because click() on the disabled button would not reach it.
    // The absence of a text shows that it returns before asking anything.
    EXPECT_EQ(Prompt.Texts(), QStringList());
}

TEST_F(ManageUpdatesPage, AVanishedUpdateIsReportedAndTheGridReadAgain)
{
    Publish({{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), true, QString()},
             {kStamp2, Signed(Descriptor(kStamp2, "ID2"), {&KeyA(), &KeyB()}), false, QString()}});
    OpenManagePage();
    // Someone else removed the update meanwhile.
    Publish({{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), true, QString()}});
    // The grid still offers the removed update. Activation reads the list again before it decides,
    // finds the entry missing and reports it without a confirmation, so no answer is queued.
    Activate(kStamp2);
    EXPECT_EQ(Prompt.Texts(mtError), QStringList{QStringLiteral("Update does not exists")});
    EXPECT_EQ(UploadPage().DrawGridUpdates->rowCount(), 1);
}

TEST_F(ManageUpdatesPage, DescriptorErrorsShowInTheGridAndRefreshReadsThemAgain)
{
    Publish({{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA()}), false, QStringLiteral("First")},
             {kStamp2, Signed(Descriptor(kStamp2, "ID2"), {&KeyA(), &KeyB()}), false, QString()}});
    // Removed before the page opens: the list still names the update, but its descriptor cannot be
    // fetched. One bad update must not keep the other row from being read.
    QFile::remove(Disk(QStringLiteral("updates/") + FolderOf(kStamp2) + QStringLiteral("/script")));
    OpenManagePage();
    EXPECT_EQ(Cell(0, 2), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("Valid signatures 1 < Required 2"));
    EXPECT_FALSE(Cell(1, 4).isEmpty());
    EXPECT_EQ(Cell(1, 2), QStringLiteral("0"));

    WriteFile(Disk(QStringLiteral("updates/") + FolderOf(kStamp2) + QStringLiteral("/script")),
              Signed(Descriptor(kStamp2, "ID2"), {&KeyA(), &KeyB()}));
    // The refresh concerns the selected update, so the repaired one has to be selected first. Its
    // earlier error and its count of 0 then have to give way to the new reading.
    UploadPage().DrawGridUpdates->setCurrentCell(1, 1);
    Probed("refresh", [this] {
        UploadPage().btFTPRefreshUpdate->click();
        return 0;
    });
    EXPECT_EQ(Prompt.Texts(), QStringList());
    EXPECT_EQ(Cell(1, 4), QString());
    EXPECT_EQ(Cell(1, 2), QStringLiteral("2"));
}

TEST_F(ManageUpdatesPage, AFailedListUploadLeavesTheUpdateInactiveEverywhere)
{
    Publish(
        {{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), false, QStringLiteral("First")}});
    const QByteArray before = ReadFile(ListFile());
    // The server drops every connection while the new list comes in.
    FFtp.Stop();
    QString error;
    // The replacement serves the same root, so the published files are still there. The cut is
    // tied to the name updateslist.upload; reading works normally, which is why the page can be
    // opened afterwards.
    ASSERT_TRUE(ftpservers::StartFaultyFtpd(FFtp, FRoot, QStringLiteral("cut-upload"),
                                            {QStringLiteral("--name"), QStringLiteral("updateslist.upload")},
                                            error))
        << error.toStdString();
    OpenManagePage();
    Prompt.AnswerMessage(mrYes);
    Activate(kStamp1);
    const QStringList errors = Prompt.Texts(mtError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("updateslist"))) << errors[0].toStdString();
    EXPECT_EQ(ReadFile(ListFile()), before);
    // The page must not run ahead of the server. As the upload failed, the grid, the button and
    // the memo all keep the inactive state, and the activation can be tried again.
    EXPECT_EQ(Cell(0, 1), QStringLiteral("NOT ACTIVE\r\n") + FolderOf(kStamp1));
    EXPECT_TRUE(UploadPage().btFTPActivate->isEnabled());
    EXPECT_TRUE(UploadPage().MemoUpdateDetails->toPlainText().startsWith(
        QStringLiteral("Selected folder update is NOT ACTIVE")));
}

TEST_F(ManageUpdatesPage, CommandsClickedWhileOneRunsAreIgnored)
{
    Publish(
        {{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), false, QStringLiteral("First")}});
    OpenManagePage();
    // The first remote call of the activation keeps the event loop running: the clicks land then.
    int clicks = 0;
    // A timer of 0 fires as soon as the event loop runs, which happens inside the activation
    // started below. The lambda uses the local counter by reference, so it has to run before the
    // test returns.
    QTimer::singleShot(0, &UploadPage(), [&] {
        ++clicks;
        UploadPage().btFTPActivate->click();
        UploadPage().btFTPRefreshAllUpdates->click();
        UploadPage().btFTPDeleteUpdate->click();
    });
    Prompt.AnswerMessage(mrYes);
    Activate(kStamp1);
    // Proves that the timer fired; without it the test could pass with no click made. The single
    // text below is the activation's own question: a second activation or the deletion would have
    // added another.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Prompt.Texts().size(), 1);
    EXPECT_EQ(PythonUpdateslistCheck(ListFile()), QString());
    EXPECT_TRUE(ReadFile(ListFile()).contains("\r\n" + FolderOf(kStamp1).toLatin1() + "   First\r\n"));
}

TEST_F(ManageUpdatesPage, ThePreparedUpdateIsUploadedAndListedInactive)
{
    Publish(
        {{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), true, QStringLiteral("First")}});
    const QString source = FWork.filePath(QStringLiteral("src"));
    const QString prepared = FWork.filePath(QStringLiteral("prepared"));
    MakeProductTree(source);
    QString error;
    TUpdateDescriptor &descriptor = State().UpdateDescriptor;
    // The page works with the descriptor held in State(), so the generated one is loaded and
    // processed there before page 11 opens.
    ASSERT_TRUE(descriptor.RefreshInfo(GenerateDescriptor(source, prepared), nullptr, nullptr, error))
        << error.toStdString();
    ASSERT_TRUE(descriptor.ProcessScript(nullptr, error)) << error.toStdString();
    State().Settings.PreparedUpdateFolder = prepared;
    QDateTime stamp;
    ASSERT_TRUE(TryParseTimestamp(descriptor.Timestamp, stamp));
    // The folder name is the descriptor's timestamp as bare digits with milliseconds.
    // "2026.01.05/08:00:00:001" would become 20260105080000001.
    const QString folder = stamp.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    OpenManagePage(wpTemplate);

    // The confirmation comes first, then the job dialog, and both are prepared before the click.
    Prompt.AnswerMessage(mrYes);
    AnswerJobDialog(QStringLiteral("wizard-11-upload-job.png"));
    Click(UploadPage().btFTPUploadUpdate);
    EXPECT_EQ(Prompt.Texts(),
              QStringList{QStringLiteral("Are you sure to UPLOAD prepared update\r\n\r\n\"%1\"\r\n"
                                         "\"Release 7\" ?")
                              .arg(folder)});
    EXPECT_TRUE(State().UpdateWasUploaded);
    // The pointer has to be empty once the dialog is closed, so that later code does not reach a
    // destroyed form.
    EXPECT_EQ(State().FTPUploadDlgForm.data(), nullptr);
    EXPECT_EQ(PythonUpdateslistCheck(ListFile()), QString());
    EXPECT_TRUE(ReadFile(ListFile()).contains("\r\n!" + folder.toLatin1() + "   Release 7\r\n"));
    EXPECT_TRUE(FtplibListing(QStringLiteral("updates/") + folder).contains(QStringLiteral("script file")));
    // The stored script has to match the descriptor byte for byte, since a changed byte would
    // spoil its signatures.
    EXPECT_EQ(Ftplib(QStringLiteral("/updates/") + folder + QStringLiteral("/script")), descriptor.Script);
    // The grid shows the list read again with the new update selected.
    ASSERT_EQ(UploadPage().DrawGridUpdates->rowCount(), 2);
    EXPECT_EQ(UploadPage().DrawGridUpdates->currentRow(), 1);
    EXPECT_EQ(Cell(1, 1), QStringLiteral("NOT ACTIVE\r\n") + folder);

    // Page 10 reads the list again when it shows next, and the new update's folder with it.
    EXPECT_EQ(ListRow(QStringLiteral("updateslist")).section(QStringLiteral(" | "), 1, 1),
              QStringLiteral("1 update in this file"));
    Form().SelectPage(wpFTPFolder, false, false);
    Settle();
    // A row's text is joined with " | ", and section(..., 1, 1) picks the second field, the
    // remark, leaving out the name before it.
    EXPECT_EQ(ListRow(QStringLiteral("updateslist")).section(QStringLiteral(" | "), 1, 1),
              QStringLiteral("2 updates in this file"));
    EXPECT_EQ(ListRow(folder), folder + QStringLiteral(" | (not active) Release 7 | "))
        << ListRows().join(QLatin1Char('\n')).toStdString();
    Form().SelectPage(wpUpload, false, false);

    // A second upload of the same update is refused by its ID.
    Prompt.ClearRecorded();
    Click(UploadPage().btFTPUploadUpdate);
    EXPECT_EQ(Prompt.Texts(mtError).size(), 1);
    // The first upload had set this flag, so the refused attempt has to reset it and not leave the
    // earlier success standing.
    EXPECT_FALSE(State().UpdateWasUploaded);
}

TEST_F(ManageUpdatesPage, DeleteTakesTheUpdateOffTheListAndTheServer)
{
    // The second update is unsigned on purpose: deletion does not ask for signatures.
    Publish({{kStamp1, Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()}), true, QStringLiteral("First")},
             {kStamp2, Descriptor(kStamp2, "ID2"), false, QStringLiteral("Second")}});
    OpenManagePage();
    UploadPage().DrawGridUpdates->setCurrentCell(1, 0);
    // No leaves everything as it is.
    Prompt.AnswerMessage(mrNo);
    Click(UploadPage().btFTPDeleteUpdate);
    EXPECT_EQ(Prompt.Texts(),
              QStringList{QStringLiteral("Are you sure to DELETE update\r\n\r\n\"%1\"\r\n\"Second\"\r\n"
                                         "\"Client 2026.02\" ?")
                              .arg(FolderOf(kStamp2))});
    ASSERT_EQ(Prompt.Messages().size(), 1u);
    EXPECT_EQ(Prompt.Messages()[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(Prompt.Messages()[0].DefaultButton, mbNo) << "Enter alone does not delete";
    // Three entries are the two update folders and the list itself, so nothing was removed.
    EXPECT_EQ(FtplibListing(QStringLiteral("updates")).size(), 3);
    EXPECT_EQ(ListRow(QStringLiteral("updateslist")).section(QStringLiteral(" | "), 1, 1),
              QStringLiteral("2 updates in this file"));

    Prompt.AnswerMessage(mrYes);
    AnswerJobDialog();
    // Selected again so that the deletion rests on a known row and not on what the refused attempt
    // left selected.
    UploadPage().DrawGridUpdates->setCurrentCell(1, 0);
    Click(UploadPage().btFTPDeleteUpdate);
    // The folder has to be gone together with its line in the list. A line without a folder would
    // show as an unreadable descriptor, and a folder without a line would stay on the server
    // unlisted.
    EXPECT_EQ(FtplibListing(QStringLiteral("updates")),
              (QStringList{FolderOf(kStamp1) + QStringLiteral(" dir"), QStringLiteral("updateslist file")}));
    EXPECT_EQ(PythonUpdateslistCheck(ListFile()), QString());
    EXPECT_FALSE(ReadFile(ListFile()).contains(FolderOf(kStamp2).toLatin1()));
    EXPECT_EQ(UploadPage().DrawGridUpdates->rowCount(), 1);
    EXPECT_EQ(Cell(0, 1), FolderOf(kStamp1));

    // Back on page 10 the folder shows what the server holds now.
    Probed("back to the folder page", [this] {
        Form().btPrevClick();
        Settle();
        return 0;
    });
    ASSERT_EQ(State().CurrentPage, wpFTPFolder);
    EXPECT_EQ(ListRow(QStringLiteral("updateslist")).section(QStringLiteral(" | "), 1, 1),
              QStringLiteral("1 update in this file"));
    // An empty text is what ListRow gives when no row of that name exists.
    EXPECT_EQ(ListRow(FolderOf(kStamp2)), QString());
}

TEST_F(ManageUpdatesPage, DownloadCopiesTheUpdateIntoTheChosenFolder)
{
    const QByteArray script = Signed(Descriptor(kStamp1, "ID1"), {&KeyA(), &KeyB()});
    Publish({{kStamp1, script, true, QStringLiteral("First")}});
    OpenManagePage();
    const QString local = FWork.filePath(QStringLiteral("download"));
    ASSERT_TRUE(QDir().mkpath(local));
    // The folder of an earlier download is offered as the start of the dialog, with a slash added:
    // "earlier" is requested as "earlier/".
    State().DownloadUpdateToFolder = FWork.filePath(QStringLiteral("earlier"));
    Prompt.AnswerFolder(local);
    AnswerJobDialog();
    Click(UploadPage().btFTPDownloadUpdate);
    ASSERT_EQ(Prompt.FolderRequests().size(), 1u);
    EXPECT_EQ(Prompt.FolderRequests()[0].Folder, FWork.filePath(QStringLiteral("earlier/")));
    // The files go straight into the chosen folder, with no subfolder named after the update.
    EXPECT_EQ(ReadFile(local + QStringLiteral("/script")), script);
    EXPECT_EQ(State().DownloadUpdateToFolder, local);
    // A cancelled folder dialog downloads nothing.
    Prompt.AnswerFolder(QString());
    Click(UploadPage().btFTPDownloadUpdate);
    // An empty folder answer stands for Cancel. No job dialog is prepared for this click, and the
    // remembered folder stays at the last one really used.
    EXPECT_EQ(State().DownloadUpdateToFolder, local);
}

TEST_F(ManageUpdatesPage, ASignatureAddedToAPublishedUpdateLetsItBeActivated)
{
    // Kept for the later comparison with the published script, whose beginning must not change.
    const QByteArray signedOnce = Signed(Descriptor(kStamp1, "ID1"), {&KeyA()});
    Publish({{kStamp1, signedOnce, false, QStringLiteral("First")}});
    const QByteArray listBefore = ReadFile(ListFile());
    OpenManagePage();
    EXPECT_EQ(Cell(0, 4), QStringLiteral("Valid signatures 1 < Required 2"));
    State().Settings.DlgKeysFolder = FWork.path();

    // Runs inside the click below, while the signature dialog is open. It loads key B by way of an
    // exported, passphrase-protected key, signs, and hands back the dialog's own result, so a
    // failed signing is not taken for an accepted one.
    Prompt.OnDialog<TSignatureDlgForm>([&](TSignatureDlgForm &ADialog) {
        EXPECT_EQ(ADialog.Logic.ExistingSignatures.size(), 1u);
        QByteArray ppk;
        QString error;
        EXPECT_TRUE(
            KeyB().ExportPuttyPrivate(QStringLiteral("Abcdefg1!"), QStringLiteral("b@test"), ppk, error));
        EXPECT_TRUE(ADialog.Logic.ImportKeyFromBytes(ppk, QStringLiteral("Abcdefg1!"), error))
            << error.toStdString();
        EXPECT_TRUE(ADialog.Logic.FinishLoad(FWork.filePath(QStringLiteral("b.ppk")), error))
            << error.toStdString();
        ADialog.btSignClick();
        return ADialog.result();
    });
    Click(UploadPage().btFTPAddSignature);
    EXPECT_EQ(Prompt.Texts(), QStringList());
    const QByteArray published =
        Ftplib(QStringLiteral("/updates/") + FolderOf(kStamp1) + QStringLiteral("/script"));
    // The new block is appended behind the existing bytes. Rewriting what key A had signed would
    // make the first signature invalid, and the count would not rise to 2.
    EXPECT_TRUE(published.startsWith(signedOnce));
    EXPECT_EQ(published.count("[SIGNATURE]"), 2);
    // Signatures live in the update's script, so adding one leaves the list and its checksum
    // alone. The update stays inactive until it is activated below.
    EXPECT_EQ(ReadFile(ListFile()), listBefore);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("2"));
    EXPECT_EQ(Cell(0, 4), QString());

    Prompt.AnswerMessage(mrYes);
    Activate(kStamp1);
    EXPECT_EQ(Prompt.Texts(mtError), QStringList());
    EXPECT_EQ(PythonUpdateslistCheck(ListFile()), QString());
    EXPECT_TRUE(ReadFile(ListFile()).contains("\r\n" + FolderOf(kStamp1).toLatin1() + "   First\r\n"));
}

TEST_F(ManageUpdatesPage, AnUpdateWhoseIDIsPublishedIsRefusedBeforeAnyQuestion)
{
    // The two IDs have the same digits with upper and lower case swapped in their letters, so a
    // case-sensitive comparison would miss the clash.
    Publish({{kStamp1, Signed(Descriptor(kStamp1, "0123456789abcdef0123456789ABCDEF"), {&KeyA(), &KeyB()}),
              true, QStringLiteral("First")}});
    const QByteArray before = ReadFile(ListFile());
    // The way in through the prepared update, with a prepared descriptor whose ID differs only in case.
    State().Settings.PreparedUpdateFolder = FWork.filePath(QStringLiteral("prepared"));
    QString error;
    // The prepared update has another stamp, so its folder would not collide with the published
    // one. The ID alone is the reason for the refusal.
    ASSERT_TRUE(State().UpdateDescriptor.RefreshInfo(Descriptor(kStamp2, "0123456789ABCDEF0123456789abcdef"),
                                                     nullptr, nullptr, error))
        << error.toStdString();
    OpenManagePage(wpTemplate);
    ASSERT_TRUE(UploadPage().btFTPUploadUpdate->isEnabled());
    // The wizard's bottom button offers the same command as the button on the page. This test goes
    // through the bottom one, so it has to be visible.
    ASSERT_TRUE(Form().btBottomFTPUploadUpdate->isVisible());
    Probed("upload", [this] {
        Form().btBottomFTPUploadUpdate->click();
        Settle();
        return 0;
    });
    // The ID is quoted as the prepared descriptor spells it, not as published. Comparing all texts
    // also shows that no confirmation came before the error.
    EXPECT_EQ(Prompt.Texts(),
              QStringList{QStringLiteral("The update with ID \"0123456789ABCDEF0123456789abcdef\" is "
                                         "already uploaded.\r\nEach update must have a unique ID.")});
    EXPECT_EQ(Prompt.Messages()[0].Type, mtError);
    EXPECT_FALSE(State().UpdateWasUploaded);
    EXPECT_EQ(ReadFile(ListFile()), before);
    // Neither a new folder nor a temporary file may be left behind by the refused upload.
    EXPECT_EQ(FtplibListing(QStringLiteral("updates")),
              (QStringList{FolderOf(kStamp1) + QStringLiteral(" dir"), QStringLiteral("updateslist file")}));
}

} // namespace
