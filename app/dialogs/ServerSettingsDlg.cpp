/*
 * Edits a server address and optional proxy data in a modal dialog and gives them back only when
 * they pass a check. ExecServerSettingsDlg drives it: InitFromSettings turns the settings into
 * field texts, btOKClick collects the texts and has FLogic check them, and SaveToSettings runs
 * only after the dialog has ended with mrOk. A failed check keeps the dialog open and moves the
 * focus to the field at fault. The proxy checkbox governs whether the whole proxy group can be
 * edited.
 */
#include "ServerSettingsDlg.h"

#include "DialogPlacement.h"
#include "DialogUtils.h"
#include "Prompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TServerSettingsForm::TServerSettingsForm(QWidget *parent) : TScaledForm(parent)
{
    setObjectName(QStringLiteral("ServerSettingsForm"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    lbServer = Named(new QLabel(QStringLiteral("Server"), this), "lbServer");
    edServer = Named(new QLineEdit(this), "edServer");
    lbServer->setBuddy(edServer);
    chbUseProxy = Named(new QCheckBox(QStringLiteral("Use proxy server"), this), "chbUseProxy");
    gbProxy = Named(new QGroupBox(this), "gbProxy");
    lbProxyServer = Named(new QLabel(QStringLiteral("Proxy server"), gbProxy), "lbProxyServer");
    edProxyServer = Named(new QLineEdit(gbProxy), "edProxyServer");
    lbProxyPort = Named(new QLabel(QStringLiteral("Port"), gbProxy), "lbProxyPort");
    edProxyPort = Named(new QLineEdit(gbProxy), "edProxyPort");
    lbProxyUser = Named(new QLabel(QStringLiteral("User Name"), gbProxy), "lbProxyUser");
    edProxyUser = Named(new QLineEdit(gbProxy), "edProxyUser");
    lbProxyPassword = Named(new QLabel(QStringLiteral("Password"), gbProxy), "lbProxyPassword");
    edProxyPassword = Named(new QLineEdit(gbProxy), "edProxyPassword");
    edProxyPassword->setEchoMode(QLineEdit::Password);
    edProxyPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    btOK = Named(new QPushButton(QStringLiteral("OK"), this), "btOK");
    btOK->setDefault(true);
    btCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btCancel");
    lbProxyServer->setBuddy(edProxyServer);
    lbProxyPort->setBuddy(edProxyPort);
    lbProxyUser->setBuddy(edProxyUser);
    lbProxyPassword->setBuddy(edProxyPassword);

    // Server and port share the first two rows, while user name and password span both columns.
    // Column 0 takes the spare width, since the port edit in column 1 has a fixed one.
    auto *proxyLayout = new QGridLayout(gbProxy);
    proxyLayout->addWidget(lbProxyServer, 0, 0);
    proxyLayout->addWidget(lbProxyPort, 0, 1);
    proxyLayout->addWidget(edProxyServer, 1, 0);
    proxyLayout->addWidget(edProxyPort, 1, 1);
    proxyLayout->addWidget(lbProxyUser, 2, 0, 1, 2);
    proxyLayout->addWidget(edProxyUser, 3, 0, 1, 2);
    proxyLayout->addWidget(lbProxyPassword, 4, 0, 1, 2);
    proxyLayout->addWidget(edProxyPassword, 5, 0, 1, 2);
    proxyLayout->setColumnStretch(0, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbServer);
    layout->addWidget(edServer);
    layout->addSpacing(8);
    layout->addWidget(chbUseProxy);
    layout->addWidget(gbProxy);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog always takes the layout's size hint and cannot be resized by hand, so the widths
    // set below for the server and port edits determine how wide it becomes.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btOK, &QPushButton::clicked, this, &TServerSettingsForm::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(chbUseProxy, &QCheckBox::toggled, this, &TServerSettingsForm::chbUseProxyClick);

    ReadState();
    edServer->setMinimumWidth(ScaleNumber(320));
    edProxyPort->setFixedWidth(ScaleNumber(60));
    // The checkbox has sent no toggled signal yet, so the group's first state is set by a direct
    // call.
    chbUseProxyClick();
}

void TServerSettingsForm::InitFromSettings(const TServerSettings &ASettings)
{
    const TServerSettingsInput input = FLogic.InitFromSettings(ASettings);
    edServer->setText(input.Server);
    chbUseProxy->setChecked(input.UseProxy);
    edProxyServer->setText(input.ProxyServer);
    edProxyPort->setText(input.ProxyPort);
    edProxyUser->setText(input.ProxyUser);
    edProxyPassword->setText(input.ProxyPassword);
    // setChecked() sends toggled only when the state changes. Loading an unchecked value into an
    // unchecked box sends nothing, so the group is brought into line explicitly.
    chbUseProxyClick();
}

void TServerSettingsForm::chbUseProxyClick()
{
    // The captions sit inside the group, so they follow it.
    gbProxy->setEnabled(chbUseProxy->isChecked());
}

void TServerSettingsForm::btOKClick()
{
    TServerSettingsInput input;
    input.Server = edServer->text();
    input.UseProxy = chbUseProxy->isChecked();
    // The proxy texts are collected even when the proxy is switched off: a disabled edit keeps its
    // text, and UseProxy tells the check which case it is.
    input.ProxyServer = edProxyServer->text();
    input.ProxyPort = edProxyPort->text();
    input.ProxyUser = edProxyUser->text();
    input.ProxyPassword = edProxyPassword->text();
    QString error;
    TServerSettingsField field = ssfNone;
    // The dialog ends with mrOk only from here, so a caller that sees mrOk knows the check has
    // passed.
    if (FLogic.CheckSettings(input, error, &field)) {
        done(mrOk);
        return;
    }
    ShowErrorMsg(this, error);
    // Maps the reported field to its edit; ssfProxyPort, for example, selects edProxyPort. A value
    // without an edit in this chain, such as ssfNone, gives nullptr and leaves the focus where it
    // was.
    QLineEdit *target = field == ssfServer        ? edServer
                        : field == ssfProxyServer ? edProxyServer
                        : field == ssfProxyPort   ? edProxyPort
                        : field == ssfProxyUser   ? edProxyUser
                                                  : nullptr;
    if (target) {
        // Done after the message has been shown, so the user returns to the field with its text
        // selected and can type over it at once.
        target->setFocus();
        target->selectAll();
    }
}

void TServerSettingsForm::showEvent(QShowEvent *event)
{
    TScaledForm::showEvent(event);
    CenterOnScreen(*this);
}

bool ExecServerSettingsDlg(QWidget *parent, TServerSettings &ASettings)
{
    TServerSettingsForm form(parent);
    form.InitFromSettings(ASettings);
    // Any result other than mrOk leaves ASettings as the caller passed it, because the form was
    // filled from it without changing it.
    if (Prompt().ExecDialog(form) != mrOk)
        return false;
    // The form is still alive after the dialog has closed, so its input can be read here.
    form.SaveToSettings(ASettings);
    return true;
}
