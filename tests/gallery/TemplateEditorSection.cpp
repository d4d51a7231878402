/*
 * Fills the template editor and its command, block and condition dialogs with sample data and
 * places them in gallery rows. Conditions are parsed from their text form, put into a command or
 * block object, and passed to a dialog through its Init call. Each dialog is then turned from a
 * window into a plain child widget of fixed size. The editor alone reads its content from a
 * template file.
 */
#include "Gallery.h"

#include "FileUtils.h"
#include "TemplateGrid/TemplateGrid.h"
#include "dialogs/BlockInfoDlg.h"
#include "dialogs/CmdCopyFileDlg.h"
#include "dialogs/CmdCreateDirDlg.h"
#include "dialogs/ConditionDlg.h"
#include "dialogs/TemplateScriptDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A dialog shown inside the gallery at the size given instead of as a window of its own.
QWidget *Embedded(QDialog *Dialog, QSize Size = QSize())
{
    // The default QSize() is -1 by -1 and so not valid, which means the dialog keeps its own size.
    if (!Size.isValid())
        Size = Dialog->size();
    // Changing the window flags hides a widget, so it is made visible again afterwards.
    Dialog->setWindowFlags(Qt::Widget);
    Dialog->setFixedSize(Size);
    // A child widget does not paint its own background by default, and the gallery would show
    // through.
    Dialog->setAutoFillBackground(true);
    Dialog->setVisible(true);
    return Dialog;
}

// The text holds the function name and then pairs of name and value, each ended by a semicolon:
// "OSPlatform;Op;=;Platform;x64;" sets Op to "=" and Platform to "x64". The error text is dropped.
std::unique_ptr<TCondition> Condition(const char *Text)
{
    QString error;
    return TCondition::InitFromString(QString::fromLatin1(Text), error);
}

QWidget *MakeTemplateEditorSection()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);

    const QString file = QStringLiteral(ZAD_GALLERY_DATA "/template/grid.stf");
    QString text;
    LoadTextFile(file, text);
    auto *editor = new TTemplateScriptDlgForm;
    editor->InitForTemplate(text, file);
    layout->addWidget(GalleryRow(QStringLiteral("TTemplateScriptDlgForm on a template file, the second row "
                                                "selected"),
                                 {Embedded(editor, QSize(1100, 480))}));
    // The index counts from 0, so 1 is the second row. Scrolling comes last because selecting a
    // row may move the view.
    editor->DrawGrid->SetCurrentIndex(1);
    editor->DrawGrid->scrollToTop();

    // A copy command of a block, with two conditions bound by OR and a note.
    TBlockInfo block(nullptr);
    // The block and commands end with this function while the dialogs stay in the gallery, so
    // nothing shown later may depend on them.
    TCmdCopyFile copy(&block);
    copy.SourceFullName = QStringLiteral("bin\\app.exe");
    copy.TargetPath = QStringLiteral(".\\bin");
    copy.UpdateMode = umIfExistsOlder;
    copy.AutoCreateDirectory = true;
    copy.InitConditions(cbdOR);
    copy.AddCondition(Condition("OSPlatform;Op;=;Platform;x64;"));
    copy.AddCondition(Condition("FileVersion;FileName;.\\bin\\app.exe;Op;<;FileVer;bin\\app.exe;"));
    copy.Note = QStringLiteral("The program itself, upgraded only");
    auto *copyDlg = new TCmdCopyFileDlgForm;
    copyDlg->InitFromCmdCopyFile(copy);
    copyDlg->DrawGrid->SetRow(2);

    TBlockInfo info(nullptr);
    info.Name = QStringLiteral("Server parts");
    info.Description = QStringLiteral("Only on servers");
    info.AddCondition(Condition("IsServer;"));
    auto *blockDlg = new TBlockInfoDlgForm;
    blockDlg->InitFromBlockInfo(info);

    TCmdCreateDir dir(nullptr);
    dir.TargetPath = QStringLiteral(".\\logs");
    auto *dirDlg = new TCmdCreateDirDlgForm;
    dirDlg->InitFromCmdCreateDir(dir);
    layout->addWidget(
        GalleryRow(QStringLiteral("TCmdCopyFileDlgForm (two conditions, OR), TBlockInfoDlgForm, "
                                  "TCmdCreateDirDlgForm"),
                   {Embedded(copyDlg), Embedded(blockDlg), Embedded(dirDlg)}));

    auto *fileVer = new TConditionDlgForm;
    // The temporary condition lives until the end of this statement, which covers the Init call.
    // Negating ">=" gives "<", so the dialog shows the operator turned round.
    fileVer->InitFromCondition(
        Condition("FileVersion;Neg;T;FileName;.\\bin\\app.exe;Op;>=;FileVer;2.0.0.0;").get());
    auto *osVer = new TConditionDlgForm;
    osVer->InitFromCondition(Condition("OSVersion;Op;>=;OSVer;6.1;").get());
    auto *none = new TConditionDlgForm;
    layout->addWidget(GalleryRow(QStringLiteral("TConditionDlgForm: a negated file version (shown as \"<\"), "
                                                "an OS version from the list, no function yet"),
                                 {Embedded(fileVer), Embedded(osVer), Embedded(none)}));
    return box;
}

} // namespace

ZAD_GALLERY_SECTION("Template editor and its dialogs (TemplateScriptDlg, CmdCopyFileDlg, ConditionDlg)",
                    MakeTemplateEditorSection)
