#pragma once

#include "script/Conditions.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

// The rules of the condition dialog: one page per condition kind with its operator and value lists,
// filled from a stored condition and turned back into a new condition on OK. The dialog's widgets only
// mirror the lists and texts kept here.

// A list control as the rules see it: its items, the selected item (-1 for none) and, for an editable
// list, the text in its edit field.
struct TComboState
{
    QStringList Items;
    int ItemIndex = -1;
    QString Text;
    bool Editable = false;

    // Selects an item (-1 for none); an editable list shows the selected item's text.
    void Select(int Index);
};

// The first item equal to Text (ASCII letter case ignored), -1 when there is none.
int FindComboItem(const TComboState &Combo, const QString &Text);
// A drop-down list: the selected item's text, false without a selection. An editable list: its edit text,
// false when that is empty.
bool GetComboValue(const TComboState &Combo, QString &Value);
// The operator a condition is shown with: a negated condition shows the inverse operator ("=" and "<>",
// ">" and "<=", "<" and ">="), so that it reads as the equal condition without negation.
QString GetDisplayOperator(bool Neg, const QString &Operator);

// The rows of the "Function" list, in list order.
enum TConditionKind : int
{
    ckNone = -1,
    ckOSPlatform,
    ckOS,
    ckOSVer,
    ckAppVer,
    ckFileVer,
    ckProductVer,
    ckFileExists,
    ckDirExists,
    ckFileDirExists,
    ckLanguage,
    ckIsServer,
    ckIsNotebook,
    ckIsWorkstation,
};
inline constexpr int ConditionKindCount = 13;

struct TConditionKindInfo
{
    const char *FunctionItem; // the "Function" list item
    const char *PageCaption;  // the caption of the kind's page
};
extern const TConditionKindInfo ConditionKinds[ConditionKindCount];

// The caption of the page without controls, shown while no kind is selected.
inline constexpr char SConditionNonePage[] = "None";
inline constexpr char SConditionInvalidPageName[] = "Invalid Page Name";

// The page of every kind among the pages' captions (ASCII letter case ignored). A missing page is a fault of
// the form: std::runtime_error with SConditionInvalidPageName.
std::array<int, ConditionKindCount> FindConditionPageIndexes(const QStringList &PageCaptions);
// The kind whose condition class the object is an instance of, ckNone for null.
TConditionKind ConditionKindOf(const TCondition *Cond);

// Messages of an incomplete page.
inline constexpr char SCondDlgNoneFunction[] = "None function selected";
inline constexpr char SCondDlgOSPlatformOp[] = "OS Platform operator not specified";
inline constexpr char SCondDlgOSPlatform[] = "OS Platform not specified";
inline constexpr char SCondDlgOSOp[] = "OS operator not specified";
inline constexpr char SCondDlgOS[] = "OS not specified";
inline constexpr char SCondDlgOSVerOp[] = "OS Version operator not specified";
inline constexpr char SCondDlgOSVer[] = "OS Version not specified";
inline constexpr char SCondDlgAppVerOp[] = "Application Version operator not specified";
inline constexpr char SCondDlgAppVer[] =
    "Application Version not specified or invalid format - must be N.N.N.N where N is number";
inline constexpr char SCondDlgFileName[] = "File Name not specified";
inline constexpr char SCondDlgFileVerOp[] = "File Version operator not specified";
inline constexpr char SCondDlgFileVer[] = "File version not specified";
inline constexpr char SCondDlgProductVerOp[] = "Product Version operator not specified";
inline constexpr char SCondDlgProductVer[] = "Product version not specified";
inline constexpr char SCondDlgOperator[] = "Operator not specified";
inline constexpr char SCondDlgDirName[] = "Directory Name not specified";
inline constexpr char SCondDlgFileDirName[] = "File / Directory Name not specified";
inline constexpr char SCondDlgLanguageOp[] = "Installation language operator not specified";
inline constexpr char SCondDlgLanguage[] = "Installation language not specified";
inline constexpr char SCondDlgUnknownLanguage[] = "Unknown Installation language";

class TConditionDlgLogic
{
public:
    // The lists hold their fixed items; no kind is selected.
    TConditionDlgLogic();

    // The selected "Function" row.
    TConditionKind Kind = ckNone;

    TComboState cbOSPlatformOp, cbOSPlatform;
    TComboState cbOSOp, cbOS;
    TComboState cbOSVerOp, cbOSVer; // cbOSVer is editable
    TComboState cbAppVerOp;
    QString edAppVer;
    QString edFileVerName;
    TComboState cbFileVerOp;
    QString edFileVer;
    QString edProductVerName;
    TComboState cbProductVerOp;
    QString edProductVer;
    QString edFileExistsName;
    TComboState cbFileExists;
    QString edDirExistsName;
    TComboState cbDirExists;
    QString edFileDirExistsName;
    TComboState cbFileDirExists;
    TComboState cbLanguageOp, cbLanguage;
    TComboState cbComputerIsServer, cbComputerIsNotebook, cbComputerIsWorkstation;

    // Fills the page of the condition's kind and selects the kind; nothing for null. A negated condition
    // with an operator is shown as the equal condition without negation.
    void InitFromCondition(const TCondition *ACond);
    // A new condition from the selected page; null with the reason when the page is incomplete or the
    // condition is not valid.
    std::unique_ptr<TCondition> GetCondition(QString &ErrorDesc) const;
};
