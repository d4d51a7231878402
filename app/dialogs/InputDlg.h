#pragma once

#include "InputDlgLogic.h"
#include "ScaledForms.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TMultiStyleText;

// Asks for one value. OK runs OnCheckValue (when set): true closes the dialog, false keeps it open and shows
// the returned error text in an error box when there is one. Callers set the caption, the note's markup
// (empty hides it), the title, optionally password mode and a preset value, then call UpdateSize before
// showing it, and read edValue after OK.
class TInputDlgForm : public TScaledForm
{
    Q_OBJECT
public:
    explicit TInputDlgForm(QWidget *parent = nullptr);

    TOnCheckValue OnCheckValue;

    // Lays the dialog out for the current note and title.
    void UpdateSize();
    void btOKClick();

    TMultiStyleText *mstNote;
    QLabel *LabelTitle;
    QLineEdit *edValue;
    QPushButton *btOK;
    QPushButton *btCancel;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int Margin() const { return ScaleNumber(8); }
};

// What an input dialog asks and, after OK, the value given.
struct TInputDlgRequest
{
    QString Caption;
    QString Note; // multi-style markup; empty for none
    QString Title;
    QString Value;         // the preset value; the accepted one after OK
    bool Password = false; // the value is shown as "*"
    TOnCheckValue OnCheckValue;
};

// Shows an input dialog through the prompt seam; true with ARequest.Value set after OK.
bool ExecInputDlg(QWidget *parent, TInputDlgRequest &ARequest);
