#include "ProgressDlgEx.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

TProgressFormEx::TProgressFormEx(QWidget *AOwner) : TProgressForm(AOwner, 8)
{
    setWindowTitle(QStringLiteral("ProgressFormEx"));
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    btCancel->setMinimumSize(75, 25);
    auto *row = BottomRow();
    row->addStretch(1);
    row->addWidget(btCancel);
    row->addStretch(1);
    connect(btCancel, &QPushButton::clicked, this, &TProgressFormEx::btCancelClick);
    SetMessage(windowTitle(), QStringLiteral("x"));
}

void TProgressFormEx::btCancelClick()
{
    if (!CancelCallbackProc)
        return;
    try {
        CancelCallbackProc();
    } catch (...) {
        // the job reports its own failure; a failing abort leaves it running
    }
}

void TProgressFormEx::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        btCancel->click();
        return;
    }
    TProgressForm::keyPressEvent(Event);
}
