// The road of one update through the engine, with the real units and real servers on 127.0.0.1: a template
// applied to a source tree, the descriptor read, checked and signed by two keys that a product server over
// https vouches for, the update uploaded to an FTP server, listed inactive, activated in place and
// downloaded back. The calls follow the order in which the wizard makes them.

#include "CodePage.h"
#include "Config.h"
#include "EscapeUtils.h"
#include "InnoSetupUtils.h"
#include "net/TlsSettings.h"
#include "qxconfig/QXVerify.h"
#include "qxconfig/ServerRequest.h"
#include "script/Generator.h"
#include "script/TemplateFile.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/Descriptor.h"
#include "update/DescriptorList.h"
#include "update/UpdateConfig.h"

#include "FtpClientTestSupport.h"
#include "OpenSslCli.h"
#include "PayloadChecks.h"
#include "ProductServerFixture.h"
#include "PythonChecks.h"
#include "TemplateBuilders.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "TestPki.h"
#include "UpdateslistChecks.h"

#include <QBuffer>
#include <QDirIterator>
#include <QThread>

#include <memory>

using namespace testsupport;

namespace {

const QString kUpdates = QStringLiteral("updates");
const QByteArray kCrLf = "\r\n";

QString Native(const QString &AWindowsName)
{
    return QString(AWindowsName).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The product tree: an executable (stored zipped), language files picked by a mask and a text whose name
// needs the ANSI code page.
const QString kDocName = QStringLiteral("docs/\u010d\u00edtaj.txt");

void MakeSourceTree(const QString &ARoot)
{
    QDir().mkpath(ARoot + QStringLiteral("/bin/lang"));
    ASSERT_TRUE(
        QFile::copy(DataFile(QStringLiteral("generator/app.exe")), ARoot + QStringLiteral("/bin/app.exe")));
    WriteFile(ARoot + QStringLiteral("/bin/lang/en.txt"), QByteArray(3000, 'e') + "\r\nend\r\n");
    WriteFile(ARoot + QStringLiteral("/bin/lang/de.txt"), "Deutsch\r\n");
    WriteFile(ARoot + u'/' + kDocName, "\xe8\xedtaj ma\r\n");
}

enum TTemplateSource
{
    tsInMemory,
    tsTemplateFile,
    tsInnoSetup,
};

void BuildInMemory(TScript &AScript)
{
    AScript.Name = QStringLiteral("Road");
    AScript.SetNewID();
    auto *core = AddChild<TBlockInfo>(&AScript);
    core->Name = QStringLiteral("core");
    core->Description = QStringLiteral("Core");
    AddCopy(core, QStringLiteral("bin\\app.exe"), QStringLiteral("bin"));
    AddCopy(core, QStringLiteral("bin\\lang\\*.txt"), QStringLiteral("bin\\lang"));
    AddCopy(&AScript, QStringLiteral("docs\\\u010d\u00edtaj.txt"), QStringLiteral("docs"));
}

const char kIss[] =
    "[Setup]\n"
    "AppName=Road\n"
    "[Components]\n"
    "Name: core; Description: Core\n"
    "[Files]\n"
    "Source: \"bin\\app.exe\"; DestDir: \"{app}\\bin\"; Components: core\n"
    "Source: \"bin\\lang\\*.txt\"; DestDir: \"{app}\\bin\\lang\"; Components: core; Flags: ignoreversion\n"
    "Source: \"docs\\\xc4\x8d\xc3\xadtaj.txt\"; DestDir: \"{app}\\docs\"; Components: core; Flags: "
    "onlyifdoesntexist\n";

class UpdateRoad : public FtpServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FWork.isValid());
        FSrc = FWork.filePath(QStringLiteral("src/Release"));
        FOut = FWork.filePath(QStringLiteral("out"));
        MakeSourceTree(FSrc);
        StartServer();
        ASSERT_TRUE(QDir().mkpath(Disk(kUpdates)));
        FClient = std::make_unique<TFTPClient>(Settings());
        StartProductServer();
    }

    // The operator keys: one made here, one made by openssl; the list names both, the stranger is not listed.
    void MakeKeys()
    {
        QString error;
        ASSERT_TRUE(FKeyA.Generate(2048, error)) << error.toStdString();
        const QString fileB = FWork.filePath(QStringLiteral("operator-b.pem"));
        ASSERT_TRUE(MakeRsaKey(fileB, 2048, error)) << error.toStdString();
        QString comment;
        ASSERT_TRUE(FKeyB.ImportFrom(ReadFile(fileB), QString(), comment, error)) << error.toStdString();
        ASSERT_TRUE(RsaPublicPemSpki(fileB, FKeyBPublicPem, error)) << error.toStdString();
    }

    // A product server over https with the three documents the engine asks for: the product configuration
    // (signed by the trust anchor, vouching for the list key), the verification keys (signed by the list key)
    // and the update configuration asking for two signatures.
    void StartProductServer()
    {
        MakeKeys();
        QString error;
        ASSERT_TRUE(FProduct.Start({{"Operator A", FKeyA.ExportOpenSshPublicLine(QStringLiteral("a@road"))},
                                    {"Operator B", FKeyBPublicPem}},
                                   2, error))
            << error.toStdString();
        FQXServer.Server = FProduct.Address();
    }

    // Keys and update configuration, downloaded afresh as the wizard does whenever a descriptor is set,
    // signed or checked.
    void FetchServerDocuments()
    {
        FKeys = std::make_unique<TUpdateVerifyKeys>();
        FConfig = std::make_unique<TQXUpdateConfiguration>();
        QString error;
        ASSERT_TRUE(FKeys->Download(FQXServer, error)) << error.toStdString();
        EXPECT_EQ(QString(), FKeys->KeysError);
        ASSERT_EQ(FKeys->Keys.size(), 2u);
        ASSERT_TRUE(FConfig->Download(FQXServer, error)) << error.toStdString();
        int minimum = 0;
        ASSERT_TRUE(FConfig->GetMinUpdateScriptSignatures(minimum, error)) << error.toStdString();
        EXPECT_EQ(minimum, 2);
    }

    void LoadTemplate(TTemplateSource ASource, TScript &AScript, std::unique_ptr<TScript> &AOwned)
    {
        QString error;
        switch (ASource) {
        case tsInMemory:
            BuildInMemory(AScript);
            break;
        case tsTemplateFile: {
            TScript built;
            BuildInMemory(built);
            const QString file = FWork.filePath(QStringLiteral("road.stf"));
            ASSERT_TRUE(SaveTemplateFile(file, built, error)) << error.toStdString();
            ASSERT_TRUE(LoadTemplateFile(file, AScript, error)) << error.toStdString();
            EXPECT_EQ(AScript.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n")),
                      built.EncodeToString(QStringLiteral("  "), QStringLiteral("\r\n")));
            break;
        }
        case tsInnoSetup: {
            auto iss = std::make_unique<TISSScript>();
            iss->ParseISS(QString::fromUtf8(kIss));
            iss->Name = QStringLiteral("Road");
            iss->SetNewID();
            AOwned = std::move(iss);
            break;
        }
        }
        ASSERT_TRUE((AOwned ? *AOwned : AScript).IsValidAndNotEmpty(error)) << error.toStdString();
    }

    // Page "Prepare Update": the generator into the empty output folder, the descriptor read and checked,
    // and only then saved as "script".
    void Prepare(TScript &ATemplate)
    {
        ASSERT_TRUE(QDir().mkpath(FOut));
        TSrcDirInfo src;
        InitSrcDirInfo(src, FSrc + u'/');
        ATemplate.Name = QStringLiteral("Road Release \u017e");
        ATemplate.Description = QStringLiteral("First road \u010d");
        QString text, error;
        TElement *failed = nullptr;
        ASSERT_EQ(CreateUpdateScript(ATemplate, QStringLiteral("C:\\t\\road.stf"), src, FOut + u'/',
                                     QString(), text, error, failed),
                  sprOK)
            << error.toStdString();

        FetchServerDocuments();
        QByteArray ansi;
        ASSERT_TRUE(codepage::TryToAnsi(text, ansi));
        ASSERT_TRUE(FDescriptor.RefreshInfo(ansi, FKeys.get(), FConfig.get(), error)) << error.toStdString();
        ASSERT_TRUE(FDescriptor.ProcessScript(nullptr, error)) << error.toStdString();
        EXPECT_EQ(FDescriptor.UpdateName, QStringLiteral("Road Release \u017e"));
        EXPECT_EQ(FDescriptor.UpdateDesc, QStringLiteral("First road \u010d"));
        EXPECT_EQ(FDescriptor.UpdateID.size(), 32);
        EXPECT_EQ(FDescriptor.Signatures.size(), 0u);
        EXPECT_EQ(FDescriptor.Script, ansi);
        WriteFile(FOut + QStringLiteral("/script"), FDescriptor.Script);
    }

    // The payloads as tools nobody here wrote see them: sizes and hashes against the descriptor, every zip
    // against its source file, every plain file equal to its source.
    void CheckPayloads(const QString &AFolder, const TSrcFilesList &AFiles)
    {
        QStringList expected{QStringLiteral("script")};
        QList<TPayloadEntry> entries;
        ASSERT_EQ(AFiles.Count(), 4);
        for (int i = 0; i < AFiles.Count(); ++i) {
            const TSrcFileInfo *info = AFiles.GetItem(i);
            entries.append({Native(info->FileName), info->Size, info->Hash});
            expected << entries.last().Name;
            QString error;
            EXPECT_TRUE(AFiles.VerifyFile(AFolder, i, error)) << error.toStdString();
        }
        EXPECT_EQ(PythonPayloadsCheck(AFolder, FSrc, entries, {QStringLiteral("script")}), QString());
        expected.sort();
        EXPECT_EQ(Tree(AFolder), expected);
        EXPECT_TRUE(expected.contains(QStringLiteral("bin/app.exe.zip")));
        EXPECT_TRUE(expected.contains(kDocName));
    }

    // Page "Sign Script": each signature appended by its own key, fresh server documents each time.
    void Sign(const TScKey &AKey)
    {
        FetchServerDocuments();
        QString error;
        ASSERT_TRUE(
            FDescriptor.AddSignature(AKey, QDateTime::currentDateTime(), FKeys.get(), FConfig.get(), error))
            << error.toStdString();
    }

    QString StampFolder() const
    {
        QDateTime stamp;
        EXPECT_TRUE(TryParseTimestamp(FDescriptor.Timestamp, stamp)) << FDescriptor.Timestamp.toStdString();
        return stamp.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    }

    bool DownloadList(TUpdateDescriptorList &AList, QString &AError, bool &AFatal)
    {
        AFatal = false;
        return AList.Download(FClient.get(), kUpdates, AError, AFatal);
    }

    // The upload job: payload files first, "script" last, then the list with the new inactive line.
    void Upload(const QString &AFolder)
    {
        QString error;
        bool fatal = false;
        TUpdateDescriptorList list;
        if (!DownloadList(list, error, fatal)) {
            ASSERT_TRUE(fatal) << error.toStdString();
            // The folder page offers an empty list where there is none.
            ASSERT_TRUE(
                TUpdateDescriptorList::UploadUpdateslist(FClient.get(), kUpdates, QByteArray(), error))
                << error.toStdString();
            ASSERT_TRUE(DownloadList(list, error, fatal)) << error.toStdString();
        }
        int index = -1;
        ASSERT_EQ(list.GetItemByFolder(AFolder, index), nullptr);
        if (list.Count() > 0) {
            ASSERT_LT(list.GetItem(list.Count() - 1)->Folder.compare(AFolder, Qt::CaseInsensitive), 0);
        }

        // The plan: every payload of the checked descriptor, then "script".
        ASSERT_EQ(FDescriptor.FilesList.Count(), 4);
        const QString target = kUpdates + u'/' + AFolder;
        ASSERT_TRUE(FClient->ForceDir(target, error)) << error.toStdString();
        for (int i = 0; i < FDescriptor.FilesList.Count(); ++i) {
            const QString name = Native(FDescriptor.FilesList.GetItem(i)->FileName);
            const QString folder = QFileInfo(name).path();
            if (folder != QStringLiteral(".")) {
                ASSERT_TRUE(FClient->ForceDir(target + u'/' + folder, error)) << error.toStdString();
            }
            ASSERT_TRUE(FClient->UploadFile(FOut + u'/' + name, target + u'/' + name, error))
                << error.toStdString();
        }
        QByteArray script = FDescriptor.Script;
        QBuffer buffer(&script);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        ASSERT_TRUE(FClient->UploadStream(&buffer, QStringLiteral("script"),
                                          target + QStringLiteral("/script"), error))
            << error.toStdString();

        QByteArray text = list.Updates;
        while (!text.isEmpty() &&
               (text.endsWith(' ') || text.endsWith('\r') || text.endsWith('\n') || text.endsWith('\t')))
            text.chop(1);
        text +=
            kCrLf + TUpdateDescriptorListItem::FormatForWrite(AFolder, FDescriptor.UpdateName, false) + kCrLf;
        ASSERT_TRUE(TUpdateDescriptorList::UploadUpdateslist(FClient.get(), kUpdates, text, error))
            << error.toStdString();
        EXPECT_EQ(PythonUpdateslistCheck(Disk(kUpdates + QStringLiteral("/updateslist"))), QString());
    }

    // The list read back as the manage page reads it: list first, then every descriptor with its signatures.
    void ReadBack(TUpdateDescriptorList &AList)
    {
        QString error;
        bool fatal = true;
        ASSERT_TRUE(DownloadList(AList, error, fatal)) << error.toStdString();
        EXPECT_FALSE(fatal);
        FetchServerDocuments();
        for (int i = 0; i < AList.Count(); ++i)
            ASSERT_TRUE(AList.InitDescriptor(FClient.get(), kUpdates, FKeys.get(), FConfig.get(), i, error))
                << error.toStdString();
    }

    // Activation rewrites the update's line in place and uploads the list with a fresh checksum.
    void Activate(TUpdateDescriptorList &AList, int AIndex)
    {
        TUpdateDescriptorListItem *item = AList.GetItem(AIndex);
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->Active);
        item->Active = true;
        QByteArray text = AList.Updates;
        ASSERT_GE(item->LineOffset, 0);
        ASSERT_GE(item->LineLength, 0);
        ASSERT_LE(item->LineOffset + item->LineLength, text.size());
        text.remove(item->LineOffset, item->LineLength);
        text.insert(item->LineOffset, item->FormatForWrite() + kCrLf);
        QString error;
        ASSERT_TRUE(TUpdateDescriptorList::UploadUpdateslist(FClient.get(), kUpdates, text, error))
            << error.toStdString();
        EXPECT_EQ(PythonUpdateslistCheck(Disk(kUpdates + QStringLiteral("/updateslist"))), QString());
    }

    // The download job: payload names must stay inside the target, "script" gets the descriptor as read.
    void DownloadUpdate(const QString &AFolder, const QString &ALocal, QByteArray &AScript,
                        QStringList &AErrors)
    {
        TUpdateDescriptorList list;
        QString error;
        bool fatal = false;
        ASSERT_TRUE(DownloadList(list, error, fatal)) << error.toStdString();
        int index = -1;
        ASSERT_NE(list.GetItemByFolder(AFolder, index), nullptr);
        ASSERT_TRUE(list.InitDescriptor(FClient.get(), kUpdates, nullptr, nullptr, index, error))
            << error.toStdString();
        const TUpdateDescriptor *descriptor = list.GetDescriptor(index);
        ASSERT_NE(descriptor, nullptr);
        ASSERT_EQ(descriptor->ErrorRefresh, QString());
        ASSERT_EQ(descriptor->ErrorProcess, QString());
        for (int i = 0; i < descriptor->FilesList.Count(); ++i) {
            const QString name = Native(descriptor->FilesList.GetItem(i)->FileName);
            ASSERT_FALSE(name.startsWith(u'/') || name.contains(QStringLiteral("..")) || name.contains(u':'));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(ALocal + u'/' + name).absolutePath()));
            QFile file(ALocal + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(FClient->GetFileContent(kUpdates + u'/' + AFolder + u'/' + name, &file, error))
                << Tree(Disk(kUpdates)).join(" ").toStdString() << error.toStdString();
        }
        AScript = descriptor->Script;
        WriteFile(ALocal + QStringLiteral("/script"), AScript);
        for (int i = 0; i < descriptor->FilesList.Count(); ++i)
            if (!descriptor->FilesList.VerifyFile(ALocal, i, error))
                AErrors << error;
    }

    // The signed part hashed by Python and one signature checked by openssl with the key's public PEM.
    void ExpectToolsAcceptSignature(int AIndex, const QByteArray &APublicPem)
    {
        const QString part = FWork.filePath(QStringLiteral("signed-part"));
        WriteFile(part, FDescriptor.Script.left(FDescriptor.SignedSize));
        EXPECT_EQ(PythonUpdateHash(part), QString::fromLatin1(FDescriptor.ScriptHash.toBase64()));
        const QString hash = FWork.filePath(QStringLiteral("hash.bin"));
        const QString signature = FWork.filePath(QStringLiteral("signature.bin"));
        const QString key = FWork.filePath(QStringLiteral("public.pem"));
        WriteFile(hash, FDescriptor.ScriptHash);
        WriteFile(signature, QByteArray::fromBase64(FDescriptor.Signatures[size_t(AIndex)].SignatureB64));
        WriteFile(key, APublicPem);
        QByteArray out;
        QString error;
        EXPECT_TRUE(RunOpenSsl({"pkeyutl", "-verify", "-pubin", "-inkey", key, "-pkeyopt", "digest:sha512",
                                "-in", hash, "-sigfile", signature},
                               {}, out, error))
            << error.toStdString();
    }

    QTemporaryDir FWork;
    QString FSrc, FOut;
    std::unique_ptr<TFTPClient> FClient;
    TTestProductServer FProduct;
    TServerSettings FQXServer;
    TScKey FKeyA, FKeyB, FStranger;
    QByteArray FKeyBPublicPem;
    std::unique_ptr<TUpdateVerifyKeys> FKeys;
    std::unique_ptr<TQXUpdateConfiguration> FConfig;
    TUpdateDescriptor FDescriptor;
};

class UpdateRoadFromTemplate : public UpdateRoad, public ::testing::WithParamInterface<TTemplateSource>
{
};

TEST_P(UpdateRoadFromTemplate, TravelsToTheServerIsActivatedAndComesBackIntact)
{
    TScript memory;
    std::unique_ptr<TScript> owned;
    LoadTemplate(GetParam(), memory, owned);
    TScript &templ = owned ? *owned : memory;

    // Prepare.
    Prepare(templ);
    CheckPayloads(FOut, FDescriptor.FilesList);
    const QByteArray unsigned_ = FDescriptor.Script;

    // Sign twice; each signature counts once against the minimum of the update configuration.
    Sign(FKeyA);
    EXPECT_EQ(FDescriptor.ValidSignaturesCount(), 1);
    EXPECT_EQ(FDescriptor.SignaturesRequiredCount, 2);
    Sign(FKeyB);
    ASSERT_EQ(FDescriptor.Signatures.size(), 2u);
    EXPECT_EQ(FDescriptor.ValidSignaturesCount(), 2);
    EXPECT_EQ(FDescriptor.SignaturesRequiredCount, 2);
    EXPECT_EQ(FDescriptor.ErrorSignatures, QString());
    EXPECT_EQ(FDescriptor.SignaturesVerifyServer, FQXServer.Server);
    EXPECT_EQ(FDescriptor.SignedSize, unsigned_.size());
    ExpectToolsAcceptSignature(1, FKeyBPublicPem);
    EXPECT_TRUE(FDescriptor.Script.startsWith(unsigned_));
    QString error;
    ASSERT_TRUE(FDescriptor.ProcessScript(nullptr, error)) << error.toStdString();
    WriteFile(FOut + QStringLiteral("/script"), FDescriptor.Script);

    // Summary page: the prepared folder against the signed descriptor as read from its file.
    TUpdateDescriptor saved;
    FetchServerDocuments();
    ASSERT_TRUE(
        saved.RefreshInfo(ReadFile(FOut + QStringLiteral("/script")), FKeys.get(), FConfig.get(), error))
        << error.toStdString();
    ASSERT_TRUE(saved.ProcessScript(nullptr, error)) << error.toStdString();
    EXPECT_EQ(saved.ValidSignaturesCount(), 2);
    CheckPayloads(FOut, saved.FilesList);

    // Upload into the folder named by the timestamp; the list gets the new line, inactive.
    const QString folder = StampFolder();
    ASSERT_EQ(folder.size(), 17);
    Upload(folder);
    TUpdateDescriptorList list;
    ReadBack(list);
    ASSERT_EQ(list.Count(), 1);
    const TUpdateDescriptorListItem *item = list.GetItem(0);
    EXPECT_EQ(item->Folder, folder);
    EXPECT_EQ(item->Description, FDescriptor.UpdateName);
    EXPECT_FALSE(item->Active);
    const TUpdateDescriptor *published = list.GetDescriptor(0);
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->Script, FDescriptor.Script);
    EXPECT_EQ(published->ErrorRefresh, QString());
    EXPECT_EQ(published->ErrorProcess, QString());
    EXPECT_EQ(published->ErrorSignatures, QString());
    EXPECT_EQ(published->ValidSignaturesCount(), 2);
    EXPECT_EQ(published->UpdateID, FDescriptor.UpdateID);
    EXPECT_EQ(published->FilesList.Count(), FDescriptor.FilesList.Count());
    CheckPayloads(Disk(kUpdates + u'/' + folder), published->FilesList);
    // The upload's check of a file already present: fetched into memory and verified there.
    for (int i = 0; i < published->FilesList.Count(); ++i) {
        const TSrcFileInfo *info = published->FilesList.GetItem(i);
        QBuffer fetched;
        ASSERT_TRUE(fetched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(FClient->GetFileContent(kUpdates + u'/' + folder + u'/' + Native(info->FileName),
                                            &fetched, error))
            << error.toStdString();
        fetched.seek(0);
        EXPECT_TRUE(info->VerifyFileStream(&fetched, error)) << error.toStdString();
    }

    // Activate: only the "!" of the update's line goes, every other byte before the checksum stays.
    const QString listFile = Disk(kUpdates + QStringLiteral("/updateslist"));
    const QByteArray before = ReadFile(listFile);
    const qsizetype offset = item->LineOffset;
    Activate(list, 0);
    const QByteArray after = ReadFile(listFile);
    const QByteArray tag = QByteArray(TUpdateDescriptorList::ChecksumTag) + kCrLf;
    ASSERT_GT(before.indexOf(tag), 0);
    QByteArray expected = before.left(before.indexOf(tag));
    ASSERT_EQ(expected.at(offset), '!');
    expected.remove(offset, 1);
    EXPECT_EQ(after.left(after.indexOf(tag)), expected);
    TUpdateDescriptorList activated;
    ReadBack(activated);
    ASSERT_EQ(activated.Count(), 1);
    EXPECT_TRUE(activated.GetItem(0)->Active);
    EXPECT_EQ(activated.GetItem(0)->Folder, folder);
    EXPECT_EQ(activated.GetDescriptor(0)->ValidSignaturesCount(), 2);

    // Download into a fresh folder: the same payloads and the same signed descriptor.
    QTemporaryDir back;
    ASSERT_TRUE(back.isValid());
    QByteArray script;
    QStringList errors;
    DownloadUpdate(folder, back.path(), script, errors);
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(script, FDescriptor.Script);
    CheckPayloads(back.path(), FDescriptor.FilesList);
}

TEST_F(UpdateRoad, SignaturesCountOnceEachAndOnlyByListedKeys)
{
    TScript templ;
    BuildInMemory(templ);
    Prepare(templ);
    const QByteArray unsigned_ = FDescriptor.Script;
    QString error;
    ASSERT_TRUE(FStranger.Generate(2048, error)) << error.toStdString();
    Sign(FKeyA);
    // A second block of one key would void both: signing again with it is refused and changes nothing.
    const QByteArray signedOnce = FDescriptor.Script;
    EXPECT_FALSE(
        FDescriptor.AddSignature(FKeyA, QDateTime::currentDateTime(), FKeys.get(), FConfig.get(), error));
    EXPECT_EQ(error, QStringLiteral("Script is already signed by key with this KeyID"));
    EXPECT_EQ(FDescriptor.Script, signedOnce);
    Sign(FStranger);
    ASSERT_EQ(FDescriptor.Signatures.size(), 2u);
    EXPECT_EQ(FDescriptor.Signatures[0].ErrorCode, vhrOK);
    EXPECT_EQ(FDescriptor.Signatures[1].ErrorCode, vhrKeyNotFound);
    EXPECT_EQ(FDescriptor.ValidSignaturesCount(), 1);
    EXPECT_EQ(FDescriptor.SignaturesRequiredCount, 2);
    EXPECT_TRUE(FDescriptor.ErrorSignatures.endsWith(QStringLiteral("Valid signatures 1 < Required 2")))
        << FDescriptor.ErrorSignatures.toStdString();

    // Published so, the update still lacks a signature when read back from the server.
    const QString folder = StampFolder();
    Upload(folder);
    TUpdateDescriptorList list;
    ReadBack(list);
    ASSERT_EQ(list.Count(), 1);
    ASSERT_NE(list.GetDescriptor(0), nullptr);
    EXPECT_EQ(list.GetDescriptor(0)->ValidSignaturesCount(), 1);
    EXPECT_EQ(list.GetDescriptor(0)->ErrorSignatures, FDescriptor.ErrorSignatures);

    // The missing signature added to the published update: its descriptor read again, signed in a copy,
    // and uploaded as its "script"; the list is not touched.
    const QByteArray listBefore = ReadFile(Disk(kUpdates + QStringLiteral("/updateslist")));
    FetchServerDocuments();
    ASSERT_TRUE(list.InitDescriptor(FClient.get(), kUpdates, FKeys.get(), FConfig.get(), 0, error))
        << error.toStdString();
    TUpdateDescriptor copy;
    ASSERT_TRUE(copy.RefreshInfo(list.GetDescriptor(0)->Script, FKeys.get(), FConfig.get(), error))
        << error.toStdString();
    FetchServerDocuments();
    ASSERT_TRUE(copy.AddSignature(FKeyB, QDateTime::currentDateTime(), FKeys.get(), FConfig.get(), error))
        << error.toStdString();
    ASSERT_TRUE(
        TUpdateDescriptorList::UploadDescriptorScript(FClient.get(), kUpdates, folder, error, copy.Script))
        << error.toStdString();
    ReadBack(list);
    ASSERT_NE(list.GetDescriptor(0), nullptr);
    EXPECT_EQ(list.GetDescriptor(0)->Script, copy.Script);
    EXPECT_EQ(list.GetDescriptor(0)->Signatures.size(), 3u);
    EXPECT_EQ(list.GetDescriptor(0)->ValidSignaturesCount(), 2);
    EXPECT_EQ(list.GetDescriptor(0)->FilesList.Count(), 4);
    EXPECT_EQ(ReadFile(Disk(kUpdates + QStringLiteral("/updateslist"))), listBefore);

    // One changed byte of a payload on the server: the downloaded update names that file.
    const QString remoteDe = Disk(kUpdates + u'/' + folder + QStringLiteral("/bin/lang/de.txt"));
    QByteArray de = ReadFile(remoteDe);
    de[0] = 'd';
    WriteFile(remoteDe, de);
    QTemporaryDir back;
    ASSERT_TRUE(back.isValid());
    QByteArray script;
    QStringList errors;
    DownloadUpdate(folder, back.path(), script, errors);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("de.txt"))) << errors[0].toStdString();

    // One changed byte of the signed part on the server: no signature holds any more.
    const QString remoteScript = Disk(kUpdates + u'/' + folder + QStringLiteral("/script"));
    QByteArray damaged = ReadFile(remoteScript);
    const qsizetype at = damaged.indexOf("Name=Road Release");
    ASSERT_GT(at, 0);
    damaged[at + 5] = 'T';
    WriteFile(remoteScript, damaged);
    ReadBack(list);
    ASSERT_NE(list.GetDescriptor(0), nullptr);
    EXPECT_EQ(list.GetDescriptor(0)->ValidSignaturesCount(), 0);
    EXPECT_EQ(list.GetDescriptor(0)->Signatures[0].ErrorCode, vhrInvalidSignature);

    // Without the product server nothing is verified; removing the signatures restores the unsigned text.
    TUpdateDescriptor offline;
    ASSERT_TRUE(offline.RefreshInfo(FDescriptor.Script, nullptr, nullptr, error)) << error.toStdString();
    EXPECT_EQ(offline.ValidSignaturesCount(), 0);
    EXPECT_EQ(offline.SignaturesVerifyServer, QString());
    EXPECT_EQ(offline.ErrorSignatures, QString::fromLatin1(TUpdateVerifyKeys::NotDownloadedText));
    EXPECT_EQ(FDescriptor.Script.left(FDescriptor.SignedSize), unsigned_);
}

TEST_F(UpdateRoad, SecondUpdateIsListedAfterTheFirstAndActivatedWithoutTouchingIt)
{
    TScript first;
    BuildInMemory(first);
    Prepare(first);
    Sign(FKeyA);
    Sign(FKeyB);
    const QString firstFolder = StampFolder();
    Upload(firstFolder);
    TUpdateDescriptorList list;
    ReadBack(list);
    Activate(list, 0);

    // A new build of the product, prepared into another folder.
    WriteFile(FSrc + QStringLiteral("/bin/lang/de.txt"), "Deutsch 2\r\n");
    FDescriptor.Clear();
    FOut = FWork.filePath(QStringLiteral("out2"));
    QThread::msleep(5);
    TScript second;
    BuildInMemory(second);
    Prepare(second);
    Sign(FKeyB);
    Sign(FKeyA);
    const QString secondFolder = StampFolder();
    ASSERT_LT(firstFolder, secondFolder);
    Upload(secondFolder);

    TUpdateDescriptorList two;
    ReadBack(two);
    ASSERT_EQ(two.Count(), 2);
    EXPECT_EQ(two.GetItem(0)->Folder, firstFolder);
    EXPECT_TRUE(two.GetItem(0)->Active);
    EXPECT_EQ(two.GetItem(1)->Folder, secondFolder);
    EXPECT_FALSE(two.GetItem(1)->Active);
    EXPECT_NE(two.GetDescriptor(0)->UpdateID, two.GetDescriptor(1)->UpdateID);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(two.GetDescriptor(i)->ValidSignaturesCount(), 2) << i;
        EXPECT_EQ(two.GetDescriptor(i)->ErrorSignatures, QString()) << i;
    }
    const QByteArray firstLine = two.Updates.mid(two.GetItem(0)->LineOffset, two.GetItem(0)->LineLength);
    const qsizetype secondOffset = two.GetItem(1)->LineOffset;
    Activate(two, 1);

    TUpdateDescriptorList activated;
    ReadBack(activated);
    ASSERT_EQ(activated.Count(), 2);
    EXPECT_TRUE(activated.GetItem(0)->Active);
    EXPECT_TRUE(activated.GetItem(1)->Active);
    EXPECT_EQ(activated.Updates.mid(activated.GetItem(0)->LineOffset, activated.GetItem(0)->LineLength),
              firstLine);
    QByteArray expected = two.Updates;
    expected.remove(secondOffset, 1);
    EXPECT_EQ(activated.Updates, expected);

    // The older update comes back as it was published, the newer with its new file.
    QTemporaryDir back;
    ASSERT_TRUE(back.isValid());
    QByteArray script;
    QStringList errors;
    DownloadUpdate(secondFolder, back.path(), script, errors);
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(script, FDescriptor.Script);
    CheckPayloads(back.path(), FDescriptor.FilesList);
}

INSTANTIATE_TEST_SUITE_P(Sources, UpdateRoadFromTemplate,
                         ::testing::Values(tsInMemory, tsTemplateFile, tsInnoSetup),
                         [](const ::testing::TestParamInfo<TTemplateSource> &AInfo) {
                             switch (AInfo.param) {
                             case tsInMemory:
                                 return std::string("InMemory");
                             case tsTemplateFile:
                                 return std::string("TemplateFile");
                             case tsInnoSetup:
                                 return std::string("InnoSetup");
                             }
                             return std::string("Unknown");
                         });

} // namespace
