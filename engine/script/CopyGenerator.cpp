/*
 * Turns one copy command into update script text: it lists the source files the command matches,
 * gives each regular file a payload name and appends a COPY block, with directory creation and an
 * IF around it where the command asks for them. The same code serves several walks over the
 * script: a check walk touches no payloads, a planning walk queues a payload job per file, and a
 * replay walk repeats the same steps and fills in the sizes and hashes of the finished jobs. Both
 * payload walks must therefore meet the same files and take the same names in the same order. A
 * separate probe finds the relative-path rewrite that is applied to source paths here.
 */
#include "script/CopyGenerator.h"

#include "FileAdapter.h"
#include "JclFileUtilsLite.h"
#include "WinPath.h"
#include "script/Conditions.h"
#include "script/Generator.h"
#include "script/ScriptFormat.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>
#include <optional>

namespace sf = scriptformat;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kIndent = QStringLiteral("  ");

bool IsVersionedExtension(const QString &ext)
{
    return winpath::SameText(ext, QStringLiteral(".exe")) || winpath::SameText(ext, QStringLiteral(".dll"));
}

// Applies the block's relative-path rewrite to a relative source path.
QString RewriteSource(const QString &source, const TSrcDirInfo &srcDir)
{
    // An empty prefix means no rewrite is set. With "a\b\" to be replaced by "b\", the source
    // "a\b\c.txt" becomes "b\c.txt"; the prefix matches without regard to case, and a source
    // outside it stays as it is.
    if (!srcDir.SubstRelativePathWhat.isEmpty() &&
        winpath::StartsWithText(source, srcDir.SubstRelativePathWhat))
        return srcDir.SubstRelativePathWith + source.mid(srcDir.SubstRelativePathWhat.size());
    return source;
}

// Every lookup result other than Found counts as absent, and the adapter's error text is dropped,
// so a probe that fails just moves on to the next candidate.
bool SourceExists(const QString &root, const QString &relPath)
{
    QString native, error;
    return TFileAdapter(root).Resolve(relPath, native, error) == TLookupResult::Found;
}

// The version lines of a source file: comment texts and the fixed file version ("" when none).
struct TVersionLines
{
    QStringList Texts;
    QString FileVersion;
};

// A file without readable version information gives an empty result rather than an error; only the
// version-comparing update modes later insist on a version.
TVersionLines ReadVersionLines(const QString &nativePath)
{
    TVersionLines lines;
    QString error;
    const std::unique_ptr<TJclFileVersionInfo> info = TJclFileVersionInfo::Create(nativePath, error);
    if (!info)
        return lines;
    const struct
    {
        const char *Label;
        QString Value;
    } values[] = {{"Description : ", info->GetFileDescription()},
                  {"File Version : ", info->GetFileVersion()},
                  {"Product Version : ", info->GetProductVersion()}};
    for (const auto &v : values) {
        const QString value = NormalizeSpaces(v.Value);
        // Fields that are blank after space normalisation get no line, so a label never stands
        // alone in the script.
        if (!value.isEmpty())
            lines.Texts << QString::fromLatin1(v.Label) + value;
    }
    lines.FileVersion = info->BinFileVersion();
    return lines;
}

} // namespace

// The extension test comes first and ignores case, so a large ".ZIP" is still stored plain.
// Otherwise size decides, with the limit included: 512 bytes are stored plain, 513 are zipped.
bool IsStoredPlain(const QString &FileName, qint64 Size)
{
    const QString ext = winpath::ExtractFileExt(FileName);
    for (const char *plain : {".zip", ".rar", ".jpg", ".png"}) {
        if (winpath::SameText(ext, QString::fromLatin1(plain)))
            return true;
    }
    return Size <= kPlainPayloadMaxSize;
}

// Returns false without touching the rewrite when the command does not ask for the probe, the
// source folder has no name, the source holds a wildcard, or the file is found nowhere.
bool CopyFileInitSrcDirSubst(TCmdCopyFile *Cmd, TSrcDirInfo &SrcDir)
{
    if (!Cmd->ParentBlockAdjustSrcByThis || SrcDir.Name.isEmpty())
        return false;
    QString source = Cmd->SourceFullName;
    if (source.contains(QLatin1Char('*')) || source.contains(QLatin1Char('?')))
        return false;
    source = winpath::StripRootPrefix(source);
    QString folder = winpath::ExtractFilePath(source);
    const QString name = winpath::ExtractFileName(source);
    if (SourceExists(SrcDir.Name, folder + name)) {
        // The file lies where the command says, so a rewrite left from before must go, or it would
        // redirect a path that is already right.
        SrcDir.SubstRelativePathWhat.clear();
        SrcDir.SubstRelativePathWith.clear();
        return true;
    }
    const QString original = folder;
    // Drops one leading folder per turn and probes again: "a\b\c\" is tried as "b\c\", then "c\",
    // then as the empty folder, which is the source root itself. The first hit wins, so the
    // longest remaining path is preferred.
    while (!folder.isEmpty()) {
        const qsizetype slash = folder.indexOf(QLatin1Char('\\'));
        folder = slash < 0 ? QString() : folder.mid(slash + 1);
        if (SourceExists(SrcDir.Name, folder + name)) {
            SrcDir.SubstRelativePathWhat = original;
            SrcDir.SubstRelativePathWith = folder;
            return true;
        }
    }
    return false;
}

// An ignored command or one without source files returns sprOK and records the outcome in the
// command's ProcessingResult and ProcessingDesc, so it does not count as an error. Real errors
// come back as the return value with ErrorDesc; text appended for earlier files stays in
// UpdateScript then.
TScriptProcessingResult AddCopyFileContent(TCmdCopyFile *Cmd, TGenerationRun &Run, const TSrcDirInfo &SrcDir,
                                           const QString &Level, TDescriptorText &UpdateScript,
                                           QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (Cmd->UpdateMode == umNever) {
        Cmd->ProcessingResult = sprIgnored;
        Cmd->ProcessingDesc = QString::fromLatin1(SCopyIgnored);
        return sprOK;
    }
    const QString source = RewriteSource(winpath::StripRootPrefix(Cmd->SourceFullName.trimmed()), SrcDir);
    const QString relFolder = winpath::ExtractFilePath(source);                  // D
    const QString targetFolder = winpath::DottedPath(Cmd->TargetPath.trimmed()); // G
    const TFileAdapter adapter(SrcDir.Name);

    QList<TAdapterEntry> entries;
    if (!adapter.List(source, entries, ErrorDesc))
        return sprError;
    // One target name cannot serve several sources: each would be written over the one before.
    if (entries.size() > 1 && !Cmd->TargetFileName.trimmed().isEmpty()) {
        ErrorDesc = QString::fromLatin1(SCopyMultipleSources);
        return sprMultipleSourceFilesFound;
    }
    if (entries.isEmpty()) {
        Cmd->ProcessingResult = sprSourceNotFound;
        Cmd->ProcessingDesc = QString::fromLatin1(SCopySourceNotFound);
        return sprOK;
    }

    const bool withIf = Cmd->UpdateMode == umIfNotExists || Cmd->UpdateMode == umIfExists ||
                        Cmd->UpdateMode == umIfExistsOlder || Cmd->UpdateMode == umIfExistsNewer;
    // Comments and the COPY block move one indent deeper inside an IF, while the IF and ENDIF
    // lines and the directory blocks stay at Level.
    const QString blockLevel = withIf ? Level + kIndent : Level; // B
    QString payloadFolder;                                       // native, made before the first payload
    int written = 0;                                             // W
    for (qsizetype k = 0; k < entries.size(); ++k) {
        const TAdapterEntry &entry = entries[k];
        // Folders matched by the mask count as sources above but are not copied.
        if (!entry.IsRegular)
            continue;
        // What the walk needs of the file's content: whether it looks like a program, and then its version
        // lines. The replay walk takes them from the job the planning walk queued, which read them.
        std::optional<TPayloadJob> planned;
        // NextJob is only looked at here and moves on further down, once the payload name has been
        // confirmed too. Taking a job releases the job chunks before its own, so the replay can
        // only go forward.
        if (Run.Walk == TGenerationRun::gwReplay && Run.NextJob < Run.Store->JobCount() &&
            Run.Store->JobReads(Run.NextJob, entry.NativePath))
            planned = Run.Store->TakeJob(Run.NextJob);
        qint64 size = entry.Size;
        TVersionLines version;
        if (planned) {
            // The planned size, not the current one, must decide between plain and zipped below,
            // so that the replay makes the same choice and asks for the same payload name.
            size = planned->PlannedSize;
            version.Texts = planned->VersionTexts;
            version.FileVersion = planned->FileVersion;
        } else {
            // Unbuffered: the 8 bytes are all that is read, not a buffer's worth.
            QFile file(entry.NativePath);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                ErrorDesc = QStringLiteral("File \"%1\" : Can't open file (%2)")
                                .arg(entry.NativePath, file.errorString());
                return sprError;
            }
            const QByteArray head = file.read(8);
            size = file.size();
            file.close();
            // The content test catches programs with an unusual extension; files named .exe or
            // .dll are tried whatever their first bytes are.
            const bool looksLikePe = head.size() >= 3 && head.startsWith("MZ");
            if (IsVersionedExtension(winpath::ExtractFileExt(entry.Name)) || looksLikePe)
                version = ReadVersionLines(entry.NativePath);
        }

        // Payload (with an output folder).
        sf::TCopyBlock block;
        block.Dst = targetFolder +
                    (Cmd->TargetFileName.trimmed().isEmpty() ? entry.Name : Cmd->TargetFileName.trimmed());
        if (Run.Walk != TGenerationRun::gwCheck) {
            // The folder is made once per command, as all its files share relFolder. A successful
            // call gives a path that starts with the output root and so is never empty, which lets
            // the empty string mean "not made yet".
            if (payloadFolder.isEmpty() && !Run.Store->EnsureFolder(relFolder, payloadFolder)) {
                // Rebuilds the path for the message only, as a failed call leaves payloadFolder
                // unset. Trailing slashes are cut, so "out/" and "a\b\" are shown as "out/a/b".
                QString folder = Run.Store->OutputRoot() + QString(relFolder).replace(u'\\', u'/');
                while (folder.endsWith(u'/'))
                    folder.chop(1);
                ErrorDesc = QString::fromLatin1(SCopyCantCreateFolder) + QDir::toNativeSeparators(folder);
                return sprCantCreateStoreFolder;
            }
            block.IsArchive = !IsStoredPlain(entry.Name, size);
            // Taking a name reserves it in the store, and a clash gets a number: a second "a.txt"
            // becomes "a_1.txt" when plain and "a.txt_1.zip" when zipped. This is why both walks
            // must take names for the same files in the same order.
            const QString payloadName = block.IsArchive ? Run.Store->TakeZipName(payloadFolder, entry.Name)
                                                        : Run.Store->TakePlainName(payloadFolder, entry.Name);
            block.Source = sf::PayloadPath(relFolder, payloadName);
            if (Run.Walk == TGenerationRun::gwPlan) {
                TPayloadJob job;
                job.SourceFile = entry.NativePath;
                job.PayloadFile = payloadFolder + payloadName;
                job.EntryName = entry.Name;
                job.Zip = block.IsArchive;
                job.Attr = entry.Attr;
                job.Age = DosFileAge(entry.LastWriteUtc);
                // The tag is the position in the full listing, so skipped folders leave gaps in
                // the numbers.
                job.Tag = int(k);
                job.PlannedSize = size;
                job.VersionTexts = version.Texts;
                job.FileVersion = version.FileVersion;
                Run.Store->AddJob(job);
            } else {
                // The job planned for this file, else the source folder changed between the walks.
                if (!planned || planned->PayloadFile != payloadFolder + payloadName) {
                    ErrorDesc = QStringLiteral("File \"%1\" : source folder changed while generating")
                                    .arg(entry.NativePath);
                    return sprError;
                }
                ++Run.NextJob;
                const TPayloadJob &job = *planned;
                if (!job.Ok) {
                    ErrorDesc = job.ErrorDesc;
                    return sprError;
                }
                // The two sides swap names here: the block's source is the stored payload, while
                // its destination is the file as it was before storing, which is the job's source.
                block.SrcSize = job.StoredSize;
                block.SrcHash = job.StoredHash;
                block.DstSize = job.SrcSize;
                block.DstHash = job.SrcHash;
            }
        } else {
            // The check walk reserves no name and creates no folder, so the block carries just the
            // folder part.
            block.Source = sf::PayloadPath(relFolder, QString());
        }

        if (written > 0)
            UpdateScript.Append(kCrLf);
        // Comment lines, written after the ACF chain and the IF.
        QString comments = sf::WriteComment(blockLevel, block.Dst);
        for (const QString &text : version.Texts) {
            comments += sf::WriteComment(blockLevel, text);
            if (!Cmd->ProcessingNote.isEmpty())
                Cmd->ProcessingNote += kCrLf;
            Cmd->ProcessingNote += text;
        }
        const QString &fileVersion = version.FileVersion;

        // Runs before the first file only, since all files of the command go to the same target
        // folder.
        if (Cmd->AutoCreateDirectory && written == 0) {
            QStringList chain;
            QString folder = winpath::ExcludeTrailingDelimiter(targetFolder);
            // Climbs from the target folder towards the root and stops at a folder the run has
            // already created, compared without regard to case. Prepending puts parents before
            // their children, the order in which they have to be created.
            while (!folder.isEmpty() && folder != QLatin1String(".") &&
                   !std::any_of(Run.CreatedDirs.cbegin(), Run.CreatedDirs.cend(),
                                [&folder](const QString &dir) { return winpath::SameText(dir, folder); })) {
                chain.prepend(folder);
                folder = sf::ParentDottedFolder(folder);
            }
            if (!chain.isEmpty()) {
                UpdateScript.Append(kCrLf);
                for (const QString &dir : chain) {
                    UpdateScript.Append(sf::WriteCreateDirBlock(Level, dir));
                    AddDisplayEntry(Cmd, Level + BoldKeyword(QStringLiteral("[CREATEDIR]")) +
                                             QLatin1Char(' ') + DisplayText(dir));
                    // The list belongs to the run, so later commands with the same target do not
                    // create the folder again.
                    Run.CreatedDirs << dir;
                }
                UpdateScript.Append(kCrLf);
            }
        }

        if (withIf) {
            std::unique_ptr<TCondition> condition;
            if (Cmd->UpdateMode == umIfNotExists || Cmd->UpdateMode == umIfExists) {
                condition =
                    std::make_unique<TConditionFileExists>(Cmd->UpdateMode == umIfNotExists, block.Dst);
            } else {
                // Older and newer are judged against the source file's version, so without one
                // there is nothing to compare and the whole command fails.
                if (fileVersion.isEmpty()) {
                    ErrorDesc = QStringLiteral("File \"") + entry.NativePath + QStringLiteral("\"") +
                                QString::fromLatin1(SCopyNoVersionInfo);
                    return sprNoneFileVerInfo;
                }
                condition = std::make_unique<TConditionFileVer>(
                    false, block.Dst,
                    Cmd->UpdateMode == umIfExistsOlder ? QStringLiteral("<") : QStringLiteral(">"),
                    fileVersion);
            }
            QString expression;
            switch (condition->GetUpdateScriptExpression(Cmd, SrcDir, expression, ErrorDesc)) {
            // On the failing branches ErrorDesc is what the condition reported; only the result
            // code is translated here.
            case sgerOK:
                break;
            case sgerCantEval:
                return sprCantEvalCondition;
            default:
                return sprInvalidCondition;
            }
            UpdateScript.Append(Level + QString(sf::kIf) + QLatin1Char(' ') + expression + kCrLf);
            AddDisplayEntry(Cmd, Level + BoldKeyword(QString(sf::kIf)) + QLatin1Char(' ') +
                                     DisplayText(expression));
        }

        UpdateScript.Append(comments);
        UpdateScript.Append(kCrLf);
        UpdateScript.Append(sf::WriteCopyBlock(blockLevel, block));
        AddDisplayEntry(Cmd, blockLevel + BoldKeyword(QStringLiteral("[COPY]")) + QStringLiteral(" -> ") +
                                 DisplayText(block.Dst));
        if (withIf) {
            UpdateScript.Append(Level + QString(sf::kEndIf) + kCrLf);
            AddDisplayEntry(Cmd, Level + BoldKeyword(QString(sf::kEndIf)));
        }
        // Counts files written, not entries seen, so a folder listed first neither adds a
        // separating line nor suppresses the directory creation.
        ++written;
    }
    return sprOK;
}
