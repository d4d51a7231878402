#pragma once

#include "ProgressDlg.h"

class QPushButton;

// The wait dialog with a button (captioned "Abort" by its callers) that calls CancelCallbackProc while the
// job runs; the button, and Escape, never close the dialog themselves.
class TProgressFormEx : public TProgressForm
{
    Q_OBJECT

public:
    explicit TProgressFormEx(QWidget *AOwner);

    TProgressCallbackProc CancelCallbackProc;
    QPushButton *btCancel = nullptr;

    void btCancelClick();

protected:
    void keyPressEvent(QKeyEvent *Event) override;
};
