/*
 * Builds small trees of script, block and command elements and checks who owns a child, how it
 * finds its neighbours, and what validation, descriptions and dumps report. Two helpers append a
 * child to a container and hand back a raw pointer, so a test can go on editing a child that the
 * container already holds. Such a pointer lasts only as long as the container, or as the
 * unique_ptr that Delete or SetItem returns. Error texts are compared literally in many places, so
 * rewording a message in the engine means changing it here too.
 */
#include "script/ScriptUtils.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// The parent is used twice: the constructor only records it as Parent, and Add is what puts the
// element in the list. The raw pointer has to be taken before the move, because element is null
// afterwards.
template <class T>
T *AddTo(TElements &Parent)
{
    auto element = std::make_unique<T>(&Parent);
    T *raw = element.get();
    Parent.Add(std::move(element));
    return raw;
}

// Both target fields may stay empty. The description then shows the root folder and the source's
// own file name, so "bin\app.exe" is shown as going to ".\app.exe".
TCmdCopyFile *Copy(TElements &Parent, const QString &Source, const QString &TargetPath = {},
                   const QString &TargetName = {})
{
    auto *cmd = AddTo<TCmdCopyFile>(Parent);
    cmd->SourceFullName = Source;
    cmd->TargetPath = TargetPath;
    cmd->TargetFileName = TargetName;
    return cmd;
}

TEST(TemplateElements, ElementCreatedWithParentIsNotAChildUntilAdded)
{
    TScript script;
    // Declared after script, so it is destroyed first and its Parent pointer never outlives the
    // script.
    auto loose = std::make_unique<TCmdCreateDir>(&script);
    EXPECT_EQ(loose->Parent, &script);
    EXPECT_EQ(script.Count(), 0);
    // Parent alone does not give a position. The index is -1 as long as the parent's list does not
    // hold the element, and IsFirst is false for the same reason.
    EXPECT_EQ(loose->GetParentIndex(), -1);
    EXPECT_FALSE(loose->IsFirst());
    script.Clear(); // frees nothing it does not hold
    EXPECT_EQ(loose->TargetPath, QString());
}

TEST(TemplateElements, DeleteHandsTheChildBackAlive)
{
    auto script = std::make_unique<TScript>();
    auto *block = AddTo<TBlockInfo>(*script);
    Copy(*block, u"a.txt"_qs);
    // Delete unlinks the child and passes its ownership to the caller. Dropping the result would
    // destroy the block together with its copy command.
    std::unique_ptr<TElement> taken = script->Delete(0);
    // The old container goes away before the checks, so they pass only if the block and its own
    // child no longer depend on it.
    script.reset();
    ASSERT_EQ(taken.get(), block);
    EXPECT_EQ(block->Count(), 1);
    EXPECT_EQ(block->GetItem(0)->Parent, block);
}

TEST(TemplateElements, UnlinkedElementsForgetTheirOldContainer)
{
    // An ELSE element taken out of its list and kept after the list is gone must not look for its old
    // neighbours there.
    auto script = std::make_unique<TScript>();
    auto *first = Copy(*script, u"a.txt"_qs);
    // Gives the ELSE element below a previous element with a condition, which its check needs to
    // succeed while it is still linked.
    first->AddCondition(std::make_unique<TConditionIsServer>(false));
    auto *second = Copy(*script, u"b.txt"_qs);
    second->ElsePrevElement = true;
    AddTo<TCmdCreateDir>(*script)->TargetPath = u"dir"_qs;
    QString error;
    ASSERT_TRUE(second->CheckSettings(error)) << error.toStdString();
    std::unique_ptr<TElement> taken = script->Delete(1);
    // Delete(1) has moved the directory element from index 2 to index 1, so this call replaces
    // that element and hands it back. Both ways of leaving a list are covered: removal and
    // replacement.
    std::unique_ptr<TElement> replaced = script->SetItem(1, std::make_unique<TCmdCreateDir>(nullptr));
    script.reset();
    for (TElement *element : {taken.get(), replaced.get()}) {
        EXPECT_EQ(element->Parent, nullptr);
        EXPECT_EQ(element->GetParentIndex(), -1);
        EXPECT_EQ(element->GetPrevSibling(), nullptr);
        EXPECT_FALSE(element->IsFirst());
    }
    // The same element passed this check while it was linked. With no parent it has no previous
    // sibling, so the ELSE rule now fails, and it does so without reaching into the destroyed
    // script.
    EXPECT_FALSE(taken->CheckSettings(error));
    EXPECT_EQ(error, QString::fromLatin1(SElemElseNoPrevious));
}

TEST(TemplateElements, SiblingsAndPositions)
{
    TScript script;
    auto *a = Copy(script, u"a"_qs);
    auto *b = AddTo<TCmdCreateDir>(script);
    auto *c = AddTo<TBlockInfo>(script);
    EXPECT_TRUE(a->IsFirst());
    EXPECT_FALSE(a->IsLast());
    EXPECT_TRUE(c->IsLast());
    EXPECT_EQ(a->GetPrevSibling(), nullptr);
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(c->GetNextSibling(), nullptr);
    EXPECT_EQ(b->GetParentIndex(), 1);
    // Swaps two positions and moves nothing else: a, b, c becomes c, b, a. The index of a changes
    // from 0 to 2 although a itself was not touched, so an index must not be kept across such a
    // call.
    script.Exchange(0, 2);
    EXPECT_EQ(script.GetItem(0), c);
    EXPECT_EQ(a->GetParentIndex(), 2);
    auto *inner = Copy(*c, u"x"_qs);
    // IsParentOf looks through all levels: inner is a grandchild of the script. It is also strict,
    // so an element is not its own parent, and null or a sibling gives false.
    EXPECT_TRUE(script.IsParentOf(inner));
    EXPECT_TRUE(c->IsParentOf(inner));
    EXPECT_FALSE(c->IsParentOf(c));
    EXPECT_FALSE(c->IsParentOf(nullptr));
    EXPECT_FALSE(c->IsParentOf(a));
    std::unique_ptr<TElement> old = script.SetItem(1, std::make_unique<TCmdCreateDir>(nullptr));
    EXPECT_EQ(old.get(), b);
    // The new element was built with a null parent, so SetItem itself has to link it to the
    // script.
    EXPECT_EQ(script.GetItem(1)->Parent, &script);
}

TEST(TemplateElements, SelectionCountsAndDeletesWholeSubtrees)
{
    TScript script;
    auto *block = AddTo<TBlockInfo>(script);
    for (int i = 0; i < 3; ++i)
        Copy(*block, u"f"_qs)->Selected = true;
    block->Selected = true;
    auto *other = AddTo<TBlockInfo>(script);
    Copy(*other, u"g"_qs)->Selected = true;
    Copy(*other, u"h"_qs);
    // Both counts cover the whole subtree but not the script itself. Selected are the block, its
    // three files and "g", which makes 5; in total there are two blocks, three files and two
    // files, which makes 7.
    EXPECT_EQ(script.SelectedChilds(), 5);
    EXPECT_EQ(script.TotalChilds(), 7);
    // The first block goes with everything below it, while the unselected second block stays and
    // loses only "g". What remains is that block and "h", hence the total of 2 below.
    script.DeleteSelected();
    EXPECT_EQ(script.Count(), 1);
    EXPECT_EQ(script.GetItem(0), other);
    EXPECT_EQ(other->Count(), 1);
    EXPECT_EQ(script.TotalChilds(), 2);
    // The mark is set one level down, so UnselectAll has to descend into blocks to bring the count
    // to 0.
    other->GetItem(0)->Selected = true;
    script.UnselectAll();
    EXPECT_EQ(script.SelectedChilds(), 0);
}

TEST(TemplateElements, ClearResetsWhatEachLevelOwns)
{
    TScript script;
    script.ID = u"ABC"_qs;
    script.Name = u"n"_qs;
    script.Description = u"d"_qs;
    script.Note = u"note"_qs;
    script.DispExpanded = false;
    script.EnabledContent = false;
    // Creates a condition list without any condition in it. Clear must drop the list object too,
    // not just empty it.
    script.InitConditions(cbdOR);
    Copy(script, u"a"_qs);
    script.Clear();
    EXPECT_TRUE(script.ID.isEmpty() && script.Name.isEmpty() && script.Description.isEmpty() &&
                script.Note.isEmpty());
    EXPECT_TRUE(script.DispExpanded);
    EXPECT_FALSE(script.EnabledContent); // not touched
    EXPECT_FALSE(script.Conditions);
    EXPECT_EQ(script.Count(), 0);
}

TEST(TemplateElements, ProcessingInfoIsResetBelowTheContainer)
{
    TScript script;
    script.ProcessingResult = sprOK;
    auto *block = AddTo<TBlockInfo>(script);
    auto *cmd = Copy(*block, u"a"_qs);
    // The casts give both entries one type; a braced list of two different pointer types could not
    // be used in a range-based for.
    for (TElement *e : {static_cast<TElement *>(block), static_cast<TElement *>(cmd)}) {
        e->ProcessingResult = sprError;
        e->ProcessingDesc = e->ProcessingNote = e->ProcessingError = e->ProcessingOutput = u"x"_qs;
    }
    script.ClearProcessingInfo();
    // The script keeps its own result, since the reset starts with its children. It does reach
    // every depth: the block is one level down and the command two.
    EXPECT_EQ(script.ProcessingResult, sprOK);
    for (TElement *e : {static_cast<TElement *>(block), static_cast<TElement *>(cmd)}) {
        EXPECT_EQ(e->ProcessingResult, sprUnknown);
        EXPECT_TRUE(e->ProcessingDesc.isEmpty() && e->ProcessingNote.isEmpty() &&
                    e->ProcessingError.isEmpty() && e->ProcessingOutput.isEmpty());
    }
}

TEST(TemplateElements, ConditionListOwnership)
{
    TCmdCreateDir cmd(nullptr);
    // A null condition is refused with -1 and creates no list. The first real condition creates
    // the list on demand and gets index 0.
    EXPECT_EQ(cmd.AddCondition(nullptr), -1);
    EXPECT_FALSE(cmd.Conditions);
    EXPECT_EQ(cmd.AddCondition(std::make_unique<TConditionIsServer>()), 0);
    EXPECT_TRUE(cmd.HaveCondition());
    TConditions source;
    source.SetBinding(cbdOR);
    source.Add(std::make_unique<TConditionOSPlatform>(false, u"="_qs, u"x64"_qs));
    source.Add(std::make_unique<TConditionIsNotebook>(true));
    // Replaces the existing list instead of adding to it: one condition was there and two are
    // copied, and the count is 2, not 3. The conditions are cloned, because source goes on owning
    // its own.
    cmd.CopyConditions(&source);
    ASSERT_EQ(cmd.Conditions->Count(), 2);
    EXPECT_EQ(cmd.Conditions->Binding(), cbdOR);
    EXPECT_NE(cmd.Conditions->GetItem(0), source.GetItem(0));
    TConditions empty;
    empty.SetBinding(cbdOR);
    // Copying from an empty list removes the target's list altogether, so the OR binding of the
    // source is not kept either.
    cmd.CopyConditions(&empty);
    EXPECT_FALSE(cmd.Conditions);
    EXPECT_FALSE(cmd.HaveCondition());
    cmd.InitConditions(cbdOR);
    EXPECT_FALSE(cmd.HaveCondition()); // a list, but no condition
    // Null works like an empty source: the list made two lines above is dropped.
    cmd.CopyConditions(nullptr);
    EXPECT_FALSE(cmd.Conditions);
}

TEST(TemplateElements, Descriptions)
{
    TScript script;
    EXPECT_EQ(Copy(script, u"bin\\app.exe"_qs)->GetTextDescription(), u"Copy bin\\app.exe -> .\\app.exe"_qs);
    EXPECT_EQ(Copy(script, u"bin\\app.exe"_qs, u"\\data"_qs, u"x.cfg"_qs)->GetTextDescription(),
              u"Copy bin\\app.exe -> .\\data\\x.cfg"_qs);
    // A mask has no single target name, so it is repeated after the folder. The slashes are evened
    // out as well: "\data" above and ".\bin\" here both come out as ".\folder\" with one
    // separator.
    EXPECT_EQ(Copy(script, u"*.dll"_qs, u".\\bin\\"_qs)->GetTextDescription(),
              u"Copy *.dll -> .\\bin\\*.dll"_qs);
    auto *dir = AddTo<TCmdCreateDir>(script);
    dir->TargetPath = u"logs"_qs;
    EXPECT_EQ(dir->GetTextDescription(), u"Create Directory .\\logs\\"_qs);
    auto *block = AddTo<TBlockInfo>(script);
    block->Name = u"Core"_qs;
    EXPECT_EQ(block->GetTextDescription(), u"Core"_qs);
    block->Description = u"Main files"_qs;
    EXPECT_EQ(block->GetTextDescription(), u"Core (Main files)"_qs);
}

TEST(TemplateElements, DumpListsTheTree)
{
    TScript script;
    script.Name = u"T"_qs;
    auto *block = AddTo<TBlockInfo>(script);
    block->Name = u"B"_qs;
    block->Note = u"bn"_qs;
    Copy(*block, u"a.txt"_qs);
    AddTo<TCmdCreateDir>(*block)->TargetPath = u"logs"_qs;
    QStringList dump;
    script.Dump(dump);
    // The dump goes depth first. Each container writes a rule, its name and its description, even
    // an empty one, then a note line only if it has a note, and then its children. The commands
    // here take one line each, without a rule.
    const QString rule = u"-------------------------------------"_qs;
    EXPECT_EQ(dump,
              (QStringList{rule, u"Name : \tT"_qs, u"Desc : \t"_qs, rule, u"Name : \tB"_qs, u"Desc : \t"_qs,
                           u"-------------------------------------------> Note : \tbn"_qs,
                           u"Name : \ta.txt"_qs, u"CreateDir : \tlogs"_qs}));
}

struct CopyCase
{
    const char16_t *source;
    const char16_t *targetPath;
    const char16_t *targetName;
    // Copied to ParentBlockAdjustSrcByThis. When set, the source must have a folder part and no
    // mask in its file name.
    bool sp;
    const char *message; // nullptr: valid
};

// Some rows break several rules at once and so fix the order of the checks. "C:\x\a.dll" also
// contains a colon but is reported as a drive, and "a\..\b.dll" gets the more exact "\..\"
// message. A source of blanks only counts as not specified.
const CopyCase kCopyCases[] = {
    {u"bin\\app.exe", u"bin", u"", false, nullptr},
    {u"a.dll", u".", u"", false, nullptr},
    {u".\\bin\\*.dll", u"\\bin\\", u"", false, nullptr},
    {u"  ", u"", u"", false, "Source not specified"},
    {u"a\\..\\b.dll", u"", u"", false, "Source path can't contain \\..\\"},
    {u"..\\b.dll", u"", u"", false, "Source path can't start with ..\\"},
    {u"a\\\\b.dll", u"", u"", false, "Source path can't contain \\\\"},
    {u"C:\\x\\a.dll", u"", u"", false, "Source path can't start with drive"},
    {u"\\\\srv\\share\\a.dll", u"", u"", false, "Source path can't contain \\\\"},
    {u"a/../b.dll", u"", u"", false, "Source path can't contain . or .. folder"},
    {u"a\\..", u"", u"", false, "Source path can't contain . or .. folder"},
    {u"a.dll:ads", u"", u"", false, "Source path can't contain :"},
    {u"a\tb.dll", u"", u"", false, "Source path can't contain control characters"},
    {u"a.dll\n", u"", u"", false, "Source path can't contain control characters"},
    {u"//srv/share/a.dll", u"", u"", false, "Source path can't be a network (UNC) path"},
    {u"a.dll", u"..\\up", u"", false, "Target path can't start with ..\\"},
    {u"a.dll", u"x\\..\\y", u"", false, "Target path can't contain \\..\\"},
    {u"a.dll", u"x\\\\y", u"", false, "Target path can't contain \\\\"},
    // The target folder names a place on the client machine: a drive passes, as do other forms that only
    // the update-script check judges.
    {u"a.dll", u"C:\\x", u"", false, nullptr},
    {u"a.dll", u"D:", u"", false, nullptr},
    {u"a.dll", u"x/../../y", u"", false, nullptr},
    {u"a.dll", u"x\r\ny", u"", false, "Target path can't contain control characters"},
    {u"a.dll", u"C:\\x\t", u"", false, "Target path can't contain control characters"},
    {u"a.dll", u"", u"sub\\b.dll", false, "Target file name can't contain \\"},
    {u"a.dll", u"", u"sub/b.dll", false, "Target file name can't contain /"},
    {u"a.dll", u"", u"..", false, "Target file name can't contain . or .. folder"},
    {u"a.dll", u"", u"b.dll:x", false, "Target file name can't contain :"},
    {u"a.dll", u"", u"b\x01.dll", false, "Target file name can't contain control characters"},
    {u"bin\\*.dll", u"", u"", true, "Cannot adjust source path by file name which contains \"*, \"?\""},
    {u".\\app.exe", u"", u"", true, "Cannot adjust source path by file name without path"},
    {u"\\app.exe", u"", u"", true, "Cannot adjust source path by file name without path"},
    {u"Program\\Bin\\app.exe", u"", u"", true, nullptr},
};

TEST(TemplateElements, CopyCommandValidation)
{
    for (const CopyCase &c : kCopyCases) {
        // A new command for each row, so that no field set by an earlier row can influence the
        // result.
        TCmdCopyFile cmd(nullptr);
        cmd.SourceFullName = QString::fromUtf16(c.source);
        cmd.TargetPath = QString::fromUtf16(c.targetPath);
        cmd.TargetFileName = QString::fromUtf16(c.targetName);
        cmd.ParentBlockAdjustSrcByThis = c.sp;
        QString error = u"stale"_qs;
        const bool valid = cmd.IsValid(error);
        // All rows share the same expectations, so the trace is what tells which row failed.
        SCOPED_TRACE(cmd.SourceFullName.toStdString() + " | " + cmd.TargetPath.toStdString() + " | " +
                     cmd.TargetFileName.toStdString());
        EXPECT_EQ(valid, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(error, QString::fromUtf8(c.message));
        }
    }
}

TEST(TemplateElements, CreateDirAndBlockValidation)
{
    TCmdCreateDir dir(nullptr);
    QString error;
    EXPECT_TRUE(dir.IsValid(error)); // an empty path is the application folder
    dir.TargetPath = u"..\\x"_qs;
    EXPECT_FALSE(dir.IsValid(error));
    EXPECT_EQ(error, u"Target path can't start with ..\\"_qs);
    dir.TargetPath = u"C:\\x"_qs;
    EXPECT_TRUE(dir.IsValid(error)) << error.toStdString();
    dir.TargetPath = u"C:\\x\n"_qs;
    EXPECT_FALSE(dir.IsValid(error));
    EXPECT_EQ(error, u"Target path can't contain control characters"_qs);
    // Makes the path valid again, so the failure that follows can only come from the condition, a
    // file test without a file name. Conditions are thus validated along with the element that
    // holds them.
    dir.TargetPath = u"logs"_qs;
    dir.AddCondition(std::make_unique<TConditionFileExists>(false, QString()));
    EXPECT_FALSE(dir.IsValid(error));
    EXPECT_EQ(error, u"FileName not specified"_qs);

    TBlockInfo block(nullptr);
    block.Name = u"a\r\nIF"_qs;
    EXPECT_FALSE(block.IsValid(error));
    EXPECT_EQ(error, QString::fromLatin1(SElemNameLineBreak));
    TScript script;
    script.Name = u"x\ny"_qs;
    EXPECT_FALSE(script.IsValid(error));
}

TEST(TemplateElements, ElseRuleOfCheckSettings)
{
    TScript script;
    auto *first = Copy(script, u"a"_qs);
    auto *second = Copy(script, u"b"_qs);
    // A successful check must empty the text, so callers can reuse one string for several calls.
    QString error = u"stale"_qs;
    EXPECT_TRUE(second->CheckSettings(error));
    EXPECT_TRUE(error.isEmpty());
    first->ElsePrevElement = true;
    EXPECT_FALSE(first->CheckSettings(error));
    EXPECT_EQ(error, u"Element is \"ELSE\", but previous element does not exists"_qs);
    // The previous element exists now but has no condition, so an ELSE after it has nothing to be
    // the alternative to. This gives a different message from a missing previous element.
    second->ElsePrevElement = true;
    EXPECT_FALSE(second->CheckSettings(error));
    EXPECT_EQ(error, u"Element is \"ELSE\", but previous element does not have condition(s)"_qs);
    first->ElsePrevElement = false;
    first->AddCondition(std::make_unique<TConditionIsServer>());
    EXPECT_TRUE(second->CheckSettings(error));
    // An ELSEIF (ELSE with conditions) may be followed by another ELSE.
    second->AddCondition(std::make_unique<TConditionIsNotebook>());
    auto *third = Copy(script, u"c"_qs);
    third->ElsePrevElement = true;
    EXPECT_TRUE(third->CheckSettings(error));
    // IsValid failures come first.
    third->SourceFullName.clear();
    EXPECT_FALSE(third->CheckSettings(error));
    EXPECT_EQ(error, u"Source not specified"_qs);
}

TEST(TemplateElements, ValidAndNotEmpty)
{
    TScript script;
    QString error;
    // Blocks alone do not count as commands, however deeply they are nested.
    AddTo<TBlockInfo>(*AddTo<TBlockInfo>(script));
    EXPECT_FALSE(script.IsValidAndNotEmpty(error));
    EXPECT_EQ(error, u"The template script has no commands"_qs);
    auto *block = AddTo<TBlockInfo>(script);
    block->Name = u"Core"_qs;
    auto *bad = Copy(*block, u"C:\\x\\a.dll"_qs);
    EXPECT_FALSE(script.IsValidAndNotEmpty(error));
    // The walk descends into blocks and puts the description of the failing element before the
    // reason, separated by " : ", so the user can find it in the tree.
    EXPECT_EQ(error, u"Copy C:\\x\\a.dll -> .\\a.dll : Source path can't start with drive"_qs);
    bad->SourceFullName = u"a.dll"_qs;
    EXPECT_TRUE(script.IsValidAndNotEmpty(error));
    EXPECT_TRUE(error.isEmpty());
    // The ELSE rule is not part of this walk.
    bad->ElsePrevElement = true;
    EXPECT_TRUE(script.IsValidAndNotEmpty(error));
    // Add accepts a null child. The walk has to report it, even though a valid command is present,
    // before anything uses it.
    script.Add(nullptr);
    EXPECT_FALSE(script.IsValidAndNotEmpty(error));
    EXPECT_EQ(error, u"Element is not assigned"_qs);
}

TEST(TemplateElements, NewIDsAreDistinctUpperCaseHex)
{
    TScript script;
    script.SetNewID();
    // Keeps the first ID, since the next call overwrites it.
    const QString first = script.ID;
    script.SetNewID();
    const QRegularExpression hex(u"^[0-9A-F]{32}$"_qs);
    EXPECT_TRUE(hex.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(hex.match(script.ID).hasMatch());
    EXPECT_NE(first, script.ID);
}

TEST(TemplateElements, SrcDirInfoStartsWithoutRewrite)
{
    // Both rewrite strings start filled, so the test fails if the initialisation sets only the
    // name.
    TSrcDirInfo info{u"old"_qs, u"a\\"_qs, u"b\\"_qs};
    InitSrcDirInfo(info, u"/src"_qs);
    EXPECT_EQ(info.Name, u"/src"_qs);
    EXPECT_TRUE(info.SubstRelativePathWhat.isEmpty() && info.SubstRelativePathWith.isEmpty());
}

} // namespace
