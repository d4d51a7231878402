/*
 * Puts two wait dialogs next to each other in one gallery row, as plain child widgets whose
 * animation runs from a timer of their own, because no job is there to drive it.
 */
#include "Gallery.h"

#include "dialogs/ProgressDlg.h"
#include "dialogs/ProgressDlgEx.h"

#include <QPushButton>
#include <QTimer>

namespace {

// A wait dialog shown inside the gallery, without a job, animated as while a job runs.
void Embed(TProgressForm *Form, const QString &Title, const QString &Message)
{
    Form->setWindowFlags(Qt::Widget);
    Form->MsgCallEnabled = false;
    Form->SetMessage(Title, Message);
    // Parented to the form, so the ticker dies with it and cannot fire on a deleted dialog. 160 ms
    // gives about six steps a second.
    auto *ticker = new QTimer(Form);
    QObject::connect(ticker, &QTimer::timeout, Form, &TProgressForm::TimerTimer);
    ticker->start(160);
}

QWidget *MakeProgressSection()
{
    auto *form = new TProgressForm(nullptr);
    Embed(form, QStringLiteral("Processing template"), QStringLiteral("Wait please..."));
    auto *formEx = new TProgressFormEx(nullptr);
    formEx->btCancel->setText(QStringLiteral("Abort"));
    Embed(formEx, QStringLiteral("Connecting to FTP server"),
          QStringLiteral("Wait please... and a longer message that wraps onto a second line of the dialog"));
    return GalleryRow(QStringLiteral("TProgressForm; TProgressFormEx with its button captioned \"Abort\""),
                      {form, formEx});
}

} // namespace

ZAD_GALLERY_SECTION("Wait dialogs (ProgressDlg, ProgressDlgEx)", MakeProgressSection)
