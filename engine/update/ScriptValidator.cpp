/*
 * Checks an update script without carrying it out, and prints a coloured listing along the way.
 * ProcessScript goes through DescriptorLines with a small state machine: at the top level it keeps
 * open IFs on a stack and passes their conditions to ValidateCondition, and in a command block it
 * collects KEY=VALUE lines for ValidateCommand, called at the end line. ValidateCondition reads
 * through a TConditionReader, whose methods share one position and so must be called in the order
 * of the syntax. The first error ends the checking and is kept in both ErrorDesc and ErrorProcess.
 * A null sink turns off the printing, not the checks.
 */
#include "update/ScriptValidator.h"

#include "CodePage.h"
#include "StrUtils.h"
#include "script/ConditionTables.h"
#include "script/ScriptFormat.h"
#include "update/Descriptor.h"
#include "update/ScriptListing.h"
#include "update/SrcFiles.h"

#include <vector>

using namespace scriptformat;

namespace {

// The text ValidateCondition starts from; a caller sees it after a failure when the condition
// keyword is not in the table.
const char kUnknownError[] = "Unknown Error";
// Stands in when reportError is given an empty message, so that a failure does not leave ErrorDesc
// empty.
const char kInvalidUpdateDescriptor[] = "Invalid update descriptor";

// Lets the Latin-1 keyword constants be compared by the shared function. The call inside must stay
// qualified, because an unqualified name would find this overload first.
bool SameKeyword(QStringView a, QLatin1String b)
{
    return scriptformat::SameKeyword(a, QString(b));
}

// ASCII letters and "_" only, unlike QChar::isLetter, so an accented letter ends a keyword instead
// of becoming part of it.
bool IsIdentStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}
bool IsIdentChar(QChar c)
{
    return IsIdentStart(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

// A cursor over one condition text.
class TConditionReader
{
public:
    explicit TConditionReader(const QString &text) : FText(text) {}

    // Moves the shared position past blanks and control characters. The identifier, operator and
    // token readers call it first, so blanks between the parts of a condition do not matter.
    void SkipBlanks()
    {
        while (FPos < FText.size() && IsBlankOrControl(FText.at(FPos)))
            ++FPos;
    }
    // Leaves both the text position after the blanks and the caller's string as they are when no
    // identifier starts here.
    bool ReadIdentifier(QString &out)
    {
        SkipBlanks();
        if (FPos >= FText.size() || !IsIdentStart(FText.at(FPos)))
            return false;
        const qsizetype start = FPos;
        while (FPos < FText.size() && IsIdentChar(FText.at(FPos)))
            ++FPos;
        out = FText.mid(start, FPos - start);
        return true;
    }
    bool ReadOperator(QString &out)
    {
        SkipBlanks();
        // The two-character operators are tried before the single ones. With "<=5" a test for "<"
        // first would take one character and leave "=5" to be read as the value.
        static const char *const kTwo[] = {"<=", "<>", ">=", "==", "!="};
        for (const char *op : kTwo) {
            if (QStringView(FText).mid(FPos).startsWith(QLatin1String(op))) {
                out = QLatin1String(op);
                FPos += 2;
                return true;
            }
        }
        if (FPos < FText.size() &&
            (FText.at(FPos) == u'=' || FText.at(FPos) == u'<' || FText.at(FPos) == u'>')) {
            out = FText.at(FPos);
            ++FPos;
            return true;
        }
        return false;
    }
    // A quoted text (two double quotes stand for one; closed, not empty) or a run of allowed characters.
    bool ReadToken(bool fileName, QString &out)
    {
        SkipBlanks();
        out.clear();
        if (FPos >= FText.size())
            return false;
        if (FText.at(FPos) == u'"') {
            // p runs ahead while FPos stays on the opening quote, so a text that is not closed
            // fails without being consumed. For "a""b" the loop appends a, then one quote for the
            // pair, then b, and stops at the last quote, giving a"b.
            qsizetype p = FPos + 1;
            while (true) {
                if (p >= FText.size())
                    return false; // not closed
                if (FText.at(p) == u'"') {
                    if (p + 1 < FText.size() && FText.at(p + 1) == u'"') {
                        out.append(u'"');
                        p += 2;
                        continue;
                    }
                    break;
                }
                out.append(FText.at(p));
                ++p;
            }
            // A pair of quotes with nothing between them is refused here, as a file name or value
            // must hold something.
            if (out.isEmpty())
                return false;
            // Steps over the closing quote, so that the next reader or the check for leftover
            // input starts right after it.
            FPos = p + 1;
            return true;
        }
        // An unquoted token ends at the first character its set does not allow. That character
        // stays in the text for the next reader, so a value with a character outside the set has
        // to be quoted.
        const qsizetype start = FPos;
        while (FPos < FText.size() &&
               (fileName ? IsUnquotedPathChar(FText.at(FPos)) : IsUnquotedValueChar(FText.at(FPos))))
            ++FPos;
        out = FText.mid(start, FPos - start);
        return !out.isEmpty();
    }
    bool ReadFileNameToken(QString &out) { return ReadToken(true, out); }
    bool ReadValueToken(QString &out) { return ReadToken(false, out); }
    // One to four numbers joined by ".", blanks around them, then the end of the text.
    bool ReadVersionNumbers()
    {
        int count = 0;
        std::array<quint32, 4> parts{};
        // ParseVersionNumbers judges the whole remaining text, so anything after the numbers is
        // its concern and not that of the leftover check in ValidateCondition.
        if (!ParseVersionNumbers(Rest(), count, parts) || count < 1)
            return false;
        // Moves to the end, since the parse covered everything; otherwise ValidateCondition would
        // report the numbers as input not processed.
        FPos = FText.size();
        return true;
    }
    QString Rest() const { return FText.mid(FPos); }

private:
    // A reference, not a copy: the condition text must outlive the reader, so do not construct one
    // from a temporary string.
    const QString &FText;
    qsizetype FPos = 0;
};

// The operating-system value as the table compares it: without blanks and "(", ")", ".", "[", "]", "_".
QString ReducedOsName(const QString &value)
{
    // Used for the error message alone; FindOperatingSystem gets the value as written. For example
    // "Windows 10 (x64)" becomes "Windows10x64".
    QString out;
    for (const QChar c : value) {
        if (IsBlankOrControl(c) || c == u'(' || c == u')' || c == u'.' || c == u'[' || c == u']' || c == u'_')
            continue;
        out.append(c);
    }
    return out;
}

// toLongLong clears ok for an empty text, for stray characters such as "12a" and for numbers
// beyond 64 bits, so those fail along with "0" and "-5".
bool IsWholeNumberAboveZero(const QString &value)
{
    bool ok = false;
    const qint64 number = TrimLine(value).toLongLong(&ok);
    return ok && number > 0;
}

} // namespace

// Reads an optional NOT, the condition keyword and then the parts that its kind asks for, and at
// last makes sure that nothing is left over. Judge the outcome by the return value, not by
// ErrorDesc, which is not empty after a success.
bool ValidateCondition(const QString &Text, bool &Value, QString &ErrorDesc)
{
    ErrorDesc = QString::fromLatin1(kUnknownError);
    Value = false;
    if (Text.isEmpty()) {
        ErrorDesc = QStringLiteral("Input not assigned");
        return false;
    }
    TConditionReader reader(Text);
    QString keyword;
    if (!reader.ReadIdentifier(keyword)) {
        ErrorDesc = QStringLiteral("Unknown condition ") + DoubleQuoted(Text);
        return false;
    }
    // The second read happens only after a NOT and replaces it in keyword, so the lookup below
    // sees the real condition name. One NOT is taken; a NOT with no identifier after it is
    // invalid.
    if (SameKeyword(keyword, kNot) && !reader.ReadIdentifier(keyword)) {
        ErrorDesc = QStringLiteral("Invalid condition ") + DoubleQuoted(Text);
        return false;
    }
    const TScriptConditionSyntax *syntax = FindConditionKeyword(keyword);
    if (!syntax)
        return false; // keeps "Unknown Error"

    // The messages quote the whole condition, not the part that failed, so they can be built once
    // before the kinds branch.
    const QString invalidOperator = QStringLiteral("Invalid operator ") + DoubleQuoted(Text);
    const QString invalidCondition = QStringLiteral("Invalid condition ") + DoubleQuoted(Text);
    const QString invalidFileName = QStringLiteral("Invalid file name ") + DoubleQuoted(Text);
    const QString invalidVersion = QStringLiteral("Invalid version format ") + DoubleQuoted(Text);
    // Sets the reason and returns false, which lets each failing check below be a single return
    // statement.
    auto fail = [&ErrorDesc](const QString &reason) {
        ErrorDesc = reason;
        return false;
    };
    QString op, value, fileName;
    switch (syntax->Kind) {
    case TScriptConditionKind::sckFileVersion:
    case TScriptConditionKind::sckProductVersion:
        if (!reader.ReadFileNameToken(fileName))
            return fail(invalidFileName);
        // After the file name, these two kinds continue with the same operator and version as the
        // application version, which has no file name.
        [[fallthrough]];
    case TScriptConditionKind::sckAppVersion:
        if (!reader.ReadOperator(op))
            return fail(invalidOperator);
        if (!reader.ReadValueToken(value))
            return fail(invalidCondition);
        if (!IsValidVersionString(value))
            return fail(invalidVersion);
        break;
    case TScriptConditionKind::sckPlatform:
    case TScriptConditionKind::sckLanguage:
    case TScriptConditionKind::sckOperatingSystem:
        if (!reader.ReadOperator(op))
            return fail(invalidOperator);
        if (!reader.ReadValueToken(value))
            return fail(invalidCondition);
        // The value is checked before the operator: an unknown platform compared with "<" is
        // reported as an unknown platform, not as an invalid operator.
        if (syntax->Kind == TScriptConditionKind::sckPlatform && PlatformBits(value) == 0)
            return fail(QStringLiteral("Unknown platform ") + DoubleQuoted(Text));
        if (syntax->Kind == TScriptConditionKind::sckOperatingSystem && FindOperatingSystem(value) == 0)
            return fail(QStringLiteral("Unknown operating system ") + DoubleQuoted(ReducedOsName(value)));
        if (syntax->Kind == TScriptConditionKind::sckLanguage) {
            int index = 0;
            if (!FindLanguageCode(value, index))
                return fail(QStringLiteral("Unknown language ") + DoubleQuoted(value));
        }
        // Runs for the three kinds of this group, and the syntax table decides which of them
        // refuse ordering operators such as "<" or ">=".
        if (syntax->EqualityOnly && !IsEqualityOperator(op))
            return fail(invalidOperator);
        break;
    case TScriptConditionKind::sckOSVersion: {
        if (!reader.ReadOperator(op))
            return fail(invalidOperator);
        // Unlike the other versions, this one is not read as a token: the rest of the text is
        // parsed directly as numbers, with blanks allowed around them.
        if (!reader.ReadVersionNumbers())
            return fail(invalidVersion);
        break;
    }
    case TScriptConditionKind::sckFileExists:
    case TScriptConditionKind::sckDirExists:
    case TScriptConditionKind::sckFileDirExists:
        if (!reader.ReadFileNameToken(fileName))
            return fail(invalidFileName);
        break;
    // These kinds take no operator or value, so any text after the keyword ends up as input not
    // processed.
    case TScriptConditionKind::sckIsServer:
    case TScriptConditionKind::sckIsNotebook:
    case TScriptConditionKind::sckIsWorkstation:
        break;
    }
    // Trailing blanks are accepted; they are skipped first so that they do not count as leftover
    // input.
    reader.SkipBlanks();
    const QString rest = reader.Rest();
    if (!rest.isEmpty())
        return fail(QStringLiteral("Not processed input ") + DoubleQuoted(rest));
    return true;
}

// Changes Path only on success. "setup.exe" becomes "\setup.exe" and ".\bin\a.dll" becomes
// "\bin\a.dll", while "bin\a.dll" and "C:\a.dll" are refused because they hold "\" or ":" without
// starting with ".\". ErrorDesc is a fragment that the caller puts after the parameter name.
bool NormalizeRelativePath(QString &Path, QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (Path.isEmpty()) {
        ErrorDesc = QStringLiteral("is empty");
        return false;
    }
    // Both messages are built before Path is touched, so they quote the path as the script gives
    // it.
    const QString notRelative =
        QStringLiteral(": ") + DoubleQuoted(Path) + QStringLiteral(" : Path is not relative");
    const QString hasParent =
        QStringLiteral(": ") + DoubleQuoted(Path) + QStringLiteral(" : path contain \"..\"");
    if (!Path.contains(u'\\') && !Path.contains(u':')) {
        // A bare name; "/" is a separator on the client too, so ".." is refused here as well.
        if (Path.split(u'/').contains(QStringLiteral(".."))) {
            ErrorDesc = hasParent;
            return false;
        }
        Path.prepend(u'\\');
        return true;
    }
    if (!Path.startsWith(QStringLiteral(".\\"))) {
        ErrorDesc = notRelative;
        return false;
    }
    // Stricter than the branch above, which compares whole "/" parts: here ".." is refused
    // anywhere, so ".\a..b" fails although the bare name "a..b" passes.
    if (Path.contains(QStringLiteral(".."))) {
        ErrorDesc = hasParent;
        return false;
    }
    // Drops the leading "." and keeps the "\", which gives the same form as a bare name gets.
    Path.remove(0, 1);
    return true;
}

namespace {

// Empty when the key is missing.
QString ParamValue(const TVariableList &params, const QString &key)
{
    // A missing key and a key with an empty value look the same to the callers, which report both
    // as not specified.
    QString value;
    params.GetValue(key, value);
    return value;
}

} // namespace

// Picks the rules by command name and stops at the first one broken, so ErrorDesc names a single
// problem. Parameters that a command does not use are ignored.
bool ValidateCommand(const QString &Command, const TVariableList &Params, TSrcFilesList *FilesList,
                     QString &ErrorDesc)
{
    ErrorDesc.clear();
    auto requirePath = [&](QLatin1String name) {
        // A local copy: NormalizeRelativePath alters it for the check, and the value in Params
        // keeps its original spelling.
        QString path = ParamValue(Params, name);
        if (path.isEmpty()) {
            ErrorDesc = DoubleQuoted(name) + QStringLiteral(" not specified");
            return false;
        }
        QString reason;
        if (!NormalizeRelativePath(path, reason)) {
            ErrorDesc = DoubleQuoted(name) + QLatin1Char(' ') + reason;
            return false;
        }
        return true;
    };
    auto requireValue = [&](QLatin1String name, QString &value) {
        value = ParamValue(Params, name);
        if (value.isEmpty()) {
            ErrorDesc = DoubleQuoted(name) + QStringLiteral(" not specified");
            return false;
        }
        return true;
    };
    // Hands the text back unconverted; the caller can convert it later knowing that it is a number
    // above zero.
    auto requireSize = [&](QLatin1String name, QString &value) {
        if (!requireValue(name, value))
            return false;
        if (!IsWholeNumberAboveZero(value)) {
            ErrorDesc = DoubleQuoted(name) + QStringLiteral(" invalid (") + value + QLatin1Char(')');
            return false;
        }
        return true;
    };
    if (SameKeyword(Command, kCmdCreateDir) || SameKeyword(Command, kCmdDeleteDir) ||
        SameKeyword(Command, kCmdDelete))
        return requirePath(kParamName);
    // Src is checked first, and Dst is not looked at when Src fails.
    if (SameKeyword(Command, kCmdMove))
        return requirePath(kParamSrc) && requirePath(kParamDst);
    if (SameKeyword(Command, kCmdCopy)) {
        const QString archive = ParamValue(Params, kParamSrcArch);
        const QString plain = ParamValue(Params, kParamSrcFile);
        // The archive name wins when both are given, and this is the name that goes into
        // FilesList.
        const QString source = archive.isEmpty() ? plain : archive;
        if (source.isEmpty()) {
            ErrorDesc = DoubleQuoted(kParamSrcArch) + QStringLiteral(" or ") + DoubleQuoted(kParamSrcFile) +
                        QStringLiteral(" not specified");
            return false;
        }
        // Every payload name a block gives must be safe, not only the one taken here: the client may
        // take the other.
        for (const auto &[name, value] :
             {std::pair{kParamSrcArch, archive}, std::pair{kParamSrcFile, plain}}) {
            QString reason;
            if (!value.isEmpty() && !CheckPayloadPath(value, reason)) {
                ErrorDesc = DoubleQuoted(name) + QStringLiteral(" : ") + DoubleQuoted(value) +
                            QStringLiteral(" : ") + reason;
                return false;
            }
        }
        // With both names given they must match, so that it makes no difference which of them is
        // used.
        if (!archive.isEmpty() && !plain.isEmpty() && !SameKeyword(archive, plain)) {
            ErrorDesc = DoubleQuoted(kParamSrcArch) + QStringLiteral(" and ") + DoubleQuoted(kParamSrcFile) +
                        QStringLiteral(" name different files");
            return false;
        }
        QString srcSize, srcHash, dstSize, dstHash;
        // The chain stops at the first failure, whose message is already in ErrorDesc: the target
        // path first, then size and hash of the source, then size and hash of the target.
        if (!requirePath(kParamDst) || !requireSize(kParamSrcSize, srcSize) ||
            !requireValue(kParamSrcHash, srcHash) || !requireSize(kParamDstSize, dstSize) ||
            !requireValue(kParamDstHash, dstHash))
            return false;
        // Reached after every check has passed, so a refused COPY adds nothing. The conversion
        // needs no check of its own, because requireSize has parsed the same trimmed text.
        if (FilesList)
            FilesList->Add(source, srcHash, TrimLine(srcSize).toLongLong());
        return true;
    }
    ErrorDesc = QStringLiteral("Unknown command ") + DoubleQuoted(Command);
    return false;
}

namespace scriptlisting {

TRichEditFontAttr Font(int AStyle, quint32 AColor)
{
    TRichEditFontAttr attr;
    attr.Name = QStringLiteral("Courier New");
    attr.Size = 9;
    attr.Style = AStyle;
    attr.Color = AColor;
    return attr;
}

TRichEditFontAttr ConditionFont(int ADepth)
{
    // The guard is needed because -1 % 5 is -1 in C++, which would index before the array. Depths
    // from 5 on start the colours again: depth 6 gives index 1, orange.
    if (ADepth < 0)
        return Font(TRichEditFontAttr::fsBold, kBlack);
    return Font(TRichEditFontAttr::fsBold, kDepthColors[ADepth % 5]);
}

} // namespace scriptlisting

namespace {

using namespace scriptlisting;

// Prints into the sink when there is one; without a sink nothing is printed.
struct TPrinter
{
    // Belongs to the caller; it is used for printing and not deleted here.
    TScriptListingSink *Sink;
    void Line(const QString &text, const TRichEditFontAttr &attr) const
    {
        if (Sink)
            Sink->AddLine(text, attr);
    }
    void Text(const QString &text, const TRichEditFontAttr &attr) const
    {
        if (Sink)
            Sink->AddText(text, attr);
    }
};

// Tells the parameters that name files and folders from the others, such as sizes and hashes; it
// affects the colour of the line and no check.
bool IsMainParam(const QString &key)
{
    for (QLatin1String name : {kParamSrc, kParamSrcArch, kParamSrcFile, kParamDst, kParamName}) {
        if (SameKeyword(key, name))
            return true;
    }
    return false;
}

QString LineMessage(int number, const QString &text)
{
    return QStringLiteral("Line %1 : Error - ").arg(number) + text;
}

} // namespace

bool TUpdateDescriptor::ProcessScript(TScriptListingSink *AMemo, QString &ErrorDesc)
{
    // Drops the results of an earlier run, so that a second call does not add the same payload
    // files again.
    ErrorProcess.clear();
    FilesList.Clear();
    ErrorDesc.clear();
    const TPrinter out{AMemo};
    const QStringList &lines = DescriptorLines;
    const int count = int(lines.size());

    // Prints the error and greys out the rest of the text after line index `last`.
    auto reportError = [&](const QString &message, int last) {
        // Returns false so that callers can write "return reportError(...)". They must have
        // printed the lines up to `last` already, because the loop goes on right after it; with
        // count - 1 there is nothing left to print.
        ErrorDesc = message.isEmpty() ? QString::fromLatin1(kInvalidUpdateDescriptor) : message;
        ErrorProcess = ErrorDesc;
        out.Line(QStringLiteral("ERROR : ") + ErrorDesc, ErrorFont());
        for (int k = last + 1; k < count; ++k) {
            const QString trimmed = TrimLine(lines.at(k));
            if (trimmed.isEmpty())
                out.Line(lines.at(k), EmptyLineFont());
            else if (IsCommentLine(trimmed))
                out.Line(lines.at(k), CommentFont());
            else
                out.Line(lines.at(k), AfterErrorFont());
        }
        return false;
    };

    // stBlock and stInfo share the KEY=VALUE parsing, but only stBlock is checked as a command.
    // stDescription takes free text up to its end line.
    enum TState
    {
        stTop,
        stBlock,
        stInfo,
        stDescription
    };
    TState state = stTop;
    std::vector<bool> ifStack; // true once the IF is past its ELSE; innermost last
    bool infoSeen = false;
    bool descriptionSeen = false;
    QString blockName;
    int blockLine = 0;
    TVariableList params;
    QString repeatedKey; // the first parameter a command block gives twice
    // Receives the Value result that ValidateCondition requires; it is not read, as conditions are
    // checked for syntax and not evaluated.
    bool dummy = false;

    // The AND/OR lines that follow an IF or ELSEIF condition, from index i + 1 on. Returns the index of
    // the last line consumed, or -1 after an error (then ErrorDesc is set).
    auto isPassedOver = [&](int k) {
        const QString trimmed = TrimLine(lines.at(k));
        return trimmed.isEmpty() || IsCommentLine(trimmed);
    };
    auto printPassedOver = [&](int k) {
        const QString trimmed = TrimLine(lines.at(k));
        out.Line(lines.at(k), trimmed.isEmpty() ? EmptyLineFont() : CommentFont());
    };
    // The AND/OR lines that follow the IF or ELSEIF line at index i. Returns the index of the last line
    // consumed; comments and empty lines after the last AND/OR line are left for the top level.
    auto readAndOr = [&](int i, int depth, bool isElseIf, bool &ok) {
        bool sawAnd = false;
        bool sawOr = false;
        // With no AND/OR line the index of the IF itself is returned, and the main loop carries on
        // with the next line.
        int last = i;
        ok = true;
        while (true) {
            // Looks ahead without printing. With an IF at index 4, a comment at 5, an AND at 6, an
            // empty line at 7 and a block at 8, the first round prints 5 and 6, the second stops
            // at 8, and 6 is returned.
            int k = last + 1;
            while (k < count && isPassedOver(k))
                ++k;
            if (k >= count)
                break;
            QString condition;
            const TScriptLineKind kind = ClassifyScriptLine(TrimLine(lines.at(k)), &condition);
            if (kind != TScriptLineKind::slkAnd && kind != TScriptLineKind::slkOr)
                break;
            // The skipped lines are printed now that an AND/OR is known to follow. Printing them
            // earlier would show them twice, since the main loop prints the ones left over.
            for (int m = last + 1; m < k; ++m)
                printPassedOver(m);
            out.Line(lines.at(k), ConditionFont(depth));
            last = k;
            const bool isAnd = kind == TScriptLineKind::slkAnd;
            // One chain may use AND or OR but not both, so no precedence between them is needed.
            // An AND after an OR fails here, and so does the reverse.
            if ((isAnd && sawOr) || (!isAnd && sawAnd)) {
                ok = reportError(
                    LineMessage(k + 1, isElseIf
                                           ? QStringLiteral("can't mix AND and OR operators in one ELSEIF")
                                           : QStringLiteral("can't mix AND and OR operators in one IF")),
                    k);
                return k;
            }
            (isAnd ? sawAnd : sawOr) = true;
            QString reason;
            if (!ValidateCondition(condition, dummy, reason)) {
                ok = reportError(LineMessage(k + 1, reason), k);
                return k;
            }
        }
        return last;
    };

    for (int i = 0; i < count; ++i) {
        const QString &line = lines.at(i);
        const QString trimmed = TrimLine(line);
        const int number = i + 1;
        // Tested before empty and comment lines, as everything in a description is plain text. A
        // bracket line other than the end line is text too, so a forgotten end line shows up only
        // at the end of the script.
        if (state == stDescription) {
            if (SameKeyword(trimmed, kEndLine)) {
                out.Line(line, HeaderFont());
                state = stTop;
            } else {
                out.Line(line, CommentFont());
            }
            continue;
        }
        if (trimmed.isEmpty()) {
            out.Line(line, EmptyLineFont());
            continue;
        }
        if (IsCommentLine(trimmed)) {
            out.Line(line, CommentFont());
            continue;
        }
        if (state == stBlock || state == stInfo) {
            QString name, key, value;
            if (SameKeyword(trimmed, kEndLine)) {
                out.Line(line, HeaderFont());
                // A command is checked here, when its parameters are complete. The message gives
                // the line where the block begins, while `i` makes the greyed part start after the
                // end line.
                if (state == stBlock && !blockName.isEmpty()) {
                    // A repeated parameter has two values: the check would judge one and the client
                    // might use the other.
                    if (!repeatedKey.isEmpty())
                        return reportError(LineMessage(blockLine, DoubleQuoted(repeatedKey) +
                                                                      QStringLiteral(" is given twice")),
                                           i);
                    QString reason;
                    if (!ValidateCommand(blockName, params, &FilesList, reason))
                        return reportError(LineMessage(blockLine, reason), i);
                }
                params.Clear();
                repeatedKey.clear();
                state = stTop;
            } else if (IsBracketLine(trimmed, &name)) {
                // A new bracket line before the end line means that the current block was not
                // closed. blockName is set for the info section too, so the message fits both.
                out.Line(line, HeaderFont());
                return reportError(QStringLiteral("Missing [END] for command [%1] begining at line %2")
                                       .arg(blockName)
                                       .arg(blockLine),
                                   i);
            } else if (SplitParameterLine(trimmed, key, value)) {
                // The repeat is only remembered here and reported at the end line. The info
                // section may repeat a key without an error.
                if (state == stBlock && repeatedKey.isEmpty() && params.IndexOf(key) >= 0)
                    repeatedKey = key;
                params.SetValue(key, value);
                out.Line(line, state == stInfo || IsMainParam(key) ? MainParamFont() : OtherParamFont());
            } else {
                out.Line(line, HeaderFont());
                return reportError(
                    LineMessage(number, QStringLiteral("unknown command ") + DoubleQuoted(trimmed)), i);
            }
            continue;
        }

        QString rest;
        // The number of IFs open before this line. An IF prints with depth, and its ELSE, ELSEIF
        // and ENDIF with depth - 1, which gives them the same colour: a third nested IF uses index
        // 2, and at its ENDIF depth is 3, so again 2.
        const int depth = int(ifStack.size());
        switch (ClassifyScriptLine(trimmed, &rest)) {
        case TScriptLineKind::slkEndIf:
            // Printed before the check, so a faulty line still appears above its error. Without an
            // open IF the depth is -1 and the line is bold black.
            out.Line(line, ConditionFont(depth - 1));
            if (ifStack.empty())
                return reportError(LineMessage(number, QStringLiteral("too much \"ENDIF\"")), i);
            ifStack.pop_back();
            break;
        case TScriptLineKind::slkElse:
            out.Line(line, ConditionFont(depth - 1));
            if (ifStack.empty())
                return reportError(LineMessage(number, QStringLiteral("missing \"IF\" before \"ELSE\"")), i);
            if (ifStack.back())
                return reportError(LineMessage(number, QStringLiteral("too much \"ELSE\"")), i);
            // From here on, another ELSE or an ELSEIF at this level is an error, until ENDIF
            // removes the entry.
            ifStack.back() = true;
            break;
        case TScriptLineKind::slkElseIf: {
            out.Line(line, ConditionFont(depth - 1));
            if (ifStack.empty())
                return reportError(LineMessage(number, QStringLiteral("missing \"IF\" before \"ELSEIF\"")),
                                   i);
            if (ifStack.back())
                return reportError(LineMessage(number, QStringLiteral("found \"ELSE\" before \"ELSEIF\"")),
                                   i);
            QString reason;
            if (!ValidateCondition(rest, dummy, reason))
                return reportError(LineMessage(number, reason), i);
            bool ok = true;
            // Moves the loop on to the last AND/OR line consumed. The stack stays as it is, so
            // more ELSEIF lines or an ELSE may follow.
            i = readAndOr(i, depth - 1, true, ok);
            if (!ok)
                return false;
            break;
        }
        case TScriptLineKind::slkIf: {
            out.Line(line, ConditionFont(depth));
            QString reason;
            if (!ValidateCondition(rest, dummy, reason))
                return reportError(LineMessage(number, reason), i);
            bool ok = true;
            i = readAndOr(i, depth, false, ok);
            // reportError has already set the message and printed the remaining lines, so calling
            // it again would print them twice.
            if (!ok)
                return false;
            // Pushed after its conditions, which are printed with the depth taken before the push;
            // false means that no ELSE has been seen yet.
            ifStack.push_back(false);
            break;
        }
        case TScriptLineKind::slkBracket:
            // Starts each block with no parameters and no remembered repeat, so nothing carries
            // over from the block before.
            params.Clear();
            repeatedKey.clear();
            blockLine = number;
            blockName = rest;
            out.Line(line, HeaderFont());
            if (SameKeyword(rest, kSectionEnd))
                return reportError(LineMessage(number, QStringLiteral("Unwanted [END]")), i);
            // These sections are special once each and outside any IF. A second one, or one inside
            // an IF, is treated as a command block and goes to ValidateCommand under its name.
            if (depth == 0 && !infoSeen && SameKeyword(rest, kSectionInfo)) {
                infoSeen = true;
                state = stInfo;
            } else if (depth == 0 && !descriptionSeen && SameKeyword(rest, kSectionDescription)) {
                descriptionSeen = true;
                state = stDescription;
            } else {
                state = stBlock;
            }
            break;
        default:
            // AND/OR without an IF, and anything else: accepted and not printed.
            break;
        }
    }

    // The text ended inside a block. An open block is reported before an open IF, so a script with
    // both faults shows this message.
    if (state != stTop) {
        const QString name = state == stInfo          ? QString(kSectionInfo)
                             : state == stDescription ? QString(kSectionDescription)
                                                      : blockName;
        return reportError(
            QStringLiteral("Missing [END] for command [%1] begining at line %2").arg(name).arg(blockLine),
            count - 1);
    }
    // One entry is left for each IF without an ENDIF, so two open ones give: missing 2x "ENDIF".
    if (!ifStack.empty())
        return reportError(
            QStringLiteral("Wrong IF .. ENDIF structure - missing %1x \"ENDIF\"").arg(ifStack.size()),
            count - 1);

    // Signatures are listed after the whole script has passed, so a script with an error shows
    // none of them.
    for (size_t k = 0; k < Signatures.size(); ++k) {
        const TDescriptorSignature &s = Signatures[k];
        // Together with the empty line below, this puts two empty lines between signatures and one
        // before the first.
        if (k > 0)
            out.Line(QString(), EmptyLineFont());
        out.Line(QString(), EmptyLineFont());
        out.Line(QString(kSignatureLine), HeaderFont());
        // The raw parts go out through Text, which adds no CR LF, so the line breaks are those the
        // parts hold themselves.
        out.Text(codepage::FromAnsi(s.IDRaw), MainParamFont());
        out.Text(codepage::FromAnsi(s.DataRaw), OtherParamFont());
        out.Text(codepage::FromAnsi(s.TimestampRaw), MainParamFont());
        // The error of a signature is shown in the listing but does not change the result:
        // ProcessScript still returns true and leaves ErrorDesc empty.
        if (!s.Error.isEmpty()) {
            out.Line(QString(), ErrorFont());
            out.Line(QStringLiteral("// ERROR : ") + s.Error, ErrorFont());
            out.Line(QString(), ErrorFont());
        }
        out.Line(QString(kEndLine), HeaderFont());
    }
    return true;
}
