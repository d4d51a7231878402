/*
 * Edits a tree of elements (FView) through the row numbers of a flat list (FDisplayList) that
 * points into it. A move turns a row into an element with ItemAt, changes the tree, calls
 * ScriptChanged and InitDisplayList, and finds the new row with IndexOf. DeleteSelected works on
 * the Selected flags that SelectRows leaves, so SelectRows has to run first. Modified links
 * editing to saving: while it is set, SaveToFile and PrepareForOK renew the ID. The methods for a
 * chosen file record its name after success, and the dialog starts are derived from the recorded
 * names.
 */
#include "TemplateScriptLogic.h"

#include "FileUtils.h"
#include "InnoSetupUtils.h"
#include "StrUtils.h"
#include "WinPath.h"
#include "script/TemplateFile.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

// The folder of a local file, or an empty text for an empty name.
QString FolderOf(const QString &FileName)
{
    return FileName.isEmpty() ? QString() : QFileInfo(FileName).absolutePath();
}

QString NameOf(const QString &FileName)
{
    return QFileInfo(FileName).fileName();
}

// Calls Action on every copy command of the subtree, depth first in child order.
template <class F>
void ForEachCopyCommand(const TElements &Elements, F &&Action)
{
    for (int i = 0; i < Elements.Count(); ++i) {
        // GetItem gives a non-const element even from a const list, which is what lets Action
        // change the commands.
        TElement *element = Elements.GetItem(i);
        if (auto *command = dynamic_cast<TCmdCopyFile *>(element))
            Action(*command);
        else if (const auto *container = dynamic_cast<const TElements *>(element))
            ForEachCopyCommand(*container, Action);
    }
}

// Moves Element (unlinked from its parent) into Parent at Index.
void Reinsert(TElement *Element, TElements *Parent, int Index)
{
    // The old parent is read before Delete unlinks the element, and Delete hands back the
    // ownership that Insert then takes. Index is worked out before the unlinking, so it stays
    // right only while the old and the new parent are different lists; within one list, removing
    // an earlier child would shift it by one.
    TElements *oldParent = Element->Parent;
    std::unique_ptr<TElement> owned = oldParent->Delete(Element->GetParentIndex());
    Parent->Insert(Index, std::move(owned));
}

// Moves Element behind the last child of Parent. No index is passed, so nothing can shift when the
// element leaves its old parent.
void Append(TElement *Element, TElements *Parent)
{
    TElements *oldParent = Element->Parent;
    std::unique_ptr<TElement> owned = oldParent->Delete(Element->GetParentIndex());
    Parent->Add(std::move(owned));
}

} // namespace

QString DeleteElementsQuestion(int Count)
{
    return QStringLiteral("Are you sure to delete %1 items?").arg(Count);
}

QString TemplateDlgCaption(const QString &ACaption)
{
    const QString caption = QString::fromLatin1(STemplateDlgCaption);
    return ACaption.isEmpty() ? caption : caption + QStringLiteral(" - ") + ACaption;
}

// Only the last part of the path counts, and only its ending: "a.stf.iss" is a script, and
// "x.stf\readme.txt" is tfkOther.
TTemplateFileKind TemplateFileKind(const QString &FileName)
{
    const QString name = NameOf(FileName);
    if (winpath::EndsWithText(name, QStringLiteral(".stf")))
        return tfkTemplate;
    if (winpath::EndsWithText(name, QStringLiteral(".iss")))
        return tfkISS;
    return tfkOther;
}

TTemplateScriptLogic::TTemplateScriptLogic()
{
    InitDisplayList();
}

// The move methods rely on the null for rows outside the list: MoveUp(0) asks for row -1 and so
// finds no row above.
TElement *TTemplateScriptLogic::ItemAt(int Index) const
{
    return Index >= 0 && Index < FDisplayList.size() ? FDisplayList[Index] : nullptr;
}

int TTemplateScriptLogic::IndexOf(const TElement *Element) const
{
    // The cast is needed because the list holds non-const pointers; the element is only compared,
    // not changed.
    return Element ? int(FDisplayList.indexOf(const_cast<TElement *>(Element))) : -1;
}

// The list holds plain pointers that own nothing. After a change of the tree the old rows may be
// in the wrong order or point to freed elements, so this has to run before a row is used again.
void TTemplateScriptLogic::InitDisplayList()
{
    ::InitTemplateDisplayList(FView, FDisplayList);
}

// Modified and Saved are not opposites. A loaded file gives false and true, a change gives true
// and false, and a template set from a string gives false for both, as it is unchanged but has no
// file behind it.
void TTemplateScriptLogic::ScriptChanged()
{
    Modified = true;
    Saved = false;
}

void TTemplateScriptLogic::InitScriptFromString(const QString &AScript)
{
    FView.InitFromString(AScript);
    Modified = false;
    Saved = false;
    InitDisplayList();
}

QString TTemplateScriptLogic::GetScriptString() const
{
    return FView.EncodeToString(QString(), QString::fromLatin1(STemplateLineBreak));
}

// ---------------------------------------------------------------------------------------------------------
// Add, edit, delete

TTemplateScriptLogic::TInsertPoint TTemplateScriptLogic::InsertionPoint(int CurrentIndex)
{
    TElement *current = ItemAt(CurrentIndex);
    if (!current)
        return {&FView, FView.Count()};
    // A block takes the new element as its first child, which puts it in the row right below the
    // block. With a block of three children current, the point is index 0 of that block, not the
    // place after it.
    if (auto *block = dynamic_cast<TElements *>(current))
        return {block, 0};
    return {current->Parent, current->GetParentIndex() + 1};
}

int TTemplateScriptLogic::InsertElement(const TInsertPoint &Point, std::unique_ptr<TElement> Element)
{
    if (!Point.Parent || !Element)
        return -1;
    // The plain pointer is kept because the unique_ptr is empty after the move, and IndexOf needs
    // the element to find its row.
    TElement *element = Element.get();
    // The clamp makes an index beyond the children an append: index 7 in a block with three
    // children becomes 3.
    Point.Parent->Insert(std::clamp(Point.Index, 0, Point.Parent->Count()), std::move(Element));
    ScriptChanged();
    InitDisplayList();
    return IndexOf(element);
}

// The display list is not rebuilt, since an edit in place leaves the elements and their order as
// they are.
void TTemplateScriptLogic::ElementEdited()
{
    ScriptChanged();
}

int TTemplateScriptLogic::SelectRows(int Top, int Bottom)
{
    FView.UnselectAll();
    // The root's own flag is reset as well, because a set flag would turn the next DeleteSelected
    // into a clearing of the whole template.
    FView.Selected = false;
    if (Top > Bottom)
        std::swap(Top, Bottom);
    const int first = std::max(Top, 0);
    // With rows outside the list, first can end up above last; the loop then marks nothing. Rows 5
    // to 9 of a list of four give 5 and 3.
    const int last = std::min(Bottom, int(FDisplayList.size()) - 1);
    for (int i = first; i <= last; ++i)
        FDisplayList[i]->Selected = true;
    // If the rows took in the root itself, a delete empties the template, so all its descendants
    // are counted.
    return FView.Selected ? FView.TotalChilds() : FView.SelectedChilds();
}

void TTemplateScriptLogic::DeleteSelected()
{
    // The root has no parent to be removed from, so a selected root is emptied and stays in place.
    if (FView.Selected)
        FView.Clear();
    else
        FView.DeleteSelected();
    FView.Selected = false;
    ScriptChanged();
    InitDisplayList();
}

// ---------------------------------------------------------------------------------------------------------
// Moves

int TTemplateScriptLogic::MoveUp(int Index)
{
    TElement *prev = ItemAt(Index - 1);
    TElement *element = ItemAt(Index);
    if (!prev || !element || prev == &FView || element == &FView)
        return -1;
    TElements *parent = element->Parent;
    if (prev->Parent == parent) {
        // Only an empty block stands right above its next sibling: the element becomes its last child.
        if (auto *block = dynamic_cast<TElements *>(prev))
            Append(element, block);
        else
            parent->Exchange(prev->GetParentIndex(), element->GetParentIndex());
    } else if (prev == parent) {
        // The first child of a block goes just above the block.
        Reinsert(element, parent->Parent, parent->GetParentIndex());
    } else {
        // The row above is the last row of a preceding sibling block's subtree: the element joins the end
        // of that block.
        TElements *target = prev->Parent;
        // Climbs from the row above to the ancestor that is a sibling of the element. Take root
        // block A, holding block B, holding command c, with command d after A: for d the row above
        // is c, the climb goes from B to A, and d lands in A behind B. Stopping at B would take d
        // two levels down in one step.
        for (TElements *a = prev->Parent; a; a = a->Parent) {
            if (a->Parent == parent) {
                target = a;
                break;
            }
        }
        Append(element, target);
    }
    ScriptChanged();
    InitDisplayList();
    return IndexOf(element);
}

int TTemplateScriptLogic::MoveDown(int Index)
{
    TElement *element = ItemAt(Index);
    if (!element || element == &FView)
        return -1;
    // For a command the next row is simply the one below. A block in row 2 with three descendants
    // skips rows 3 to 5 and looks at row 6, so it cannot be moved into its own subtree.
    int nextIndex = Index + 1;
    if (const auto *block = dynamic_cast<const TElements *>(element)) {
        // A block moves with its whole subtree: the next row is the first one outside it.
        while (nextIndex < FDisplayList.size() && block->IsParentOf(FDisplayList[nextIndex]))
            ++nextIndex;
    }
    TElement *next = ItemAt(nextIndex);
    if (!next || next == &FView)
        return -1;
    TElements *parent = element->Parent;
    // A next row under another parent means that the element is the last child of its own.
    if (next->Parent != parent) {
        // The root has no parent, so there is no list outside it to move to.
        if (!parent->Parent)
            return -1;
        // The last child of a block goes just below the block.
        Reinsert(element, parent->Parent, parent->GetParentIndex() + 1);
    } else if (auto *nextBlock = dynamic_cast<TElements *>(next)) {
        // A block below is entered at its start, the mirror of MoveUp, which appends to the end of
        // a block above.
        Reinsert(element, nextBlock, 0);
    } else {
        // Two commands, or a block and a command below it, just swap places; a block takes its
        // subtree along.
        parent->Exchange(element->GetParentIndex(), next->GetParentIndex());
    }
    ScriptChanged();
    InitDisplayList();
    return IndexOf(element);
}

// Swaps with the preceding sibling and so never changes the parent. Unlike MoveUp, it steps over a
// neighbouring block as a whole instead of entering it, so the display row can change by more than
// one.
int TTemplateScriptLogic::MoveUpInBlock(int Index)
{
    TElement *element = ItemAt(Index);
    if (!element || element == &FView)
        return -1;
    const int at = element->GetParentIndex();
    if (at <= 0)
        return -1;
    element->Parent->Exchange(at, at - 1);
    ScriptChanged();
    InitDisplayList();
    return IndexOf(element);
}

int TTemplateScriptLogic::MoveDownInBlock(int Index)
{
    TElement *element = ItemAt(Index);
    if (!element || element == &FView)
        return -1;
    const int at = element->GetParentIndex();
    // The last child has no sibling to swap with and stays where it is.
    if (at < 0 || at >= element->Parent->Count() - 1)
        return -1;
    element->Parent->Exchange(at, at + 1);
    ScriptChanged();
    InitDisplayList();
    return IndexOf(element);
}

// ---------------------------------------------------------------------------------------------------------
// Tools

bool TTemplateScriptLogic::SetUpdateModeToRows(int Top, int Bottom, TFileUpdateMode AUpdateMode)
{
    if (Top > Bottom)
        std::swap(Top, Bottom);
    bool changed = false;
    for (int i = std::max(Top, 0); i <= std::min(Bottom, int(FDisplayList.size()) - 1); ++i) {
        if (auto *command = dynamic_cast<TCmdCopyFile *>(FDisplayList[i])) {
            command->UpdateMode = AUpdateMode;
            changed = true;
        }
    }
    ScriptChanged();
    return changed;
}

// Works on the rows as SetUpdateModeToRows does, with the same clamping and the same meaning of
// the answer.
bool TTemplateScriptLogic::SetAutoCreateDirToRows(int Top, int Bottom, bool AAutoCreateDirectory)
{
    if (Top > Bottom)
        std::swap(Top, Bottom);
    bool changed = false;
    for (int i = std::max(Top, 0); i <= std::min(Bottom, int(FDisplayList.size()) - 1); ++i) {
        if (auto *command = dynamic_cast<TCmdCopyFile *>(FDisplayList[i])) {
            command->AutoCreateDirectory = AAutoCreateDirectory;
            changed = true;
        }
    }
    ScriptChanged();
    return changed;
}

bool TTemplateScriptLogic::AddParentBlockCondition(int Index, TParentBlockCondition Kind)
{
    auto *command = dynamic_cast<TCmdCopyFile *>(ItemAt(Index));
    // A command directly under the root is refused, as the condition is meant for a block around
    // it.
    if (!command || !command->Parent || command->Parent == &FView)
        return false;
    // The target file as the client sees it, in the dotted form.
    QString target = command->TargetPath;
    if (!target.isEmpty())
        target = winpath::IncludeTrailingDelimiter(target);
    // Without a target name of its own the file keeps its source name. Path "bin" and source
    // "C:\src\app.exe" give "bin\app.exe".
    target += command->TargetFileName.isEmpty() ? winpath::ExtractFileName(command->SourceFullName)
                                                : command->TargetFileName;
    // Brings three spellings to one form: "\bin\app.exe" and "bin\app.exe" both become
    // ".\bin\app.exe", and a path that already starts with ".\" stays as it is.
    if (target.startsWith(u'\\'))
        target = u'.' + target;
    else if (!target.startsWith(QStringLiteral(".\\")))
        target = QStringLiteral(".\\") + target;

    std::unique_ptr<TCondition> condition;
    switch (Kind) {
    case pbcFileExists:
        condition = std::make_unique<TConditionFileExists>(false, target);
        break;
    // The first argument negates the test, so both existence kinds share one condition class.
    case pbcFileNotExists:
        condition = std::make_unique<TConditionFileExists>(true, target);
        break;
    // The target's version stands on the left: target 1.0 against source 2.0 meets "<" and is an
    // upgrade. Equal versions meet neither this condition nor the one for downgrades.
    case pbcFileUpgrades:
        // A version value naming a source file makes the generator take that file's version.
        condition =
            std::make_unique<TConditionFileVer>(false, target, QStringLiteral("<"), command->SourceFullName);
        break;
    case pbcFileDowngrades:
        condition =
            std::make_unique<TConditionFileVer>(false, target, QStringLiteral(">"), command->SourceFullName);
        break;
    }
    command->Parent->AddCondition(std::move(condition));
    ScriptChanged();
    return true;
}

// Clears the flag on commands with wildcard names too, which SetPathsByThisForAllUnique leaves
// alone.
void TTemplateScriptLogic::RemoveAllPathsByThis()
{
    ForEachCopyCommand(FView, [](TCmdCopyFile &Command) { Command.ParentBlockAdjustSrcByThis = false; });
    ScriptChanged();
}

// Settles the flags in one pass. The first command with a name gets its flag as if the name were
// unique, and a later one with the same name clears both. With "bin\a.dll" and then "lib\A.DLL",
// the first is set and then cleared when the second turns up. The stored pointers stay good
// because the pass does not change the tree.
void TTemplateScriptLogic::SetPathsByThisForAllUnique()
{
    QHash<QString, TCmdCopyFile *> names; // by upper-case file name
    ForEachCopyCommand(FView, [&names](TCmdCopyFile &Command) {
        const QString name = winpath::ExtractFileName(Command.SourceFullName);
        // A wildcard stands for names not known here, so such a command is neither counted nor
        // changed.
        if (name.contains(u'*') || name.contains(u'?'))
            return;
        const QString key = winpath::UpperAscii(name);
        const auto found = names.constFind(key);
        if (found == names.constEnd()) {
            names.insert(key, &Command);
            const QString source = winpath::StripRootPrefix(Command.SourceFullName);
            // A source with no folder part left after the root prefix is stripped gets no flag,
            // even if its name is unique.
            Command.ParentBlockAdjustSrcByThis = !winpath::ExtractFilePath(source).isEmpty();
        } else {
            Command.ParentBlockAdjustSrcByThis = false;
            found.value()->ParentBlockAdjustSrcByThis = false;
        }
    });
    ScriptChanged();
}

// ---------------------------------------------------------------------------------------------------------
// Files

bool TTemplateScriptLogic::LoadFromFile(const QString &AFileName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    QString text;
    bool missing = false;
    if (!LoadTemplateText(AFileName, true, text, missing, ErrorDesc)) {
        // Only a missing file gets the fixed text; for other failures the reason from
        // LoadTemplateText is kept.
        if (missing)
            ErrorDesc = QString::fromLatin1(STemplateFileNotFound);
        return false;
    }
    // The text is tried aside first: a damaged file must not cost the operator the template being edited.
    TScript probe;
    if (!probe.InitFromString(text)) {
        ErrorDesc = DoubleQuoted(AFileName) + QString::fromLatin1(STemplateNotValidFile);
        return false;
    }
    // The probe has already accepted this same text, so the result is not checked again.
    FView.InitFromString(text);
    Modified = false;
    Saved = true;
    InitDisplayList();
    return true;
}

bool TTemplateScriptLogic::ImportFromISS(const QString &AFileName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    QString text;
    bool missing = false;
    if (!LoadTemplateText(AFileName, true, text, missing, ErrorDesc)) {
        if (missing)
            ErrorDesc = QString::fromLatin1(STemplateFileNotFound);
        return false;
    }
    // A script that gives nothing, or more than a template can hold, leaves the template as it is.
    TISSScript import;
    if (!import.ParseISS(text, ErrorDesc))
        return false;
    if (import.Count() == 0) {
        // The file name is filled in before the reason is added, so a "%1" inside the reason is
        // not taken for a placeholder.
        ErrorDesc = QString::fromLatin1(STemplateNothingImported).arg(DoubleQuoted(AFileName)) +
                    import.NothingImportedReason();
        return false;
    }
    // The old template is dropped only here, after the last check that can refuse the import.
    FView.Clear();
    FView.Description =
        QString::fromLatin1(STemplateCreatedFrom) + DoubleQuoted(QFileInfo(AFileName).absoluteFilePath());
    // Taking child 0 each time keeps the order of the script and passes the ownership over; the
    // loop ends when the import is empty.
    while (import.Count() > 0)
        FView.Add(import.Delete(0));
    // An import counts as a change, so the next save or OK gives the template a new ID.
    ScriptChanged();
    InitDisplayList();
    return true;
}

// Sets Modified as a side effect, so callers that need the earlier state must read it first.
void TTemplateScriptLogic::RenewID()
{
    FView.SetNewID();
    ScriptChanged();
}

bool TTemplateScriptLogic::SaveToFile(const QString &AFileName, QString &ErrorDesc)
{
    ErrorDesc.clear();
    // Kept before RenewID, which overwrites all three values. An unchanged template that has an ID
    // is written with that same ID.
    const QString oldID = FView.ID;
    const bool wasModified = Modified;
    const bool wasSaved = Saved;
    if (Modified || FView.ID.isEmpty())
        RenewID();
    if (!SaveTemplateFile(AFileName, FView, ErrorDesc)) {
        // Nothing was written: the old file stays, and so does what the template was.
        FView.ID = oldID;
        Modified = wasModified;
        Saved = wasSaved;
        return false;
    }
    Modified = false;
    Saved = true;
    return true;
}

bool TTemplateScriptLogic::OpenChosenFile(const QString &AFileName, QString &Caption, QString &ErrorDesc)
{
    switch (TemplateFileKind(AFileName)) {
    case tfkISS:
        return ImportChosenFile(AFileName, Caption, ErrorDesc);
    case tfkTemplate:
        if (!LoadFromFile(AFileName, ErrorDesc))
            return false;
        // Set only after the load succeeded, so a refused file leaves the current name and the
        // caption as they were.
        CurrFileName = AFileName;
        Caption = NameOf(AFileName);
        return true;
    case tfkOther:
        break;
    }
    ErrorDesc = QString::fromLatin1(STemplateUnsupportedFormat);
    return false;
}

bool TTemplateScriptLogic::ImportChosenFile(const QString &AFileName, QString &Caption, QString &ErrorDesc)
{
    // Checked here as well because this method can be called directly, and the import dialog's
    // filter also offers files of any kind.
    if (TemplateFileKind(AFileName) != tfkISS) {
        ErrorDesc = QString::fromLatin1(STemplateUnsupportedFormat);
        return false;
    }
    if (!ImportFromISS(AFileName, ErrorDesc))
        return false;
    ImportFileName = AFileName;
    Caption = QString::fromLatin1(STemplateImportedFrom) + NameOf(AFileName);
    return true;
}

bool TTemplateScriptLogic::SaveAsChosenFile(const QString &AFileName, QString &Caption, QString &ErrorDesc)
{
    // The check comes before the write, so a name such as "backup.txt" is refused without touching
    // the disk.
    if (TemplateFileKind(AFileName) != tfkTemplate) {
        ErrorDesc = QString::fromLatin1(STemplateUnsupportedFormat);
        return false;
    }
    if (!SaveToFile(AFileName, ErrorDesc))
        return false;
    CurrFileName = AFileName;
    Caption = NameOf(AFileName);
    return true;
}

// Validity is tested first, so a refused template keeps its ID. Modified stays set after the
// renewal, so a further OK renews the ID again.
bool TTemplateScriptLogic::PrepareForOK(QString &ErrorDesc)
{
    if (!FView.IsValidAndNotEmpty(ErrorDesc))
        return false;
    if (Modified || FView.ID.isEmpty())
        RenewID();
    return true;
}

// The first name that is set decides, in the order current file, imported file, initial file. An
// imported script gives only its folder, and the file name stays empty, so the dialog does not
// propose the script itself.
TTemplateDlgStart TTemplateScriptLogic::LoadDialogStart(const QString &ExeDir) const
{
    TTemplateDlgStart start{CurrFileName, QString()};
    if (!CurrFileName.isEmpty()) {
        start.InitialDir = FolderOf(CurrFileName);
    } else if (!ImportFileName.isEmpty()) {
        start.InitialDir = FolderOf(ImportFileName);
    } else if (!InitialDlgFileName.isEmpty()) {
        start.FileName = InitialDlgFileName;
        start.InitialDir = FolderOf(InitialDlgFileName);
    } else {
        start.InitialDir = ExeDir;
    }
    return start;
}

TTemplateDlgStart TTemplateScriptLogic::ImportDialogStart(const QString &ExeDir) const
{
    return {ImportFileName, ImportFileName.isEmpty() ? ExeDir : FolderOf(ImportFileName)};
}

// Proposes the current file's name. After an import with no current file, the dialog opens in the
// script's folder with no name; InitialDlgFileName plays no part here.
TTemplateDlgStart TTemplateScriptLogic::SaveAsDialogStart(const QString &ExeDir) const
{
    TTemplateDlgStart start{CurrFileName, ExeDir};
    if (!CurrFileName.isEmpty())
        start.InitialDir = FolderOf(CurrFileName);
    else if (!ImportFileName.isEmpty())
        start.InitialDir = FolderOf(ImportFileName);
    return start;
}
