/*
 * Converts a template between its element tree and line-based text, and loads and saves that text
 * as a file. Writing recurses through the tree: a tag line, the property lines, the children one
 * level further in, then an END line. Reading keeps a pointer to the open element: a tag opens a
 * child, END goes back to the parent, and a property line goes to SetProperty, where a class
 * handles its own keys and may pass the rest to its base. EncodeProperties and SetProperty of a
 * class have to agree on keys and values, or a saved template will not open again.
 */
#include "script/TemplateFile.h"

#include "EscapeUtils.h"
#include "FileUtils.h"
#include "StrUtils.h"
#include "WinPath.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace {

// Property keys.
const QString kKeyID = QStringLiteral("ID");
const QString kKeyName = QStringLiteral("Name");
const QString kKeyDesc = QStringLiteral("Desc");
const QString kKeyNote = QStringLiteral("Note");
const QString kKeySourceFull = QStringLiteral("SourceFull");
const QString kKeyTargetPath = QStringLiteral("TargetPath");
const QString kKeyTargetName = QStringLiteral("TargetName");
const QString kKeyUpdateMode = QStringLiteral("UpdateMode");
const QString kKeyUseSrcByThis = QStringLiteral("UseSrcByThis");
const QString kKeyAutoCreateDir = QStringLiteral("AutoCreateDir");
const QString kKeyElsePE = QStringLiteral("ElsePE");
const QString kKeyCondBind = QStringLiteral("CondBind");
const QString kKeyCond = QStringLiteral("Cond");
const QString kTrue = QStringLiteral("T");
const QString kBindAnd = QStringLiteral("AND");
const QString kBindOr = QStringLiteral("OR");
const QString kTagEnd = QStringLiteral("END");

// The update modes as the file names them, in the order of TFileUpdateMode.
const std::array<QString, 6> kUpdateModeNames = {
    QStringLiteral("Always"),        QStringLiteral("IfNotExists"),   QStringLiteral("IfExists"),
    QStringLiteral("IfExistsOlder"), QStringLiteral("IfExistsNewer"), QStringLiteral("Never"),
};

// Gives a line such as "Name;Setup;" plus the separator. The closing semicolon also keeps the
// reader from taking the line for a tag, because a tag line has to end in "]".
QString PropertyLine(const QString &Prefix, const QString &Name, const QString &Value,
                     const QString &Separator)
{
    return Prefix + EscapeSpecialChars(Name) + u';' + EscapeSpecialChars(Value) + u';' + Separator;
}

// An empty value is left out altogether, so on reading the field keeps whatever a new element
// starts with.
void AddIfSet(QString &Out, const QString &Prefix, const QString &Name, const QString &Value,
              const QString &Separator)
{
    if (!Value.isEmpty())
        Out += PropertyLine(Prefix, Name, Value, Separator);
}

// Anything other than T counts as false, not as an error, so the value of a flag never makes a
// file invalid.
bool IsTrue(const QString &Value)
{
    return winpath::SameText(Value, kTrue);
}

// Lines as a string list takes them from a text: CR LF, LF or CR end a line, and a break at the very end
// does not start another line.
QStringList SplitLines(const QString &Text)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < Text.size()) {
        const QChar c = Text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(Text.mid(start, i - start));
            // CR LF has to count as one break; otherwise each such line would be followed by an
            // empty one. In "a\r\nb" the CR at 1 ends "a", i steps to the LF at 2, and the next
            // line starts at 3.
            if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // Only text after the last break is still to be added: "a\nb" gives its "b" here, while for
    // "a\n" start equals the size and nothing follows.
    if (start < Text.size())
        lines.append(Text.mid(start));
    return lines;
}

// Appends one element and everything below it to Out. With two blanks as Prefix, a block at Level
// "" has its properties and its children's tags at two blanks and the children's properties at
// four. The reader trims lines and takes the nesting from the tags alone, so every opening tag
// needs its END here, even for an element without children.
void EncodeElement(const TElement &Element, const QString &Level, const QString &Prefix,
                   const QString &Separator, QString &Out)
{
    Out += Level + u'[' + winpath::UpperAscii(Element.TagName()) + u']' + Separator;
    Out += Element.EncodeProperties(Level + Prefix, Separator);
    if (const auto *container = dynamic_cast<const TElements *>(&Element)) {
        for (int i = 0; i < container->Count(); ++i)
            if (const TElement *child = container->GetItem(i))
                EncodeElement(*child, Level + Prefix, Prefix, Separator, Out);
    }
    Out += Level + u'[' + kTagEnd + u']' + Separator;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Writing

QString TElement::EncodeProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const
{
    return EncodeCommonProperties(ALevelPrefix, ALineSeparator);
}

// Writes what blocks and commands have in common; their own EncodeProperties append this after
// their own keys.
QString TElement::EncodeCommonProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const
{
    QString out;
    AddIfSet(out, ALevelPrefix, kKeyNote, Note, ALineSeparator);
    if (ElsePrevElement)
        out += PropertyLine(ALevelPrefix, kKeyElsePE, kTrue, ALineSeparator);
    if (Conditions) {
        // Only OR is written out, so a file without CondBind stands for the AND binding. The line
        // comes before the conditions because the reader handles lines in order and should set the
        // binding through InitConditions before the first AddCondition.
        if (Conditions->Binding() == cbdOR)
            out += PropertyLine(ALevelPrefix, kKeyCondBind, kBindOr, ALineSeparator);
        for (int i = 0; i < Conditions->Count(); ++i)
            if (const TCondition *condition = Conditions->GetItem(i))
                out += PropertyLine(ALevelPrefix, kKeyCond, condition->EncodeToString(), ALineSeparator);
    }
    return out;
}

QString TBlockInfo::EncodeProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const
{
    QString out;
    AddIfSet(out, ALevelPrefix, kKeyName, Name, ALineSeparator);
    AddIfSet(out, ALevelPrefix, kKeyDesc, Description, ALineSeparator);
    return out + EncodeCommonProperties(ALevelPrefix, ALineSeparator);
}

// The root writes its note itself instead of calling EncodeCommonProperties. That one could also
// write ElsePE, CondBind and Cond lines, which the root's SetProperty refuses, and the saved file
// would then not open.
QString TScript::EncodeProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const
{
    QString out;
    AddIfSet(out, ALevelPrefix, kKeyID, ID, ALineSeparator);
    AddIfSet(out, ALevelPrefix, kKeyName, Name, ALineSeparator);
    AddIfSet(out, ALevelPrefix, kKeyDesc, Description, ALineSeparator);
    AddIfSet(out, ALevelPrefix, kKeyNote, Note, ALineSeparator);
    return out;
}

QString TCmdCopyFile::EncodeProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const
{
    QString out;
    AddIfSet(out, ALevelPrefix, kKeySourceFull, SourceFullName, ALineSeparator);
    AddIfSet(out, ALevelPrefix, kKeyTargetPath, TargetPath, ALineSeparator);
    AddIfSet(out, ALevelPrefix, kKeyTargetName, TargetFileName, ALineSeparator);
    // The mode's number is the index into the name table, so the value 3 is written as
    // "IfExistsOlder". The at() call throws for a value outside the table instead of reading past
    // its end.
    if (UpdateMode != umAlways)
        out += PropertyLine(ALevelPrefix, kKeyUpdateMode,
                            kUpdateModeNames.at(static_cast<size_t>(UpdateMode)), ALineSeparator);
    if (ParentBlockAdjustSrcByThis)
        out += PropertyLine(ALevelPrefix, kKeyUseSrcByThis, kTrue, ALineSeparator);
    if (AutoCreateDirectory)
        out += PropertyLine(ALevelPrefix, kKeyAutoCreateDir, kTrue, ALineSeparator);
    return out + EncodeCommonProperties(ALevelPrefix, ALineSeparator);
}

QString TCmdCreateDir::EncodeProperties(const QString &ALevelPrefix, const QString &ALineSeparator) const
{
    QString out;
    AddIfSet(out, ALevelPrefix, kKeyTargetPath, TargetPath, ALineSeparator);
    return out + EncodeCommonProperties(ALevelPrefix, ALineSeparator);
}

QString TScript::GetFileHeader()
{
    return QString::fromLatin1(STemplateFileHeader);
}

// The root has no tag of its own: its properties follow the header without indentation, then comes
// an empty line, then the top-level elements. That empty line also matters for a template with
// nothing in it, since header and empty line make up the two lines ReadLines asks for.
QString TScript::EncodeToString(const QString &ALevelPrefix, const QString &ALineSeparator) const
{
    QString out = GetFileHeader() + ALineSeparator;
    out += EncodeProperties(QString(), ALineSeparator);
    out += ALineSeparator;
    for (int i = 0; i < Count(); ++i)
        if (const TElement *child = GetItem(i))
            EncodeElement(*child, QString(), ALevelPrefix, ALineSeparator, out);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

bool TElement::SetProperty(const QString &AName, const QString &AValue)
{
    if (winpath::SameText(AName, kKeyNote)) {
        Note = AValue;
        return true;
    }
    if (winpath::SameText(AName, kKeyElsePE)) {
        ElsePrevElement = IsTrue(AValue);
        return true;
    }
    if (winpath::SameText(AName, kKeyCondBind)) {
        // A binding other than AND or OR is refused, which makes the whole file invalid.
        if (winpath::SameText(AValue, kBindAnd))
            InitConditions(cbdAND);
        else if (winpath::SameText(AValue, kBindOr))
            InitConditions(cbdOR);
        else
            return false;
        return true;
    }
    if (winpath::SameText(AName, kKeyCond)) {
        // A condition that is well formed but not valid is kept: the template was saved that way and must
        // open again; the checks report the condition like any invalid element.
        QString error;
        // Only a null result counts as a failure; the error text is not passed on.
        std::unique_ptr<TCondition> condition = TCondition::InitFromStringEx(AValue, error, false);
        if (!condition)
            return false;
        AddCondition(std::move(condition));
        return true;
    }
    return false;
}

bool TBlockInfo::SetProperty(const QString &AName, const QString &AValue)
{
    if (winpath::SameText(AName, kKeyName)) {
        Name = AValue;
        return true;
    }
    if (winpath::SameText(AName, kKeyDesc)) {
        Description = AValue;
        return true;
    }
    return TElements::SetProperty(AName, AValue);
}

bool TScript::SetProperty(const QString &AName, const QString &AValue)
{
    // The root takes no conditions and no ELSE flag from a file.
    if (winpath::SameText(AName, kKeyID))
        ID = AValue;
    else if (winpath::SameText(AName, kKeyName))
        Name = AValue;
    else if (winpath::SameText(AName, kKeyDesc))
        Description = AValue;
    else if (winpath::SameText(AName, kKeyNote))
        Note = AValue;
    else
        return false;
    return true;
}

// Returns true when the key was taken. False, for an unknown key or a bad value, ends the reading
// of the file.
bool TCmdCopyFile::SetProperty(const QString &AName, const QString &AValue)
{
    if (winpath::SameText(AName, kKeySourceFull)) {
        SourceFullName = AValue;
    } else if (winpath::SameText(AName, kKeyTargetPath)) {
        TargetPath = AValue;
    } else if (winpath::SameText(AName, kKeyTargetName)) {
        TargetFileName = AValue;
    } else if (winpath::SameText(AName, kKeyUpdateMode)) {
        // The reverse of the lookup in EncodeProperties: the position of the matching name becomes
        // the mode, so "IfExists" at index 2 gives the mode with the value 2. Reordering the table
        // would change what existing files mean.
        for (size_t i = 0; i < kUpdateModeNames.size(); ++i) {
            if (winpath::SameText(AValue, kUpdateModeNames[i])) {
                UpdateMode = static_cast<TFileUpdateMode>(i);
                return true;
            }
        }
        return false;
    } else if (winpath::SameText(AName, kKeyUseSrcByThis)) {
        ParentBlockAdjustSrcByThis = IsTrue(AValue);
    } else if (winpath::SameText(AName, kKeyAutoCreateDir)) {
        AutoCreateDirectory = IsTrue(AValue);
    } else {
        return TElement::SetProperty(AName, AValue);
    }
    return true;
}

bool TCmdCreateDir::SetProperty(const QString &AName, const QString &AValue)
{
    if (winpath::SameText(AName, kKeyTargetPath)) {
        TargetPath = AValue;
        return true;
    }
    return TElement::SetProperty(AName, AValue);
}

namespace {

// Builds the tree while reading, so after false the script may hold the elements read up to the
// bad line; InitFromString clears them.
bool ReadLines(TScript &Script, const QStringList &Lines)
{
    if (Lines.size() < 2)
        return false;
    if (!winpath::SameText(Lines[0], TScript::GetFileHeader()))
        return false;
    TElement *current = &Script;
    int depth = 0;
    for (qsizetype n = 1; n < Lines.size(); ++n) {
        const QString line = TrimControl(Lines[n]);
        if (line.isEmpty() || line.startsWith(QStringLiteral("//")) || line.startsWith(u'#'))
            continue;
        // At least three characters are needed for a name between the brackets. A bare "[]" is
        // therefore no tag and goes on to the property parsing below.
        if (line.size() >= 3 && line.startsWith(u'[') && line.endsWith(u']')) {
            const QString tag = line.mid(1, line.size() - 2);
            if (winpath::SameText(tag, kTagEnd)) {
                // An END while the root is open has no tag to close, and following the root's
                // parent would leave the tree.
                if (current == &Script)
                    return false;
                current = current->Parent;
                --depth;
                continue;
            }
            auto *container = dynamic_cast<TElements *>(current);
            if (!container)
                return false; // a tag inside a command
            std::unique_ptr<TElement> element;
            if (winpath::SameText(tag, QString::fromLatin1(TCmdCopyFile::GetTagName())))
                element = std::make_unique<TCmdCopyFile>(container);
            else if (winpath::SameText(tag, QString::fromLatin1(TCmdCreateDir::GetTagName())))
                element = std::make_unique<TCmdCreateDir>(container);
            else if (winpath::SameText(tag, QString::fromLatin1(TBlockInfo::GetTagName())))
                element = std::make_unique<TBlockInfo>(container);
            else
                return false;
            // Counts the open elements, the new one included, so level 1000 is accepted and level
            // 1001 refused. A top-level element is at 1, the same count as in
            // TemplateNestingDepth, which lets the check before saving match this one.
            if (++depth > kMaxTemplateNesting)
                return false;
            // The plain pointer is taken before the element is moved into its container, as the
            // local unique_ptr can't be relied on afterwards. Commands become current too, so that
            // their property lines and their END reach them.
            current = element.get();
            container->Add(std::move(element));
            continue;
        }
        std::array<QString, 2> fields;
        if (SplitEscapedList(0, std::span<QString>(fields), line) < 2)
            return false;
        // After a child's END the parent is current again, so a property may also stand behind the
        // children. One refused property makes the whole file invalid.
        if (!current->SetProperty(TrimControl(fields[0]), TrimControl(fields[1])))
            return false;
    }
    return true; // elements left open at the end are accepted
}

} // namespace

bool TScript::InitFromString(const QString &Script)
{
    // The old content goes first, because ReadLines only adds and sets; without this a second load
    // would mix both templates.
    Clear();
    if (ReadLines(*this, SplitLines(Script)))
        return true;
    Clear();
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Files

int TemplateNestingDepth(const TElements &Root)
{
    int deepest = 0;
    // Each entry pairs a container with its own depth, the root having 0. A block holding a block
    // that holds a copy command gives 1, 2 and 3, so the result is 3. The order of the visits
    // doesn't matter, as only the maximum is kept.
    std::vector<std::pair<const TElements *, int>> pending{{&Root, 0}};
    while (!pending.empty()) {
        // The pair is copied, not bound by reference, since pop_back destroys the entry on the
        // next line.
        const auto [container, depth] = pending.back();
        pending.pop_back();
        for (int i = 0; i < container->Count(); ++i) {
            const TElement *child = container->GetItem(i);
            if (!child)
                continue;
            deepest = std::max(deepest, depth + 1);
            if (const auto *inner = dynamic_cast<const TElements *>(child))
                pending.emplace_back(inner, depth + 1);
        }
    }
    return deepest;
}

bool LoadTemplateText(const QString &FileName, bool AFollowLink, QString &Text, bool &AMissing,
                      QString &ErrorDesc)
{
    TReadRefusal refusal = TReadRefusal::None;
    const bool read =
        LoadTextFileSafely(FileName, kMaxTemplateFileSize, AFollowLink, Text, refusal, ErrorDesc);
    // Both parts are needed: a successful read is never reported as missing, and a file refused
    // for another reason stays distinct from one that isn't there.
    AMissing = !read && refusal == TReadRefusal::Missing;
    return read;
}

bool LoadTemplateFile(const QString &FileName, TScript &Script, QString &ErrorDesc)
{
    ErrorDesc.clear();
    QString text;
    bool missing = false;
    QString reason;
    if (!LoadTemplateText(FileName, true, text, missing, reason)) {
        Script.Clear();
        ErrorDesc = QString::fromLatin1(STemplateCantRead) + u'"' + FileName + u'"';
        // A missing file is reported by its name alone; otherwise the reason follows, after a
        // colon.
        if (!missing)
            ErrorDesc += QStringLiteral(": ") + reason;
        return false;
    }
    // No Clear is needed on this path, as InitFromString leaves the script empty when it fails.
    if (!Script.InitFromString(text)) {
        ErrorDesc = QString::fromLatin1(STemplateInvalid) + u'"' + FileName + u'"';
        return false;
    }
    return true;
}

QByteArray TemplateFileBytes(const TScript &Script)
{
    // The three bytes are the UTF-8 byte-order mark. Without it the loader would decode the file
    // in the ANSI code page, and characters outside ASCII could come back changed.
    return QByteArray("\xEF\xBB\xBF") +
           Script
               .EncodeToString(QString::fromLatin1(STemplateIndent), QString::fromLatin1(STemplateLineBreak))
               .toUtf8();
}

bool SaveTemplateFile(const QString &FileName, const TScript &Script, QString &ErrorDesc)
{
    ErrorDesc.clear();
    // Whatever is saved must open again.
    if (TemplateNestingDepth(Script) > kMaxTemplateNesting) {
        // This check has to come before TemplateFileBytes, because encoding recurses once per
        // level and the reader would refuse the result anyway. Nothing has touched the file yet.
        ErrorDesc = QString::fromLatin1(STemplateCantWrite) + u'"' + FileName + QStringLiteral("\" : ") +
                    QString::fromLatin1(STemplateTooDeep);
        return false;
    }
    const QByteArray bytes = TemplateFileBytes(Script);
    QString reason;
    // The complete text is already in memory here, so encoding is finished before the file is
    // touched.
    if (!SaveBytesAtomically(FileName, bytes, false, reason)) {
        ErrorDesc = QString::fromLatin1(STemplateCantWrite) + u'"' + FileName + u'"';
        if (!reason.isEmpty())
            ErrorDesc += QStringLiteral(" : ") + reason;
        return false;
    }
    return true;
}
