/*
 * Reads an installer script in one forward pass and builds the matching tree of template elements.
 * ParseISS hands the text to TISSImport, which takes it line by line through a TISSCursor and lets
 * the current section choose the handler; entry lines are then split into parameters that fill a
 * block or a copy command. Order in the script matters: a message must be defined before an entry
 * uses it, and a component before a file names it, because both are looked up as each line is
 * read. Finished elements belong to the script, while the importer keeps plain pointers to
 * component blocks for later lookups.
 */
#include "InnoSetupUtils.h"

#include "StrUtils.h"
#include "WinPath.h"
#include "script/ConditionTables.h"
#include "script/TemplateFile.h"
#include "zip/VariableList.h"

#include <algorithm>

namespace {

// CR and LF count as blanks here too, so the token readers built on this can run across line ends;
// the importer gives them a cursor over a single line or value.
void SkipBlanks(TISSCursor &p)
{
    while (!p.AtEnd() && IsBlankOrControl(p.Peek()))
        ++p.Pos;
}

bool IsIdentStart(QChar c)
{
    // Only ASCII letters count, so an accented letter ends an identifier or keeps one from
    // starting.
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

bool IsIdentChar(QChar c)
{
    return IsIdentStart(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

} // namespace

// "a\r\n\r\nb" gives "a", "" and "b", while "\n\r" counts as two line ends. A final line break
// adds no extra empty line, and line is left untouched when the result is false.
bool ReadISSLine(TISSCursor &p, QString &line)
{
    if (p.AtEnd())
        return false;
    const qsizetype start = p.Pos;
    while (!p.AtEnd() && p.Peek() != QLatin1Char('\r') && p.Peek() != QLatin1Char('\n'))
        ++p.Pos;
    // Trimming the front as well lets callers recognise an indented "[" or ";" by the first
    // character.
    line = TrimControl(p.Text->mid(start, p.Pos - start));
    if (!p.AtEnd() && p.Peek() == QLatin1Char('\r'))
        ++p.Pos;
    if (!p.AtEnd() && p.Peek() == QLatin1Char('\n'))
        ++p.Pos;
    return true;
}

bool ReadISSDataLine(TISSCursor &p, QString &line)
{
    while (ReadISSLine(p, line)) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(';')))
            return true;
    }
    // At this point line may still hold the last blank or comment line that was passed over, so
    // callers must go by the result.
    return false;
}

// On failure ident keeps its old value, but the blanks in front have already been consumed.
bool ReadISSIdent(TISSCursor &p, QString &ident)
{
    SkipBlanks(p);
    if (p.AtEnd() || !IsIdentStart(p.Peek()))
        return false;
    const qsizetype start = p.Pos;
    while (!p.AtEnd() && IsIdentChar(p.Peek()))
        ++p.Pos;
    ident = p.Text->mid(start, p.Pos - start);
    return true;
}

bool ReadISSWord(TISSCursor &p, QString &word)
{
    SkipBlanks(p);
    // Trailing blanks end the reading here instead of giving an empty word, so a true result means
    // at least one character was consumed and loops over words come to an end.
    if (p.AtEnd())
        return false;
    const qsizetype start = p.Pos;
    while (!p.AtEnd() && !IsBlankOrControl(p.Peek()))
        ++p.Pos;
    word = p.Text->mid(start, p.Pos - start);
    return true;
}

// The blanks are consumed even when ch does not follow; only ch itself is left in place then.
bool SkipISSChar(TISSCursor &p, QChar ch)
{
    SkipBlanks(p);
    if (p.AtEnd() || p.Peek() != ch)
        return false;
    ++p.Pos;
    return true;
}

bool ExpandISSConstant(const QString &name, const TVariableList *customMessages, QString &value)
{
    static const QLatin1String kCustomMessage("cm:");
    if (name.startsWith(kCustomMessage, Qt::CaseInsensitive)) {
        const QString message = TrimControl(name.mid(kCustomMessage.size()));
        // Everything after "cm:" is the key, including a comma and arguments: "cm:Create,Tool"
        // looks up "Create,Tool". Without a table the constant counts as unknown.
        return customMessages && !message.isEmpty() && customMessages->GetValue(message, value);
    }
    if (name.compare(QLatin1String("app"), Qt::CaseInsensitive) == 0) {
        // ReadFile later empties a target path that is exactly this ".", while "{app}\bin" stays
        // ".\bin".
        value = QStringLiteral(".");
        return true;
    }
    return false;
}

// From `Name: "a;b"; Flags: x` the first call gives Name and a;b and leaves the cursor after the
// second ";". A missing identifier or ":" returns false, which makes ForEachParam drop the rest of
// the line. On false, value is unchanged but name may already be set.
bool ReadISSParam(TISSCursor &p, const TVariableList *customMessages, QString &name, QString &value,
                  bool &allKnown)
{
    allKnown = true;
    if (!ReadISSIdent(p, name) || !SkipISSChar(p, QLatin1Char(':')))
        return false;

    // The value runs to the next ";" outside double quotes; a quoted value may hold ";".
    const QString &text = *p.Text;
    const qsizetype start = p.Pos;
    // A doubled quote inside a quoted value flips this twice and so changes nothing: in `"a""b;c"`
    // the ";" stays part of the value. With an unclosed quote the value runs to the end of the
    // text.
    bool quoted = false;
    while (!p.AtEnd()) {
        const QChar c = p.Peek();
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(';') && !quoted)
            break;
        ++p.Pos;
    }
    QString raw = TrimControl(text.mid(start, p.Pos - start));
    if (!p.AtEnd())
        ++p.Pos; // the ";"
    // The size test keeps a lone quote from serving as both opening and closing one. The outer
    // pair goes first, then doubled quotes become single: `"say ""hi"""` gives `say "hi"`.
    if (raw.size() >= 2 && raw.startsWith(QLatin1Char('"')) && raw.endsWith(QLatin1Char('"')))
        raw = raw.mid(1, raw.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));

    // Constants: "{name}" is expanded where it can be and kept as written where it cannot.
    QString result;
    result.reserve(raw.size());
    qsizetype i = 0;
    // "{app}\{sys}" becomes ".\{sys}" with allKnown false. Only raw is scanned, so braces inside
    // an expanded message are copied as plain text and not expanded in turn.
    while (i < raw.size()) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('{')) {
            result.append(c);
            ++i;
            continue;
        }
        qsizetype close = raw.indexOf(QLatin1Char('}'), i + 1);
        const bool closed = close >= 0;
        // An unclosed "{" takes the rest of the value as its name, and close is set to the end so
        // that the loop finishes after it.
        if (!closed)
            close = raw.size();
        const QString constant = raw.mid(i + 1, close - i - 1);
        // Empty braces "{}" add nothing to the result and do not clear allKnown.
        if (!constant.isEmpty()) {
            QString expanded;
            if (ExpandISSConstant(constant, customMessages, expanded)) {
                result.append(expanded);
            } else {
                allKnown = false;
                result.append(QLatin1Char('{') + constant + QLatin1Char('}'));
            }
        }
        i = closed ? close + 1 : close;
    }
    value = result;
    return true;
}

namespace {

// None stands for the lines before the first header and for sections that are not imported; Run
// drops their lines.
enum class TISSSection
{
    None,
    CustomMessages,
    Components,
    Files
};

// A note is a list of remarks joined by ", ".
void AddNote(TElement &element, const QString &text)
{
    if (element.Note.isEmpty())
        element.Note = text;
    else
        element.Note += QStringLiteral(", ") + text;
}

QStringList Words(const QString &value)
{
    QStringList words;
    // The cursor only points at value, which therefore has to outlive it. A blank value gives an
    // empty list.
    TISSCursor p(value);
    QString word;
    while (ReadISSWord(p, word))
        words.append(word);
    return words;
}

bool SameName(const QString &a, const char *b)
{
    return SameTextAscii(a, QString::fromLatin1(b));
}

// The OS version of "MinVersion" and "OnlyBelowVersion": the text after the first ",".
std::unique_ptr<TCondition> OSVersionCondition(const QString &op, const QString &value)
{
    // "4.1,5.01" gives the version "5.01". A value without a comma still produces a condition,
    // with an empty version.
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    const QString version = comma < 0 ? QString() : TrimControl(value.mid(comma + 1));
    return std::make_unique<TConditionOSVer>(false, op, version);
}

// Parameters that components and files map the same way. Returns false for a parameter it does not know.
bool MapCommonParam(TElement &element, std::unique_ptr<TBlockInfo> &wrapper, const QString &name,
                    const QString &value)
{
    if (SameName(name, "MinVersion")) {
        element.AddCondition(OSVersionCondition(QStringLiteral(">="), value));
    } else if (SameName(name, "OnlyBelowVersion")) {
        element.AddCondition(OSVersionCondition(QStringLiteral("<"), value));
    } else if (SameName(name, "Languages")) {
        // Languages are alternatives and need an OR list, while the element's own conditions are
        // joined by AND, so they are gathered in a separate block. It is made on first use, and a
        // repeated parameter adds to the same one.
        if (!wrapper) {
            wrapper = std::make_unique<TBlockInfo>(nullptr);
            wrapper->InitConditions(cbdOR);
        }
        // Unknown words become notes only. If no word is known, the wrapper stays without
        // conditions and FoldLanguageWrapper discards it.
        for (const QString &word : Words(value)) {
            int row = -1;
            if (FindLanguageCode(word, row))
                wrapper->AddCondition(std::make_unique<TConditionLanguage>(
                    false, QStringLiteral("="), QString::fromLatin1(LanguageTable[row][lcWindowsCode])));
            else
                AddNote(element, QStringLiteral("Unknown language ") + word);
        }
    } else if (SameName(name, "Check")) {
        // Just the two IsWin64 forms become conditions; any other expression is noted from value,
        // as it was before the spaces were normalized.
        const QString check = NormalizeSpaces(value);
        if (SameName(check, "IsWin64"))
            element.AddCondition(
                std::make_unique<TConditionOSPlatform>(false, QStringLiteral("="), QStringLiteral("x64")));
        else if (SameName(check, "not IsWin64"))
            element.AddCondition(
                std::make_unique<TConditionOSPlatform>(false, QStringLiteral("<>"), QStringLiteral("x64")));
        else
            AddNote(element, QStringLiteral("Check=") + value);
    } else {
        // The caller then records the parameter as a note, so it is not lost silently.
        return false;
    }
    return true;
}

// Folds the language wrapper into the element where the conditions allow; returns what goes into the
// parent: the kept wrapper holding the element, or the element itself. An empty condition list goes away.
std::unique_ptr<TElement> FoldLanguageWrapper(std::unique_ptr<TElement> element,
                                              std::unique_ptr<TBlockInfo> wrapper)
{
    if (wrapper) {
        // With own condition A, one language L can join the list as "A and L". Two languages mean
        // "A and (L1 or L2)", which a single list cannot express, so only then does the wrapper
        // remain around the element.
        TConditions *own = element->Conditions.get();
        TConditions *languages = wrapper->Conditions.get();
        if (!languages || languages->Count() == 0) {
            wrapper.reset();
        } else if (!own || own->Count() == 0) {
            // With no conditions of its own, the element can take over the whole OR list, binding
            // included.
            std::swap(element->Conditions, wrapper->Conditions);
            wrapper.reset();
        } else if (languages->Count() == 1 && own->Binding() == cbdAND) {
            // Delete hands over the condition it removes, so ownership passes straight from one
            // list to the other.
            own->Add(languages->Delete(0));
            wrapper.reset();
        }
    }
    if (element->Conditions && element->Conditions->Count() == 0)
        element->ClearConditions();
    if (!wrapper)
        return element;
    if (wrapper->Conditions && wrapper->Conditions->Count() == 0)
        wrapper->ClearConditions();
    wrapper->Add(std::move(element));
    return wrapper;
}

// Holds the state of a single import; ParseISS makes a new one for each script. The target script
// must outlive it, and component blocks must not be destroyed while it runs, because FComponents
// points at them.
class TISSImport
{
public:
    explicit TISSImport(TScript &script) : FScript(script) {}

    // What the script held, for telling why nothing was imported.
    bool ComponentsSection = false;
    // Counts each data line of the section, also entries that ReadComponent rejects, so that an
    // empty section can be told from one with unusable entries.
    int ComponentEntries = 0;

    void Run(const QString &text)
    {
        TISSCursor p(text);
        QString line;
        TISSSection section = TISSSection::None;
        while (ReadISSDataLine(p, line)) {
            // Any line starting with "[" ends the current section, and an unrecognised header
            // switches to None, so its entries are not read as the previous section's.
            if (line.startsWith(QLatin1Char('['))) {
                section = SectionOf(line);
                if (section == TISSSection::Components)
                    ComponentsSection = true;
                // Nesting happens before the files of this section are read, so child blocks come
                // ahead of those copy commands in their parent. Without a [Files] header the
                // components stay flat.
                if (section == TISSSection::Files)
                    NestComponents();
                continue;
            }
            switch (section) {
            case TISSSection::CustomMessages:
                ReadCustomMessage(line);
                break;
            case TISSSection::Components:
                ++ComponentEntries;
                ReadComponent(line);
                break;
            case TISSSection::Files:
                ReadFile(line);
                break;
            case TISSSection::None:
                break;
            }
        }
    }

private:
    static TISSSection SectionOf(const QString &line)
    {
        // The whole line has to match, so a header followed by more text selects None.
        if (SameName(line, "[CustomMessages]"))
            return TISSSection::CustomMessages;
        if (SameName(line, "[Components]"))
            return TISSSection::Components;
        if (SameName(line, "[Files]"))
            return TISSSection::Files;
        return TISSSection::None;
    }

    // Keeps only messages with the "eng." prefix, stored without it: "eng.Title=a=b" is stored as
    // Title with the text "a=b". Messages of other languages, or without a prefix, are dropped.
    void ReadCustomMessage(const QString &line)
    {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Rejects both a line without "=" and one whose name is empty.
        if (eq < 1)
            return;
        const QString name = TrimControl(line.left(eq));
        const QString value = TrimControl(line.mid(eq + 1));
        static const QLatin1String kEnglish("eng.");
        if (!name.startsWith(kEnglish, Qt::CaseInsensitive))
            return;
        const QString message = TrimControl(name.mid(kEnglish.size()));
        if (!message.isEmpty() && !value.isEmpty())
            FMessages.SetValue(message, value);
    }

    // Calls map for each parameter of an entry line; a parameter with a constant that could not be
    // expanded is first noted on the element as written.
    template <typename Map>
    void ForEachParam(const QString &line, TElement &element, Map map)
    {
        TISSCursor p(line);
        QString name;
        QString value;
        bool allKnown = true;
        while (ReadISSParam(p, &FMessages, name, value, allKnown)) {
            // The value still goes to map with its braces: "DestDir: {sys}" gives the note
            // "DestDir={sys}" and also the target path "{sys}".
            if (!allKnown)
                AddNote(element, name + QLatin1Char('=') + value);
            map(name, value);
        }
    }

    void ReadComponent(const QString &line)
    {
        auto block = std::make_unique<TBlockInfo>(nullptr);
        block->InitConditions(cbdAND);
        std::unique_ptr<TBlockInfo> wrapper;
        // A component that names no types is accepted; once Types is present, "full" must be among
        // its words, so "compact full" passes and "compact" does not.
        bool typesFit = true;

        ForEachParam(line, *block, [&](const QString &name, const QString &value) {
            if (SameName(name, "Name")) {
                block->Name = value;
            } else if (SameName(name, "Description")) {
                block->Description = value;
            } else if (SameName(name, "Types")) {
                const QStringList words = Words(value);
                typesFit = std::any_of(words.begin(), words.end(),
                                       [](const QString &w) { return SameName(w, "full"); });
            } else if (SameName(name, "Flags")) {
                AddNote(*block, QStringLiteral("Flags=") + value);
            } else if (!MapCommonParam(*block, wrapper, name, value)) {
                AddNote(*block, name + QLatin1Char('=') + value);
            }
        });
        // Nothing has reached the script yet, so leaving here frees the block and its wrapper.
        // Files that name only this component then find no parent and are left out as well.
        if (!typesFit || block->Name.isEmpty() || block->Description.isEmpty())
            return;

        // Taken before the move empties block. The map must lead to the component itself and not
        // to a language wrapper around it, since files and child components are added to what it
        // returns.
        TBlockInfo *component = block.get();
        FScript.Add(FoldLanguageWrapper(std::move(block), std::move(wrapper)));
        FComponents.SetData(component->Name, component);
    }

    // Inno Setup's "parent\child" components: each top-level block whose name up to its last "\" names a
    // known component moves, in order, to the end of that component's block.
    void NestComponents()
    {
        // Collected before anything moves, because taking a block out of the script shifts the
        // indexes of those behind it.
        std::vector<TBlockInfo *> topLevel;
        for (int i = 0; i < FScript.Count(); ++i) {
            auto *block = dynamic_cast<TBlockInfo *>(FScript.GetItem(i));
            if (block && !block->Name.isEmpty())
                topLevel.push_back(block);
        }
        for (TBlockInfo *block : topLevel) {
            // "main\help\en" looks for "main\help". When that component is unknown, the block
            // stays at the top level under its full name.
            const qsizetype slash = block->Name.lastIndexOf(QLatin1Char('\\'));
            if (slash < 0)
                continue;
            void *data = nullptr;
            if (!FComponents.GetData(block->Name.left(slash), data) || !data)
                continue;
            auto *parent = static_cast<TBlockInfo *>(data);
            // Moving a block into itself or one of its descendants would cut that branch off from
            // the script.
            if (parent == block || block->IsParentOf(parent))
                continue;
            // Delete works by index in the script, so the block must still be its direct child.
            // The block itself is moved and not copied, which keeps the pointers in FComponents
            // valid.
            const int index = block->GetParentIndex();
            if (block->Parent != &FScript || index < 0)
                continue;
            parent->Add(FScript.Delete(index));
        }
    }

    void ReadFile(const QString &line)
    {
        auto file = std::make_unique<TCmdCopyFile>(nullptr);
        file->InitConditions(cbdAND);
        // The mode that remains when no flag below selects another.
        file->UpdateMode = umIfExistsOlder;
        std::unique_ptr<TBlockInfo> wrapper;
        TBlockInfo *parent = nullptr;
        bool skip = false;

        ForEachParam(line, *file, [&](const QString &name, const QString &value) {
            if (SameName(name, "Source")) {
                file->SourceFullName = value;
            } else if (SameName(name, "DestName")) {
                file->TargetFileName = value;
            } else if (SameName(name, "DestDir")) {
                file->TargetPath = value;
            } else if (SameName(name, "Components")) {
                // The first known component receives the file, so an entry listing several is
                // imported once. Words that are no component name are passed over.
                for (const QString &word : Words(value)) {
                    void *data = nullptr;
                    if (FComponents.GetData(word, data) && data) {
                        parent = static_cast<TBlockInfo *>(data);
                        break;
                    }
                }
            } else if (SameName(name, "Flags")) {
                QStringList collected;
                bool ignoreVersion = false;
                bool onlyIfExists = false;
                bool onlyIfMissing = false;
                for (const QString &word : Words(value)) {
                    // Either flag drops the whole entry, so the remaining flags need not be read.
                    if (SameName(word, "dontcopy") || SameName(word, "external")) {
                        skip = true;
                        break;
                    }
                    if (SameName(word, "ignoreversion"))
                        ignoreVersion = true;
                    else if (SameName(word, "onlyifdestfileexists"))
                        onlyIfExists = true;
                    else if (SameName(word, "onlyifdoesntexist"))
                        onlyIfMissing = true;
                    else
                        collected.append(word);
                }
                // The mode follows the flags, not their order: "onlyifdoesntexist ignoreversion" (common on
                // configuration files) must never overwrite the customer's file.
                if (onlyIfMissing)
                    file->UpdateMode = umIfNotExists;
                else if (onlyIfExists)
                    file->UpdateMode = umIfExists;
                else if (ignoreVersion)
                    file->UpdateMode = umAlways;
                if (!collected.isEmpty())
                    AddNote(*file, QStringLiteral("Flags=") + collected.join(QLatin1Char(' ')));
            } else if (!MapCommonParam(*file, wrapper, name, value)) {
                AddNote(*file, name + QLatin1Char('=') + value);
            }
        });
        // A file without a known component has no block to go into and is left out without a note.
        if (skip || !parent || file->SourceFullName.isEmpty())
            return;
        // Done ahead of the path checks, so they see the target path that would be stored.
        if (file->TargetPath == QLatin1String("."))
            file->TargetPath.clear();

        // Paths from a script are outside input: an entry that would leave its folder is not imported, and
        // the component says why.
        QString reason;
        if (!PathsAreSafe(*file, reason)) {
            // The note goes on the component because the file element is destroyed on return.
            AddNote(*parent,
                    QStringLiteral("Skipped file ") + file->SourceFullName + QStringLiteral(": ") + reason);
            return;
        }
        parent->Add(FoldLanguageWrapper(std::move(file), std::move(wrapper)));
    }

    // Stops at the first problem, in the order source, target folder, target name, and reason
    // describes that one alone.
    static bool PathsAreSafe(const TCmdCopyFile &file, QString &reason)
    {
        using winpath::TPathProblem;
        TPathProblem problem = winpath::CheckRelativePath(file.SourceFullName);
        if (problem != TPathProblem::None) {
            reason = QString::fromLatin1(SElemSourcePathPrefix) + winpath::PathProblemText(problem);
            return false;
        }
        // The target folder names a place on the client machine, which may be a drive.
        if (!CheckTargetPath(file.TargetPath, reason))
            return false;
        problem = winpath::CheckFileName(file.TargetFileName);
        if (problem != TPathProblem::None) {
            reason = QString::fromLatin1(SElemTargetNamePrefix) + winpath::PathProblemText(problem);
            return false;
        }
        return true;
    }

    TScript &FScript;
    TVariableList FMessages;
    // Maps a component name to its block, which the script owns. Values are stored as void
    // pointers and cast back to TBlockInfo, so nothing but a TBlockInfo pointer may be put in.
    TVariableList FComponents;
};

} // namespace

bool TISSScript::ParseISS(const QString &ISSScript, QString &ErrorDesc)
{
    ErrorDesc.clear();
    // Earlier content is gone from here on, even if the new script is refused.
    Clear();
    TISSImport import(*this);
    import.Run(ISSScript);
    FComponentsSection = import.ComponentsSection;
    FComponentEntries = import.ComponentEntries;
    // Nested components ("a", "a\b", "a\b\c", ...) can make a tree deeper than a template file can hold;
    // such a template could be saved but never opened again.
    if (TemplateNestingDepth(*this) > kMaxTemplateNesting) {
        // The depth is known only once the tree is built, so a refused import has to be removed
        // again as a whole.
        Clear();
        ErrorDesc =
            QStringLiteral("Inno Setup script can't be imported : ") + QString::fromLatin1(STemplateTooDeep);
        return false;
    }
    // An import that produced no element also succeeds; NothingImportedReason tells that case
    // apart.
    return true;
}

// A refusal shows here only as an empty template, since its text is discarded.
void TISSScript::ParseISS(const QString &ISSScript)
{
    QString ignored;
    ParseISS(ISSScript, ignored);
}

QString TISSScript::NothingImportedReason() const
{
    // Every element of an import is a component's block or lies inside one.
    if (Count() > 0)
        return {};
    // The tests go from the broadest cause to the narrowest, so the last message is reached only
    // when entries existed and none was accepted.
    if (!FComponentsSection)
        return QStringLiteral("the script has no [Components] section");
    if (FComponentEntries == 0)
        return QStringLiteral("its [Components] section has no entry");
    return QStringLiteral("none of its %1 components has a name, a description and, where it names types, "
                          "the type \"full\"")
        .arg(FComponentEntries);
}
