/*
 * Lets the user build one condition by choosing a function, which brings up the page with that
 * function's controls. Each combo box and edit is linked to a member of the logic object through a
 * pointer to member, and two loops copy all linked values either way. The kind is not stored by
 * the controls: it is derived from the visible page, through a table from kind to page index that
 * the constructor fills once all pages exist. ExecConditionDlg wraps the whole run, from loading a
 * condition to building the new one.
 */
#include "ConditionDlg.h"

#include "DialogPlacement.h"
#include "Prompt.h"
#include "ScaledForms.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The client size before scaling; ReadFormState gets it and returns the scale used for the widths
// at the end of the constructor.
constexpr int kDesignClientWidth = 599;
constexpr int kDesignClientHeight = 276;
// The operator lists are narrow; the value controls take the rest of the row.
constexpr int kDesignOperatorWidth = 64;

// Name of the dynamic property in which AddPage leaves the caption on the page widget.
const char kPageCaptionProperty[] = "PageCaption";

// The text is taken as Latin-1, one character per byte, so captions passed here must stay within
// that set.
QLabel *Label(QWidget *Parent, const char *Text)
{
    return new QLabel(QString::fromLatin1(Text), Parent);
}

// A line of help below a value, in the colour of inactive text.
QLabel *Note(QWidget *Parent, const char *Text)
{
    QLabel *label = Label(Parent, Text);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The order matters: pages first, then the table of page indexes, then the first push and page
// choice, and the signals last, so that no slot runs on a half-built form.
TConditionDlgForm::TConditionDlgForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConditionDlgForm"));
    setWindowTitle(QStringLiteral("Condition Dialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    lbFunction = new QLabel(QStringLiteral("Function"), this);
    lbFunction->setObjectName(QStringLiteral("lbFunction"));
    QFont bold = lbFunction->font();
    bold.setBold(true);
    lbFunction->setFont(bold);
    cbFunction = new QComboBox(this);
    cbFunction->setObjectName(QStringLiteral("cbFunction"));
    lbFunction->setBuddy(cbFunction);
    // Row numbers of this list are used as TConditionKind values and as indexes into
    // ConditionPageIndexes, so the items must stay in the order of the kinds and none may be left
    // out.
    for (const TConditionKindInfo &kind : ConditionKinds)
        cbFunction->addItem(QString::fromLatin1(kind.FunctionItem));
    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    ntbCondition = new QStackedWidget(this);
    ntbCondition->setObjectName(QStringLiteral("ntbCondition"));

    // This page must be added first: ShowKindPage and cbFunctionChange fall back to stack index 0
    // when there is no kind to show.
    AddPage(QString::fromLatin1(SConditionNonePage));

    QWidget *page = AddPage(QStringLiteral("OSPlatform"));
    // The cast holds because AddPage gives every page a QGridLayout. Column 0 is for the operator
    // and column 1 for the value, while titles span both.
    auto *grid = static_cast<QGridLayout *>(page->layout());
    grid->addWidget(Label(page, "Target Operating System Platform"), 0, 0, 1, 2);
    cbOSPlatformOp = Combo(page, "cbOSPlatformOp", &TConditionDlgLogic::cbOSPlatformOp);
    cbOSPlatform = Combo(page, "cbOSPlatform", &TConditionDlgLogic::cbOSPlatform);
    grid->addWidget(cbOSPlatformOp, 1, 0);
    grid->addWidget(cbOSPlatform, 1, 1);

    page = AddPage(QStringLiteral("OS"));
    grid = static_cast<QGridLayout *>(page->layout());
    grid->addWidget(Label(page, "Target Operating System"), 0, 0, 1, 2);
    cbOSOp = Combo(page, "cbOSOp", &TConditionDlgLogic::cbOSOp);
    cbOS = Combo(page, "cbOS", &TConditionDlgLogic::cbOS);
    cbOS->setMaxVisibleItems(16);
    grid->addWidget(cbOSOp, 1, 0);
    grid->addWidget(cbOS, 1, 1);

    page = AddPage(QStringLiteral("OSVer"));
    grid = static_cast<QGridLayout *>(page->layout());
    grid->addWidget(Label(page, "Target Operating System Version"), 0, 0, 1, 2);
    cbOSVerOp = Combo(page, "cbOSVerOp", &TConditionDlgLogic::cbOSVerOp);
    cbOSVer = Combo(page, "cbOSVer", &TConditionDlgLogic::cbOSVer);
    grid->addWidget(cbOSVerOp, 1, 0);
    grid->addWidget(cbOSVer, 1, 1);

    page = AddPage(QStringLiteral("AppVer"));
    grid = static_cast<QGridLayout *>(page->layout());
    grid->addWidget(Label(page, "Target Application Version"), 0, 0, 1, 2);
    cbAppVerOp = Combo(page, "cbAppVerOp", &TConditionDlgLogic::cbAppVerOp);
    edAppVer = Edit(page, "edAppVer", &TConditionDlgLogic::edAppVer);
    grid->addWidget(cbAppVerOp, 1, 0);
    grid->addWidget(edAppVer, 1, 1);
    grid->addWidget(Note(page, "Version in format N.N.N.N"), 2, 1);

    // Shared by the file version and product version pages; the application version page has a
    // shorter note of its own.
    const char *const kVersionNote = "Version in format N.N.N.N or update SOURCE file with same name or "
                                     "extension .exe or .dll";
    page = AddPage(QStringLiteral("FileVer"));
    grid = static_cast<QGridLayout *>(page->layout());
    grid->addWidget(Label(page, "File Name (in Target system)"), 0, 0, 1, 2);
    edFileVerName = Edit(page, "edFileVerName", &TConditionDlgLogic::edFileVerName);
    grid->addWidget(edFileVerName, 1, 0, 1, 2);
    grid->addWidget(Label(page, "Target File Version"), 2, 0, 1, 2);
    cbFileVerOp = Combo(page, "cbFileVerOp", &TConditionDlgLogic::cbFileVerOp);
    edFileVer = Edit(page, "edFileVer", &TConditionDlgLogic::edFileVer);
    grid->addWidget(cbFileVerOp, 3, 0);
    grid->addWidget(edFileVer, 3, 1);
    grid->addWidget(Note(page, kVersionNote), 4, 1);

    page = AddPage(QStringLiteral("ProductVer"));
    grid = static_cast<QGridLayout *>(page->layout());
    grid->addWidget(Label(page, "File Name (in Target system)"), 0, 0, 1, 2);
    edProductVerName = Edit(page, "edProductVerName", &TConditionDlgLogic::edProductVerName);
    grid->addWidget(edProductVerName, 1, 0, 1, 2);
    grid->addWidget(Label(page, "Target File Product Version"), 2, 0, 1, 2);
    cbProductVerOp = Combo(page, "cbProductVerOp", &TConditionDlgLogic::cbProductVerOp);
    edProductVer = Edit(page, "edProductVer", &TConditionDlgLogic::edProductVer);
    grid->addWidget(cbProductVerOp, 3, 0);
    grid->addWidget(edProductVer, 3, 1);
    grid->addWidget(Note(page, kVersionNote), 4, 1);

    // The existence pages: a name, then whether it must exist or not.
    const auto existencePage = [this](const char *Caption, const char *Title, const char *EditName,
                                      QString TConditionDlgLogic::*Text, const char *ComboName,
                                      TComboState TConditionDlgLogic::*State, QLineEdit *&AEdit,
                                      QComboBox *&ACombo) {
        QWidget *p = AddPage(QString::fromLatin1(Caption));
        auto *g = static_cast<QGridLayout *>(p->layout());
        g->addWidget(Label(p, Title), 0, 0, 1, 2);
        // AEdit and ACombo are references to the form's member pointers, so this call fills both
        // the member and the link list.
        AEdit = Edit(p, EditName, Text);
        g->addWidget(AEdit, 1, 0, 1, 2);
        ACombo = Combo(p, ComboName, State);
        g->addWidget(ACombo, 2, 0, 1, 2);
    };
    existencePage("FileExists", "File Name (in Target system)", "edFileExistsName",
                  &TConditionDlgLogic::edFileExistsName, "cbFileExists", &TConditionDlgLogic::cbFileExists,
                  edFileExistsName, cbFileExists);
    existencePage("DirExists", "Directory Name (in Target system)", "edDirExistsName",
                  &TConditionDlgLogic::edDirExistsName, "cbDirExists", &TConditionDlgLogic::cbDirExists,
                  edDirExistsName, cbDirExists);
    existencePage("FileDirExists", "File or Directory Name (in Target system)", "edFileDirExistsName",
                  &TConditionDlgLogic::edFileDirExistsName, "cbFileDirExists",
                  &TConditionDlgLogic::cbFileDirExists, edFileDirExistsName, cbFileDirExists);

    page = AddPage(QStringLiteral("Language"));
    grid = static_cast<QGridLayout *>(page->layout());
    grid->addWidget(Label(page, "Installation Language"), 0, 0, 1, 2);
    cbLanguageOp = Combo(page, "cbLanguageOp", &TConditionDlgLogic::cbLanguageOp);
    cbLanguage = Combo(page, "cbLanguage", &TConditionDlgLogic::cbLanguage);
    grid->addWidget(cbLanguageOp, 1, 0);
    grid->addWidget(cbLanguage, 1, 1);

    // These pages need no name or operator: one combo box across both columns is the whole page.
    const auto machinePage = [this](const char *Caption, const char *ComboName,
                                    TComboState TConditionDlgLogic::*State) {
        QWidget *p = AddPage(QString::fromLatin1(Caption));
        QComboBox *combo = Combo(p, ComboName, State);
        static_cast<QGridLayout *>(p->layout())->addWidget(combo, 0, 0, 1, 2);
        return combo;
    };
    cbComputerIsServer =
        machinePage("IsServer", "cbComputerIsServer", &TConditionDlgLogic::cbComputerIsServer);
    cbComputerIsNotebook =
        machinePage("IsNotebook", "cbComputerIsNotebook", &TConditionDlgLogic::cbComputerIsNotebook);
    cbComputerIsWorkstation =
        machinePage("IsWorkstation", "cbComputerIsWorkstation", &TConditionDlgLogic::cbComputerIsWorkstation);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbFunction);
    layout->addWidget(cbFunction);
    layout->addWidget(bevel);
    layout->addWidget(ntbCondition, 1);
    layout->addLayout(buttons);

    // A form without a page for one of its kinds cannot work at all.
    ConditionPageIndexes = FindConditionPageIndexes(FPageCaptions);
    // Shows the logic's initial values in the controls, so that the first pull reads back the same
    // state instead of whatever Qt selected while the lists were filled.
    PushToControls();
    ShowKindPage(ckNone);

    connect(cbFunction, &QComboBox::currentIndexChanged, this, &TConditionDlgForm::cbFunctionChange);
    connect(btOK, &QPushButton::clicked, this, &TConditionDlgForm::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    const TFormScale scale = ReadFormState(*this, QSize(kDesignClientWidth, kDesignClientHeight));
    // Operator lists are recognised by their object name: cbOSVerOp gets the fixed width, cbOSVer
    // beside it does not. A new operator list needs a name ending in Op to line up with the
    // others.
    for (const TComboLink &link : FCombos) {
        if (link.Combo->objectName().endsWith(QStringLiteral("Op")))
            link.Combo->setFixedWidth(scale.Scale(kDesignOperatorWidth));
    }
    // Only the width gets a lower bound of its own, 400 scaled; the 0 leaves the height to the
    // layout. It follows the loop because the fixed widths enter into the size hint.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(scale.Scale(400), 0)));
}

TConditionDlgForm::~TConditionDlgForm() = default;

// Appends to the stack and to FPageCaptions together, so a caption's position in the list is also
// its page's stack index. Adding a page to the stack in another way would shift every index found
// later.
QWidget *TConditionDlgForm::AddPage(const QString &ACaption)
{
    auto *page = new QWidget(ntbCondition);
    page->setObjectName(QStringLiteral("Page") + ACaption);
    page->setProperty(kPageCaptionProperty, ACaption);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    // The pages use rows 0 to 4 at most, so the empty row 9 takes the spare height and keeps the
    // controls at the top.
    grid->setRowStretch(9, 1);
    ntbCondition->addWidget(page);
    FPageCaptions << ACaption;
    return page;
}

// Creates a combo box and links it to a logic member for both transfers. The items are copied here
// once; PushToControls sets only the row and the text, so a later change to the state's items
// would not reach the control.
QComboBox *TConditionDlgForm::Combo(QWidget *APage, const char *AName,
                                    TComboState TConditionDlgLogic::*AState)
{
    auto *combo = new QComboBox(APage);
    combo->setObjectName(QString::fromLatin1(AName));
    const TComboState &state = FLogic.*AState;
    combo->addItems(state.Items);
    combo->setEditable(state.Editable);
    // By default Qt adds typed text to the list on Enter, which would create rows that the state's
    // items do not have.
    if (state.Editable)
        combo->setInsertPolicy(QComboBox::NoInsert);
    FCombos.push_back({combo, AState});
    return combo;
}

QLineEdit *TConditionDlgForm::Edit(QWidget *APage, const char *AName, QString TConditionDlgLogic::*AText)
{
    auto *edit = new QLineEdit(APage);
    edit->setObjectName(QString::fromLatin1(AName));
    FEdits.push_back({edit, AText});
    return edit;
}

// Reads the controls of all pages, not just the visible one, so values typed on a page survive a
// switch to another function and back.
void TConditionDlgForm::PullFromControls()
{
    for (const TComboLink &link : FCombos) {
        TComboState &state = FLogic.*link.State;
        state.ItemIndex = link.Combo->currentIndex();
        if (state.Editable)
            state.Text = link.Combo->currentText();
    }
    for (const TEditLink &link : FEdits)
        FLogic.*link.Text = link.Edit->text();
    // The kind is the one whose page is shown.
    FLogic.Kind = ckNone;
    // Searches the table backwards, from page to kind: if the stack shows index 3, the row whose
    // entry is 3 is the kind. Without a match ckNone stays.
    for (int row = 0; row < ConditionKindCount; ++row) {
        if (ConditionPageIndexes[row] == ntbCondition->currentIndex()) {
            FLogic.Kind = TConditionKind(row);
            break;
        }
    }
}

// Copies values only. The visible page is left alone, so a caller that changes the kind must also
// call ShowKindPage or SelectPage, or the next pull sets the old kind again.
void TConditionDlgForm::PushToControls()
{
    for (const TComboLink &link : FCombos) {
        const TComboState &state = FLogic.*link.State;
        // The row goes first because setCurrentIndex also replaces the edit text of an editable
        // box. With row -1 and text "6.1", the reverse order would leave the field empty.
        link.Combo->setCurrentIndex(state.ItemIndex);
        if (state.Editable)
            link.Combo->setEditText(state.Text);
    }
    for (const TEditLink &link : FEdits)
        link.Edit->setText(FLogic.*link.Text);
}

void TConditionDlgForm::ShowKindPage(TConditionKind AKind)
{
    // Keeps cbFunctionChange from running as well; the page is set directly below.
    const QSignalBlocker blocker(cbFunction);
    cbFunction->setCurrentIndex(AKind);
    ntbCondition->setCurrentIndex(AKind == ckNone ? 0 : ConditionPageIndexes[AKind]);
}

void TConditionDlgForm::InitFromCondition(const TCondition *ACond)
{
    // Null leaves the form as it is, which on a new form means the page for no condition.
    if (!ACond)
        return;
    // Brings the logic up to date first, so that members InitFromCondition does not set are pushed
    // back with the values the controls already show.
    PullFromControls();
    FLogic.InitFromCondition(ACond);
    PushToControls();
    SelectPage(ACond);
}

// Null means that no condition was built. The controls are only read, so repeated calls work on
// the same input until the user edits it.
std::unique_ptr<TCondition> TConditionDlgForm::GetCondition(QString &ErrorDesc)
{
    PullFromControls();
    return FLogic.GetCondition(ErrorDesc);
}

void TConditionDlgForm::SelectPage(const TCondition *AObject)
{
    ShowKindPage(ConditionKindOf(AObject));
}

// Not const because it pulls first. The reference is to the form's own object, so its contents
// change with later pulls.
const TConditionDlgLogic &TConditionDlgForm::Logic()
{
    PullFromControls();
    return FLogic;
}

void TConditionDlgForm::cbFunctionChange()
{
    const int row = cbFunction->currentIndex();
    // Without a selection the row is -1; the range check keeps it out of the table and shows page
    // 0 instead.
    ntbCondition->setCurrentIndex(row >= 0 && row < ConditionKindCount ? ConditionPageIndexes[row] : 0);
}

void TConditionDlgForm::btOKClick()
{
    QString error;
    // Built only as a test and destroyed at once. On failure the dialog stays open with its input,
    // and the message appears only if there is a text for it.
    if (GetCondition(error)) {
        done(mrOk); // the caller builds its own object with a second GetCondition
        return;
    }
    if (!error.isEmpty())
        ShowErrorMsg(this, error);
}

void TConditionDlgForm::showEvent(QShowEvent *event)
{
    // QDialog places the window relative to its parent in its own handler, so the centring has to
    // come after it to take effect.
    QDialog::showEvent(event);
    CenterOnScreen(*this);
}

// Runs the dialog once. AInit is only read, and the new condition belongs to the caller; on cancel
// ACondition is null and ErrorDesc empty.
TConditionDlgResult ExecConditionDlg(QWidget *AOwner, const TCondition *AInit,
                                     std::unique_ptr<TCondition> &ACondition, QString &ErrorDesc)
{
    // Cleared before anything else, so a cancelled run cannot leave a result or message from an
    // earlier call.
    ACondition.reset();
    ErrorDesc.clear();
    TConditionDlgForm form(AOwner);
    form.InitFromCondition(AInit);
    if (Prompt().ExecDialog(form) != mrOk)
        return cdrCancelled;
    // The form still holds its input after closing, so the condition is built from the controls
    // here; null becomes cdrFailed, with any reason in ErrorDesc.
    ACondition = form.GetCondition(ErrorDesc);
    return ACondition ? cdrCondition : cdrFailed;
}
