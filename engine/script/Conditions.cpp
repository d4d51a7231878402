/*
 * Checks, displays and writes the conditions of a template, and reads them back from ";"-separated
 * text. InitFromStringEx looks the first field up in ConditionClasses, creates an empty condition,
 * fills it through SetProperty and then asks IsValid. GetUpdateScriptExpression asks IsValid again
 * before it calls the class's own Expression, and puts the NOT in front itself. The base class
 * reaches the values of a derived class through the pointers listed by Fields(), so clearing,
 * encoding and the control-character check exist once. TConditions owns an ordered list of
 * conditions with one binding and copies them through Clone.
 */
#include "script/Conditions.h"

#include "EscapeUtils.h"
#include "FileAdapter.h"
#include "JclFileUtilsLite.h"
#include "StrUtils.h"
#include "WinPath.h"

namespace {

const char *const AllOperators[] = {">", ">=", "<", "<=", "=", "<>"};
const char *const EqualityOperators[] = {"=", "<>"};

// N is deduced from the array, so the operator lists need no end mark. The comparison is exact: ">
// =" or " =" does not match.
template <size_t N>
bool IsOneOf(const QString &Op, const char *const (&Operators)[N])
{
    for (const char *op : Operators)
        if (Op == QLatin1String(op))
            return true;
    return false;
}

// [v]: the value enclosed in double-quote characters, as messages quote it.
QString Quoted(const QString &Value)
{
    return QLatin1Char('"') + Value + QLatin1Char('"');
}

// Q(v): a path or name operand of the update script, its inner double quotes doubled.
QString ScriptQuoted(const QString &Value)
{
    return QLatin1Char('"') + DoubleChar(Value, QLatin1Char('"')) + QLatin1Char('"');
}

// Sets the message and returns false, so that a check can report and leave in one statement.
bool Fail(QString &ErrorDesc, const QString &Message)
{
    ErrorDesc = Message;
    return false;
}

bool CheckOperator(const QString &Op, bool EqualityOnly, QString &ErrorDesc)
{
    // The choice is made between two calls because the arrays differ in size; choosing between the
    // arrays would reduce them to pointers and lose N.
    if (EqualityOnly ? IsOneOf(Op, EqualityOperators) : IsOneOf(Op, AllOperators))
        return true;
    return Fail(ErrorDesc, QLatin1String(SCondInvalidOperator) + Quoted(Op));
}

// A version taken from a source file names it relative to the source folder, where it is opened: no
// drive, UNC or absolute form, no "." or "..". (The target-system names of the conditions only travel in
// the update script to the client, which resolves them; they keep no rule but "no control character".)
bool CheckConditionPath(const char *Key, const QString &Path, QString &ErrorDesc)
{
    const winpath::TPathProblem problem = winpath::CheckRelativePath(Path);
    if (problem == winpath::TPathProblem::None)
        return true;
    return Fail(ErrorDesc,
                QLatin1String(Key) + QLatin1String(SCondBadPath) + winpath::PathProblemText(problem));
}

QString BaseNameWithoutExt(const QString &Path)
{
    return winpath::ChangeFileExt(winpath::ExtractFileName(Path), QString());
}

// The version operand of the file-version and product-version conditions: N.N.N.N, a source file with
// extension ".exe" or ".dll", or a source file of the same name as the target file.
bool CheckVersionOperand(const QString &FileName, const QString &Value, const char *ValueKey,
                         const char *MessageStart, QString &ErrorDesc)
{
    const QString v = TrimControl(Value);
    if (IsValidVersionString(Value))
        return true;
    const QString ext = winpath::ExtractFileExt(v);
    // The extensions are compared without regard to ASCII case. The third test lets a file with
    // another extension through when its base name equals that of the target file, as with
    // "tool.ocx" for the target "tool.ocx".
    const bool namesFile = SameTextAscii(ext, QStringLiteral(".exe")) ||
                           SameTextAscii(ext, QStringLiteral(".dll")) ||
                           SameTextAscii(BaseNameWithoutExt(v), BaseNameWithoutExt(FileName));
    // Completes MessageStart, which ends in an open parenthesis: the base name of the target file
    // and the closing part are added here.
    if (!namesFile)
        return Fail(ErrorDesc, QLatin1String(MessageStart) + BaseNameWithoutExt(FileName) +
                                   QLatin1String(") must be specified"));
    return CheckConditionPath(ValueKey, v, ErrorDesc);
}

constexpr char SFileVersionInvalid[] =
    "File Version not specified or invalid, must be in format N.N.N.N, or file "
    "name with extension .exe or .dll, or same file name (";
constexpr char SProductVersionInvalid[] =
    "Product Version not specified or invalid, must be in format N.N.N.N, or "
    "file name with extension .exe or .dll, or same file name (";
constexpr char SFileNotFoundFileVersion[] = " not found (should contain file version)";
constexpr char SFileNotFoundProductVersion[] = " not found (should contain product version)";
constexpr char SFileHasNoVersion[] = " has no version information";

// The version operand as written into the script: N.N.N.N in canonical form, or the version of the
// named source file (its file or product version, as "a.b.c.d").
TConditionGetExpressionResult ResolveVersion(const QString &Value, const TSrcDirInfo &ASrcDir,
                                             bool ProductVersion, QString &Version, QString &ErrorDesc)
{
    const QString v = TrimControl(Value);
    if (IsValidVersionString(v)) {
        Version = CanonicalVersionString(v);
        return sgerOK;
    }
    if (ASrcDir.Name.isEmpty()) {
        ErrorDesc = QString::fromLatin1(SCondSourceDirNotSpecified);
        return sgerError;
    }
    QString path = winpath::StripRootPrefix(v);
    // Swaps the leading part of the path and keeps the rest. With "bin\" to be replaced by "out\",
    // "bin\app.exe" becomes "out\app.exe". An empty SubstRelativePathWhat switches this off.
    if (!ASrcDir.SubstRelativePathWhat.isEmpty() &&
        winpath::StartsWithText(path, ASrcDir.SubstRelativePathWhat))
        path = ASrcDir.SubstRelativePathWith + path.mid(ASrcDir.SubstRelativePathWhat.size());
    // Serves the messages; the lookup below works with the relative path and leaves the real file
    // name in nativePath.
    const QString shownPath = winpath::JoinPath(ASrcDir.Name, path);

    QString nativePath, lookupError;
    switch (TFileAdapter(ASrcDir.Name).ResolveFile(path, nativePath, lookupError)) {
    case TLookupResult::NotFound:
        ErrorDesc = QLatin1String("File ") + Quoted(shownPath) +
                    QLatin1String(ProductVersion ? SFileNotFoundProductVersion : SFileNotFoundFileVersion);
        // A missing file gets a result of its own, apart from sgerError, so the caller can tell it
        // from a lookup failure or a file without a version.
        return sgerCantEval;
    case TLookupResult::Error:
        ErrorDesc = lookupError;
        return sgerError;
    case TLookupResult::Found:
        break;
    }
    // Any failure to read the version resource counts as "no version".
    QString readError;
    const auto info = TJclFileVersionInfo::Create(nativePath, readError);
    if (!info) {
        ErrorDesc = QLatin1String("File ") + Quoted(shownPath) + QLatin1String(SFileHasNoVersion);
        return sgerError;
    }
    Version = ProductVersion ? info->BinProductVersion() : info->BinFileVersion();
    return sgerOK;
}

QString ExistsDisplay(const char *What, const QString &Name, bool Neg)
{
    // The negation stands inside the sentence here, so the callers pass FNeg and do not add
    // NotPrefix().
    return QLatin1String(What) + Quoted(Name) + QLatin1String(Neg ? " NOT exists" : " EXISTS");
}

// Reads one ";"-terminated field from Pos, unescaped and trimmed; false when the text ends first.
bool ReadField(const QString &Data, qsizetype &Pos, QString &Field)
{
    // The separator is searched in the text as stored, before unescaping, so a value has to carry
    // its own ";" in escaped form. On failure Pos and Field keep their values.
    const qsizetype end = Data.indexOf(QLatin1Char(';'), Pos);
    if (end < 0)
        return false;
    Field = TrimControl(UnescapeSpecialChars(Data.mid(Pos, end - Pos)));
    Pos = end + 1;
    return true;
}

void SkipBelow33(const QString &Data, qsizetype &Pos)
{
    // Passes over the blank (32) and the control characters below it, so fields may stand on
    // separate lines.
    while (Pos < Data.size() && Data[Pos].unicode() < 33)
        ++Pos;
}

template <class T>
std::unique_ptr<TCondition> MakeDefault()
{
    // Being a plain function for each class, this fits the function pointer in ConditionClasses.
    // Conditions that need an operator are not valid in this state, as their empty operator
    // matches no list.
    auto condition = std::make_unique<T>();
    condition->SetDefault();
    return condition;
}

} // namespace

// The list that InitFromStringEx searches. A class without a row here can be neither read from
// text nor cloned, since Clone goes through the same search; a new row also changes the array
// size.
const TConditionClass ConditionClasses[13] = {
    {&TConditionOSPlatform::ClassKey, &MakeDefault<TConditionOSPlatform>},
    {&TConditionAppVer::ClassKey, &MakeDefault<TConditionAppVer>},
    {&TConditionFileVer::ClassKey, &MakeDefault<TConditionFileVer>},
    {&TConditionProductVer::ClassKey, &MakeDefault<TConditionProductVer>},
    {&TConditionFileExists::ClassKey, &MakeDefault<TConditionFileExists>},
    {&TConditionDirExists::ClassKey, &MakeDefault<TConditionDirExists>},
    {&TConditionFileDirExists::ClassKey, &MakeDefault<TConditionFileDirExists>},
    {&TConditionOS::ClassKey, &MakeDefault<TConditionOS>},
    {&TConditionOSVer::ClassKey, &MakeDefault<TConditionOSVer>},
    {&TConditionLanguage::ClassKey, &MakeDefault<TConditionLanguage>},
    {&TConditionIsServer::ClassKey, &MakeDefault<TConditionIsServer>},
    {&TConditionIsNotebook::ClassKey, &MakeDefault<TConditionIsNotebook>},
    {&TConditionIsWorkstation::ClassKey, &MakeDefault<TConditionIsWorkstation>},
};

// ---- TCondition ----

void TCondition::SetDefault()
{
    FNeg = false;
    // Fields() gives the address of each value, so this clears the members of the derived class as
    // well.
    for (const TField &field : Fields())
        field.Value->clear();
}

bool TCondition::SetProperty(const QString &AName, const QString &AValue)
{
    for (const TField &field : Fields()) {
        if (SameTextAscii(AName, QLatin1String(field.Key))) {
            *field.Value = AValue;
            return true;
        }
    }
    if (SameTextAscii(AName, QStringLiteral("Neg"))) {
        // "T" in either case means true; any other value, an empty one included, means false and
        // is not reported as an error.
        FNeg = SameTextAscii(TrimControl(AValue), QStringLiteral("T"));
        return true;
    }
    // An unknown name makes InitFromStringEx refuse the whole text.
    return false;
}

QString TCondition::EncodeProperties() const
{
    QString result;
    // False and empty values are left out, because reading starts from SetDefault, which gives
    // exactly these. A negated condition thus contributes "Neg;T;" and a plain one nothing.
    if (FNeg)
        result += EncodeBoolProperty(QStringLiteral("Neg"), true);
    for (const TField &field : Fields())
        if (!field.Value->isEmpty())
            result += EncodeStrProperty(QLatin1String(field.Key), *field.Value);
    return result;
}

bool TCondition::IsValid(QString &ErrorDesc) const
{
    // Accepts everything; a class with values to check brings its own version.
    ErrorDesc.clear();
    return true;
}

bool TCondition::CheckControlChars(QString &ErrorDesc) const
{
    // Stops at the first offending value, in the order of Fields(), and names its key in the
    // message.
    for (const TField &field : Fields())
        if (winpath::HasControlChar(*field.Value))
            return Fail(ErrorDesc, QLatin1String(field.Key) + QLatin1String(SCondControlChar));
    return true;
}

QString TCondition::NotPrefix() const
{
    return FNeg ? QStringLiteral("NOT ") : QString();
}

TConditionGetExpressionResult TCondition::GetUpdateScriptExpression(const TElement *,
                                                                    const TSrcDirInfo &ASrcDir,
                                                                    QString &Expression,
                                                                    QString &ErrorDesc) const
{
    ErrorDesc.clear();
    Expression.clear();
    // The Expression methods do not repeat these checks; they write their values on the strength
    // of this call.
    if (!IsValid(ErrorDesc))
        return sgerError;
    QString expr;
    // The parameter Expression hides the method of the same name, hence the explicit this.
    const TConditionGetExpressionResult result = this->Expression(ASrcDir, expr, ErrorDesc);
    // Expression is filled on sgerOK alone and stays empty otherwise. The NOT is added in this one
    // place, so a class's own Expression must leave FNeg out.
    if (result == sgerOK)
        Expression = NotPrefix() + expr;
    return result;
}

QString TCondition::EncodeStrProperty(const QString &AName, const QString &AValue)
{
    // The value ends with ";" as well, since ReadField refuses a field without its terminator,
    // even the last one.
    return EscapeSpecialChars(AName) + QLatin1Char(';') + EscapeSpecialChars(AValue) + QLatin1Char(';');
}

QString TCondition::EncodeBoolProperty(const QString &AName, bool AValue)
{
    return EncodeStrProperty(AName, AValue ? QStringLiteral("T") : QStringLiteral("F"));
}

QString TCondition::EncodeToString() const
{
    return EscapeSpecialChars(GetName()) + QLatin1Char(';') + EncodeProperties();
}

std::unique_ptr<TCondition> TCondition::InitFromString(const QString &AData, QString &ErrorDesc)
{
    return InitFromStringEx(AData, ErrorDesc, true);
}

std::unique_ptr<TCondition> TCondition::InitFromStringEx(const QString &AData, QString &ErrorDesc,
                                                         bool ARequireValid)
{
    ErrorDesc.clear();
    if (AData.isEmpty()) {
        ErrorDesc = QString::fromLatin1(SCondEmptyInput);
        return nullptr;
    }
    qsizetype pos = 0;
    // Blanks and line breaks are allowed before each field.
    SkipBelow33(AData, pos);
    QString key;
    if (!ReadField(AData, pos, key)) {
        ErrorDesc = QString::fromLatin1(SCondInvalidFormat);
        return nullptr;
    }
    std::unique_ptr<TCondition> condition;
    for (const TConditionClass &cls : ConditionClasses) {
        // The first row whose key matches wins, ASCII case ignored. Properties can be set after
        // this step, as the class decides which names exist.
        if (SameTextAscii(cls.Key(), key)) {
            condition = cls.CreateDefault();
            break;
        }
    }
    if (!condition) {
        ErrorDesc = QString::fromLatin1(SCondClassNotFound);
        return nullptr;
    }
    // Reads name and value in pairs until the text is used up. A name without a value, or anything
    // left after the last ";", gives SCondInvalidFormat. When a name occurs twice, the later value
    // replaces the earlier one.
    while (pos < AData.size()) {
        QString name, value;
        SkipBelow33(AData, pos);
        if (!ReadField(AData, pos, name)) {
            ErrorDesc = QString::fromLatin1(SCondInvalidFormat);
            return nullptr;
        }
        SkipBelow33(AData, pos);
        if (!ReadField(AData, pos, value)) {
            ErrorDesc = QString::fromLatin1(SCondInvalidFormat);
            return nullptr;
        }
        if (!condition->SetProperty(name, value)) {
            ErrorDesc = QLatin1String(SCondUnknownProperty) + Quoted(name);
            return nullptr;
        }
    }
    QString err;
    // Without ARequireValid the condition is returned although ErrorDesc is filled, so a caller
    // has to test the pointer and not the message.
    if (!condition->IsValid(err)) {
        ErrorDesc = QString::fromLatin1(SCondNotValid);
        if (!err.isEmpty())
            ErrorDesc += QLatin1String(" : ") + err;
        if (ARequireValid)
            return nullptr;
    }
    return condition;
}

std::unique_ptr<TCondition> TCondition::Clone() const
{
    QString error;
    // Copies by writing the condition as text and reading it again, which yields the right class
    // without a copy method in each. Passing false keeps a condition that is not valid yet, and
    // the message is dropped. Values come back trimmed by ReadField.
    return InitFromStringEx(EncodeToString(), error, false);
}

// ---- operator and value conditions ----

void TConditionOSPlatform::SetDefault()
{
    TCondition::SetDefault();
}

bool TConditionOSPlatform::IsValid(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    if (!CheckControlChars(ErrorDesc) || !CheckOperator(FOperator, true, ErrorDesc))
        return false;
    // Compared without regard to case, but Expression writes the value as typed: "X64" is accepted
    // and goes out as "X64".
    if (!SameTextAscii(FOSPlatform, QStringLiteral("x64")) &&
        !SameTextAscii(FOSPlatform, QStringLiteral("x32")))
        return Fail(ErrorDesc, QLatin1String(SCondInvalidOSPlatform) + Quoted(FOSPlatform));
    return true;
}

QString TConditionOSPlatform::GetDisplayText() const
{
    return NotPrefix() + QStringLiteral("OS Platform ") + FOperator + QLatin1Char(' ') + FOSPlatform;
}

TConditionGetExpressionResult TConditionOSPlatform::Expression(const TSrcDirInfo &, QString &Expr,
                                                               QString &) const
{
    // No quotes are needed, since IsValid limits the value to two short words.
    Expr = QStringLiteral("PLATFORM ") + FOperator + QLatin1Char(' ') + FOSPlatform;
    return sgerOK;
}

void TConditionAppVer::SetDefault()
{
    TCondition::SetDefault();
}

bool TConditionAppVer::IsValid(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    if (!CheckControlChars(ErrorDesc) || !CheckOperator(FOperator, false, ErrorDesc))
        return false;
    // All four numbers are required, so "1.2" is refused here although TConditionOSVer accepts it.
    if (!IsValidVersionString(FAppVer))
        return Fail(ErrorDesc, QLatin1String(SCondInvalidAppVersion) + Quoted(FAppVer));
    return true;
}

QString TConditionAppVer::GetDisplayText() const
{
    return NotPrefix() + QStringLiteral("Application version ") + FOperator + QLatin1Char(' ') + FAppVer;
}

TConditionGetExpressionResult TConditionAppVer::Expression(const TSrcDirInfo &, QString &Expr,
                                                           QString &) const
{
    Expr = QStringLiteral("APPVERSION ") + FOperator + QLatin1Char(' ') + CanonicalVersionString(FAppVer);
    return sgerOK;
}

void TConditionFileVer::SetDefault()
{
    TCondition::SetDefault();
}

bool TConditionFileVer::IsValid(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    // Comes first because CheckVersionOperand compares the operand with the base name of this file
    // and puts that name into its message.
    if (FFileName.isEmpty())
        return Fail(ErrorDesc, QString::fromLatin1(SCondFileNameNotSpecified));
    if (!CheckControlChars(ErrorDesc) || !CheckOperator(FOperator, false, ErrorDesc))
        return false;
    return CheckVersionOperand(FFileName, FFileVer, "FileVer", SFileVersionInvalid, ErrorDesc);
}

QString TConditionFileVer::GetDisplayText() const
{
    // Shows the operand as typed; a source file named there is not opened for the display.
    return NotPrefix() + QStringLiteral("Target file ") + Quoted(FFileName) + QStringLiteral(" version ") +
           FOperator + QLatin1Char(' ') + FFileVer;
}

TConditionGetExpressionResult TConditionFileVer::Expression(const TSrcDirInfo &ASrcDir, QString &Expr,
                                                            QString &ErrorDesc) const
{
    QString version;
    const TConditionGetExpressionResult result = ResolveVersion(FFileVer, ASrcDir, false, version, ErrorDesc);
    if (result == sgerOK)
        Expr = QStringLiteral("FILEVERSION ") + ScriptQuoted(FFileName) + QLatin1Char(' ') + FOperator +
               QLatin1Char(' ') + version;
    return result;
}

void TConditionProductVer::SetDefault()
{
    TCondition::SetDefault();
}

bool TConditionProductVer::IsValid(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    if (FFileName.isEmpty())
        return Fail(ErrorDesc, QString::fromLatin1(SCondFileNameNotSpecified));
    if (!CheckControlChars(ErrorDesc) || !CheckOperator(FOperator, false, ErrorDesc))
        return false;
    // Same rules as for the file version; the key and the message start differ so that errors name
    // the product version.
    return CheckVersionOperand(FFileName, FProductVer, "ProductVer", SProductVersionInvalid, ErrorDesc);
}

QString TConditionProductVer::GetDisplayText() const
{
    return NotPrefix() + QStringLiteral("Target product ") + Quoted(FFileName) + QStringLiteral(" version ") +
           FOperator + QLatin1Char(' ') + FProductVer;
}

TConditionGetExpressionResult TConditionProductVer::Expression(const TSrcDirInfo &ASrcDir, QString &Expr,
                                                               QString &ErrorDesc) const
{
    QString version;
    // The true selects the product version of a source file, and with it the matching "not found"
    // message. A number typed as operand is treated the same in both classes.
    const TConditionGetExpressionResult result =
        ResolveVersion(FProductVer, ASrcDir, true, version, ErrorDesc);
    if (result == sgerOK)
        Expr = QStringLiteral("PRODUCTVERSION ") + ScriptQuoted(FFileName) + QLatin1Char(' ') + FOperator +
               QLatin1Char(' ') + version;
    return result;
}

// ---- existence conditions ----

void TConditionFileExists::SetDefault()
{
    TCondition::SetDefault();
}

bool TConditionFileExists::IsValid(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    if (FFileName.isEmpty())
        return Fail(ErrorDesc, QString::fromLatin1(SCondFileNameNotSpecified));
    // The name belongs to the target system, so beyond being present and free of control
    // characters it is not checked against the path rules.
    return CheckControlChars(ErrorDesc);
}

QString TConditionFileExists::GetDisplayText() const
{
    // Negation reads differently in the two outputs: the display says Target file "a.txt" NOT
    // exists, the script says NOT FILEEXISTS "a.txt".
    return ExistsDisplay("Target file ", FFileName, FNeg);
}

TConditionGetExpressionResult TConditionFileExists::Expression(const TSrcDirInfo &, QString &Expr,
                                                               QString &) const
{
    Expr = QStringLiteral("FILEEXISTS ") + ScriptQuoted(FFileName);
    return sgerOK;
}

void TConditionDirExists::SetDefault()
{
    TCondition::SetDefault();
}

bool TConditionDirExists::IsValid(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    // The empty case has its own message for each of the three existence classes, so the user
    // learns which name is missing.
    if (FDirName.isEmpty())
        return Fail(ErrorDesc, QString::fromLatin1(SCondDirNameNotSpecified));
    return CheckControlChars(ErrorDesc);
}

QString TConditionDirExists::GetDisplayText() const
{
    return ExistsDisplay("Target directory ", FDirName, FNeg);
}

TConditionGetExpressionResult TConditionDirExists::Expression(const TSrcDirInfo &, QString &Expr,
                                                              QString &) const
{
    // The name is written as stored, with inner quotes doubled; no source folder is consulted,
    // unlike in the version conditions.
    Expr = QStringLiteral("DIREXISTS ") + ScriptQuoted(FDirName);
    return sgerOK;
}

void TConditionFileDirExists::SetDefault()
{
    TCondition::SetDefault();
}

bool TConditionFileDirExists::IsValid(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    if (FFileDirName.isEmpty())
        return Fail(ErrorDesc, QString::fromLatin1(SCondFileDirNameNotSpecified));
    return CheckControlChars(ErrorDesc);
}

QString TConditionFileDirExists::GetDisplayText() const
{
    return ExistsDisplay("Target file or directory ", FFileDirName, FNeg);
}

TConditionGetExpressionResult TConditionFileDirExists::Expression(const TSrcDirInfo &, QString &Expr,
                                                                  QString &) const
{
    // A keyword of its own covers both kinds in one condition, so no pair of conditions joined by
    // OR is needed.
    Expr = QStringLiteral("FILEDIREXISTS ") + ScriptQuoted(FFileDirName);
    return sgerOK;
}

// ---- operating system, its version, language ----

void TConditionOS::SetDefault()
{
    TCondition::SetDefault();
}

bool TConditionOS::IsValid(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    if (!CheckControlChars(ErrorDesc) || !CheckOperator(FOperator, false, ErrorDesc))
        return false;
    // Row 0 stands for both "not found" and "Unknown", so the text "Unknown" is refused as well.
    if (FindOperatingSystem(FOS) <= 0)
        return Fail(ErrorDesc, QLatin1String(SCondInvalidOS) + Quoted(FOS));
    return true;
}

QString TConditionOS::GetDisplayText() const
{
    return NotPrefix() + QStringLiteral("Operating System ") + FOperator + QLatin1Char(' ') + FOS;
}

TConditionGetExpressionResult TConditionOS::Expression(const TSrcDirInfo &, QString &Expr, QString &) const
{
    // The user's spelling is kept and not replaced by a table name; just the blanks are evened
    // out, so " Windows   10 " is written as "Windows 10". The quotes hold names with blanks
    // together.
    Expr = QStringLiteral("OPERATINGSYSTEM ") + FOperator + QLatin1Char(' ') +
           ScriptQuoted(NormalizeSpaces(FOS));
    return sgerOK;
}

void TConditionOSVer::SetDefault()
{
    TCondition::SetDefault();
}

bool TConditionOSVer::IsValid(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    if (!CheckControlChars(ErrorDesc) || !CheckOperator(FOperator, false, ErrorDesc))
        return false;
    int count = 0;
    std::array<quint32, 4> parts;
    // One to three numbers are allowed: "10" and "6.1" pass, while "10.0.19045.1" is refused for
    // its fourth.
    if (!ParseVersionNumbers(FOSVer, count, parts) || count < 1 || count > 3)
        return Fail(ErrorDesc, QLatin1String(SCondInvalidOSVersion) + Quoted(FOSVer));
    return true;
}

QString TConditionOSVer::GetDisplayText() const
{
    return NotPrefix() + QStringLiteral("OS version ") + FOperator + QLatin1Char(' ') + FOSVer;
}

TConditionGetExpressionResult TConditionOSVer::Expression(const TSrcDirInfo &, QString &Expr, QString &) const
{
    // As many numbers are written as were typed, so "10. 0" becomes "10.0" and is not extended to
    // four.
    Expr = QStringLiteral("OSVERSION ") + FOperator + QLatin1Char(' ') + CanonicalVersionString(FOSVer);
    return sgerOK;
}

void TConditionLanguage::SetDefault()
{
    TCondition::SetDefault();
}

bool TConditionLanguage::IsValid(QString &ErrorDesc) const
{
    ErrorDesc.clear();
    if (!CheckControlChars(ErrorDesc) || !CheckOperator(FOperator, true, ErrorDesc))
        return false;
    int index = 0;
    // The three code columns are searched, not the names: "DE", "DEU" and "deu" pass, "German"
    // does not. The row found is of no further use here.
    if (!FindLanguageCode(FLang, index))
        return Fail(ErrorDesc, QLatin1String(SCondUnknownLanguage) + Quoted(FLang));
    return true;
}

QString TConditionLanguage::GetDisplayText() const
{
    return NotPrefix() + QStringLiteral("Inst. Language ") + FOperator + QLatin1Char(' ') + FLang;
}

TConditionGetExpressionResult TConditionLanguage::Expression(const TSrcDirInfo &, QString &Expr,
                                                             QString &) const
{
    // Written as typed, so the script may hold any of the three codes for one language. A code has
    // no blanks and needs no quotes.
    Expr = QStringLiteral("LANGUAGE ") + FOperator + QLatin1Char(' ') + FLang;
    return sgerOK;
}

// ---- kind of machine ----

QString TConditionIsServer::GetDisplayText() const
{
    // Negation is worded inside the sentence, so NotPrefix() is not used here.
    return FNeg ? QStringLiteral("Computer is NOT server") : QStringLiteral("Computer is server");
}

TConditionGetExpressionResult TConditionIsServer::Expression(const TSrcDirInfo &, QString &Expr,
                                                             QString &) const
{
    // The keyword takes no operator or value; a negated condition becomes "NOT ISSERVER" in
    // GetUpdateScriptExpression.
    Expr = QStringLiteral("ISSERVER");
    return sgerOK;
}

QString TConditionIsNotebook::GetDisplayText() const
{
    return FNeg ? QStringLiteral("Computer is NOT notebook") : QStringLiteral("Computer is notebook");
}

TConditionGetExpressionResult TConditionIsNotebook::Expression(const TSrcDirInfo &, QString &Expr,
                                                               QString &) const
{
    // Writes the bare keyword whatever FNeg says, as the base class adds the NOT.
    Expr = QStringLiteral("ISNOTEBOOK");
    return sgerOK;
}

QString TConditionIsWorkstation::GetDisplayText() const
{
    return FNeg ? QStringLiteral("Computer is NOT workstation") : QStringLiteral("Computer is workstation");
}

TConditionGetExpressionResult TConditionIsWorkstation::Expression(const TSrcDirInfo &, QString &Expr,
                                                                  QString &) const
{
    Expr = QStringLiteral("ISWORKSTATION");
    return sgerOK;
}

// ---- TConditions ----

void TConditions::Clear()
{
    // The binding goes back to AND too, so Copy has to set it after calling this.
    FBinding = cbdAND;
    FList.clear();
}

std::unique_ptr<TCondition> TConditions::SetItem(int Index, std::unique_ptr<TCondition> Condition)
{
    // Hands the former condition to the caller, who owns it from then on. An Index outside the
    // list makes at() throw. Condition must not be null, because Copy calls Clone on each entry
    // without a test.
    std::unique_ptr<TCondition> old = std::move(FList.at(Index));
    FList.at(Index) = std::move(Condition);
    return old;
}

int TConditions::Add(std::unique_ptr<TCondition> Condition)
{
    // A null pointer is not stored and gives -1; otherwise the result is the index of the new last
    // entry.
    if (!Condition)
        return -1;
    FList.push_back(std::move(Condition));
    return int(FList.size()) - 1;
}

void TConditions::Insert(int Index, std::unique_ptr<TCondition> Condition)
{
    // Index equal to Count() is allowed and appends. When the call is refused, the condition is
    // destroyed with the parameter, as ownership has already passed to this method.
    if (!Condition || Index < 0 || Index > Count())
        return;
    FList.insert(FList.begin() + Index, std::move(Condition));
}

std::unique_ptr<TCondition> TConditions::Delete(int Index)
{
    // Moved out before the erase, which would otherwise destroy the condition instead of returning
    // it.
    std::unique_ptr<TCondition> condition = std::move(FList.at(Index));
    FList.erase(FList.begin() + Index);
    return condition;
}

void TConditions::Exchange(int Index1, int Index2)
{
    // Swaps the owning pointers; the conditions themselves stay where they are in memory.
    std::swap(FList.at(Index1), FList.at(Index2));
}

void TConditions::Copy(const TConditions *AConditions)
{
    // Without this test Clear() would empty the source before anything was copied.
    if (AConditions == this)
        return;
    Clear();
    // A null source leaves an empty list bound by AND.
    if (!AConditions)
        return;
    FBinding = AConditions->FBinding;
    // Conditions that are not valid are copied too: dropping them would lose them from the element
    // that the copy is applied back to.
    for (const auto &condition : AConditions->FList)
        Add(condition->Clone());
}
