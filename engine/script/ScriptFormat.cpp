/*
 * Reads and spells the text of an update descriptor: lines to read are trimmed and classified,
 * then split into keyword and rest or key and value, while the writers build the head and the
 * command blocks with CR LF line ends. The functions keep no state; they share the constant tables
 * here and in the header, so both directions use one spelling. Readers are expected to trim a line
 * first, since the classifying functions judge the text exactly as given. Keywords are matched
 * with only ASCII letters folded, whereas operators are matched exactly.
 */
#include "script/ScriptFormat.h"

#include "WinPath.h"

#include <array>

namespace scriptformat {

namespace {

// The rows must stay in the order of TScriptConditionKind, because ConditionSyntax uses the enum
// value as an index. A new kind needs its row at the same position and a larger array size.
constexpr std::array<TScriptConditionSyntax, 13> kConditionKeywords = {{
    {TScriptConditionKind::sckPlatform, QLatin1String("PLATFORM"), TScriptOperands::sopOperatorValue, true},
    {TScriptConditionKind::sckAppVersion, QLatin1String("APPVERSION"), TScriptOperands::sopOperatorValue,
     false},
    {TScriptConditionKind::sckFileVersion, QLatin1String("FILEVERSION"),
     TScriptOperands::sopPathOperatorValue, false},
    {TScriptConditionKind::sckProductVersion, QLatin1String("PRODUCTVERSION"),
     TScriptOperands::sopPathOperatorValue, false},
    {TScriptConditionKind::sckFileExists, QLatin1String("FILEEXISTS"), TScriptOperands::sopPath, false},
    {TScriptConditionKind::sckDirExists, QLatin1String("DIREXISTS"), TScriptOperands::sopPath, false},
    {TScriptConditionKind::sckFileDirExists, QLatin1String("FILEDIREXISTS"), TScriptOperands::sopPath, false},
    {TScriptConditionKind::sckOperatingSystem, QLatin1String("OPERATINGSYSTEM"),
     TScriptOperands::sopOperatorValue, false},
    {TScriptConditionKind::sckOSVersion, QLatin1String("OSVERSION"), TScriptOperands::sopOperatorVersionRest,
     false},
    {TScriptConditionKind::sckLanguage, QLatin1String("LANGUAGE"), TScriptOperands::sopOperatorValue, true},
    {TScriptConditionKind::sckIsServer, QLatin1String("ISSERVER"), TScriptOperands::sopNone, false},
    {TScriptConditionKind::sckIsNotebook, QLatin1String("ISNOTEBOOK"), TScriptOperands::sopNone, false},
    {TScriptConditionKind::sckIsWorkstation, QLatin1String("ISWORKSTATION"), TScriptOperands::sopNone, false},
}};

// Folds by code unit without any locale, so "q" (113) becomes "Q" (81) and a letter such as "é"
// stays as it is.
char16_t FoldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// The limit is the code unit 32, so a tab counts as blank but a no-break space (160) does not.
bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

template <typename List>
bool ContainsKeyword(const List &list, QStringView value)
{
    for (const QLatin1String &item : list) {
        if (SameKeyword(value, QString(item)))
            return true;
    }
    return false;
}

} // namespace

// The span and the pointers and references handed out below refer to a constant static table, so
// callers may keep them and must not free them.
std::span<const TScriptConditionSyntax> ConditionKeywords()
{
    return kConditionKeywords;
}

const TScriptConditionSyntax *FindConditionKeyword(QStringView keyword)
{
    for (const TScriptConditionSyntax &syntax : kConditionKeywords) {
        if (SameKeyword(keyword, QString(syntax.Keyword)))
            return &syntax;
    }
    return nullptr;
}

// Indexes without a range check: kind must be one of the enumerators. FileVersion has the value 2
// and so yields the third row.
const TScriptConditionSyntax &ConditionSyntax(TScriptConditionKind kind)
{
    return kConditionKeywords[static_cast<size_t>(kind)];
}

bool IsScriptOperator(QStringView op)
{
    for (const QLatin1String &item : kOperators) {
        if (op == item)
            return true;
    }
    return false;
}

// The two aliases are mapped first because kCanonicalOperators does not hold them. Anything
// unknown, including an operator with blanks around it, gives an empty string, which callers can
// test for.
QString CanonicalOperator(QStringView op)
{
    if (op == QLatin1String("=="))
        return QStringLiteral("=");
    if (op == QLatin1String("!="))
        return QStringLiteral("<>");
    for (const QLatin1String &item : kCanonicalOperators) {
        if (op == item)
            return QString(item);
    }
    return QString();
}

bool IsEqualityOperator(QStringView op)
{
    return op == QLatin1String("=") || op == QLatin1String("==") || op == QLatin1String("<>") ||
           op == QLatin1String("!=");
}

// The whole value has to match, so "X86" gives 32, while "x64 " with a trailing blank gives 0.
int PlatformBits(QStringView value)
{
    if (ContainsKeyword(kPlatform64Values, value))
        return 64;
    if (ContainsKeyword(kPlatform32Values, value))
        return 32;
    return 0;
}

bool IsUnquotedValueChar(QChar c)
{
    return c.unicode() > 32;
}

bool IsUnquotedPathChar(QChar c)
{
    return IsUnquotedValueChar(c) && !QString(kPathForbiddenUnquoted).contains(c);
}

// Doubling keeps an inner quote from ending the operand: a"b becomes "a""b". The reserved size
// covers the two outer quotes; each doubled quote may make the string grow beyond it.
QString QuoteOperand(QStringView text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += QLatin1Char('"');
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            result += QLatin1Char('"');
        result += c;
    }
    result += QLatin1Char('"');
    return result;
}

// Returns a view into the caller's text, valid only as long as that text lives; TrimLine makes a
// copy instead. For a line of blanks alone the first loop moves start up to end, the second does
// not run, and the result is empty.
QStringView TrimLineView(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && IsBlankOrControl(line[start]))
        ++start;
    while (end > start && IsBlankOrControl(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

QString TrimLine(QStringView line)
{
    return TrimLineView(line).toString();
}

bool SameKeyword(QStringView a, QStringView b)
{
    // Folding works one unit for one unit, so different lengths can never match; this test also
    // keeps b[i] within range below.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode()))
            return false;
    }
    return true;
}

bool StartsWithKeyword(QStringView line, QStringView prefix)
{
    // The size test has to come first, since first() may not be asked for more than the line
    // holds.
    return line.size() >= prefix.size() && SameKeyword(line.first(prefix.size()), prefix);
}

bool IsCommentLine(QStringView trimmed)
{
    for (const QLatin1String &prefix : kCommentPrefixes) {
        if (trimmed.startsWith(prefix))
            return true;
    }
    return false;
}

bool IsBracketLine(QStringView trimmed, QString *name)
{
    // The length test protects front() and back() from an empty view. "[]" passes and gives an
    // empty name, and "[ INFO ]" gives "INFO". When the line is refused, name is left untouched.
    if (trimmed.size() < 2 || trimmed.front() != QLatin1Char('[') || trimmed.back() != QLatin1Char(']'))
        return false;
    if (name)
        *name = TrimLine(trimmed.mid(1, trimmed.size() - 2));
    return true;
}

bool SplitParameterLine(QStringView trimmed, QString &key, QString &value)
{
    // The first "=" divides the line, so a value may contain more of them: "Dst=.\a=b" gives the
    // key "Dst" and the value ".\a=b".
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    // Covers both a missing "=" (-1) and one at the very start (0). On each false return key and
    // value keep their old contents.
    if (eq < 1)
        return false;
    const QStringView k = TrimLineView(trimmed.first(eq));
    if (k.isEmpty())
        return false;
    key = k.toString();
    value = TrimLine(trimmed.mid(eq + 1));
    return true;
}

// The rest is cleared before the line is read, so it must not be the string that trimmed views. It
// stays empty for the kinds that carry no text.
TScriptLineKind ClassifyScriptLine(QStringView trimmed, QString *rest)
{
    if (rest)
        rest->clear();
    if (trimmed.isEmpty())
        return TScriptLineKind::slkEmpty;
    if (IsCommentLine(trimmed))
        return TScriptLineKind::slkComment;
    // ENDIF and ELSE must be the whole line; "ELSE x" matches neither these tests nor a leader
    // below and ends as slkOther.
    if (SameKeyword(trimmed, QString(kEndIf)))
        return TScriptLineKind::slkEndIf;
    if (SameKeyword(trimmed, QString(kElse)))
        return TScriptLineKind::slkElse;
    struct Leader
    {
        QLatin1String Keyword;
        TScriptLineKind Kind;
    };
    // Each keyword includes its blank, so "IFX" is not taken for an IF, and a bare "IF", whose
    // blank was trimmed away, becomes slkOther. The blank also keeps "ELSEIF " apart from the
    // other leaders, so their order does not matter.
    static constexpr Leader kLeaders[] = {{QLatin1String("ELSEIF "), TScriptLineKind::slkElseIf},
                                          {QLatin1String("IF "), TScriptLineKind::slkIf},
                                          {QLatin1String("AND "), TScriptLineKind::slkAnd},
                                          {QLatin1String("OR "), TScriptLineKind::slkOr}};
    for (const Leader &leader : kLeaders) {
        if (StartsWithKeyword(trimmed, QString(leader.Keyword))) {
            // Trims again because more blanks may follow the first: "IF  PLATFORM = x64" gives
            // "PLATFORM = x64".
            if (rest)
                *rest = TrimLine(trimmed.mid(leader.Keyword.size()));
            return leader.Kind;
        }
    }
    if (IsBracketLine(trimmed, rest))
        return TScriptLineKind::slkBracket;
    return TScriptLineKind::slkOther;
}

QString DottedFolder(QStringView path)
{
    QStringView p = path;
    // Stripping first brings "\", ".\" and "" to either "." or nothing, which the next test turns
    // into ".\". That root form is the one result that keeps its trailing backslash.
    while (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    if (p.isEmpty() || p == QLatin1String("."))
        return QString(kDottedPrefix);
    // The prefix test includes the backslash, so a folder named ".data" is not mistaken for a
    // dotted path and becomes ".\.data".
    if (p.startsWith(kDottedPrefix))
        return p.toString();
    if (p.startsWith(QLatin1Char('\\')))
        return QStringLiteral(".") + p.toString();
    return QString(kDottedPrefix) + p.toString();
}

QString ParentDottedFolder(QStringView dottedFolder)
{
    QStringView p = dottedFolder;
    while (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    // Without a backslash there is no parent: both "." and ".\" give an empty string, so a walk
    // upwards from ".\bin" goes to "." and then ends.
    const qsizetype slash = p.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0)
        return QString();
    return p.first(slash).toString();
}

QString PayloadPath(QStringView relativeFolder, QStringView payloadName)
{
    QStringView folder = relativeFolder;
    // Removes the dotted prefix, then any leading backslashes, so ".\bin" with "app.exe" gives
    // "bin\app.exe". An empty folder gives the name alone, with no separator in front.
    if (folder.startsWith(kDottedPrefix))
        folder = folder.mid(2);
    while (folder.startsWith(QLatin1Char('\\')))
        folder = folder.mid(1);
    QString result = folder.toString();
    if (!result.isEmpty() && !result.endsWith(QLatin1Char('\\')))
        result += QLatin1Char('\\');
    result += payloadName;
    return result;
}

bool CheckPayloadPath(QStringView path, QString &ErrorDesc)
{
    // Cleared first, so after success no message from an earlier call remains.
    ErrorDesc.clear();
    const winpath::TPathProblem problem = winpath::CheckConfinedPath(path.toString());
    if (problem == winpath::TPathProblem::None)
        return true;
    ErrorDesc = problem == winpath::TPathProblem::Empty
                    ? QStringLiteral("File name is empty")
                    : QStringLiteral("File name can't ") + winpath::PathProblemText(problem);
    return false;
}

QString EscapeDescriptionLine(QStringView line)
{
    // The line is compared untrimmed, which relies on the caller having normalised it: "[end]"
    // becomes "[.END]", but text around the brackets leaves the line unchanged.
    if (SameKeyword(line, QString(kEndLine)))
        return QString(kEscapedEndLine);
    return line.toString();
}

QString WriteDescriptorHead(const TDescriptorInfo &info, const QStringList &descriptionLines)
{
    QString text;
    const auto line = [&text](QStringView content) {
        text += content;
        text += kLineBreak;
    };
    line(QString(kDescriptorHeader));
    line(QString(kInfoLine));
    const auto add = [&text](QLatin1String key, const QString &value) {
        text += key;
        text += QLatin1Char('=');
        text += value;
        text += kLineBreak;
    };
    add(kInfoUpdateID, info.UpdateID);
    add(kInfoName, info.Name);
    add(kInfoTemplateID, info.TemplateID);
    add(kInfoTemplateFile, info.TemplateFile);
    add(kInfoSourceFolder, info.SourceFolder);
    add(kInfoTimeStamp, info.TimeStamp);
    line(QString(kEndLine));
    line(QString());
    // With no description lines the whole block is left out, and the head ends with the empty line
    // after [INFO].
    if (!descriptionLines.isEmpty()) {
        line(QString(kDescriptionLine));
        for (const QString &description : descriptionLines)
            line(EscapeDescriptionLine(description));
        line(QString(kEndLine));
        line(QString());
    }
    return text;
}

// Every line, the closing [END] included, starts with level, so the block lines up with the IF
// around it. Parameters appear in list order, and one with an empty value is still written as
// "Key=".
QString WriteCommandBlock(QStringView level, QLatin1String command,
                          std::initializer_list<TScriptParam> params)
{
    QString text;
    text += level;
    text += QLatin1Char('[');
    text += command;
    text += QLatin1Char(']');
    text += kLineBreak;
    for (const TScriptParam &param : params) {
        text += level;
        text += param.Key;
        text += QLatin1Char('=');
        text += param.Value;
        text += kLineBreak;
    }
    text += level;
    text += kEndLine;
    text += kLineBreak;
    return text;
}

QString WriteCreateDirBlock(QStringView level, QStringView dottedFolder)
{
    return WriteCommandBlock(level, kCmdCreateDir, {{kParamName, dottedFolder.toString()}});
}

QString WriteCopyBlock(QStringView level, const TCopyBlock &block)
{
    // IsArchive changes only the key of the first parameter; both sizes and both hashes are
    // written either way.
    return WriteCommandBlock(level, kCmdCopy,
                             {{block.IsArchive ? kParamSrcArch : kParamSrcFile, block.Source},
                              {kParamSrcSize, QString::number(block.SrcSize)},
                              {kParamSrcHash, block.SrcHash},
                              {kParamDst, block.Dst},
                              {kParamDstSize, QString::number(block.DstSize)},
                              {kParamDstHash, block.DstHash}});
}

// The text goes out as a single line, so a note of several lines needs one call for each.
QString WriteComment(QStringView level, QStringView text)
{
    QString result;
    result += level;
    result += kCommentLead;
    result += text;
    result += kLineBreak;
    return result;
}

} // namespace scriptformat
