/*
 * Puts the tool's dialogs into the gallery as ordinary child widgets, filled with sample values.
 * Each dialog is created, given its texts and fitted to them, and then passed to Embedded, which
 * freezes that size. The fitting therefore has to come before the embedding. The finished dialogs
 * go into captioned rows of one box, which main requests through the registered function.
 */
#include "Gallery.h"

#include "ZRKAreas.h"
#include "dialogs/InputDlg.h"
#include "dialogs/RichEditMsgDlg.h"
#include "dialogs/ServerSettingsDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A dialog shown inside the gallery instead of as a window of its own.
QWidget *Embedded(QDialog *dialog)
{
    // Read before the flags change and then fixed, so that the row's layout can neither stretch
    // nor squeeze a dialog its caller has just fitted.
    const QSize size = dialog->size();
    // Removes the dialog's window type so that a layout can hold it. Changing the flags hides a
    // widget in Qt, which is why it is made visible afterwards.
    dialog->setWindowFlags(Qt::Widget);
    dialog->setFixedSize(size);
    dialog->setAutoFillBackground(true);
    dialog->setVisible(true);
    return dialog;
}

TRichEditFontAttr Font(int Style, quint32 Color = 0)
{
    TRichEditFontAttr attr;
    attr.Name = QStringLiteral("DejaVu Sans Mono");
    attr.Size = 9;
    attr.Style = Style;
    attr.Color = Color;
    attr.Pitch = TRichEditFontAttr::fpFixed;
    return attr;
}

QWidget *MakeDialogsSection()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);

    auto *input = new TInputDlgForm;
    input->setWindowTitle(QStringLiteral("Folder with original files"));
    input->mstNote->SetCaption(
        QStringLiteral("Enter the path to the folder with the \\b1original files\\b0"));
    input->LabelTitle->setText(QStringLiteral("Path"));
    input->edValue->setText(QStringLiteral("/home/vendor/quexaly/release"));
    input->UpdateSize();
    auto *password = new TInputDlgForm;
    password->LabelTitle->setText(QStringLiteral("Password for private key decoding"));
    password->edValue->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the asterisk, so the masked text does not depend on the style's
    // own password character.
    password->edValue->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    password->edValue->setText(QStringLiteral("secret"));
    password->UpdateSize();
    layout->addWidget(GalleryRow(QStringLiteral("TInputDlgForm with a note; without a note, password"),
                                 {Embedded(input), Embedded(password)}));

    auto *settings = new TServerSettingsForm;
    TServerSettings values;
    values.Server = QStringLiteral("https://qx.example.com/config");
    values.ProxyServer = QStringLiteral("proxy.example.com");
    values.ProxyPort = QStringLiteral("3128");
    values.ProxyUser = QStringLiteral("vendor");
    values.ProxyPass = QStringLiteral("secret");
    settings->InitFromSettings(values);
    settings->adjustSize();
    auto *direct = new TServerSettingsForm;
    // Only the port is emptied; the proxy's name, user and password stay, so the second form shows
    // what a missing port alone does.
    values.ProxyPort.clear();
    direct->InitFromSettings(values);
    direct->adjustSize();
    layout->addWidget(
        GalleryRow(QStringLiteral("TServerSettingsForm with a proxy; a proxy without port opens "
                                  "unticked"),
                   {Embedded(settings), Embedded(direct)}));

    auto *message = new TRichEditMsgDlgForm;
    message->BeginUpdate();
    message->AddLine(QStringLiteral("Update is active"), Font(TRichEditFontAttr::fsBold, 0x008000));
    message->AddLine(QString(), Font(0));
    message->AddLine(QStringLiteral("Name:\tQuexaly 4.2.1"), Font(0));
    message->AddLine(QStringLiteral("Files:\t12"), Font(0));
    message->AddLine(QStringLiteral("Signatures:\t2 valid"), Font(0));
    message->EndUpdate();
    // Called after EndUpdate, when the text whose height it fits is complete.
    message->AdjustHeight();
    layout->addWidget(
        GalleryRow(QStringLiteral("TRichEditMsgDlgForm sized to its text"), {Embedded(message)}));
    return box;
}

} // namespace

ZAD_GALLERY_SECTION("Dialogs (InputDlg, ServerSettingsDlg, RichEditMsgDlg)", MakeDialogsSection)
