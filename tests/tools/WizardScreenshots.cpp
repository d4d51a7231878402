// Saves the wizard's pages as PNG files for people to look at: "wizard_screenshots [folder]". It runs on a
// configuration folder of its own, so the operator's settings and recent files are neither read nor written.
#include "AppPaths.h"
#include "CheckTemplatePage.h"
#include "FTPSettingsPage.h"
#include "FolderViews.h"
#include "NotesPage.h"
#include "PrepareUpdateDlgForm.h"
#include "PrepareUpdatePage.h"
#include "Prompt.h"
#include "QXServerPage.h"
#include "ShellFolderViews.h"
#include "SourcePage.h"
#include "TemplateGrid/TemplateGrid.h"
#include "TemplatePage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

void Settle()
{
    // Handling one batch of events can post new ones, such as a layout change that asks for a
    // repaint, so several passes are made. The fixed count keeps the wait bounded.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Returns false when the picture could not be written. Callers put this call to the left of "&&
// ok", so the remaining pictures are still made after one has failed.
bool Save(QWidget &AForm, const QString &AFolder, const QString &AName)
{
    Settle();
    const QString fileName = QDir(AFolder).filePath(AName);
    // grab() has the widget paint itself into a pixmap, so other windows covering it do not show
    // up in the picture.
    const bool ok = AForm.grab().save(fileName, "PNG");
    QTextStream(stdout) << (ok ? "saved " : "failed ") << fileName << Qt::endl;
    return ok;
}

// Nothing here waits for the operator: every box is printed and answered at once.
class TPrintingPrompt final : public TPrompt
{
public:
    // The result is mrOk whichever buttons were offered, so a question with Yes and No gets
    // neither of them back.
    int MessageDlg(QWidget *, const QString &text, TMsgDlgType, TMsgDlgButtons, TMsgDlgBtn) override
    {
        QTextStream(stdout) << "message: " << text << Qt::endl;
        return mrOk;
    }
    bool OpenFileDialog(QWidget *, TFileDialogRequest &) override { return false; }
    bool SaveFileDialog(QWidget *, TFileDialogRequest &) override { return false; }
    bool FolderDialog(QWidget *, TFolderDialogRequest &) override { return false; }
    // The dialog is never executed; its caller gets mrCancel at once, so no nested event loop can
    // hold up the run.
    int ExecDialog(QDialog &) override { return mrCancel; }
};

// A small product folder and a template for it, as the template pages show them.
const char *const SampleTemplate =
    "\xEF\xBB\xBFQX Auto Setup Template File #1.00\r\n"
    "ID;6A1B2C3D4E5F60718293A4B5C6D7E8F9;\r\nName;Quexaly client;\r\n"
    "[BLOCK]\r\n  Name;Program;\r\n  Note;Main program files;\r\n"
    "  Cond;OSPlatform#3BOp#3B=#3BPlatform#3Bx64#3B;\r\n"
    "  [FILE]\r\n    SourceFull;bin\\quexaly.exe;\r\n    TargetPath;bin;\r\n"
    "  [END]\r\n"
    "  [FILE]\r\n    SourceFull;bin\\*.dll;\r\n    TargetPath;bin;\r\n  [END]\r\n"
    "  [CREATEDIR]\r\n    TargetPath;logs\\;\r\n  [END]\r\n"
    "[END]\r\n"
    "[BLOCK]\r\n  Name;Documentation;\r\n"
    "  [FILE]\r\n    SourceFull;doc\\*.txt;\r\n    TargetPath;doc;\r\n"
    "    UpdateMode;IfNotExists;\r\n    AutoCreateDir;T;\r\n  [END]\r\n"
    "  [FILE]\r\n    SourceFull;doc\\*.pdf;\r\n    TargetPath;doc;\r\n"
    "    Note;Manuals are optional;\r\n  [END]\r\n"
    "[END]\r\n";

void WriteSample(const QString &AFileName, const QByteArray &AData)
{
    // Opening a file for writing does not create its folder, so the path is made first: for
    // ".../Quexaly/bin/quexaly.exe" that is ".../Quexaly/bin". A folder that already exists is
    // fine.
    QDir().mkpath(QFileInfo(AFileName).path());
    QFile file(AFileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(AData);
}

// The template, source and check pages with a loaded template and a tried source folder, and the two
// server pages filled in.
bool SaveTemplateAndServerPages(TPrepareUpdateDlgForm &AForm, const QString &AFolder, const QString &AWork)
{
    const QString source = AWork + QStringLiteral("/Quexaly");
    // Set against the template, bin\*.dll matches two of these files, doc\*.pdf matches none, and
    // data/sample.db is covered by no element.
    for (const char *name : {"bin/quexaly.exe", "bin/qxcore.dll", "bin/qxui.dll", "doc/readme.txt",
                             "doc/licence.txt", "data/sample.db"})
        WriteSample(source + QLatin1Char('/') + QLatin1String(name), QByteArray(3000, 'q'));
    const QString templateFile = AWork + QStringLiteral("/quexaly.stf");
    WriteSample(templateFile, SampleTemplate);

    AForm.SetMinAllowedPage(wpTemplate);
    QString error;
    AForm.PageTemplate->TemplateLoadFromFile(templateFile, error);
    AForm.State().Settings.TemplateFile = templateFile;
    AForm.PageTemplate->edTemplateFile->setText(templateFile);
    AForm.SelectPage(wpTemplate, true, false);
    bool ok = Save(AForm, AFolder, QStringLiteral("wizard-01-Template-loaded.png"));

    AForm.btNextClick();
    // The tree visits the bin subfolder and then returns to its parent, so the source left
    // selected is the product folder itself.
    SelectShellTreePath(AForm.PageSource->SourceShellTreeView, source + QStringLiteral("/bin"), error);
    SelectShellTreePath(AForm.PageSource->SourceShellTreeView, source, error);
    // With the passes inside Save, the tree gets ten rounds of events before the picture is taken.
    Settle();
    ok = Save(AForm, AFolder, QStringLiteral("wizard-02-Source-chosen.png")) && ok;

    AForm.btNextClick();
    TTemplateGrid *grid = AForm.PageCheckTemplate->CheckTemplateDrawGrid;
    grid->SetCurrentIndex(4);
    // click() runs the slots connected to the button as a mouse click would, but does nothing on a
    // disabled button, so the grid row is made current beforehand.
    AForm.PageCheckTemplate->btTemplateDisableElement->click();
    ok = Save(AForm, AFolder, QStringLiteral("wizard-03-CheckTemplate-checked.png")) && ok;

    // No SelectPage follows before the next picture, which therefore shows whichever page this
    // call leaves the form on.
    AForm.SetMinAllowedPage(wpQXServer);
    AForm.PageQXServer->edQXServer->setText(QStringLiteral("https://qx.varquex.example"));
    // click() flips the box and emits clicked, which setChecked would not. The proxy is switched
    // on only if the box was clear before.
    AForm.PageQXServer->chbQXUseProxy->click();
    AForm.PageQXServer->edQXProxyServer->setText(QStringLiteral("proxy.corp.example"));
    AForm.PageQXServer->edQXProxyPort->setText(QStringLiteral("3128"));
    AForm.PageQXServer->edQXProxyUser->setText(QStringLiteral("corp\\operator"));
    AForm.PageQXServer->edQXProxyPassword->setText(QStringLiteral("secret"));
    ok = Save(AForm, AFolder, QStringLiteral("wizard-08-QXServer-proxy.png")) && ok;

    TFTPServerSettings ftp;
    // Clearing comes first, so the fields not assigned below have the cleared values rather than
    // leftovers.
    ClearFTPServerSettings(ftp);
    ftp.FTPServer = QStringLiteral("ftp.varquex.example");
    ftp.FTPPort = QStringLiteral("21");
    ftp.FTPUser = QStringLiteral("publisher");
    ftp.FTPPass = QStringLiteral("secret");
    ftp.UpdatesPath = QStringLiteral("/updates/quexaly");
    ftp.ConnectionType = ftpctHttpProxyPassive;
    ftp.SSLType = ftpsslTypeAuthTls;
    ftp.ProxyServer = QStringLiteral("proxy.corp.example");
    ftp.ProxyPort = QStringLiteral("3128");
    ftp.ProxyUser = QStringLiteral("corp\\operator");
    ftp.ProxyPass = QStringLiteral("secret");
    AForm.PageFTPSettings->ShowFTPSettings(ftp);
    // This page is opened directly and not through Next, so the valid range is extended to it
    // before it is selected.
    AForm.State().ValidToPage = wpFTPSettings;
    AForm.SelectPage(wpFTPSettings, true, false);
    ok = Save(AForm, AFolder, QStringLiteral("wizard-09-FTPSettings-tunnel.png")) && ok;
    AForm.PageFTPSettings->edFtpServer->clear();
    // The frame is set after the text has changed, so no handler of that change can run later and
    // alter it.
    AForm.FrameInvalidValue(AForm.PageFTPSettings->edFtpServer);
    // The enum value is used as the combo index, so the items must stand in the same order as the
    // enum.
    AForm.PageFTPSettings->cbFtpConnectionType->setCurrentIndex(ftpctSocks5Passive);
    ok = Save(AForm, AFolder, QStringLiteral("wizard-09-FTPSettings-socks.png")) && ok;
    return ok;
}

// The name and prepare pages on the way to an update, the sign page with the descriptor the prepare run
// made, and the summary page with the prepared folder.
bool SavePreparePages(TPrepareUpdateDlgForm &AForm, const QString &AFolder, const QString &AWork)
{
    // The parent of Release is named 3.1, the same version as in the name of the output folder
    // below.
    const QString source = AWork + QStringLiteral("/builds/Quexaly/3.1/Release");
    for (const char *name : {"bin/quexaly.exe", "bin/qxcore.dll", "bin/qxui.dll", "doc/readme.txt"})
        WriteSample(source + QLatin1Char('/') + QLatin1String(name), QByteArray(3000, 'q'));
    const QString templateFile = AWork + QStringLiteral("/prepare.stf");
    WriteSample(templateFile, SampleTemplate);
    const QString out = AWork + QStringLiteral("/updates/Quexaly-3.1");
    // The output folder must exist before ShowFolderInTree is asked to show it.
    QDir().mkpath(out);

    AForm.SetMinAllowedPage(wpTemplate);
    QString error;
    AForm.PageTemplate->TemplateLoadFromFile(templateFile, error);
    // This is a reference, so the assignments below change the form's own state and not a copy.
    TSettings &settings = AForm.State().Settings;
    settings.TemplateFile = templateFile;
    settings.SrcFolder = source;
    AForm.PageSource->edSourceFolder->setText(source);
    // The source and check pages are skipped here, so their results are supplied by hand: the
    // source folder is already in the settings and the edit, and the valid range now reaches the
    // notes page.
    AForm.State().ValidToPage = wpNotes;
    AForm.SelectPage(wpNotes, true, false);
    AForm.PageNotes->edUpdateName->setText(QStringLiteral("Quexaly %SRC_DIR_UP%"));
    AForm.PageNotes->MemoUpdateDescription->setPlainText(
        QStringLiteral("Faster start on slow disks.\nNew Polish and Hungarian texts."));
    bool ok = Save(AForm, AFolder, QStringLiteral("wizard-04-Notes-named.png"));

    AForm.btNextClick();
    ShowFolderInTree(AForm.PagePrepareUpdate->UpdateShellTreeView, out);
    ok = Save(AForm, AFolder, QStringLiteral("wizard-05-PrepareUpdate-chosen.png")) && ok;

    // Next leaves the prepare page with the folder chosen in the tree, so the tree selection has
    // to come before it.
    AForm.btNextClick();
    ok = Save(AForm, AFolder, QStringLiteral("wizard-06-SignScript-prepared.png")) && ok;

    // The printing prompt answers the offer to sign with neither Yes nor No: the update goes on unsigned.
    AForm.btNextClick();
    ok = Save(AForm, AFolder, QStringLiteral("wizard-07-FolderForUpload-prepared.png")) && ok;
    return ok;
}

} // namespace

// Takes the start page, then each page from wpTemplate on as it first looks, then the framed
// input, and last the filled-in pages. One form serves them all, so each stage begins with the
// state the previous one left. The exit code is 0 only if every picture was saved.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZADovuDaruzavArorare"));
    // A fixed style keeps the pictures alike on different desktops.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    // The folder is deleted by its destructor. Being declared before the form, it outlives the
    // form.
    QTemporaryDir config;
    // The override has to be in place before the form is constructed, or the constructor could
    // already use the operator's folder.
    SetAppFolderOverride(config.path());

    TPrepareUpdateDlgForm form;
    form.show();
    bool ok = Save(form, folder, QStringLiteral("wizard-00-start.png"));

    form.SetMinAllowedPage(wpTemplate);
    // Page numbers start at zero, so the last one is one less than the count. Marking it valid
    // opens every page to the loop.
    form.State().ValidToPage = WizardPageCount - 1;
    for (int page = wpTemplate; page < WizardPageCount; ++page) {
        // Pages are selected by number, without the Next button.
        form.SelectPage(page, true, false);
        ok = Save(form, folder,
                  QStringLiteral("wizard-%1-%2.png")
                      .arg(page, 2, 10, QLatin1Char('0'))
                      .arg(WizardPageName(page))) &&
             ok;
    }

    // An invalid input with its frame, and the pages it closes.
    form.State().ValidToPage = wpFolderForUpload;
    // The stored name and the text typed below differ on purpose, so the page shows an edit that
    // departs from the settings.
    form.State().Settings.UpdateName = QStringLiteral("Client 3.1");
    form.SelectPage(wpNotes, true, false);
    form.PageNotes->edUpdateName->setText(QStringLiteral("Client 3.1 (changed)"));
    form.FrameInvalidValue(form.PageNotes->edUpdateName);
    ok = Save(form, folder, QStringLiteral("wizard-frame.png")) && ok;

    QTemporaryDir work;
    TPrintingPrompt prompt;
    // From here on the form's actions can raise questions, and these must be answered without
    // anybody at the screen.
    SetPrompt(&prompt);
    ok = SaveTemplateAndServerPages(form, folder, work.path()) && ok;
    ok = SavePreparePages(form, folder, work.path()) && ok;
    // The prompt is a local object destroyed before the form, so it is taken out while it still
    // exists.
    SetPrompt(nullptr);
    return ok ? 0 : 1;
}
