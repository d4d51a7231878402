#pragma once

#include "WizardPageWidget.h"
#include "pages/FTPSettingsPageLogic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Page 9, "FTP settings": the FTP or FTPS connection of the update server; "Next" connects and reads the
// remote folder tree.
class TFTPSettingsPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    // The pages of NotebookFtpProxy.
    enum TProxyPage
    {
        ppNone,
        ppProxy,
        ppSocks,
        ppHttpProxy,
    };

    explicit TFTPSettingsPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    bool InputDiffersFromSettings() const override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;
    void ClearAllSettings() override;

    void ShowFTPSettings(const TFTPServerSettings &ASettings);
    TFTPSettingsPageInput Input() const;
    QWidget *ControlOf(TFTPSettingsControl AControl) const;

    // Connects with the confirmed FTP settings (making the wizard's client when there is none) and reads the
    // remote folder tree into the FTP folder page's tree, behind a wait dialog whose "Abort" stops the
    // connection attempt. False with the client's error text, or with none when the operator aborted.
    bool InitFtpFiles(QString &ErrorDesc);

    void FtpSettingsChange(QWidget *AControl);
    void cbFtpConnectionTypeChange();
    void cbFtpHttpAuthTypeChange();
    void btFTPSettingsInitFromQXClick();

    QLineEdit *edFtpServer;
    QLineEdit *edFtpPort;
    QLineEdit *edFtpUser;
    QLineEdit *edFtpPass;
    QLineEdit *edFtpAccount;
    QLineEdit *edFtpPath;
    QComboBox *cbFtpConnectionType;
    QComboBox *cbFtpSSLType;
    QStackedWidget *NotebookFtpProxy;
    QLineEdit *edFtpProxyServer;
    QLineEdit *edFtpProxyPort;
    QLineEdit *edFtpSocksServer;
    QLineEdit *edFtpSocksPort;
    QLineEdit *edFtpSocksUser;
    QLineEdit *edFtpSocksPass;
    QLabel *lbFtpSocksPass;
    QLineEdit *edFtpHttpProxyServer;
    QLineEdit *edFtpHttpProxyPort;
    QComboBox *cbFtpHttpAuthType;
    QLineEdit *edFtpHttpProxyUser;
    QLabel *lbFtpHttpProxyUser;
    QLineEdit *edFtpHttpProxyPass;
    QLabel *lbFtpHttpProxyPass;
    QPushButton *btFTPSettingsInitFromQX;

private:
    TFTPSettingsPageLogic FLogic;
};
