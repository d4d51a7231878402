/*
 * Turns a template tree into the text of an update script by a recursive walk. GenerateElement
 * appends the conditions, notes and content of one element to a single shared text, and containers
 * call it again for their children. Text that must not stay is cut back to a remembered size, so
 * no element builds its own copy. CreateUpdateScript drives the walk: once as a check when there
 * is no output folder, otherwise once to plan the payload jobs and once more, after these have
 * run, to write the text. Results, messages and display lines are left in the Processing fields of
 * the elements, which the container code also reads to close or drop IF chains.
 */
#include "script/Generator.h"

#include "EscapeUtils.h"
#include "JclFileUtilsLite.h"
#include "script/Conditions.h"
#include "script/CopyGenerator.h"
#include "script/CopyGeneratorPayloads.h"
#include "script/ScriptFormat.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QUuid>

#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

namespace sf = scriptformat;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Added once for each enclosing element that wrote condition lines, not for each nested block: a
// command in a block with an IF, itself inside a block without one, is indented by two spaces.
const QString kIndent = QStringLiteral("  ");

// Names the class of the exception in readable form. If demangling fails, the raw typeid name is
// used instead, so the text is never without a class.
QString ExceptionText(const std::exception &e)
{
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter; on failure the
    // pointer is null and nothing is freed.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
    const QString cls = QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
    return QStringLiteral("Exception : ") + cls + QStringLiteral(" : ") + QString::fromLocal8Bit(e.what());
}

// Strips every trailing character up to code 32, so spaces and tabs go as well as CR and LF;
// leading indentation stays. "  x \r\n\r\n" becomes "  x".
QString TrimRightLineEnds(const QString &s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].unicode() <= 32)
        --end;
    return s.left(end);
}

// The lines of a multi-line text field (CR LF, LF or CR end a line; a final line end adds no line).
QStringList SplitTextLines(const QString &text)
{
    QString t = text;
    // CR LF must be replaced before the single CR, or each pair would count as two line ends.
    // "a\r\nb\r" becomes "a\nb\n", splits into "a", "b" and an empty string, and the last one is
    // dropped below. An empty text gives an empty list.
    t.replace(kCrLf, QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Also true for the template itself, because TScript derives from TBlockInfo.
bool IsBlock(const TElement *e)
{
    return dynamic_cast<const TBlockInfo *>(e) != nullptr;
}

// Comment lines of a note-like text at level L: one line becomes Label + " " + line; several lines get a
// first line Label alone. Then one more empty line. Nothing for a text that is blank.
QString NoteLines(const QString &level, const QString &text, const QString &label)
{
    // Trimming first means that a text which passes the next test has at least one line, which
    // lines.first() below relies on.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QStringList lines = SplitTextLines(trimmed);
    QString out;
    if (label.isEmpty()) {
        for (const QString &line : lines)
            out += sf::WriteComment(level, NormalizeSpaces(line));
    } else if (lines.size() == 1) {
        out += sf::WriteComment(level, NormalizeSpaces(label + QLatin1Char(' ') + lines.first()));
    } else {
        out += sf::WriteComment(level, label);
        for (const QString &line : lines)
            out += sf::WriteComment(level, NormalizeSpaces(line));
    }
    out += kCrLf;
    return out;
}

// `AddNotesToUpdateScript`.
TScriptProcessingResult AddNotes(TElement *e, const QString &level, QString &out, QString &ErrorDesc)
{
    ErrorDesc.clear();
    out.clear();
    // Must be tested before TBlockInfo, which a TScript also is. The template's name and
    // description are left out here because CreateUpdateScript puts them into the head; only its
    // note is written in the body.
    if (dynamic_cast<TScript *>(e)) {
        out = NoteLines(level, e->Note, QString());
        return sprOK;
    }
    if (auto *block = dynamic_cast<TBlockInfo *>(e)) {
        const QString name = NormalizeSpaces(block->Name);
        if (!name.isEmpty())
            out += sf::WriteComment(level, QString::fromLatin1(TBlockInfo::GetTagName()) +
                                               QStringLiteral(": ") + name) +
                   kCrLf;
        out += NoteLines(level, block->Description, QStringLiteral("Description:"));
    }
    out += NoteLines(level, e->Note, QStringLiteral("Note:"));
    return sprOK;
}

// `AddConditionsToUpdateScript`.
TScriptProcessingResult AddConditions(TElement *e, const TSrcDirInfo &srcDir, const QString &level,
                                      QString &out, QString &ErrorDesc)
{
    ErrorDesc.clear();
    out.clear();
    // An ELSE branch needs a previous sibling with conditions. So ELSE IF branches can follow one
    // another, but nothing can follow a plain ELSE in the same chain. GenerateElement calls
    // IsValid, not CheckSettings, so the ELSE rule is enforced here.
    if (e->ElsePrevElement) {
        TElement *prev = e->GetPrevSibling();
        if (!prev) {
            ErrorDesc = QString::fromLatin1(SElemElseNoPrevious);
            return sprScriptError;
        }
        if (!prev->HaveCondition()) {
            ErrorDesc = QString::fromLatin1(SElemElseNoCondition);
            return sprScriptError;
        }
    }
    // Without conditions there is either a lone ELSE line or nothing. An empty out matters to the
    // caller: it means that the content is not indented and that no chain is opened.
    if (!e->HaveCondition()) {
        if (e->ElsePrevElement) {
            out = level + QString(sf::kElse) + kCrLf;
            AddDisplayEntry(e, level + BoldKeyword(QString(sf::kElse)));
        }
        return sprOK;
    }
    const TConditions *conditions = e->Conditions.get();
    // An IF starts with an empty line, while an ELSE IF follows directly on the branch before it.
    // The text is built apart and handed over only at the end, so a failing condition leaves out
    // empty.
    QString text = e->ElsePrevElement ? level + QString(sf::kElseIf) + QLatin1Char(' ')
                                      : kCrLf + level + QString(sf::kIf) + QLatin1Char(' ');
    for (int i = 0; i < conditions->Count(); ++i) {
        // For the first condition the leader serves only the display entry, as its keyword is
        // already in the text. Later conditions write their binding keyword into both, each on a
        // line of its own.
        QString leader = e->ElsePrevElement ? QString(sf::kElseIf) : QString(sf::kIf);
        if (i > 0) {
            switch (conditions->Binding()) {
            case cbdAND:
                leader = QString(sf::kAnd);
                break;
            case cbdOR:
                leader = QString(sf::kOr);
                break;
            default:
                ErrorDesc =
                    QString::fromLatin1(SGenUnknownBinding) + QString::number(int(conditions->Binding()));
                return sprScriptError;
            }
            text += level + leader + QLatin1Char(' ');
        }
        QString expression, error;
        // The two kinds of failure are kept apart because GenerateElement may skip an element
        // whose condition can't be evaluated, while an invalid condition fails the whole run.
        switch (conditions->GetItem(i)->GetUpdateScriptExpression(e, srcDir, expression, error)) {
        case sgerOK:
            break;
        case sgerCantEval:
            ErrorDesc = error;
            return sprCantEvalCondition;
        default:
            ErrorDesc = error;
            return sprInvalidCondition;
        }
        text += expression + kCrLf;
        AddDisplayEntry(e, level + BoldKeyword(leader) + QLatin1Char(' ') + DisplayText(expression));
    }
    out = text;
    return sprOK;
}

// `TCmdCreateDir.AddContentToUpdateScript`.
TScriptProcessingResult AddCreateDirContent(TCmdCreateDir *e, const QString &level, TDescriptorText &out)
{
    const QString path = sf::DottedFolder(e->TargetPath.trimmed());
    out.Append(sf::WriteCreateDirBlock(level, path));
    AddDisplayEntry(e, level + BoldKeyword(QStringLiteral("[CREATEDIR]")) + QLatin1Char(' ') +
                           DisplayText(path));
    return sprOK;
}

// `AddENDIFToUpdateScriptOutput`: the display entry goes to the element, or for a container to its last
// descendant.
void AddEndIfDisplay(TElement *e, const QString &level)
{
    // Goes down through the last children until it meets a command or an empty container, so that
    // the closing keyword is shown below the last line of the branch. For a block whose last child
    // is a block ending in a copy command, the entry goes to that command.
    while (auto *container = dynamic_cast<TElements *>(e)) {
        if (container->Count() == 0)
            break;
        e = container->GetItem(container->Count() - 1);
    }
    AddDisplayEntry(e, level + BoldKeyword(QString(sf::kEndIf)));
}

// `TBlockInfo.AddContentToUpdateScript` (also the template's). The children write straight into the
// text after the container's own lines; the container's offsets count from where its content begins.
TScriptProcessingResult AddContainerContent(TElements *container, TGenerationRun &run,
                                            const TSrcDirInfo &srcDir, const QString &level,
                                            TDescriptorText &text, QString &ErrorDesc,
                                            TElement *&ErrorInElement)
{
    // ScriptLength values are relative to this point; base must be added again before they are
    // used to truncate the text.
    const qsizetype base = text.Size();
    bool separator = false;
    for (int i = 0; i < container->Count(); ++i) {
        TElement *child = container->GetItem(i);
        // Records the position before the separator, together with whether one was due. Cutting
        // back to this child therefore removes its separator too, and AddSep tells whether the
        // next child needs it again.
        child->ProcessingInfo.ScriptLength = int(text.Size() - base);
        child->ProcessingInfo.AddSep = separator;
        if (separator)
            text.Append(kCrLf);
        separator = false;

        const qsizetype childStart = text.Size();
        // On failure the loop stops at once, with ErrorDesc and ErrorInElement as the child left
        // them. The text written so far is cut by the GenerateElement call that handles this
        // container.
        const TScriptProcessingResult r =
            GenerateElement(child, run, srcDir, level, text, ErrorDesc, ErrorInElement);
        if (r != sprOK)
            return r;
        // A child that wrote nothing leaves the separator put in front of it in the text, so the
        // next child must not add another. With A written, B empty and C written, there is one
        // empty line between A and C.
        separator = text.Size() != childStart;

        TElement *next = child->GetNextSibling();
        // A chain ends where the next sibling is no ELSE branch, provided this child belongs to a
        // chain: it wrote condition lines or is itself an ELSE. A skipped ELSE branch wrote none
        // but still has to close the chain opened before it.
        const bool chainEnds = (!next || !next->ElsePrevElement) &&
                               (!child->ProcessingInfo.EmptyConditions || child->ElsePrevElement);
        if (!chainEnds)
            continue;
        // Close the IF chain that ends with this child: drop its empty trailing ELSE branches, and the
        // whole chain when nothing in it has content.
        int j = i;
        int firstDropped = -1;
        // Only trailing empty branches can go. An empty branch before one with content has to
        // stay, since its condition keeps the later branches from running. For IF with content,
        // ELSE IF empty, ELSE empty, i is 2: members 2 and 1 are dropped, j stops at 0 and
        // firstDropped is 1, so the text is cut where the ELSE IF began and then closed.
        while (j > 0 && container->GetItem(j)->ElsePrevElement &&
               container->GetItem(j)->ProcessingInfo.EmptyContent) {
            TElement *member = container->GetItem(j);
            member->ProcessingOutput.clear();
            member->ProcessingNote.clear();
            firstDropped = j;
            --j;
        }
        TElement *head = container->GetItem(j);
        bool chainDropped = false;
        // j now stands on the last branch that was not dropped. If that is the IF itself and it is
        // empty too, nothing of the chain remains and no closing line may be written.
        if (!head->ElsePrevElement && head->ProcessingInfo.EmptyContent &&
            !child->ProcessingInfo.EmptyConditions) {
            head->ProcessingOutput.clear();
            head->ProcessingNote.clear();
            firstDropped = j;
            chainDropped = true;
        }
        if (firstDropped >= 0) {
            const TElement *first = container->GetItem(firstDropped);
            text.Truncate(base + first->ProcessingInfo.ScriptLength);
            // Restores the state from before the dropped part. If a command ended at 100 and the
            // chain began there with its separator, the text returns to 100 and the separator is
            // due again for the next child.
            separator = first->ProcessingInfo.AddSep;
        }
        if (!chainDropped) {
            text.Append(level + QString(sf::kEndIf) + kCrLf);
            AddEndIfDisplay(child, level);
            separator = true;
        }
    }
    return sprOK;
}

// Appends the element's content to out.
TScriptProcessingResult AddContent(TElement *e, TGenerationRun &run, const TSrcDirInfo &srcDir,
                                   const QString &level, TDescriptorText &out, QString &ErrorDesc,
                                   TElement *&ErrorInElement)
{
    if (auto *copy = dynamic_cast<TCmdCopyFile *>(e))
        return AddCopyFileContent(copy, run, srcDir, level, out, ErrorDesc);
    if (auto *dir = dynamic_cast<TCmdCreateDir *>(e))
        return AddCreateDirContent(dir, level, out);
    if (auto *container = dynamic_cast<TElements *>(e))
        return AddContainerContent(container, run, srcDir, level, out, ErrorDesc, ErrorInElement);
    ErrorDesc = QString::fromLatin1(SGenNotImplemented);
    return sprNotImplemented;
}

// `InitSrcDirSubst` of blocks: their direct children that are not blocks probe in order; a block holding
// only blocks asks them in order.
bool BlockInitSrcDirSubst(TBlockInfo *block, TSrcDirInfo &srcDir)
{
    // Commands directly in the block decide alone: once there is one, even a create-directory
    // command that can't probe, nested blocks are not asked. The first copy command that succeeds
    // ends the search.
    bool hasCommands = false;
    for (int i = 0; i < block->Count(); ++i) {
        TElement *child = block->GetItem(i);
        if (IsBlock(child))
            continue;
        hasCommands = true;
        if (auto *copy = dynamic_cast<TCmdCopyFile *>(child); copy && CopyFileInitSrcDirSubst(copy, srcDir))
            return true;
    }
    if (hasCommands)
        return false;
    for (int i = 0; i < block->Count(); ++i) {
        // The cast holds because this loop is reached only when every child is a block.
        if (BlockInitSrcDirSubst(static_cast<TBlockInfo *>(block->GetItem(i)), srcDir))
            return true;
    }
    return false;
}

// The template itself never probes, so it is tested before the block case that would also match
// it. Each block or copy command below it probes for itself when its turn comes.
bool InitSrcDirSubstOf(TElement *e, TSrcDirInfo &srcDir)
{
    if (dynamic_cast<TScript *>(e))
        return false;
    if (auto *block = dynamic_cast<TBlockInfo *>(e))
        return BlockInitSrcDirSubst(block, srcDir);
    if (auto *copy = dynamic_cast<TCmdCopyFile *>(e))
        return CopyFileInitSrcDirSubst(copy, srcDir);
    return false;
}

QString NewUpdateID()
{
    // Id128 gives the 32 hexadecimal digits without braces or hyphens.
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return QString();
    return QString::fromLatin1(id.toByteArray(QUuid::Id128)).toUpper();
}

} // namespace

// Entries are joined by CR LF with none after the last, so a single entry stays one line.
void AddDisplayEntry(TElement *Element, const QString &Entry)
{
    if (!Element->ProcessingOutput.isEmpty())
        Element->ProcessingOutput += kCrLf;
    Element->ProcessingOutput += Entry;
}

// In the display text a backslash begins a formatting code, as in BoldKeyword, so those in paths
// and expressions go through DoubleChar first.
QString DisplayText(const QString &Text)
{
    return DoubleChar(Text, QLatin1Char('\\'));
}

// The keyword goes in unescaped, so it must contain no backslash.
QString BoldKeyword(const QString &Keyword)
{
    return QStringLiteral("\\b1") + Keyword + QStringLiteral("\\b0");
}

// Generates one element with its subtree. SrcDir is taken by value: a substitution made here
// reaches the element's conditions and its descendants, but not its siblings. Any result other
// than sprOK means that nothing of the element is left in UpdateScript. The return value steers
// the walk, while ProcessingResult is what the element shows; the two differ for disabled and
// skipped elements, which return sprOK.
TScriptProcessingResult GenerateElement(TElement *Element, TGenerationRun &Run, TSrcDirInfo SrcDir,
                                        const QString &Level, TDescriptorText &UpdateScript,
                                        QString &ErrorDesc, TElement *&ErrorInElement)
{
    TElement *e = Element;
    // Each nested call sets this to its own element, so after a failure it names the innermost
    // element that failed.
    ErrorInElement = e;
    ErrorDesc.clear();
    e->ProcessingResult = sprUnknown;
    e->ProcessingDesc.clear();
    e->ProcessingNote.clear();
    e->ProcessingError.clear();
    e->ProcessingOutput.clear();
    // Both flags stay true on every early way out; AddContainerContent reads them to decide how a
    // chain is closed.
    e->ProcessingInfo.EmptyConditions = true;
    e->ProcessingInfo.EmptyContent = true;

    TScriptProcessingResult result = sprOK;
    // The element writes its conditions, notes and content in place; whatever it must not leave is cut
    // back to here.
    const qsizetype start = UpdateScript.Size();
    // What gets added to CreatedDirs under a condition or an ELSE is taken out again afterwards,
    // because elements after the branch can't count on something that may not have run.
    const qsizetype createdCount = Run.CreatedDirs.size();
    const bool scoped = e->HaveCondition() || e->ElsePrevElement;
    try {
        QString error;
        if (!e->IsValid(error)) {
            ErrorDesc = error;
            result = sprScriptError;
        } else {
            // Has to come before AddConditions, whose expressions are built with the source folder
            // as well.
            InitSrcDirSubstOf(e, SrcDir);
            QString conditions, notes;
            bool contentEmpty = true;
            result = AddConditions(e, SrcDir, Level, conditions, error);
            const bool conditionsFailed = result != sprOK;
            if (conditionsFailed) {
                e->ProcessingResult = result;
                e->ProcessingDesc = error;
                ErrorDesc = error;
            } else {
                const QString contentLevel = conditions.isEmpty() ? Level : Level + kIndent;
                UpdateScript.Append(conditions);
                // The condition lines of a disabled element are already in the text and the result
                // stays sprOK, so later ELSE branches keep their meaning. The container then sees
                // empty content and drops the branch if it can.
                if (!e->EnabledContent) {
                    e->ProcessingResult = sprDisabled;
                    e->ProcessingDesc = QString::fromLatin1(SGenDisabled);
                } else {
                    result = AddNotes(e, contentLevel, notes, ErrorDesc);
                    if (result == sprOK) {
                        UpdateScript.Append(notes);
                        const qsizetype contentStart = UpdateScript.Size();
                        result =
                            AddContent(e, Run, SrcDir, contentLevel, UpdateScript, ErrorDesc, ErrorInElement);
                        // Measured from after the notes: a note alone does not count as content.
                        contentEmpty = UpdateScript.Size() == contentStart;
                    }
                }
            }
            if (scoped)
                Run.CreatedDirs.resize(createdCount);
            // Only the element's own conditions can skip it; a failure that comes up from its content
            // has already been judged where it arose.
            if (result == sprCantEvalCondition && conditionsFailed) {
                // Skipping is possible only if no ELSE depends on this element. With an ELSE next,
                // that branch would lose its condition, so the failure stands and goes up to the
                // caller.
                TElement *next = e->GetNextSibling();
                if (!next || !next->ElsePrevElement) {
                    // Skipped: nothing of the element is written.
                    UpdateScript.Truncate(start);
                    ErrorInElement = e;
                    e->ProcessingResult = sprCantEvalCondition;
                    e->ProcessingDesc = ErrorDesc;
                    ErrorDesc.clear();
                    return sprOK;
                }
            }
            if (result != sprOK) {
                UpdateScript.Truncate(start);
            } else {
                // Condition lines are kept even without content, since only the container can tell
                // whether the chain needs them. With neither, the notes written above are cut off
                // again, so an unconditional block without content leaves no trace.
                if (!conditions.isEmpty() || !contentEmpty) {
                    e->ProcessingInfo.EmptyContent = contentEmpty;
                    e->ProcessingInfo.EmptyConditions = conditions.isEmpty();
                    // AddContent may have put a note of its own here. The template's note goes
                    // first, then an empty line, then the content's note.
                    const QString contentNote = e->ProcessingNote;
                    const QString noteText = TrimRightLineEnds(notes);
                    if (contentNote.isEmpty())
                        e->ProcessingNote = noteText;
                    else if (noteText.isEmpty())
                        e->ProcessingNote = contentNote;
                    else
                        e->ProcessingNote = noteText + kCrLf + kCrLf + contentNote;
                } else {
                    UpdateScript.Truncate(start);
                    e->ProcessingOutput.clear();
                    e->ProcessingNote.clear();
                }
            }
        }
    } catch (const std::exception &ex) {
        UpdateScript.Truncate(start);
        if (scoped)
            Run.CreatedDirs.resize(createdCount);
        // The innermost call catches the exception, so the element at hand is the one whose work
        // threw. It has to be set again because children finished earlier may have left their own
        // names here; outer calls see only an ordinary sprException result.
        ErrorInElement = e;
        ErrorDesc = ExceptionText(ex);
        result = sprException;
    }
    // Only the failing element gets the error text; the containers around it receive just the
    // result. A description equal to the error is emptied so that the message does not appear
    // twice.
    if (result != sprOK && ErrorInElement == e) {
        e->ProcessingError = ErrorDesc;
        if (e->ProcessingDesc == e->ProcessingError)
            e->ProcessingDesc.clear();
    }
    // Keeps a result set on the way, such as sprDisabled, which the plain sprOK would otherwise
    // overwrite.
    if (e->ProcessingResult == sprUnknown)
        e->ProcessingResult = result;
    return result;
}

// An empty ADstDir asks for a check only: one walk without a payload store, in which Threads plays
// no part. On failure UpdateScript is empty, and ErrorInElement names the element concerned or the
// template.
TScriptProcessingResult CreateUpdateScript(TScript &Script, const QString &ATemplateFileName,
                                           const TSrcDirInfo &ASrcDir, const QString &ADstDir,
                                           const QString &ALevel, TDescriptorText &UpdateScript,
                                           QString &ErrorDesc, TElement *&ErrorInElement, int Threads,
                                           TGenerationTimes *Times)
{
    QElapsedTimer clock;
    clock.start();
    // Stores the seconds since the previous lap and restarts the clock, even for a null slot, so
    // each time covers its own phase only.
    const auto lap = [&clock](double *slot) {
        if (slot)
            *slot = double(clock.nsecsElapsed()) / 1e9;
        clock.restart();
    };
    ErrorInElement = &Script;
    ErrorDesc.clear();
    Script.ClearProcessingInfo();
    UpdateScript.Clear();
    if (ASrcDir.Name.isEmpty())
        return sprError;

    std::unique_ptr<TPayloadStore> store;
    if (!ADstDir.isEmpty()) {
        QDir out(ADstDir);
        // Creates the folder when it is missing. It must then be empty, hidden and system entries
        // included, before a store is set up in it.
        if (!out.mkpath(QStringLiteral("."))) {
            ErrorDesc = QString::fromLatin1(SGenCantCreateOutput);
            return sprCantCreateStoreFolder;
        }
        if (!out.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty()) {
            ErrorDesc = QString::fromLatin1(SGenOutputNotEmpty);
            return sprCantCreateStoreFolder;
        }
        store = std::make_unique<TPayloadStore>(out.absolutePath());
    }
    sf::TDescriptorInfo info;
    info.UpdateID = NewUpdateID();
    info.Name = Script.Name;
    info.TemplateID = Script.ID;
    info.TemplateFile = ATemplateFileName;
    // Without its trailing delimiter, in either of the two forms a folder may arrive in.
    QString sourceFolder = ASrcDir.Name;
    // Affects only the folder named in the head; the walks get ASrcDir unchanged. "C:\src\\"
    // becomes "C:\src", and the size test keeps a lone "/".
    while (sourceFolder.size() > 1 && (sourceFolder.endsWith(u'\\') || sourceFolder.endsWith(u'/')))
        sourceFolder.chop(1);
    info.SourceFolder = sourceFolder;
    QStringList description;
    const QString trimmedDescription = Script.Description.trimmed();
    if (!trimmedDescription.isEmpty()) {
        for (const QString &line : SplitTextLines(trimmedDescription))
            description << NormalizeSpaces(line);
    }

    TGenerationRun run;
    run.Store = store.get();
    // The body is written straight into UpdateScript; the head goes in front of it at the end.
    TDescriptorText &body = UpdateScript;
    TScriptProcessingResult result;
    if (!store) {
        run.Walk = TGenerationRun::gwCheck;
        result = GenerateElement(&Script, run, ASrcDir, ALevel, body, ErrorDesc, ErrorInElement);
        lap(Times ? &Times->PlanWalk : nullptr);
    } else {
        // First walk: names, folders and jobs; its text is thrown away, so only its size is kept. Then
        // the jobs run. The second walk writes the text with the results, exactly as a walk that stored
        // every file in turn would have.
        run.Walk = TGenerationRun::gwPlan;
        TDescriptorText planned(TDescriptorText::dtmCount);
        // This result is overwritten by that of the second walk, which is the one that counts.
        result = GenerateElement(&Script, run, ASrcDir, ALevel, planned, ErrorDesc, ErrorInElement);
        // What the first walk left in the elements and the names it took are not needed while the jobs run.
        Script.ClearProcessingInfo();
        store->RestartWalk();
        lap(Times ? &Times->PlanWalk : nullptr);
        store->RunJobs(Threads, QString::fromLatin1(SGenArchiveCommentPrefix) + GetAppFileVersion());
        lap(Times ? &Times->Payloads : nullptr);
        // A fresh run also empties CreatedDirs; otherwise the second walk would start with the
        // folders of the first.
        run = TGenerationRun();
        run.Walk = TGenerationRun::gwReplay;
        run.Store = store.get();
        ErrorDesc.clear();
        // The text of the second walk differs from the first one's by the sizes and hashes of the
        // payloads (at most 19 digits and 88 Base64 characters each, two of both per file); room for it
        // and the head is made at once, so that the text is never copied on its way.
        info.TimeStamp = FormatTimestamp(QDateTime::currentDateTime());
        // The margin is 38 + 176 = 214 characters per job, so 10 jobs add 2140. The head is built
        // here only for its size.
        body.Reserve(planned.Size() + qsizetype(store->JobCount()) * (2 * 19 + 2 * 88) +
                     sf::WriteDescriptorHead(info, description).size());
        result = GenerateElement(&Script, run, ASrcDir, ALevel, body, ErrorDesc, ErrorInElement);
        lap(Times ? &Times->ReplayWalk : nullptr);
    }
    // Done on success and failure alike. run still holds the plain pointer, so no walk may follow.
    store.reset();
    if (result != sprOK) {
        UpdateScript.Clear();
        return result;
    }

    // A successful walk leaves the last element it visited here, so the template is put back
    // before an empty result is reported against it.
    ErrorInElement = &Script;
    if (body.IsEmpty()) {
        ErrorDesc = QString::fromLatin1(SGenEmptyScript);
        return sprEmptyScript;
    }
    // Taken again so that the head carries the time when the generation ended, not the one used to
    // estimate the size.
    info.TimeStamp = FormatTimestamp(QDateTime::currentDateTime());
    UpdateScript.Prepend(sf::WriteDescriptorHead(info, description));
    return sprOK;
}

// The same run with the result as a QString, which is replaced on failure too.
TScriptProcessingResult CreateUpdateScript(TScript &Script, const QString &ATemplateFileName,
                                           const TSrcDirInfo &ASrcDir, const QString &ADstDir,
                                           const QString &ALevel, QString &UpdateScript, QString &ErrorDesc,
                                           TElement *&ErrorInElement, int Threads, TGenerationTimes *Times)
{
    TDescriptorText text;
    const TScriptProcessingResult result = CreateUpdateScript(
        Script, ATemplateFileName, ASrcDir, ADstDir, ALevel, text, ErrorDesc, ErrorInElement, Threads, Times);
    UpdateScript = text.TakeText();
    return result;
}
