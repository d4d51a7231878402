// Random valid templates over random source trees: every descriptor the generator writes must have a
// balanced IF structure, complete COPY blocks whose payloads exist with the sizes and update hashes the
// descriptor gives (as Python's hashlib computes them), archives that Python's zipfile accepts, and it
// must read back through the descriptor reader and pass the update-script checker.

#include "script/CopyGenerator.h"
#include "script/Generator.h"
#include "script/ScriptFormat.h"

#include "CodePage.h"
#include "TestPaths.h"
#include "update/Descriptor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sf = scriptformat;

namespace {

struct TreeFile
{
    QString Rel; // Windows form, "a\b\x.txt"
    qint64 Size;
};

// Makes the source tree and the script for one seed. The same seed gives the same case again, so a
// failure can be repeated from the seed in its message. One more or one less draw anywhere shifts
// all later draws and so changes the cases. MakeTree comes first, since Fill picks its files from
// the list that it returns.
class RandomTemplate
{
public:
    explicit RandomTemplate(quint32 seed) : Rnd(seed) {}

    // A source tree of a few folders and files (sizes from 1 byte to a few KiB; no empty files, whose
    // COPY blocks the checker rightly refuses).
    QList<TreeFile> MakeTree(const QString &root)
    {
        const QStringList folders = {QString(), QStringLiteral("a"), QStringLiteral("a\\b"),
                                     QStringLiteral("C")};
        const QStringList exts = {QStringLiteral(".txt"), QStringLiteral(".dll"), QStringLiteral(".jpg"),
                                  QStringLiteral(".dat"), QString()};
        QList<TreeFile> files;
        // 4 to 15 attempts. Repeated names are skipped, so the list can be shorter, but the first
        // attempt always adds a file and the list is never empty.
        const int count = 4 + Rnd.bounded(12);
        for (int i = 0; i < count; ++i) {
            const QString folder = folders[Rnd.bounded(folders.size())];
            const QString name = QStringLiteral("f%1").arg(Rnd.bounded(6)) + exts[Rnd.bounded(exts.size())];
            const QString rel = folder.isEmpty() ? name : folder + u'\\' + name;
            // A second file of the same name would overwrite the first on disk while the list
            // still held the old size.
            if (std::any_of(files.cbegin(), files.cend(), [&](const TreeFile &f) { return f.Rel == rel; }))
                continue;
            // About one file in three has 1 to 512 bytes, the others 1 to 6000.
            const qint64 size = Rnd.bounded(3) == 0 ? 1 + Rnd.bounded(512) : 1 + Rnd.bounded(6000);
            QByteArray data;
            while (data.size() < size)
                data += QByteArray::number(Rnd.bounded(100)) + (Rnd.bounded(4) ? ' ' : '\n');
            // Each round adds two or three bytes, so the loop can overshoot; the cut brings the
            // data to exactly the drawn size.
            data.truncate(size);
            // The list keeps backslashes while the disk needs slashes: "a\b\f1.txt" is written to
            // a/b/f1.txt below the root.
            const QString native = root + u'/' + QString(rel).replace(u'\\', u'/');
            QDir().mkpath(QFileInfo(native).absolutePath());
            QFile f(native);
            // Not a fatal failure, because gtest's fatal macros work only in functions that return
            // void.
            if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
                ADD_FAILURE() << "cannot write " << native.toStdString();
            files << TreeFile{rel, size};
        }
        return files;
    }

    // Adds one to four random elements to the container and calls itself for blocks. The file list
    // must not be empty, as a copy command draws an index from its size.
    void Fill(TElements *container, const QList<TreeFile> &files, int depth)
    {
        const int count = 1 + Rnd.bounded(4);
        bool previousHasCondition = false;
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<TElement> element;
            const int kind = Rnd.bounded(10);
            // Blocks are made at depths 0, 1 and 2 only, which ends the recursion. At depth 3 a
            // draw of 0 or 1 falls through to the next branch and makes a folder command instead.
            if (kind < 2 && depth < 3) {
                auto block = std::make_unique<TBlockInfo>(container);
                block->Name = Rnd.bounded(2) ? QStringLiteral("Block %1").arg(i) : QString();
                // The text holds a line that looks like the end marker of a block, an empty line,
                // leading blanks and a tab, so the generator must keep it from ending the
                // description early.
                block->Description =
                    Rnd.bounded(2) ? QStringLiteral("line one\r\n[END]\r\n\r\n  line\tthree") : QString();
                Fill(block.get(), files, depth + 1);
                element = std::move(block);
            } else if (kind < 3) {
                auto dir = std::make_unique<TCmdCreateDir>(container);
                dir->TargetPath = Rnd.bounded(2) ? QStringLiteral("logs\\x") : QStringLiteral("\\data");
                element = std::move(dir);
            } else {
                auto copy = std::make_unique<TCmdCopyFile>(container);
                const TreeFile &file = files[Rnd.bounded(files.size())];
                const qsizetype slash = file.Rel.lastIndexOf(u'\\');
                const QString folder = slash < 0 ? QString() : file.Rel.left(slash + 1);
                switch (Rnd.bounded(4)) {
                case 0:
                    copy->SourceFullName = folder + QStringLiteral("*.*");
                    break;
                case 1:
                    copy->SourceFullName = folder + QStringLiteral("*.txt");
                    break;
                // No file has this name, since those made by MakeTree begin with "f"; the command
                // therefore matches nothing.
                case 2:
                    copy->SourceFullName = folder + QStringLiteral("missing.txt");
                    break;
                default:
                    // The leading ".\" is optional in a source name, so both spellings are drawn.
                    // Only this case names a single existing file, and only here is a new target
                    // name set.
                    copy->SourceFullName = (Rnd.bounded(2) ? QStringLiteral(".\\") : QString()) + file.Rel;
                    if (Rnd.bounded(3) == 0)
                        copy->TargetFileName = QStringLiteral("renamed.bin");
                }
                copy->TargetPath = Rnd.bounded(2) ? QStringLiteral("app\\sub") : QString();
                copy->UpdateMode = TFileUpdateMode(Rnd.bounded(3)); // always, if not exists, if exists
                // The draw above covers the first three modes; this one is set apart so that it
                // stays rare, about one command in eight.
                if (Rnd.bounded(8) == 0)
                    copy->UpdateMode = umNever;
                copy->AutoCreateDirectory = Rnd.bounded(2);
                copy->EnabledContent = Rnd.bounded(8) != 0;
                element = std::move(copy);
            }
            if (Rnd.bounded(3) == 0)
                element->Note = Rnd.bounded(2) ? QStringLiteral("a note") : QStringLiteral("two\r\nlines");
            // An ELSE needs a condition on the element before it, so it is drawn only when the
            // previous element in this container had one.
            if (previousHasCondition && Rnd.bounded(2))
                element->ElsePrevElement = true;
            if (Rnd.bounded(2))
                AddConditions(element.get());
            // Has to be asked after the conditions are added and before the element is moved into
            // the container, which leaves the pointer empty.
            previousHasCondition = element->HaveCondition();
            container->Add(std::move(element));
        }
    }

private:
    // Gives the element one to three conditions joined by a single operator, each negated in about
    // one case out of four. The kinds are drawn independently, so the same condition can occur
    // twice.
    void AddConditions(TElement *e)
    {
        e->InitConditions(Rnd.bounded(2) ? cbdAND : cbdOR);
        const int count = 1 + Rnd.bounded(3);
        for (int i = 0; i < count; ++i) {
            const bool neg = Rnd.bounded(4) == 0;
            switch (Rnd.bounded(7)) {
            case 0:
                e->AddCondition(
                    std::make_unique<TConditionOSPlatform>(neg, QStringLiteral("<>"), QStringLiteral("x32")));
                break;
            case 1:
                e->AddCondition(
                    std::make_unique<TConditionLanguage>(neg, QStringLiteral("="), QStringLiteral("SKY")));
                break;
            case 2:
                e->AddCondition(
                    std::make_unique<TConditionOS>(neg, QStringLiteral(">="), QStringLiteral("Windows 10")));
                break;
            case 3:
                e->AddCondition(
                    std::make_unique<TConditionOSVer>(neg, QStringLiteral("<"), QStringLiteral("6.1")));
                break;
            case 4:
                e->AddCondition(
                    std::make_unique<TConditionFileExists>(neg, QStringLiteral(".\\my app\\x.exe")));
                break;
            case 5:
                e->AddCondition(
                    std::make_unique<TConditionAppVer>(neg, QStringLiteral(">="), QStringLiteral("1.2.3.4")));
                break;
            default:
                e->AddCondition(std::make_unique<TConditionIsServer>(neg));
            }
        }
    }

    // Shared by the tree, the elements and their conditions, which makes the order of the calls
    // part of the test case.
    QRandomGenerator Rnd;
};

// Sizes and update hashes of every file below a folder, by Python's hashlib; zip archives also checked
// by zipfile (testzip and a single entry). Keys are Windows-form relative paths.
QHash<QString, QString> PythonTreeFacts(const QString &root)
{
    // Each output line reads path|size hash, and for an archive also zip-ok or zip-bad with the
    // size and hash of its entry. The hash is the Base64 form of SHA-512 over the data followed by
    // its MD5 digest. Base64 has no blanks, so the fields can later be split at them. The
    // calculation shares no code with the generator, so an error there cannot confirm itself.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral(
                  "import os,sys,hashlib,base64,zipfile\n"
                  "root=sys.argv[1]\n"
                  "for d,_,fs in os.walk(root):\n"
                  "  for f in fs:\n"
                  "    p=os.path.join(d,f); b=open(p,'rb').read()\n"
                  "    h=base64.b64encode(hashlib.sha512(b+hashlib.md5(b).digest()).digest()).decode() "
                  "if b else ''\n"
                  "    z=''\n"
                  "    if f.endswith('.zip'):\n"
                  "      a=zipfile.ZipFile(p); ok=a.testzip() is None and len(a.namelist())==1\n"
                  "      e=a.read(a.namelist()[0]) if ok else b''\n"
                  "      eh=base64.b64encode(hashlib.sha512(e+hashlib.md5(e).digest()).digest()).decode()\n"
                  "      z=(' zip-ok ' if ok else ' zip-bad ')+str(len(e))+' '+eh\n"
                  "    print(os.path.relpath(p,root).replace('/','\\\\')+'|'+str(len(b))+' '+h+z)\n"),
              root});
    QHash<QString, QString> facts;
    // A false result also covers a Python that did not start or took over a minute. The empty
    // table then makes the check of each COPY block fail as well.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        ADD_FAILURE() << py.readAllStandardError().toStdString();
        return facts;
    }
    for (const QString &line :
         QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype bar = line.indexOf(u'|');
        // Paths are stored in upper case and looked up the same way, so the letter case used in
        // the descriptor does not matter.
        facts.insert(line.left(bar).toUpper(), line.mid(bar + 1));
    }
    return facts;
}

// Structure of the update script, judged with the shared format helpers; COPY blocks checked against the
// payloads' facts.
void CheckDescriptor(const QString &text, const QHash<QString, QString> &facts, const std::string &where)
{
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.first(), QString(sf::kDescriptorHeader)) << where;
    int depth = 0;
    bool inBlock = false;
    QString blockName;
    QHash<QString, QString> params;
    int copies = 0;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString trimmed = sf::TrimLine(lines[n]);
        QString rest;
        if (inBlock) {
            // Tested before the free text of a description is skipped, so a marker left unchanged
            // in that text would end the block here and the rest would be judged as script lines.
            if (trimmed == QString(sf::kEndLine)) {
                inBlock = false;
                if (blockName == QString(sf::kCmdCopy)) {
                    ++copies;
                    // A packed payload is named by SRCARCH and a plain one by SRCFILE; the archive
                    // goes first if it is there.
                    const QString source =
                        params.value(QStringLiteral("SRCARCH"), params.value(QStringLiteral("SRCFILE")));
                    QString error;
                    EXPECT_TRUE(sf::CheckPayloadPath(source, error)) << where << ": " << error.toStdString();
                    const QString fact = facts.value(source.toUpper());
                    // Fields 0 and 1 are the size and the hash. A payload that is not on disk
                    // gives an empty fact, which cannot equal the expected text because that
                    // always holds the blank between the two.
                    EXPECT_EQ(fact.section(u' ', 0, 1),
                              params[QStringLiteral("SRCSIZE")] + u' ' + params[QStringLiteral("SRCHASH")])
                        << where << ": " << source.toStdString();
                    // An archive unpacks to the data the destination size and hash describe.
                    if (params.contains(QStringLiteral("SRCARCH")))
                        EXPECT_EQ(fact.section(u' ', 2), QStringLiteral("zip-ok ") +
                                                             params[QStringLiteral("DSTSIZE")] + u' ' +
                                                             params[QStringLiteral("DSTHASH")])
                            << where << ": " << source.toStdString();
                    else
                        EXPECT_EQ(params[QStringLiteral("SRCHASH")], params[QStringLiteral("DSTHASH")])
                            << where;
                    // A missing or malformed size converts to 0 and fails here too. The source
                    // tree has no empty files, so no correct block has that size.
                    EXPECT_GT(params[QStringLiteral("DSTSIZE")].toLongLong(), 0) << where;
                    EXPECT_TRUE(params[QStringLiteral("DST")].startsWith(QString(sf::kDottedPrefix)))
                        << where;
                }
                // Without this, a key missing from the next block would be covered by the value
                // left from this one.
                params.clear();
                continue;
            }
            if (blockName == QString(sf::kSectionDescription))
                continue; // free text
            QString key, value;
            EXPECT_TRUE(sf::SplitParameterLine(trimmed, key, value)) << where << ": line " << n;
            // Keys go in upper case to match the lookups above.
            params.insert(key.toUpper(), value);
            continue;
        }
        switch (sf::ClassifyScriptLine(trimmed, &rest)) {
        case sf::TScriptLineKind::slkIf:
            ++depth;
            break;
        case sf::TScriptLineKind::slkEndIf:
            --depth;
            // Checked at each step, because an ENDIF placed before its IF would go to -1 and back
            // to 0 and so pass the final check.
            EXPECT_GE(depth, 0) << where << ": line " << n;
            break;
        case sf::TScriptLineKind::slkElse:
        case sf::TScriptLineKind::slkElseIf:
            // An ELSE is valid only within an open IF and leaves the depth as it is.
            EXPECT_GT(depth, 0) << where << ": line " << n;
            break;
        case sf::TScriptLineKind::slkBracket:
            inBlock = true;
            // For a bracket line the classifier hands back the name of the block, which decides at
            // the end line how the block is judged.
            blockName = rest;
            break;
        case sf::TScriptLineKind::slkOther:
            ADD_FAILURE() << where << ": stray line " << trimmed.toStdString();
            break;
        default:
            break;
        }
    }
    // A last block without its end line would otherwise go unnoticed, since it is judged only when
    // that line comes.
    EXPECT_FALSE(inBlock) << where;
    EXPECT_EQ(depth, 0) << where;
    // Every payload file is named by some COPY block (the descriptor "script" is saved later).
    EXPECT_LE(facts.size(), copies) << where;
}

TEST(GeneratorProperty, RandomTemplatesGiveDescriptorsThatReadBack)
{
    int generated = 0;
    for (quint32 seed = 1; seed <= 40; ++seed) {
        const std::string where = "seed " + std::to_string(seed);
        // Fresh folders for each seed: the facts cover everything below the output folder, so
        // payloads left from an earlier seed would be counted against this descriptor.
        QTemporaryDir src, out;
        ASSERT_TRUE(src.isValid() && out.isValid());
        RandomTemplate random(seed);
        const QList<TreeFile> files = random.MakeTree(src.path());
        TScript script;
        script.Name = QStringLiteral("Random %1").arg(seed);
        // The second line imitates an end marker in lower case. It is expected back as "[.END]"
        // below, so the escaped spelling stays in the text that is read.
        script.Description = QStringLiteral("Generated\r\n[end]");
        random.Fill(&script, files, 0);

        TSrcDirInfo srcDir;
        InitSrcDirInfo(srcDir, src.path());
        QString text, error;
        TElement *errorIn = nullptr;
        // Writes the payloads to the output folder and returns the descriptor as text, which is
        // checked before any file for it exists there.
        const TScriptProcessingResult result = CreateUpdateScript(
            script, QStringLiteral("random.stf"), srcDir, out.path(), QString(), text, error, errorIn);
        // A random template may come to nothing, for instance when its commands match no files.
        // Such a seed is skipped and not counted.
        if (result == sprEmptyScript)
            continue;
        ASSERT_EQ(result, sprOK) << where << ": " << error.toStdString();
        // An assertion that fails in there ends only that check; the steps below still run for the
        // same seed.
        CheckDescriptor(text, PythonTreeFacts(out.path()), where);

        // The descriptor reader and the update-script checker accept it, and name the same payloads.
        QByteArray bytes;
        // The reader takes bytes in the single-byte code page, so the text has to be converted
        // first, and each character must have a place there.
        ASSERT_TRUE(codepage::TryToAnsi(text, bytes)) << where;
        TUpdateDescriptor descriptor;
        ASSERT_TRUE(descriptor.RefreshInfo(bytes, nullptr, nullptr, error))
            << where << ": " << error.toStdString();
        EXPECT_EQ(descriptor.UpdateName, script.Name) << where;
        EXPECT_EQ(descriptor.UpdateDesc, QStringLiteral("Generated\r\n[.END]")) << where;
        // Runs after RefreshInfo has taken in the bytes; the list of payloads is gone through only
        // when this has succeeded.
        ASSERT_TRUE(descriptor.ProcessScript(nullptr, error)) << where << ": " << error.toStdString();
        for (int i = 0; i < descriptor.FilesList.Count(); ++i) {
            const TSrcFileInfo *file = descriptor.FilesList.GetItem(i);
            // Compares what the reader understood with the files on disk, which closes the circle
            // from generator to reader. A mismatch does not stop the loop, so all bad files of a
            // seed are reported.
            EXPECT_TRUE(file->VerifyFile(QDir::toNativeSeparators(out.path()), error))
                << where << ": " << error.toStdString();
        }
        ++generated;
    }
    // At most 15 of the 40 seeds may be skipped as empty. Without this limit a generator that
    // called each template empty would pass.
    EXPECT_GE(generated, 25);
}

} // namespace
