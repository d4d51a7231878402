#pragma once

#include "WizardPageWidget.h"
#include "pages/QXServerPageLogic.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TQXRequestAbort;
class TQXUpdateConfiguration;

// Page 8, "QX server": the vendor's product server and an optional proxy; "Next" fetches the update
// configuration, which proposes the FTP connection.
class TQXServerPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TQXServerPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;
    void ClearAllSettings() override;

    // Fills the page; the proxy box is ticked only for a proxy with server and port.
    void ShowServerSettings(const TServerSettings &ASettings);
    // What the controls hold, and the control a failed check names.
    TQXServerPageInput Input() const;
    QWidget *ControlOf(TQXServerControl AControl) const;

    // Downloads the update configuration behind that wait dialog. False with the reason in ErrorDesc, or with
    // AAborted set (and no reason) when the operator stopped it.
    static bool DownloadUpdateConfiguration(QWidget *AOwner, const TServerSettings &AQXServer,
                                            TQXUpdateConfiguration &AConfig, bool &AAborted,
                                            QString &ErrorDesc);

    void chbQXUseProxyClick();
    void QXServerChange(QWidget *AControl);

    QLineEdit *edQXServer;
    QLabel *lbQXServer;
    QCheckBox *chbQXUseProxy;
    QGroupBox *gbQXProxy;
    QLineEdit *edQXProxyServer;
    QLineEdit *edQXProxyPort;
    QLineEdit *edQXProxyUser;
    QLineEdit *edQXProxyPassword;
    QLabel *lbQXProxyServer;
    QLabel *lbQXProxyPort;
    QLabel *lbQXProxyUser;
    QLabel *lbQXProxyPassword;

private:
    TQXServerPageLogic FLogic;
};
