/*
 * Drives the wizard's main window the way a user would, through closing, saving, opening settings
 * files, invalid input, button layout, hints, step rows and fast repeated clicks. The fixture
 * builds the window at the first Form() call, and that start reads the last settings and the
 * recent files, so a case that wants them found writes them earlier. A case then queues the
 * answers to coming questions in Prompt, acts on the form, and compares the recorded texts, the
 * form's state and the files on disk. Answers have to be queued before the action, because the
 * questions are asked while it runs.
 */
#include "AppPaths.h"
#include "MainFormFixture.h"
#include "PrepareUpdateDlg.h"
#include "RecentFilesLogic.h"
#include "ScriptedPrompt.h"
#include "SettingsFileLogic.h"
#include "TemplateGrid/TemplateGrid.h"
#include "TemplatePage.h"
#include "UpdateFixtures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <vector>

namespace {

class MainForm : public testsupport::TMainFormFixture
{
protected:
    // The three values end up on three different pages (source folder, update name, server), so a
    // test that loads these settings can check that several pages were filled. Clearing first
    // gives the remaining fields a defined state.
    static TSettings SomeSettings()
    {
        TSettings settings;
        ClearSettings(settings);
        settings.SrcFolder = QStringLiteral("/build/Client");
        settings.UpdateName = QStringLiteral("Client 3.1");
        settings.QXServer.Server = QStringLiteral("qx.example");
        return settings;
    }

    // Leaves an unconfirmed update name on the name page.
    void ChangeUpdateName()
    {
        // Just the edit is changed, not State().Settings. The tests built on this therefore also
        // show that closing and saving collect the input of the current page before they compare
        // or write settings.
        OpenPage(wpNotes);
        Form().PageNotes->edUpdateName->setText(QStringLiteral("A name nobody saved"));
    }

    // A prepared update that was not uploaded, with the summary page current.
    void PrepareWithoutUpload()
    {
        // The folder goes into both the settings and the edit, so collecting the page's input
        // finds no difference. LoadedSettings is then taken again from the current settings, which
        // makes them count as unchanged. Without that last step, closing would first ask whether
        // to save, and the note about the missing upload would not be the first question.
        Form().State().Settings.PreparedUpdateFolder = QStringLiteral("/out/upd");
        Form().PageFolderForUpload->edPreparedUpdateFolder->setText(QStringLiteral("/out/upd"));
        OpenPage(wpFolderForUpload);
        Form().State().LoadedSettings.clear();
        Form().PutSettingsToStringList(Form().State().Settings, &Form().State().LoadedSettings);
    }
};

const QString CloseText = QStringLiteral("Are you sure to CLOSE application?");
const QString CloseWithNoteText =
    QStringLiteral("Are you sure to CLOSE application?\r\n\r\nNote - the update has not been uploaded.");
const QString NotSavedText =
    QStringLiteral("Current settings are not saved.\r\nDo you want to save the current settings?");

TEST_F(MainForm, FirstStartShowsTheStartPageWithEmptySettingsAndNoRecentFiles)
{
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("QX Varevodeved orareru"));
    EXPECT_EQ(Form().CurrentPage(), wpMain);
    EXPECT_EQ(Form().State().MinAllowedPage, 0);
    EXPECT_EQ(Form().LabelTitle->text(), QStringLiteral("Choose action"));
    EXPECT_TRUE(Form().LabelVersion->text().startsWith(QStringLiteral("version ")));
    EXPECT_FALSE(Form().MnRecentSep->isVisible());
    EXPECT_TRUE(Form().RecentFilesMenuItems.isEmpty());
    EXPECT_TRUE(Form().btNext->isVisible());
    EXPECT_FALSE(Form().btPrev->isVisible());
    EXPECT_TRUE(Form().PageSource->edSourceFolder->text().isEmpty());
}

TEST_F(MainForm, LastSettingsAndRecentFilesAreReadAtStart)
{
    WriteSettingsFile(LastSettingsFileName(), SomeSettings());
    QString error;
    ASSERT_TRUE(SaveRecentFilesToFile(RecentFilesFileName(),
                                      {QStringLiteral("/s/b&c.ssf"), QStringLiteral("/s/a.ssf")}, error));
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("QX Zoravarize virizoz - Last settings"));
    EXPECT_EQ(Form().PageSource->edSourceFolder->text(), QStringLiteral("/build/Client"));
    EXPECT_EQ(Form().PageNotes->edUpdateName->text(), QStringLiteral("Client 3.1"));
    EXPECT_EQ(Form().PageQXServer->edQXServer->text(), QStringLiteral("qx.example"));
    ASSERT_EQ(Form().RecentFilesMenuItems.size(), 2);
    // A single & in a menu text marks the shortcut letter, so a file name needs it doubled to be
    // displayed as it is: "b&c.ssf" becomes "b&&c.ssf". The number in front is the position in the
    // list counted from 1.
    EXPECT_EQ(Form().RecentFilesMenuItems[0]->text(), QStringLiteral("1. /s/b&&c.ssf"));
    EXPECT_EQ(Form().RecentFilesMenuItems[1]->text(), QStringLiteral("2. /s/a.ssf"));
    EXPECT_TRUE(Form().MnRecentSep->isVisible());
    // Nothing changed since the start: closing asks only the plain question.
    Prompt.AnswerMessage(mrCancel);
    EXPECT_FALSE(Form().close());
    EXPECT_EQ(Prompt.Texts(), QStringList{CloseText});
}

// One way to close the form: the situation before it, the answers given, and what must follow.
struct TCloseCase
{
    const char *Name;
    bool NamedFile;
    bool Changed;
    bool NotUploaded;
    // Given in the order in which the questions come. With both Changed and NotUploaded set, the
    // first answers the save question and the second the close question.
    std::vector<int> Answers;
    bool Closes;
    // Counts the confirmations shown, not the reasons to ask. "changed file and not uploaded:
    // cancel" has two reasons but expects 1, because Cancel at the save question ends the attempt.
    // "changed: no" also expects 1: after No to saving, the plain close question is left out.
    int Questions;
};

// GoogleTest finds this function by the argument's type and uses it to show a parameter by its
// name instead of as raw bytes.
void PrintTo(const TCloseCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class MainFormClose : public MainForm, public ::testing::WithParamInterface<TCloseCase>
{
};

TEST_P(MainFormClose, AsksWhatTheSituationNeeds)
{
    const TCloseCase &c = GetParam();
    const QString named = ConfigFile(QStringLiteral("named.ssf"));
    if (c.NamedFile) {
        WriteSettingsFile(named, SomeSettings());
        // Sets just the name, as if the file were open. The form's settings stay those of the
        // start, since nothing is loaded from the file here.
        Form().State().SettingsFileName = named;
    }
    // Has to run before the change below. It takes the snapshot of unchanged settings anew, so a
    // key folder set earlier would become part of that snapshot and the save question would not
    // come.
    if (c.NotUploaded)
        PrepareWithoutUpload();
    // A page's command (a key folder chosen in a dialog) changed the settings.
    if (c.Changed)
        Form().State().Settings.DlgKeysFolder = QStringLiteral("/keys/new");
    for (const int answer : c.Answers)
        Prompt.AnswerMessage(answer);

    // close() returns false when the form refuses the close event, so the result shows the
    // decision directly; the visibility check at the end confirms it.
    EXPECT_EQ(Form().close(), c.Closes) << c.Name;
    const QStringList texts = Prompt.Texts(mtConfirmation);
    // Stops the test on a wrong count, so texts[0] below is not read from an empty list.
    ASSERT_EQ(texts.size(), c.Questions) << c.Name << ": " << texts.join(QStringLiteral(" / ")).toStdString();
    if (c.Changed) {
        EXPECT_EQ(texts[0], c.NamedFile ? QStringLiteral("Settings (or file format) was changed.\r\n"
                                                         "Do you want save settings to file\r\n\"") +
                                              named + QStringLiteral("\" ?")
                                        : NotSavedText)
            << c.Name;
    }
    // The save question, if there is one, comes first and moves the close question to index 1. For
    // "changed and not uploaded: no, yes" there are two texts, and texts[1] must carry the note.
    // For "changed: no" there is one text, 1 > 1 is false, and no close question is compared.
    const int closeQuestion = c.Changed ? 1 : 0;
    if (texts.size() > closeQuestion) {
        EXPECT_EQ(texts[closeQuestion], c.NotUploaded ? CloseWithNoteText : CloseText) << c.Name;
    }
    EXPECT_EQ(Form().isVisible(), !c.Closes) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainFormClose,
    ::testing::Values(
        TCloseCase{"unchanged: yes", false, false, false, {mrYes}, true, 1},
        TCloseCase{"unchanged: cancel", false, false, false, {mrCancel}, false, 1},
        TCloseCase{"changed: no", false, true, false, {mrNo}, true, 1},
        TCloseCase{"changed: cancel", false, true, false, {mrCancel}, false, 1},
        TCloseCase{"changed file: no", true, true, false, {mrNo}, true, 1},
        TCloseCase{"changed file: cancel", true, true, false, {mrCancel}, false, 1},
        TCloseCase{"not uploaded: yes", false, false, true, {mrYes}, true, 1},
        TCloseCase{"not uploaded: cancel", false, false, true, {mrCancel}, false, 1},
        TCloseCase{"changed and not uploaded: no, cancel", false, true, true, {mrNo, mrCancel}, false, 2},
        TCloseCase{"changed and not uploaded: no, yes", false, true, true, {mrNo, mrYes}, true, 2},
        TCloseCase{"changed file and not uploaded: cancel", true, true, true, {mrCancel}, false, 1}),
    [](const ::testing::TestParamInfo<TCloseCase> &info) {
        // GoogleTest accepts just letters, digits and underscores in these names and needs them
        // unique, so "changed: no" becomes "changed__no". Two cases that differ in punctuation
        // alone would collide. The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name = info.param.Name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(MainForm, SavingChangedSettingsOnCloseWritesTheNamedFile)
{
    const QString named = ConfigFile(QStringLiteral("named.ssf"));
    WriteSettingsFile(named, SomeSettings());
    Form().State().SettingsFileName = named;
    ChangeUpdateName();
    Prompt.AnswerMessage(mrYes);
    EXPECT_TRUE(Form().close());
    TSettings read;
    QStringList lines;
    QString error;
    // Reads the file into fresh settings, so the check is on what reached the disk and not on what
    // the form still holds.
    ASSERT_TRUE(LoadSettingsFromFile(read, named, lines, error));
    EXPECT_EQ(read.UpdateName, QStringLiteral("A name nobody saved"));
    // With a named file open the last settings are not written.
    EXPECT_FALSE(QFile::exists(LastSettingsFileName()));
    EXPECT_TRUE(QFile::exists(RecentFilesFileName()));
}

TEST_F(MainForm, AFailedSaveOnCloseKeepsTheFormOpen)
{
    // A folder in the place of the settings file cannot be replaced.
    const QString named = ConfigFile(QStringLiteral("named.ssf"));
    ASSERT_TRUE(QDir().mkpath(named));
    Form().State().SettingsFileName = named;
    ChangeUpdateName();
    Prompt.AnswerMessage(mrYes);
    EXPECT_FALSE(Form().close());
    const QStringList errors = Prompt.Texts(mtError);
    ASSERT_EQ(errors.size(), 1);
    // The message goes on with the reason for the failure, which is not compared; the check covers
    // the fixed beginning and the file name.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Saving settings to file\r\n\"") + named +
                                     QStringLiteral("\" fail\r\n")))
        << errors[0].toStdString();
    EXPECT_TRUE(Form().isVisible());
}

TEST_F(MainForm, SavingAsOnCloseNamesTheNewFile)
{
    ChangeUpdateName();
    const QString chosen = ConfigFile(QStringLiteral("chosen.ssf"));
    // No settings file is open, so Yes leads on to a file dialog. The two answers serve different
    // questions: the message takes mrYes and the dialog takes the chosen path.
    Prompt.AnswerMessage(mrYes);
    Prompt.AnswerFile(chosen);
    EXPECT_TRUE(Form().close());
    EXPECT_EQ(Prompt.Texts(mtInformation),
              QStringList{QStringLiteral("Settings was saved to file\r\n\"") + chosen + QLatin1Char('"')});
    ASSERT_EQ(Prompt.FileRequests().size(), 1u);
    EXPECT_EQ(Prompt.FileRequests()[0].Title, QStringLiteral("Save autoupdate settings"));
    EXPECT_EQ(Prompt.FileRequests()[0].DefaultExt, QStringLiteral("ssf"));
    EXPECT_TRUE(QFile::exists(chosen));
    EXPECT_EQ(LoadRecentFilesFromFile(RecentFilesFileName()), QStringList{chosen});
}

TEST_F(MainForm, CancellingTheSaveDialogOnCloseKeepsTheFormOpen)
{
    ChangeUpdateName();
    Prompt.AnswerMessage(mrYes);
    // A null string stands for a cancelled dialog. The Yes given before must then not be enough to
    // close, or the changed name would be lost.
    Prompt.AnswerFile(QString());
    EXPECT_FALSE(Form().close());
    EXPECT_TRUE(Form().isVisible());
}

TEST_F(MainForm, TheExitWritesTheLastSettingsAndTellsWhenItCannot)
{
    ChangeUpdateName();
    // No turns down saving to a file of the user's choice, yet the input survives: with no named
    // file open, the exit still writes it to the last settings file, which is read back below.
    Prompt.AnswerMessage(mrNo);
    EXPECT_TRUE(Form().close());
    TSettings read;
    QStringList lines;
    QString error;
    ASSERT_TRUE(LoadSettingsFromFile(read, LastSettingsFileName(), lines, error));
    EXPECT_EQ(read.UpdateName, QStringLiteral("A name nobody saved"));
    EXPECT_TRUE(Prompt.Texts(mtError).isEmpty());
}

TEST_F(MainForm, AnExitThatCannotWriteReportsEachFile)
{
    // The files were missing at the start (a first run) and cannot be written at exit. (Files that were there
    // but could not be used are named by the start and left alone at exit: FilesNotReadAreNeverWritten.)
    Form();
    // Folders at both paths make both writes fail. They are created after the start, which must
    // still find the paths empty. Unlike a failed save to a named file, these failures are
    // reported but do not keep the form open, and the recent files are reported before the
    // settings.
    ASSERT_TRUE(QDir().mkpath(LastSettingsFileName()));
    ASSERT_TRUE(QDir().mkpath(RecentFilesFileName()));
    Prompt.AnswerMessage(mrYes);
    EXPECT_TRUE(Form().close());
    const QStringList errors = Prompt.Texts(mtError);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(
        errors[0].startsWith(QStringLiteral("Saving recent files to file\r\n\"") + RecentFilesFileName()));
    EXPECT_TRUE(
        errors[1].startsWith(QStringLiteral("Saving settings to file\r\n\"") + LastSettingsFileName()));
}

TEST_F(MainForm, OpeningSettingsFilesFillsThePagesAndTheRecentList)
{
    // Three files separate the two checks on opening. The upper-case suffix of Good.SSF must be
    // accepted. notes.txt holds valid settings, so its refusal can come from the name alone.
    // broken.ssf has a fitting name, so its refusal can come from the content alone.
    const QString good = ConfigFile(QStringLiteral("Good.SSF"));
    WriteSettingsFile(good, SomeSettings());
    const QString other = ConfigFile(QStringLiteral("notes.txt"));
    WriteSettingsFile(other, SomeSettings());
    const QString broken = ConfigFile(QStringLiteral("broken.ssf"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Not a settings file\r\n");
    file.close();

    Prompt.AnswerFile(other);
    Form().MnOpenSettings->trigger();
    // "Any file" lists it, so the refusal says what the name must be.
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral(
                  "Unsupported file format\r\nThe name of a settings file must end in \".ssf\"")});
    EXPECT_TRUE(Form().State().SettingsFileName.isEmpty());
    ASSERT_EQ(Prompt.FileRequests().size(), 1u);
    EXPECT_EQ(Prompt.FileRequests()[0].Title, QStringLiteral("Select file with autoupdate settings"));
    EXPECT_EQ(Prompt.FileRequests()[0].InitialDir, AppFolder());

    // Forgets the recorded texts and dialog requests, so that the checks of the next step, such as
    // FileRequests()[0], see what that step produced and nothing older.
    Prompt.ClearRecorded();
    Prompt.AnswerFile(good);
    Form().MnOpenSettings->trigger();
    EXPECT_TRUE(Prompt.Texts().isEmpty());
    EXPECT_EQ(Form().State().SettingsFileName, good);
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("QX Zoravarize virizoz - Good.SSF"));
    EXPECT_EQ(Form().PageSource->edSourceFolder->text(), QStringLiteral("/build/Client"));
    // One entry, although two files were chosen so far: the refused notes.txt was not added to the
    // list.
    ASSERT_EQ(Form().RecentFilesMenuItems.size(), 1);
    EXPECT_EQ(Form().RecentFilesMenuItems[0]->text(), QStringLiteral("1. ") + good);
    EXPECT_TRUE(Form().MnRecentSep->isVisible());

    // The next dialog starts in the open file's folder; a file that fails changes nothing.
    Prompt.ClearRecorded();
    Prompt.AnswerFile(broken);
    Form().MnOpenSettings->trigger();
    EXPECT_EQ(Prompt.FileRequests()[0].FileName, good);
    EXPECT_EQ(Prompt.Texts(mtError), QStringList{QStringLiteral("Load settings from file \"") + broken +
                                                 QStringLiteral("\" fail\r\nUnsupported file format")});
    EXPECT_EQ(Form().State().Settings.SrcFolder, QStringLiteral("/build/Client"));
    EXPECT_EQ(Form().PageSource->edSourceFolder->text(), QStringLiteral("/build/Client"));
    EXPECT_EQ(Form().State().SettingsFileName, good);
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("QX Zoravarize virizoz - Good.SSF"));

    // The recent item opens its file without a dialog.
    Prompt.ClearRecorded();
    Form().RecentFilesMenuItems[0]->trigger();
    EXPECT_TRUE(Prompt.FileRequests().empty());
    EXPECT_EQ(Form().PageSource->edSourceFolder->text(), QStringLiteral("/build/Client"));

    // "New" empties everything and forgets the file.
    Form().MnNewSettings->trigger();
    EXPECT_TRUE(Form().State().SettingsFileName.isEmpty());
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("QX Zoravarize virizoz"));
    EXPECT_TRUE(Form().PageSource->edSourceFolder->text().isEmpty());
}

TEST_F(MainForm, SaveWritesTheOpenFileWithTheCurrentPagesInput)
{
    const QString named = ConfigFile(QStringLiteral("named.ssf"));
    WriteSettingsFile(named, SomeSettings());
    Form().State().SettingsFileName = named;
    ChangeUpdateName();
    // A file name is set, so Save writes there without a dialog. The new name exists just in the
    // edit at this point and has to be collected from the page first.
    Form().MnSaveSettings->trigger();
    EXPECT_EQ(Prompt.Texts(mtInformation),
              QStringList{QStringLiteral("Settings was saved to file\r\n\"") + named + QLatin1Char('"')});
    TSettings read;
    QStringList lines;
    QString error;
    ASSERT_TRUE(LoadSettingsFromFile(read, named, lines, error));
    EXPECT_EQ(read.UpdateName, QStringLiteral("A name nobody saved"));
    // Saved settings are no longer changed: closing asks only the plain question.
    Prompt.AnswerMessage(mrCancel);
    EXPECT_FALSE(Form().close());
    EXPECT_EQ(Prompt.Texts(mtConfirmation), QStringList{CloseText});
}

TEST_F(MainForm, TheRedFrameSurroundsAnInvalidEditAndItsLabel)
{
    // Opens the range of allowed pages by hand, from the template page up to the name page, so
    // that the name page can be selected without filling in the pages before it.
    Form().SetMinAllowedPage(wpTemplate);
    Form().State().ValidToPage = wpNotes;
    Form().SelectPage(wpNotes, false, false);
    QLineEdit *edit = Form().PageNotes->edUpdateName;
    QLabel *label = Form().PageNotes->lbUpdateName;
    QApplication::processEvents();

    // Reads one pixel of a fresh picture of the form, placed relative to the rectangle that
    // encloses both label and edit. ADx counts from its left edge and ADy from its vertical
    // middle: with the left edge at 200, framePixel(-2, 0) reads x = 198. The expected frame is
    // red at -3 and -2 but not at -4 or 0, so it lies outside the two widgets and does not cover
    // them.
    const auto framePixel = [&](int ADx, int ADy) {
        const QImage image = Form().grab().toImage();
        const QRect area = QRect(label->mapTo(&Form(), QPoint(0, 0)), label->size())
                               .united(QRect(edit->mapTo(&Form(), QPoint(0, 0)), edit->size()));
        return QColor(image.pixel(area.left() + ADx, area.center().y() + ADy));
    };
    // Makes sure the pixel is not red beforehand; otherwise the check after FrameInvalidValue
    // would prove nothing.
    EXPECT_NE(framePixel(-2, 0), QColor(255, 0, 0));
    Form().FrameInvalidValue(edit);
    QApplication::processEvents();
    EXPECT_EQ(framePixel(-2, 0), QColor(255, 0, 0));
    EXPECT_EQ(framePixel(-3, 0), QColor(255, 0, 0));
    EXPECT_NE(framePixel(-4, 0), QColor(255, 0, 0));
    EXPECT_NE(framePixel(0, 0), QColor(255, 0, 0));

    // On another page the frame stays in the pool but is not drawn; typing removes it.
    Form().SelectPage(wpTemplate, false, false);
    QApplication::processEvents();
    QRect rect;
    EXPECT_FALSE(Form().InvalidValues.GetFrameRect(Form().BkPanel, nullptr, rect));
    EXPECT_TRUE(Form().InvalidValues.HasFrame(edit));
    Form().SelectPage(wpNotes, false, false);
    QTest::keyClick(edit, Qt::Key_A);
    QApplication::processEvents();
    EXPECT_FALSE(Form().InvalidValues.HasFrame(edit));
    EXPECT_NE(framePixel(-2, 0), QColor(255, 0, 0));
}

TEST_F(MainForm, TheLogoOpensTheProductWebSite)
{
    QList<QUrl> opened;
    // Takes the place of the form's own way to open a link, so no browser starts. Returning true
    // tells the form that opening succeeded.
    Form().OpenUrl = [&opened](const QUrl &AUrl) {
        opened << AUrl;
        return true;
    };
    QTest::mouseClick(Form().ImageLogo, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], TPrepareUpdateDlgForm::ProductWebSite());
    EXPECT_TRUE(opened[0].isValid());
}

TEST_F(MainForm, TheStepRowOfTheSignPageIsAWayInThatEnablesLoading)
{
    // Disabled on purpose, so that finding it enabled at the end can be credited to the click on
    // the step row.
    Form().PageSignScript->btUpdateScriptLoad->setEnabled(false);
    const int row = Form().StepRowHeight();
    // Rows have equal height and follow the page numbers, so the middle of a row is page * row +
    // row / 2. With a height of 24, row 6 is hit at 6 * 24 + 12 = 156. From the start page the
    // name page's row is no way in, so this first click must leave the start page current.
    QTest::mouseMove(Form().PaintBoxProgress, QPoint(30, wpNotes * row + row / 2));
    QTest::mouseClick(Form().PaintBoxProgress, Qt::LeftButton, {}, QPoint(30, wpNotes * row + row / 2));
    EXPECT_EQ(Form().CurrentPage(), wpMain);
    QTest::mouseClick(Form().PaintBoxProgress, Qt::LeftButton, {}, QPoint(30, wpSignScript * row + row / 2));
    EXPECT_EQ(Form().CurrentPage(), wpSignScript);
    EXPECT_EQ(Form().State().MinAllowedPage, wpSignScript);
    EXPECT_TRUE(Form().PageSignScript->btUpdateScriptLoad->isEnabled());
    EXPECT_EQ(Form().LabelTitle->text(), QStringLiteral("Check and sign update script"));
}

TEST_F(MainForm, BottomButtonsStandRightAlignedInTheirOrder)
{
    struct TCase
    {
        int Page;
        // Pointers to members name the buttons without needing a form. Their order matters: it is
        // the left-to-right order that the gap check below expects.
        std::vector<QPushButton * TPrepareUpdateDlgForm::*> Visible;
    };
    Form().State().Settings.PreparedUpdateFolder = QStringLiteral("/out/upd");
    Form().SetMinAllowedPage(wpTemplate);
    Form().State().ValidToPage = wpUpload;
    const TCase cases[] = {
        {wpNotes,
         {&TPrepareUpdateDlgForm::btPrev, &TPrepareUpdateDlgForm::btNext, &TPrepareUpdateDlgForm::btClose}},
        {wpSignScript,
         {&TPrepareUpdateDlgForm::btPrev, &TPrepareUpdateDlgForm::btBottomUpdateScriptSign,
          &TPrepareUpdateDlgForm::btNext, &TPrepareUpdateDlgForm::btClose}},
        {wpUpload,
         {&TPrepareUpdateDlgForm::btPrev, &TPrepareUpdateDlgForm::btBottomFTPUploadUpdate,
          &TPrepareUpdateDlgForm::btBottomFTPActivate, &TPrepareUpdateDlgForm::btClose}},
    };
    for (const TCase &c : cases) {
        Form().SelectPage(c.Page, false, false);
        QApplication::processEvents();
        std::vector<QRect> rects;
        // Goes through the buttons found in the panel, not just the listed ones, so a button that
        // is wrongly visible fails the case too.
        for (QPushButton *button : Form().PanelButtons->findChildren<QPushButton *>()) {
            const bool expected = std::any_of(c.Visible.begin(), c.Visible.end(),
                                              [&](auto member) { return Form().*member == button; });
            EXPECT_EQ(button->isVisible(), expected) << c.Page << " " << button->objectName().toStdString();
        }
        for (auto member : c.Visible)
            rects.push_back(QRect((Form().*member)->mapTo(&Form(), QPoint(0, 0)), (Form().*member)->size()));
        // Left plus width is used because QRect::right() is one less than the true edge. If
        // ScaleNumber(8) gives 8, a button at 100 with width 75 requires the next one to start at
        // 183. A swapped pair gives a wrong gap, so this checks the order as well.
        for (std::size_t i = 1; i < rects.size(); ++i)
            EXPECT_EQ(rects[i].left() - (rects[i - 1].left() + rects[i - 1].width()), Form().ScaleNumber(8))
                << c.Page;
        EXPECT_EQ(Form().width() - (rects.back().left() + rects.back().width()), Form().ScaleNumber(19))
            << c.Page;
    }
}

} // namespace

namespace {

// Rests the mouse at APos of AWidget and gives the lines of the hint shown, each checked to be at most half
// the screen wide; none when no hint shows.
QStringList ShownHintLines(QWidget *AWidget, const QPoint &APos)
{
    // Sends the hint event directly, which avoids waiting for the mouse to rest. The shown text is
    // split at its line breaks, and each line is measured in the hint's own font.
    QHelpEvent event(QEvent::ToolTip, APos, AWidget->mapToGlobal(APos));
    QApplication::sendEvent(AWidget, &event);
    if (!QToolTip::isVisible())
        return {};
    const QStringList lines = QToolTip::text().split(QLatin1Char('\n'));
    const QFontMetrics metrics(QToolTip::font());
    for (const QString &line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), AWidget->screen()->geometry().width() / 2);
    QToolTip::hideText();
    return lines;
}

TEST_F(MainForm, LongHintsAreShownAtMostHalfAScreenWide)
{
    QLineEdit *edit = Form().PageQXServer->edQXServer;
    Form().SetMinAllowedPage(wpQXServer);
    QApplication::processEvents();
    // 35 characters repeated 20 times make 700, far too many for one line within half of a usual
    // screen, so the hint has to be broken into several lines.
    const QString text = QString(QStringLiteral("The address of the product server. ")).repeated(20);
    edit->setToolTip(text);
    EXPECT_GT(ShownHintLines(edit, QPoint(5, 5)).size(), 1);
}

// The template grid's cell hints are hints like every other: as wide and as long shown as the rule says.
TEST_F(MainForm, GridCellHintsFollowTheSameRule)
{
    TScript &script = Form().State().Template;
    script.Clear();
    const QString source =
        QString(QStringLiteral("a folder with a long name ")).repeated(20) + QStringLiteral("\\app.exe");
    testsupport::AddCopyCommand(&script, source, QStringLiteral("bin"));
    TTemplateGrid *grid = Form().PageTemplate->TemplateDrawGrid;
    Form().SetMinAllowedPage(wpTemplate);
    grid->InitTemplateDisplayList(&script, false);
    QApplication::processEvents();
    const QModelIndex cell = grid->model()->index(0, 2);
    // The cell still gives its hint as one unbroken text. The line breaks found below must
    // therefore come from the way hints are shown, not from the grid's data.
    ASSERT_EQ(cell.data(Qt::ToolTipRole).toString(), source);
    // An item view receives the mouse and hint events of its cells in the viewport, and visualRect
    // uses the viewport's coordinates, so both the target and the point refer to it.
    const QStringList lines = ShownHintLines(grid->viewport(), grid->visualRect(cell).center());
    EXPECT_GT(lines.size(), 1);
    // Breaking lines may drop or double blanks, so both sides are reduced to single blanks before
    // comparing. What remains must be the same words in the same order, with nothing cut off.
    EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), source.simplified());
}

} // namespace

namespace {

TEST_F(MainForm, ChangingTheSourceFolderGreysTheLaterStepsAtOnceAndUndoingItOpensThemAgain)
{
    // The setting and the edit start with the same folder, so the source page counts as unchanged
    // and the later steps begin as reachable.
    Form().State().Settings.SrcFolder = QStringLiteral("/build/Client");
    Form().PageSource->edSourceFolder->setText(QStringLiteral("/build/Client"));
    Form().SetMinAllowedPage(wpTemplate);
    Form().State().ValidToPage = wpFolderForUpload;
    Form().SelectPage(wpSource, false, false);
    // Paints the step panel at once and then asks for the look of each row, so the two states can
    // be compared without leaving the page.
    const auto looks = [this] {
        Form().PaintBoxProgress->grab();
        std::vector<TStepRowLook> result;
        for (int row = 0; row < WizardPageCount; ++row)
            result.push_back(Form().Navigator().StepRowLook(row));
        return result;
    };
    std::vector<TStepRowLook> before = looks();
    for (int row = wpCheckTemplate; row <= wpFolderForUpload; ++row)
        EXPECT_EQ(before[row], TStepRowLook::Reachable) << row;

    // Just the edit changes; the stored folder is still "/build/Client". The later steps must
    // close on this difference alone, without a page change.
    Form().PageSource->edSourceFolder->setText(QStringLiteral("/build/Other"));
    const std::vector<TStepRowLook> changed = looks();
    EXPECT_EQ(changed[wpSource], TStepRowLook::Current);
    for (int row = wpCheckTemplate; row <= wpFolderForUpload; ++row)
        EXPECT_EQ(changed[row], TStepRowLook::Closed) << row;

    // Typing the stored folder again removes the difference. Comparing with the whole earlier list
    // also covers the rows not checked one by one above.
    Form().PageSource->edSourceFolder->setText(QStringLiteral("/build/Client"));
    EXPECT_EQ(looks(), before);
}

} // namespace

namespace {

TEST_F(MainForm, EscapeAsksBeforeClosingAndEnterInAnEditPressesNoButton)
{
    OpenPage(wpNotes);
    // If Return reached a button such as "Next >", the page would change; if it reached a closing
    // one, a question would be recorded. Both are ruled out before Escape is tried.
    QTest::keyClick(Form().PageNotes->edUpdateName, Qt::Key_Return);
    EXPECT_EQ(Form().CurrentPage(), wpNotes);
    EXPECT_TRUE(Prompt.Texts().isEmpty());

    Prompt.AnswerMessage(mrCancel);
    QTest::keyClick(&Form(), Qt::Key_Escape);
    EXPECT_EQ(Prompt.Texts(), QStringList{CloseText});
    EXPECT_TRUE(Form().isVisible());
}

} // namespace

namespace {

// One click is one step, however short the step: a double or triple click on a control that changes the page
// runs that control's command once; the rest of the clicks land on whatever the new page shows at the same
// place (the next page's "Next >", a step row, a button of the page) and are not commands. Every
// page-changing control of the window: "Next >" and "< Previous", the step panel's rows and the three ways in
// (buttons and step rows). The steps here take milliseconds, well within the double-click interval.
struct TClickCase
{
    const char *Name;
    int Page;            // made current first (with every page up to it reached); -1: the start, no way in
    const char *Control; // object name of the control clicked; "row N": step row N
    int Clicks;
    int ExpectedPage;
};

void PrintTo(const TClickCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class OneClickOneStep : public MainForm, public ::testing::WithParamInterface<TClickCase>
{
protected:
    // The point in the form's coordinates where the control is clicked.
    QPoint Where(const TClickCase &ACase)
    {
        const QString control = QString::fromLatin1(ACase.Control);
        if (control.startsWith(QStringLiteral("row "))) {
            // Cuts off the four characters of "row " and reads the number: "row 6" gives 6, and
            // the click goes to the middle of that row.
            const int row = control.mid(4).toInt();
            const int height = Form().StepRowHeight();
            return Form().PaintBoxProgress->mapTo(&Form(), QPoint(30, row * height + height / 2));
        }
        auto *widget = Form().findChild<QWidget *>(control);
        // An ASSERT cannot be used in a function that returns a value, so a missing control is
        // reported here and the null point returned afterwards keeps the pointer from being used.
        EXPECT_TRUE(widget && widget->isVisible()) << ACase.Control;
        return widget ? widget->mapTo(&Form(), widget->rect().center()) : QPoint();
    }

    // A real click at a point of the form: the widget that stands there now gets it.
    void ClickAt(const QPoint &APoint)
    {
        QWidget *target = Form().childAt(APoint);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&Form(), APoint));
    }
};

TEST_P(OneClickOneStep, TheRestOfADoubleOrTripleClickIsNoCommand)
{
    const TClickCase &c = GetParam();
    if (c.Page >= 0)
        OpenPage(c.Page);
    // Reaching the page is itself a page change, after which clicks may still be ignored. Waiting
    // past the double-click interval makes sure the first click below counts.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // Worked out once, before the first click: afterwards the control may be hidden, and the later
    // clicks must hit the same spot whatever stands there.
    const QPoint where = Where(c);
    for (int i = 0; i < c.Clicks; ++i) {
        // A short pause between clicks, as a hand would make, but well inside the double-click
        // interval.
        if (i > 0)
            QTest::qWait(50);
        ClickAt(where);
    }
    QApplication::processEvents();
    EXPECT_EQ(Form().CurrentPage(), c.ExpectedPage);
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join(QLatin1Char('|')).toStdString();

    // A deliberate click after the interval, on the page now shown, is a command again.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_TRUE(Form().Navigator().TakesClicks());
}

// Double and triple clicks expect the page that a single click leads to. In "NextOnTheStartTriple"
// the first click goes from the start to wpTemplate, and the other two must leave it there. The
// step row cases begin on wpPrepareUpdate, so that the rows clicked belong to pages already
// reached.
const TClickCase kClickCases[] = {
    {"NextOnTheStartDouble", -1, "btNext", 2, wpTemplate},
    {"NextOnTheStartTriple", -1, "btNext", 3, wpTemplate},
    {"NextOnTheCheckPageDouble", wpCheckTemplate, "btNext", 2, wpNotes},
    {"NextOnTheCheckPageTriple", wpCheckTemplate, "btNext", 3, wpNotes},
    {"PreviousOnTheNamePageDouble", wpNotes, "btPrev", 2, wpCheckTemplate},
    {"PreviousOnTheNamePageTriple", wpNotes, "btPrev", 3, wpCheckTemplate},
    {"PreviousOnTheFtpFolderPageDouble", wpFTPFolder, "btPrev", 2, wpFTPSettings},
    {"StepRowOfTheCheckPageDouble", wpPrepareUpdate, "row 3", 2, wpCheckTemplate},
    {"StepRowOfTheStartTriple", wpPrepareUpdate, "row 0", 3, wpMain},
    {"WayInByTemplateDouble", -1, "btCreateUsingTemplate", 2, wpTemplate},
    {"WayInByTemplateTriple", -1, "btCreateUsingTemplate", 3, wpTemplate},
    {"WayInToSignDouble", -1, "btJumpToUpdateScript", 2, wpSignScript},
    {"WayInToSignTriple", -1, "btJumpToUpdateScript", 3, wpSignScript},
    {"WayInToFtpDouble", -1, "btJumpToFTP", 2, wpQXServer},
    {"WayInToFtpTriple", -1, "btJumpToFTP", 3, wpQXServer},
    {"WayInRowTemplateDouble", -1, "row 1", 2, wpTemplate},
    {"WayInRowSignTriple", -1, "row 6", 3, wpSignScript},
    {"WayInRowFtpDouble", -1, "row 8", 2, wpQXServer},
};

INSTANTIATE_TEST_SUITE_P(EveryPageChangingControl, OneClickOneStep, ::testing::ValuesIn(kClickCases),
                         [](const ::testing::TestParamInfo<TClickCase> &AInfo) {
                             // The names go to GoogleTest unchanged, so the Name of a new case may
                             // hold just letters, digits and underscores and must be unique.
                             return std::string(AInfo.param.Name);
                         });

} // namespace
