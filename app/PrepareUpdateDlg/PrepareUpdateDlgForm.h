#pragma once

#include "ScaledForms.h"
#include "WizardNavigator.h"
#include "WizardPageWidget.h"
#include "WizardServices.h"
#include "WizardState.h"
#include "dialogs/DialogUtils.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>

enum class TReadRefusal;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class TPaintBox;
class TZRKImage;
class TZRKImageListResource;
class TZRKPaintPanel;
class TMainPage;
class TTemplatePage;
class TSourcePage;
class TCheckTemplatePage;
class TNotesPage;
class TPrepareUpdatePage;
class TSignScriptPage;
class TFolderForUploadPage;
class TQXServerPage;
class TFTPSettingsPage;
class TFTPFolderPage;
class TUploadPage;

// The program's one window: the wizard with its twelve pages, the title bar with logo, version, page title
// and info text, the step panel, the "Settings File" menu and the bottom buttons. It owns the wizard's
// shared state and offers its pages the services of TWizardServices; the rules of moving between pages
// live in TWizardNavigator, each page's rules in its page's logic class.
//
// The form is built in code: its scale is taken from its font before the first control is made, so every
// pixel number of the design goes through ScaleNumber (grid column widths included) and nothing is scaled
// a second time afterwards.
class TPrepareUpdateDlgForm : public TScaledForm, public TWizardServices, private TWizardHost
{
    Q_OBJECT

public:
    explicit TPrepareUpdateDlgForm(QWidget *AParent = nullptr);
    ~TPrepareUpdateDlgForm() override;

    // TWizardServices
    TWizardState &State() override { return FState; }
    TWizardNavigator &Navigator() override { return FNavigator; }
    QWidget *Form() override { return this; }
    int ScaleNumber(int ANumber) const override { return TScaledForm::ScaleNumber(ANumber); }
    int ScaleMul() const override { return LastScaleMul; }
    int ScaleDiv() const override { return LastScaleDiv; }
    TCustomImageList *ImageListRes() override;
    TWizardPageWidget *PageWidget(int AIndex) override;
    void FrameInvalidValue(QWidget *AInvalidValueControl) override;
    void FrameInvalidValueEx(QWidget *AMainControl, const QList<QWidget *> &AControls) override;
    void UnframeInvalidValue(QWidget *AInvalidValueControl, bool ARepaintRemoved) override;
    void RepaintInvalidValues() override;
    void SetLabelInfo(const QString &AText) override;
    void PostRefreshTreeNode(int APage) override;

    // Frame of the form.
    void SetAppCaption(const QString &ACaption);
    void AddToRecentFiles(const QString &AFileName);
    void RefreshRecentFilesMenu();
    // Writes the recent-files file; false with the reason when it could not be written (the old file stays).
    bool SaveRecentFiles(QString &ErrorDesc);
    void LoadRecentFiles();
    // Asks to save changed settings; true when it asked, and then DlgCanceled true means: stay.
    bool ShowUnsavedSettingsDlg(bool &DlgCanceled) override;
    // "Save as": true when the settings were written.
    bool DoSaveSettingsAs();
    void FormCloseQuery(bool &CanClose);
    // What the exit writes: the recent files and, without a named settings file, the last settings. A write
    // that fails keeps the old file and is reported.
    void SaveFilesAtExit();

    // The settings file.
    bool PutSettingsToStringList(const TSettings &ASettings, QStringList *SList) const;
    bool SaveSettingsToFile(const TSettings &ASettings, const QString &AFileName, QString &ErrorDesc);
    bool LoadSettingsFromFile(TSettings &ASettings, const QString &AFileName, QString &ErrorDesc);
    TSettings UpdateSettingsByCurrentPageValues(const TSettings &ASettings);
    void ClearAllSettings();
    void InitControlsBySettings(const TSettings &ASettings);

    // Page machinery.
    void SetMinAllowedPage(int AMinAllowedPage) { FNavigator.SetMinAllowedPage(AMinAllowedPage); }
    int GetReachablePage() const { return FNavigator.GetReachablePage(); }
    void NotebookPageChanged() { FNavigator.NotebookPageChanged(); }
    void RefreshInvalidFrames();
    void MsgRepaintForm();
    void MsgRefreshTreeNode(int APage);

    // Events of the controls.
    void btNextClick();
    void btPrevClick();
    void btCloseClick();
    void btFileClick();
    void MnNewSettingsClick();
    void MnOpenSettingsClick();
    void MnSaveSettingsClick();
    void MnSaveSettingsAsClick();
    void MnOpenRecentFileClick(int ATag);
    void LabelLinkMouseDown();
    void PaintBoxProgressPaint(QPainter &APainter);
    void PaintBoxProgressMouseDown(int AY);
    void PaintBoxProgressMouseMove(int AY);
    void PaintBoxProgressMouseLeave();
    // The height of a row of the step panel.
    int StepRowHeight() const;

    // How the product web site is opened; tests replace it.
    std::function<bool(const QUrl &)> OpenUrl;
    // The product web site the logo opens.
    static QUrl ProductWebSite();

    // The pages.
    TMainPage *PageMain = nullptr;
    TTemplatePage *PageTemplate = nullptr;
    TSourcePage *PageSource = nullptr;
    TCheckTemplatePage *PageCheckTemplate = nullptr;
    TNotesPage *PageNotes = nullptr;
    TPrepareUpdatePage *PagePrepareUpdate = nullptr;
    TSignScriptPage *PageSignScript = nullptr;
    TFolderForUploadPage *PageFolderForUpload = nullptr;
    TQXServerPage *PageQXServer = nullptr;
    TFTPSettingsPage *PageFTPSettings = nullptr;
    TFTPFolderPage *PageFTPFolder = nullptr;
    TUploadPage *PageUpload = nullptr;

    // The controls of the frame.
    QFrame *PanelTitle = nullptr;
    QWidget *PanelLogo = nullptr;
    TZRKImage *ImageLogo = nullptr;
    QLabel *LabelNote = nullptr;
    QLabel *LabelLink = nullptr;
    QLabel *LabelVersion = nullptr;
    QLabel *LabelTitle = nullptr;
    QLabel *LabelInfo = nullptr;
    QWidget *SettingsProgressPanel = nullptr;
    QWidget *PanelTools = nullptr;
    QPushButton *btFile = nullptr;
    TPaintBox *PaintBoxProgress = nullptr;
    TZRKPaintPanel *BkPanel = nullptr;
    QStackedWidget *Notebook = nullptr;
    QWidget *PanelBottom = nullptr;
    QWidget *PanelButtons = nullptr;
    QPushButton *btPrev = nullptr;
    QPushButton *btBottomUpdateScriptSign = nullptr;
    QPushButton *btBottomFTPUploadUpdate = nullptr;
    QPushButton *btBottomFTPActivate = nullptr;
    QPushButton *btNext = nullptr;
    QPushButton *btClose = nullptr;
    QMenu *PopupMenuFile = nullptr;
    QAction *MnNewSettings = nullptr;
    QAction *MnOpenSettings = nullptr;
    QAction *MnSaveSettings = nullptr;
    QAction *MnSaveSettingsAs = nullptr;
    QAction *MnRecentSep = nullptr;
    QAction *MnSep = nullptr;
    QAction *MnExit = nullptr;
    QList<QAction *> RecentFilesMenuItems;
    // The pictures of the settings menu: "XNEW", "XOPEN", "XSAVE".
    TZRKImageListResource *ImageListMenu = nullptr;
    // The pictures the pages share: "XWARNING".
    TZRKImageListResource *FImageListRes = nullptr;

    TInvalidValueFramePool InvalidValues;
    TInvalidValueOverlay *InvalidValuesOverlay = nullptr;

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    // Escape closes the window through the closing questions, as the close button does.
    void reject() override;
    void showEvent(QShowEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    // TWizardHost
    TWizardPage &WizardPage(int AIndex) override;
    void ShowNotebookPage(int AIndex) override;
    void ApplyButtons(const TWizardButtons &AButtons) override;
    void SetPageTitle(const QString &ATitle) override;
    void InvalidateStepPanel() override;
    void RepaintBackground() override;
    void UnframeAllInvalidValues() override;
    void ShowErrorMessage(const QString &AText) override;
    int DoubleClickIntervalMs() const override;
    bool PagePaintExpected() const override;

    // Runs a command of the operator unless another one is running (it is ignored then); errors go to a box.
    void RunCommand(const std::function<void()> &ACommand);
    // The same for a command given with a click, which is also ignored when it is the rest of a double click
    // that changed the page (TWizardNavigator::RunClickCommand).
    void RunClick(const std::function<void()> &ACommand);
    void CreateFrame();
    void CreatePages();
    void CreateSettingsMenu();
    void LoadLogo();
    // Asks the unsaved-settings question before the settings are replaced; false when the operator stays.
    bool SettingsMayBeReplaced();
    void OpenSettingsFile(const QString &AFileName);
    // Reads a settings file into ASettings; its warnings join the file notes.
    bool ReadSettingsFile(TSettings &ASettings, const QString &AFileName, QStringList &ALines,
                          QString &ErrorDesc, TReadRefusal &ARefusal);
    // The start (or an "Open") names each file it did not use and why: the notes are gathered while the
    // settings are read and shown, and told in one box over the window.
    void NoteFileNotUsed(const QString &AWhat, const QString &AReason);
    void ShowFileNotes();
    // What the start found: the files it did not use, and settings that count as changed from the start.
    void ReadFilesAtStart();
    // Settings that were never saved and hold nothing the operator typed (after "New", or after an "Open"
    // that failed) are what the unsaved-settings question compares with.
    void TakeShownSettingsAsLoaded();
    bool WriteSettings(const QString &AFileName);
    bool ApplicationEventsShowHint(QObject *AWatched, QEvent *AEvent);

    TWizardState FState;
    TWizardNavigator FNavigator;
    // The page the navigator sees while the real pages are still being built.
    TWizardPage FNoPage;
    std::array<TWizardPageWidget *, WizardPageCount> FPages{};
    bool FSavedAtExit = false;
    // The operator closed the window while a command or a wait ran: the waits were ended, and the window
    // closes once the command has returned, without asking again.
    bool FCloseDecided = false;
    QTimer *FCloseWhenIdle = nullptr;
};
