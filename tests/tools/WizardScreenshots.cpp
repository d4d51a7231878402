// Saves the wizard's pages as PNG files for people to look at: "wizard_screenshots [folder]". It runs on a
// configuration folder of its own, so the operator's settings and recent files are neither read nor written.
#include "AppPaths.h"
#include "NotesPage.h"
#include "PrepareUpdateDlgForm.h"
#include "Prompt.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

bool Save(QWidget &AForm, const QString &AFolder, const QString &AName)
{
    Settle();
    const QString fileName = QDir(AFolder).filePath(AName);
    const bool ok = AForm.grab().save(fileName, "PNG");
    QTextStream(stdout) << (ok ? "saved " : "failed ") << fileName << Qt::endl;
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZADovuDaruzavArorare"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    QTemporaryDir config;
    SetAppFolderOverride(config.path());

    TPrepareUpdateDlgForm form;
    form.show();
    bool ok = Save(form, folder, QStringLiteral("wizard-00-start.png"));

    form.SetMinAllowedPage(wpTemplate);
    form.State().ValidToPage = WizardPageCount - 1;
    for (int page = wpTemplate; page < WizardPageCount; ++page) {
        form.SelectPage(page, true, false);
        ok = Save(form, folder,
                  QStringLiteral("wizard-%1-%2.png")
                      .arg(page, 2, 10, QLatin1Char('0'))
                      .arg(WizardPageName(page))) &&
             ok;
    }

    // An invalid input with its frame, and the pages it closes.
    form.State().ValidToPage = wpFolderForUpload;
    form.State().Settings.UpdateName = QStringLiteral("Client 3.1");
    form.SelectPage(wpNotes, true, false);
    form.PageNotes->edUpdateName->setText(QStringLiteral("Client 3.1 (changed)"));
    form.FrameInvalidValue(form.PageNotes->edUpdateName);
    ok = Save(form, folder, QStringLiteral("wizard-frame.png")) && ok;
    return ok ? 0 : 1;
}
