/*
 * Runs the wizard's window: it builds the frame and the twelve pages, carries out on the widgets
 * what the navigator asks for, and feeds clicks, step panel events and page paints back to the
 * navigator. The form, the navigator and the pages work on one shared state, and the pages reach
 * the form as their services. Page commands go through RunCommand or RunClick. Closing during a
 * command aborts the work and waits on a timer until all is idle, then closes again.
 */
#include "PrepareUpdateDlgForm.h"

#include "AppPaths.h"
#include "BackgroundJob.h"
#include "CheckTemplatePage.h"
#include "ElidedLabel.h"
#include "FTPFolderPage.h"
#include "FTPSettingsPage.h"
#include "FolderForUploadPage.h"
#include "JclFileUtilsLite.h"
#include "MainPage.h"
#include "NotesPage.h"
#include "PaintBox.h"
#include "PrepareUpdateDlgLogic.h"
#include "PrepareUpdatePage.h"
#include "Prompt.h"
#include "QXServerPage.h"
#include "SignScriptPage.h"
#include "SourcePage.h"
#include "TemplatePage.h"
#include "UploadPage.h"
#include "ZRKControls.h"
#include "ZRKImageList.h"
#include "ftp/FtpClient.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#ifndef ZAD_PRODUCT_WEB_SITE
// Used only when the build defines no address of its own.
#define ZAD_PRODUCT_WEB_SITE "https://www.varquex.com/"
#endif

namespace {

const QColor TitleColor(0, 51, 153);
const QColor NoteColor(0, 51, 102);

QFont FormFont()
{
    QFont font;
    // The families are tried in order, so the second serves where the first is not installed. The
    // size is in pixels and does not follow the screen's DPI as a point size would.
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(12);
    return font;
}

QFont LogoFont(bool ABold)
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    font.setBold(ABold);
    return font;
}

QLabel *MakeLogoLabel(QWidget *AParent, const char *AName, const QString &AText, bool ABold)
{
    auto *label = new QLabel(AText, AParent);
    label->setObjectName(QString::fromLatin1(AName));
    label->setFont(LogoFont(ABold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, NoteColor);
    label->setPalette(palette);
    return label;
}

} // namespace

TPrepareUpdateDlgForm::TPrepareUpdateDlgForm(QWidget *AParent)
    : TScaledForm(AParent), FState(), FNavigator(FState, *this)
{
    setObjectName(QStringLiteral("PrepareUpdateDlgForm"));
    // The program's one window: a normal, sizeable window, not a dialog.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromLatin1(InitialAppCaption));
    setFont(FormFont());
    // The scale of this system, known before the first control is made.
    ReadState();
    // A replaceable function, so that a link can be handled in another way; LabelLinkMouseDown
    // does nothing when it is empty.
    OpenUrl = [](const QUrl &AUrl) { return QDesktopServices::openUrl(AUrl); };

    // The order counts: CreatePages puts its pages into the Notebook that CreateFrame makes, and
    // the overlay lies on the BkPanel made there.
    CreateFrame();
    CreateSettingsMenu();
    CreatePages();
    InvalidValuesOverlay = new TInvalidValueOverlay(InvalidValues, BkPanel);

    // The start page, shown before anything else happens.
    FState.CurrentPage = wpMain;
    ShowNotebookPage(wpMain);
    FNavigator.NotebookPageChanged();

    LabelVersion->setText(QStringLiteral("version ") + GetAppFileVersion());
    LabelInfo->clear();
    LoadLogo();
    ReadFilesAtStart();

    // Enter in an edit must not press a button of the pages.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    // On the application the filter sees the events of all objects of the GUI thread, which is how
    // hints of other windows reach ApplicationEventsShowHint as well.
    qApp->installEventFilter(this);
}

TPrepareUpdateDlgForm::~TPrepareUpdateDlgForm()
{
    // A program ended without closing its window still keeps its recent files and last settings.
    RunGuarded(this, [this] { SaveFilesAtExit(); });
    // The FTP client says goodbye while the pages it filled still stand: its QUIT keeps the event loop
    // running.
    FState.FreeFTPClient();
    // Waits are for a window that is not closing again.
    if (FCloseDecided)
        TRunningWait::SetClosing(false);
    // The filter reads Notebook, so it must be off the application before Notebook is deleted.
    qApp->removeEventFilter(this);
    // The pages and the overlay refer to the state and the frames; they go first.
    InvalidValues.Clear();
    delete InvalidValuesOverlay;
    // The frame routines test this pointer, so a page that unframes a value while it is being
    // deleted does not touch a dead overlay.
    InvalidValuesOverlay = nullptr;
    delete Notebook;
    Notebook = nullptr;
    // The pages were children of Notebook and went with it; emptied entries make PageWidget return
    // null instead of a dangling pointer.
    FPages.fill(nullptr);
}

void TPrepareUpdateDlgForm::CreateFrame()
{
    setMinimumSize(ScaleNumber(1018), ScaleNumber(572));
    resize(ScaleNumber(1018), ScaleNumber(572));

    // Title bar.
    PanelTitle = new QFrame(this);
    PanelTitle->setObjectName(QStringLiteral("PanelTitle"));
    PanelTitle->setFixedHeight(ScaleNumber(50));
    PanelTitle->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    PanelTitle->setAutoFillBackground(true);
    QPalette titlePalette = PanelTitle->palette();
    // The automatic fill paints with the Window colour, so that role is given the Base colour, the
    // one edits have as background.
    titlePalette.setColor(QPalette::Window, titlePalette.color(QPalette::Base));
    PanelTitle->setPalette(titlePalette);

    PanelLogo = new QWidget(PanelTitle);
    PanelLogo->setObjectName(QStringLiteral("PanelLogo"));
    ImageLogo = new TZRKImage(PanelLogo);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setFixedSize(ScaleNumber(40), ScaleNumber(40));
    ImageLogo->SetStretch(true);
    ImageLogo->SetProportional(true);
    ImageLogo->setCursor(Qt::PointingHandCursor);
    // The image's presses are caught in eventFilter, which opens the web site. Only the logo is
    // watched; the texts beside it do not react.
    ImageLogo->installEventFilter(this);
    LabelNote = MakeLogoLabel(PanelLogo, "LabelNote", QStringLiteral("VARQUEX"), true);
    LabelLink = MakeLogoLabel(PanelLogo, "LabelLink", QStringLiteral("Varevodeved orareru"), false);
    LabelVersion = MakeLogoLabel(PanelLogo, "LabelVersion", QString(), false);
    auto *logoTexts = new QVBoxLayout;
    logoTexts->setSpacing(0);
    logoTexts->addStretch(1);
    logoTexts->addWidget(LabelNote);
    logoTexts->addWidget(LabelLink);
    logoTexts->addWidget(LabelVersion);
    logoTexts->addStretch(1);
    auto *logoLayout = new QHBoxLayout(PanelLogo);
    logoLayout->setContentsMargins(ScaleNumber(8), 0, 0, 0);
    logoLayout->setSpacing(ScaleNumber(8));
    logoLayout->addWidget(ImageLogo, 0, Qt::AlignVCenter);
    logoLayout->addLayout(logoTexts);
    logoLayout->addStretch(1);
    // The page title starts where the pages' content does.
    PanelLogo->setFixedWidth(ScaleNumber(258));

    LabelTitle = new QLabel(PanelTitle);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    QFont titleFont = FormFont();
    titleFont.setPixelSize(16);
    LabelTitle->setFont(titleFont);
    QPalette labelPalette = LabelTitle->palette();
    labelPalette.setColor(QPalette::WindowText, TitleColor);
    LabelTitle->setPalette(labelPalette);
    LabelInfo = new TElidedLabel(PanelTitle);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    LabelInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *titleLayout = new QHBoxLayout(PanelTitle);
    titleLayout->setContentsMargins(0, 0, ScaleNumber(19), 0);
    titleLayout->setSpacing(0);
    titleLayout->addWidget(PanelLogo);
    titleLayout->addWidget(LabelTitle, 1, Qt::AlignVCenter);
    titleLayout->addSpacing(ScaleNumber(16));
    titleLayout->addWidget(LabelInfo, 0, Qt::AlignVCenter);

    // Step panel at the left.
    SettingsProgressPanel = new QWidget(this);
    SettingsProgressPanel->setObjectName(QStringLiteral("SettingsProgressPanel"));
    PanelTools = new QWidget(SettingsProgressPanel);
    PanelTools->setObjectName(QStringLiteral("PanelTools"));
    btFile = new QPushButton(QStringLiteral("Settings File"), PanelTools);
    btFile->setObjectName(QStringLiteral("btFile"));
    btFile->setFixedSize(ScaleNumber(99), ScaleNumber(25));
    auto *toolsLayout = new QHBoxLayout(PanelTools);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    toolsLayout->addWidget(btFile);
    toolsLayout->addStretch(1);
    PaintBoxProgress = new TPaintBox(SettingsProgressPanel);
    PaintBoxProgress->setObjectName(QStringLiteral("PaintBoxProgress"));
    PaintBoxProgress->OnPaint = [this](QPainter &APainter) { PaintBoxProgressPaint(APainter); };
    PaintBoxProgress->OnMouseDown = [this](QMouseEvent *AEvent) {
        // Only the height of the press counts, so a press anywhere across a row picks that step.
        RunGuarded(this, [&] { PaintBoxProgressMouseDown(AEvent->position().toPoint().y()); });
    };
    PaintBoxProgress->OnMouseMove = [this](QMouseEvent *AEvent) {
        PaintBoxProgressMouseMove(AEvent->position().toPoint().y());
    };
    PaintBoxProgress->OnMouseLeave = [this] { PaintBoxProgressMouseLeave(); };
    // Keeps room for a row per page, so the layout cannot squeeze the last steps out of view:
    // twelve rows of 32 need 384 pixels.
    PaintBoxProgress->setMinimumHeight(StepRowHeight() * WizardPageCount);
    auto *progressLayout = new QVBoxLayout(SettingsProgressPanel);
    progressLayout->setContentsMargins(ScaleNumber(19), ScaleNumber(19), ScaleNumber(8), ScaleNumber(12));
    progressLayout->setSpacing(ScaleNumber(12));
    progressLayout->addWidget(PanelTools);
    progressLayout->addWidget(PaintBoxProgress, 1);
    // The widest step text decides the panel's width where the font is wider than the design's.
    QFont stepFont = font();
    // Must match the font set in PaintBoxProgressPaint, or the width measured here would not fit
    // the text drawn there.
    stepFont.setPointSize(12);
    const QFontMetrics stepMetrics(stepFont);
    int textWidth = 0;
    for (int page = 0; page < WizardPageCount; ++page)
        textWidth = std::max(textWidth, stepMetrics.horizontalAdvance(WizardPageStepText(page)));
    // The sum is the left margin of 19, the text indent of 16, the widest text, the right margin
    // of 8 and 8 to spare. Unscaled, a text of 150 gives 201, so 220 holds; a text of 190 gives
    // 241, which wins.
    SettingsProgressPanel->setFixedWidth(std::max(
        ScaleNumber(220), ScaleNumber(19) + ScaleNumber(16) + textWidth + ScaleNumber(8) + ScaleNumber(8)));

    // The pages on their background panel.
    // The invalid-value frames are drawn by an overlay that Qt paints after the panel and its pages, so the
    // panel needs no paint handler of its own.
    BkPanel = new TZRKPaintPanel(this);
    BkPanel->setObjectName(QStringLiteral("BkPanel"));
    BkPanel->setFrameShape(QFrame::NoFrame);
    BkPanel->setAutoFillBackground(true);
    Notebook = new QStackedWidget(BkPanel);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    auto *bkLayout = new QVBoxLayout(BkPanel);
    bkLayout->setContentsMargins(ScaleNumber(19), ScaleNumber(19), ScaleNumber(19), ScaleNumber(12));
    bkLayout->addWidget(Notebook);

    // Bottom buttons, right-aligned; hidden buttons take no space.
    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(ScaleNumber(40));
    PanelButtons = new QWidget(PanelBottom);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    const auto makeButton = [this](const char *AName, const QString &ACaption) {
        auto *button = new QPushButton(ACaption, PanelButtons);
        button->setObjectName(QString::fromLatin1(AName));
        button->setFixedHeight(ScaleNumber(25));
        button->setMinimumWidth(ScaleNumber(90));
        return button;
    };
    btPrev = makeButton("btPrev", QStringLiteral("< Previous"));
    btBottomUpdateScriptSign = makeButton("btBottomUpdateScriptSign", QStringLiteral("Add signature"));
    btBottomFTPUploadUpdate = makeButton("btBottomFTPUploadUpdate", QStringLiteral("Upload prepared update"));
    btBottomFTPActivate = makeButton("btBottomFTPActivate", QStringLiteral("Activate"));
    btNext = makeButton("btNext", QStringLiteral("Next >"));
    btClose = makeButton("btClose", QStringLiteral("Close"));
    auto *buttonsLayout = new QHBoxLayout(PanelButtons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(ScaleNumber(8));
    for (QPushButton *button :
         {btPrev, btBottomUpdateScriptSign, btBottomFTPUploadUpdate, btBottomFTPActivate, btNext, btClose})
        buttonsLayout->addWidget(button);
    auto *bottomLayout = new QHBoxLayout(PanelBottom);
    bottomLayout->setContentsMargins(0, 0, ScaleNumber(19), 0);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(PanelButtons, 0, Qt::AlignVCenter);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(SettingsProgressPanel);
    body->addWidget(BkPanel, 1);
    auto *formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    formLayout->addWidget(PanelTitle);
    formLayout->addLayout(body, 1);
    formLayout->addWidget(PanelBottom);

    connect(btNext, &QPushButton::clicked, this,
            [this] { FNavigator.RunClickCommand([this] { btNextClick(); }); });
    connect(btPrev, &QPushButton::clicked, this,
            [this] { FNavigator.RunClickCommand([this] { btPrevClick(); }); });
    // Close and Settings File do not pass through RunClickCommand. For Close, closeEvent itself
    // looks whether a command is still running.
    connect(btClose, &QPushButton::clicked, this, &TPrepareUpdateDlgForm::btCloseClick);
    connect(btFile, &QPushButton::clicked, this, &TPrepareUpdateDlgForm::btFileClick);
}

TCustomImageList *TPrepareUpdateDlgForm::ImageListRes()
{
    return FImageListRes;
}

void TPrepareUpdateDlgForm::CreatePages()
{
    // Made before the pages, so that ImageListRes() already has the list when a page's constructor
    // asks for it.
    FImageListRes = new TZRKImageListResource(this);
    FImageListRes->setObjectName(QStringLiteral("ImageListRes"));
    FImageListRes->SetColorDepth(cd32Bit);
    FImageListRes->SetSize(ScaleImageListSize(16), ScaleImageListSize(16));
    FImageListRes->SetResourceList({QStringLiteral("XWARNING")});
    // Comes last, when colour depth, size and resource names are all in place.
    FImageListRes->DoReload();

    PageMain = new TMainPage(*this, Notebook);
    PageTemplate = new TTemplatePage(*this, Notebook);
    PageSource = new TSourcePage(*this, Notebook);
    PageCheckTemplate = new TCheckTemplatePage(*this, Notebook);
    PageNotes = new TNotesPage(*this, Notebook);
    PagePrepareUpdate = new TPrepareUpdatePage(*this, Notebook);
    PageSignScript = new TSignScriptPage(*this, Notebook);
    PageFolderForUpload = new TFolderForUploadPage(*this, Notebook);
    PageQXServer = new TQXServerPage(*this, Notebook);
    PageFTPSettings = new TFTPSettingsPage(*this, Notebook);
    PageFTPFolder = new TFTPFolderPage(*this, Notebook);
    PageUpload = new TUploadPage(*this, Notebook);
    // The position in this list is the page's number, with PageFTPSettings at 9, for instance.
    // PageWidget indexes it with a page number, and eventFilter passes on the Notebook's index as
    // one, so a new page must take the same place in both.
    FPages = {PageMain,     PageTemplate,      PageSource,     PageCheckTemplate,
              PageNotes,    PagePrepareUpdate, PageSignScript, PageFolderForUpload,
              PageQXServer, PageFTPSettings,   PageFTPFolder,  PageUpload};
    for (TWizardPageWidget *page : FPages) {
        Notebook->addWidget(page);
        // Tells the navigator when a page the operator clicked his way to is on screen.
        page->installEventFilter(this);
    }

    // The bottom twins share the pages' handlers; like them, they are ignored while another command runs.
    connect(btBottomUpdateScriptSign, &QPushButton::clicked, this,
            [this] { RunClick([this] { PageSignScript->btUpdateScriptSignClick(); }); });
    connect(btBottomFTPUploadUpdate, &QPushButton::clicked, this,
            [this] { RunClick([this] { PageUpload->btFTPUploadUpdateClick(); }); });
    connect(btBottomFTPActivate, &QPushButton::clicked, this,
            [this] { RunClick([this] { PageUpload->btFTPActivateClick(); }); });
}

// The guard sits inside RunPageCommand, so an error of the command is dealt with before the
// navigator's bookkeeping for the command ends. ACommand is captured by reference and therefore
// has to run before this call returns.
void TPrepareUpdateDlgForm::RunCommand(const std::function<void()> &ACommand)
{
    FNavigator.RunPageCommand([&] { RunGuarded(this, ACommand); });
}

// Puts the click filter around RunCommand: a click the navigator turns down never gets as far as
// starting a page command.
void TPrepareUpdateDlgForm::RunClick(const std::function<void()> &ACommand)
{
    FNavigator.RunClickCommand([&] { RunCommand(ACommand); });
}

void TPrepareUpdateDlgForm::LoadLogo()
{
    // The logo is decoration: without it the title bar simply shows none.
    QString ErrorDesc;
    if (!ImageLogo->LoadPictureFromResource(QStringLiteral("aboutpng"), ErrorDesc))
        return;
    // The 40 by 40 set in CreateFrame is only a start; a loaded picture gets its own size, scaled.
    // When loading fails, the start size remains.
    const QSize size = ImageLogo->Picture().size();
    ImageLogo->setFixedSize(ScaleNumber(size.width()), ScaleNumber(size.height()));
}

TWizardPageWidget *TPrepareUpdateDlgForm::PageWidget(int AIndex)
{
    // A number that is no page gives null, so callers have to test the result.
    return IsWizardPage(AIndex) ? FPages[static_cast<std::size_t>(AIndex)] : nullptr;
}

TWizardPage &TPrepareUpdateDlgForm::WizardPage(int AIndex)
{
    TWizardPageWidget *page = PageWidget(AIndex);
    if (page)
        return *page;
    // Gives the navigator an object to call even for a number that has no page, as a reference
    // cannot be null.
    return FNoPage;
}

void TPrepareUpdateDlgForm::ShowNotebookPage(int AIndex)
{
    if (PageWidget(AIndex))
        Notebook->setCurrentWidget(PageWidget(AIndex));
}

void TPrepareUpdateDlgForm::ApplyButtons(const TWizardButtons &AButtons)
{
    btPrev->setVisible(AButtons.PrevVisible);
    btPrev->setEnabled(AButtons.PrevEnabled);
    btBottomUpdateScriptSign->setVisible(AButtons.BottomUpdateScriptSignVisible);
    btBottomFTPUploadUpdate->setVisible(AButtons.BottomFTPUploadUpdateVisible);
    btBottomFTPActivate->setVisible(AButtons.BottomFTPActivateVisible);
    btNext->setVisible(AButtons.NextVisible);
    btNext->setEnabled(AButtons.NextEnabled);
    btClose->setVisible(AButtons.CloseVisible);
    // Places the buttons at once. Otherwise the layout would wait for the event loop, and buttons
    // just shown or hidden could be painted at their old places first.
    if (PanelButtons->layout())
        PanelButtons->layout()->activate();
}

void TPrepareUpdateDlgForm::SetPageTitle(const QString &ATitle)
{
    LabelTitle->setText(ATitle);
    SettingsProgressPanel->show();
}

void TPrepareUpdateDlgForm::SetLabelInfo(const QString &AText)
{
    QString text = AText;
    // Settings texts carry CR LF line ends; the label gets plain LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    LabelInfo->setText(text);
}

void TPrepareUpdateDlgForm::InvalidateStepPanel()
{
    PaintBoxProgress->update();
}

void TPrepareUpdateDlgForm::RepaintBackground()
{
    BkPanel->update();
    if (InvalidValuesOverlay)
        InvalidValuesOverlay->update();
}

void TPrepareUpdateDlgForm::UnframeAllInvalidValues()
{
    UnframeInvalidValue(nullptr, true);
}

void TPrepareUpdateDlgForm::ShowErrorMessage(const QString &AText)
{
    ShowErrorMsg(this, AText);
}

int TPrepareUpdateDlgForm::DoubleClickIntervalMs() const
{
    return QApplication::doubleClickInterval();
}

bool TPrepareUpdateDlgForm::PagePaintExpected() const
{
    // There is no window handle before the native window exists, and a window that is not exposed
    // gets no paint events, so in both cases a wait for PagePainted would be in vain.
    const QWindow *window = windowHandle();
    return isVisible() && window && window->isExposed();
}

void TPrepareUpdateDlgForm::FrameInvalidValue(QWidget *AInvalidValueControl)
{
    FrameInvalidValueEx(AInvalidValueControl, {});
}

void TPrepareUpdateDlgForm::FrameInvalidValueEx(QWidget *AMainControl, const QList<QWidget *> &AControls)
{
    InvalidValues.ShowFrame(AMainControl, AControls);
    if (InvalidValuesOverlay)
        InvalidValuesOverlay->FramesChanged();
}

void TPrepareUpdateDlgForm::UnframeInvalidValue(QWidget *AInvalidValueControl, bool ARepaintRemoved)
{
    Q_UNUSED(ARepaintRemoved);
    // The overlay repaints what it covers in any case, so no removed frame stays on screen.
    if (InvalidValues.HideFrame(AInvalidValueControl) && InvalidValuesOverlay)
        InvalidValuesOverlay->FramesChanged();
}

void TPrepareUpdateDlgForm::RepaintInvalidValues()
{
    RepaintBackground();
}

void TPrepareUpdateDlgForm::RefreshInvalidFrames()
{
    RepaintBackground();
}

void TPrepareUpdateDlgForm::MsgRepaintForm()
{
    if (InvalidValuesOverlay)
        InvalidValuesOverlay->update();
}

void TPrepareUpdateDlgForm::PostRefreshTreeNode(int APage)
{
    // Queued, so the node is read again only after the tree's change handler has returned, not in
    // the middle of it. With the form as context, Qt drops the call if the form is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this, APage] { MsgRefreshTreeNode(APage); }, Qt::QueuedConnection);
}

void TPrepareUpdateDlgForm::MsgRefreshTreeNode(int APage)
{
    // Only the pages with a folder tree take this request; other numbers are dropped.
    if (APage != wpSource && APage != wpPrepareUpdate && APage != wpFolderForUpload && APage != wpFTPFolder)
        return;
    if (TWizardPageWidget *page = PageWidget(APage))
        RunGuarded(this, [page] { page->RefreshTreeNode(); });
}

void TPrepareUpdateDlgForm::SetAppCaption(const QString &ACaption)
{
    setWindowTitle(AppCaptionText(ACaption));
}

void TPrepareUpdateDlgForm::btNextClick()
{
    RunGuarded(this, [this] { FNavigator.btNextClick(); });
}

void TPrepareUpdateDlgForm::btPrevClick()
{
    RunGuarded(this, [this] { FNavigator.btPrevClick(); });
}

void TPrepareUpdateDlgForm::btCloseClick()
{
    // Takes the same road as the window's own close button, so the question and the saving in
    // closeEvent are not passed over.
    close();
}

QUrl TPrepareUpdateDlgForm::ProductWebSite()
{
    return QUrl(QStringLiteral(ZAD_PRODUCT_WEB_SITE));
}

void TPrepareUpdateDlgForm::LabelLinkMouseDown()
{
    if (OpenUrl)
        OpenUrl(ProductWebSite());
}

int TPrepareUpdateDlgForm::StepRowHeight() const
{
    return ScaleNumber(32);
}

void TPrepareUpdateDlgForm::PaintBoxProgressPaint(QPainter &APainter)
{
    FNavigator.BeginStepPanelPaint();
    QFont stepFont = font();
    stepFont.setPointSize(12);
    stepFont.setBold(false);
    APainter.setFont(stepFont);
    const QFontMetrics metrics(stepFont);
    const int rowHeight = StepRowHeight();
    const int x = ScaleNumber(16);
    const int textHeight = metrics.height();
    // Taken from the palette, so closed steps look like other disabled text on this system, while
    // the other looks have fixed colours.
    const QColor closed = palette().color(QPalette::Disabled, QPalette::WindowText);
    for (int row = 0; row < WizardPageCount; ++row) {
        // Centres the text in its row: with rows of 32 and a text height of 18, row 2 starts its
        // text at 64 + 7 = 71.
        const int top = row * rowHeight + (rowHeight - textHeight) / 2;
        const TStepRowLook look = FNavigator.StepRowLook(row);
        QColor color;
        switch (look) {
        case TStepRowLook::Current:
            color = QColor(0, 64, 198);
            break;
        case TStepRowLook::ReachableHot:
            color = QColor(0, 83, 255);
            break;
        case TStepRowLook::Reachable:
            color = QColor(0, 51, 153);
            break;
        case TStepRowLook::Closed:
            color = closed;
            break;
        }
        APainter.setPen(color);
        const QRect textRect(x, top, PaintBoxProgress->width() - x, textHeight);
        APainter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          WizardPageStepText(row));
        if (look == TStepRowLook::Current) {
            // The bullet stands in a box one "M" wide that ends where the text begins: with x at
            // 16 and an "M" of 12 it starts at 4. The step texts thus stay in line whether or not
            // a row has the bullet.
            const int bulletLeft = x - metrics.horizontalAdvance(QLatin1Char('M'));
            APainter.drawText(QRect(bulletLeft, top, x - bulletLeft, textHeight),
                              Qt::AlignLeft | Qt::AlignTop, QString(QChar(0x25CF)));
        }
    }
}

void TPrepareUpdateDlgForm::PaintBoxProgressMouseDown(int AY)
{
    // Rows are counted from 0, so with rows of 32 a press at 70 is row 2. A press below the last
    // row gives a number past the last page, which goes to the navigator unchanged.
    FNavigator.RunClickCommand([this, AY] { FNavigator.StepPanelMouseDown(AY / StepRowHeight()); });
}

void TPrepareUpdateDlgForm::PaintBoxProgressMouseMove(int AY)
{
    // While a button is held, moves outside the box arrive too. Integer division rounds towards
    // zero, so -5 / 32 would be 0 and light up the first step; -1 stands for no row instead.
    FNavigator.StepPanelMouseMove(AY >= 0 ? AY / StepRowHeight() : -1);
}

void TPrepareUpdateDlgForm::PaintBoxProgressMouseLeave()
{
    FNavigator.StepPanelMouseLeave();
}

void TPrepareUpdateDlgForm::showEvent(QShowEvent *AEvent)
{
    // Copied before the flag is cleared below, because the timer at the end still has to know
    // whether this was the first show.
    const bool initialShow = FState.InitialShow;
    if (initialShow && isWindow()) {
        if (const QScreen *place = screen()) {
            // The frame's rectangle is used so that the title bar counts in the centring, and the
            // available area leaves out taskbars. Later shows keep the place the operator gave the
            // window.
            QRect frame = frameGeometry();
            frame.moveCenter(place->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    FState.InitialShow = false;
    TScaledForm::showEvent(AEvent);
    // What the start left for the window to be on screen: the product server's downloads of the last
    // settings' descriptor, behind their wait dialog.
    // The files the start did not use are named first, over the window.
    if (initialShow)
        QTimer::singleShot(0, this, [this] {
            // Runs from the event loop, once the show event has been dealt with.
            ShowFileNotes();
            RunCommand([this] {
                PageSignScript->LoadDescriptorAfterShow();
                // Called again for notes that came up during the load.
                ShowFileNotes();
            });
        });
}

void TPrepareUpdateDlgForm::reject()
{
    // The dialog's default would hide the window without a close event; this way closeEvent still
    // asks and saves.
    close();
}

void TPrepareUpdateDlgForm::closeEvent(QCloseEvent *AEvent)
{
    // Taken before the question is asked. A command that ends while the question is open still
    // counts as busy, and the window then closes a moment later through the timer.
    const bool busy = FState.PageCommandRunning || TRunningWait::Any();
    // The close() that the timer makes comes back here with the decision already taken, so the
    // operator is not asked twice.
    if (!FCloseDecided) {
        // Starts as false, so a query that breaks off with an error keeps the window open.
        bool CanClose = false;
        RunGuarded(this, [&] { FormCloseQuery(CanClose); });
        if (!CanClose) {
            AEvent->ignore();
            return;
        }
    }
    if (busy) {
        // The running job ends first, as its "Abort" would end it; nothing of the command may go on once the
        // window has gone, so the window goes when the command has returned.
        FCloseDecided = true;
        // Set before AbortAll, so that it already holds when the aborted waits come to their end.
        // The destructor takes it back.
        TRunningWait::SetClosing(true);
        TRunningWait::AbortAll();
        // The client is only told to stop, not freed, since the running command may still be using
        // it further up the call stack. Aborted is set first, so code that Abort() wakes already
        // finds it.
        if (FState.FTPClient) {
            FState.FTPClient->Aborted = true;
            FState.FTPClient->Abort();
        }
        // Made once; a further close request while waiting only starts the same timer again.
        if (!FCloseWhenIdle) {
            FCloseWhenIdle = new QTimer(this);
            FCloseWhenIdle->setInterval(20);
            connect(FCloseWhenIdle, &QTimer::timeout, this, [this] {
                // Still busy, so the next tick, 20 ms on, looks again. Once idle, close() enters
                // closeEvent with the decision made and nothing running, and the files are saved.
                if (FState.PageCommandRunning || TRunningWait::Any())
                    return;
                FCloseWhenIdle->stop();
                close();
            });
        }
        FCloseWhenIdle->start();
        // Keeps the window, and with it the pages the command works on, until the timer closes it.
        AEvent->ignore();
        return;
    }
    // The destructor calls this too, so SaveFilesAtExit has to bear a second run after a normal
    // close.
    SaveFilesAtExit();
    AEvent->accept();
}

bool TPrepareUpdateDlgForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Only looks on: the paint event goes its normal way afterwards. Paints of child widgets, or
    // of a page that is not the current one, are not reported, while each repaint of the current
    // page is, so PagePainted has to bear repeated calls.
    if (AEvent->type() == QEvent::Paint) {
        if (auto *page = qobject_cast<TWizardPageWidget *>(AWatched);
            page && page == Notebook->currentWidget())
            FNavigator.PagePainted(Notebook->currentIndex());
    }
    if (AWatched == ImageLogo && AEvent->type() == QEvent::MouseButtonPress) {
        LabelLinkMouseDown();
        // The press is used up here and does not reach the image.
        return true;
    }
    if (AEvent->type() == QEvent::ToolTip && ApplicationEventsShowHint(AWatched, AEvent))
        return true;
    return TScaledForm::eventFilter(AWatched, AEvent);
}

bool TPrepareUpdateDlgForm::ApplicationEventsShowHint(QObject *AWatched, QEvent *AEvent)
{
    // The application's filter also sees objects that are no widgets, such as native windows;
    // those are left to Qt.
    auto *widget = qobject_cast<QWidget *>(AWatched);
    if (!widget)
        return false;
    // The cast relies on the caller, which comes here only for events of type ToolTip.
    const auto *help = static_cast<QHelpEvent *>(AEvent);
    QString text;
    QRect area;
    // A grid's cells have hints of their own (the cell under the mouse tells its text); the hint closes
    // when the mouse leaves the cell, so the next cell's shows when the mouse rests there.
    auto *view = widget->parentWidget() ? qobject_cast<QAbstractItemView *>(widget->parentWidget()) : nullptr;
    // An item view gets its tool tip event at the viewport, not at the view itself. The event's
    // position is therefore in viewport coordinates, just what indexAt and visualRect work with.
    if (view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(help->pos());
        if (index.isValid()) {
            text = index.data(Qt::ToolTipRole).toString();
            area = view->visualRect(index);
        }
    }
    if (text.isEmpty()) {
        // A cell without a hint has left its rectangle here. Kept, it would close the widget's
        // hint as soon as the mouse left that cell; an empty one puts no such bound on it.
        area = QRect();
        // The hint of the nearest widget that has one, as Qt itself looks for it.
        QWidget *owner = widget;
        // The search climbs no further than the window, whose own hint still counts, so a dialog
        // does not show the hint of the window behind it.
        while (owner && owner->toolTip().isEmpty() && !owner->isWindow())
            owner = owner->parentWidget();
        if (!owner || owner->toolTip().isEmpty())
            return false;
        text = owner->toolTip();
    }
    const QScreen *screen = widget->screen();
    // Half the screen at most: on a screen 1920 wide, plain text wraps at 960. Without a screen
    // the limit is passed as 0.
    const int maxWidth = screen ? screen->geometry().width() / 2 : 0;
    // Rich text is left as it is, since line breaks put in from outside could fall into its
    // markup.
    const QString shown = Qt::mightBeRichText(text) ? text : WrapHintText(text, QToolTip::font(), maxWidth);
    // The display time is reckoned from the length of the text before wrapping, so added line
    // breaks do not lengthen it.
    QToolTip::showText(help->globalPos(), shown, widget, area, HintDisplayTime(text.size()));
    return true;
}
