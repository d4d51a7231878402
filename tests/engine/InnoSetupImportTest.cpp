/*
 * Feeds small Inno Setup scripts to the readers and to TISSScript, then checks what comes out. The
 * reader tests step a TISSCursor through one string and look at each piece it yields. Many of the
 * import tests go through Import, which parses a script and flattens the element tree into text
 * lines, so that structure, conditions and notes are compared in one go. The rest keep the script
 * object, because they need its error text, its typed elements or its encoded form. Section order
 * matters in these inputs: a file entry finds its component only if [Components] came before it.
 */
#include "InnoSetupUtils.h"

#include "script/TemplateFile.h"
#include "zip/VariableList.h"

#include <gtest/gtest.h>

namespace {

// One line per element, indented by depth: kind, the fields the import fills, conditions and note.
QString Conditions(const TElement &e)
{
    // A null list adds nothing, while an empty one would print as " cond(AND: )". An expected line
    // without cond(...) therefore also states that the element has no condition list.
    if (!e.Conditions)
        return QString();
    QStringList parts;
    for (int i = 0; i < e.Conditions->Count(); ++i)
        parts << e.Conditions->GetItem(i)->EncodeToString();
    // The binding is printed even for a single condition, so a list built with the wrong binding
    // fails the comparison. Every value other than cbdOR prints as AND.
    return QStringLiteral(" cond(%1: %2)")
        .arg(e.Conditions->Binding() == cbdOR ? QStringLiteral("OR") : QStringLiteral("AND"),
             parts.join(QStringLiteral(" ")));
}

// Writes the element's own line first and then recurses, so a parent stands directly above its
// children, which are indented two more blanks. An element that is neither a file nor a block
// still gets a line with its conditions and note, which keeps unexpected kinds visible.
void Describe(const TElement &e, int depth, QStringList &out)
{
    QString line = QString(depth * 2, QLatin1Char(' '));
    if (auto *file = dynamic_cast<const TCmdCopyFile *>(&e)) {
        // The update mode is printed as its enum number. Read together with the flag cases further
        // down, 0 is umAlways, 1 umIfNotExists, 2 umIfExists and 3 umIfExistsOlder; reordering the
        // enum would break the expected lists.
        line += QStringLiteral("File %1 -> [%2] [%3] mode %4")
                    .arg(file->SourceFullName, file->TargetPath, file->TargetFileName)
                    .arg(int(file->UpdateMode));
    } else if (auto *block = dynamic_cast<const TBlockInfo *>(&e)) {
        line += QStringLiteral("Block [%1] [%2]").arg(block->Name, block->Description);
    }
    line += Conditions(e);
    if (!e.Note.isEmpty())
        line += QStringLiteral(" note(%1)").arg(e.Note);
    out << line;
    if (auto *list = dynamic_cast<const TElements *>(&e))
        for (int i = 0; i < list->Count(); ++i)
            Describe(*list->GetItem(i), depth + 1, out);
}

// Parses the script and describes each top-level element from depth 0. The result of ParseISS is
// dropped, so a refused script shows up as a list that differs, not as an error text.
QStringList Import(const QString &iss)
{
    TISSScript script;
    script.ParseISS(iss);
    QStringList out;
    for (int i = 0; i < script.Count(); ++i)
        Describe(*script.GetItem(i), 0, out);
    return out;
}

TEST(ISSReaders, LinesIdentsWordsAndChars)
{
    // Mixes CRLF, LF and a lone CR, and ends without a line break. The reader has to accept all of
    // these, trim blanks and tabs, and pass over the empty line and the comment, so three reads
    // succeed and the fourth reports the end.
    const QString text = QStringLiteral("  first  \r\n\r\n; comment\n\tsecond\rthird");
    TISSCursor p(text);
    QString line;
    ASSERT_TRUE(ReadISSDataLine(p, line));
    EXPECT_EQ(line, QStringLiteral("first"));
    ASSERT_TRUE(ReadISSDataLine(p, line));
    EXPECT_EQ(line, QStringLiteral("second"));
    ASSERT_TRUE(ReadISSDataLine(p, line));
    EXPECT_EQ(line, QStringLiteral("third"));
    EXPECT_FALSE(ReadISSDataLine(p, line));

    // An identifier may start with an underscore but not with a digit. The failed read at "9x"
    // must leave the cursor in front of it, since the word reader then still gets both characters.
    const QString idents = QStringLiteral("  _a1b : 9x");
    TISSCursor q(idents);
    QString ident;
    ASSERT_TRUE(ReadISSIdent(q, ident));
    EXPECT_EQ(ident, QStringLiteral("_a1b"));
    EXPECT_TRUE(SkipISSChar(q, QLatin1Char(':')));
    EXPECT_FALSE(ReadISSIdent(q, ident));
    QString word;
    ASSERT_TRUE(ReadISSWord(q, word));
    EXPECT_EQ(word, QStringLiteral("9x"));
    EXPECT_FALSE(ReadISSWord(q, word));
}

// One parameter text with the name and value expected from it. allKnown is false when a constant
// had no replacement and stayed in the value as text.
struct ParamCase
{
    const char *line;
    const char *name;
    const char *value;
    bool allKnown;
};

TEST(ISSReaders, ParametersUnquoteAndExpandConstants)
{
    TVariableList messages;
    messages.SetValue(QStringLiteral("AppName"), QStringLiteral("Demo"));
    // The brace cases fix the edges of constant expansion. {app} becomes ".", {} vanishes and
    // still counts as known, and the cm prefix is matched without regard to case, with blanks
    // around the message name ignored. A brace left open is treated as closed at the end: "a{app"
    // gives "a.", and the unknown "a{tmp" comes back as "a{tmp}".
    const ParamCase cases[] = {
        {"Name: core", "Name", "core", true},
        {"Source: \"bin\\app.exe\"", "Source", "bin\\app.exe", true},
        {"Description: \"say \"\"hi\"\"\"", "Description", "say \"hi\"", true},
        {"Description: {cm:AppName} core", "Description", "Demo core", true},
        {"Description: {cm: AppName }", "Description", "Demo", true},
        {"Description: {CM:Missing}", "Description", "{CM:Missing}", false},
        {"DestDir: {app}\\bin", "DestDir", ".\\bin", true},
        {"DestDir: {APP}", "DestDir", ".", true},
        {"DestDir: {sys}\\x", "DestDir", "{sys}\\x", false},
        {"DestDir: a{}b", "DestDir", "ab", true},
        {"DestDir: a{app", "DestDir", "a.", true},
        {"DestDir: a{tmp", "DestDir", "a{tmp}", false},
        // A ";" inside quotes belongs to the value.
        {"Description: \"a;b\"", "Description", "a;b", true},
    };
    for (const ParamCase &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        TISSCursor p(line);
        QString name;
        QString value;
        // Starts as false for each case, so a true can only have been written by the reader.
        bool allKnown = false;
        ASSERT_TRUE(ReadISSParam(p, &messages, name, value, allKnown)) << c.line;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.line;
        EXPECT_EQ(allKnown, c.allKnown) << c.line;
    }
}

TEST(ISSReaders, ParametersEndAtAMissingNameOrColon)
{
    // The third name starts with a digit, so that read fails and the valid "Flags: x" after it is
    // not reached by these calls. The blank before the second semicolon must not end up in the
    // value "b". Passing null for the messages is allowed.
    const QString line = QStringLiteral("Name: a; Description: b ; 9bad: c; Flags: x");
    TISSCursor p(line);
    QString name;
    QString value;
    bool allKnown = true;
    ASSERT_TRUE(ReadISSParam(p, nullptr, name, value, allKnown));
    ASSERT_TRUE(ReadISSParam(p, nullptr, name, value, allKnown));
    EXPECT_EQ(value, QStringLiteral("b"));
    EXPECT_FALSE(ReadISSParam(p, nullptr, name, value, allKnown));
}

// Defines the same message for two languages. The tests expect "Demo", so the later sk text must
// not replace the eng one.
const char *const kHeader = "[CustomMessages]\n"
                            "eng.AppName=Demo\n"
                            "sk.AppName=Ukazka\n";

TEST(ISSImport, CustomMessagesFillDescriptionsAndUnknownConstantsBecomeNotes)
{
    EXPECT_EQ(Import(QString::fromUtf8(kHeader) +
                     "[Components]\nName: core; Description: {cm:AppName} core; Types: full\n"),
              QStringList{"Block [core] [Demo core]"});
    // A message that isn't defined doesn't drop the component: the constant stays readable in the
    // description, and the note repeats the parameter with its value.
    EXPECT_EQ(Import(QString::fromUtf8(kHeader) +
                     "[Components]\nName: core; Description: {cm:Missing}; Types: full\n"),
              QStringList{"Block [core] [{cm:Missing}] note(Description={cm:Missing})"});
}

TEST(ISSImport, VersionChecksLanguagesAndPlatformBecomeConditions)
{
    // MinVersion turns into a >= condition and OnlyBelowVersion into a < condition, with > and <
    // written as #3E and #3C. In "0,6.1" the part after the comma is the version used. Language
    // names are matched without regard to case, and extra blanks after "not" don't matter.
    const QStringList got =
        Import(QStringLiteral("[Components]\n"
                              "Name: a; Description: A; MinVersion: 0,6.1\n"
                              "Name: b; Description: B; MinVersion: 6.1; OnlyBelowVersion: 0, 10.0\n"
                              "Name: c; Description: C; Languages: eng\n"
                              "Name: d; Description: D; Languages: eng sk\n"
                              "Name: e; Description: E; Languages: eng sk; Check: IsWin64\n"
                              "Name: f; Description: F; Languages: ENG xx; Check: not   IsWin64\n"
                              "Name: g; Description: G; Check: IsAdmin; Flags: fixed; Foo: bar\n"));
    // One list has a single binding, so component e, which needs "eng or sk" and also x64, is
    // split: an unnamed outer block carries the OR list and the named block inside it carries the
    // AND. Component f has only one known language, so that joins the platform check in one AND
    // list and the unknown one goes to the note. Parameters without a counterpart, as in g, are
    // collected in the note in script order.
    const QStringList expected = {
        "Block [a] [A] cond(AND: OSVersion;Op;#3E=;OSVer;6.1;)",
        "Block [b] [B] cond(AND: OSVersion;Op;#3E=; OSVersion;Op;#3C;OSVer;10.0;)",
        "Block [c] [C] cond(OR: Language;Op;=;Lang;ENG;)",
        "Block [d] [D] cond(OR: Language;Op;=;Lang;ENG; Language;Op;=;Lang;SKY;)",
        "Block [] [] cond(OR: Language;Op;=;Lang;ENG; Language;Op;=;Lang;SKY;)",
        "  Block [e] [E] cond(AND: OSPlatform;Op;=;Platform;x64;)",
        "Block [f] [F] cond(AND: OSPlatform;Op;#3C#3E;Platform;x64; Language;Op;=;Lang;ENG;) note(Unknown "
        "language xx)",
        "Block [g] [G] note(Check=IsAdmin, Flags=fixed, Foo=bar)",
    };
    EXPECT_EQ(got, expected);
}

TEST(ISSImport, FilesLandInTheirComponentWithModesAndTargets)
{
    // Several entries are there to be left out: extra, because its types don't include "full", the
    // file that belongs only to extra, the dontcopy and external files, and the entry without a
    // Source. A file listed for "extra core" still lands in core.
    const QStringList got = Import(QStringLiteral(
        "[Components]\n"
        "Name: core; Description: Core\n"
        "Name: core\\plugins; Description: Plugins\n"
        "Name: extra; Description: Extra; Types: compact custom\n"
        "[Files]\n"
        "Source: \"bin\\app.exe\"; DestDir: \"{app}\\bin\"; Components: core; Flags: ignoreversion "
        "restartreplace\n"
        "Source: \"a.dll\"; DestDir: \"{app}\"; Components: extra core; Flags: onlyifdoesntexist\n"
        "Source: \"b.dll\"; DestDir: \"{app}\"; DestName: c.dll; Components: core\\plugins; Flags: "
        "onlyifdestfileexists\n"
        "Source: \"skip.dll\"; DestDir: \"{app}\"; Components: core; Flags: dontcopy\n"
        "Source: \"ext.dll\"; Components: core; Flags: sharedfile external\n"
        "Source: \"only-extra.dll\"; Components: extra\n"
        "DestDir: \"{app}\"; Components: core\n"
        "Source: \"lang.dll\"; Components: core; Languages: sk\n"));
    // The backslash in core\plugins makes it a child of core, and it precedes core's own files
    // because its section was read first. A target of {app} alone gives an empty path, while
    // {app}\bin keeps ".\bin". Of the flags, only restartreplace has no counterpart and is noted.
    const QStringList expected = {
        "Block [core] [Core]",
        "  Block [core\\plugins] [Plugins]",
        "    File b.dll -> [] [c.dll] mode 2",
        "  File bin\\app.exe -> [.\\bin] [] mode 0 note(Flags=restartreplace)",
        "  File a.dll -> [] [] mode 1",
        "  File lang.dll -> [] [] mode 3 cond(OR: Language;Op;=;Lang;SKY;)",
    };
    EXPECT_EQ(got, expected);
}

TEST(ISSImport, FilesBeforeComponentsAndOtherSectionsAreIgnored)
{
    // When the [Files] entry is read, no component exists yet, so a.dll has nowhere to go and is
    // dropped without a note. The lines of [Run] and [Code] must not produce elements either.
    EXPECT_EQ(Import(QStringLiteral("[Files]\nSource: a.dll; Components: core\n"
                                    "[Components]\nName: core; Description: Core\n"
                                    "[Run]\nFilename: {app}\\evil.exe\n"
                                    "[Code]\nprocedure X; begin end;\n")),
              QStringList{"Block [core] [Core]"});
}

TEST(ISSImport, AQuotedValueKeepsItsSemicolon)
{
    // The same quoting rule as in the parameter reader, checked through a whole import. Were the
    // value cut at the semicolon, the description would end at "Core".
    EXPECT_EQ(
        Import(QStringLiteral("[Components]\nName: core; Description: \"Core; and more\"; Types: full\n")),
        QStringList{"Block [core] [Core; and more]"});
}

TEST(ISSImport, UnsafePathsAreNotImportedButNoted)
{
    // Four ways out of the allowed folders: a source with a drive, a source that climbs up, a
    // target that climbs above {app}, and a target name that is itself "..".
    const QStringList got =
        Import(QStringLiteral("[Components]\nName: core; Description: Core\n"
                              "[Files]\n"
                              "Source: \"C:\\build\\app.exe\"; Components: core\n"
                              "Source: \"..\\secret\"; Components: core\n"
                              "Source: \"ok.exe\"; DestDir: \"{app}\\..\\..\\etc\"; Components: core\n"
                              "Source: \"ok.exe\"; DestName: \"..\"; Components: core\n"));
    // Only the block may remain, since each refused file leaves its trace in the component's note
    // instead of a line of its own. The size is asserted first because the checks below index the
    // list.
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("Block [core] [Core] note(Skipped file C:\\build\\app.exe: "
                                                 "Source path can't ")))
        << got[0].toStdString();
    EXPECT_EQ(got[0].count(QStringLiteral("Skipped file")), 4) << got[0].toStdString();
}

struct TFlagsCase
{
    const char *flags;
    TFileUpdateMode mode;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TFlagsCase. Failing cases are then shown by their flags.
void PrintTo(const TFlagsCase &c, std::ostream *os)
{
    *os << c.flags;
}

class ISSImportFlags : public ::testing::TestWithParam<TFlagsCase>
{
};

// The update mode follows the flags, not their order: a configuration file marked "onlyifdoesntexist
// ignoreversion" must not overwrite the customer's settings.
TEST_P(ISSImportFlags, ModeDoesNotDependOnTheOrder)
{
    TISSScript script;
    script.ParseISS(QStringLiteral("[Components]\nName: core; Description: Core\n[Files]\n"
                                   "Source: app.ini; Components: core; Flags: ") +
                    QString::fromLatin1(GetParam().flags) + QLatin1Char('\n'));
    // Each assertion guards the step after it: one block, of the right type, holding one file, of
    // the right type. Without them a failed import would lead to a null pointer here.
    ASSERT_EQ(script.Count(), 1);
    auto *block = dynamic_cast<TBlockInfo *>(script.GetItem(0));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->Count(), 1);
    auto *file = dynamic_cast<TCmdCopyFile *>(block->GetItem(0));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->UpdateMode, GetParam().mode);
}

// The cases spell out a precedence: onlyifdoesntexist beats onlyifdestfileexists, which beats
// ignoreversion, and with none of them the mode is umIfExistsOlder. Flag names are matched without
// regard to case, and an unrelated flag in between changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ISSImportFlags,
    ::testing::Values(TFlagsCase{"", umIfExistsOlder}, TFlagsCase{"ignoreversion", umAlways},
                      TFlagsCase{"onlyifdoesntexist ignoreversion", umIfNotExists},
                      TFlagsCase{"ignoreversion onlyifdoesntexist", umIfNotExists},
                      TFlagsCase{"onlyifdoesntexist uninsneveruninstall ignoreversion", umIfNotExists},
                      TFlagsCase{"onlyifdestfileexists ignoreversion", umIfExists},
                      TFlagsCase{"ignoreversion onlyifdestfileexists", umIfExists},
                      TFlagsCase{"onlyifdestfileexists onlyifdoesntexist", umIfNotExists},
                      TFlagsCase{"OnlyIfDoesntExist onlyifdestfileexists IGNOREVERSION", umIfNotExists}));

// Components "c", "c\c", "c\c\c", ... nest one level each; a file adds one more.
QString NestedComponents(int count)
{
    QString text = QStringLiteral("[Components]\n");
    QString name;
    for (int i = 0; i < count; ++i) {
        // The name grows with each pass, so after the loop it is the deepest component, the one
        // the file is put into. A count of 3 gives c, c\c and c\c\c, with the file on level 4.
        name += i == 0 ? QStringLiteral("c") : QStringLiteral("\\c");
        text += QStringLiteral("Name: %1; Description: Level %2\n").arg(name).arg(i + 1);
    }
    return text + QStringLiteral("[Files]\nSource: a.dll; Components: %1\n").arg(name);
}

TEST(ISSImport, AScriptThatGivesNoElementSaysWhy)
{
    struct TCase
    {
        const char *Script;
        const char *Reason; // empty: elements were imported
    };
    // The third script counts 3 components, each failing differently: core has no description,
    // docs lacks the type "full", and the last has no name.
    const TCase cases[] = {
        {"[Setup]\nAppName=Demo\n[Files]\nSource: a.dll; Components: core\n",
         "the script has no [Components] section"},
        {"[Components]\n; only a comment\n[Files]\nSource: a.dll; Components: core\n",
         "its [Components] section has no entry"},
        {"[Components]\nName: core; Types: compact\nName: docs; Description: Docs; Types: custom\n"
         "Description: Nameless\n",
         "none of its 3 components has a name, a description and, where it names types, the type \"full\""},
        {"[Components]\nName: core; Description: Core\n", ""},
        {"", "the script has no [Components] section"},
    };
    for (const TCase &c : cases) {
        TISSScript import;
        QString error;
        EXPECT_TRUE(import.ParseISS(QString::fromLatin1(c.Script), error)) << c.Script;
        EXPECT_EQ(import.NothingImportedReason(), QString::fromLatin1(c.Reason)) << c.Script;
        // The reason and the element count have to agree: a text exactly when nothing was
        // imported. ParseISS itself returns true in all these cases, so callers can't tell an
        // empty import from its result.
        EXPECT_EQ(import.Count() == 0, *c.Reason != '\0') << c.Script;
    }
}

TEST(ISSImport, ComponentsNestedDeeperThanATemplateFileHoldsAreRefused)
{
    TISSScript script;
    QString error;
    // 999 components plus the file make exactly 1000 levels, the deepest tree allowed. One more
    // component gives 1001 and is refused below.
    ASSERT_TRUE(script.ParseISS(NestedComponents(999), error)) << error.toStdString();
    EXPECT_EQ(TemplateNestingDepth(script), 1000);
    // What the import makes opens again from a template file.
    TScript again;
    EXPECT_TRUE(again.InitFromString(script.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n"))));

    // The script object still holds the tree of the first parse. The count of 0 afterwards shows
    // that a refused script leaves neither old nor partly built elements behind.
    EXPECT_FALSE(script.ParseISS(NestedComponents(1000), error));
    EXPECT_EQ(error, QStringLiteral("Inno Setup script can't be imported : Blocks are nested more than 1000 "
                                    "levels deep"));
    EXPECT_EQ(script.Count(), 0);
}

TEST(ISSImport, TargetFolderOnAnotherDriveIsImported)
{
    // The target folder names a place on the client machine; only the source must stay in its folder.
    EXPECT_EQ(Import(QStringLiteral("[Components]\nName: core; Description: Core\n"
                                    "[Files]\nSource: tool.exe; DestDir: \"C:\\Tools\"; Components: core; "
                                    "Flags: ignoreversion\n")),
              (QStringList{"Block [core] [Core]", "  File tool.exe -> [C:\\Tools] [] mode 0"}));
}

TEST(ISSImport, ImportedTemplateSurvivesTheTemplateFile)
{
    TISSScript script;
    // Combines what is easily lost in writing: a wildcard source, a nested component, a note, and
    // languages together with a platform check, which need the extra unnamed block.
    script.ParseISS(QString::fromUtf8(kHeader) +
                    "[Components]\n"
                    "Name: core; Description: {cm:AppName}; MinVersion: 0,6.1; Languages: eng sk; "
                    "Check: IsWin64; Flags: fixed\n"
                    "Name: core\\sub; Description: Sub\n"
                    "[Files]\n"
                    "Source: \"bin\\*.dll\"; DestDir: \"{app}\\bin\"; Components: core\\sub; Flags: "
                    "ignoreversion\n");
    const QString text = script.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n"));
    TScript back;
    ASSERT_TRUE(back.InitFromString(text));
    // Comparing the second encoding with the first covers every encoded field without naming them.
    // The check on TotalChilds keeps an empty import from passing as a perfect round trip.
    EXPECT_EQ(back.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n")), text);
    EXPECT_GT(script.TotalChilds(), 0);
}

} // namespace
