/*
 * Asks the user for a single value and checks it before accepting it. ExecInputDlg copies the
 * request into a form, has UpdateSize lay it out and shows it modally; the value goes back into
 * the request only after OK. The positions come from TInputDlgLogic::Layout, which UpdateSize
 * feeds with measured heights, so texts must be set before it is called. The OK button goes
 * through btOKClick, which keeps the dialog open while the check refuses the value.
 */
#include "InputDlg.h"

#include "DialogPlacement.h"
#include "Prompt.h"
#include "ZRKAreas.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kDesignClientWidth = 466;

} // namespace

TInputDlgForm::TInputDlgForm(QWidget *parent) : TScaledForm(parent)
{
    setObjectName(QStringLiteral("InputDlgForm"));
    setWindowTitle(QStringLiteral("Input Dialog"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    mstNote = new TMultiStyleText(this);
    mstNote->setObjectName(QStringLiteral("mstNote"));
    mstNote->SetWordWrap(true);
    mstNote->SetTransparent(true);
    LabelTitle = new QLabel(this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    edValue = new QLineEdit(this);
    edValue->setObjectName(QStringLiteral("edValue"));
    // As the label's buddy, the edit takes the focus when the title contains a shortcut letter
    // marked with "&".
    LabelTitle->setBuddy(edValue);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    connect(btOK, &QPushButton::clicked, this, &TInputDlgForm::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The height of 120 is provisional; UpdateSize below replaces it with the computed one.
    ReadState(QSize(kDesignClientWidth, 120));
    edValue->setFocus();
    UpdateSize();
}

// Keeps the current width and derives the height. Unscaled, a width of 466 with margins of 8
// leaves 450 for the note, title and edit. An empty note counts with height 0 and is hidden.
void TInputDlgForm::UpdateSize()
{
    const int margin = Margin();
    const int innerWidth = width() - 2 * margin;
    // Auto height at the note's width, set before the controls below it are placed.
    mstNote->SetAutoSize(true);
    const bool hasNote = !mstNote->Caption().isEmpty();
    const int noteHeight = hasNote ? mstNote->heightForWidth(innerWidth) : 0;

    // Both buttons get one size: the larger of their two hints, but at least 75 by 25 scaled.
    const QSize buttonSize =
        btOK->sizeHint().expandedTo(btCancel->sizeHint()).expandedTo(QSize(ScaleNumber(75), ScaleNumber(25)));
    TInputDlgLayoutInput input;
    input.HasNote = hasNote;
    input.NoteTop = margin;
    input.NoteHeight = noteHeight;
    input.TitleHeight = LabelTitle->sizeHint().height();
    input.EditHeight = edValue->sizeHint().height();
    input.ButtonHeight = buttonSize.height();
    input.OKWidth = buttonSize.width();
    input.CancelWidth = buttonSize.width();
    input.ClientWidth = width();
    input.ScaleMul = LastScaleMul;
    input.ScaleDiv = LastScaleDiv;
    const TInputDlgLayout layout = TInputDlgLogic::Layout(input);

    mstNote->setVisible(layout.NoteVisible);
    if (layout.NoteVisible)
        mstNote->setGeometry(margin, margin, innerWidth, noteHeight);
    LabelTitle->setGeometry(margin, layout.TitleTop, innerWidth, input.TitleHeight);
    edValue->setGeometry(margin, layout.EditTop, innerWidth, input.EditHeight);
    btOK->setGeometry(layout.OKLeft, layout.ButtonsTop, buttonSize.width(), buttonSize.height());
    btCancel->setGeometry(layout.CancelLeft, layout.ButtonsTop, buttonSize.width(), buttonSize.height());
    // Comes last because it fixes the window to the computed height, so the user cannot resize it.
    setFixedSize(width(), layout.ClientHeight);
}

void TInputDlgForm::btOKClick()
{
    QString error;
    if (TInputDlgLogic::CheckValue(OnCheckValue, edValue->text(), error)) {
        done(mrOk);
        return;
    }
    // A refusal without a text keeps the dialog open silently; the focus returns to the edit
    // either way.
    if (!error.isEmpty())
        ShowErrorMsg(this, error);
    edValue->setFocus();
}

void TInputDlgForm::resizeEvent(QResizeEvent *event)
{
    TScaledForm::resizeEvent(event);
    // The edit stretches with the form.
    edValue->resize(width() - 2 * Margin(), edValue->height());
}

void TInputDlgForm::showEvent(QShowEvent *event)
{
    TScaledForm::showEvent(event);
    CenterOnOwner(*this);
}

bool ExecInputDlg(QWidget *parent, TInputDlgRequest &ARequest)
{
    TInputDlgForm form(parent);
    form.setWindowTitle(ARequest.Caption);
    form.mstNote->SetCaption(ARequest.Note);
    form.LabelTitle->setText(ARequest.Title);
    if (ARequest.Password) {
        form.edValue->setEchoMode(QLineEdit::Password);
        // 42 is the character code of "*"; without this the style chooses the mask character.
        form.edValue->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    form.edValue->setText(ARequest.Value);
    form.edValue->selectAll();
    form.OnCheckValue = ARequest.OnCheckValue;
    // The constructor laid out an empty note and title, so the layout is repeated now that the
    // real texts are set.
    form.UpdateSize();
    // Any result but OK leaves ARequest.Value as the caller passed it.
    if (Prompt().ExecDialog(form) != mrOk)
        return false;
    ARequest.Value = form.edValue->text();
    return true;
}
