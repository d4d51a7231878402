#pragma once

// The update descriptor (the file "script" of an update folder) and its update script: the one place
// that spells the descriptor's header, sections, info keys, script keywords, condition keywords,
// operators, commands, parameters and path forms. The generator writes with these; the descriptor
// reader and the script checker read with the same names, so writer and readers cannot drift apart.
//
// Every comparison of names, keys and keywords here folds only the ASCII letters (the client updater
// compares them that way too); everything else is compared code unit by code unit.

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

#include <span>

namespace scriptformat {

// ---- Layout -------------------------------------------------------------------------------------

inline constexpr QLatin1String kDescriptorHeader("QX update descriptor ver #1.00");
inline constexpr QLatin1String kLineBreak("\r\n");
// The generator indents by this much per IF level; readers ignore indentation.
inline constexpr QLatin1String kIndentStep("  ");

// Section names (between the brackets) and the bracketed lines the generator writes.
inline constexpr QLatin1String kSectionInfo("INFO");
inline constexpr QLatin1String kSectionDescription("DESCRIPTION");
inline constexpr QLatin1String kSectionSignature("SIGNATURE");
inline constexpr QLatin1String kSectionEnd("END");
inline constexpr QLatin1String kInfoLine("[INFO]");
inline constexpr QLatin1String kDescriptionLine("[DESCRIPTION]");
inline constexpr QLatin1String kSignatureLine("[SIGNATURE]");
inline constexpr QLatin1String kEndLine("[END]");
// A description line equal to "[END]" is written so, that it cannot close its block. Not undone by readers.
inline constexpr QLatin1String kEscapedEndLine("[.END]");

// Keys of the [INFO] block, in the order the generator writes them. Readers take "Name", "UpdateID"
// and "TimeStamp" (any letter case) and pass over the others.
inline constexpr QLatin1String kInfoUpdateID("UpdateID");
inline constexpr QLatin1String kInfoName("Name");
inline constexpr QLatin1String kInfoTemplateID("TemplateID");
inline constexpr QLatin1String kInfoTemplateFile("TemplateFile");
inline constexpr QLatin1String kInfoSourceFolder("SourceFolder");
inline constexpr QLatin1String kInfoTimeStamp("TimeStamp");

// ---- IF structure and comments --------------------------------------------------------------------

inline constexpr QLatin1String kIf("IF");
inline constexpr QLatin1String kElseIf("ELSEIF");
inline constexpr QLatin1String kElse("ELSE");
inline constexpr QLatin1String kEndIf("ENDIF");
inline constexpr QLatin1String kAnd("AND");
inline constexpr QLatin1String kOr("OR");
inline constexpr QLatin1String kNot("NOT");

// Comment lines begin with any of these (after trimming); the generator writes kCommentLead + text.
inline constexpr QLatin1String kCommentPrefixes[] = {QLatin1String("//"), QLatin1String("#"),
                                                     QLatin1String("*")};
inline constexpr QLatin1String kCommentLead("// ");

// ---- Conditions -----------------------------------------------------------------------------------

enum class TScriptConditionKind
{
    sckPlatform,
    sckAppVersion,
    sckFileVersion,
    sckProductVersion,
    sckFileExists,
    sckDirExists,
    sckFileDirExists,
    sckOperatingSystem,
    sckOSVersion,
    sckLanguage,
    sckIsServer,
    sckIsNotebook,
    sckIsWorkstation,
};

// What follows the keyword of a condition.
enum class TScriptOperands
{
    sopNone,               // ISSERVER
    sopOperatorValue,      // PLATFORM = x64
    sopPathOperatorValue,  // FILEVERSION ".\bin\app.exe" < 2.0.0.5
    sopPath,               // FILEEXISTS ".\bin\app.exe"
    sopOperatorVersionRest // OSVERSION >= 6.1 (one to four numbers up to the end of the line)
};

struct TScriptConditionSyntax
{
    TScriptConditionKind Kind;
    QLatin1String Keyword; // as the generator writes it (upper case)
    TScriptOperands Operands;
    bool EqualityOnly; // only "=", "==", "<>", "!=" are allowed
};

// All thirteen keywords, in the order of the format's table.
std::span<const TScriptConditionSyntax> ConditionKeywords();
// The keyword (any ASCII letter case); nullptr when it is none.
const TScriptConditionSyntax *FindConditionKeyword(QStringView keyword);
const TScriptConditionSyntax &ConditionSyntax(TScriptConditionKind kind);

// Operators. Readers accept all eight; the generator writes only the six canonical ones.
inline constexpr QLatin1String kOperators[] = {QLatin1String("="),  QLatin1String("=="), QLatin1String("<"),
                                               QLatin1String("<="), QLatin1String("<>"), QLatin1String(">"),
                                               QLatin1String(">="), QLatin1String("!=")};
inline constexpr QLatin1String kCanonicalOperators[] = {QLatin1String("="), QLatin1String("<>"),
                                                        QLatin1String("<"), QLatin1String("<="),
                                                        QLatin1String(">"), QLatin1String(">=")};
bool IsScriptOperator(QStringView op);
// "==" -> "=", "!=" -> "<>", the canonical six unchanged; empty for anything else.
QString CanonicalOperator(QStringView op);
// "=", "==", "<>" or "!=".
bool IsEqualityOperator(QStringView op);

// PLATFORM values (any ASCII letter case).
inline constexpr QLatin1String kPlatform64Values[] = {QLatin1String("x64"), QLatin1String("64"),
                                                      QLatin1String("64bit")};
inline constexpr QLatin1String kPlatform32Values[] = {QLatin1String("x32"), QLatin1String("32"),
                                                      QLatin1String("32bit"), QLatin1String("x86")};
// 64, 32, or 0 when the value names no platform.
int PlatformBits(QStringView value);

// Characters that an unquoted path operand may not hold (besides blanks and control characters).
inline constexpr QLatin1String kPathForbiddenUnquoted("\"*<>?|");
// A character that may stand in an unquoted value (any character above the blank).
bool IsUnquotedValueChar(QChar c);
// A character that may stand in an unquoted path.
bool IsUnquotedPathChar(QChar c);
// A quoted operand: the text between double quotes, every inner double quote doubled. The generator
// quotes paths and operating-system names this way.
QString QuoteOperand(QStringView text);

// ---- Commands -------------------------------------------------------------------------------------

inline constexpr QLatin1String kCmdCreateDir("CREATEDIR");
inline constexpr QLatin1String kCmdDeleteDir("DELETEDIR");
inline constexpr QLatin1String kCmdDelete("DELETE");
inline constexpr QLatin1String kCmdMove("MOVE");
inline constexpr QLatin1String kCmdCopy("COPY");

inline constexpr QLatin1String kParamName("Name");
inline constexpr QLatin1String kParamSrc("Src");
inline constexpr QLatin1String kParamDst("Dst");
inline constexpr QLatin1String kParamSrcArch("SrcArch");
inline constexpr QLatin1String kParamSrcFile("SrcFile");
inline constexpr QLatin1String kParamSrcSize("SrcSize");
inline constexpr QLatin1String kParamSrcHash("SrcHash");
inline constexpr QLatin1String kParamDstSize("DstSize");
inline constexpr QLatin1String kParamDstHash("DstHash");

// ---- Reading lines --------------------------------------------------------------------------------

// The line without surrounding blanks and control characters (code units 0..32). Readers judge every
// line by this form.
QString TrimLine(QStringView line);
QStringView TrimLineView(QStringView line);
// Equal, folding only ASCII letters.
bool SameKeyword(QStringView a, QStringView b);
// `line` begins with `prefix`, folding only ASCII letters.
bool StartsWithKeyword(QStringView line, QStringView prefix);
// A trimmed line that begins with "//", "#" or "*".
bool IsCommentLine(QStringView trimmed);
// A trimmed line that begins with "[" and ends with "]"; `name` gets the text between, trimmed.
bool IsBracketLine(QStringView trimmed, QString *name = nullptr);
// "Key=Value" with "=" at the second character or later; key and value without surrounding blanks and
// control characters (the value may be empty).
bool SplitParameterLine(QStringView trimmed, QString &key, QString &value);

// The kind of a top-level script line, by its trimmed form.
enum class TScriptLineKind
{
    slkEmpty,
    slkComment,
    slkIf,      // "IF " + condition
    slkElseIf,  // "ELSEIF " + condition
    slkElse,    // "ELSE"
    slkEndIf,   // "ENDIF"
    slkAnd,     // "AND " + condition
    slkOr,      // "OR " + condition
    slkBracket, // "[" + name + "]"
    slkOther,
};
// `rest` gets the condition text (after the keyword and its blank) or the bracketed name.
TScriptLineKind ClassifyScriptLine(QStringView trimmed, QString *rest = nullptr);

// ---- Path forms -----------------------------------------------------------------------------------

// Target paths in the script (CREATEDIR Name, COPY Dst, condition operands) are relative to the
// application folder and written dotted: ".\bin", ".\bin\app.exe".
inline constexpr QLatin1String kDottedPrefix(".\\");
// The dotted form of a folder path, without a trailing "\": "" and "\" give ".\", "bin\" gives ".\bin",
// "\bin" gives ".\bin", ".\bin\" gives ".\bin".
QString DottedFolder(QStringView path);
// The parent of a dotted folder without its trailing "\": ".\bin\lang" gives ".\bin", ".\bin" gives ".".
QString ParentDottedFolder(QStringView dottedFolder);
// A payload's path inside the update folder (SrcFile/SrcArch): relative folder (with or without a
// trailing "\", may be empty) followed by the payload name; never a leading ".\".
QString PayloadPath(QStringView relativeFolder, QStringView payloadName);
// The one rule for payload names, shared by the writer, the script checker and the payload check: a
// path that stays inside its update folder in its one plain form (winpath::CheckConfinedPath). False
// with the reason ("File name is empty", "File name can't ...") otherwise.
bool CheckPayloadPath(QStringView path, QString &ErrorDesc);

// ---- Writing --------------------------------------------------------------------------------------

// The [INFO] values of a descriptor.
struct TDescriptorInfo
{
    QString UpdateID;
    QString Name;
    QString TemplateID;
    QString TemplateFile;
    QString SourceFolder;
    QString TimeStamp;
};

// Header line, [INFO] block and, when `descriptionLines` holds any line, the [DESCRIPTION] block. The
// description lines come already normalised (no surrounding blanks, inner runs of blanks made one);
// a line equal to "[END]" in any letter case is written "[.END]". Each block ends with an empty line.
QString WriteDescriptorHead(const TDescriptorInfo &info, const QStringList &descriptionLines);
// "[END]" (any letter case) -> "[.END]"; everything else unchanged.
QString EscapeDescriptionLine(QStringView line);

// A command block at indentation `level`: "[" + command + "]", the parameter lines in the order given
// and "[END]", each line ended by CR LF.
struct TScriptParam
{
    QLatin1String Key;
    QString Value;
};
QString WriteCommandBlock(QStringView level, QLatin1String command,
                          std::initializer_list<TScriptParam> params);
QString WriteCreateDirBlock(QStringView level, QStringView dottedFolder);

// One COPY block. `IsArchive` chooses "SrcArch" over "SrcFile"; sizes in decimal.
struct TCopyBlock
{
    bool IsArchive = false;
    QString Source; // payload path inside the update folder
    qint64 SrcSize = 0;
    QString SrcHash;
    QString Dst; // dotted target file
    qint64 DstSize = 0;
    QString DstHash;
};
QString WriteCopyBlock(QStringView level, const TCopyBlock &block);

// level + "// " + text + CR LF.
QString WriteComment(QStringView level, QStringView text);

} // namespace scriptformat
