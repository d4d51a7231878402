/*
 * Sets up, empties and tears down the state shared by the wizard's pages. ClearAll and the
 * destructor both release the FTP connection through FreeFTPClient, which first drops the updates
 * list read over it.
 */
#include "WizardState.h"

#include "TemplateGridLogic.h"

TWizardState::TWizardState()
    : NoteColors(TemplateNoteColors()),
      FTPRoot(std::make_unique<TFTPFolderInfo>(QString(), QDateTime(), nullptr))
{
    ClearSettings(Settings);
}

TWizardState::~TWizardState()
{
    FreeFTPClient();
}

void TWizardState::FreeFTPClient()
{
    ForgetFTPListViewUpdatesList();
    // The move empties the member before the client is destroyed, so code running meanwhile finds
    // null.
    FreeFTPClient(std::move(FTPClient));
}

void TWizardState::FreeFTPClient(std::unique_ptr<TFTPClient> AClient)
{
    try {
        AClient.reset();
    } catch (...) {
        // Closing a connection that is already broken may fail; the client is gone either way.
    }
}

void TWizardState::ForgetFTPListViewUpdatesList()
{
    FTPListViewUpdatesList.Clear();
    // A null path holds no list; the server's root has the empty one.
    FTPListViewUpdatesPath = QString();
}

void TWizardState::ClearAll()
{
    TemplateHintCol = -1;
    TemplateHintRow = -1;
    CheckTemplateHintCol = -1;
    CheckTemplateHintRow = -1;
    Template.Clear();
    TemplateNotRead.clear();
    ClearSettings(Settings);
    ValidToPage = -1;
    SettingsProgressHotPage = -1;
    // No shown page has the number -1, so the next RefreshStepPanel(true) sees a difference and
    // asks for a repaint.
    PaintedMaxValidToPage = -1;
    PaintedSettingsProgressHotPage = -1;
    PaintedCurrPage = -1;
    UpdateDescriptorModified = false;
    UpdateDescriptor.Clear();
    FreeFTPClient();
    FTPRoot->Clear();
    FTPUpdatesList.Clear();
    DownloadUpdateToFolder.clear();
    UpdateWasUploaded = false;
}

QString FileNotUsedNote(const QString &AWhat, const QString &AReason, bool ALeftAsItIs)
{
    return AWhat +
           (ALeftAsItIs ? QStringLiteral(" is not used and is left as it is.")
                        : QStringLiteral(" is not used.")) +
           QStringLiteral("\r\n") + AReason;
}
