#pragma once

#include "WizardPageLogic.h"

#include <QString>

#include <functional>
#include <memory>

struct TServerSettings;
class TFTPClient;
class TQXRequestAbort;
class TQXUpdateConfiguration;
class TUpdateDescriptor;
class TUpdateDescriptorList;
class TUpdateDescriptorListItem;
class TUpdateVerifyKeys;

// The verification keys and the update configuration of the product server, fetched afresh (keys first).
// Both objects are always there; a failed download leaves its DownloadError set.
struct TServerDocuments
{
    std::unique_ptr<TUpdateVerifyKeys> Keys;
    std::unique_ptr<TQXUpdateConfiguration> Config;
};
// Downloads both documents; their error texts (a failed download, keys left out of the list) are appended
// to AErrors, one per line; the configuration's goes to AConfigError instead when that is given.
// AAbort, when given, ends them early (an aborted download fails with its reason).
TServerDocuments FetchServerDocuments(const TServerSettings &AQXServer, QString &AErrors,
                                      QString *AConfigError = nullptr, TQXRequestAbort *AAbort = nullptr);

// What the manage page asks the operator and what it runs behind the wait dialog or the FTP job dialog. The
// page widget answers through the prompt seam and the real dialogs; tests answer themselves.
class TUploadPageHost
{
public:
    virtual ~TUploadPageHost() = default;

    // Runs a job that keeps the event loop running by itself behind a wait dialog with this title and an
    // "Abort" button, which marks the state's FTP client Aborted and ends its running command.
    virtual void RunWaitJob(const QString &ATitle, const std::function<void()> &AJob) = 0;
    // A question with Yes and No, the default button as given; true for Yes.
    virtual bool AskConfirmation(const QString &AText, bool ADefaultYes) = 0;
    // An error box with Yes and Abort about a damaged updates list; true for Yes.
    virtual bool AskContinueWithUpdateslist(const QString &AText) = 0;
    virtual void ShowError(const QString &AText) = 0;
    virtual void ShowInfo(const QString &AText) = 0;

    // The FTP job dialog on the state's client; true when the job succeeded.
    virtual bool RunUploadJob() = 0;
    virtual bool RunDeleteJob(const QString &AFolder) = 0;
    virtual bool RunDownloadJob(const QString &AFolder, const QString &ALocalFolder) = 0;
    // The folder dialog for a download, starting in AFolder; false when cancelled.
    virtual bool ChooseDownloadFolder(QString &AFolder) = 0;
    // Signs a descriptor with a key the operator chooses and appends the signature block; false when the
    // operator cancels or signing fails (the reason has been shown).
    virtual bool AddSignatureToUpdateDescriptor(TUpdateDescriptor &ADescriptor) = 0;
};

// How a row of the updates grid is drawn when it is not selected.
enum class TUpdateRowLook
{
    Normal,
    Inactive, // purple
    Error,    // red; wins over inactive
};

// The page that uploads the prepared update and manages the published updates of the chosen FTP updates
// folder: the updates list with every descriptor and its signature state, and the commands on them.
class TUploadPageLogic : public TWizardPageLogic
{
public:
    static constexpr const char *WaitPleaseText = "Wait please...";
    static constexpr const char *RetrievingUpdatesInfoTitle = "Retrieving updates info";
    static constexpr const char *RefreshingUpdatesInfoTitle = "Refresing updates info";
    static constexpr const char *ActiveStatusText = "Selected folder update is ACTIVE";
    static constexpr const char *NotActiveStatusText = "Selected folder update is NOT ACTIVE";
    static constexpr const char *UpdateNotExistsText = "Update does not exists";
    static constexpr const char *AlreadyActiveText = "Update is aleady active";
    static constexpr const char *InvalidStructureText = "Invalid internal structure of UpdateDescriptorList";
    static constexpr const char *ContinueWithListText = "Do you want continute with this updateslist?";
    static constexpr const char *NotActiveCellText = "NOT ACTIVE";
    static constexpr const char *ReadAbortedText = "Reading of the updates information aborted by user";
    static constexpr const char *DescriptorNotReadText =
        "Update descriptor \"script\" not read: reading aborted by user";
    static constexpr quint32 ActiveColor = 0x008000;    // as RGB
    static constexpr quint32 NotActiveColor = 0x800080; // as RGB
    static constexpr quint32 NotFoundColor = 0xFF0000;  // as RGB

    TUploadPageLogic(TWizardState &AState, TUploadPageHost &AHost);

    // Reads the updates list of APath into the state's list, then every listed descriptor with its
    // signatures checked against fresh server documents, behind the wait dialog. False for a list that could
    // not be read in full (FatalError: nothing usable was read; otherwise a damaged list is loaded) or when
    // the descriptors could not be read. ErrorDesc collects every error, also of the server documents, which
    // do not change the result.
    bool FTPDownloadUpdatesInfo(const QString &APath, QString &ErrorDesc, bool &FatalError);

    // The grid: rows of the updates (at least one, empty when there is none).
    int GridDataRows() const;
    // The text of a cell of a data row (AIndex counts the updates from 0); empty past the list's end, but
    // for a list that could not be read the one row says why in its note.
    QString CellText(int AIndex, int ACol) const;
    static QString CellText(const TUpdateDescriptorListItem &AItem, int AIndex, int ACol);
    TUpdateRowLook RowLook(int AIndex) const;
    static QString HeaderText(int ACol);
    // The update of a data row, or null.
    TUpdateDescriptorListItem *Item(int AIndex) const;
    // The status line of an update and its colour (RGB).
    static QString StatusText(const TUpdateDescriptorListItem &AItem, quint32 &AColor);
    // "Upload prepared update" can be used on the page (the way in led through the prepared update).
    bool UploadEnabled() const;

    // The commands. Each collects its errors and shows them once at its end, unless it returns them.
    // Upload: preconditions, the duplicate ID refusal, the question, the FTP job, the list read again. An
    // error of the last reading is returned for the page to show after it refreshed the grid.
    QString UploadPreparedUpdate();
    QString DeleteUpdate(int AIndex);
    void DownloadUpdate(int AIndex);
    // Activation: every error collected is returned, to be shown after the grid was refreshed.
    QString Activate(const QString &AFolder);
    // Refresh of one update's descriptor; the errors are returned.
    QString RefreshUpdate(int AIndex);
    QString RefreshAllUpdates();
    QString AddSignature(int AIndex);

    // Texts of the questions and refusals.
    static QString DuplicateIDText(const QString &AUpdateID);
    static QString UploadQuestion(const TUpdateDescriptor &ADescriptor);
    static QString UpdateDetails(const TUpdateDescriptorListItem &AItem);
    static QString DeleteQuestion(const TUpdateDescriptorListItem &AItem);
    static QString ActivateQuestion(const TUpdateDescriptorListItem &AItem);
    static QString OrderRefusalText(const TUpdateDescriptorListItem &AItem,
                                    const TUpdateDescriptorListItem &AOlder);
    static QString SignaturesRefusalText(const TUpdateDescriptorListItem &AItem, int AValid, int AMinimum);
    static QString NoConfigurationRefusalText(const TUpdateDescriptorListItem &AItem, const QString &AReason);
    // The list text with the item's line written again from the item's values; false when the item's stored
    // place does not fit the text.
    static bool ReplaceItemLine(const QByteArray &AUpdates, const TUpdateDescriptorListItem &AItem,
                                QByteArray &AResult);

private:
    TFTPClient *Client() const;
    // The operator pressed "Abort" in the wait dialog of the running read.
    bool Aborted() const;
    // Reads and checks the descriptors of the state's list of APath one after the other, until the operator
    // aborts: the descriptors not read then say so. False, with the error collected, when not all were read.
    bool InitDescriptors(const QString &APath, const TServerDocuments &ADocuments, QString &AErrors);
    // The same for one update; an abort during its read is collected too.
    bool InitDescriptor(const QString &APath, int AIndex, const TServerDocuments &ADocuments,
                        QString &AErrors);
    // Fresh server documents and every descriptor of the updates folder, behind the wait dialog (the
    // configuration's error goes to AConfigError when that is given, see FetchServerDocuments).
    bool RefreshAllDescriptors(TServerDocuments &ADocuments, QString &AErrors,
                               QString *AConfigError = nullptr);
    // One descriptor with fresh server documents, behind the wait dialog.
    bool RefreshDescriptor(int AIndex, TServerDocuments &ADocuments, QString &AErrors);

    TUploadPageHost &FHost;
};
