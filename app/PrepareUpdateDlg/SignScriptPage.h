#pragma once

#include <functional>

#include "WizardPageWidget.h"
#include "pages/SignScriptPageLogic.h"

#include <memory>

class QLineEdit;
class QPushButton;
class QTextEdit;
class TQXUpdateConfiguration;
class TUpdateDescriptor;
class TUpdateVerifyKeys;

// Page 6, "Sign Script": the current update descriptor with its errors, signatures and listing; descriptor
// files are loaded and saved and signatures added, checked and removed here. The page also holds the form's
// routines that fetch the product server's documents, put a descriptor text into the form and sign a
// descriptor; the FTP pages use them as well.
class TSignScriptPage : public TWizardPageWidget
{
    Q_OBJECT

public:
    explicit TSignScriptPage(TWizardServices &AServices, QWidget *AParent = nullptr);

    void WayInChosen() override;
    TLeaveResult LeavePage(QString &ErrorDesc) override;
    void InitControlsBySettings(const TSettings &ASettings) override;
    // The descriptor of the settings the window started with, whose check waited for the window to be shown.
    void LoadDescriptorAfterShow();
    void UpdateSettingsByCurrentPageValues(TSettings &ASettings) const override;
    void ClearAllSettings() override;

    // The verification keys of the product server in the settings, after the server-settings dialog when
    // AShowQXServerDlg (null when it is cancelled); otherwise an object in any case, ErrorDesc telling what
    // failed.
    std::unique_ptr<TUpdateVerifyKeys> GetUpdateVerifyKeys(bool AShowQXServerDlg, QString &ErrorDesc);
    // The update configuration of that server; an object in any case.
    std::unique_ptr<TQXUpdateConfiguration> GetQXUpdateConfiguration(QString &ErrorDesc);
    // Makes a descriptor text the form's descriptor and shows it (texts are appended to ErrorDesc). With
    // AReportDownloadFailure a failed download from the product server that the operator did not abort
    // (a time-out, a refused connection) is also shown in an error box.
    bool SetUpdateDescriptor(const QByteArray &AUpdateDescriptor, QString &ErrorDesc,
                             bool AReportDownloadFailure = false);
    // Shows the form's descriptor on the page.
    void RefreshUpdateDescriptor();
    // The top right text of the form: the descriptor's update name and the time stamp of its folder.
    void SetLabelInfoByUpdateDescriptor();
    // The signature dialog, then the signature block appended to ADescriptor; false when the dialog was
    // cancelled or signing failed (the error was shown).
    bool AddSignatureToUpdateDescriptor(TUpdateDescriptor &ADescriptor);

    void btUpdateScriptLoadClick();
    // True when the descriptor was written.
    bool btUpdateScriptSaveClick();
    // "Add signature", on the page and on the bottom bar.
    void btUpdateScriptSignClick();
    void btUpdateScriptCheckSignClick();
    void btUpdateScriptRemoveSignaturesClick();

    QPushButton *btUpdateScriptLoad;
    QPushButton *btUpdateScriptSave;
    QPushButton *btUpdateScriptSign;
    QPushButton *btUpdateScriptCheckSign;
    QPushButton *btUpdateScriptRemoveSignatures;
    QLineEdit *edUpdateScriptFileName;
    QTextEdit *MemoScript;

private:
    // Reads a descriptor file and makes it the form's descriptor; errors show on the page only, apart from a
    // failed download with AReportDownloadFailure (see SetUpdateDescriptor).
    void LoadDescriptorFile(const QString &AFileName, bool AReportDownloadFailure = false);
    // Runs work that downloads from the product server of the settings behind the wait dialog with
    // "Abort", which ends the downloads through the abort the work is given; without a server the work runs
    // at once (it then downloads nothing). A failure of the work itself is appended to ErrorDesc. False when
    // the operator aborted the work.
    bool RunQXServerWork(const std::function<void(TQXRequestAbort *AAbort)> &AWork, QString &ErrorDesc);

    TSignScriptPageLogic FLogic;
    QString FDescriptorAfterShow;
};
