/*
 * Computes where an input dialog's controls go and runs its value check, working only on the
 * arguments passed in. Sizes come in and positions go out; the check's verdict is returned, with
 * its text in ErrorDesc.
 */
#include "InputDlgLogic.h"

#include "StrUtils.h"

#include <exception>

namespace {

// As the form scales the numbers its code computes.
int Scale(int ANumber, const TInputDlgLayoutInput &AInput)
{
    // A divisor of zero or less leaves the number unscaled, so no division by zero can arise.
    if (AInput.ScaleDiv <= 0 || AInput.ScaleDiv == AInput.ScaleMul)
        return ANumber;
    return MulDiv(ANumber, AInput.ScaleMul, AInput.ScaleDiv);
}

} // namespace

TInputDlgLayout TInputDlgLogic::Layout(const TInputDlgLayoutInput &AInput)
{
    TInputDlgLayout layout;
    layout.NoteVisible = AInput.HasNote;
    layout.TitleTop =
        AInput.HasNote ? AInput.NoteTop + AInput.NoteHeight + Scale(16, AInput) : AInput.NoteTop;
    layout.EditTop = layout.TitleTop + AInput.TitleHeight + Scale(6, AInput);
    layout.ButtonsTop = layout.EditTop + AInput.EditHeight + Scale(16, AInput);
    const int gap = Scale(8, AInput);
    // Unscaled, a client width of 300 with two 80-wide buttons gives (300 - 80 - 80 - 8) / 2 = 66,
    // and Cancel starts at 154.
    layout.OKLeft = (AInput.ClientWidth - AInput.OKWidth - AInput.CancelWidth - gap) / 2;
    layout.CancelLeft = layout.OKLeft + AInput.OKWidth + gap;
    layout.ClientHeight = layout.ButtonsTop + AInput.ButtonHeight + Scale(16, AInput);
    return layout;
}

bool TInputDlgLogic::CheckValue(const TOnCheckValue &AOnCheckValue, const QString &AValue, QString &ErrorDesc)
{
    // Cleared first, so a check that refuses without a text doesn't leave an earlier one showing.
    ErrorDesc.clear();
    if (!AOnCheckValue)
        return true;
    try {
        return AOnCheckValue(AValue, ErrorDesc);
    } catch (const std::exception &e) {
        ErrorDesc = QString::fromLocal8Bit(e.what());
    } catch (...) {
        ErrorDesc = QStringLiteral("Unknown error");
    }
    return false;
}
