/*
 * Implements the tree of elements that makes up a script: containers own their children through
 * unique_ptr, while each child points back through a plain Parent pointer that the container sets
 * on entry and clears on removal. Validity checks go from a class's own fields down to
 * TElement::IsValid, which checks the conditions, and the first failure decides the text in
 * ErrorDesc. TScript::IsValidAndNotEmpty runs those checks over the whole tree and also asks for
 * at least one copy or create-directory command. Container slots may hold null, so the walks that
 * dump, count, select or delete skip such slots, while the whole-tree check reports them as an
 * error.
 */
#include "script/Elements.h"

#include "StrUtils.h"
#include "WinPath.h"

#include <QUuid>

#include <utility>

namespace {

const QString kDumpRule = QStringLiteral("-------------------------------------");
const QString kDumpNoteRule = QStringLiteral("-------------------------------------------> Note : \t");

// Compares code units instead of asking for any Unicode letter, because the drive test in
// TCmdCopyFile::IsValid must match A to Z only.
bool IsAsciiLetter(QChar C)
{
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// The three path rules that source and target share, with their messages.
bool CheckPathRules(const QString &Path, const char *DotDotInside, const char *DotDotStart,
                    const char *DoubleDelim, QString &ErrorDesc)
{
    if (Path.contains(QStringLiteral("\\..\\"))) {
        ErrorDesc = QString::fromLatin1(DotDotInside);
        return false;
    }
    // A leading "..\" has no backslash before it, so the search above does not find it: "a\..\b"
    // stops there, "..\b" stops here.
    if (Path.startsWith(QStringLiteral("..\\"))) {
        ErrorDesc = QString::fromLatin1(DotDotStart);
        return false;
    }
    // This also refuses a path that begins with two backslashes, such as a network path.
    if (Path.contains(QStringLiteral("\\\\"))) {
        ErrorDesc = QString::fromLatin1(DoubleDelim);
        return false;
    }
    return true;
}

// Source paths are joined to the source folder here: they must stay below it. Control characters are
// looked for in the untrimmed value too, since that is what the generator uses.
bool CheckOutsidePath(const QString &Untrimmed, const QString &Trimmed, const char *Prefix,
                      QString &ErrorDesc)
{
    winpath::TPathProblem problem = winpath::CheckRelativePath(Trimmed);
    // Looked at only when the trimmed path had no problem of its own, so the more specific problem
    // keeps its message.
    if (problem == winpath::TPathProblem::None && winpath::HasControlChar(Untrimmed))
        problem = winpath::TPathProblem::ControlChar;
    if (problem == winpath::TPathProblem::None)
        return true;
    ErrorDesc = QString::fromLatin1(Prefix) + winpath::PathProblemText(problem);
    return false;
}

} // namespace

// The target folder rules shared by the copy and the create-directory commands. The path rules
// look at the trimmed value, and ErrorDesc is written only on failure.
bool CheckTargetPath(const QString &TargetPath, QString &ErrorDesc)
{
    const QString target = TrimControl(TargetPath);
    if (!CheckPathRules(target, SElemTargetDotDotInside, SElemTargetDotDotStart, SElemTargetDoubleDelim,
                        ErrorDesc))
        return false;
    // The untrimmed value is what the generator writes into a line of the script.
    if (winpath::HasControlChar(TargetPath)) {
        ErrorDesc = QString::fromLatin1(SElemTargetPathPrefix) +
                    winpath::PathProblemText(winpath::TPathProblem::ControlChar);
        return false;
    }
    return true;
}

namespace {

// An empty note adds no line at all, so the dump has no bare note rule.
void DumpNote(const TElement &Element, QStringList &SList)
{
    if (!Element.Note.isEmpty())
        SList.append(kDumpNoteRule + Element.Note);
}

} // namespace

// Clears the substitution pair too, so that a reused record does not carry the pair of an earlier
// folder over to the new name.
void InitSrcDirInfo(TSrcDirInfo &SrcDir, const QString &Name)
{
    SrcDir.Name = Name;
    SrcDir.SubstRelativePathWhat.clear();
    SrcDir.SubstRelativePathWith.clear();
}

// ---------------------------------------------------------------------------------------------------------
// TElement

TElement::TElement(TElements *AParent) : Parent(AParent) {}

TElement::~TElement() = default;

// An element without conditions passes. Otherwise the first condition that fails ends the loop and
// its message stays in ErrorDesc. The checks of the derived classes end by coming here.
bool TElement::IsValid(QString &ErrorDesc) const
{
    if (!Conditions)
        return true;
    for (int i = 0; i < Conditions->Count(); ++i) {
        const TCondition *condition = Conditions->GetItem(i);
        if (condition && !condition->IsValid(ErrorDesc))
            return false;
    }
    return true;
}

// Adds to IsValid the checks that depend on the place among the siblings. The result can therefore
// change when the element is moved or its previous sibling is edited, although the element itself
// stays the same.
bool TElement::CheckSettings(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    if (!IsValid(ErrorDesc))
        return false;
    // An "else" needs the condition of the element just before it, so it fails for a first child,
    // for an element without a parent and after a sibling that has no conditions.
    if (ElsePrevElement) {
        const TElement *prev = GetPrevSibling();
        if (!prev) {
            ErrorDesc = QString::fromLatin1(SElemElseNoPrevious);
            return false;
        }
        if (!prev->HaveCondition()) {
            ErrorDesc = QString::fromLatin1(SElemElseNoCondition);
            return false;
        }
    }
    return true;
}

// Makes the list when there is none. The binding is set in either case, so calling this on an
// existing list changes its binding and keeps the list object.
void TElement::InitConditions(TConditionsBinding ABinding)
{
    if (!Conditions)
        Conditions = std::make_unique<TConditions>();
    Conditions->SetBinding(ABinding);
}

void TElement::ClearConditions()
{
    Conditions.reset();
}

// A null condition gives -1 and leaves Conditions as it was, without creating an empty list.
int TElement::AddCondition(std::unique_ptr<TCondition> Condition)
{
    if (!Condition)
        return -1;
    if (!Conditions)
        Conditions = std::make_unique<TConditions>();
    return Conditions->Add(std::move(Condition));
}

// Nothing to copy, whether null or empty, leaves no list at all rather than an empty one;
// conditions held before are dropped.
void TElement::CopyConditions(const TConditions *AConditions)
{
    if (!AConditions || AConditions->Count() == 0) {
        Conditions.reset();
        return;
    }
    if (!Conditions)
        Conditions = std::make_unique<TConditions>();
    Conditions->Copy(AConditions);
}

// A list can exist and still be empty, for example right after InitConditions, so both the pointer
// and the count are tested.
bool TElement::HaveCondition() const
{
    return Conditions && Conditions->Count() > 0;
}

// Searches the parent's list by address, so the cost grows with the number of siblings. The result
// is -1 without a parent, and also when Parent was given to the constructor but the element has
// not been added yet.
int TElement::GetParentIndex() const
{
    if (!Parent)
        return -1;
    for (int i = 0; i < Parent->Count(); ++i)
        if (Parent->GetItem(i) == this)
            return i;
    return -1;
}

TElement *TElement::GetPrevSibling() const
{
    const int index = GetParentIndex();
    // Index 0 has nothing before it and -1 means not found; one comparison covers both.
    return index > 0 ? Parent->GetItem(index - 1) : nullptr;
}

TElement *TElement::GetNextSibling() const
{
    const int index = GetParentIndex();
    // The test for index >= 0 matters: for an element that was not found, -1 + 1 is 0, and the
    // parent's first child would be returned as its sibling.
    return index >= 0 && index + 1 < Parent->Count() ? Parent->GetItem(index + 1) : nullptr;
}

bool TElement::IsFirst() const
{
    return Parent && Parent->Count() > 0 && GetParentIndex() == 0;
}

bool TElement::IsLast() const
{
    // Without the Count() > 0 test, an element not yet added to an empty parent would count as
    // last, since GetParentIndex() and Count() - 1 are both -1.
    return Parent && Parent->Count() > 0 && GetParentIndex() == Parent->Count() - 1;
}

// ---------------------------------------------------------------------------------------------------------
// TElements

TElements::TElements(TElements *AParent) : TElement(AParent)
{
    TElements::Clear();
}

TElements::~TElements()
{
    // Children first, while their parent is still whole.
    FList.clear();
}

// Frees all children with their subtrees. The container's own conditions are not touched here;
// TBlockInfo::Clear drops them.
void TElements::Clear()
{
    Note.clear();
    DispExpanded = true;
    FList.clear();
}

// Puts Element into the slot and hands the previous child to the caller; ignoring the result frees
// that child. A null Element leaves an empty slot and the count does not change.
std::unique_ptr<TElement> TElements::SetItem(int Index, std::unique_ptr<TElement> Element)
{
    if (Element)
        Element->Parent = this;
    // at() throws for a bad index, a negative one included since the cast makes it huge, so the
    // unchecked access on the next line only sees a valid index.
    std::unique_ptr<TElement> old = std::move(FList.at(static_cast<size_t>(Index)));
    FList[static_cast<size_t>(Index)] = std::move(Element);
    // No longer a child here: its Parent must not outlive this container.
    if (old && old->Parent == this)
        old->Parent = nullptr;
    return old;
}

// Takes ownership and returns the new child's index. Null is accepted and takes up a slot.
int TElements::Add(std::unique_ptr<TElement> Element)
{
    if (Element)
        Element->Parent = this;
    FList.push_back(std::move(Element));
    return Count() - 1;
}

// Index must lie between 0 and Count(), where Count() appends; it is not checked here.
void TElements::Insert(int Index, std::unique_ptr<TElement> Element)
{
    if (Element)
        Element->Parent = this;
    FList.insert(FList.begin() + Index, std::move(Element));
}

// Gives the child to the caller, who frees the whole subtree by dropping the result. Later
// siblings move down by one index.
std::unique_ptr<TElement> TElements::Delete(int Index)
{
    std::unique_ptr<TElement> element = std::move(FList.at(static_cast<size_t>(Index)));
    FList.erase(FList.begin() + Index);
    // No longer a child here: its Parent must not outlive this container.
    if (element && element->Parent == this)
        element->Parent = nullptr;
    return element;
}

// Swaps the owners, not the elements, so pointers to both stay good and their Parent needs no
// change.
void TElements::Exchange(int Index1, int Index2)
{
    std::swap(FList.at(static_cast<size_t>(Index1)), FList.at(static_cast<size_t>(Index2)));
}

// Resets the results of everything below this container; the container's own results stay as they
// are.
void TElements::ClearProcessingInfo()
{
    for (const auto &child : FList) {
        if (!child)
            continue;
        child->ProcessingResult = sprUnknown;
        child->ProcessingDesc.clear();
        child->ProcessingNote.clear();
        child->ProcessingError.clear();
        child->ProcessingOutput.clear();
        if (auto *container = dynamic_cast<TElements *>(child.get()))
            container->ClearProcessingInfo();
    }
}

void TElements::UnselectAll()
{
    for (const auto &child : FList) {
        if (!child)
            continue;
        child->Selected = false;
        if (auto *container = dynamic_cast<TElements *>(child.get()))
            container->UnselectAll();
    }
}

void TElements::DeleteSelected()
{
    // Runs backwards because Delete shifts later children down. Going forward with children 1 and
    // 2 selected, deleting 1 would move the other to index 1 while the loop goes on to 2, and it
    // would be missed.
    for (int i = Count() - 1; i >= 0; --i) {
        TElement *child = GetItem(i);
        if (!child)
            continue;
        if (child->Selected)
            Delete(i); // the returned owner frees the child with its subtree
        else if (auto *container = dynamic_cast<TElements *>(child))
            container->DeleteSelected();
    }
}

// Counts what DeleteSelected would remove, not the selection marks. A selected block with three
// commands counts 4 even if none of them is marked; one more marked command in an unselected block
// makes 5.
int TElements::SelectedChilds() const
{
    int count = 0;
    for (const auto &child : FList) {
        if (!child)
            continue;
        const auto *container = dynamic_cast<const TElements *>(child.get());
        if (child->Selected)
            count += 1 + (container ? container->TotalChilds() : 0);
        else if (container)
            count += container->SelectedChilds();
    }
    return count;
}

// Counts all levels, containers included but not this one: a single block holding two commands
// gives 3.
int TElements::TotalChilds() const
{
    int count = 0;
    for (const auto &child : FList) {
        if (!child)
            continue;
        ++count;
        if (const auto *container = dynamic_cast<const TElements *>(child.get()))
            count += container->TotalChilds();
    }
    return count;
}

// Climbs from Element through the Parent pointers, so any depth counts and the cost is the depth
// of the tree. An element is not its own parent.
bool TElements::IsParentOf(const TElement *Element) const
{
    if (!Element)
        return false;
    for (const TElement *p = Element->Parent; p; p = p->Parent)
        if (p == this)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// TBlockInfo

TBlockInfo::TBlockInfo(TElements *AParent) : TElements(AParent) {}

void TBlockInfo::Clear()
{
    Conditions.reset();
    Description.clear();
    Name.clear();
    TElements::Clear();
}

// The output is flat: the children's lines follow the block's own without any mark of their depth.
void TBlockInfo::Dump(QStringList &SList) const
{
    SList.append(kDumpRule);
    SList.append(QStringLiteral("Name : \t") + Name);
    SList.append(QStringLiteral("Desc : \t") + Description);
    DumpNote(*this, SList);
    for (const auto &child : FList)
        if (child)
            child->Dump(SList);
}

// Name "Main" with description "core files" gives "Main (core files)".
QString TBlockInfo::GetTextDescription() const
{
    if (Description.isEmpty())
        return Name;
    return Name + QStringLiteral(" (") + Description + u')';
}

bool TBlockInfo::IsValid(QString &ErrorDesc) const
{
    // The name reaches one-line places of the update script and the descriptor.
    if (winpath::HasLineBreakOrNul(Name)) {
        ErrorDesc = QString::fromLatin1(SElemNameLineBreak);
        return false;
    }
    return TElements::IsValid(ErrorDesc);
}

// ---------------------------------------------------------------------------------------------------------
// TScript

TScript::TScript() : TBlockInfo(nullptr) {}

void TScript::Clear()
{
    ID.clear();
    TBlockInfo::Clear();
}

bool TScript::IsValid(QString &ErrorDesc) const
{
    if (winpath::HasLineBreakOrNul(ID)) {
        ErrorDesc = QString::fromLatin1(SElemIDLineBreak);
        return false;
    }
    return TBlockInfo::IsValid(ErrorDesc);
}

// Should no UUID be available, the ID keeps its former value.
void TScript::SetNewID()
{
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull())
        return;
    // Each part is padded with zeros to its full width, so 0x1A2B in data1 becomes 00001a2b. The
    // widths 8 + 4 + 4 and eight bytes of 2 digits always give 32 digits, without braces or
    // hyphens.
    QString id = QStringLiteral("%1%2%3")
                     .arg(uuid.data1, 8, 16, QChar(u'0'))
                     .arg(uuid.data2, 4, 16, QChar(u'0'))
                     .arg(uuid.data3, 4, 16, QChar(u'0'));
    for (unsigned char byte : uuid.data4)
        id += QStringLiteral("%1").arg(byte, 2, 16, QChar(u'0'));
    ID = id.toUpper();
}

namespace {

// Walks depth first, checking a container before its children and stopping at the first failure.
// Commands adds up across all levels. The message names only the failing element; the containers
// above pass it on unchanged.
bool CheckElementTree(const TElements &Container, int &Commands, QString &ErrorDesc)
{
    for (int i = 0; i < Container.Count(); ++i) {
        const TElement *element = Container.GetItem(i);
        if (!element) {
            ErrorDesc = QString::fromLatin1(SElemNotAssigned);
            return false;
        }
        // Kept apart from ErrorDesc so that a check that fails without any text can be told and
        // given the general message.
        QString message;
        if (!element->IsValid(message)) {
            ErrorDesc = element->GetTextDescription() + QStringLiteral(" : ") +
                        (message.isEmpty() ? QString::fromLatin1(SElemNotValid) : message);
            return false;
        }
        // Blocks do not count, so a tree made only of nested blocks ends with 0 commands.
        if (dynamic_cast<const TCmdCopyFile *>(element) || dynamic_cast<const TCmdCreateDir *>(element))
            ++Commands;
        if (const auto *container = dynamic_cast<const TElements *>(element)) {
            if (!CheckElementTree(*container, Commands, ErrorDesc))
                return false;
            ErrorDesc.clear();
        }
    }
    return true;
}

} // namespace

bool TScript::IsValidAndNotEmpty(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    QString message;
    // The walk below starts at the children, so the script's own ID, name and conditions have to
    // be checked here.
    if (!IsValid(message)) {
        ErrorDesc = GetTextDescription() + QStringLiteral(" : ") +
                    (message.isEmpty() ? QString::fromLatin1(SElemNotValid) : message);
        return false;
    }
    int commands = 0;
    if (!CheckElementTree(*this, commands, ErrorDesc))
        return false;
    if (commands == 0) {
        ErrorDesc = QString::fromLatin1(SElemNoCommands);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// TCmdCopyFile

TCmdCopyFile::TCmdCopyFile(TElements *AParent) : TElement(AParent) {}

void TCmdCopyFile::Dump(QStringList &SList) const
{
    SList.append(QStringLiteral("Name : \t") + SourceFullName);
    DumpNote(*this, SList);
}

QString TCmdCopyFile::GetTextDescription() const
{
    // An empty target name shows the source's own file name: "bin\a.dll" is described as going to
    // the target folder plus "a.dll".
    const QString name = TargetFileName.isEmpty() ? winpath::ExtractFileName(SourceFullName) : TargetFileName;
    return QStringLiteral("Copy ") + SourceFullName + QStringLiteral(" -> ") +
           winpath::DottedPath(TargetPath) + name;
}

// Checks the source, the target folder, the target name and the adjust option, then the
// conditions. Where several are wrong, the first in this order gives the message.
bool TCmdCopyFile::IsValid(QString &ErrorDesc) const
{
    const QString source = TrimControl(SourceFullName);
    if (source.isEmpty()) {
        ErrorDesc = QString::fromLatin1(SElemSourceNotSpecified);
        return false;
    }
    if (!CheckPathRules(source, SElemSourceDotDotInside, SElemSourceDotDotStart, SElemSourceDoubleDelim,
                        ErrorDesc))
        return false;
    // Stops both "C:\x" and "C:x". The size test comes first because source[1] needs a second
    // character.
    if (source.size() > 1 && IsAsciiLetter(source[0]) && source[1] == u':') {
        ErrorDesc = QString::fromLatin1(SElemSourceDrive);
        return false;
    }
    if (!CheckOutsidePath(SourceFullName, source, SElemSourcePathPrefix, ErrorDesc))
        return false;

    if (!CheckTargetPath(TargetPath, ErrorDesc))
        return false;

    const QString name = TrimControl(TargetFileName);
    // Both separators are tested before the general name check so that each gets its own message.
    if (name.contains(u'\\')) {
        ErrorDesc = QString::fromLatin1(SElemTargetNameBackslash);
        return false;
    }
    if (name.contains(u'/')) {
        ErrorDesc = QString::fromLatin1(SElemTargetNameSlash);
        return false;
    }
    winpath::TPathProblem problem = winpath::CheckFileName(name);
    if (problem == winpath::TPathProblem::None && winpath::HasControlChar(TargetFileName))
        problem = winpath::TPathProblem::ControlChar;
    if (problem != winpath::TPathProblem::None) {
        ErrorDesc = QString::fromLatin1(SElemTargetNamePrefix) + winpath::PathProblemText(problem);
        return false;
    }

    // The adjust option works from the folder of this one source, so the path must name a folder
    // and have no wildcards: "bin\a.dll" passes, "a.dll" and "bin\*.dll" do not.
    if (ParentBlockAdjustSrcByThis) {
        if (SourceFullName.contains(u'*') || SourceFullName.contains(u'?')) {
            ErrorDesc = QString::fromLatin1(SElemAdjustByWildcard);
            return false;
        }
        // The root prefix is stripped first, so that it alone does not count as a folder.
        if (winpath::ExtractFilePath(winpath::StripRootPrefix(SourceFullName)).isEmpty()) {
            ErrorDesc = QString::fromLatin1(SElemAdjustWithoutPath);
            return false;
        }
    }
    return TElement::IsValid(ErrorDesc);
}

// ---------------------------------------------------------------------------------------------------------
// TCmdCreateDir

TCmdCreateDir::TCmdCreateDir(TElements *AParent) : TElement(AParent) {}

void TCmdCreateDir::Dump(QStringList &SList) const
{
    SList.append(QStringLiteral("CreateDir : \t") + TargetPath);
    DumpNote(*this, SList);
}

QString TCmdCreateDir::GetTextDescription() const
{
    return QStringLiteral("Create Directory ") + winpath::DottedPath(TargetPath);
}

// Uses the same folder rules as the copy command, so a target path accepted by one is accepted by
// the other.
bool TCmdCreateDir::IsValid(QString &ErrorDesc) const
{
    if (!CheckTargetPath(TargetPath, ErrorDesc))
        return false;
    return TElement::IsValid(ErrorDesc);
}
