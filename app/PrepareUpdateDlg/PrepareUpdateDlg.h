#pragma once

// The wizard's main form and its pages.
#include "CheckTemplatePage.h"
#include "FTPFolderPage.h"
#include "FTPSettingsPage.h"
#include "FolderForUploadPage.h"
#include "MainPage.h"
#include "NotesPage.h"
#include "PaintBox.h"
#include "PrepareUpdateDlgForm.h"
#include "PrepareUpdatePage.h"
#include "QXServerPage.h"
#include "SignScriptPage.h"
#include "SourcePage.h"
#include "TemplatePage.h"
#include "UploadPage.h"
#include "WizardPageWidget.h"
#include "WizardServices.h"
