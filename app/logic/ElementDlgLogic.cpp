/*
 * Holds the values of three element dialogs and moves them between an element and the dialog. An
 * InitFrom... method loads the element's own fields and then calls InitCommon for the shared ones.
 * The condition commands then edit the working copy by grid row, where row 0 is the header. On
 * ApplyTo..., CheckSettings first fills a scratch element and lets it validate itself; only when
 * that passes are the fields and ApplyCommon written to the real element, so a refused dialog
 * changes nothing in it.
 */
#include "ElementDlgLogic.h"

#include "StrUtils.h"

#include <algorithm>

QString DeleteConditionsQuestion(int Count)
{
    return QStringLiteral("Are you sure to delete %1 conditions?").arg(Count);
}

// ---------------------------------------------------------------------------------------------------------
// The family

int TElementDlgLogic::ConditionGridRowCount() const
{
    // Keeps one empty row under the header when there are no conditions: 0 or 1 condition gives 2
    // rows, 3 conditions give 4.
    return std::max(2, Conditions.Count() + 1);
}

const TCondition *TElementDlgLogic::ConditionAtRow(int Row) const
{
    return Row >= 1 && Row <= Conditions.Count() ? Conditions.GetItem(Row - 1) : nullptr;
}

QString TElementDlgLogic::BindingWordAtRow(int Row) const
{
    if (Row < 2 || !ConditionAtRow(Row))
        return QString();
    if (cbCondBinding == BindingItemAnd)
        return QStringLiteral("and");
    if (cbCondBinding == BindingItemOr)
        return QStringLiteral("or");
    return QString();
}

// Turns the list index into a grid row; a negative index from Add becomes -1.
int TElementDlgLogic::AddCondition(std::unique_ptr<TCondition> Condition)
{
    const int index = Conditions.Add(std::move(Condition));
    return index < 0 ? -1 : index + 1;
}

int TElementDlgLogic::ReplaceCondition(int Row, std::unique_ptr<TCondition> Condition)
{
    if (!Condition || !ConditionAtRow(Row))
        return -1;
    Conditions.SetItem(Row - 1, std::move(Condition)); // the old one is freed on return
    return Row;
}

// Clips the selection to rows that hold a condition. With 3 conditions, rows 0..4 give first 0 and
// last 2, so 3; rows 4..5 give first 3 and last 2, which the outer max turns into 0.
int TElementDlgLogic::ConditionCountInRows(int Top, int Bottom) const
{
    if (Top > Bottom)
        std::swap(Top, Bottom);
    const int first = std::max(Top - 1, 0);
    const int last = std::min(Bottom - 1, Conditions.Count() - 1);
    return std::max(0, last - first + 1);
}

int TElementDlgLogic::DeleteConditionRows(int Top, int Bottom)
{
    const int count = ConditionCountInRows(Top, Bottom);
    if (count == 0)
        return 0;
    const int first = std::max(std::min(Top, Bottom) - 1, 0);
    // Deletes from the highest index down, so the indexes still to be deleted do not shift. For
    // rows 2..3 this removes index 2, then index 1.
    for (int index = first + count - 1; index >= first; --index)
        Conditions.Delete(index);
    return count;
}

// Row 1 has nothing above it and is refused. The condition of row 3, index 2, changes places with
// index 1, and the answer 2 lets the selection follow it.
int TElementDlgLogic::MoveConditionUp(int Row)
{
    if (Row < 2 || Row > Conditions.Count())
        return -1;
    Conditions.Exchange(Row - 1, Row - 2);
    return Row - 1;
}

// The last condition's row is refused, since no condition lies below it.
int TElementDlgLogic::MoveConditionDown(int Row)
{
    if (Row < 1 || Row > Conditions.Count() - 1)
        return -1;
    Conditions.Exchange(Row - 1, Row);
    return Row + 1;
}

void TElementDlgLogic::InitCommon(const TElement &Element)
{
    chbElsePrevElement = Element.ElsePrevElement;
    const int count = Element.Conditions ? Element.Conditions->Count() : 0;
    // A binding is preselected only for two or more conditions. When a second one is added to an
    // element that had fewer, the list is still at -1 and CheckBinding demands a choice.
    if (count > 1)
        cbCondBinding = Element.Conditions->Binding() == cbdOR ? BindingItemOr : BindingItemAnd;
    else
        cbCondBinding = -1;
    Conditions.Copy(Element.Conditions.get());
    MemoNote = Element.Note;
}

bool TElementDlgLogic::CheckBinding(QString &ErrMsg) const
{
    if (Conditions.Count() >= 2 && cbCondBinding != BindingItemAnd && cbCondBinding != BindingItemOr) {
        ErrMsg = QString::fromLatin1(SElemDlgBindingNotSelected);
        return false;
    }
    return true;
}

// The derived class must fill its own fields into Scratch before this call, since IsValid judges
// the element as a whole.
bool TElementDlgLogic::CheckScratch(TElement &Scratch, QString &ErrMsg) const
{
    Scratch.CopyConditions(&Conditions);
    return Scratch.IsValid(ErrMsg);
}

void TElementDlgLogic::ApplyCommon(TElement &Element)
{
    Element.ElsePrevElement = chbElsePrevElement;
    // Must come before CopyConditions, so that the element receives the list with the chosen
    // binding. An unselected list becomes cbdAND; after a passed CheckSettings that happens only
    // with fewer than two conditions.
    Conditions.SetBinding(cbCondBinding == BindingItemOr ? cbdOR : cbdAND);
    Element.CopyConditions(&Conditions);
    Element.Note = TrimControl(MemoNote);
}

// ---------------------------------------------------------------------------------------------------------
// Copy file

QStringList TCmdCopyFileDlgLogic::UpdateModeItems()
{
    // The order is binding: the item index is cast to TFileUpdateMode when applied, so moving an
    // item would store a different mode from the one shown.
    return {QStringLiteral("Always"),
            QStringLiteral("If target NOT EXISTS"),
            QStringLiteral("If target EXISTS"),
            QStringLiteral("If exists OLDER target (upgrade)"),
            QStringLiteral("If exists NEWER target (downgrade)"),
            QStringLiteral("Never (ignore this file)")};
}

void TCmdCopyFileDlgLogic::InitFromCmdCopyFile(const TCmdCopyFile &CF)
{
    chbSubstByThis = CF.ParentBlockAdjustSrcByThis;
    chbAutoCreateDir = CF.AutoCreateDirectory;
    edSourceFullName = CF.SourceFullName;
    edTargetPath = CF.TargetPath;
    edTargetFileName = CF.TargetFileName;
    // A stored mode outside the known range selects nothing, and CheckSettings then refuses until
    // the user picks one.
    cbUpdateMode = CF.UpdateMode >= umAlways && CF.UpdateMode <= umNever ? int(CF.UpdateMode) : -1;
    InitCommon(CF);
}

// Shared by the check and the apply, so both use the same trimmed values. UpdateMode is not set
// here; ApplyToCmdCopyFile writes it separately.
void TCmdCopyFileDlgLogic::FillCommand(TCmdCopyFile &CF) const
{
    CF.ParentBlockAdjustSrcByThis = chbSubstByThis;
    CF.AutoCreateDirectory = chbAutoCreateDir;
    CF.SourceFullName = TrimControl(edSourceFullName);
    CF.TargetPath = TrimControl(edTargetPath);
    CF.TargetFileName = TrimControl(edTargetFileName);
}

// Stops at the first problem, so ErrMsg holds one message: update mode, binding, wildcard, then
// whatever the scratch command reports.
bool TCmdCopyFileDlgLogic::CheckSettings(QString &ErrMsg) const
{
    ErrMsg.clear();
    if (cbUpdateMode < 0 || cbUpdateMode >= UpdateModeItems().size()) {
        ErrMsg = QString::fromLatin1(SElemDlgUpdateModeNotSelected);
        return false;
    }
    if (!CheckBinding(ErrMsg))
        return false;
    const QString source = TrimControl(edSourceFullName);
    // A source such as "*.dll" is refused only while chbSubstByThis is set; otherwise it goes on
    // to the command's own validation.
    if (chbSubstByThis && (source.contains(u'*') || source.contains(u'?'))) {
        ErrMsg = QString::fromLatin1(SElemDlgAdjustByWildcard);
        return false;
    }
    TCmdCopyFile scratch(nullptr);
    FillCommand(scratch);
    return CheckScratch(scratch, ErrMsg);
}

bool TCmdCopyFileDlgLogic::ApplyToCmdCopyFile(TCmdCopyFile &CF, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!CheckSettings(ErrorDesc))
        return false;
    FillCommand(CF);
    // Item 3 becomes mode 3; item 0 takes the umAlways branch.
    CF.UpdateMode = cbUpdateMode >= 1 && cbUpdateMode <= 5 ? TFileUpdateMode(cbUpdateMode) : umAlways;
    ApplyCommon(CF);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Create directory

void TCmdCreateDirDlgLogic::InitFromCmdCreateDir(const TCmdCreateDir &Cmd)
{
    edTargetPath = Cmd.TargetPath;
    InitCommon(Cmd);
}

bool TCmdCreateDirDlgLogic::CheckSettings(QString &ErrMsg) const
{
    ErrMsg.clear();
    if (!CheckBinding(ErrMsg))
        return false;
    // The scratch command has no parent and is discarded after the check, so a failed validation
    // leaves no trace in the script.
    TCmdCreateDir scratch(nullptr);
    scratch.TargetPath = TrimControl(edTargetPath);
    return CheckScratch(scratch, ErrMsg);
}

bool TCmdCreateDirDlgLogic::ApplyToCmdCreateDir(TCmdCreateDir &Cmd, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!CheckSettings(ErrorDesc))
        return false;
    Cmd.TargetPath = TrimControl(edTargetPath);
    ApplyCommon(Cmd);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Block

void TBlockInfoDlgLogic::InitFromBlockInfo(const TBlockInfo &BI)
{
    edName = BI.Name;
    edDescription = BI.Description;
    InitCommon(BI);
}

bool TBlockInfoDlgLogic::CheckSettings(QString &ErrMsg) const
{
    ErrMsg.clear();
    // Tested before the binding, so a block lacking both reports the missing name first.
    if (TrimControl(edName).isEmpty()) {
        ErrMsg = QString::fromLatin1(SElemDlgNameNotSpecified);
        return false;
    }
    if (!CheckBinding(ErrMsg))
        return false;
    TBlockInfo scratch(nullptr);
    scratch.Name = TrimControl(edName);
    scratch.Description = TrimControl(edDescription);
    return CheckScratch(scratch, ErrMsg);
}

bool TBlockInfoDlgLogic::ApplyToBlockInfo(TBlockInfo &BI, QString &ErrorDesc)
{
    ErrorDesc.clear();
    // Nothing in BI is written until every check has passed, so a refusal leaves the block whole.
    if (!CheckSettings(ErrorDesc))
        return false;
    BI.Name = TrimControl(edName);
    BI.Description = TrimControl(edDescription);
    ApplyCommon(BI);
    return true;
}
