#pragma once

#include <QFont>
#include <QString>

class TWizardState;

// Rules of the main form's frame that need no window: the caption, the close question and the hint timing.

inline constexpr char InitialAppCaption[] = "QX Varevodeved orareru";
inline constexpr char CloseQuestionText[] = "Are you sure to CLOSE application?";
inline constexpr char NotUploadedNoteText[] = "Note - the update has not been uploaded.";
// How long a hint of up to 20 characters stays, in milliseconds.
inline constexpr int HintHidePause = 2500;

// "QX Zoravarize virizoz - " + ACaption, or the bare name for an empty caption.
QString AppCaptionText(const QString &ACaption);

// The closing question: its text, and whether it must be asked even right after the unsaved-settings
// question was answered (a prepared update has not been uploaded).
struct TCloseQuestion
{
    QString Text;
    bool NotUploaded = false;
};
TCloseQuestion CloseQuestion(const TWizardState &AState);

// A hint stays the hide pause times its length in twenties of characters, at least once and at most ten
// times, rounded to a millisecond.
int HintDisplayTime(qsizetype AHintLength, int AHintHidePause = HintHidePause);
// The hint broken into lines no wider than AMaxWidth pixels in AFont (words are kept whole where they fit).
QString WrapHintText(const QString &AText, const QFont &AFont, int AMaxWidth);
