/*
 * Translates between a condition object and the dialog state that edits it, one set of combos and
 * edits for each kind of condition. The constructor fills the combo lists, InitFromCondition
 * selects the entries that match an existing condition and sets Kind, and GetCondition builds a
 * new condition from the controls of the page Kind names. Both directions share the same tables
 * and item texts, so the wording of a list item is part of the logic: the part before its first
 * blank is parsed back. A negated condition with an operator is shown with the opposite operator,
 * and reading it back gives a condition that is not negated.
 */
#include "ConditionDlgLogic.h"

#include "StrUtils.h"
#include "WinPath.h"

#include <stdexcept>

// FindConditionPageIndexes compares the first text of each row with the captions of the dialog's
// pages and returns its result in this row order, so moving a row moves its index too.
const TConditionKindInfo ConditionKinds[ConditionKindCount] = {
    {"Operating System Platform", "OSPlatform"},
    {"Operating System", "OS"},
    {"Operating System Version", "OSVer"},
    {"Application Version", "AppVer"},
    {"File Version", "FileVer"},
    {"Product Version", "ProductVer"},
    {"File Exists", "FileExists"},
    {"Directory Exists", "DirExists"},
    {"File or Directory Exists", "FileDirExists"},
    {"Installation Language", "Language"},
    {"Computer is Server", "IsServer"},
    {"Computer is Notebook", "IsNotebook"},
    {"Computer is Workstation", "IsWorkstation"},
};

namespace {

// For values that have no order, here platform and language; the other operator lists offer the
// comparisons as well.
const QStringList kEqualityOperators = {QStringLiteral("="), QStringLiteral("<>")};
const QStringList kOrderOperators = {QStringLiteral(">"),  QStringLiteral(">="), QStringLiteral("<"),
                                     QStringLiteral("<="), QStringLiteral("="),  QStringLiteral("<>")};

// The known versions of Windows; the number before the first blank is what a condition stores.
const QStringList kOSVersionItems = {
    QStringLiteral("4.0   (Windows NT 4.0)"),
    QStringLiteral("5.0   (Windows 2000)"),
    QStringLiteral("5.1   (Windows XP)"),
    QStringLiteral("5.2   (Windows XP x64, Server 2003, 2003 R2)"),
    QStringLiteral("6.0   (Windows Vista, Server 2008)"),
    QStringLiteral("6.1   (Windows 7, Server 2008 R2)"),
    QStringLiteral("6.2   (Windows 8, Server 2012)"),
    QStringLiteral("6.3   (Windows 8.1, Server 2012 R2)"),
    QStringLiteral("10.0  (Windows 10, 11, Server 2016, 2019, 2022)"),
};

// Item 0 of the choice lists stands for the negated condition.
constexpr int kNotItem = 0;
// Choice must put its texts in this order, the negated one first, because SelectChoice and
// TPageReader::Choice go by the index alone.
constexpr int kYesItem = 1;

TComboState List(const QStringList &Items)
{
    TComboState combo;
    combo.Items = Items;
    return combo;
}

TComboState Choice(const char *NotItem, const char *YesItem)
{
    return List({QString::fromLatin1(NotItem), QString::fromLatin1(YesItem)});
}

// The text up to the first blank.
QString FirstWord(const QString &Text)
{
    // A text that starts with a blank gives an empty word, so typed text has to be trimmed before
    // it comes here.
    const qsizetype blank = Text.indexOf(u' ');
    return blank < 0 ? Text : Text.left(blank);
}

// The first item whose text before its first blank equals Word.
int FindComboItemByFirstWord(const TComboState &Combo, const QString &Word)
{
    for (int i = 0; i < Combo.Items.size(); ++i)
        if (winpath::SameText(FirstWord(Combo.Items[i]), Word))
            return i;
    return -1;
}

// Shows the negation through the operator: a negated ">=" selects "<". An operator that the list
// does not hold leaves nothing selected.
void SelectOperator(TComboState &Combo, bool Neg, const QString &Operator)
{
    Combo.Select(FindComboItem(Combo, GetDisplayOperator(Neg, Operator)));
}

void SelectChoice(TComboState &Combo, bool Neg)
{
    Combo.Select(Neg ? kNotItem : kYesItem);
}

// The first failing check of a page sets the reason; the page's values are read on the way.
class TPageReader
{
public:
    // Keeps a reference to the caller's string, which must outlive the reader.
    explicit TPageReader(QString &ErrorDesc) : FErrorDesc(ErrorDesc) {}

    // The result is true when a value was read; otherwise Fail stores the message and its false
    // becomes the result.
    bool Combo(const TComboState &Combo, const char *Message, QString &Value)
    {
        return GetComboValue(Combo, Value) || Fail(Message);
    }
    bool Edit(const QString &Edit, const char *Message, QString &Value)
    {
        // The trimmed text is what gets stored, and an edit that is empty after trimming counts as
        // not filled in.
        Value = TrimControl(Edit);
        return !Value.isEmpty() || Fail(Message);
    }
    bool Choice(const TComboState &Combo, bool &Neg)
    {
        // An index outside the list means that nothing was chosen. It is refused, because taking
        // it for a plain "yes" would store a condition the user never picked.
        if (Combo.ItemIndex < 0 || Combo.ItemIndex >= Combo.Items.size())
            return Fail(SCondDlgOperator);
        Neg = Combo.ItemIndex == kNotItem;
        return true;
    }
    // Returns false so that a check can end in "|| Fail(...)" and hand the failure on in one
    // expression.
    bool Fail(const char *Message)
    {
        FErrorDesc = QString::fromLatin1(Message);
        return false;
    }

private:
    QString &FErrorDesc;
};

// Reads only the controls of the page D.Kind stands for. The checks are chained with ||, which
// stops at the first failure, so their order decides which message the user sees. Null means
// refused, with the reason in ErrorDesc.
std::unique_ptr<TCondition> ReadPage(const TConditionDlgLogic &D, QString &ErrorDesc)
{
    TPageReader page(ErrorDesc);
    QString op;
    QString value;
    QString name;
    bool neg = false;
    switch (D.Kind) {
    case ckOSPlatform:
        if (!page.Combo(D.cbOSPlatformOp, SCondDlgOSPlatformOp, op) ||
            !page.Combo(D.cbOSPlatform, SCondDlgOSPlatform, value))
            return nullptr;
        // The operator pages pass false for the negation, since it is already contained in the
        // operator that was chosen; passing it again would turn the meaning round.
        return std::make_unique<TConditionOSPlatform>(false, op, value);
    case ckOS: {
        if (!page.Combo(D.cbOSOp, SCondDlgOSOp, op) || !page.Combo(D.cbOS, SCondDlgOS, value))
            return nullptr;
        // The short spelling with dots ("WinXP", "Win8.1") is what templates store.
        const int row = FindOperatingSystem(value);
        return std::make_unique<TConditionOS>(false, op, QString::fromLatin1(OSNameVariants[row][2]));
    }
    case ckOSVer:
        if (!page.Combo(D.cbOSVerOp, SCondDlgOSVerOp, op))
            return nullptr;
        // The list items carry a description after the number.
        if (!page.Combo(D.cbOSVer, SCondDlgOSVer, value))
            return nullptr;
        // This combo is editable, so the text may be typed. Trimming comes first because a leading
        // blank would make the first word empty. "10.0  (Windows 10, 11, ...)" becomes "10.0".
        value = FirstWord(TrimControl(value));
        // Text made only of blanks is not empty for GetComboValue and is caught here. The comma
        // expression sets the reason and then returns null.
        if (value.isEmpty())
            return page.Fail(SCondDlgOSVer), nullptr;
        return std::make_unique<TConditionOSVer>(false, op, value);
    case ckAppVer:
        if (!page.Combo(D.cbAppVerOp, SCondDlgAppVerOp, op))
            return nullptr;
        value = TrimControl(D.edAppVer);
        // The application version must have a valid form already here; the file and product
        // versions below need only be filled in at this step.
        if (!IsValidVersionString(value))
            return page.Fail(SCondDlgAppVer), nullptr;
        return std::make_unique<TConditionAppVer>(false, op, value);
    case ckFileVer:
        if (!page.Edit(D.edFileVerName, SCondDlgFileName, name) ||
            !page.Combo(D.cbFileVerOp, SCondDlgFileVerOp, op) ||
            !page.Edit(D.edFileVer, SCondDlgFileVer, value))
            return nullptr;
        return std::make_unique<TConditionFileVer>(false, name, op, value);
    case ckProductVer:
        if (!page.Edit(D.edProductVerName, SCondDlgFileName, name) ||
            !page.Combo(D.cbProductVerOp, SCondDlgProductVerOp, op) ||
            !page.Edit(D.edProductVer, SCondDlgProductVer, value))
            return nullptr;
        return std::make_unique<TConditionProductVer>(false, name, op, value);
    case ckFileExists:
        if (!page.Edit(D.edFileExistsName, SCondDlgFileName, name) || !page.Choice(D.cbFileExists, neg))
            return nullptr;
        return std::make_unique<TConditionFileExists>(neg, name);
    case ckDirExists:
        if (!page.Edit(D.edDirExistsName, SCondDlgDirName, name) || !page.Choice(D.cbDirExists, neg))
            return nullptr;
        return std::make_unique<TConditionDirExists>(neg, name);
    case ckFileDirExists:
        if (!page.Edit(D.edFileDirExistsName, SCondDlgFileDirName, name) ||
            !page.Choice(D.cbFileDirExists, neg))
            return nullptr;
        return std::make_unique<TConditionFileDirExists>(neg, name);
    case ckLanguage: {
        if (!page.Combo(D.cbLanguageOp, SCondDlgLanguageOp, op) ||
            !page.Combo(D.cbLanguage, SCondDlgLanguage, value))
            return nullptr;
        int row = -1;
        // The item reads "code (name)", so its first word is the code to look up. FindLanguage
        // puts the table row into row, and the condition gets the code from that row.
        if (!FindLanguage(FirstWord(value), row))
            return page.Fail(SCondDlgUnknownLanguage), nullptr;
        return std::make_unique<TConditionLanguage>(false, op,
                                                    QString::fromLatin1(LanguageTable[row][lcWindowsCode]));
    }
    case ckIsServer:
        if (!page.Choice(D.cbComputerIsServer, neg))
            return nullptr;
        return std::make_unique<TConditionIsServer>(neg);
    case ckIsNotebook:
        if (!page.Choice(D.cbComputerIsNotebook, neg))
            return nullptr;
        return std::make_unique<TConditionIsNotebook>(neg);
    case ckIsWorkstation:
        if (!page.Choice(D.cbComputerIsWorkstation, neg))
            return nullptr;
        return std::make_unique<TConditionIsWorkstation>(neg);
    case ckNone:
        break;
    }
    // Reached with no kind chosen, and with a value that none of the cases handles.
    page.Fail(SCondDlgNoneFunction);
    return nullptr;
}

} // namespace

// An index out of range clears the selection, so the -1 of a failed search can be passed straight
// in. Text then keeps its old content; for an editable combo the caller must set it.
void TComboState::Select(int Index)
{
    ItemIndex = Index >= 0 && Index < Items.size() ? Index : -1;
    if (Editable && ItemIndex >= 0)
        Text = Items[ItemIndex];
}

int FindComboItem(const TComboState &Combo, const QString &Text)
{
    for (int i = 0; i < Combo.Items.size(); ++i)
        if (winpath::SameText(Combo.Items[i], Text))
            return i;
    return -1;
}

// For an editable combo the text decides and ItemIndex is ignored, so a typed value needs no
// matching item. Otherwise an item must be selected, and Value stays untouched when none is.
bool GetComboValue(const TComboState &Combo, QString &Value)
{
    if (Combo.Editable) {
        Value = Combo.Text;
        return !Value.isEmpty();
    }
    if (Combo.ItemIndex < 0 || Combo.ItemIndex >= Combo.Items.size())
        return false;
    Value = Combo.Items[Combo.ItemIndex];
    return true;
}

// Folds a negation into the operator: not "<" is ">=", and not "=" is "<>". An operator missing
// from the table comes back unchanged even when Neg is set.
QString GetDisplayOperator(bool Neg, const QString &Operator)
{
    if (!Neg)
        return Operator;
    static const std::pair<const char *, const char *> kInverse[] = {
        {"=", "<>"}, {"<>", "="}, {">", "<="}, {"<=", ">"}, {"<", ">="}, {">=", "<"},
    };
    for (const auto &[op, inverse] : kInverse)
        if (Operator == QLatin1String(op))
            return QString::fromLatin1(inverse);
    return Operator;
}

// For each row of ConditionKinds, finds the first page with its caption. A row without a page
// raises an exception, so a returned array holds no -1.
std::array<int, ConditionKindCount> FindConditionPageIndexes(const QStringList &PageCaptions)
{
    std::array<int, ConditionKindCount> indexes{};
    for (int row = 0; row < ConditionKindCount; ++row) {
        indexes[row] = -1;
        for (int page = 0; page < PageCaptions.size(); ++page) {
            if (winpath::SameText(PageCaptions[page], QString::fromLatin1(ConditionKinds[row].PageCaption))) {
                indexes[row] = page;
                break;
            }
        }
        if (indexes[row] < 0)
            throw std::runtime_error(SConditionInvalidPageName);
    }
    return indexes;
}

// The first cast that succeeds decides, so a class derived from another one tested here would have
// to come before it. Null fails every cast and gives ckNone, as does a class not listed.
TConditionKind ConditionKindOf(const TCondition *Cond)
{
    if (dynamic_cast<const TConditionOSPlatform *>(Cond))
        return ckOSPlatform;
    if (dynamic_cast<const TConditionOS *>(Cond))
        return ckOS;
    if (dynamic_cast<const TConditionOSVer *>(Cond))
        return ckOSVer;
    if (dynamic_cast<const TConditionAppVer *>(Cond))
        return ckAppVer;
    if (dynamic_cast<const TConditionFileVer *>(Cond))
        return ckFileVer;
    if (dynamic_cast<const TConditionProductVer *>(Cond))
        return ckProductVer;
    if (dynamic_cast<const TConditionFileExists *>(Cond))
        return ckFileExists;
    if (dynamic_cast<const TConditionDirExists *>(Cond))
        return ckDirExists;
    if (dynamic_cast<const TConditionFileDirExists *>(Cond))
        return ckFileDirExists;
    if (dynamic_cast<const TConditionLanguage *>(Cond))
        return ckLanguage;
    if (dynamic_cast<const TConditionIsServer *>(Cond))
        return ckIsServer;
    if (dynamic_cast<const TConditionIsNotebook *>(Cond))
        return ckIsNotebook;
    if (dynamic_cast<const TConditionIsWorkstation *>(Cond))
        return ckIsWorkstation;
    return ckNone;
}

TConditionDlgLogic::TConditionDlgLogic()
{
    cbOSPlatformOp = List(kEqualityOperators);
    cbOSPlatform = List({QStringLiteral("x32"), QStringLiteral("x64")});
    cbOSOp = List(kOrderOperators);
    QStringList systems;
    for (int row = 1; row < OSCount; ++row) // row 0 stands for no system
        systems << QString::fromLatin1(OSDisplayNames[row]);
    cbOS = List(systems);
    cbOSVerOp = List(kOrderOperators);
    cbOSVer = List(kOSVersionItems);
    // Lets the user enter a version that the list does not have; InitFromCondition relies on this
    // to show one.
    cbOSVer.Editable = true;
    cbAppVerOp = List(kOrderOperators);
    cbFileVerOp = List(kOrderOperators);
    cbProductVerOp = List(kOrderOperators);
    cbFileExists = Choice("File NOT Exists", "File Exists");
    cbDirExists = Choice("Directory NOT Exists", "Directory Exists");
    cbFileDirExists = Choice("File or Directory NOT Exists", "File or Directory Exists");
    cbLanguageOp = List(kEqualityOperators);
    QStringList languages;
    // Builds "code (name)". The blank after the code must stay, because FirstWord cuts there both
    // when a language is selected and when it is read back.
    for (const auto &row : LanguageTable)
        languages << QString::fromLatin1(row[lcWindowsCode]) + QStringLiteral(" (") +
                         QString::fromLatin1(row[lcName]) + u')';
    cbLanguage = List(languages);
    cbComputerIsServer = Choice("Computer is NOT Server", "Computer is Server");
    cbComputerIsNotebook = Choice("Computer is NOT Notebook", "Computer is Notebook");
    cbComputerIsWorkstation = Choice("Computer is NOT Workstation", "Computer is Workstation");
}

// Fills only the controls that belong to the condition's class; the other pages keep what they
// hold. Null changes nothing, not even Kind.
void TConditionDlgLogic::InitFromCondition(const TCondition *ACond)
{
    if (!ACond)
        return;
    const bool neg = ACond->Neg();
    if (const auto *c = dynamic_cast<const TConditionOSPlatform *>(ACond)) {
        SelectOperator(cbOSPlatformOp, neg, c->Operator());
        // A stored value that is not in the list leaves the combo without a selection, and
        // ReadPage refuses the page until one is chosen.
        cbOSPlatform.Select(FindComboItem(cbOSPlatform, c->OSPlatform()));
    } else if (const auto *c = dynamic_cast<const TConditionOS *>(ACond)) {
        SelectOperator(cbOSOp, neg, c->Operator());
        const int row = FindOperatingSystem(c->OS());
        // Row 0 was left out of cbOS, so it counts as not found. The search goes by display name
        // because list positions are one less than table rows.
        cbOS.Select(row > 0 ? FindComboItem(cbOS, QString::fromLatin1(OSDisplayNames[row])) : -1);
    } else if (const auto *c = dynamic_cast<const TConditionOSVer *>(ACond)) {
        SelectOperator(cbOSVerOp, neg, c->Operator());
        // The stored "6.1" finds "6.1   (Windows 7, Server 2008 R2)", and Select copies that whole
        // item into Text.
        cbOSVer.Select(FindComboItemByFirstWord(cbOSVer, c->OSVer()));
        // Select leaves Text alone when nothing matches, so the stored version is put there by
        // hand. GetComboValue reads Text, which lets an unlisted version survive opening and
        // confirming the dialog.
        if (cbOSVer.ItemIndex < 0)
            cbOSVer.Text = c->OSVer();
    } else if (const auto *c = dynamic_cast<const TConditionAppVer *>(ACond)) {
        SelectOperator(cbAppVerOp, neg, c->Operator());
        edAppVer = c->AppVer();
    } else if (const auto *c = dynamic_cast<const TConditionFileVer *>(ACond)) {
        edFileVerName = c->FileName();
        SelectOperator(cbFileVerOp, neg, c->Operator());
        edFileVer = c->FileVer();
    } else if (const auto *c = dynamic_cast<const TConditionProductVer *>(ACond)) {
        edProductVerName = c->FileName();
        SelectOperator(cbProductVerOp, neg, c->Operator());
        edProductVer = c->ProductVer();
    } else if (const auto *c = dynamic_cast<const TConditionFileExists *>(ACond)) {
        edFileExistsName = c->FileName();
        SelectChoice(cbFileExists, neg);
    } else if (const auto *c = dynamic_cast<const TConditionDirExists *>(ACond)) {
        edDirExistsName = c->DirName();
        SelectChoice(cbDirExists, neg);
    } else if (const auto *c = dynamic_cast<const TConditionFileDirExists *>(ACond)) {
        edFileDirExistsName = c->FileDirName();
        SelectChoice(cbFileDirExists, neg);
    } else if (const auto *c = dynamic_cast<const TConditionLanguage *>(ACond)) {
        SelectOperator(cbLanguageOp, neg, c->Operator());
        int row = -1;
        // Goes through the language table because the items start with its Windows code, while the
        // condition's own text is only known to be something FindLanguage may recognise.
        cbLanguage.Select(
            FindLanguage(c->Lang(), row)
                ? FindComboItemByFirstWord(cbLanguage, QString::fromLatin1(LanguageTable[row][lcWindowsCode]))
                : -1);
    } else if (dynamic_cast<const TConditionIsServer *>(ACond)) {
        SelectChoice(cbComputerIsServer, neg);
    } else if (dynamic_cast<const TConditionIsNotebook *>(ACond)) {
        SelectChoice(cbComputerIsNotebook, neg);
    } else if (dynamic_cast<const TConditionIsWorkstation *>(ACond)) {
        SelectChoice(cbComputerIsWorkstation, neg);
    }
    // A condition of an unlisted class gives ckNone here, and GetCondition then reports that no
    // function is chosen.
    Kind = ConditionKindOf(ACond);
}

std::unique_ptr<TCondition> TConditionDlgLogic::GetCondition(QString &ErrorDesc) const
{
    // Removes the reason of an earlier attempt, so that it cannot be taken for the result of this
    // one.
    ErrorDesc.clear();
    std::unique_ptr<TCondition> condition = ReadPage(*this, ErrorDesc);
    // The finished condition has to pass its own check as well. The null test comes first, which
    // also keeps the reason ReadPage has set; a refused condition is freed on return.
    if (condition && !condition->IsValid(ErrorDesc))
        return nullptr;
    return condition;
}
