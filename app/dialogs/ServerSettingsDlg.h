#pragma once

#include "Config.h"
#include "ScaledForms.h"
#include "ServerSettingsLogic.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The product-server address with an optional proxy. OK checks the input (TServerSettingsLogic) and stays
// open with an error box when it fails; callers read the result with SaveToSettings after OK only.
class TServerSettingsForm : public TScaledForm
{
    Q_OBJECT
public:
    explicit TServerSettingsForm(QWidget *parent = nullptr);

    void InitFromSettings(const TServerSettings &ASettings);
    void SaveToSettings(TServerSettings &ASettings) const { FLogic.SaveToSettings(ASettings); }
    const TServerSettings &CurrSettings() const { return FLogic.CurrSettings; }

    void btOKClick();
    void chbUseProxyClick();

    QLabel *lbServer;
    QLineEdit *edServer;
    QCheckBox *chbUseProxy;
    QGroupBox *gbProxy;
    QLabel *lbProxyServer;
    QLineEdit *edProxyServer;
    QLabel *lbProxyPort;
    QLineEdit *edProxyPort;
    QLabel *lbProxyUser;
    QLineEdit *edProxyUser;
    QLabel *lbProxyPassword;
    QLineEdit *edProxyPassword;
    QPushButton *btOK;
    QPushButton *btCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TServerSettingsLogic FLogic;
};

// Shows the dialog on ASettings through the prompt seam; on OK the settings take the dialog's values and the
// result is true.
bool ExecServerSettingsDlg(QWidget *parent, TServerSettings &ASettings);
