/*
 * Takes the product server address and an optional proxy from the operator and proves them by
 * using them. On leaving, Input gathers the controls into one record, the page logic checks it and
 * turns it into server settings, and those go to State.Settings.QXServer before the update
 * configuration is downloaded with them. The downloaded configuration is not kept: it serves to
 * propose the FTP connection on the FTP page. In the other direction ShowServerSettings fills the
 * controls, both for settings just loaded and for a reset. A text change takes the invalid frame
 * off its edit again.
 */
#include "QXServerPage.h"

#include "FTPSettingsPage.h"
#include "ProgressDlgEx.h"
#include "WizardState.h"
#include "qxconfig/ServerRequest.h"
#include "update/UpdateConfig.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TQXServerPage::TQXServerPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpQXServer, AServices, AParent), FLogic(AServices.State())
{
    edQXServer = MakeEdit(QStringLiteral("edQXServer"));
    lbQXServer = MakeLabel(QStringLiteral("QX Server address"), edQXServer);
    chbQXUseProxy = new QCheckBox(QStringLiteral("Use proxy server"), this);
    chbQXUseProxy->setObjectName(QStringLiteral("chbQXUseProxy"));
    gbQXProxy = new QGroupBox(this);
    gbQXProxy->setObjectName(QStringLiteral("gbQXProxy"));

    // The row helper takes the edit and label members by reference and assigns them, so a member
    // is usable only after its row was made. The box is the parent of both widgets, which is how
    // disabling the box disables the whole row.
    const auto makeProxyRow = [this](const char *AName, const char *ACaption, QLineEdit *&AEdit,
                                     QLabel *&ALabel) {
        AEdit = new QLineEdit(gbQXProxy);
        AEdit->setObjectName(QString::fromLatin1(AName));
        ALabel = new QLabel(QString::fromLatin1(ACaption), gbQXProxy);
        ALabel->setBuddy(AEdit);
    };
    makeProxyRow("edQXProxyServer", "Proxy server", edQXProxyServer, lbQXProxyServer);
    makeProxyRow("edQXProxyPort", "Port", edQXProxyPort, lbQXProxyPort);
    makeProxyRow("edQXProxyUser", "User Name", edQXProxyUser, lbQXProxyUser);
    makeProxyRow("edQXProxyPassword", "Password", edQXProxyPassword, lbQXProxyPassword);
    MakePasswordEdit(edQXProxyPassword);
    edQXProxyPort->setMaximumWidth(Services.ScaleNumber(80));

    auto *proxy = new QGridLayout(gbQXProxy);
    proxy->addWidget(lbQXProxyServer, 0, 0);
    proxy->addWidget(edQXProxyServer, 1, 0);
    proxy->addWidget(lbQXProxyPort, 0, 1);
    proxy->addWidget(edQXProxyPort, 1, 1);
    proxy->addWidget(lbQXProxyUser, 2, 0);
    proxy->addWidget(edQXProxyUser, 3, 0);
    proxy->addWidget(lbQXProxyPassword, 4, 0);
    proxy->addWidget(edQXProxyPassword, 5, 0);
    proxy->setColumnStretch(0, 1);

    auto *column = new QVBoxLayout;
    column->addWidget(lbQXServer);
    column->addWidget(edQXServer);
    column->addSpacing(Services.ScaleNumber(12));
    column->addWidget(chbQXUseProxy);
    column->addWidget(gbQXProxy);
    column->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch factors 3 and 2 give the controls about three fifths of the width: on a page
    // 1000 pixels wide, some 600.
    layout->addLayout(column, 3);
    layout->addStretch(2);

    connect(chbQXUseProxy, &QCheckBox::clicked, this, &TQXServerPage::chbQXUseProxyClick);
    // textChanged is also emitted for setText, so filling the page from settings runs
    // QXServerChange too and clears old frames.
    for (QLineEdit *edit : {edQXServer, edQXProxyServer, edQXProxyPort, edQXProxyUser, edQXProxyPassword})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { QXServerChange(edit); });
    // No click has happened yet, so the handler is called once to bring the box in line with the
    // unticked check box.
    chbQXUseProxyClick();
}

TQXServerPageInput TQXServerPage::Input() const
{
    TQXServerPageInput input;
    input.Server = edQXServer->text();
    input.UseProxy = chbQXUseProxy->isChecked();
    input.ProxyServer = edQXProxyServer->text();
    input.ProxyPort = edQXProxyPort->text();
    input.ProxyUser = edQXProxyUser->text();
    input.ProxyPassword = edQXProxyPassword->text();
    return input;
}

QWidget *TQXServerPage::ControlOf(TQXServerControl AControl) const
{
    switch (AControl) {
    case TQXServerControl::edQXServer:
        return edQXServer;
    case TQXServerControl::edQXProxyServer:
        return edQXProxyServer;
    case TQXServerControl::edQXProxyPort:
        return edQXProxyPort;
    case TQXServerControl::edQXProxyUser:
        return edQXProxyUser;
    // None stands for a failure that belongs to no single control; the result is then null.
    case TQXServerControl::None:
        break;
    }
    return nullptr;
}

bool TQXServerPage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(Input());
}

// The order matters: nothing in State changes until the input has passed its check, and the
// download uses the settings just stored.
TLeaveResult TQXServerPage::LeavePage(QString &ErrorDesc)
{
    TServerSettings settings;
    ClearServerSettings(settings);
    TQXServerControl control = TQXServerControl::None;
    if (!TQXServerPageLogic::ReadServerSettings(Input(), settings, control, ErrorDesc)) {
        Services.FrameInvalidValue(ControlOf(control));
        return TLeaveResult::Stay;
    }
    // The steps after this page are invalidated before the download. When it fails, they stay
    // invalid, since they may rest on a server that is no longer the one entered.
    if (State.ValidToPage > wpQXServer) {
        State.ValidToPage = wpQXServer;
        Services.RefreshStepPanel(true);
    }
    // Stored even if the download then fails, so the checked address is not lost.
    State.Settings.QXServer = settings;

    TQXUpdateConfiguration config;
    bool aborted = false;
    if (!DownloadUpdateConfiguration(Services.Form(), State.Settings.QXServer, config, aborted, ErrorDesc))
        return TLeaveResult::Stay;
    // The FTP page is filled in either case. Stored FTP settings that the logic keeps win over the
    // proposal made from the downloaded configuration.
    if (auto *ftpPage = Services.Page<TFTPSettingsPage>(wpFTPSettings)) {
        if (TQXServerPageLogic::KeepsStoredFTPSettings(State.Settings))
            ftpPage->ShowFTPSettings(State.Settings.FTPServer);
        else
            ftpPage->ShowFTPSettings(TQXServerPageLogic::ProposeFTPSettings(State.Settings.QXServer, config));
    }
    return TLeaveResult::Next;
}

bool TQXServerPage::DownloadUpdateConfiguration(QWidget *AOwner, const TServerSettings &AQXServer,
                                                TQXUpdateConfiguration &AConfig, bool &AAborted,
                                                QString &ErrorDesc)
{
    AAborted = false;
    bool ok = false;
    QString error;
    TQXRequestAbort abort;
    // The job writes ok and error through references. A false return from the job runner overrides
    // an ok that the job may have set already.
    if (!ExecQXServerJob(
            AOwner, abort, [&] { ok = AConfig.Download(AQXServer, error, &abort); }, error))
        ok = false;
    if (ok)
        return true;
    // An abort yields an empty reason, so a caller that shows ErrorDesc has nothing to report for
    // a stop the operator asked for.
    AAborted = abort.Aborted();
    ErrorDesc = AAborted ? QString() : error;
    return false;
}

void TQXServerPage::InitControlsBySettings(const TSettings &ASettings)
{
    ShowServerSettings(ASettings.QXServer);
}

void TQXServerPage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TQXServerPageLogic::UpdateSettings(ASettings, Input());
}

void TQXServerPage::ClearAllSettings()
{
    // The controls take what State.Settings holds at this moment; they are not simply blanked.
    ShowServerSettings(State.Settings.QXServer);
}

void TQXServerPage::ShowServerSettings(const TServerSettings &ASettings)
{
    edQXServer->setText(ASettings.Server);
    // A proxy counts only when complete. With server "proxy" and an empty port, useProxy is false:
    // the box is unticked and the four proxy edits are emptied, user and password included.
    const bool useProxy = !ASettings.ProxyServer.isEmpty() && !ASettings.ProxyPort.isEmpty();
    chbQXUseProxy->setChecked(useProxy);
    edQXProxyServer->setText(useProxy ? ASettings.ProxyServer : QString());
    edQXProxyPort->setText(useProxy ? ASettings.ProxyPort : QString());
    edQXProxyUser->setText(useProxy ? ASettings.ProxyUser : QString());
    edQXProxyPassword->setText(useProxy ? ASettings.ProxyPass : QString());
    // setChecked does not emit clicked, so the enabled state has to be set by hand.
    chbQXUseProxyClick();
}

void TQXServerPage::chbQXUseProxyClick()
{
    gbQXProxy->setEnabled(chbQXUseProxy->isChecked());
}

void TQXServerPage::QXServerChange(QWidget *AControl)
{
    Services.UnframeInvalidValue(AControl, true);
    Services.RefreshStepPanel(true);
}
