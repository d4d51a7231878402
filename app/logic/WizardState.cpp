#include "WizardState.h"

namespace {

// The note markup's colours as decimal $BBGGRR numbers, the form the markup reads.
QStringList DefaultNoteColors()
{
    return {QStringLiteral("0"), QStringLiteral("255"), QStringLiteral("16711680"), QStringLiteral("32768")};
}

} // namespace

TWizardState::TWizardState()
    : NoteColors(DefaultNoteColors()),
      FTPRoot(std::make_unique<TFTPFolderInfo>(QString(), QDateTime(), nullptr))
{
    ClearSettings(Settings);
}

TWizardState::~TWizardState()
{
    // The display list points into the template; forget it before the template goes.
    TemplateDisplayList.clear();
    FreeFTPClient();
}

void TWizardState::FreeFTPClient()
{
    try {
        FTPClient.reset();
    } catch (...) {
        // Closing a connection that is already broken may fail; the client is gone either way.
    }
}

void TWizardState::ClearAll()
{
    TemplateHintCol = -1;
    TemplateHintRow = -1;
    CheckTemplateHintCol = -1;
    CheckTemplateHintRow = -1;
    TemplateDisplayList.clear();
    Template.Clear();
    ClearSettings(Settings);
    ValidToPage = -1;
    SettingsProgressHotPage = -1;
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
