/*
 * Runs CreateUpdateScript over small templates and throwaway source trees and compares the
 * produced descriptor text, the stored payload files and the results left on the elements. The
 * helpers at the top build template elements and files with predictable content; the fixture's Run
 * prepares the source information, clears the error state and makes the call, after which a test
 * reads the text, usually through Body. Passing an empty output folder selects check mode, where
 * no payloads are written. Hashes come from the Python helper, so they are computed independently
 * of the generator. The failure cases at the end share one parameterised test.
 */
#include "script/Generator.h"

#include "script/CopyGenerator.h"
#include "script/ScriptFormat.h"

#include "PythonChecks.h"
#include "TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using testsupport::PythonUpdateHash;

namespace {

// The ASSERT macros need a void function and return from this helper alone, so a failed write
// marks the test as failed but the calling test goes on. The file is closed when f goes out of
// scope, so the data is on disk before the generator reads it.
void WriteFile(const QString &path, const QByteArray &data)
{
    // QFile::open does not create missing folders, so the parent chain is made first. Tests rely
    // on this to create folders such as bin/x1 simply by writing a file inside them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// Joins counting numbers with the fill character and cuts the result to the exact size, so
// Text(10, ' ') gives "0 1 2 3 4 ". The content is the same on each run and compresses well, and
// the exact length matters for tests around the plain or archive limit.
QByteArray Text(int size, char fill)
{
    QByteArray data;
    for (int i = 0; data.size() < size; ++i)
        data += QByteArray::number(i) + fill;
    return data.left(size);
}

// Ownership moves to the parent, so the raw pointer is taken before the move and stays usable only
// as long as the parent keeps the element. Tests use it to set fields before the run and read
// results after it.
template <typename T>
T *AddChild(TElements *parent)
{
    auto child = std::make_unique<T>(parent);
    T *raw = child.get();
    parent->Add(std::move(child));
    return raw;
}

// Paths are written with backslashes, as in a template, while the tests write the matching disk
// files with forward slashes. An empty target places the file directly under ".\".
TCmdCopyFile *AddCopy(TElements *parent, const QString &source, const QString &target,
                      TFileUpdateMode mode = umAlways)
{
    auto *copy = AddChild<TCmdCopyFile>(parent);
    copy->SourceFullName = source;
    copy->TargetPath = target;
    copy->UpdateMode = mode;
    return copy;
}

// The text after the [INFO] block (and the [DESCRIPTION] block, when there is one).
QString Body(const QString &descriptor)
{
    // The marker is 9 characters long (5 for "[END]" and 2 for each line break), which is where
    // the 9 in the offsets below comes from. The first match closes [INFO], because that block
    // comes first; later [COPY] blocks end with the same word.
    qsizetype at = descriptor.indexOf(QStringLiteral("[END]\r\n\r\n"));
    // The description counts only when it starts right where [INFO] ended, so the same words
    // further down in the body are not taken for it.
    if (descriptor.indexOf(QStringLiteral("[DESCRIPTION]\r\n")) == at + 9)
        at = descriptor.indexOf(QStringLiteral("[END]\r\n\r\n"), at + 9);
    // A descriptor without the marker, such as the empty text of a failed run, gives a null string
    // instead of a slice from a wrong offset.
    return at < 0 ? QString() : descriptor.mid(at + 9);
}

// The worked example: a template "Demo" over a small product tree.
struct DemoTemplate
{
    // Script owns the elements; the pointers below merely observe them and die with it. A run
    // writes its results into these elements, so tests that compare two runs build a new
    // DemoTemplate for each.
    TScript Script;
    TBlockInfo *Core = nullptr;
    TCmdCopyFile *App = nullptr;
    TCmdCopyFile *En = nullptr;
    TCmdCopyFile *Other = nullptr;
    TCmdCopyFile *Tool = nullptr;
    TCmdCreateDir *Logs = nullptr;

    DemoTemplate()
    {
        Script.Name = QStringLiteral("Demo");
        Script.ID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        Script.Note = QStringLiteral("Built for tests");
        Core = AddChild<TBlockInfo>(&Script);
        Core->Name = QStringLiteral("Core");
        Core->Description = QStringLiteral("Main files");
        // A condition on the block wraps its children: the expected text opens IF PLATFORM before
        // the block's comment lines and indents the content by two spaces.
        Core->AddCondition(
            std::make_unique<TConditionOSPlatform>(false, QStringLiteral("="), QStringLiteral("x64")));
        App = AddCopy(Core, QStringLiteral("bin\\app.exe"), QStringLiteral("bin"), umIfExistsOlder);
        En = AddCopy(Core, QStringLiteral("bin\\lang\\en.txt"), QStringLiteral("bin\\lang"));
        // Asks for the folders of the target path to be created first; for bin\lang that gives two
        // [CREATEDIR] commands, .\bin and then .\bin\lang.
        En->AutoCreateDirectory = true;
        En->AddCondition(
            std::make_unique<TConditionLanguage>(false, QStringLiteral("="), QStringLiteral("ENG")));
        // Becomes the ELSE branch of the language condition on En. Both branches write the same
        // target en.txt from different sources, so it must directly follow En.
        Other = AddCopy(Core, QStringLiteral("bin\\lang\\other.txt"), QStringLiteral("bin\\lang"));
        Other->TargetFileName = QStringLiteral("en.txt");
        Other->ElsePrevElement = true;
        Tool = AddCopy(&Script, QStringLiteral("tools\\tool.dll"), QStringLiteral("tools"));
        // MakeDemoSource does not create tools\tool.dll, so the version for this condition cannot
        // be read. The element is skipped with a reason while the run still succeeds, because no
        // ELSE depends on it.
        Tool->AddCondition(std::make_unique<TConditionFileVer>(false, QStringLiteral(".\\tools\\tool.dll"),
                                                               QStringLiteral("<"),
                                                               QStringLiteral("tools\\tool.dll")));
        Logs = AddChild<TCmdCreateDir>(&Script);
        Logs->TargetPath = QStringLiteral("logs");
    }
};

void MakeDemoSource(const QString &root)
{
    QFile::copy(testsupport::DataFile(QStringLiteral("generator/app.exe")),
                root + QStringLiteral("/bin/app.exe"));
    // The two text files have different sizes and contents so that the IF and ELSE branches can be
    // told apart. Both stay at or below 512 bytes and are therefore stored plain, not as archives.
    WriteFile(root + QStringLiteral("/bin/lang/en.txt"), Text(300, ' '));
    WriteFile(root + QStringLiteral("/bin/lang/other.txt"), Text(400, '\n'));
}

// GoogleTest builds a new fixture object per test, so each test starts with its own empty
// temporary folders, which are removed again when the fixture is destroyed.
class Generator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Src.isValid() && Out.isValid());
        QDir(Src.path()).mkpath(QStringLiteral("bin"));
    }

    // An empty outDir means check mode. The text comes back through the reference, and the error
    // description and failing element are left in the fixture members for the test to inspect.
    TScriptProcessingResult Run(TScript &script, const QString &outDir, QString &text, int threads = 0)
    {
        TSrcDirInfo src;
        InitSrcDirInfo(src, Src.path());
        // Both are reset because some tests call Run more than once, and a leftover message or
        // element from an earlier call could satisfy a later check.
        ErrorDesc.clear();
        ErrorInElement = nullptr;
        return CreateUpdateScript(script, QStringLiteral("C:\\t\\demo.stf"), src, outDir, QString(), text,
                                  ErrorDesc, ErrorInElement, threads);
    }

    QTemporaryDir Src;
    QTemporaryDir Out;
    QString ErrorDesc;
    TElement *ErrorInElement = nullptr;
};

TEST_F(Generator, WorkedExampleGivesTheDocumentedScript)
{
    MakeDemoSource(Src.path());
    DemoTemplate demo;
    QString text;
    ASSERT_EQ(Run(demo.Script, Out.path(), text), sprOK) << ErrorDesc.toStdString();

    const QString out = Out.path();
    // The archive's size and hash are taken from the file just produced, since they depend on the
    // compressor and cannot be written down as constants. This has to come after the run.
    const QString zc = QString::number(QFileInfo(out + QStringLiteral("/bin/app.exe.zip")).size());
    const QString hc = PythonUpdateHash(out + QStringLiteral("/bin/app.exe.zip"));
    const QString h1 = PythonUpdateHash(Src.filePath(QStringLiteral("bin/app.exe")));
    const QString h2 = PythonUpdateHash(Src.filePath(QStringLiteral("bin/lang/en.txt")));
    const QString h3 = PythonUpdateHash(Src.filePath(QStringLiteral("bin/lang/other.txt")));
    // For app.exe the Src lines describe the archive and the Dst lines the unpacked file, so the
    // hashes differ; for the plain text files both use the same hash. The skipped Tool element
    // leaves no line between the last ENDIF and the creation of logs.
    const QStringList expected = {
        QStringLiteral("// Built for tests"),
        QString(),
        QString(),
        QStringLiteral("IF PLATFORM = x64"),
        QStringLiteral("  // Block: Core"),
        QString(),
        QStringLiteral("  // Description: Main files"),
        QString(),
        QStringLiteral("  IF FILEVERSION \".\\bin\\app.exe\" < 2.0.0.5"),
        QStringLiteral("    // .\\bin\\app.exe"),
        QStringLiteral("    // Description : Demo App"),
        QStringLiteral("    // File Version : 2.0.0.5"),
        QStringLiteral("    // Product Version : 2.0"),
        QString(),
        QStringLiteral("    [COPY]"),
        QStringLiteral("    SrcArch=bin\\app.exe.zip"),
        QStringLiteral("    SrcSize=") + zc,
        QStringLiteral("    SrcHash=") + hc,
        QStringLiteral("    Dst=.\\bin\\app.exe"),
        QStringLiteral("    DstSize=100000"),
        QStringLiteral("    DstHash=") + h1,
        QStringLiteral("    [END]"),
        QStringLiteral("  ENDIF"),
        QString(),
        QString(),
        QStringLiteral("  IF LANGUAGE = ENG"),
        QString(),
        QStringLiteral("    [CREATEDIR]"),
        QStringLiteral("    Name=.\\bin"),
        QStringLiteral("    [END]"),
        QStringLiteral("    [CREATEDIR]"),
        QStringLiteral("    Name=.\\bin\\lang"),
        QStringLiteral("    [END]"),
        QString(),
        QStringLiteral("    // .\\bin\\lang\\en.txt"),
        QString(),
        QStringLiteral("    [COPY]"),
        QStringLiteral("    SrcFile=bin\\lang\\en.txt"),
        QStringLiteral("    SrcSize=300"),
        QStringLiteral("    SrcHash=") + h2,
        QStringLiteral("    Dst=.\\bin\\lang\\en.txt"),
        QStringLiteral("    DstSize=300"),
        QStringLiteral("    DstHash=") + h2,
        QStringLiteral("    [END]"),
        QString(),
        QStringLiteral("  ELSE"),
        QStringLiteral("    // .\\bin\\lang\\en.txt"),
        QString(),
        QStringLiteral("    [COPY]"),
        QStringLiteral("    SrcFile=bin\\lang\\other.txt"),
        QStringLiteral("    SrcSize=400"),
        QStringLiteral("    SrcHash=") + h3,
        QStringLiteral("    Dst=.\\bin\\lang\\en.txt"),
        QStringLiteral("    DstSize=400"),
        QStringLiteral("    DstHash=") + h3,
        QStringLiteral("    [END]"),
        QStringLiteral("  ENDIF"),
        QStringLiteral("ENDIF"),
        QString(),
        QStringLiteral("[CREATEDIR]"),
        QStringLiteral("Name=.\\logs"),
        QStringLiteral("[END]"),
    };
    // The join puts line breaks only between the lines, so the final one is appended; the
    // generated text ends with a line break.
    EXPECT_EQ(Body(text), expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

    // Header and [INFO] block.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Must be fatal, because the checks below index up to lines[9].
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines[0], QStringLiteral("QX update descriptor ver #1.00"));
    EXPECT_EQ(lines[1], QStringLiteral("[INFO]"));
    // The update ID and the time stamp change from run to run, so only their shape is checked: 32
    // upper-case hexadecimal digits here, and a date and time with milliseconds further down.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^UpdateID=[0-9A-F]{32}$")).match(lines[2]).hasMatch())
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("Name=Demo"));
    EXPECT_EQ(lines[4], QStringLiteral("TemplateID=0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_EQ(lines[5], QStringLiteral("TemplateFile=C:\\t\\demo.stf"));
    EXPECT_EQ(lines[6], QStringLiteral("SourceFolder=") + QDir(Src.path()).absolutePath());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^TimeStamp=\\d{4}\\.\\d\\d\\.\\d\\d/\\d\\d:\\d\\d:\\d\\d:\\d{3}$"))
            .match(lines[7])
            .hasMatch())
        << lines[7].toStdString();
    EXPECT_EQ(lines[8], QStringLiteral("[END]"));
    EXPECT_EQ(lines[9], QString());

    // The skipped element keeps its reason; the others their display lines.
    EXPECT_EQ(demo.Tool->ProcessingResult, sprCantEvalCondition);
    EXPECT_TRUE(demo.Tool->ProcessingDesc.contains(QStringLiteral("not found")))
        << demo.Tool->ProcessingDesc.toStdString();
    EXPECT_EQ(demo.App->ProcessingResult, sprOK);
    EXPECT_EQ(demo.App->ProcessingNote,
              QStringLiteral("Description : Demo App\r\nFile Version : 2.0.0.5\r\nProduct Version : 2.0"));
    // The display text differs from the descriptor: keywords sit between \b1 and \b0, backslashes
    // in paths are doubled, and a whole [COPY] block shrinks to one line with its target. The
    // indentation still reflects the nesting inside the Core block.
    EXPECT_EQ(demo.App->ProcessingOutput,
              QStringLiteral("  \\b1IF\\b0 FILEVERSION \".\\\\bin\\\\app.exe\" < 2.0.0.5\r\n"
                             "    \\b1[COPY]\\b0 -> .\\\\bin\\\\app.exe\r\n"
                             "  \\b1ENDIF\\b0"));
    EXPECT_EQ(demo.Other->ProcessingOutput.toStdString(),
              std::string("  \\b1ELSE\\b0\r\n"
                          "    \\b1[COPY]\\b0 -> .\\\\bin\\\\lang\\\\en.txt\r\n"
                          "  \\b1ENDIF\\b0\r\n"
                          // the block's own ENDIF goes to its last descendant
                          "\\b1ENDIF\\b0"));
    EXPECT_EQ(demo.Logs->ProcessingOutput, QStringLiteral("\\b1[CREATEDIR]\\b0 .\\\\logs"));

    // Every payload passes unzip and Python's zipfile; nothing else lies in the output folder.
    EXPECT_EQ(testsupport::UnzipTest(out + QStringLiteral("/bin/app.exe.zip")), 0);
    EXPECT_EQ(testsupport::PythonZipCheck(out + QStringLiteral("/bin/app.exe.zip"),
                                          Src.filePath(QStringLiteral("bin/app.exe")),
                                          QStringLiteral("app.exe")),
              QString());
    QStringList stored;
    // QDir lists names in sorted order by default, so the result can be compared with a fixed
    // list.
    for (const QString &dir : {QStringLiteral("bin"), QStringLiteral("bin/lang")})
        for (const QString &name : QDir(out + u'/' + dir).entryList(QDir::Files))
            stored << dir + u'/' + name;
    EXPECT_EQ(stored, (QStringList{QStringLiteral("bin/app.exe.zip"), QStringLiteral("bin/lang/en.txt"),
                                   QStringLiteral("bin/lang/other.txt")}));
}

TEST_F(Generator, CheckModeWritesTheSameLinesWithoutPayloads)
{
    MakeDemoSource(Src.path());
    DemoTemplate demo;
    QString text;
    ASSERT_EQ(Run(demo.Script, QString(), text), sprOK) << ErrorDesc.toStdString();
    const QString body = Body(text);
    // With no payload there is nothing to describe, so the source shows just its folder, sizes are
    // 0 and hashes are empty. It is SrcFile even for app.exe, which a real run stores as an
    // archive and names with SrcArch.
    EXPECT_TRUE(
        body.contains(QStringLiteral("    [COPY]\r\n    SrcFile=bin\\\r\n    SrcSize=0\r\n    SrcHash=\r\n"
                                     "    Dst=.\\bin\\app.exe\r\n    DstSize=0\r\n    DstHash=\r\n")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("SrcFile=bin\\lang\\\r\n")));
    // The version still has to be read from the real source file in check mode; only storing is
    // left out.
    EXPECT_TRUE(body.contains(QStringLiteral("  IF FILEVERSION \".\\bin\\app.exe\" < 2.0.0.5\r\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("    Name=.\\bin\\lang\r\n")));
    EXPECT_TRUE(QDir(Out.path()).isEmpty());
}

TEST_F(Generator, ParallelStoringGivesTheSequentialOutput)
{
    MakeDemoSource(Src.path());
    // Sizes run from 200 bytes for f0 to 87200 for f29, so the jobs take different amounts of
    // work. f0 stays plain and the other 29 become archives; the modulo keeps the fill character a
    // letter when i passes 25.
    for (int i = 0; i < 30; ++i)
        WriteFile(Src.filePath(QStringLiteral("data/f%1.dat").arg(i)),
                  Text(200 + i * 3000, char('a' + i % 26)));
    WriteFile(Src.filePath(QStringLiteral("data/pic.JPG")), Text(5000, 'x'));
    // The output folder must be empty at the start of a run, so the second run needs a folder of
    // its own.
    QTemporaryDir out2;
    ASSERT_TRUE(out2.isValid());
    // Non-fatal checks are used inside because this lambda returns a value, and ASSERT macros need
    // a void function.
    const auto generate = [&](const QString &outDir, int threads) {
        DemoTemplate demo;
        AddCopy(&demo.Script, QStringLiteral("data\\*.*"), QStringLiteral("data"), umIfNotExists);
        // Matches f1 and f10 to f19, eleven files that the previous command already stored. They
        // are stored again under new names, which makes the numbering of names part of the
        // comparison between thread counts.
        AddCopy(&demo.Script, QStringLiteral("data\\f1*"), QStringLiteral("more"));
        QString text;
        EXPECT_EQ(Run(demo.Script, outDir, text, threads), sprOK) << ErrorDesc.toStdString();
        // Everything but the update ID and the time stamp, with every element's results.
        QStringList result = Body(text).split(QStringLiteral("\r\n"));
        for (int i = 0; i < demo.Script.Count(); ++i) {
            const TElement *e = demo.Script.GetItem(i);
            result << QString::number(e->ProcessingResult) << e->ProcessingDesc << e->ProcessingOutput
                   << e->ProcessingNote << e->ProcessingError;
        }
        return result;
    };
    const QStringList parallel = generate(Out.path(), 8);
    const QStringList sequential = generate(out2.path(), 1);
    EXPECT_EQ(parallel, sequential);
    // Every archive passes Info-ZIP's test.
    QDirIterator archives(Out.path(), {QStringLiteral("*.zip")}, QDir::Files, QDirIterator::Subdirectories);
    int tested = 0;
    while (archives.hasNext()) {
        const QString archive = archives.next();
        EXPECT_EQ(testsupport::UnzipTest(archive), 0) << archive.toStdString();
        ++tested;
    }
    // Guards against the loop above passing because it found no archives. The expected number is
    // 41: app.exe, 29 from the first mask and 11 from the second.
    EXPECT_GT(tested, 20);
    EXPECT_TRUE(parallel.join(u'\n').contains(QStringLiteral("SrcArch=data\\f10.dat.zip")));
    EXPECT_TRUE(parallel.join(u'\n').contains(QStringLiteral("SrcFile=data\\pic.JPG")));
    EXPECT_TRUE(parallel.join(u'\n').contains(QStringLiteral("SrcArch=data\\f10.dat_1.zip")));
}

TEST_F(Generator, UnreadableSourceStopsTheRunNamingTheFileAlsoInParallel)
{
    MakeDemoSource(Src.path());
    for (int i = 0; i < 8; ++i)
        WriteFile(Src.filePath(QStringLiteral("data/f%1.dat").arg(i)), Text(2000, 'q'));
    // A link to a file that stat calls regular but that cannot be read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), Src.filePath(QStringLiteral("data/f3b.dat"))));
    QTemporaryDir out2;
    ASSERT_TRUE(out2.isValid());
    QStringList results[2];
    // The first pass uses eight threads and the second one thread, each with a new template and
    // its own empty output folder.
    for (int pass = 0; pass < 2; ++pass) {
        DemoTemplate demo;
        TCmdCopyFile *data = AddCopy(&demo.Script, QStringLiteral("data\\*.dat"), QStringLiteral("data"));
        QString text;
        EXPECT_EQ(Run(demo.Script, pass == 0 ? Out.path() : out2.path(), text, pass == 0 ? 8 : 1), sprError);
        EXPECT_EQ(ErrorInElement, data);
        EXPECT_TRUE(ErrorDesc.contains(QStringLiteral("f3b.dat"))) << ErrorDesc.toStdString();
        // The same message is kept on the failing element, so it can be shown there as well as for
        // the run as a whole.
        EXPECT_EQ(data->ProcessingError, ErrorDesc);
        EXPECT_TRUE(text.isEmpty());
        // Logs stands before the failing command in the template, so recording its result shows
        // whether earlier elements end in the same state for both thread counts.
        results[pass] << ErrorDesc << QString::number(data->ProcessingResult) << data->ProcessingOutput
                      << QString::number(demo.Logs->ProcessingResult);
    }
    EXPECT_EQ(results[0], results[1]);
}

// The limit lies between the two sizes: 512 bytes stay plain and 513 become an archive. The JPG
// stays plain at 50000 bytes because of its extension, whose case does not matter.
TEST_F(Generator, PayloadsArePlainByExtensionOrSizeAndNamedFreeInTheWholeTree)
{
    WriteFile(Src.filePath(QStringLiteral("bin/s512.dat")), Text(512, ' '));
    WriteFile(Src.filePath(QStringLiteral("bin/s513.dat")), Text(513, ' '));
    WriteFile(Src.filePath(QStringLiteral("bin/photo.JPG")), Text(50000, ' '));
    WriteFile(Src.filePath(QStringLiteral("bin/empty.txt")), QByteArray());
    // The same two names in different folders test the naming. A payload name is unique across the
    // whole output tree, not just its folder, so the files from b get a number although nothing in
    // b clashes.
    for (const char *dir : {"a", "b"}) {
        WriteFile(Src.filePath(QStringLiteral("%1/readme.txt").arg(dir)), Text(100, ' '));
        WriteFile(Src.filePath(QStringLiteral("%1/x.dll").arg(dir)), Text(2000, ' '));
    }
    TScript script;
    AddCopy(&script, QStringLiteral("bin\\*.*"), QStringLiteral("bin"));
    for (const char *dir : {"a", "b"}) {
        AddCopy(&script, QStringLiteral("%1\\readme.txt").arg(dir), QString());
        AddCopy(&script, QStringLiteral("%1\\x.dll").arg(dir), QString());
    }
    QString text;
    ASSERT_EQ(Run(script, Out.path(), text), sprOK) << ErrorDesc.toStdString();
    const QString body = Body(text);
    // The number goes before the extension for a plain file (readme_1.txt) but after the complete
    // original name for an archive (x.dll_1.zip).
    for (const char *line :
         {"SrcFile=bin\\s512.dat\r\n", "SrcArch=bin\\s513.dat.zip\r\n", "SrcFile=bin\\photo.JPG\r\n",
          "SrcFile=a\\readme.txt\r\n", "SrcFile=b\\readme_1.txt\r\n", "SrcArch=a\\x.dll.zip\r\n",
          "SrcArch=b\\x.dll_1.zip\r\n",
          // An empty file is stored plain and described with size 0 and no hash (the checker refuses it).
          "SrcFile=bin\\empty.txt\r\nSrcSize=0\r\nSrcHash=\r\nDst=.\\bin\\empty.txt\r\nDstSize=0\r\nDstHash="
          "\r\n"})
        EXPECT_TRUE(body.contains(QString::fromLatin1(line))) << line << "\n" << body.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Out.filePath(QStringLiteral("b/readme_1.txt"))));
    EXPECT_TRUE(QFileInfo::exists(Out.filePath(QStringLiteral("b/x.dll_1.zip"))));
}

TEST_F(Generator, FoldersMatchedByAMaskCountAsSourcesButAreNotCopied)
{
    // Writing inner.txt creates the folder x1, so the mask bin\x* finds one folder and one file,
    // x2.
    WriteFile(Src.filePath(QStringLiteral("bin/x1/inner.txt")), Text(10, ' '));
    WriteFile(Src.filePath(QStringLiteral("bin/x2")), Text(10, ' '));
    TScript script;
    AddCopy(&script, QStringLiteral("bin\\x*"), QStringLiteral("t"));
    QString text;
    ASSERT_EQ(Run(script, QString(), text), sprOK) << ErrorDesc.toStdString();
    EXPECT_EQ(Body(text).count(QStringLiteral("[COPY]")), 1);
    EXPECT_TRUE(Body(text).contains(QStringLiteral("Dst=.\\t\\x2\r\n")));
    TScript named;
    // A fixed target name requires a single source. The folder x1 counts as a match too, so this
    // fails with two matches even though x2 is the only file that would be copied.
    AddCopy(&named, QStringLiteral("bin\\x*"), QStringLiteral("t"))->TargetFileName = QStringLiteral("y");
    EXPECT_EQ(Run(named, QString(), text), sprMultipleSourceFilesFound);
}

// The three x\y groups in the count below are the explicit folder (1), one chain in the IF and one
// in the ELSE (2), and one after the ENDIF (1). The trailing line break in the search text keeps
// x\y\z from being counted as x\y.
TEST_F(Generator, AutomaticFolderChainsAreForgottenWhenTheirIfEnds)
{
    WriteFile(Src.filePath(QStringLiteral("bin/a.txt")), Text(10, ' '));
    TScript script;
    AddChild<TCmdCreateDir>(&script)->TargetPath = QStringLiteral("x\\y");
    TCmdCopyFile *first = AddCopy(&script, QStringLiteral("bin\\a.txt"), QStringLiteral("x\\y"));
    first->AutoCreateDirectory = true;
    first->AddCondition(std::make_unique<TConditionIsServer>(false));
    TCmdCopyFile *second = AddCopy(&script, QStringLiteral("bin\\a.txt"), QStringLiteral("x\\y"));
    second->AutoCreateDirectory = true;
    second->ElsePrevElement = true;
    // Not an ELSE, so the IF is closed before it. Folders created inside a branch may not exist on
    // the target when that branch was not taken, so the chain starts again from x.
    TCmdCopyFile *third = AddCopy(&script, QStringLiteral("bin\\a.txt"), QStringLiteral("x\\y\\z"));
    third->AutoCreateDirectory = true;
    // Uses the same folder as the element before it at the same level, so it adds no further
    // [CREATEDIR].
    TCmdCopyFile *fourth = AddCopy(&script, QStringLiteral("bin\\a.txt"), QStringLiteral("x\\y\\z"));
    fourth->AutoCreateDirectory = true;
    QString text;
    ASSERT_EQ(Run(script, QString(), text), sprOK) << ErrorDesc.toStdString();
    const QString body = Body(text);
    // The explicit folder does not count; each branch writes its own chain; outside the IF the chain is
    // written once.
    EXPECT_EQ(body.count(QStringLiteral("Name=.\\x\\y\r\n")), 1 + 2 + 1);
    EXPECT_EQ(body.count(QStringLiteral("Name=.\\x\\y\\z\r\n")), 1);
    EXPECT_TRUE(
        body.contains(QStringLiteral("\r\nIF ISSERVER\r\n\r\n  [CREATEDIR]\r\n  Name=.\\x\r\n  [END]\r\n"
                                     "  [CREATEDIR]\r\n  Name=.\\x\\y\r\n  [END]\r\n\r\n")))
        << body.toStdString();
}

// The template names Program\Lib\app.exe while the disk has Lib/app.exe. The flagged file settles
// how the template's paths map to the source tree, and its sibling x.dll in the block is found the
// same way.
TEST_F(Generator, ProbeFileRewritesTheSourcePathsOfItsBlock)
{
    WriteFile(Src.filePath(QStringLiteral("Lib/app.exe")), Text(10, ' '));
    WriteFile(Src.filePath(QStringLiteral("Lib/x.dll")), Text(2000, ' '));
    TScript script;
    auto *block = AddChild<TBlockInfo>(&script);
    AddCopy(block, QStringLiteral("Program\\Lib\\app.exe"), QStringLiteral("bin"))
        ->ParentBlockAdjustSrcByThis = true;
    AddCopy(block, QStringLiteral("Program\\Lib\\x.dll"), QStringLiteral("bin"));
    // Outside the block nothing is rewritten.
    TCmdCopyFile *outside = AddCopy(&script, QStringLiteral("Program\\Lib\\x.dll"), QStringLiteral("bin"));
    QString text;
    ASSERT_EQ(Run(script, Out.path(), text), sprOK) << ErrorDesc.toStdString();
    const QString body = Body(text);
    EXPECT_TRUE(body.contains(QStringLiteral("SrcFile=Lib\\app.exe\r\n"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("SrcArch=Lib\\x.dll.zip\r\n"))) << body.toStdString();
    // The unadjusted path is not on disk. A missing source is recorded on the element and does not
    // stop the run as long as something else is written.
    EXPECT_EQ(outside->ProcessingResult, sprSourceNotFound);
    // The payload is stored under the rewritten path, without the Program folder.
    EXPECT_TRUE(QFileInfo::exists(Out.filePath(QStringLiteral("Lib/x.dll.zip"))));
}

TEST_F(Generator, UpdateModesWriteTheirPerFileIf)
{
    WriteFile(Src.filePath(QStringLiteral("bin/a.txt")), Text(10, ' '));
    TScript script;
    // Both modes turn into a test on the target file, so no version information is needed and a
    // plain text file will do.
    AddCopy(&script, QStringLiteral("bin\\a.txt"), QStringLiteral("bin"), umIfNotExists);
    AddCopy(&script, QStringLiteral("bin\\a.txt"), QStringLiteral("bin"), umIfExists);
    QString text;
    ASSERT_EQ(Run(script, QString(), text), sprOK) << ErrorDesc.toStdString();
    EXPECT_TRUE(Body(text).startsWith(
        QStringLiteral("IF NOT FILEEXISTS \".\\bin\\a.txt\"\r\n  // .\\bin\\a.txt\r\n\r\n"
                       "  [COPY]\r\n")))
        << Body(text).toStdString();
    EXPECT_TRUE(Body(text).contains(QStringLiteral("\r\n\r\nIF FILEEXISTS \".\\bin\\a.txt\"\r\n")));
    // Two commands give two separate IF blocks, each closed by its own ENDIF; neither is merged
    // with the other.
    EXPECT_EQ(Body(text).count(QStringLiteral("ENDIF\r\n")), 2);
}

TEST_F(Generator, NotesAndEmptyChains)
{
    WriteFile(Src.filePath(QStringLiteral("bin/a.txt")), Text(10, ' '));
    TScript script;
    // A note with several lines gets a "// Note:" heading with the text below it, while a one-line
    // note follows the heading on the same line.
    TCmdCopyFile *twoLines = AddCopy(&script, QStringLiteral("bin\\a.txt"), QString());
    twoLines->Note = QStringLiteral("a\r\nb");
    AddCopy(&script, QStringLiteral("bin\\a.txt"), QString())->Note = QStringLiteral("x");
    // A lone IF whose content is disabled leaves no trace.
    TCmdCopyFile *lone = AddCopy(&script, QStringLiteral("bin\\a.txt"), QString());
    lone->AddCondition(std::make_unique<TConditionIsServer>(false));
    lone->EnabledContent = false;
    // An empty IF followed by an ELSE with content keeps its IF.
    TCmdCopyFile *empty = AddCopy(&script, QStringLiteral("bin\\a.txt"), QString());
    empty->AddCondition(std::make_unique<TConditionIsNotebook>(false));
    empty->EnabledContent = false;
    // The ELSE gets its meaning from the IF before it. Dropping that empty IF would lose the
    // condition, so it is written with an empty body.
    AddCopy(&script, QStringLiteral("bin\\a.txt"), QString())->ElsePrevElement = true;
    QString text;
    ASSERT_EQ(Run(script, QString(), text), sprOK) << ErrorDesc.toStdString();
    const QString body = Body(text);
    EXPECT_TRUE(body.startsWith(QStringLiteral("// Note:\r\n// a\r\n// b\r\n\r\n// .\\a.txt\r\n")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("\r\n// Note: x\r\n\r\n// .\\a.txt\r\n")));
    EXPECT_FALSE(body.contains(QStringLiteral("ISSERVER")));
    EXPECT_TRUE(body.contains(QStringLiteral("\r\nIF ISNOTEBOOK\r\n\r\nELSE\r\n  // .\\a.txt\r\n")))
        << body.toStdString();
    // One ENDIF closes the IF and ELSE pair, and it comes last because the ELSE is the final
    // element.
    EXPECT_TRUE(body.endsWith(QStringLiteral("  [END]\r\nENDIF\r\n")));
    EXPECT_EQ(lone->ProcessingResult, sprDisabled);
    EXPECT_TRUE(lone->ProcessingOutput.isEmpty());
}

TEST_F(Generator, OutputFolderMustBeCreatableAndEmpty)
{
    WriteFile(Src.filePath(QStringLiteral("bin/a.txt")), Text(10, ' '));
    TScript script;
    AddCopy(&script, QStringLiteral("bin\\a.txt"), QString());
    QString text;
    // A hidden file is enough to make the folder count as not empty.
    WriteFile(Out.filePath(QStringLiteral(".hidden")), "x");
    EXPECT_EQ(Run(script, Out.path(), text), sprCantCreateStoreFolder);
    EXPECT_EQ(ErrorDesc, QStringLiteral("Output directory is not empty"));
    // The problem concerns the whole run rather than one command, so the script itself is reported
    // as the element.
    EXPECT_EQ(ErrorInElement, &script);
    // The parent .hidden is a regular file, so no folder can be created below it.
    EXPECT_EQ(Run(script, Out.filePath(QStringLiteral(".hidden/sub")), text), sprCantCreateStoreFolder);
    EXPECT_EQ(ErrorDesc, QStringLiteral("Can't create output directory"));
    // A new folder below is created with its parents.
    EXPECT_EQ(Run(script, Out.filePath(QStringLiteral("new/deeper")), text), sprOK)
        << ErrorDesc.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Out.filePath(QStringLiteral("new/deeper/bin/a.txt"))));
    // Without a source folder nothing happens at all.
    TSrcDirInfo none;
    EXPECT_EQ(
        CreateUpdateScript(script, QString(), none, QString(), QString(), text, ErrorDesc, ErrorInElement),
        sprError);
    // The previous call succeeded and filled text, so this also shows that a refused call clears
    // the old output.
    EXPECT_TRUE(text.isEmpty());
}

// The order of the three commands matters. d1\a takes the name "a", so the second file is stored
// as a file called a_1 in the output root; the third command then needs a folder of that same name
// there. The source tree itself has no such clash.
TEST_F(Generator, PayloadFolderBlockedByAPayloadFileStopsTheCommand)
{
    WriteFile(Src.filePath(QStringLiteral("d1/a")), Text(10, ' '));
    WriteFile(Src.filePath(QStringLiteral("a")), Text(10, ' '));
    WriteFile(Src.filePath(QStringLiteral("a_1/y.txt")), Text(10, ' '));
    TScript script;
    AddCopy(&script, QStringLiteral("d1\\a"), QString());
    AddCopy(&script, QStringLiteral("a"), QString()); // "a" is taken in the tree: stored as "a_1"
    TCmdCopyFile *blocked = AddCopy(&script, QStringLiteral("a_1\\y.txt"), QString());
    QString text;
    EXPECT_EQ(Run(script, Out.path(), text), sprCantCreateStoreFolder);
    EXPECT_EQ(ErrorInElement, blocked);
    EXPECT_TRUE(ErrorDesc.startsWith(QStringLiteral("Can't Create folder \""))) << ErrorDesc.toStdString();
    EXPECT_TRUE(ErrorDesc.endsWith(QStringLiteral("a_1"))) << ErrorDesc.toStdString();
    EXPECT_EQ(blocked->ProcessingError, ErrorDesc);
    EXPECT_TRUE(text.isEmpty());
}

// One way to make a run fail: Build fills an empty script, and the run must end with Result and a
// message containing Error. Error is a fragment, since the full text may include paths that differ
// between runs.
struct FailureCase
{
    // Also used as the suffix of the test name, so it must be unique among the cases and consist
    // of characters GoogleTest accepts there, such as letters and digits.
    const char *Name;
    std::function<void(TScript &)> Build;
    TScriptProcessingResult Result;
    const char *Error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.Name;
}

class GeneratorFailure : public Generator, public ::testing::WithParamInterface<FailureCase>
{
};

// The source files for the cases are created here, so a case only builds commands. A new case that
// needs another file must have it added to this list.
TEST_P(GeneratorFailure, StopsTheRunWithItsMessage)
{
    MakeDemoSource(Src.path());
    WriteFile(Src.filePath(QStringLiteral("bin/a.txt")), Text(10, ' '));
    WriteFile(Src.filePath(QStringLiteral("bin/b.txt")), Text(10, ' '));
    // The bar is legal in a Linux file name but not on Windows. The case with the mask odd\*.*
    // relies on this file and expects the run to stop with the file's name in the message.
    WriteFile(Src.filePath(QStringLiteral("odd/we|rd.txt")), Text(10, ' '));
    TScript script;
    GetParam().Build(script);
    QString text;
    EXPECT_EQ(Run(script, Out.path(), text), GetParam().Result);
    EXPECT_TRUE(ErrorDesc.contains(QString::fromUtf8(GetParam().Error))) << ErrorDesc.toStdString();
    EXPECT_TRUE(text.isEmpty()) << text.toStdString();
}

// The cases cover both problems that stop at one command, such as an older-than copy of a file
// without a version or an ELSE with nothing before it, and a run that completes without producing
// a command.
INSTANTIATE_TEST_SUITE_P(
    Generator, GeneratorFailure,
    ::testing::Values(
        FailureCase{"SeveralSourcesForOneName",
                    [](TScript &s) {
                        // The mask matches a.txt and b.txt, which cannot both be written to x.txt.
                        AddCopy(&s, QStringLiteral("bin\\*.txt"), QString())->TargetFileName =
                            QStringLiteral("x.txt");
                    },
                    sprMultipleSourceFilesFound, "TargetFileName specified, but multiple source files found"},
        FailureCase{"NothingToWrite",
                    [](TScript &s) {
                        // A note alone does not make a script. The three copies drop out for
                        // different reasons: a missing source, the mode umNever and disabled
                        // content, so no command is left.
                        s.Note = QStringLiteral("only a note");
                        AddCopy(&s, QStringLiteral("bin\\missing.txt"), QString());
                        AddCopy(&s, QStringLiteral("bin\\a.txt"), QString(), umNever);
                        AddCopy(&s, QStringLiteral("bin\\b.txt"), QString())->EnabledContent = false;
                    },
                    sprEmptyScript, "Empty update script"},
        FailureCase{"OlderCopyOfAFileWithoutVersion",
                    [](TScript &s) { AddCopy(&s, QStringLiteral("bin\\a.txt"), QString(), umIfExistsOlder); },
                    sprNoneFileVerInfo, "a.txt\" has no version information"},
        FailureCase{"SourceNameThatCannotExistOnWindows",
                    [](TScript &s) { AddCopy(&s, QStringLiteral("odd\\*.*"), QString()); }, sprError,
                    "we|rd.txt"},
        FailureCase{
            "ElseWithoutPrevious",
            [](TScript &s) { AddCopy(&s, QStringLiteral("bin\\a.txt"), QString())->ElsePrevElement = true; },
            sprScriptError, "Element is \"ELSE\", but previous element does not exists"},
        FailureCase{"CantEvalFollowedByElse",
                    [](TScript &s) {
                        // x.dll does not exist in the source tree, so its version cannot be read
                        // and the condition has no value.
                        AddCopy(&s, QStringLiteral("bin\\a.txt"), QString())
                            ->AddCondition(std::make_unique<TConditionFileVer>(
                                false, QStringLiteral(".\\x.dll"), QStringLiteral("<"),
                                QStringLiteral("x.dll")));
                        // This ELSE turns the unreadable condition into an error. Tool in
                        // DemoTemplate has the same problem and is merely skipped, but here
                        // skipping the IF would leave the ELSE without the condition it negates.
                        AddCopy(&s, QStringLiteral("bin\\b.txt"), QString())->ElsePrevElement = true;
                    },
                    sprCantEvalCondition, "x.dll\" not found (should contain file version)"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.Name); });

} // namespace
