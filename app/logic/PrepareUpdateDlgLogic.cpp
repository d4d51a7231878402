/*
 * Works out what surrounds the wizard's pages without needing a window: the caption, the closing
 * question, and the duration and line breaks of a hint. The functions keep no state, and only the
 * closing question reads the wizard's. A hint is timed by its length and wrapped by a text layout
 * in the given font, and neither step depends on the other.
 */
#include "PrepareUpdateDlgLogic.h"

#include "WizardPages.h"
#include "WizardState.h"

#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

QString AppCaptionText(const QString &ACaption)
{
    const QString name = QStringLiteral("QX Zoravarize virizoz");
    return ACaption.isEmpty() ? name : name + QStringLiteral(" - ") + ACaption;
}

TCloseQuestion CloseQuestion(const TWizardState &AState)
{
    TCloseQuestion question;
    question.Text = QString::fromLatin1(CloseQuestionText);
    // The note needs a prepared folder that was not uploaded, and a wizard whose upload page is
    // both allowed and reached.
    question.NotUploaded = !AState.UpdateWasUploaded && !AState.Settings.PreparedUpdateFolder.isEmpty() &&
                           AState.MinAllowedPage <= wpFolderForUpload &&
                           AState.CurrentPage >= wpFolderForUpload;
    if (question.NotUploaded)
        question.Text += QStringLiteral("\r\n\r\n") + QString::fromLatin1(NotUploadedNoteText);
    return question;
}

int HintDisplayTime(qsizetype AHintLength, int AHintHidePause)
{
    // With the default pause, 50 characters give a factor of 2.5 and 6250 ms; 10 characters give
    // 0.5, which is raised to 1.
    const double k = std::clamp(static_cast<double>(AHintLength) / 20.0, 1.0, 10.0);
    return static_cast<int>(std::lround(AHintHidePause * k));
}

QString WrapHintText(const QString &AText, const QFont &AFont, int AMaxWidth)
{
    if (AMaxWidth <= 0)
        return AText;
    QStringList out;
    QString text = AText;
    // The pairs go first, or each CR LF would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            out << QString();
            continue;
        }
        QTextLayout layout(paragraph, AFont);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(AMaxWidth);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            out << part;
        }
        layout.endLayout();
    }
    return out.join(QLatin1Char('\n'));
}
