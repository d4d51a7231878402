#pragma once

#include "script/ConditionTables.h"

#include <QString>

#include <memory>
#include <vector>

// Template conditions: when a template element runs on the target machine. In the template a condition
// is an object of one of thirteen classes, in the template file one escaped text (EncodeToString /
// InitFromString), in the update script one expression line the client updater evaluates.

class TElement;

// The source folder of a generation run and the relative-path prefix rewrite in force for the current
// block: a source path that begins with SubstRelativePathWhat (ASCII case ignored) has that prefix
// replaced by SubstRelativePathWith. Passed by value, so a rewrite holds for one block's subtree.
struct TSrcDirInfo
{
    QString Name;
    QString SubstRelativePathWhat;
    QString SubstRelativePathWith;
};

enum TConditionsBinding
{
    cbdAND,
    cbdOR
};

enum TConditionGetExpressionResult
{
    sgerOK,
    sgerError,   // the condition is not valid, or its version file has no version information
    sgerCantEval // the file that should give the version is missing in the source folder
};

// Messages of decoding and validation.
inline constexpr char SCondEmptyInput[] = "Empty input";
inline constexpr char SCondInvalidFormat[] = "Invalid format";
inline constexpr char SCondClassNotFound[] = "Condition class not found";
inline constexpr char SCondUnknownProperty[] = "Unknown property ";
inline constexpr char SCondNotValid[] = "Condition not valid";
inline constexpr char SCondInvalidOperator[] = "Invalid Operator ";
inline constexpr char SCondFileNameNotSpecified[] = "FileName not specified";
inline constexpr char SCondDirNameNotSpecified[] = "Directory Name not specified";
inline constexpr char SCondFileDirNameNotSpecified[] = "File or Directory Name not specified";
inline constexpr char SCondInvalidOSPlatform[] = "Invalid OSPlatform ";
inline constexpr char SCondInvalidAppVersion[] = "Invalid application version ";
inline constexpr char SCondInvalidOS[] = "Invalid Operating System ";
inline constexpr char SCondInvalidOSVersion[] = "Invalid OS version ";
inline constexpr char SCondUnknownLanguage[] = "Unknown Language ";
inline constexpr char SCondSourceDirNotSpecified[] = "Source directory not specified";
inline constexpr char SCondControlChar[] = " contains a control character";
inline constexpr char SCondBadPath[] = " can't ";

class TCondition
{
public:
    explicit TCondition(bool ANeg = false) : FNeg(ANeg) {}
    virtual ~TCondition() = default;
    TCondition(const TCondition &) = delete;
    TCondition &operator=(const TCondition &) = delete;

    // Negation off and every field of the class emptied.
    virtual void SetDefault();
    // The class key ("FileExists", ...).
    virtual QString GetName() const = 0;
    // Stores a property read from the condition text; false for a key the class does not know.
    virtual bool SetProperty(const QString &AName, const QString &AValue);
    // "Neg;T;" when negated, then the class's non-empty properties, each escaped "Key;Value;".
    virtual QString EncodeProperties() const;
    // The first reason why the condition cannot be written to an update script.
    virtual bool IsValid(QString &ErrorDesc) const;
    // One line for the template views.
    virtual QString GetDisplayText() const = 0;
    // The update-script expression. AOwner is the element holding the condition (not used).
    virtual TConditionGetExpressionResult GetUpdateScriptExpression(const TElement *AOwner,
                                                                    const TSrcDirInfo &ASrcDir,
                                                                    QString &Expression,
                                                                    QString &ErrorDesc) const;

    static QString EncodeStrProperty(const QString &AName, const QString &AValue);
    static QString EncodeBoolProperty(const QString &AName, bool AValue);
    // Escaped class key, ";", then EncodeProperties.
    QString EncodeToString() const;

    // Decodes a text made by EncodeToString into a new condition of the right class; null with the
    // reason when the text is malformed, names an unknown class or property, or the condition is not
    // valid.
    static std::unique_ptr<TCondition> InitFromString(const QString &AData, QString &ErrorDesc);
    // As InitFromString; with ARequireValid false a well-formed condition that is not valid is returned
    // too (readers of saved templates keep it so that the checks can report it).
    static std::unique_ptr<TCondition> InitFromStringEx(const QString &AData, QString &ErrorDesc,
                                                        bool ARequireValid);
    // A new condition of the same class with the same values.
    std::unique_ptr<TCondition> Clone() const;

    bool Neg() const { return FNeg; }
    void SetNeg(bool ANeg) { FNeg = ANeg; }

protected:
    struct TField
    {
        const char *Key;
        QString *Value;
    };
    // The class's own properties in encoding order.
    virtual std::vector<TField> Fields() { return {}; }
    std::vector<TField> Fields() const { return const_cast<TCondition *>(this)->Fields(); }
    // The class's own expression without "NOT ", after IsValid passed.
    virtual TConditionGetExpressionResult Expression(const TSrcDirInfo &ASrcDir, QString &Expr,
                                                     QString &ErrorDesc) const = 0;
    // "NOT " when negated.
    QString NotPrefix() const;
    // False with a message naming the first property that holds a control character.
    bool CheckControlChars(QString &ErrorDesc) const;

    bool FNeg = false;
};

// Operator and value conditions: OSPlatform, AppVersion, OperatingSystem, OSVersion, Language.
class TConditionOSPlatform : public TCondition
{
public:
    TConditionOSPlatform() = default;
    TConditionOSPlatform(bool ANeg, const QString &AOperator, const QString &AOSPlatform)
        : TCondition(ANeg), FOperator(AOperator), FOSPlatform(AOSPlatform)
    {
    }
    static QString ClassKey() { return QStringLiteral("OSPlatform"); }
    QString GetName() const override { return ClassKey(); }
    void SetDefault() override;
    bool IsValid(QString &ErrorDesc) const override;
    QString GetDisplayText() const override;
    const QString &Operator() const { return FOperator; }
    const QString &OSPlatform() const { return FOSPlatform; }

protected:
    std::vector<TField> Fields() override { return {{"Op", &FOperator}, {"Platform", &FOSPlatform}}; }
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
    QString FOperator;
    QString FOSPlatform;
};

class TConditionAppVer : public TCondition
{
public:
    TConditionAppVer() = default;
    TConditionAppVer(bool ANeg, const QString &AOperator, const QString &AAppVer)
        : TCondition(ANeg), FOperator(AOperator), FAppVer(AAppVer)
    {
    }
    static QString ClassKey() { return QStringLiteral("AppVersion"); }
    QString GetName() const override { return ClassKey(); }
    void SetDefault() override;
    bool IsValid(QString &ErrorDesc) const override;
    QString GetDisplayText() const override;
    const QString &Operator() const { return FOperator; }
    const QString &AppVer() const { return FAppVer; }

protected:
    std::vector<TField> Fields() override { return {{"Op", &FOperator}, {"AppVer", &FAppVer}}; }
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
    QString FOperator;
    QString FAppVer;
};

// The version of a target file compared with N.N.N.N or with the version of a source file.
class TConditionFileVer : public TCondition
{
public:
    TConditionFileVer() = default;
    TConditionFileVer(bool ANeg, const QString &AFileName, const QString &AOperator, const QString &AFileVer)
        : TCondition(ANeg), FFileName(AFileName), FOperator(AOperator), FFileVer(AFileVer)
    {
    }
    static QString ClassKey() { return QStringLiteral("FileVersion"); }
    QString GetName() const override { return ClassKey(); }
    void SetDefault() override;
    bool IsValid(QString &ErrorDesc) const override;
    QString GetDisplayText() const override;
    const QString &FileName() const { return FFileName; }
    const QString &Operator() const { return FOperator; }
    const QString &FileVer() const { return FFileVer; }

protected:
    std::vector<TField> Fields() override
    {
        return {{"FileName", &FFileName}, {"Op", &FOperator}, {"FileVer", &FFileVer}};
    }
    TConditionGetExpressionResult Expression(const TSrcDirInfo &ASrcDir, QString &Expr,
                                             QString &ErrorDesc) const override;
    QString FFileName;
    QString FOperator;
    QString FFileVer;
};

class TConditionProductVer : public TCondition
{
public:
    TConditionProductVer() = default;
    TConditionProductVer(bool ANeg, const QString &AFileName, const QString &AOperator,
                         const QString &AProductVer)
        : TCondition(ANeg), FFileName(AFileName), FOperator(AOperator), FProductVer(AProductVer)
    {
    }
    static QString ClassKey() { return QStringLiteral("ProductVersion"); }
    QString GetName() const override { return ClassKey(); }
    void SetDefault() override;
    bool IsValid(QString &ErrorDesc) const override;
    QString GetDisplayText() const override;
    const QString &FileName() const { return FFileName; }
    const QString &Operator() const { return FOperator; }
    const QString &ProductVer() const { return FProductVer; }

protected:
    std::vector<TField> Fields() override
    {
        return {{"FileName", &FFileName}, {"Op", &FOperator}, {"ProductVer", &FProductVer}};
    }
    TConditionGetExpressionResult Expression(const TSrcDirInfo &ASrcDir, QString &Expr,
                                             QString &ErrorDesc) const override;
    QString FFileName;
    QString FOperator;
    QString FProductVer;
};

class TConditionFileExists : public TCondition
{
public:
    TConditionFileExists() = default;
    TConditionFileExists(bool ANeg, const QString &AFileName) : TCondition(ANeg), FFileName(AFileName) {}
    static QString ClassKey() { return QStringLiteral("FileExists"); }
    QString GetName() const override { return ClassKey(); }
    void SetDefault() override;
    bool IsValid(QString &ErrorDesc) const override;
    QString GetDisplayText() const override;
    const QString &FileName() const { return FFileName; }

protected:
    std::vector<TField> Fields() override { return {{"FileName", &FFileName}}; }
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
    QString FFileName;
};

class TConditionDirExists : public TCondition
{
public:
    TConditionDirExists() = default;
    TConditionDirExists(bool ANeg, const QString &ADirName) : TCondition(ANeg), FDirName(ADirName) {}
    static QString ClassKey() { return QStringLiteral("DirExists"); }
    QString GetName() const override { return ClassKey(); }
    void SetDefault() override;
    bool IsValid(QString &ErrorDesc) const override;
    QString GetDisplayText() const override;
    const QString &DirName() const { return FDirName; }

protected:
    std::vector<TField> Fields() override { return {{"DirName", &FDirName}}; }
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
    QString FDirName;
};

class TConditionFileDirExists : public TCondition
{
public:
    TConditionFileDirExists() = default;
    TConditionFileDirExists(bool ANeg, const QString &AFileDirName)
        : TCondition(ANeg), FFileDirName(AFileDirName)
    {
    }
    static QString ClassKey() { return QStringLiteral("FileDirExists"); }
    QString GetName() const override { return ClassKey(); }
    void SetDefault() override;
    bool IsValid(QString &ErrorDesc) const override;
    QString GetDisplayText() const override;
    const QString &FileDirName() const { return FFileDirName; }

protected:
    std::vector<TField> Fields() override { return {{"FileDirName", &FFileDirName}}; }
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
    QString FFileDirName;
};

class TConditionOS : public TCondition
{
public:
    TConditionOS() = default;
    TConditionOS(bool ANeg, const QString &AOperator, const QString &AOS)
        : TCondition(ANeg), FOperator(AOperator), FOS(AOS)
    {
    }
    static QString ClassKey() { return QStringLiteral("OperatingSystem"); }
    QString GetName() const override { return ClassKey(); }
    void SetDefault() override;
    bool IsValid(QString &ErrorDesc) const override;
    QString GetDisplayText() const override;
    const QString &Operator() const { return FOperator; }
    const QString &OS() const { return FOS; }

protected:
    std::vector<TField> Fields() override { return {{"Op", &FOperator}, {"OS", &FOS}}; }
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
    QString FOperator;
    QString FOS;
};

class TConditionOSVer : public TCondition
{
public:
    TConditionOSVer() = default;
    TConditionOSVer(bool ANeg, const QString &AOperator, const QString &AOSVer)
        : TCondition(ANeg), FOperator(AOperator), FOSVer(AOSVer)
    {
    }
    static QString ClassKey() { return QStringLiteral("OSVersion"); }
    QString GetName() const override { return ClassKey(); }
    void SetDefault() override;
    bool IsValid(QString &ErrorDesc) const override;
    QString GetDisplayText() const override;
    const QString &Operator() const { return FOperator; }
    const QString &OSVer() const { return FOSVer; }

protected:
    std::vector<TField> Fields() override { return {{"Op", &FOperator}, {"OSVer", &FOSVer}}; }
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
    QString FOperator;
    QString FOSVer;
};

class TConditionLanguage : public TCondition
{
public:
    TConditionLanguage() = default;
    TConditionLanguage(bool ANeg, const QString &AOperator, const QString &ALang)
        : TCondition(ANeg), FOperator(AOperator), FLang(ALang)
    {
    }
    static QString ClassKey() { return QStringLiteral("Language"); }
    QString GetName() const override { return ClassKey(); }
    void SetDefault() override;
    bool IsValid(QString &ErrorDesc) const override;
    QString GetDisplayText() const override;
    const QString &Operator() const { return FOperator; }
    const QString &Lang() const { return FLang; }

protected:
    std::vector<TField> Fields() override { return {{"Op", &FOperator}, {"Lang", &FLang}}; }
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
    QString FOperator;
    QString FLang;
};

// The kind of machine; no fields.
class TConditionIsServer : public TCondition
{
public:
    using TCondition::TCondition;
    static QString ClassKey() { return QStringLiteral("IsServer"); }
    QString GetName() const override { return ClassKey(); }
    QString GetDisplayText() const override;

protected:
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
};

class TConditionIsNotebook : public TCondition
{
public:
    using TCondition::TCondition;
    static QString ClassKey() { return QStringLiteral("IsNotebook"); }
    QString GetName() const override { return ClassKey(); }
    QString GetDisplayText() const override;

protected:
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
};

class TConditionIsWorkstation : public TCondition
{
public:
    using TCondition::TCondition;
    static QString ClassKey() { return QStringLiteral("IsWorkstation"); }
    QString GetName() const override { return ClassKey(); }
    QString GetDisplayText() const override;

protected:
    TConditionGetExpressionResult Expression(const TSrcDirInfo &, QString &Expr, QString &) const override;
};

// The class registry, in search order: the class keys and a factory of a default condition.
struct TConditionClass
{
    QString (*Key)();
    std::unique_ptr<TCondition> (*CreateDefault)();
};
extern const TConditionClass ConditionClasses[13];

// An owning, ordered list of conditions with an AND or OR binding.
class TConditions
{
public:
    TConditions() = default;
    ~TConditions() = default;
    TConditions(const TConditions &) = delete;
    TConditions &operator=(const TConditions &) = delete;

    // Binding back to cbdAND, every condition freed.
    void Clear();
    int Count() const { return int(FList.size()); }
    TCondition *GetItem(int Index) const { return FList.at(Index).get(); }
    TCondition *operator[](int Index) const { return GetItem(Index); }
    // Puts a condition in place of another and hands the old one back to the caller.
    std::unique_ptr<TCondition> SetItem(int Index, std::unique_ptr<TCondition> Condition);
    // Appends (the list owns it) and returns the index; null gives -1 and adds nothing.
    int Add(std::unique_ptr<TCondition> Condition);
    // Null is ignored.
    void Insert(int Index, std::unique_ptr<TCondition> Condition);
    // Unlinks a condition and hands it to the caller.
    std::unique_ptr<TCondition> Delete(int Index);
    void Exchange(int Index1, int Index2);
    // Becomes a copy of AConditions (binding and a clone of every condition); null leaves it empty.
    void Copy(const TConditions *AConditions);

    TConditionsBinding Binding() const { return FBinding; }
    void SetBinding(TConditionsBinding ABinding) { FBinding = ABinding; }

protected:
    std::vector<std::unique_ptr<TCondition>> FList;
    TConditionsBinding FBinding = cbdAND;
};
