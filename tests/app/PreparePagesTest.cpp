// Pages 4 to 7 of the main form as the operator goes through them: the update name, the prepare run into an
// empty folder (and the folder commands), the sign page with its descriptor, and the summary page that checks
// the prepared files. Every window is answered by the scripted prompt; long work carries the latency probe.

#include "FolderViews.h"
#include "LatencyProbe.h"
#include "MainFormFixture.h"
#include "PayloadChecks.h"
#include "ShellCtrls/ShellCtrls.h"
#include "SignatureDlg.h"
#include "TemplateGrid/TemplateGrid.h"
#include "script/Elements.h"
#include "signature/ScKey.h"
#include "update/Descriptor.h"

#include "OpenSslCli.h"
#include "QtPrinters.h"
#include "TestMounts.h"
#include "ToolRun.h"
#include "UpdateFixtures.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Follows links: a link to a folder counts as a folder, and a file of that name does not.
bool FolderExists(const QString &APath)
{
    return QFileInfo(APath).isDir();
}

// Hidden and system entries count, so a temporary file left behind by a run is noticed. A folder
// that does not exist also counts as empty, so a true result does not prove that it is there.
bool IsFolderEmpty(const QString &APath)
{
    return QDir(APath).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Adds a temporary folder with a product tree to build from and an empty output folder to the main
// form and the scripted prompt of the base fixture. The tests drive the form by its controls and
// then compare the page shown, the recorded messages, the wizard's state and the files on disk.
class PreparePages : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        // The levels of this path show up in the expected texts: the source folder is "Release"
        // and its parent "Client", so the name "Client %SRC_DIR_UP%" expands to "Client Client".
        Source = Work.filePath(QStringLiteral("build/Client/Release"));
        Out = Work.filePath(QStringLiteral("out"));
        MakeProductTree(Source);
        ASSERT_TRUE(QDir().mkpath(Out));
    }

    // The state pages 1 to 4 leave behind: a template, the source folder, the update's name.
    void ConfirmEarlierPages()
    {
        // The values go into the state and into the controls of the source and name pages alike. A
        // test may jump straight to the prepare page, which works from the state, or leave the
        // name page with "Next", which reads its fields, and both ways must meet the same data.
        TWizardState &state = Form().State();
        BuildProductTemplate(state.Template);
        state.Settings.TemplateFile = Work.filePath(QStringLiteral("product.stf"));
        state.Settings.SrcFolder = Source;
        state.Settings.UpdateName = QStringLiteral("Client %SRC_DIR_UP%");
        // The blanks round the description below are deliberate: the descriptor is expected to
        // carry it trimmed.
        state.Settings.UpdateDesc = QStringLiteral("  Fixes  ");
        Form().PageSource->edSourceFolder->setText(Source);
        Form().PageNotes->edUpdateName->setText(state.Settings.UpdateName);
        Form().PageNotes->MemoUpdateDescription->setPlainText(state.Settings.UpdateDesc);
    }

    // Runs the form from the prepared state to the end of "Next" on the prepare page. It asserts
    // nothing, since the run may rightly end on the prepare, sign or template page; the caller has
    // to check where it ended.
    void PrepareInto(const QString &AFolder)
    {
        ConfirmEarlierPages();
        OpenPage(wpPrepareUpdate);
        Form().PagePrepareUpdate->edUpdateFolder->setText(AFolder);
        Form().btNextClick();
    }

    // The descriptor writes file names with backslashes, the disk uses slashes. replace() works in
    // place, so the name is copied into a new QString first; without the copy the call would
    // change the descriptor under test.
    QString Payload(int AIndex) const
    {
        return Out + u'/' +
               QString(Form().State().UpdateDescriptor.FilesList.GetItem(AIndex)->FileName)
                   .replace(u'\\', u'/');
    }

    // Hides the base fixture's Form() so that const methods such as Payload can reach the form
    // too. Taking the const away is well defined, because the fixture object itself is not created
    // const.
    TPrepareUpdateDlgForm &Form() const { return const_cast<PreparePages *>(this)->TMainFormFixture::Form(); }

    QTemporaryDir Work;
    QString Source;
    QString Out;
};

// Goes through a refused name, its correction and the step to the next page. The settings keep the
// name with its macros as typed, and just the label shows the expansion, so the macros can be
// worked out again for another source folder.
TEST_F(PreparePages, TheNamePageFramesAMissingNameAndShowsTheExpandedOne)
{
    ConfirmEarlierPages();
    OpenPage(wpNotes);
    Form().PageNotes->edUpdateName->setText(QStringLiteral("   "));
    Form().btNextClick();
    EXPECT_EQ(Prompt.Texts(mtError), QStringList{QStringLiteral("Update name is not specified")});
    EXPECT_EQ(Form().CurrentPage(), wpNotes);
    EXPECT_TRUE(Form().InvalidValues.HasFrame(Form().PageNotes->edUpdateName));
    // The frame goes as soon as the text changes, before "Next" is pressed again.
    Form().PageNotes->edUpdateName->setText(QStringLiteral("Client %SRC_DIR_UP% (%src_dir%)"));
    EXPECT_FALSE(Form().InvalidValues.HasFrame(Form().PageNotes->edUpdateName));
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpPrepareUpdate);
    EXPECT_EQ(Form().State().Settings.UpdateName, QStringLiteral("Client %SRC_DIR_UP% (%src_dir%)"));
    EXPECT_EQ(Form().LabelInfo->text(), QStringLiteral("Client Client (Release)"));
}

TEST_F(PreparePages, TheNamesPopupInsertsVariablesAndFollowsTheSelection)
{
    OpenPage(wpNotes);
    TNotesPage *page = Form().PageNotes;
    page->edUpdateName->setText(QStringLiteral("Client X"));
    // Position 7 is the X in "Client X". With something selected the popup must offer cutting and
    // deleting, and the variable chosen below replaces the selected letter instead of being added
    // beside it.
    page->edUpdateName->setSelection(7, 1);
    page->pmMacroTextPopup();
    EXPECT_TRUE(page->MnEditCut->isEnabled());
    EXPECT_TRUE(page->MnEditDelete->isEnabled());
    // The menu offers %SRC_DIR% first, and the entry at index 2 is the one for two levels up.
    const QList<QAction *> variables = page->MnInsertVariable->actions();
    ASSERT_EQ(variables.size(), 5);
    EXPECT_EQ(variables[2]->text(), QStringLiteral("%SRC_DIR_UP2%"));
    variables[0]->trigger();
    EXPECT_EQ(page->edUpdateName->text(), QStringLiteral("Client %SRC_DIR%"));
    // The menu's state is worked out when it opens, so it is opened again: after the insertion
    // nothing is selected, which turns copying off, and the insertion itself can be undone.
    page->pmMacroTextPopup();
    EXPECT_FALSE(page->MnEditCopy->isEnabled());
    EXPECT_TRUE(page->MnEditUndo->isEnabled());
}

// With a tiny product every step ends well within a double click. The rest of a double or triple click on
// "Next >" of the name page, or on "< Prev" of the prepare page, is no command: the prepare run never starts
// into an output folder the operator has not seen on its page, and "< Prev" goes back one page only.
TEST_F(PreparePages, TheRestOfAFastClickRunsNoStepOfTheNextPage)
{
    // Next picks the button that is clicked. ExpectedPage is one step from Page in that direction,
    // however many clicks follow.
    struct TCase
    {
        const char *Name;
        int Page;
        bool Next;
        int Clicks;
        int ExpectedPage;
    };
    const TCase cases[] = {
        {"next double", wpNotes, true, 2, wpPrepareUpdate},
        {"next triple", wpNotes, true, 3, wpPrepareUpdate},
        {"prev double", wpPrepareUpdate, false, 2, wpNotes},
        {"prev triple", wpPrepareUpdate, false, 3, wpNotes},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The rounds share one form, so the state and the fields are set again each time; the
        // round before may have moved the page.
        ConfirmEarlierPages();
        // A folder typed on an earlier visit of the prepare page.
        Form().PagePrepareUpdate->edUpdateFolder->setText(Out);
        OpenPage(c.Page);
        // Waits longer than a double click may take, so that the first click below stands alone
        // and is not taken for the rest of the round before.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QPushButton *button = c.Next ? Form().btNext : Form().btPrev;
        for (int i = 0; i < c.Clicks; ++i) {
            if (i > 0)
                QTest::qWait(50);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Work that a click merely queued has to run before the checks, or a late step would go
        // unseen.
        QApplication::processEvents();
        EXPECT_EQ(Form().CurrentPage(), c.ExpectedPage);
        EXPECT_TRUE(IsFolderEmpty(Out)) << "no prepare run reached the output folder";
        EXPECT_TRUE(Form().State().UpdateDescriptor.Script.isEmpty());
        EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join(QLatin1Char('|')).toStdString();
        Prompt.ClearRecorded();
    }
}

// Covers both refusals that must come before the generator starts. A run into a folder with old
// files could not tell them from its own payloads.
TEST_F(PreparePages, ANonEmptyOutputFolderIsRefusedBeforeTheGeneratorRuns)
{
    WriteBytes(Out + QStringLiteral("/left-over.zip"), "old");
    PrepareInto(Out);
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Folder \"") + Out + QStringLiteral("\" is not empty")});
    EXPECT_EQ(Form().CurrentPage(), wpPrepareUpdate);
    EXPECT_TRUE(Form().InvalidValues.HasFrame(Form().PagePrepareUpdate->edUpdateFolder));
    // The generator never saw the template: no element was processed, nothing was written.
    const TScript &script = Form().State().Template;
    // An element that the generator had touched would carry a result, so sprUnknown throughout
    // shows that the check came first.
    for (int i = 0; i < script.Count(); ++i)
        EXPECT_EQ(script.GetItem(i)->ProcessingResult, sprUnknown) << i;
    EXPECT_EQ(QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("left-over.zip")});

    // The field is simply filled with another path and "Next" pressed again: the page works on the
    // current text and not on the folder it refused before.
    Prompt.ClearRecorded();
    const QString missing = Work.filePath(QStringLiteral("missing"));
    Form().PagePrepareUpdate->edUpdateFolder->setText(missing);
    Form().btNextClick();
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Folder \"") + missing + QStringLiteral("\" is not accessible")});
}

// Follows one good run to its end: the payloads, the descriptor in memory and in the file, the
// settings, and what the sign page shows. The page is checked right after the call, so "Next"
// returns when the run is over, yet the event loop has to be served meanwhile, which is what the
// probe measures.
TEST_F(PreparePages, PreparingStoresThePayloadsWritesScriptAndOpensTheSignPageWithoutStalls)
{
    TLatencyProbe probe;
    probe.Start();
    PrepareInto(Out);
    probe.Stop();
    EXPECT_LE(probe.WorstStallMs(), testsupport::AllowedStallMs)
        << "raw " << probe.RawWorstStallMs() << " ms";
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join('\n').toStdString();
    ASSERT_EQ(Form().CurrentPage(), wpSignScript);

    TWizardState &state = Form().State();
    const TUpdateDescriptor &d = state.UpdateDescriptor;
    // Here the macro is expanded and the description trimmed, unlike in the settings, which hold
    // the text as typed.
    EXPECT_EQ(d.UpdateName, QStringLiteral("Client Client"));
    EXPECT_EQ(d.UpdateDesc, QStringLiteral("Fixes"));
    EXPECT_EQ(state.Settings.UpdateFolder, Out);
    EXPECT_EQ(state.Settings.UpdateDescriptorFile, Out + QStringLiteral("/script"));
    // The text in memory and the file have just been written as one, so nothing is waiting to be
    // saved.
    EXPECT_FALSE(state.UpdateDescriptorModified);
    EXPECT_EQ(ReadBytes(Out + QStringLiteral("/script")), d.Script);
    // Loading another descriptor is off after a prepare run, since the page belongs to the update
    // just made.
    EXPECT_FALSE(Form().PageSignScript->btUpdateScriptLoad->isEnabled());
    EXPECT_EQ(Form().PageSignScript->edUpdateScriptFileName->text(), Out + QStringLiteral("/script"));
    EXPECT_TRUE(Form().LabelInfo->text().startsWith(QStringLiteral("Client Client\n")));
    // A new descriptor has no signature yet, and the page's report says so from the start.
    EXPECT_TRUE(
        Form().PageSignScript->MemoScript->toPlainText().contains(QStringLiteral("SIGNATURES ERROR")));
    EXPECT_TRUE(Form().btBottomUpdateScriptSign->isVisible());

    // Python's hashlib and zipfile agree with the descriptor and the source tree.
    QList<TPayloadEntry> entries;
    // The names are copied before their backslashes are turned round, so the descriptor keeps its
    // own spelling.
    for (int i = 0; i < d.FilesList.Count(); ++i) {
        const TSrcFileInfo *info = d.FilesList.GetItem(i);
        entries.append({QString(info->FileName).replace(u'\\', u'/'), info->Size, info->Hash});
    }
    // "script" is named as the one file in the folder that is no payload. An empty answer means
    // that no difference was found.
    EXPECT_EQ(PythonPayloadsCheck(Out, Source, entries, {QStringLiteral("script")}), QString());
}

// The second click of a double click on "Next" comes while the prepare run of the first one still runs: it
// is ignored, so the output folder is filled once and no second run finds it "not empty".
TEST_F(PreparePages, ADoubleClickOnNextPreparesOnce)
{
    ConfirmEarlierPages();
    OpenPage(wpPrepareUpdate);
    Form().PagePrepareUpdate->edUpdateFolder->setText(Out);
    // Both clicks are done when this returns, so the lines after it look at the end of the run and
    // not at its middle.
    EXPECT_EQ(DoubleClickNext(), wpPrepareUpdate);
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join('\n').toStdString();
    EXPECT_EQ(Form().CurrentPage(), wpSignScript);
    const TUpdateDescriptor &d = Form().State().UpdateDescriptor;
    EXPECT_EQ(ReadBytes(Out + QStringLiteral("/script")), d.Script);
    // The folder holds what one run wrote: "script" and the payloads the descriptor names.
    int files = 0;
    // Counts files at any depth, hidden ones too, so a payload in a subfolder or a leftover
    // temporary file would change the number.
    for (QDirIterator it(Out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();
         it.next())
        ++files;
    EXPECT_EQ(files, d.FilesList.Count() + 1);
}

// The descriptor is a text of the single-byte code page: a name it cannot write is refused, never replaced
// by question marks, and nothing is written to the output folder.
TEST_F(PreparePages, ANameTheCodePageCannotWriteStaysOnThePage)
{
    // The test starts on the prepare page, past the name page and its own check of characters.
    // That way the check mark reaches the prepare run, which has to refuse it by itself.
    ConfirmEarlierPages();
    Form().State().Settings.UpdateName = QStringLiteral("Client \u2713");
    Form().PageNotes->edUpdateName->setText(Form().State().Settings.UpdateName);
    OpenPage(wpPrepareUpdate);
    Form().PagePrepareUpdate->edUpdateFolder->setText(Out);
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpPrepareUpdate);
    ASSERT_EQ(Prompt.Texts(mtError).size(), 1);
    // Just a part of the message is compared; the full wording is covered by the name page's test.
    EXPECT_TRUE(Prompt.Texts(mtError)[0].contains(QStringLiteral("cannot write")))
        << Prompt.Texts(mtError)[0].toStdString();
    EXPECT_TRUE(IsFolderEmpty(Out));
    EXPECT_TRUE(Form().State().UpdateDescriptor.Script.isEmpty());
}

// The name and description are checked where they are typed: leaving the name page names the field and
// the character, frames the field, and the settings keep what they had.
TEST_F(PreparePages, TheNamePageRefusesCharactersTheDescriptorCannotCarry)
{
    // Label names the round in a failure. DescFramed tells which of the two fields must be framed:
    // the description if true, the name if false.
    struct TCase
    {
        const char *Label;
        QString Name;
        QString Desc;
        QString SrcFolder; // empty: the fixture's
        QString Error;     // empty: accepted
        bool DescFramed;
    };
    // The common end of the messages. The last case adds a hint to it, since there the typed text
    // is fine and the character comes from the folder's name.
    const QString tail =
        QStringLiteral(", which the code page WINDOWS-1250 of the update descriptor cannot write");
    // The first case stays within the code page, which has the Slovak and Hungarian letters and
    // the euro sign. The emoji takes two UTF-16 units and must be reported as one character,
    // U+1F600. In the fourth case both fields are wrong, and the name's error comes first. In the
    // last one the name is plain ASCII until %SRC_DIR% brings in the check mark.
    const TCase cases[] = {
        {"CentralEuropeanLettersAndTheEuroSign",
         QStringLiteral("Oprava \u013E\u0161\u010D\u0165\u017E \u20AC"),
         QStringLiteral("Z\u00E1plata \u0151\u0171"), QString(), QString(), false},
        {"CheckMarkInTheName", QStringLiteral("Client \u2713 %SRC_DIR%"), QStringLiteral("Fixes"), QString(),
         QStringLiteral("Update name contains the character \"\u2713\" (U+2713)") + tail, false},
        {"EmojiInTheDescription", QStringLiteral("Client"), QStringLiteral("Fixes\r\nand \U0001F600 more"),
         QString(),
         QStringLiteral("Update description contains the character \"\U0001F600\" (U+1F600)") + tail, true},
        {"TheNameIsCheckedBeforeTheDescription", QStringLiteral("\u65E5"), QStringLiteral("\u6708"),
         QString(), QStringLiteral("Update name contains the character \"\u65E5\" (U+65E5)") + tail, false},
        {"AMacroBringsTheCharacterFromTheSourceFolder", QStringLiteral("Client %SRC_DIR%"), QString(),
         QStringLiteral("/work/Release \u2713"),
         QStringLiteral("Update name contains the character \"\u2713\" (U+2713)") + tail +
             QStringLiteral("; it comes from the name of a folder that a macro of the name stands for"),
         false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        ConfirmEarlierPages();
        // Replaces the fixture's folder in the settings after they were filled, because the macro
        // is expanded from there.
        if (!c.SrcFolder.isEmpty())
            Form().State().Settings.SrcFolder = c.SrcFolder;
        // This is the name the fixture put in, so a refused round must leave it in place and not
        // the text just typed.
        const QString nameBefore = Form().State().Settings.UpdateName;
        OpenPage(wpNotes);
        Prompt.ClearRecorded();
        Form().PageNotes->edUpdateName->setText(c.Name);
        Form().PageNotes->MemoUpdateDescription->setPlainText(c.Desc);
        Form().btNextClick();
        if (c.Error.isEmpty()) {
            EXPECT_EQ(Prompt.Texts(mtError), QStringList());
            EXPECT_EQ(Form().CurrentPage(), wpPrepareUpdate);
            EXPECT_EQ(Form().State().Settings.UpdateName, c.Name);
            continue;
        }
        EXPECT_EQ(Prompt.Texts(mtError), QStringList{c.Error});
        EXPECT_EQ(Form().CurrentPage(), wpNotes);
        EXPECT_EQ(Form().State().Settings.UpdateName, nameBefore);
        // Exactly one of the two fields is framed, so the operator is led to the one to mend.
        EXPECT_EQ(Form().InvalidValues.HasFrame(Form().PageNotes->MemoUpdateDescription), c.DescFramed);
        EXPECT_EQ(Form().InvalidValues.HasFrame(Form().PageNotes->edUpdateName), !c.DescFramed);
        EXPECT_TRUE(IsFolderEmpty(Out));
        // Mending the field takes its frame away.
        if (c.DescFramed)
            Form().PageNotes->MemoUpdateDescription->setPlainText(QStringLiteral("Fixes"));
        else
            Form().PageNotes->edUpdateName->setText(QStringLiteral("Client"));
        EXPECT_FALSE(Form().InvalidValues.HasFrame(Form().PageNotes->MemoUpdateDescription));
        EXPECT_FALSE(Form().InvalidValues.HasFrame(Form().PageNotes->edUpdateName));
    }
}

TEST_F(PreparePages, TheFolderListsOfThePagesShowGridLines)
{
    for (const TShellListView *list :
         {Form().PageSource->SourceShellListView, Form().PagePrepareUpdate->UpdateShellListView,
          Form().PageFolderForUpload->PreparedUpdateShellListView})
        EXPECT_TRUE(list->GridLines()) << list->objectName().toStdString();
}

// A run that fails after it stored payloads (here a payload's name that the descriptor cannot carry)
// leaves them in the output folder; the views show them at once, so that "Clear Folder Content" can go.
TEST_F(PreparePages, AFailedRunShowsWhatItLeftInTheOutputFolder)
{
    // The check mark is now in the name of a source file, below a folder the template takes. The
    // update's own name is fine, so the run starts and stores payloads before it fails on the
    // name.
    WriteBytes(Source + QStringLiteral("/bin/lang/\u2713.txt"), "check\r\n");
    PrepareInto(Out);
    EXPECT_EQ(Form().CurrentPage(), wpPrepareUpdate);
    ASSERT_EQ(Prompt.Texts(mtError).size(), 1);
    EXPECT_TRUE(Prompt.Texts(mtError)[0].contains(QStringLiteral("cannot write")))
        << Prompt.Texts(mtError)[0].toStdString();
    // The descriptor is written after the payloads, so a run that breaks off leaves some of them
    // but no "script".
    const QStringList left = QDir(Out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_FALSE(left.isEmpty());
    EXPECT_FALSE(left.contains(QStringLiteral("script")));

    TPrepareUpdatePage *page = Form().PagePrepareUpdate;
    // The list must already show the output folder with what is in it, although nothing was
    // clicked since the run. The count is compared with all entries on disk, files as well as
    // folders.
    ASSERT_NE(page->UpdateShellListView->RootFolder(), nullptr);
    EXPECT_EQ(page->UpdateShellListView->RootFolder()->PathName(), Out);
    EXPECT_EQ(page->UpdateShellListView->FolderCount(), left.size());
    // A folder with something in it can be cleared but not deleted; the two commands exclude each
    // other.
    EXPECT_TRUE(page->btUpdateFolderClear->isEnabled());
    EXPECT_FALSE(page->btUpdateFolderDelete->isEnabled());

    // The answer has to be queued before the click, because the question is asked and answered
    // inside it.
    Prompt.AnswerMessage(mrYes);
    page->btUpdateFolderClear->click();
    EXPECT_TRUE(IsFolderEmpty(Out));
    EXPECT_EQ(page->UpdateShellListView->FolderCount(), 0);
}

// The template is valid but matches no file of the product tree. The wizard stays on the prepare
// page, while the frame sits on the source page's field, since that folder is what the operator
// probably has to change.
TEST_F(PreparePages, ATemplateThatFindsNothingStaysWithTheSourceFolderFramed)
{
    ConfirmEarlierPages();
    TScript &script = Form().State().Template;
    script.Clear();
    AddCopyCommand(&script, QStringLiteral("docs\\*.pdf"), QStringLiteral("docs"));
    OpenPage(wpPrepareUpdate);
    Form().PagePrepareUpdate->edUpdateFolder->setText(Out);
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpPrepareUpdate);
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral(
                  "The update template found no files in the specified folder to include to the update.")});
    EXPECT_TRUE(Form().InvalidValues.HasFrame(Form().PageSource->edSourceFolder));
}

TEST_F(PreparePages, AFailingTemplateElementSendsTheOperatorBackToTheTemplate)
{
    ConfirmEarlierPages();
    // The path leads out of the source folder, which makes the element fail. It is added behind
    // the good ones, so the last item is the one to be reported.
    AddCopyCommand(&Form().State().Template, QStringLiteral("..\\outside.txt"), QString());
    const TElement *failing = Form().State().Template.GetItem(Form().State().Template.Count() - 1);
    OpenPage(wpPrepareUpdate);
    Form().PagePrepareUpdate->edUpdateFolder->setText(Out);
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpTemplate);
    ASSERT_EQ(Prompt.Texts(mtError).size(), 1);
    EXPECT_TRUE(Form().InvalidValues.HasFrame(Form().PageTemplate->TemplateDrawGrid));
    // Comparing the element itself, and not a row number, shows that the grid stands on the one
    // that failed.
    EXPECT_EQ(Form().PageTemplate->TemplateDrawGrid->CurrentElement(), failing);
}

// The name breaks no rule of the dialog, so the refusal comes from the file system when the folder
// is made or renamed. The message must pass on that reason, and the field must stay on the folder
// that still exists.
TEST_F(PreparePages, AFolderThatCannotBeCreatedOrRenamedSaysWhy)
{
    OpenPage(wpPrepareUpdate);
    TPrepareUpdatePage *page = Form().PagePrepareUpdate;
    page->edUpdateFolder->setText(Out);
    // Lets the reactions to the new text finish first, so that the commands work on this folder.
    QApplication::processEvents();
    const QString longName(300, QLatin1Char('n'));

    Prompt.AnswerInput({longName});
    page->btUpdateFolderCreateClick();
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Folder \"") + Out + u'/' + longName +
                          QStringLiteral("\" can't be created\r\nFile name too long")});
    EXPECT_TRUE(IsFolderEmpty(Out));
    EXPECT_EQ(page->edUpdateFolder->text(), Out);

    // The folder is made directly on disk, so the rename is the one command under test from here
    // on.
    const QString folder = Out + QStringLiteral("/short");
    ASSERT_TRUE(QDir().mkpath(folder));
    page->edUpdateFolder->setText(folder);
    QApplication::processEvents();
    Prompt.ClearRecorded();
    Prompt.AnswerInput({longName});
    page->btUpdateFolderRenameClick();
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Folder \"") + folder + QStringLiteral("\" can't be renamed to \"") +
                          Out + u'/' + longName + QStringLiteral("\"\r\nFile name too long")});
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_EQ(page->edUpdateFolder->text(), folder);
}

TEST_F(PreparePages, FolderCommandsCreateRenameDeleteAndClearThroughTheirDialogs)
{
    OpenPage(wpPrepareUpdate);
    TPrepareUpdatePage *page = Form().PagePrepareUpdate;
    page->edUpdateFolder->setText(Out);
    QApplication::processEvents();

    // Both texts answer one dialog: "a:b" is refused with a message, the dialog stays open and
    // takes the second. Hence one recorded input and one error below.
    Prompt.AnswerInput({QStringLiteral("a:b"), QStringLiteral("./level1/level2")});
    page->btUpdateFolderCreateClick();
    ASSERT_EQ(Prompt.Inputs().size(), 1u);
    EXPECT_EQ(Prompt.Inputs()[0].Caption, QStringLiteral("New folder"));
    EXPECT_EQ(Prompt.Inputs()[0].Note, QStringLiteral("\\b1Create new subfolder of\\b0\r\n\r\n") + Out);
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Invalid character : found in new folder name")});
    const QString made = Out + QStringLiteral("/level1/level2");
    EXPECT_TRUE(FolderExists(made));
    // The field follows to the innermost new folder, so the commands now apply to level2. It is
    // empty, which allows deleting and leaves nothing to clear.
    EXPECT_EQ(page->edUpdateFolder->text(), made);
    EXPECT_TRUE(page->btUpdateFolderDelete->isEnabled());
    EXPECT_FALSE(page->btUpdateFolderClear->isEnabled());
    EXPECT_EQ(Form().State().ValidToPage, -1);

    Prompt.ClearRecorded();
    // The dialog opens with the present name in it. Confirming that name unchanged is refused,
    // since the folder itself already bears it.
    Prompt.AnswerInput({QStringLiteral("level2"), QStringLiteral("renamed")});
    page->btUpdateFolderRenameClick();
    EXPECT_EQ(Prompt.Inputs()[0].Value, QStringLiteral("level2"));
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Folder (file) \"") + made + QStringLiteral("\" already exists")});
    const QString renamed = Out + QStringLiteral("/level1/renamed");
    EXPECT_TRUE(FolderExists(renamed));
    EXPECT_EQ(page->edUpdateFolder->text(), renamed);

    Prompt.ClearRecorded();
    Prompt.AnswerMessage(mrYes);
    page->btUpdateFolderDeleteClick();
    EXPECT_EQ(Prompt.Texts(mtConfirmation),
              QStringList{QStringLiteral("Are you sure to DELETE folder\r\n\r\n\"") + renamed +
                          QStringLiteral("\" ?")});
    EXPECT_FALSE(QFileInfo::exists(renamed));
    // With its folder gone the field moves up to the parent, which still exists.
    EXPECT_EQ(page->edUpdateFolder->text(), Out + QStringLiteral("/level1"));

    Prompt.ClearRecorded();
    WriteBytes(Out + QStringLiteral("/level1/x.zip"), "x");
    QString Ignored;
    // This time the folder is chosen in the tree and not typed, and the field has to follow.
    SelectShellTreePath(page->UpdateShellTreeView, Out, Ignored);
    EXPECT_EQ(page->edUpdateFolder->text(), Out);
    EXPECT_TRUE(page->btUpdateFolderClear->isEnabled());
    // The first answer is no, which must leave the files alone; the same command with yes then
    // empties the folder, including level1 and the file in it.
    Prompt.AnswerMessage(mrNo);
    page->btUpdateFolderClearClick();
    EXPECT_TRUE(QFile::exists(Out + QStringLiteral("/level1/x.zip")));
    Prompt.AnswerMessage(mrYes);
    page->btUpdateFolderClearClick();
    EXPECT_TRUE(IsFolderEmpty(Out));
    EXPECT_EQ(Prompt.Texts(mtConfirmation).last(),
              QStringLiteral("Are you sure to DELETE CONTENT of folder\r\n\r\n\"") + Out +
                  QStringLiteral("\" ?"));
}

// The path is given twice, first plain and then in quotes. Cancelling the offer to create the
// folder leads back to the input, and the second round accepts it, so there are two warnings.
TEST_F(PreparePages, EditPathOffersToCreateAMissingFolder)
{
    OpenPage(wpPrepareUpdate);
    TPrepareUpdatePage *page = Form().PagePrepareUpdate;
    page->edUpdateFolder->setText(Out);
    const QString fresh = Work.filePath(QStringLiteral("fresh/upd"));
    Prompt.AnswerInput({fresh, QStringLiteral("\"") + fresh + QStringLiteral("\"")});
    Prompt.AnswerMessage(mrCancel);
    Prompt.AnswerMessage(mrYes);
    page->btUpdateFolderDlgClick();
    EXPECT_EQ(Prompt.Inputs()[0].Caption, QStringLiteral("Folder for compressed update files"));
    EXPECT_EQ(Prompt.Texts(mtWarning).size(), 2);
    // The dialog's path has a slash at its end, which the question quotes; the field below shows
    // the same folder without it.
    EXPECT_EQ(Prompt.Texts(mtWarning)[0],
              QStringLiteral("The specified folder \"") + fresh +
                  QStringLiteral("/\" does not exist.\r\n\r\nDo you want create this folder?"));
    EXPECT_TRUE(FolderExists(fresh));
    EXPECT_EQ(page->edUpdateFolder->text(), fresh);
}

// The road from the prepare page to the server page: no signature wanted, then one changed byte in a payload
// stops the summary page, naming the file; the file as prepared lets it pass.
TEST_F(PreparePages, TheSummaryPageChecksEveryPayloadAgainstTheDescriptor)
{
    PrepareInto(Out);
    ASSERT_EQ(Form().CurrentPage(), wpSignScript);
    // Declines to sign. With no signature in the descriptor this question is the one thing between
    // the sign page and the summary page.
    Prompt.AnswerMessage(mrNo);
    Form().btNextClick();
    EXPECT_EQ(Prompt.Texts(mtWarning),
              QStringList{
                  QStringLiteral("Update descriptor has no signatures.\r\nDo you want add signature now?")});
    ASSERT_EQ(Form().CurrentPage(), wpFolderForUpload);
    TFolderForUploadPage *summary = Form().PageFolderForUpload;
    EXPECT_EQ(summary->edPreparedUpdateFolder->text(), Out);

    const QString payload = Payload(1);
    const QByteArray original = ReadBytes(payload);
    QByteArray changed = original;
    // Flips one bit near the end and leaves the length alone, so comparing file sizes would not
    // notice it; just a check of the content can.
    changed[changed.size() - 3] = char(changed[changed.size() - 3] ^ 0x20);
    WriteBytes(payload, changed);
    Prompt.ClearRecorded();
    TLatencyProbe probe;
    probe.Start();
    Form().btNextClick();
    probe.Stop();
    EXPECT_LE(probe.WorstStallMs(), testsupport::AllowedStallMs)
        << "raw " << probe.RawWorstStallMs() << " ms";
    EXPECT_EQ(Form().CurrentPage(), wpFolderForUpload);
    ASSERT_EQ(Prompt.Texts(mtError).size(), 1);
    EXPECT_TRUE(Prompt.Texts(mtError)[0].startsWith(payload + QStringLiteral(" : ")))
        << Prompt.Texts(mtError)[0].toStdString();
    EXPECT_TRUE(Form().InvalidValues.HasFrame(summary->edPreparedUpdateFolder));
    // The folder enters the settings when the check has passed, not when it was typed.
    EXPECT_TRUE(Form().State().Settings.PreparedUpdateFolder.isEmpty());

    // The original bytes are put back and "Next" is pressed again without touching the page: the
    // files have to be read afresh, not judged by the earlier result.
    WriteBytes(payload, original);
    Prompt.ClearRecorded();
    Form().btNextClick();
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join('\n').toStdString();
    EXPECT_EQ(Form().CurrentPage(), wpQXServer);
    EXPECT_EQ(Form().State().Settings.PreparedUpdateFolder, Out);
}

TEST_F(PreparePages, AMissingPreparedFolderIsNotAccessible)
{
    OpenPage(wpFolderForUpload, wpSignScript);
    // The folder was never made, so the page stops at the folder and does not get as far as its
    // payloads. A blank field, tried next, has its own message.
    const QString missing = Work.filePath(QStringLiteral("gone"));
    Form().PageFolderForUpload->edPreparedUpdateFolder->setText(missing);
    Form().btNextClick();
    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList{QStringLiteral("Folder \"") + missing + QStringLiteral("\" is not accessible")});
    Form().PageFolderForUpload->edPreparedUpdateFolder->setText(QStringLiteral(" "));
    Form().btNextClick();
    EXPECT_EQ(Prompt.Texts(mtError).last(),
              QStringLiteral("Folder with prepared update for upload is not specified"));
}

// A signature added on the page with a key the product server lists: the report says it is valid there, the
// descriptor must be saved again, and openssl verifies the signature over the signed part.
TEST_F(PreparePages, ASignatureAddedOnThePageIsVerifiedByTheServerAndByOpenssl)
{
    // The key exists just for this test. Its public half is listed on the local test server, which
    // is what lets the page's report call the signature valid.
    TScKey key;
    QString error;
    ASSERT_TRUE(key.Generate(2048, error));
    TTestProductServer server;
    ASSERT_TRUE(server.Start({{"Operator", key.ExportOpenSshPublicLine(QStringLiteral("op"))}}, 1, error))
        << error.toStdString();
    PrepareInto(Out);
    ASSERT_EQ(Form().CurrentPage(), wpSignScript);
    TWizardState &state = Form().State();
    state.Settings.QXServer = server.Settings();
    state.Settings.DlgKeysFolder = Work.path();
    // Kept for two later checks: signing must append to this text and not alter it, and removing
    // the signatures must bring it back byte for byte.
    const QByteArray unsigned_ = state.UpdateDescriptor.Script;

    // Set before the click that opens the dialog, since the function runs while the dialog is
    // open. It first checks what the dialog was given, then loads a key and signs.
    Prompt.OnDialog<TSignatureDlgForm>([&](TSignatureDlgForm &ADialog) {
        EXPECT_EQ(ADialog.Logic.KeysFolder, Work.path());
        EXPECT_EQ(ADialog.Logic.QXServer.Server, server.Address());
        ADialog.Logic.Key = std::make_unique<TScKey>();
        QString error;
        // The key goes through the encrypted PuTTY format and back, as a key file chosen by the
        // operator would, but from memory and not from disk.
        const QByteArray ppk = [&] {
            QByteArray out;
            key.ExportPuttyPrivate(QStringLiteral("Abcdefg1!"), QStringLiteral("op"), out, error);
            return out;
        }();
        ADialog.Logic.ImportKeyFromBytes(ppk, QStringLiteral("Abcdefg1!"), error);
        ADialog.Logic.FinishLoad(Work.filePath(QStringLiteral("op.ppk")), error);
        // The dialog changes its folder of keys so that the test can see the new value arrive in
        // the settings afterwards.
        ADialog.Logic.KeysFolder = Work.filePath(QStringLiteral("keys"));
        ADialog.btSignClick();
        return ADialog.result();
    });
    Form().btBottomUpdateScriptSign->click();
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join('\n').toStdString();
    const TUpdateDescriptor &d = state.UpdateDescriptor;
    ASSERT_EQ(d.Signatures.size(), 1u);
    EXPECT_TRUE(state.UpdateDescriptorModified);
    EXPECT_EQ(state.Settings.DlgKeysFolder, Work.filePath(QStringLiteral("keys")));
    // The signature is added behind the existing text, which stays as it was; otherwise the signed
    // bytes would change with each new signature.
    EXPECT_TRUE(d.Script.startsWith(unsigned_));
    EXPECT_TRUE(Form().PageSignScript->btUpdateScriptRemoveSignatures->isEnabled());
    const QString memo = Form().PageSignScript->MemoScript->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("All signatures are valid on server ") + server.Address()))
        << memo.toStdString();

    // openssl over the signed part, its update hash computed here by Qt's digests.
    const QByteArray signedPart = d.Script.left(d.SignedSize);
    // What is signed is the SHA-512 digest of the signed part followed by its 16-byte MD5. The 64
    // bytes of that digest are handed to openssl as a ready hash, which it does not hash again.
    QCryptographicHash sha(QCryptographicHash::Sha512);
    sha.addData(signedPart);
    sha.addData(QCryptographicHash::hash(signedPart, QCryptographicHash::Md5));
    WriteBytes(Work.filePath(QStringLiteral("hash.bin")), sha.result());
    WriteBytes(Work.filePath(QStringLiteral("sig.bin")),
               QByteArray::fromBase64(d.Signatures[0].SignatureB64));
    WriteBytes(Work.filePath(QStringLiteral("op.pub")), key.ExportOpenSshPublicLine(QStringLiteral("op")));
    QProcess keygen;
    // Turns the OpenSSH public key line into a PEM file, the form in which openssl can read the
    // key.
    keygen.start(QStringLiteral("ssh-keygen"),
                 {"-e", "-m", "PKCS8", "-f", Work.filePath(QStringLiteral("op.pub"))});
    ASSERT_TRUE(keygen.waitForFinished(60000));
    WriteBytes(Work.filePath(QStringLiteral("op.pem")), keygen.readAllStandardOutput());
    QByteArray out;
    EXPECT_TRUE(RunOpenSsl({"pkeyutl", "-verify", "-pubin", "-inkey", Work.filePath(QStringLiteral("op.pem")),
                            "-in", Work.filePath(QStringLiteral("hash.bin")), "-sigfile",
                            Work.filePath(QStringLiteral("sig.bin")), "-pkeyopt", "digest:sha512"},
                           QByteArray(), out, error))
        << error.toStdString();
    EXPECT_TRUE(out.contains("Signature Verified Successfully")) << out.toStdString();

    // Leaving saves the signed descriptor into its file first.
    Prompt.ClearRecorded();
    // The descriptor in memory is newer than its file, so "Next" writes it before the page
    // changes, and the message names that file.
    Form().btNextClick();
    EXPECT_EQ(Prompt.Texts(mtInformation),
              QStringList{QStringLiteral("Autoupdate descriptor was saved to file \"") + Out +
                          QStringLiteral("/script\"")});
    EXPECT_EQ(ReadBytes(Out + QStringLiteral("/script")), d.Script);
    EXPECT_EQ(Form().CurrentPage(), wpFolderForUpload);

    // "Remove all signatures" after going back gives the unsigned text again.
    Form().btPrevClick();
    Prompt.ClearRecorded();
    // The answer waits for the question that removing the signatures asks. As d refers to the
    // descriptor in the form's state, the comparison further down sees the text after the removal.
    Prompt.AnswerMessage(mrYes);
    Form().PageSignScript->btUpdateScriptRemoveSignaturesClick();
    EXPECT_EQ(Prompt.Texts(mtConfirmation),
              QStringList{QStringLiteral("Are you sure to REMOVE 1 signatures?")});
    EXPECT_EQ(d.Script, unsigned_);
    EXPECT_EQ(Form().State().ValidToPage, wpSignScript);
}

TEST_F(PreparePages, LoadAndSaveOfTheSignPageGoThroughTheirDialogs)
{
    const QByteArray text = GenerateDescriptor(Source, Out);
    WriteBytes(Work.filePath(QStringLiteral("given/script")), text);
    // Makes the sign page the first one allowed, and the form moves there at once. In this mode a
    // descriptor made elsewhere can be loaded, while after a prepare run the button is off.
    Form().SetMinAllowedPage(wpSignScript);
    ASSERT_EQ(Form().CurrentPage(), wpSignScript);
    TSignScriptPage *page = Form().PageSignScript;
    EXPECT_TRUE(page->btUpdateScriptLoad->isEnabled());
    Prompt.AnswerFile(Work.filePath(QStringLiteral("given/script")));
    page->btUpdateScriptLoadClick();
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join('\n').toStdString();
    EXPECT_EQ(
        Prompt.FileRequests()[0].Filter,
        QStringLiteral(
            "QX Auto Update Descriptor script (script)|script|QX Auto Update Descriptor file (*.*)|*.*"));
    EXPECT_EQ(Form().State().UpdateDescriptor.Script, text);
    EXPECT_FALSE(Form().State().UpdateDescriptorModified);
    EXPECT_EQ(page->edUpdateScriptFileName->text(), Work.filePath(QStringLiteral("given/script")));
    EXPECT_TRUE(Form().LabelInfo->text().startsWith(QStringLiteral("Release 7\n")));
    EXPECT_TRUE(page->MemoScript->toPlainText().contains(QStringLiteral("SIGNATURES ERROR\nNo signatures")));
    // Without signatures there is nothing to check, so the button is off. The click handler,
    // called directly further down, still answers with a warning.
    EXPECT_FALSE(page->btUpdateScriptCheckSign->isEnabled());

    Prompt.ClearRecorded();
    const QString copy = Work.filePath(QStringLiteral("copy/script"));
    QDir().mkpath(Work.filePath(QStringLiteral("copy")));
    Prompt.AnswerFile(copy);
    EXPECT_TRUE(page->btUpdateScriptSaveClick());
    EXPECT_EQ(Prompt.FileRequests()[0].Title, QStringLiteral("Save autoupdate descriptor"));
    // The dialog starts in the folder of the loaded file, not in the output folder.
    EXPECT_EQ(Prompt.FileRequests()[0].InitialDir, Work.filePath(QStringLiteral("given")));
    EXPECT_EQ(ReadBytes(copy), text);
    // After saving elsewhere the page belongs to the copy, so a later save starts from there.
    EXPECT_EQ(Form().State().Settings.UpdateDescriptorFile, copy);

    Prompt.ClearRecorded();
    page->btUpdateScriptCheckSignClick();
    EXPECT_EQ(Prompt.Texts(mtWarning), QStringList{QStringLiteral("Update script is not signed")});
}

TEST_F(PreparePages, AFailedLoadOfTheSignPageChangesNothingAndSaveStillWritesTheGoodDescriptor)
{
    const QString good = Work.filePath(QStringLiteral("given/script"));
    const QByteArray text = GenerateDescriptor(Source, Out);
    WriteBytes(good, text);
    Form().SetMinAllowedPage(wpSignScript);
    TSignScriptPage *page = Form().PageSignScript;
    Prompt.AnswerFile(good);
    page->btUpdateScriptLoadClick();
    ASSERT_EQ(Form().State().UpdateDescriptor.Script, text);
    // The label and the report are remembered as the good descriptor left them, and each failed
    // load is compared with these texts.
    const QString labelInfo = Form().LabelInfo->text();
    const QString report = page->MemoScript->toPlainText();

    // Content tells two cases apart that look alike: QByteArray("") is empty but not null and
    // makes a file of zero bytes, while QByteArray() is null and makes a folder. ErrorStart is set
    // just where the file cannot be opened; otherwise the message says that it is no descriptor.
    struct TBadFile
    {
        const char *Name;
        QByteArray Content; // null: a folder
        const char *ErrorStart;
    };
    const QString notADescriptor =
        QStringLiteral("File \"%1\" is not an update descriptor, nothing was loaded");
    // The picture's length is given as 16 because its bytes include zeros, at the first of which a
    // plain string would end.
    const TBadFile cases[] = {
        {"notes.txt", QByteArray("Release notes\r\nNothing else\r\n"), nullptr},
        {"empty", QByteArray(""), nullptr},
        {"picture.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), nullptr},
        {"folder", QByteArray(), "Can't open file \""},
    };
    for (const TBadFile &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString bad = Work.filePath(QStringLiteral("bad/") + QString::fromLatin1(c.Name));
        if (c.Content.isNull())
            ASSERT_TRUE(QDir().mkpath(bad));
        else
            WriteBytes(bad, c.Content);
        Prompt.ClearRecorded();
        Prompt.AnswerFile(bad);
        page->btUpdateScriptLoadClick();
        const QStringList errors = Prompt.Texts(mtError);
        ASSERT_EQ(errors.size(), 1);
        // Just the start of the message is compared, down to the line break, since the reason
        // behind it differs from file to file.
        const QString expectedStart = c.ErrorStart ? QString::fromLatin1(c.ErrorStart) + bad
                                                   : notADescriptor.arg(bad) + QStringLiteral("\r\n");
        EXPECT_TRUE(errors[0].startsWith(expectedStart)) << errors[0].toStdString();
        // The page shows the good descriptor under its own name, as before.
        EXPECT_EQ(Form().State().UpdateDescriptor.Script, text);
        EXPECT_EQ(page->edUpdateScriptFileName->text(), good);
        EXPECT_EQ(Form().State().Settings.UpdateDescriptorFile, good);
        EXPECT_FALSE(Form().State().UpdateDescriptorModified);
        EXPECT_EQ(Form().LabelInfo->text(), labelInfo);
        EXPECT_EQ(page->MemoScript->toPlainText(), report);
        // The good descriptor is still the one on the page, so saving and signing must stay
        // possible after the failure.
        EXPECT_TRUE(page->btUpdateScriptSave->isEnabled());
        EXPECT_TRUE(page->btUpdateScriptSign->isEnabled());
    }

    // "Save" over the descriptor's own file writes the good text.
    Prompt.ClearRecorded();
    // The file is written from the text in memory, so this would show a bad load that had slipped
    // into the state unseen.
    Prompt.AnswerFile(good);
    EXPECT_TRUE(page->btUpdateScriptSaveClick());
    EXPECT_EQ(ReadBytes(good), text);
}

// A descriptor named by the settings is shown even if it cannot be read, so that the operator sees
// the text. Saving or signing that text would give a wrong result a proper look, so both are off
// until a good one is loaded.
TEST_F(PreparePages, SaveAndSignatureAreOffWhileTheTextIsNotADescriptor)
{
    // Settings that name a damaged descriptor show its text with the reader's error.
    const QString damaged = Work.filePath(QStringLiteral("damaged/script"));
    WriteBytes(damaged, "Not a descriptor at all\r\n");
    Form().SetMinAllowedPage(wpSignScript);
    // The damaged file is put into the state and the controls alike, and the page is then opened
    // so that it reads the file.
    TSettings settings = Form().State().Settings;
    settings.UpdateDescriptorFile = damaged;
    Form().State().Settings = settings;
    Form().InitControlsBySettings(settings);
    OpenPage(wpSignScript, wpSignScript);
    TSignScriptPage *page = Form().PageSignScript;
    ASSERT_FALSE(Form().State().UpdateDescriptor.ErrorRefresh.isEmpty());
    EXPECT_FALSE(page->btUpdateScriptSave->isEnabled());
    EXPECT_FALSE(page->btUpdateScriptSign->isEnabled());
    EXPECT_FALSE(Form().btBottomUpdateScriptSign->isEnabled());
    // Even when called, neither opens its dialog nor writes.
    Prompt.ClearRecorded();
    // The handlers are called directly, as a disabled button would swallow a click. No file name
    // was queued, and an opened dialog would show up in the recorded requests.
    EXPECT_FALSE(page->btUpdateScriptSaveClick());
    page->btUpdateScriptSignClick();
    EXPECT_TRUE(Prompt.FileRequests().empty());
    EXPECT_TRUE(Prompt.Messages().empty());
    EXPECT_EQ(ReadBytes(damaged), QByteArray("Not a descriptor at all\r\n"));

    // A good descriptor loaded in its place turns both on again.
    const QString good = Work.filePath(QStringLiteral("given/script"));
    WriteBytes(good, GenerateDescriptor(Source, Out));
    Prompt.AnswerFile(good);
    page->btUpdateScriptLoadClick();
    EXPECT_TRUE(page->btUpdateScriptSave->isEnabled());
    EXPECT_TRUE(page->btUpdateScriptSign->isEnabled());
    EXPECT_TRUE(Form().btBottomUpdateScriptSign->isEnabled());
}

} // namespace

// ---- A prepare run that runs out of space

namespace {

// Gives the same random-looking bytes on each run, from a xorshift generator with a fixed start
// value. Deflate cannot shrink them, so the payload is about as big as the source. The start value
// must not be zero, or the output would be zeros alone.
QByteArray Incompressible(int ASize)
{
    QByteArray bytes;
    quint32 x = 2463534242u;
    while (bytes.size() < ASize) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.append(reinterpret_cast<const char *>(&x), 4);
    }
    // The loop adds four bytes at a time and may overshoot: for a size of 5 it makes 8, which are
    // cut back to 5.
    bytes.truncate(ASize);
    return bytes;
}

// Each row describes one moment at which the disk fills up, what failed there and what was
// finished before it.
struct TFullDiskCase
{
    const char *Name;
    // Source files in template order, one copy element each; the output folder is a 64 KiB disk.
    QList<QPair<QString, QByteArray>> Files;
    QString Failing;     // the payload whose write fails; "script" for the descriptor
    // Has to be in sorted order, since the folder's listing is sorted before the comparison.
    QStringList Written; // what the output folder holds afterwards
};
void PrintTo(const TFullDiskCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

// The line has 35 bytes, so this is 7000 bytes that shrink to a small part of that; several such
// payloads fit on the disk. It must stand above the table, which copies it while it is being
// initialised.
const QByteArray kSmallText = QByteArray("a line of text that deflates well\r\n").repeated(200);

// A payload of 200 KiB cannot fit into 64 KiB, whether it comes first, after three small ones or
// as a picture that is stored without packing and so keeps its name. The file that failed is not
// in the expected listing: half a payload must not stay. In the last case the payload fits
// exactly.
const TFullDiskCase kFullDiskCases[] = {
    {"FirstPayload",
     {{QStringLiteral("f1.txt"), Incompressible(200 * 1024)}, {QStringLiteral("f2.txt"), kSmallText}},
     QStringLiteral("f1.txt.zip"),
     {}},
    {"LaterPayload",
     {{QStringLiteral("f1.txt"), kSmallText},
      {QStringLiteral("f2.txt"), kSmallText},
      {QStringLiteral("f3.txt"), kSmallText},
      {QStringLiteral("f4.txt"), Incompressible(200 * 1024)}},
     QStringLiteral("f4.txt.zip"),
     {QStringLiteral("f1.txt.zip"), QStringLiteral("f2.txt.zip"), QStringLiteral("f3.txt.zip")}},
    {"StoredCopy",
     {{QStringLiteral("f1.txt"), kSmallText}, {QStringLiteral("big.png"), Incompressible(200 * 1024)}},
     QStringLiteral("big.png"),
     {QStringLiteral("f1.txt.zip")}},
    // The payloads take the whole disk, to the last page: the descriptor finds no room.
    {"Descriptor",
     {{QStringLiteral("all.png"), Incompressible(64 * 1024)}},
     QStringLiteral("script"),
     {QStringLiteral("all.png")}},
};

// PreparePages already is a test fixture, so just the parameter interface is added. Deriving from
// TestWithParam as well would bring in the test base class twice.
class PrepareFullDisk : public PreparePages, public ::testing::WithParamInterface<TFullDiskCase>
{
};

TEST_P(PrepareFullDisk, SaysWhichWriteFailedAndWhy)
{
    const TFullDiskCase &c = GetParam();
    testsupport::TTestMounts mounts;
    // The small disk is mounted over the output folder that SetUp made. The object holding the
    // mounts is local to the test and so goes before the fixture's temporary folder.
    const QString mounted = mounts.Tmpfs(Out, QStringLiteral("64k"));
    ASSERT_TRUE(mounted.isEmpty()) << mounted.toStdString();
    // The source files lie outside the mount, so that they take no room from the payloads.
    const QString source = Work.filePath(QStringLiteral("small"));
    ConfirmEarlierPages();
    TScript &script = Form().State().Template;
    // The product's template is replaced by one copy element for each file, in table order, so the
    // table decides which write meets the full disk.
    script.Clear();
    for (const auto &file : c.Files) {
        WriteBytes(source + u'/' + file.first, file.second);
        AddCopyCommand(&script, file.first, QString());
    }
    // The source folder has changed since the earlier pages were confirmed, so it is set in the
    // state and in the field again.
    Form().State().Settings.SrcFolder = source;
    Form().PageSource->edSourceFolder->setText(source);
    OpenPage(wpPrepareUpdate);
    Form().PagePrepareUpdate->edUpdateFolder->setText(Out);
    Form().btNextClick();

    // Hidden entries are listed too, so the remains of a write that broke off would be found under
    // a temporary name as well.
    QStringList written =
        QDir(Out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    written.sort();
    EXPECT_EQ(written, c.Written);
    ASSERT_EQ(Prompt.Texts(mtError).size(), 1) << Prompt.Texts().join('\n').toStdString();
    const QString shown = Prompt.Texts(mtError)[0];
    // Here the payloads are complete and the run counts as done, so the wizard goes on and the
    // message is about the file alone. The rest of the test deals with failed elements and does
    // not apply.
    if (c.Failing == u"script") {
        // The update is made; only its descriptor file is missing, and the sign page holds it.
        EXPECT_EQ(Form().CurrentPage(), wpSignScript);
        EXPECT_EQ(shown, QStringLiteral("Saving update descriptor to file \"") + Out +
                             QStringLiteral("/script\" fail\r\nNo space left on device"));
        return;
    }
    // Finds the element by its source file: "f4.txt.zip" loses its last four letters and gives
    // "f4.txt", while "big.png" is compared as it is. The cast holds because the template has
    // nothing but copy elements, added above.
    const TElement *failing = nullptr;
    for (int i = 0; i < script.Count(); ++i)
        if (static_cast<const TCmdCopyFile *>(script.GetItem(i))->SourceFullName ==
            c.Failing.left(c.Failing.endsWith(u".zip") ? c.Failing.size() - 4 : c.Failing.size()))
            failing = script.GetItem(i);
    ASSERT_NE(failing, nullptr);
    QString expected = QStringLiteral("Element \"") + failing->GetTextDescription() +
                       QStringLiteral("\" failed:\r\nCan't write file \"") + Out + u'/' + c.Failing +
                       QStringLiteral("\" : No space left on device");
    // The hint to clear the folder comes just when payloads were left in it. If the first write
    // fails, the folder is empty and the next try can start at once.
    if (!c.Written.isEmpty())
        expected +=
            QStringLiteral("\r\nThe output folder \"") + Out +
            QStringLiteral("\" holds part of the payload files and must be cleared before the next try.");
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Form().CurrentPage(), wpTemplate);
    EXPECT_EQ(Form().PageTemplate->TemplateDrawGrid->CurrentElement(), failing);
    // What stayed are whole payloads: each one a sound archive or the source's bytes.
    for (const QString &name : c.Written) {
        const QString payload = Out + u'/' + name;
        // unzip -t unpacks in memory and compares checksums, so an exit code of 0 means a complete
        // archive. A file that was stored without packing must equal its source byte for byte.
        if (name.endsWith(u".zip"))
            EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), payload}).ExitCode, 0)
                << name.toStdString();
        else
            EXPECT_EQ(ReadBytes(payload), ReadBytes(source + u'/' + name));
    }
}

INSTANTIATE_TEST_SUITE_P(PreparePages, PrepareFullDisk, ::testing::ValuesIn(kFullDiskCases),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

} // namespace
