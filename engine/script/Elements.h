#pragma once

#include "script/Conditions.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The update template held in memory: a tree whose root is a TScript, whose inner nodes are blocks
// (TBlockInfo) and whose leaves are the commands TCmdCopyFile and TCmdCreateDir. Every element may carry
// conditions, a note and the ELSE flag that makes it the alternative branch of its previous sibling. The
// same objects carry what the template grids show and the results of the last generation run.

// The order matters: the copy generator tests ranges of it.
enum TFileUpdateMode
{
    umAlways,
    umIfNotExists,
    umIfExists,
    umIfExistsOlder,
    umIfExistsNewer,
    umNever
};

enum TElementIconKind
{
    elikNone,
    elikWarning
};

enum TScriptProcessingResult
{
    sprUnknown,
    sprOK,
    sprError,
    sprScriptError,
    sprEmptyScript,
    sprException,
    sprNotImplemented,
    sprMultipleSourceFilesFound,
    sprCantCreateStoreFolder,
    sprNoneFileVerInfo,
    sprInvalidCondition,
    sprCantEvalCondition,
    sprDisabled,
    sprIgnored,
    sprSourceNotFound,
};

// Generation bookkeeping of one element (filled and read by the generator).
struct TElementProcessingInfo
{
    int ScriptLength = 0;
    bool AddSep = false;
    bool EmptyConditions = false;
    bool EmptyContent = false;
};

// Sets the source folder and clears the rewrite.
void InitSrcDirInfo(TSrcDirInfo &SrcDir, const QString &Name);

// Validation messages.
inline constexpr char SElemSourceNotSpecified[] = "Source not specified";
inline constexpr char SElemSourceDotDotInside[] = "Source path can't contain \\..\\";
inline constexpr char SElemSourceDotDotStart[] = "Source path can't start with ..\\";
inline constexpr char SElemSourceDoubleDelim[] = "Source path can't contain \\\\";
inline constexpr char SElemSourceDrive[] = "Source path can't start with drive";
inline constexpr char SElemSourcePathPrefix[] = "Source path can't ";
inline constexpr char SElemTargetDotDotInside[] = "Target path can't contain \\..\\";
inline constexpr char SElemTargetDotDotStart[] = "Target path can't start with ..\\";
inline constexpr char SElemTargetDoubleDelim[] = "Target path can't contain \\\\";
inline constexpr char SElemTargetPathPrefix[] = "Target path can't ";
inline constexpr char SElemTargetNameBackslash[] = "Target file name can't contain \\";
inline constexpr char SElemTargetNameSlash[] = "Target file name can't contain /";
inline constexpr char SElemTargetNamePrefix[] = "Target file name can't ";
inline constexpr char SElemAdjustByWildcard[] =
    "Cannot adjust source path by file name which contains \"*, \"?\"";
inline constexpr char SElemAdjustWithoutPath[] = "Cannot adjust source path by file name without path";
inline constexpr char SElemNameLineBreak[] = "Name can't contain line breaks";
inline constexpr char SElemIDLineBreak[] = "ID can't contain line breaks";
inline constexpr char SElemElseNoPrevious[] = "Element is \"ELSE\", but previous element does not exists";
inline constexpr char SElemElseNoCondition[] =
    "Element is \"ELSE\", but previous element does not have condition(s)";
inline constexpr char SElemNotAssigned[] = "Element is not assigned";
inline constexpr char SElemNotValid[] = "Element is not valid";
inline constexpr char SElemNoCommands[] = "The template script has no commands";

// The target folder of a copy or create-directory command names a folder on the client machine and only
// travels in the update script: it follows the three path rules ("\..\" inside, "..\" first, "\\")
// and holds no control character; a drive ("C:\x") passes.
bool CheckTargetPath(const QString &TargetPath, QString &ErrorDesc);

class TElements;

class TElement
{
public:
    // Sets Parent; the element is not added to the parent's list (the caller adds it).
    explicit TElement(TElements *AParent);
    virtual ~TElement();
    TElement(const TElement &) = delete;
    TElement &operator=(const TElement &) = delete;

    // The tag of the element's class ("File", "CreateDir", "Block", "Script").
    virtual QString TagName() const = 0;
    // A plain listing for diagnostics, one string per line.
    virtual void Dump(QStringList &SList) const = 0;
    // The one-line description of the grids and of validation messages.
    virtual QString GetTextDescription() const = 0;
    // The element's property lines of the template file, each prefixed with ALevelPrefix and ended with
    // ALineSeparator.
    virtual QString EncodeProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const;
    // Takes one property of the template file; false for a key the element does not know or a bad value.
    virtual bool SetProperty(const QString &AName, const QString &AValue);
    // The first rule the element breaks (its own fields, then its conditions).
    virtual bool IsValid(QString &ErrorDesc) const;
    // IsValid, then the ELSE rule.
    bool CheckSettings(QString &ErrorDesc) const;

    void InitConditions(TConditionsBinding ABinding);
    void ClearConditions();
    // Null gives -1; otherwise the condition is appended (the list is created when missing).
    int AddCondition(std::unique_ptr<TCondition> Condition);
    // A source with conditions: the element's list becomes a copy of it; null or empty: no list.
    void CopyConditions(const TConditions *AConditions);
    bool HaveCondition() const;

    int GetParentIndex() const;
    TElement *GetPrevSibling() const;
    TElement *GetNextSibling() const;
    bool IsFirst() const;
    bool IsLast() const;

    TElements *Parent = nullptr;
    std::unique_ptr<TConditions> Conditions;
    bool ElsePrevElement = false;
    QString Note;
    int DispLevel = 0;
    QString DispNote;
    TElementIconKind DispIcon = elikNone;
    bool Selected = false;
    TScriptProcessingResult ProcessingResult = sprUnknown;
    QString ProcessingDesc;
    QString ProcessingNote;
    QString ProcessingError;
    QString ProcessingOutput;
    bool EnabledContent = true;
    TElementProcessingInfo ProcessingInfo;

protected:
    // The keys every element shares ("Note", "ElsePE", "CondBind", "Cond").
    QString EncodeCommonProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const;
};

// An element that owns an ordered list of child elements.
class TElements : public TElement
{
public:
    explicit TElements(TElements *AParent);
    ~TElements() override;

    // Note emptied, DispExpanded set, every child freed.
    virtual void Clear();

    int Count() const { return static_cast<int>(FList.size()); }
    TElement *GetItem(int Index) const { return FList.at(static_cast<size_t>(Index)).get(); }
    TElement *operator[](int Index) const { return GetItem(Index); }
    // Puts Element in the slot and hands the element it replaces back to the caller, without a parent.
    std::unique_ptr<TElement> SetItem(int Index, std::unique_ptr<TElement> Element);
    // Appends; the element's Parent becomes this container. Returns the index.
    int Add(std::unique_ptr<TElement> Element);
    void Insert(int Index, std::unique_ptr<TElement> Element);
    // Unlinks a child and hands it to the caller, without a parent (it is in no list any more).
    std::unique_ptr<TElement> Delete(int Index);
    void Exchange(int Index1, int Index2);

    // Processing fields of every descendant reset.
    void ClearProcessingInfo();
    void UnselectAll();
    // Frees every selected descendant with its subtree.
    void DeleteSelected();
    // Selected descendants; a selected container counts itself and all its descendants.
    int SelectedChilds() const;
    int TotalChilds() const;
    // True when this container lies on Element's Parent chain.
    bool IsParentOf(const TElement *Element) const;
    bool HaveChilds() const { return !FList.empty(); }

    bool DispExpanded = true;

protected:
    std::vector<std::unique_ptr<TElement>> FList;
};

class TBlockInfo : public TElements
{
public:
    explicit TBlockInfo(TElements *AParent);

    static const char *GetTagName() { return "Block"; }
    QString TagName() const override { return QString::fromLatin1(GetTagName()); }
    void Dump(QStringList &SList) const override;
    QString GetTextDescription() const override;
    QString EncodeProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const override;
    bool SetProperty(const QString &AName, const QString &AValue) override;
    bool IsValid(QString &ErrorDesc) const override;
    // Also frees the conditions and empties Description and Name.
    void Clear() override;

    QString Description;
    QString Name;
};

class TScript : public TBlockInfo
{
public:
    TScript();

    static const char *GetTagName() { return "Script"; }
    QString TagName() const override { return QString::fromLatin1(GetTagName()); }
    // The first line of a template file.
    static QString GetFileHeader();
    QString EncodeProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const override;
    bool SetProperty(const QString &AName, const QString &AValue) override;
    bool IsValid(QString &ErrorDesc) const override;
    // Also empties ID.
    void Clear() override;

    // A new template ID: a fresh GUID as 32 upper-case hexadecimal digits.
    void SetNewID();
    // Every element valid (the first failure described) and at least one command.
    bool IsValidAndNotEmpty(QString &ErrorDesc) const;

    // The whole template file text; ALevelPrefix is one level of indentation.
    QString EncodeToString(const QString &ALevelPrefix, const QString &ALineSeparator) const;
    // Replaces the template by the one in Script; on false the template is empty.
    bool InitFromString(const QString &Script);

    QString ID;
};

class TCmdCopyFile : public TElement
{
public:
    explicit TCmdCopyFile(TElements *AParent);

    static const char *GetTagName() { return "File"; }
    QString TagName() const override { return QString::fromLatin1(GetTagName()); }
    void Dump(QStringList &SList) const override;
    QString GetTextDescription() const override;
    QString EncodeProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const override;
    bool SetProperty(const QString &AName, const QString &AValue) override;
    bool IsValid(QString &ErrorDesc) const override;

    TFileUpdateMode UpdateMode = umAlways;
    QString SourceFullName;
    QString TargetPath;
    QString TargetFileName;
    bool ParentBlockAdjustSrcByThis = false; // SP
    bool AutoCreateDirectory = false;        // ACF
};

class TCmdCreateDir : public TElement
{
public:
    explicit TCmdCreateDir(TElements *AParent);

    static const char *GetTagName() { return "CreateDir"; }
    QString TagName() const override { return QString::fromLatin1(GetTagName()); }
    void Dump(QStringList &SList) const override;
    QString GetTextDescription() const override;
    QString EncodeProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const override;
    bool SetProperty(const QString &AName, const QString &AValue) override;
    bool IsValid(QString &ErrorDesc) const override;

    QString TargetPath;
};
