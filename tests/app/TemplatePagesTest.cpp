// The template, original-files and check pages of the wizard, driven through the main form as the operator
// would: files and folders on disk, every box and dialog answered by the scripted prompt.
#include "ElidedLabel.h"
#include "FolderViews.h"
#include "GridSelection.h"
#include "LatencyProbe.h"
#include "MainFormFixture.h"
#include "ShellCtrls/ShellCtrls.h"
#include "TemplateGrid/TemplateGrid.h"
#include "TemplateScriptDlg.h"
#include "pages/SourcePageLogic.h"
#include "pages/TemplatePageLogic.h"
#include "script/TemplateFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::TLatencyProbe;

// One copy command per source mask; the target name, when given, makes a mask that finds several files
// fail.
QString CopyText(const QString &ASource, const QString &ATargetName = QString())
{
    QString text = QStringLiteral("[FILE]\r\nSourceFull;%1;\r\nTargetPath;bin;\r\n").arg(ASource);
    if (!ATargetName.isEmpty())
        text += QStringLiteral("TargetName;%1;\r\n").arg(ATargetName);
    return text + QStringLiteral("[END]\r\n");
}

QString TemplateText(const QString &ABody)
{
    return QString::fromLatin1(STemplateFileHeader) +
           QStringLiteral("\r\nID;0123456789ABCDEF0123456789ABCDEF;\r\nName;Client;\r\n") + ABody;
}

QString BlockText(const QString &AName, const QString &ABody)
{
    return QStringLiteral("[BLOCK]\r\nName;%1;\r\n").arg(AName) + ABody + QStringLiteral("[END]\r\n");
}

class TemplatePages : public testsupport::TMainFormFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        Source = Work.filePath(QStringLiteral("Client"));
        for (const char *name : {"app.exe", "readme.txt", "a.dat", "b.dat"})
            WriteFile(Source + QLatin1Char('/') + QLatin1String(name), "product bytes");
    }

    static void WriteFile(const QString &AName, const QByteArray &AData)
    {
        QDir().mkpath(QFileInfo(AName).path());
        QFile file(AName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(AData);
    }

    QString WriteTemplate(const QString &AName, const QString &AText)
    {
        const QString fileName = Work.filePath(AName);
        WriteFile(fileName, QByteArray("\xEF\xBB\xBF") + AText.toUtf8());
        return fileName;
    }

    // Loads the template through "Load" as the operator would.
    void LoadTemplate(const QString &AFileName)
    {
        Prompt.AnswerFile(AFileName);
        Form().PageTemplate->btTemplateLoad->click();
    }

    // The template loaded and the original files page current, its folder chosen.
    void OpenSourcePage(const QString &ATemplateText, const QString &AFolder)
    {
        const QString file = WriteTemplate(QStringLiteral("client.stf"), ATemplateText);
        OpenPage(wpTemplate);
        LoadTemplate(file);
        ASSERT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join(QLatin1Char('|')).toStdString();
        Form().btNextClick();
        ASSERT_EQ(Form().CurrentPage(), wpSource);
        Form().PageSource->edSourceFolder->setText(AFolder);
    }

    TTemplateGrid *TemplateGrid() { return Form().PageTemplate->TemplateDrawGrid; }
    TTemplateGrid *CheckGrid() { return Form().PageCheckTemplate->CheckTemplateDrawGrid; }
    bool Framed(QWidget *AControl) { return Form().InvalidValues.HasFrame(AControl); }

    QTemporaryDir Work;
    QString Source;
};

const QString TwoCopies =
    TemplateText(CopyText(QStringLiteral("app.exe")) + CopyText(QStringLiteral("*.txt")));

TEST_F(TemplatePages, LoadAcceptsOnlyTemplateFilesAndTellsWhyAFileCannotBeUsed)
{
    OpenPage(wpTemplate);
    const QString good = WriteTemplate(QStringLiteral("good.STF"), TwoCopies);
    const QString empty = WriteTemplate(QStringLiteral("empty.stf"), TemplateText(QString()));

    Prompt.AnswerFile(Work.filePath(QStringLiteral("notes.txt")));
    Form().PageTemplate->btTemplateLoad->click();
    Prompt.AnswerFile(Work.filePath(QStringLiteral("missing.stf")));
    Form().PageTemplate->btTemplateLoad->click();
    LoadTemplate(good);
    EXPECT_EQ(Form().State().Settings.TemplateFile, good);
    EXPECT_EQ(Form().PageTemplate->edTemplateFile->text(), good);
    EXPECT_EQ(TemplateGrid()->DisplayList().size(), 2);
    // An empty template is shown, but the settings keep naming the file that worked.
    LoadTemplate(empty);
    EXPECT_EQ(Form().State().Settings.TemplateFile, good);
    EXPECT_TRUE(TemplateGrid()->DisplayList().isEmpty());
    // A cancelled dialog changes nothing.
    Prompt.AnswerFile(QString());
    Form().PageTemplate->btTemplateLoad->click();

    EXPECT_EQ(Prompt.Texts(mtError),
              QStringList({QStringLiteral("Unsupported file format"),
                           QStringLiteral("Load template from file \"%1\" fail!\r\nFile not found")
                               .arg(Work.filePath(QStringLiteral("missing.stf"))),
                           QStringLiteral("Load template from file \"%1\" fail!\r\n%2")
                               .arg(empty, QString::fromLatin1(SElemNoCommands))}));
    ASSERT_EQ(Prompt.FileRequests().size(), 5u);
    const TFileDialogRequest &first = Prompt.FileRequests().front();
    EXPECT_EQ(first.Title, QStringLiteral("Select file with autoupdate template"));
    EXPECT_EQ(first.Filter, QStringLiteral("QX Auto Update Template file (*.stf)|*.stf|Any file (*.*)|*.*"));
    // Once a template was loaded, the dialog starts in its folder with its name.
    EXPECT_EQ(Prompt.FileRequests().back().FileName, good);
    EXPECT_EQ(QDir(Prompt.FileRequests().back().InitialDir), QDir(Work.path()));

    // "Next" refuses the empty template with its reason and frames the grid; a good one clears the frame.
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpTemplate);
    EXPECT_TRUE(Framed(TemplateGrid()));
    LoadTemplate(good);
    EXPECT_FALSE(Framed(TemplateGrid()));
}

TEST_F(TemplatePages, AnotherTemplateClosesThePagesBuiltOnTheOldOneEvenWhenItCannotBeUsed)
{
    OpenSourcePage(TwoCopies, Source);
    Form().btNextClick();
    ASSERT_EQ(Form().CurrentPage(), wpCheckTemplate);
    Form().btNextClick();
    ASSERT_EQ(Form().CurrentPage(), wpNotes);
    Form().SelectPage(wpTemplate, true, true);
    ASSERT_EQ(Form().GetReachablePage(), wpNotes);

    LoadTemplate(WriteTemplate(QStringLiteral("broken.stf"), TemplateText(CopyText(QString()))));
    EXPECT_EQ(Prompt.Texts(mtError).size(), 1);
    EXPECT_EQ(Form().GetReachablePage(), wpTemplate);
    // The check page does not keep rows of the template that is gone.
    EXPECT_EQ(CheckGrid()->DisplayList(), TemplateGrid()->DisplayList());
}

// The title bar's update name at the form's own size: a long one is cut short and never covers the page's
// title; it belongs to the template it was made from and goes when another is loaded.
TEST_F(TemplatePages, ALongUpdateNameIsCutInTheTitleBarAndGoesWithAnotherTemplate)
{
    OpenSourcePage(TwoCopies, Source);
    Form().SelectPage(wpTemplate, true, true);
    const QString name =
        QStringLiteral("Client ") + QStringLiteral("with a very long update name ").repeated(8);
    Form().SetLabelInfo(name + QStringLiteral("\r\nversion 7"));
    QApplication::processEvents();
    auto *info = qobject_cast<TElidedLabel *>(Form().LabelInfo);
    ASSERT_NE(info, nullptr);
    QLabel *title = Form().LabelTitle;
    ASSERT_FALSE(title->text().isEmpty());
    EXPECT_GE(title->width(), title->sizeHint().width());
    EXPECT_GT(info->geometry().left(), title->geometry().right() + title->fontMetrics().averageCharWidth());
    EXPECT_LE(info->geometry().right(), Form().PanelTitle->contentsRect().right());
    const QStringList shown = info->ShownLines();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].endsWith(QChar(0x2026))) << shown[0].toStdString();
    EXPECT_LE(info->fontMetrics().horizontalAdvance(shown[0]), info->contentsRect().width());
    EXPECT_EQ(shown[1], QStringLiteral("version 7"));
    info->repaint();
    EXPECT_EQ(info->toolTip(), name + QStringLiteral("\nversion 7"));
    // For people to look at, with ZAD_SCREENSHOT_DIR set.
    if (const QByteArray dir = qgetenv("ZAD_SCREENSHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(Form().grab().save(
            QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("title-long-name.png"))));
    }

    LoadTemplate(
        WriteTemplate(QStringLiteral("other.stf"), TemplateText(CopyText(QStringLiteral("app.exe")))));
    EXPECT_TRUE(Form().LabelInfo->text().isEmpty());
}

TEST_F(TemplatePages, TheEditorTakesTheTemplateAndGivesBackOnlyWhatItSaved)
{
    const QString file = WriteTemplate(QStringLiteral("client.stf"), TwoCopies);
    OpenPage(wpTemplate);
    LoadTemplate(file);
    Form().State().ValidToPage = wpNotes;

    // Cancel keeps template, file and open pages.
    QString shownText;
    QString shownFile;
    Prompt.OnDialog<TTemplateScriptDlgForm>([&](TTemplateScriptDlgForm &AEditor) {
        shownText = AEditor.GetScriptString();
        shownFile = AEditor.Logic().CurrFileName;
        return int(mrCancel);
    });
    Form().PageTemplate->btTemplateDlg->click();
    EXPECT_EQ(shownFile, file);
    TScript shown;
    ASSERT_TRUE(shown.InitFromString(shownText));
    EXPECT_EQ(shown.Count(), 2);
    EXPECT_EQ(Form().State().Settings.TemplateFile, file);
    EXPECT_EQ(Form().State().Template.Count(), 2);
    EXPECT_EQ(Form().State().ValidToPage, wpNotes);

    // OK brings the edited template and its new file, and the later pages close.
    const QString other = Work.filePath(QStringLiteral("other.stf"));
    Prompt.OnDialog<TTemplateScriptDlgForm>([&](TTemplateScriptDlgForm &AEditor) {
        AEditor.InitScriptFromString(TemplateText(CopyText(QStringLiteral("readme.txt"))));
        AEditor.Logic().CurrFileName = other;
        return int(mrOk);
    });
    Form().PageTemplate->btTemplateDlg->click();
    EXPECT_EQ(Form().State().Settings.TemplateFile, other);
    EXPECT_EQ(Form().PageTemplate->edTemplateFile->text(), other);
    EXPECT_EQ(TemplateGrid()->DisplayList().size(), 1);
    EXPECT_EQ(Form().GetReachablePage(), wpTemplate);
    EXPECT_TRUE(Prompt.Messages().empty());
}

TEST_F(TemplatePages, EditPathTakesAnExistingFolderQuotedOrNotAndShowsItInTheTree)
{
    OpenPage(wpSource);
    // Nothing to edit: no dialog at all.
    Form().PageSource->edSourceFolder->clear();
    Form().PageSource->btSourceFolderDlg->click();
    EXPECT_TRUE(Prompt.Inputs().empty());

    Form().PageSource->edSourceFolder->setText(Work.path() + QLatin1Char('/'));
    const QString sub = Source + QStringLiteral("/new beta");
    ASSERT_TRUE(QDir().mkpath(sub));
    Prompt.AnswerInput({QStringLiteral("  "), Work.filePath(QStringLiteral("nothing")),
                        QStringLiteral("/a|b"), QStringLiteral(" \"") + sub + QStringLiteral("/\" ")});
    Form().PageSource->btSourceFolderDlg->click();

    ASSERT_EQ(Prompt.Inputs().size(), 1u);
    EXPECT_EQ(Prompt.Inputs()[0].Caption, QStringLiteral("Folder with original files"));
    EXPECT_EQ(Prompt.Inputs()[0].Note,
              QStringLiteral("Enter the path to the folder with the original files"));
    EXPECT_EQ(Prompt.Inputs()[0].Title, QStringLiteral("Path"));
    EXPECT_EQ(Prompt.Inputs()[0].Value, Work.path());
    const QStringList errors = Prompt.Texts(mtError);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0], QStringLiteral("Path not specified"));
    EXPECT_EQ(errors[1], QStringLiteral("Folder not found / exists"));
    EXPECT_FALSE(errors[2].isEmpty());
    EXPECT_EQ(Form().PageSource->edSourceFolder->text(), sub);
    ASSERT_NE(Form().PageSource->SourceShellTreeView->SelectedFolder(), nullptr);
    EXPECT_EQ(Form().PageSource->SourceShellTreeView->SelectedFolder()->PathName(), sub);
}

TEST_F(TemplatePages, ASelectedPathShowsFoldersMadeOnDiskAfterTheTreeReadThem)
{
    OpenPage(wpSource);
    TShellTreeView *tree = Form().PageSource->SourceShellTreeView;
    QString error;
    ASSERT_TRUE(SelectShellTreePath(tree, Source, error)) << error.toStdString();
    ASSERT_EQ(tree->Path(), Source);
    // The tree has read the folder; a subfolder made now is found all the same.
    const QString fresh = Source + QStringLiteral("/fresh/deeper");
    ASSERT_TRUE(QDir().mkpath(fresh));
    ASSERT_TRUE(SelectShellTreePath(tree, fresh + QLatin1Char('/'), error)) << error.toStdString();
    EXPECT_EQ(tree->Path(), fresh);
    // A folder that is gone leaves the nearest one that is still there selected.
    EXPECT_FALSE(SelectShellTreePath(tree, Source + QStringLiteral("/gone/away"), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(TemplatePages, TreeChangesAskForOneRefreshAtATimeAndTheListFollows)
{
    OpenPage(wpSource);
    TShellTreeView *tree = Form().PageSource->SourceShellTreeView;
    QString error;
    ASSERT_TRUE(SelectShellTreePath(tree, Work.path(), error));
    QApplication::processEvents();
    ASSERT_FALSE(Form().State().SourceShellTreeViewRefreshing);

    tree->SetPath(Source, error);
    EXPECT_TRUE(Form().State().SourceShellTreeViewRefreshing);
    EXPECT_EQ(Form().PageSource->edSourceFolder->text(), Source);
    // A second change while the first refresh waits posts nothing more.
    tree->SetPath(Work.path(), error);
    tree->SetPath(Source, error);
    QApplication::processEvents();
    EXPECT_FALSE(Form().State().SourceShellTreeViewRefreshing);
    TShellListView *list = Form().PageSource->SourceShellListView;
    ASSERT_NE(list->RootFolder(), nullptr);
    EXPECT_EQ(list->RootFolder()->PathName(), Source);
    EXPECT_EQ(list->FolderCount(), 4);
}

TEST_F(TemplatePages, LeavingTheSourcePageNeedsAnExistingFolder)
{
    OpenSourcePage(TwoCopies, QStringLiteral("   "));
    Form().btNextClick();
    Form().PageSource->edSourceFolder->setText(Work.filePath(QStringLiteral("gone")));
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpSource);
    EXPECT_TRUE(Framed(Form().PageSource->edSourceFolder));
    EXPECT_EQ(
        Prompt.Texts(mtError),
        QStringList(
            {QStringLiteral("Folder with original files is not specified"),
             QStringLiteral("Path \"%1\" is not accessible").arg(Work.filePath(QStringLiteral("gone")))}));
}

TEST_F(TemplatePages, ATemplateThatFindsNoFilesKeepsTheOperatorOnTheSourcePage)
{
    OpenSourcePage(TemplateText(CopyText(QStringLiteral("*.none"))), Source);
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpSource);
    EXPECT_TRUE(Framed(Form().PageSource->edSourceFolder));
    EXPECT_EQ(Prompt.Texts(mtError), QStringList(QString::fromLatin1(TSourcePageLogic::EmptyScriptText)));
    EXPECT_TRUE(Form().State().Settings.SrcFolder.isEmpty());
}

TEST_F(TemplatePages, TheCheckRunsOnAWorkerAndTheCheckPageShowsEachElementsLines)
{
    OpenSourcePage(TwoCopies, Source + QLatin1Char('/'));
    TLatencyProbe probe;
    probe.Start();
    Form().btNextClick();
    probe.Stop();
    EXPECT_LE(probe.WorstStallMs(), testsupport::AllowedStallMs);
    ASSERT_EQ(Form().CurrentPage(), wpCheckTemplate);
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Form().State().Settings.SrcFolder, Source + QLatin1Char('/'));
    const QList<TElement *> &rows = CheckGrid()->DisplayList();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->ProcessingOutput.contains(QStringLiteral("app.exe")));
    EXPECT_TRUE(rows[1]->ProcessingOutput.contains(QStringLiteral("readme.txt")));
    EXPECT_TRUE(CheckGrid()->ProcessingView());
    // The note column is not shown; the resulting script follows the icon.
    EXPECT_EQ(CheckGrid()->ColumnKinds(),
              QList<int>({tgkIcon, tgkResult, tgkCommand, tgkSource, tgkTarget, tgkUpdateMode, tgkFlags}));

    // Back and "Next" again: the check page is still valid, so nothing runs a second time.
    rows[0]->ProcessingOutput = QStringLiteral("kept");
    Form().btPrevClick();
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpCheckTemplate);
    EXPECT_EQ(rows[0]->ProcessingOutput, QStringLiteral("kept"));
}

TEST_F(TemplatePages, AFailingElementSendsTheOperatorBackWithItsRowSelected)
{
    OpenSourcePage(TemplateText(CopyText(QStringLiteral("app.exe")) +
                                BlockText(QStringLiteral("Data"),
                                          CopyText(QStringLiteral("*.dat"), QStringLiteral("one.dat")))),
                   Source);
    Form().btNextClick();
    EXPECT_EQ(Form().CurrentPage(), wpTemplate);
    EXPECT_EQ(Prompt.Texts(mtError), QStringList(QString::fromLatin1(SCopyMultipleSources)));
    EXPECT_TRUE(Framed(TemplateGrid()));
    // The third row (the copy inside the block) failed; the grid shows the processing results.
    EXPECT_EQ(TemplateGrid()->CurrentIndex(), 2);
    EXPECT_TRUE(TemplateGrid()->ProcessingView());
    EXPECT_EQ(Form().GetReachablePage(), wpTemplate);
    EXPECT_TRUE(Form().State().Settings.SrcFolder.isEmpty());
}

TEST_F(TemplatePages, SwitchingElementsOffAndOnRunsTheCheckAgainOnlyWhenSomethingChanged)
{
    const QString text =
        TemplateText(BlockText(QStringLiteral("Docs"), CopyText(QStringLiteral("*.txt"))) +
                     CopyText(QStringLiteral("*.none")) + CopyText(QStringLiteral("app.exe")));
    OpenSourcePage(text, Source);
    Form().btNextClick();
    ASSERT_EQ(Form().CurrentPage(), wpCheckTemplate);
    const QList<TElement *> rows = CheckGrid()->DisplayList();
    ASSERT_EQ(rows.size(), 4); // block, its copy, the copy of nothing, the program
    Form().State().ValidToPage = wpPrepareUpdate;

    // The copy that found nothing: disabling it changes nothing and runs nothing.
    CheckGrid()->SetCurrentIndex(2);
    Form().PageCheckTemplate->btTemplateDisableElement->click();
    EXPECT_TRUE(rows[2]->EnabledContent);
    EXPECT_EQ(Form().State().ValidToPage, wpPrepareUpdate);

    // The block, selected from the bottom row up to it: the block and the program go off.
    CheckGrid()->SetCurrentIndex(3);
    CheckGrid()->selectionModel()->select(
        QItemSelection(CheckGrid()->model()->index(0, 0), CheckGrid()->model()->index(3, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Form().PageCheckTemplate->btTemplateDisableElement->click();
    EXPECT_FALSE(rows[0]->EnabledContent);
    EXPECT_FALSE(rows[1]->EnabledContent);
    EXPECT_TRUE(rows[2]->EnabledContent);
    EXPECT_FALSE(rows[3]->EnabledContent);
    // The run was repeated: the disabled elements add nothing now, and the later pages closed.
    EXPECT_EQ(rows[0]->ProcessingResult, sprDisabled);
    EXPECT_TRUE(rows[3]->ProcessingOutput.isEmpty());
    EXPECT_EQ(Form().GetReachablePage(), wpCheckTemplate);
    EXPECT_EQ(CheckGrid()->CurrentIndex(), 3);
    // The rows stay selected, so that the operator can switch the same rows back.
    const auto selectedRows = [this] {
        QList<int> selected;
        for (const QModelIndex &index : CheckGrid()->selectionModel()->selectedRows())
            selected << index.row();
        std::sort(selected.begin(), selected.end());
        return selected;
    };
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2, 3}));

    CheckGrid()->selectAll();
    Form().PageCheckTemplate->btTemplateEnableElement->click();
    for (TElement *row : rows)
        EXPECT_TRUE(row->EnabledContent);
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2, 3}));
    EXPECT_FALSE(rows[3]->ProcessingOutput.isEmpty());
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join(QLatin1Char('|')).toStdString();
}

// Ctrl and Shift clicks in the check grid: "Disable selected" switches off exactly the rows the grid shows as
// selected, so no file between two Ctrl+clicked rows silently drops out of the update.
TEST_F(TemplatePages, DisableSelectedSwitchesOffOnlyTheRowsTheGridShowsSelected)
{
    const QStringList files = {QStringLiteral("app.exe"), QStringLiteral("readme.txt"),
                               QStringLiteral("a.dat"),   QStringLiteral("b.dat"),
                               QStringLiteral("c.dat"),   QStringLiteral("d.dat")};
    QString body;
    for (const QString &file : files) {
        WriteFile(Source + QLatin1Char('/') + file, "product bytes");
        body += CopyText(file);
    }
    OpenSourcePage(TemplateText(body), Source);
    Form().btNextClick();
    ASSERT_EQ(Form().CurrentPage(), wpCheckTemplate);
    const QList<TElement *> rows = CheckGrid()->DisplayList();
    ASSERT_EQ(rows.size(), files.size());

    for (const testsupport::TGridSelectionCase &test : testsupport::GridSelectionCases()) {
        SCOPED_TRACE(test.Name);
        CheckGrid()->selectAll();
        Form().PageCheckTemplate->btTemplateEnableElement->click();
        const QList<int> selected = testsupport::ClickRows(CheckGrid(), test.Clicks);
        EXPECT_EQ(selected, test.Selected);
        Form().PageCheckTemplate->btTemplateDisableElement->click();
        for (int i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i]->EnabledContent, !test.Selected.contains(i)) << "row " << i;
    }
    EXPECT_TRUE(Prompt.Messages().empty()) << Prompt.Texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
