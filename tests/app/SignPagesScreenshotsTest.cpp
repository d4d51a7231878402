// Pictures of pages 4 to 7 and of the key dialogs as the operator sees them mid-way, for people to look at:
// saved into $ZAD_SCREENSHOT_DIR when it is set (run under xvfb-run for real fonts), else into a temporary
// folder that goes away.

#include "FolderViews.h"
#include "MainFormFixture.h"
#include "SaveKeyDlg.h"
#include "SignatureDlg.h"
#include "signature/ScKey.h"

#include "UpdateFixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Walks through the wizard form of the base fixture and saves pictures on the way. What a picture
// shows is not compared with anything; the test only fails when a step goes wrong or a picture
// cannot be taken or saved.
class SignPagesScreenshots : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FWork.isValid());
        const QByteArray dir = qgetenv("ZAD_SCREENSHOT_DIR");
        Folder = dir.isEmpty() ? FWork.filePath(QStringLiteral("shots")) : QString::fromLocal8Bit(dir);
        QDir().mkpath(Folder);
    }

    // Handling one event can post further ones, such as the layout and paint requests after a show
    // or a change of text, hence the several rounds. The grab renders the widget with its children
    // into a pixmap and does not copy the screen.
    void Save(QWidget &AWidget, const QString &AName)
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QPixmap picture = AWidget.grab();
        EXPECT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(QDir(Folder).filePath(AName), "PNG")) << AName.toStdString();
    }

    QTemporaryDir FWork;
    QString Folder;
};

// One walk in page order, because a page builds on what the earlier ones left in the form and its
// state. A failed ASSERT ends the walk, and the pictures after it are not made.
TEST_F(SignPagesScreenshots, PagesAndDialogs)
{
    const QString source = FWork.filePath(QStringLiteral("builds/Client/3.1/Release"));
    const QString out = FWork.filePath(QStringLiteral("updates/Client-3.1"));
    MakeProductTree(source);
    QDir().mkpath(out);
    TScKey key;
    QString error;
    ASSERT_TRUE(key.Generate(2048, error));
    TTestProductServer server;
    // The server lists the public half of the key that signs further down and requires one
    // signature, so this single signing is enough for it.
    ASSERT_TRUE(server.Start(
        {{"Release operator", key.ExportOpenSshPublicLine(QStringLiteral("release@vendor"))}}, 1, error))
        << error.toStdString();

    TPrepareUpdateDlgForm &form = Form();
    form.resize(form.minimumSize());
    TWizardState &state = form.State();
    BuildProductTemplate(state.Template);
    state.Settings.TemplateFile = FWork.filePath(QStringLiteral("product.stf"));
    state.Settings.SrcFolder = source;
    form.PageSource->edSourceFolder->setText(source);
    state.Settings.QXServer = server.Settings();

    OpenPage(wpNotes);
    form.PageNotes->edUpdateName->setText(QStringLiteral("Client %SRC_DIR_UP% (%SRC_DIR%)"));
    form.PageNotes->MemoUpdateDescription->setPlainText(QStringLiteral(
        "Faster start on slow disks.\nNew Polish and Hungarian texts.\nThe report prints again."));
    Save(form, QStringLiteral("page-04-update-name.png"));
    form.btNextClick();

    QString Ignored;
    SelectShellTreePath(form.PagePrepareUpdate->UpdateShellTreeView, out, Ignored);
    Save(form, QStringLiteral("page-05-prepare-update.png"));
    form.btNextClick();
    ASSERT_EQ(form.CurrentPage(), wpSignScript) << Prompt.Texts().join('\n').toStdString();

    // Registered before the click on the sign button, since that click opens the dialog. The
    // handler plays the operator: it loads a key, has the picture taken while the dialog is open,
    // and then signs.
    Prompt.OnDialog<TSignatureDlgForm>([&](TSignatureDlgForm &ADialog) {
        QByteArray ppk;
        QString error;
        key.ExportPuttyPrivate(QStringLiteral("Abcdefg1!"), QStringLiteral("release@vendor"), ppk, error);
        ADialog.Logic.ImportKeyFromBytes(ppk, QStringLiteral("Abcdefg1!"), error);
        // No file is written under this name; the key itself comes from the bytes exported above.
        ADialog.Logic.FinishLoad(FWork.filePath(QStringLiteral("keys/release.ppk")), error);
        ADialog.RefreshDescription();
        ADialog.show();
        Save(ADialog, QStringLiteral("dialog-signature.png"));
        ADialog.btSignClick();
        return ADialog.result();
    });
    form.btBottomUpdateScriptSign->click();
    Save(form, QStringLiteral("page-06-sign-script.png"));

    form.btNextClick();
    ASSERT_EQ(form.CurrentPage(), wpFolderForUpload) << Prompt.Texts().join('\n').toStdString();
    Save(form, QStringLiteral("page-07-summary.png"));

    TSaveKeyDlgForm saveKey;
    // The dialog only points to the key, which lives on this function's stack and is destroyed
    // after the dialog.
    saveKey.Logic.Key = &key;
    saveKey.edPass->setText(QStringLiteral("release 2026"));
    // Shorter than the password above, like a confirmation that is still being typed.
    saveKey.edPassConf->setText(QStringLiteral("release 20"));
    saveKey.edComment->setText(QStringLiteral("release@vendor"));
    saveKey.show();
    Save(saveKey, QStringLiteral("dialog-save-key.png"));

    TSignatureDlgForm empty;
    empty.show();
    Save(empty, QStringLiteral("dialog-signature-empty.png"));
}

} // namespace
