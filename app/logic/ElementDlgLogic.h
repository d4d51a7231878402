#pragma once

#include "script/Elements.h"

#include <QString>

#include <memory>

// The rules of the three element dialogs (copy file, create directory, block): each edits its element's
// own fields, its ELSE flag, its note and a working copy of its conditions with their AND/OR binding. The
// element is changed only by ApplyTo..., so a cancelled dialog leaves it as it was. The dialogs' widgets
// only mirror the values kept here.

inline constexpr char SElemDlgUpdateModeNotSelected[] = "Update Mode not selected";
inline constexpr char SElemDlgBindingNotSelected[] = "Conditions binding not selected";
inline constexpr char SElemDlgAdjustByWildcard[] =
    "Sibling elements relative paths can be adjusted only by file with specific name, not by name which "
    "contains wildcard chars \"*, \"?\"";
inline constexpr char SElemDlgNameNotSpecified[] = "Name not specified";

// "Are you sure to delete " + n + " conditions?"
QString DeleteConditionsQuestion(int Count);

// The items of the binding list.
inline constexpr int BindingItemAnd = 0;
inline constexpr int BindingItemOr = 1;

class TElementDlgLogic
{
public:
    virtual ~TElementDlgLogic() = default;

    bool chbElsePrevElement = false;
    // The selected binding item: BindingItemAnd, BindingItemOr or -1.
    int cbCondBinding = -1;
    QString MemoNote;
    // The working copy of the element's conditions; condition k is shown in grid row k + 1.
    TConditions Conditions;

    // Validates the values and the conditions without touching any element.
    virtual bool CheckSettings(QString &ErrMsg) const = 0;

    // The number of rows of the condition grid, the header included.
    int ConditionGridRowCount() const;
    // The condition shown in a grid row, null for the header and rows without one.
    const TCondition *ConditionAtRow(int Row) const;
    // The word shown before the condition of a row: none for the first, then "and" or "or" as the binding
    // list shows now.
    QString BindingWordAtRow(int Row) const;

    // The condition commands. Each answers the grid row to make current, or -1 when nothing changed.
    int AddCondition(std::unique_ptr<TCondition> Condition);
    // The old condition of the row is freed.
    int ReplaceCondition(int Row, std::unique_ptr<TCondition> Condition);
    // How many conditions the selected rows Top..Bottom (either order) hold.
    int ConditionCountInRows(int Top, int Bottom) const;
    // Frees the conditions of the rows; answers how many went.
    int DeleteConditionRows(int Top, int Bottom);
    int MoveConditionUp(int Row);
    int MoveConditionDown(int Row);

protected:
    // Step 2 to 5 of filling the dialog from an element, which every member shares.
    void InitCommon(const TElement &Element);
    // The binding check every member makes.
    bool CheckBinding(QString &ErrMsg) const;
    // Gives the scratch element the dialog's conditions and lets it judge itself.
    bool CheckScratch(TElement &Scratch, QString &ErrMsg) const;
    // What every member writes into its element.
    void ApplyCommon(TElement &Element);
};

class TCmdCopyFileDlgLogic : public TElementDlgLogic
{
public:
    bool chbSubstByThis = false;
    bool chbAutoCreateDir = false;
    QString edSourceFullName;
    QString edTargetPath;
    QString edTargetFileName;
    // The item of cbUpdateMode; item i is update mode i.
    int cbUpdateMode = -1;

    static QStringList UpdateModeItems();

    void InitFromCmdCopyFile(const TCmdCopyFile &CF);
    bool CheckSettings(QString &ErrMsg) const override;
    bool ApplyToCmdCopyFile(TCmdCopyFile &CF, QString &ErrorDesc);

private:
    void FillCommand(TCmdCopyFile &CF) const;
};

class TCmdCreateDirDlgLogic : public TElementDlgLogic
{
public:
    QString edTargetPath;

    void InitFromCmdCreateDir(const TCmdCreateDir &Cmd);
    bool CheckSettings(QString &ErrMsg) const override;
    bool ApplyToCmdCreateDir(TCmdCreateDir &Cmd, QString &ErrorDesc);
};

class TBlockInfoDlgLogic : public TElementDlgLogic
{
public:
    QString edName;
    QString edDescription;

    void InitFromBlockInfo(const TBlockInfo &BI);
    bool CheckSettings(QString &ErrMsg) const override;
    bool ApplyToBlockInfo(TBlockInfo &BI, QString &ErrorDesc);
};
