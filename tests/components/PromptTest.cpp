/*
 * Checks file dialog filters first, then the message boxes and dialogs that the program opens
 * through one prompt object. The filter tests turn "text|mask" pairs into Qt's "text (mask)"
 * entries and try the result on a real QFileDialog. The prompt tests go both ways: one presses
 * buttons in a real QMessageBox, the other queues answers in a scripted prompt and reads back what
 * was asked. The scripted answers must be queued before the calls that use them.
 */
#include "Prompt.h"
#include "ScriptedPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct TFilterCase
{
    const char *Filter;
    const char *Qt;
};

TEST(PromptFileFilter, ToolFiltersBecomeQtFilters)
{
    // Text and mask come in pairs split by "|", and a semicolon between masks becomes a space. A
    // text with no mask after it, as in the last case, gives no entry.
    const TFilterCase cases[] = {
        // "*.*" would hide names without a dot: every file is "*" here.
        {"QX Auto Update Settings file (*.ssf)|*.ssf|Any file (*.*)|*.*",
         "QX Auto Update Settings file (*.ssf);;Any file (*)"},
        {"QX Auto Update Descriptor script (script)|script|QX Auto Update Descriptor file (*.*)|*.*",
         "QX Auto Update Descriptor script (script);;QX Auto Update Descriptor file (*)"},
        {"Template|*.stf", "Template (*.stf)"},
        {"Keys|*.ppk;*.pem", "Keys (*.ppk *.pem)"},
        {"Mixed|*.pub;*.*", "Mixed (*.pub *)"},
        {"", ""},
        {"Dangling text", ""},
    };
    for (const TFilterCase &c : cases)
        EXPECT_EQ(QtFileFilter(QString::fromLatin1(c.Filter)), QString::fromLatin1(c.Qt)) << c.Filter;
    const QString filter = QStringLiteral("A|*.a|B|*.b");
    // Entries count from 1, so with two pairs the index 2 is the last valid one; 0 and 3 lie just
    // outside and give an empty string.
    EXPECT_EQ(QtFileFilterEntry(filter, 2), QStringLiteral("B (*.b)"));
    EXPECT_TRUE(QtFileFilterEntry(filter, 0).isEmpty());
    EXPECT_TRUE(QtFileFilterEntry(filter, 3).isEmpty());
}

TEST(PromptFileFilter, QtsOwnDialogListsFilesWithoutADotUnderAnyFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"script", "notes.txt", "key.ppk"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString filter = QStringLiteral("Private Key file (*.ppk)|*.ppk|Any file (*.*)|*.*");
    // The patterns are the ones Qt's dialog reads out of the entry it shows, given to its file model.
    QFileDialog dialog(nullptr, QStringLiteral("t"), dir.path(), QtFileFilter(filter));
    // The file model is looked up as a child of the dialog, and a native dialog would not have to
    // create one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *model = dialog.findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    // Selecting an entry makes the dialog put its patterns into the model. The listing itself goes
    // through QDir, because the model fills in the background and could still be empty here.
    const auto listed = [&](int AIndex) {
        dialog.selectNameFilter(QtFileFilterEntry(filter, AIndex));
        return QDir(dir.path()).entryList(model->nameFilters(), QDir::Files, QDir::Name);
    };
    EXPECT_EQ(listed(1), QStringList{QStringLiteral("key.ppk")});
    EXPECT_EQ(listed(2), (QStringList{QStringLiteral("key.ppk"), QStringLiteral("notes.txt"),
                                      QStringLiteral("script")}));
}

TEST(PromptSeam, RealMessageBoxGivesTheResultOfTheButtonPressed)
{
    struct TCase
    {
        TMsgDlgButtons Buttons;
        const char *Press;
        int Expected;
    };
    const TCase cases[] = {
        {mbYes | mbNo | mbCancel, "&No", mrNo},
        {mbYes | mbNo | mbCancel, "Cancel", mrCancel},
        {mbYes | mbCancel, "&Yes", mrYes},
        {mbOK, "OK", mrOk},
    };
    for (const TCase &c : cases) {
        // AskConfirmation blocks until the box closes, so the press is queued beforehand and runs
        // inside the box's own event loop. The reference to c stays valid because the call returns
        // within the same turn of the loop.
        QTimer::singleShot(0, [&c] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirmation"));
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QString::fromLatin1(c.Press))
                    button->click();
            }
        });
        EXPECT_EQ(AskConfirmation(nullptr, QStringLiteral("Sure?"), c.Buttons, mbYes), c.Expected) << c.Press;
    }
}

TEST(PromptSeam, ScriptedPromptAnswersInOrderAndRecordsTexts)
{
    testsupport::TScriptedPrompt prompt;
    prompt.AnswerMessage(mrNo);
    prompt.AnswerFile(QStringLiteral("/tmp/a.ssf"));
    // An empty folder name plays the user cancelling, so FolderDialog returns false below.
    prompt.AnswerFolder(QString());
    prompt.OnDialog([](QDialog &dialog) {
        dialog.setWindowTitle(QStringLiteral("seen"));
        return int(QDialog::Accepted);
    });

    // An error message takes no answer from the queue: mrNo is still there for the confirmation
    // that follows, and the count of pending answers ends at 0.
    ShowErrorMsg(nullptr, QStringLiteral("Server is not specified."));
    EXPECT_EQ(AskConfirmation(nullptr, QStringLiteral("Save?"), mbYes | mbNo | mbCancel, mbYes), mrNo);
    TFileDialogRequest request;
    request.Title = QStringLiteral("Select file with autoupdate settings");
    ASSERT_TRUE(Prompt().OpenFileDialog(nullptr, request));
    EXPECT_EQ(request.FileName, QStringLiteral("/tmp/a.ssf"));
    TFolderDialogRequest folder;
    EXPECT_FALSE(Prompt().FolderDialog(nullptr, folder));
    QDialog dialog;
    EXPECT_EQ(Prompt().ExecDialog(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("seen"));

    EXPECT_EQ(prompt.Texts(),
              QStringList({QStringLiteral("Server is not specified."), QStringLiteral("Save?")}));
    EXPECT_EQ(prompt.Texts(mtError), QStringList{QStringLiteral("Server is not specified.")});
    ASSERT_EQ(prompt.FileRequests().size(), 1u);
    EXPECT_EQ(prompt.FileRequests()[0].Title, request.Title);
    EXPECT_EQ(prompt.PendingAnswers(), 0u);
}

} // namespace
