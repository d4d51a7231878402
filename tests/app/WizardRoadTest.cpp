// The whole wizard as the operator walks it, through its windows only, against real servers on 127.0.0.1:
// a template and a folder of product files, the update prepared and signed with a key made in the signature
// dialog, the product server's configuration, the FTP connection, the updates folder, the upload, activation
// refused for a missing signature, the second signature, activation and the download back. Afterwards tools
// nobody here wrote look at the result: Python's ftplib and hashlib at the server's files and list, openssl
// and ssh-keygen at both signatures. The same road runs through every connection kind the local servers
// offer. With ZAD_SCREENSHOT_DIR set to a folder, every page is saved there as PNG at the end of the road.

// Before gtest, so that its printers see them.
#include "QtPrinters.h"

#include "MainFormFixture.h"
#include "WizardDriver.h"

#include "FtpTestServers.h"
#include "PayloadChecks.h"
#include "TestPaths.h"
#include "TestPki.h"
#include "UpdateslistChecks.h"
#include "net/TlsSettings.h"
#include "qxconfig/QXVerify.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

using namespace testsupport;
using namespace testsupport::driver;
namespace ftpservers = testsupport::ftpservers;

// The password of the key files the road works with; the password rules of the key dialog hold for it.
const QString kKeyPassword = QStringLiteral("Road-Key-Pass1");
const QString kFtpUser = QStringLiteral("roaduser");
const QString kFtpPassword = QStringLiteral("road-ftp-secret");
const QString kProxyUser = QStringLiteral("proxyuser");
const QString kProxyPassword = QStringLiteral("proxy-secret");
const QString kUpdateName = QStringLiteral("Road %SRC_DIR% 1.0");
const QString kUpdateNameExpanded = QStringLiteral("Road Release 1.0");
const QString kUpdateDescription = QStringLiteral("The first update of the road\nwith two lines");

enum TFtpServerKind
{
    fsPyFtpd,
    fsVsftpdExplicit,
    fsVsftpdImplicit,
};

enum TProxyKind
{
    pxNone,
    pxSocks5,
    pxHttpTunnel,
    pxFtpProxy,
};

// One connection kind of the FTP settings page and the local servers that serve it.
struct TRoadKind
{
    const char *Name;
    TFtpServerKind Server;
    TProxyKind Proxy;
    const char *ConnectionType; // the item of "Connection type"
    const char *SSLType;        // the item of "SSL type"
    bool KeyMadeInDialog;       // the first signature's key is made in the signature dialog, else loaded
};

const TRoadKind kRoads[] = {
    {"ExplicitTls", fsVsftpdExplicit, pxNone, "Direct - Passive", "TLS", true},
    {"ImplicitTls", fsVsftpdImplicit, pxNone, "Direct - Passive", "Implicit", false},
    {"PlainPassive", fsPyFtpd, pxNone, "Direct - Passive", "None", false},
    {"PlainActive", fsPyFtpd, pxNone, "Direct - Active", "None", false},
    {"Socks5", fsPyFtpd, pxSocks5, "Socks 5 -  Passive", "None", false},
    {"HttpTunnel", fsPyFtpd, pxHttpTunnel, "Http Proxy - Passive", "None", false},
    {"FtpProxy", fsPyFtpd, pxFtpProxy, "Proxy - Passive", "None", false},
};

void PrintTo(const TRoadKind &AKind, std::ostream *AOut)
{
    *AOut << AKind.Name;
}

// Texts as gtest prints them readably.
std::string S(const QString &AText)
{
    return AText.toStdString();
}

std::string S(const QStringList &ATexts)
{
    return ATexts.join(QStringLiteral("\n---\n")).toStdString();
}

std::string S(const QByteArray &ABytes)
{
    return ABytes.toStdString();
}

QByteArray ReadBytes(const QString &AFile)
{
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing " + AFile.toUtf8() + ">");
}

// Every file below ARoot as "relative path" -> content.
QMap<QString, QByteArray> FolderContent(const QString &ARoot)
{
    QMap<QString, QByteArray> content;
    QDirIterator it(ARoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        content.insert(QDir(ARoot).relativeFilePath(file), ReadBytes(file));
    }
    return content;
}

// Two sets of files hold the same names with the same bytes.
void ExpectSameFiles(const QMap<QString, QByteArray> &AActual, const QMap<QString, QByteArray> &AExpected,
                     const char *AWhat)
{
    EXPECT_EQ(S(AActual.keys()), S(AExpected.keys())) << AWhat;
    for (auto it = AExpected.cbegin(); it != AExpected.cend(); ++it)
        EXPECT_TRUE(AActual.value(it.key()) == it.value())
            << AWhat << ": " << it.key().toStdString() << " differs";
}

// The captions of the nodes down to an absolute local path in the folder trees, whose top node "Computer"
// stands for "/".
QStringList TreeComponents(const QString &APath)
{
    QStringList parts = QDir::cleanPath(APath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.prepend(QStringLiteral("Computer"));
    return parts;
}

// Runs a program to its end; its standard output, or a failed test with everything it printed.
QByteArray Run(const QString &AProgram, const QStringList &AArgs, bool AExpectSuccess = true)
{
    QProcess process;
    process.start(AProgram, AArgs);
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << AProgram.toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
        return {};
    }
    const QByteArray out = process.readAllStandardOutput();
    if (AExpectSuccess && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0))
        ADD_FAILURE() << AProgram.toStdString() << ' ' << AArgs.join(QLatin1Char(' ')).toStdString()
                      << " failed:\n"
                      << out.toStdString() << process.readAllStandardError().toStdString();
    return out;
}

QByteArray RunScript(const QString &AScript, const QStringList &AArgs)
{
    return Run(Python(), QStringList{ServersDir() + QLatin1Char('/') + AScript} + AArgs);
}

// Keys and certificates every road shares: the test CA with the servers' certificate, the trust anchor and
// the key of the verification-keys list, and two operator keys in password-protected PuTTY files made by
// puttygen: A signs first on the roads that do not make their key in the dialog, B adds the second
// signature on the manage page.
struct TRoadPki
{
    QTemporaryDir Dir;
    TTestCa Ca;
    QString AnchorKey, AnchorPem, ListKey;
    QString KeyA, KeyAPub, KeyB, KeyBPub;
    QString Error;

    bool Make()
    {
        if (!Dir.isValid())
            return Fail(QStringLiteral("no temporary folder"));
        const QString ca = Dir.filePath(QStringLiteral("ca"));
        QDir().mkpath(ca);
        if (!MakeTestCa(ca, Ca, Error))
            return false;
        AnchorKey = Dir.filePath(QStringLiteral("anchor.key"));
        AnchorPem = Dir.filePath(QStringLiteral("anchor.pem"));
        ListKey = Dir.filePath(QStringLiteral("list.key"));
        if (!Tool(QStringLiteral("openssl"),
                  {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", AnchorKey}) ||
            !Tool(QStringLiteral("openssl"), {"pkey", "-in", AnchorKey, "-pubout", "-out", AnchorPem}) ||
            !Tool(QStringLiteral("openssl"),
                  {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", ListKey}))
            return false;
        const QString passwordFile = Dir.filePath(QStringLiteral("key-password"));
        QFile password(passwordFile);
        if (!password.open(QIODevice::WriteOnly) || password.write(kKeyPassword.toUtf8() + '\n') <= 0)
            return Fail(QStringLiteral("cannot write the key password file"));
        password.close();
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
            const QString ppk = Dir.filePath(QStringLiteral("operator-%1.ppk").arg(name));
            const QString pub = Dir.filePath(QStringLiteral("operator-%1.pub").arg(name));
            if (!Tool(QStringLiteral("puttygen"),
                      {"-q", "-t", "rsa", "-b", "2048", "-C", QStringLiteral("operator %1").arg(name),
                       "--ppk-param", "version=2", "--new-passphrase", passwordFile, "-o", ppk}) ||
                !Tool(QStringLiteral("puttygen"),
                      {ppk, "--old-passphrase", passwordFile, "-O", "public-openssh", "-o", pub}))
                return false;
            (name == QLatin1String("a") ? KeyA : KeyB) = ppk;
            (name == QLatin1String("a") ? KeyAPub : KeyBPub) = pub;
        }
        return true;
    }

    bool Fail(const QString &AError)
    {
        Error = AError;
        return false;
    }

    bool Tool(const QString &AProgram, const QStringList &AArgs)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(AProgram, AArgs);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return Fail(AProgram + QLatin1Char(' ') + AArgs.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                        QString::fromLocal8Bit(process.readAll()));
        return true;
    }
};

class WizardRoad : public TMainFormFixture, public ::testing::WithParamInterface<TRoadKind>
{
protected:
    static void SetUpTestSuite()
    {
        Pki = new TRoadPki;
        PkiMade = Pki->Make();
    }

    static void TearDownTestSuite()
    {
        delete Pki;
        Pki = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(PkiMade) << Pki->Error.toStdString();
        ASSERT_TRUE(FWork.isValid());
        SetQXExtraCaFile(Pki->Ca.CaFile);
        SetQXTrustAnchorFile(Pki->AnchorPem);
        FProductDir = FWork.filePath(QStringLiteral("product"));
        RunScript(QStringLiteral("demo_product.py"), {QStringLiteral("--out"), FProductDir});
        FSource = FProductDir + QStringLiteral("/Release");
        FPrepared = FWork.filePath(QStringLiteral("prepared"));
        FDownloaded = FWork.filePath(QStringLiteral("downloaded"));
        FKeys = FWork.filePath(QStringLiteral("keys"));
        ASSERT_TRUE(QDir().mkpath(FPrepared) && QDir().mkpath(FDownloaded) && QDir().mkpath(FKeys));
        ASSERT_NO_FATAL_FAILURE(StartFtpServer());
        ASSERT_NO_FATAL_FAILURE(StartProxy());
        ASSERT_NO_FATAL_FAILURE(StartProductServer());
    }

    void TearDown() override
    {
        SetQXExtraCaFile(QString());
        SetQXTrustAnchorFile(QString());
    }

    const TRoadKind &Kind() const { return GetParam(); }
    bool Tls() const { return Kind().Server != fsPyFtpd; }

    // ---- Servers

    void StartFtpServer()
    {
        QString error;
        if (Kind().Server == fsPyFtpd) {
            FFtpRoot = FWork.filePath(QStringLiteral("ftp"));
            ASSERT_TRUE(QDir().mkpath(FFtpRoot + QStringLiteral("/updates")));
            ASSERT_TRUE(ftpservers::StartPyFtpd(
                FFtp, FFtpRoot,
                {QStringLiteral("--user"), kFtpUser, QStringLiteral("--password"), kFtpPassword}, error))
                << error.toStdString();
            FFtpPort = FFtp.Port();
            FFtpUser = kFtpUser;
            FFtpPass = kFtpPassword;
            FUpdatesPath = QStringLiteral("updates");
            return;
        }
        ftpservers::TVsftpdOptions options;
        options.ImplicitTls = Kind().Server == fsVsftpdImplicit;
        options.CertFile = Pki->Ca.ServerCert;
        options.KeyFile = Pki->Ca.ServerKey;
        const QString dir = FWork.filePath(QStringLiteral("vsftpd"));
        ASSERT_TRUE(ftpservers::StartVsftpd(FFtp, dir, options, FFtpPort, error)) << error.toStdString();
        FFtpRoot = dir + QStringLiteral("/root");
        ASSERT_TRUE(QDir().mkpath(FFtpRoot + QStringLiteral("/pub/updates")));
        QFile::setPermissions(FFtpRoot + QStringLiteral("/pub/updates"),
                              QFile::permissions(FFtpRoot + QStringLiteral("/pub")));
        // vsftpd knows only its anonymous user; the page still asks for a password.
        FFtpUser = QStringLiteral("anonymous");
        FFtpPass = QStringLiteral("road@example.com");
        FUpdatesPath = QStringLiteral("pub/updates");
    }

    void StartProxy()
    {
        QString error;
        switch (Kind().Proxy) {
        case pxNone:
            return;
        case pxSocks5:
            ASSERT_TRUE(ftpservers::StartMicrosocks(FProxy, kProxyUser, kProxyPassword, FProxyPort, error))
                << error.toStdString();
            return;
        case pxHttpTunnel:
            ASSERT_TRUE(ftpservers::StartTinyproxy(FProxy, FWork.path(), kProxyUser, kProxyPassword,
                                                   FProxyPort, error))
                << error.toStdString();
            return;
        case pxFtpProxy:
            ASSERT_TRUE(ftpservers::StartScript(FProxy, QStringLiteral("ftp_proxy.py"), {}, error))
                << error.toStdString();
            FProxyPort = FProxy.Port();
            return;
        }
    }

    // The product server's three documents: its configuration signed by the trust anchor, the verification
    // keys of the operators registered so far, and the update configuration that proposes the FTP server
    // and asks for two signatures.
    void PublishDocuments(bool AOnlyKeys)
    {
        QStringList args{QStringLiteral("--out"),
                         FWww,
                         QStringLiteral("--anchor-key"),
                         Pki->AnchorKey,
                         QStringLiteral("--list-key"),
                         Pki->ListKey,
                         QStringLiteral("--min-signatures"),
                         QStringLiteral("2"),
                         QStringLiteral("--ftp-server"),
                         QStringLiteral("127.0.0.1"),
                         QStringLiteral("--ftp-mode"),
                         QStringLiteral("passive"),
                         QStringLiteral("--ftp-path"),
                         FUpdatesPath};
        for (auto it = FRegistered.cbegin(); it != FRegistered.cend(); ++it)
            args << QStringLiteral("--key") << it.key() + QLatin1Char('=') + it.value();
        if (AOnlyKeys)
            args << QStringLiteral("--only-keys");
        RunScript(QStringLiteral("product_documents.py"), args);
    }

    void StartProductServer()
    {
        FWww = FWork.filePath(QStringLiteral("www"));
        FRegistered.insert(QStringLiteral("Operator B"), Pki->KeyBPub);
        if (!Kind().KeyMadeInDialog)
            FRegistered.insert(QStringLiteral("Operator A"), Pki->KeyAPub);
        PublishDocuments(false);
        QString error;
        const QString caDir = QFileInfo(Pki->Ca.CaFile).absolutePath();
        ASSERT_TRUE(
            testsupport::StartProductServer(FProduct, FWww, caDir, QStringLiteral("localhost"), {}, error))
            << error.toStdString();
        FQXServer = QStringLiteral("https://127.0.0.1:%1").arg(FProduct.Port());
    }

    // ---- The form

    template <class W>
    W *Control(const char *AName)
    {
        return Find<W>(&Form(), QString::fromLatin1(AName));
    }

    // A button of the form; the probe counts what follows as its step.
    QPushButton *Button(const char *AName)
    {
        FProbe.Step(QString::fromLatin1(AName));
        return Control<QPushButton>(AName);
    }

    int CurrentPage() { return Form().State().CurrentPage; }

    // The error boxes since the last look, as one text for a failure message.
    QString NewErrors()
    {
        QStringList errors;
        const auto &messages = Prompt.Messages();
        for (size_t i = FSeenMessages; i < messages.size(); ++i)
            if (messages[i].Type == mtError)
                errors << messages[i].Text;
        FSeenMessages = messages.size();
        return errors.join(QStringLiteral("\n---\n"));
    }

    // The texts of every message box since the last look.
    QStringList NewMessages()
    {
        QStringList texts;
        const auto &messages = Prompt.Messages();
        for (size_t i = FSeenMessages; i < messages.size(); ++i)
            texts << messages[i].Text;
        FSeenMessages = messages.size();
        return texts;
    }

    // "Next >" and the page it must lead to, without an error box on the way.
    // The boxes shown since the last look began with AStarts, one each, in this order.
    void ExpectShown(const QStringList &AStarts, const char *AWhat)
    {
        const QStringList shown = NewMessages();
        bool expected = shown.size() == AStarts.size();
        for (qsizetype i = 0; expected && i < shown.size(); ++i)
            expected = shown[i].startsWith(AStarts[i]);
        EXPECT_TRUE(expected) << AWhat << " showed:\n" << S(shown) << "\n=== instead of\n" << S(AStarts);
    }

    // "Next >" and the page it must lead to. The boxes shown on the way must begin with AShown, one each.
    void Next(int AExpectedPage, const QStringList &AShown = {})
    {
        const int from = CurrentPage();
        FProbe.Step(QStringLiteral("Next on page %1").arg(from));
        ASSERT_TRUE(Click(Control<QPushButton>("btNext"))) << "on page " << from;
        Settle();
        const QStringList shown = NewMessages();
        ASSERT_EQ(CurrentPage(), AExpectedPage) << "Next on page " << from << " stopped; it showed:\n"
                                                << S(shown);
        bool expected = shown.size() == AShown.size();
        for (qsizetype i = 0; expected && i < shown.size(); ++i)
            expected = shown[i].startsWith(AShown[i]);
        EXPECT_TRUE(expected) << "Next on page " << from << " showed:\n" << S(shown);
    }

    // ---- Dialogs

    // A button of a dialog; the probe counts what follows as its step.
    QAbstractButton *DialogButton(QDialog &ADialog, const char *AName)
    {
        FProbe.Step(ADialog.metaObject()->className() + QStringLiteral(" ") + QString::fromLatin1(AName));
        return Find<QAbstractButton>(&ADialog, QString::fromLatin1(AName));
    }

    // Saves a dialog as PNG when screenshots were asked for.
    void Snapshot(QWidget &AWindow, const QString &AName)
    {
        const QString folder = qEnvironmentVariable("ZAD_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        TProbePause pause(FProbe);
        QDir().mkpath(folder);
        Settle();
        const QString file =
            QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(Kind().Name), AName));
        EXPECT_TRUE(AWindow.grab().save(file, "PNG")) << file.toStdString();
        std::cout << "[  SHOT    ] " << file.toStdString() << std::endl;
    }

    // The key-saving dialog: password, confirmation and comment typed, both key files saved, closed.
    void SaveKeyDialog(const QString &APublic, const QString &APrivate)
    {
        Prompt.OnDialog([this, APublic, APrivate](QDialog &ADialog) -> int {
            ADialog.show();
            Settle();
            Type(Find<QLineEdit>(&ADialog, QStringLiteral("edPass")), kKeyPassword);
            Type(Find<QLineEdit>(&ADialog, QStringLiteral("edPassConf")), kKeyPassword);
            Type(Find<QLineEdit>(&ADialog, QStringLiteral("edComment")), QStringLiteral("road operator"));
            Snapshot(ADialog, QStringLiteral("dialog-save-key"));
            Prompt.AnswerFile(APublic);
            Click(DialogButton(ADialog, "btSavePublicKey"));
            Prompt.AnswerFile(APrivate);
            Click(DialogButton(ADialog, "btSavePrivateKey"));
            ExpectShown(
                {QStringLiteral("Public key saved to file"), QStringLiteral("Private key saved to file")},
                "saving the key");
            Click(DialogButton(ADialog, "btClose"));
            Settle();
            return ADialog.result();
        });
    }

    // The server-settings dialog asking for the product server's address.
    void ServerSettingsDialog()
    {
        Prompt.OnDialog([this](QDialog &ADialog) -> int {
            ADialog.show();
            Settle();
            Type(Find<QLineEdit>(&ADialog, QStringLiteral("edServer")), FQXServer);
            Click(DialogButton(ADialog, "btOK"));
            Settle();
            return ADialog.result();
        });
    }

    // The signature dialog: a new key made, saved and registered on the product server by its
    // administrator, its registration checked, then "Sign".
    void SignatureDialogWithNewKey()
    {
        FMadePublic = FKeys + QStringLiteral("/made.pub");
        FMadePrivate = FKeys + QStringLiteral("/made.ppk");
        Prompt.OnDialog([this](QDialog &ADialog) -> int {
            ADialog.show();
            Settle();
            SaveKeyDialog(FMadePublic, FMadePrivate);
            Click(DialogButton(ADialog, "btCreate"));
            EXPECT_TRUE(WaitFor([&] { return QFile::exists(FMadePrivate); }, 120000));
            Settle();
            ExpectShown({}, "making the key");
            {
                // The vendor's administrator registers the new public key on the product server.
                TProbePause pause(FProbe);
                FRegistered.insert(QStringLiteral("Operator made in the dialog"), FMadePublic);
                PublishDocuments(true);
            }
            ServerSettingsDialog();
            Click(DialogButton(ADialog, "btCheckKeyReg"));
            Settle();
            const QStringList shown = NewMessages();
            EXPECT_EQ(S(shown), S(QStringList{QStringLiteral("Current key found on \"%1\"").arg(FQXServer)}));
            Snapshot(ADialog, QStringLiteral("dialog-signature"));
            Click(DialogButton(ADialog, "btSign"));
            Settle();
            return ADialog.result();
        });
    }

    // The signature dialog: a key loaded from its file with its password, then "Sign".
    void SignatureDialogWithKeyFile(const QString &AKeyFile)
    {
        Prompt.OnDialog([this, AKeyFile](QDialog &ADialog) -> int {
            ADialog.show();
            Settle();
            Prompt.AnswerFile(AKeyFile);
            Prompt.AnswerInput({kKeyPassword});
            Click(DialogButton(ADialog, "btLoad"));
            Settle();
            ExpectShown({}, "loading a key file");
            if (Form().State().Settings.QXServer.Server.isEmpty())
                ServerSettingsDialog();
            Click(DialogButton(ADialog, "btCheckKeyReg"));
            Settle();
            EXPECT_EQ(S(NewMessages()),
                      S(QStringList{QStringLiteral("Current key found on \"%1\"").arg(FQXServer)}));
            Click(DialogButton(ADialog, "btSign"));
            Settle();
            return ADialog.result();
        });
    }

    // The FTP job dialog: shown, its job runs by itself until "Close" can be pressed again; the log must end
    // with ASuccess.
    void FtpJobDialog(const QString &ASuccess, const QString &AShot)
    {
        Prompt.OnDialog([this, ASuccess, AShot](QDialog &ADialog) -> int {
            FProbe.Step(QStringLiteral("FTP job dialog ") + AShot);
            ADialog.show();
            auto *memo = Find<QTextEdit>(&ADialog, QStringLiteral("Memo"));
            auto *abort = Find<QAbstractButton>(&ADialog, QStringLiteral("btAbort"));
            auto *close = Find<QAbstractButton>(&ADialog, QStringLiteral("btClose"));
            if (!memo || !abort || !close)
                return QDialog::Rejected;
            EXPECT_TRUE(WaitFor(
                [&] { return !memo->toPlainText().isEmpty() && !abort->isEnabled() && close->isEnabled(); },
                120000));
            Settle();
            const QString log = memo->toPlainText();
            EXPECT_TRUE(log.contains(ASuccess)) << log.toStdString();
            Snapshot(ADialog, AShot);
            Click(close);
            Settle();
            return ADialog.result();
        });
    }

    // ---- The pages

    void StartPage()
    {
        ASSERT_EQ(CurrentPage(), wpMain);
        ASSERT_TRUE(Click(Button("btCreateUsingTemplate")));
        Settle();
        ASSERT_EQ(CurrentPage(), wpTemplate);
        ExpectShown({}, "the start page");
    }

    void TemplatePage()
    {
        const QString file = FProductDir + QStringLiteral("/demo.stf");
        Prompt.AnswerFile(file);
        ASSERT_TRUE(Click(Button("btTemplateLoad")));
        Settle();
        ExpectShown({}, "loading the template");
        EXPECT_EQ(S(Control<QLineEdit>("edTemplateFile")->text()), S(file));
        Next(wpSource);
    }

    void SourcePage()
    {
        FProbe.Step(QStringLiteral("source folder tree"));
        ASSERT_TRUE(ClickTreePath(Control<QTreeWidget>("SourceShellTreeView"), TreeComponents(FSource)));
        EXPECT_EQ(S(QDir::cleanPath(Control<QLineEdit>("edSourceFolder")->text())), S(FSource));
        Next(wpCheckTemplate);
    }

    void CheckTemplatePage() { Next(wpNotes); }

    void NotesPage()
    {
        FProbe.Step(QStringLiteral("typing the update name"));
        Type(Control<QLineEdit>("edUpdateName"), kUpdateName);
        Type(Control<QWidget>("MemoUpdateDescription"), kUpdateDescription);
        Next(wpPrepareUpdate);
        EXPECT_TRUE(Control<QLabel>("LabelInfo")->text().contains(kUpdateNameExpanded))
            << Control<QLabel>("LabelInfo")->text().toStdString();
    }

    void PrepareUpdatePage()
    {
        FProbe.Step(QStringLiteral("update folder tree"));
        ASSERT_TRUE(ClickTreePath(Control<QTreeWidget>("UpdateShellTreeView"), TreeComponents(FPrepared)));
        EXPECT_EQ(S(QDir::cleanPath(Control<QLineEdit>("edUpdateFolder")->text())), S(FPrepared));
        Next(wpSignScript);
        EXPECT_TRUE(QFile::exists(FPrepared + QStringLiteral("/script")));
    }

    void SignScriptPage()
    {
        if (Kind().KeyMadeInDialog) {
            SignatureDialogWithNewKey();
            FFirstPublic = FMadePublic;
        } else {
            SignatureDialogWithKeyFile(Pki->KeyA);
            FFirstPublic = Pki->KeyAPub;
        }
        ASSERT_TRUE(Click(Button("btUpdateScriptSign")));
        Settle();
        ExpectShown({}, "signing");
        ASSERT_EQ(Prompt.PendingAnswers(), 0u);
        const TUpdateDescriptor &descriptor = Form().State().UpdateDescriptor;
        ASSERT_EQ(descriptor.Signatures.size(), 1u);
        EXPECT_EQ(descriptor.ValidSignaturesCount(), 1);
        EXPECT_EQ(descriptor.SignaturesRequiredCount, 2);
        const QString report = Control<QTextEdit>("MemoScript")->toPlainText();
        EXPECT_TRUE(report.contains(QStringLiteral("Valid signatures 1, required at least 2")))
            << report.toStdString();
        // The signed descriptor is saved to the prepared folder's "script" on the way to the summary.
        ASSERT_TRUE(Click(Button("btNext")));
        Settle();
        EXPECT_EQ(S(NewMessages()),
                  S(QStringList{QStringLiteral("Autoupdate descriptor was saved to file \"%1\"")
                                    .arg(QDir::toNativeSeparators(FPrepared + QStringLiteral("/script")))}));
        ASSERT_EQ(CurrentPage(), wpFolderForUpload);
        EXPECT_EQ(S(ReadBytes(FPrepared + QStringLiteral("/script"))), S(descriptor.Script));
    }

    void SummaryPage()
    {
        EXPECT_EQ(S(QDir::cleanPath(Control<QLineEdit>("edPreparedUpdateFolder")->text())), S(FPrepared));
        Next(wpQXServer);
    }

    void QXServerPage()
    {
        // The address given in the signature dialog is kept.
        EXPECT_EQ(S(Control<QLineEdit>("edQXServer")->text()), S(FQXServer));
        Next(wpFTPSettings);
    }

    void FTPSettingsPage()
    {
        // The update configuration proposes the server, the passive mode's port and the updates path.
        EXPECT_EQ(S(Control<QLineEdit>("edFtpServer")->text()), S(QStringLiteral("127.0.0.1")));
        EXPECT_EQ(S(Control<QLineEdit>("edFtpPort")->text()), S(QStringLiteral("21")));
        EXPECT_EQ(S(Control<QLineEdit>("edFtpPath")->text()), S(FUpdatesPath));
        EXPECT_EQ(S(Control<QComboBox>("cbFtpConnectionType")->currentText()),
                  S(QStringLiteral("Direct - Passive")));
        FProbe.Step(QStringLiteral("typing the FTP settings"));
        Type(Control<QLineEdit>("edFtpPort"), QString::number(FFtpPort));
        Type(Control<QLineEdit>("edFtpUser"), FFtpUser);
        Type(Control<QLineEdit>("edFtpPass"), FFtpPass);
        ASSERT_TRUE(
            Choose(Control<QComboBox>("cbFtpConnectionType"), QString::fromLatin1(Kind().ConnectionType)));
        ASSERT_TRUE(Choose(Control<QComboBox>("cbFtpSSLType"), QString::fromLatin1(Kind().SSLType)));
        const QString proxyPort = QString::number(FProxyPort);
        switch (Kind().Proxy) {
        case pxNone:
            break;
        case pxSocks5:
            Type(Control<QLineEdit>("edFtpSocksServer"), QStringLiteral("127.0.0.1"));
            Type(Control<QLineEdit>("edFtpSocksPort"), proxyPort);
            Type(Control<QLineEdit>("edFtpSocksUser"), kProxyUser);
            Type(Control<QLineEdit>("edFtpSocksPass"), kProxyPassword);
            break;
        case pxHttpTunnel:
            Type(Control<QLineEdit>("edFtpHttpProxyServer"), QStringLiteral("127.0.0.1"));
            Type(Control<QLineEdit>("edFtpHttpProxyPort"), proxyPort);
            ASSERT_TRUE(Choose(Control<QComboBox>("cbFtpHttpAuthType"), QStringLiteral("Basic")));
            Type(Control<QLineEdit>("edFtpHttpProxyUser"), kProxyUser);
            Type(Control<QLineEdit>("edFtpHttpProxyPass"), kProxyPassword);
            break;
        case pxFtpProxy:
            Type(Control<QLineEdit>("edFtpProxyServer"), QStringLiteral("127.0.0.1"));
            Type(Control<QLineEdit>("edFtpProxyPort"), proxyPort);
            break;
        }
        Next(wpFTPFolder);
    }

    void FTPFolderPage()
    {
        // The tree opens on the updates path, selected.
        EXPECT_EQ(S(Control<QLineEdit>("edFTPUpdatesFolder")->text()), S(FUpdatesPath));
        // Leaving the page offers the empty updates list the new folder lacks.
        Prompt.AnswerMessage(mrYes);
        Next(wpUpload, {QStringLiteral("There is no updateslist in the folder")});
        ASSERT_EQ(Prompt.PendingAnswers(), 0u);
        EXPECT_TRUE(QFile::exists(FFtpRoot + u'/' + FUpdatesPath + QStringLiteral("/updateslist")));
    }

    void UploadAndManagePage()
    {
        const TUpdateDescriptor &prepared = Form().State().UpdateDescriptor;
        const QString updateID = prepared.UpdateID;

        // Upload.
        Prompt.AnswerMessage(mrYes);
        FtpJobDialog(QStringLiteral("All files are uploaded"), QStringLiteral("dialog-ftp-upload"));
        ASSERT_TRUE(Click(Button("btFTPUploadUpdate")));
        Settle();
        ExpectShown({QStringLiteral("Are you sure to UPLOAD prepared update")}, "upload");
        ASSERT_EQ(Prompt.PendingAnswers(), 0u);
        TUpdateDescriptorList &list = Form().State().FTPUpdatesList;
        ASSERT_EQ(list.Count(), 1);
        FFolder = list.GetItem(0)->Folder;
        EXPECT_EQ(FFolder.size(), 17);
        EXPECT_FALSE(list.GetItem(0)->Active);
        ASSERT_NE(list.GetDescriptor(0), nullptr);
        EXPECT_EQ(S(list.GetDescriptor(0)->UpdateID), S(updateID));

        // One valid signature of the two the update configuration asks for: activation is refused.
        ASSERT_TRUE(Click(Button("btFTPActivate")));
        Settle();
        const QString refusal = NewErrors();
        EXPECT_TRUE(refusal.contains(QStringLiteral("cannot be activated because the script has only 1 valid "
                                                    "signature(s), but at least 2 is required")))
            << refusal.toStdString();
        EXPECT_FALSE(Form().State().FTPUpdatesList.GetItem(0)->Active);

        // The second signature, by operator B's key file, added to the published update.
        SignatureDialogWithKeyFile(Pki->KeyB);
        ASSERT_TRUE(Click(Button("btFTPAddSignature")));
        Settle();
        ExpectShown({}, "adding a signature");
        ASSERT_EQ(Prompt.PendingAnswers(), 0u);
        ASSERT_NE(Form().State().FTPUpdatesList.GetDescriptor(0), nullptr);
        EXPECT_EQ(Form().State().FTPUpdatesList.GetDescriptor(0)->ValidSignaturesCount(), 2);

        // Activate.
        Prompt.AnswerMessage(mrYes);
        ASSERT_TRUE(Click(Button("btFTPActivate")));
        Settle();
        ExpectShown({QStringLiteral("Are you sure to ACTIVATE update")}, "activation");
        ASSERT_EQ(Prompt.PendingAnswers(), 0u);
        ASSERT_EQ(Form().State().FTPUpdatesList.Count(), 1);
        EXPECT_TRUE(Form().State().FTPUpdatesList.GetItem(0)->Active);

        // Download the update back.
        Prompt.AnswerFolder(FDownloaded);
        FtpJobDialog(QStringLiteral("All files are downloaded"), QStringLiteral("dialog-ftp-download"));
        ASSERT_TRUE(Click(Button("btFTPDownloadUpdate")));
        Settle();
        ExpectShown({}, "download");
        ASSERT_EQ(Prompt.PendingAnswers(), 0u);
    }

    // With the proxy gone, the tool cannot reach the server any more: it went through the proxy all along.
    // The error names no password.
    void ProxyWasOnTheWay()
    {
        if (Kind().Proxy == pxNone)
            return;
        FProxy.Stop();
        ASSERT_TRUE(Click(Button("btFTPRefreshAllUpdates")));
        Settle();
        const QString errors = NewErrors();
        EXPECT_TRUE(errors.contains(QStringLiteral("port %1").arg(FProxyPort)))
            << "the server was reached without the proxy: " << errors.toStdString();
        EXPECT_FALSE(errors.contains(kProxyPassword) || errors.contains(FFtpPass)) << errors.toStdString();
    }

    // ---- Outside the tool

    // The server's files as Python's ftplib sees them, mirrored into a local folder.
    QString MirrorServer()
    {
        const QString mirror = FWork.filePath(QStringLiteral("mirror"));
        QStringList args{QStringLiteral("--port"),     QString::number(FFtpPort),
                         QStringLiteral("--user"),     FFtpUser,
                         QStringLiteral("--password"), FFtpPass,
                         QStringLiteral("--remote"),   FUpdatesPath,
                         QStringLiteral("--out"),      mirror};
        if (Tls())
            args << QStringLiteral("--tls")
                 << (Kind().Server == fsVsftpdImplicit ? QStringLiteral("implicit")
                                                       : QStringLiteral("explicit"))
                 << QStringLiteral("--ca") << Pki->Ca.CaFile;
        const QStringList listing = QString::fromUtf8(RunScript(QStringLiteral("ftp_mirror.py"), args))
                                        .split(u'\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(listing.contains(
            QStringLiteral("%1 updateslist").arg(QFileInfo(mirror + QStringLiteral("/updateslist")).size())))
            << listing.join(u'\n').toStdString();
        return mirror;
    }

    void CheckOutsideTheTool()
    {
        const TUpdateDescriptor &prepared = Form().State().UpdateDescriptor;
        const QString mirror = MirrorServer();

        // The list: a valid checksum and one line, the update's folder, active, with its name.
        EXPECT_EQ(S(PythonUpdateslistCheck(mirror + QStringLiteral("/updateslist"))), S(QString()));
        const QByteArray list = ReadBytes(mirror + QStringLiteral("/updateslist"));
        EXPECT_TRUE(list.contains("\r\n" + FFolder.toLatin1())) << list.toStdString();
        EXPECT_FALSE(list.contains("!" + FFolder.toLatin1())) << list.toStdString();

        // Every payload: size and hash as listed, zips holding their source file, nothing else but "script".
        QList<TPayloadEntry> entries;
        for (int i = 0; i < prepared.FilesList.Count(); ++i) {
            const TSrcFileInfo *info = prepared.FilesList.GetItem(i);
            entries.append({QString(info->FileName).replace(u'\\', u'/'), info->Size, info->Hash});
        }
        EXPECT_EQ(entries.size(), 5);
        const QString published = mirror + u'/' + FFolder;
        EXPECT_EQ(S(PythonPayloadsCheck(published, FSource, entries, {QStringLiteral("script")})),
                  S(QString()));
        EXPECT_EQ(S(PythonPayloadsCheck(FDownloaded, FSource, entries, {QStringLiteral("script")})),
                  S(QString()));

        // Both signatures, by the keys the operators used, verified by openssl.
        const QString verified =
            QString::fromUtf8(RunScript(QStringLiteral("verify_descriptor_signatures.py"),
                                        {published + QStringLiteral("/script"), FFirstPublic, Pki->KeyBPub}));
        EXPECT_TRUE(verified.startsWith(QStringLiteral("VERIFIED 2 "))) << verified.toStdString();

        // The downloaded update equals the published one, and the prepared folder but for the second
        // signature block, which was added on the server.
        const QMap<QString, QByteArray> downloaded = FolderContent(FDownloaded);
        ExpectSameFiles(downloaded, FolderContent(published), "downloaded and published update");
        QMap<QString, QByteArray> preparedFiles = FolderContent(FPrepared);
        const QByteArray preparedScript = preparedFiles.take(QStringLiteral("script"));
        QMap<QString, QByteArray> downloadedPayloads = downloaded;
        const QByteArray downloadedScript = downloadedPayloads.take(QStringLiteral("script"));
        ExpectSameFiles(downloadedPayloads, preparedFiles, "downloaded and prepared payloads");
        EXPECT_TRUE(downloadedScript.startsWith(preparedScript));
        EXPECT_EQ(downloadedScript.mid(preparedScript.size()).count("[SIGNATURE]"), 1);
    }

    // Every page as it stands at the end of the road, when screenshots were asked for.
    void SnapshotPages()
    {
        if (qEnvironmentVariable("ZAD_SCREENSHOT_DIR").isEmpty())
            return;
        for (int page = wpMain; page < WizardPageCount; ++page) {
            Form().SelectPage(page, false, false);
            Settle();
            Snapshot(
                Form(),
                QStringLiteral("page-%1-%2").arg(page, 2, 10, QLatin1Char('0')).arg(WizardPageName(page)));
        }
    }

    static TRoadPki *Pki;
    static bool PkiMade;

    QTemporaryDir FWork;
    QString FProductDir, FSource, FPrepared, FDownloaded, FKeys, FWww;
    QString FFtpRoot, FFtpUser, FFtpPass, FUpdatesPath;
    QString FQXServer;
    QString FMadePublic, FMadePrivate, FFirstPublic;
    QString FFolder;
    int FFtpPort = 0;
    int FProxyPort = 0;
    QMap<QString, QString> FRegistered;
    ServerProcess FFtp, FProxy, FProduct;
    TRoadProbe FProbe;
    size_t FSeenMessages = 0;
};

TRoadPki *WizardRoad::Pki = nullptr;
bool WizardRoad::PkiMade = false;

TEST_P(WizardRoad, PreparesSignsPublishesActivatesAndDownloadsAnUpdate)
{
    Form().resize(1100, 760);
    Settle();
    FProbe.Start();
    ASSERT_NO_FATAL_FAILURE(StartPage());
    ASSERT_NO_FATAL_FAILURE(TemplatePage());
    ASSERT_NO_FATAL_FAILURE(SourcePage());
    ASSERT_NO_FATAL_FAILURE(CheckTemplatePage());
    ASSERT_NO_FATAL_FAILURE(NotesPage());
    ASSERT_NO_FATAL_FAILURE(PrepareUpdatePage());
    ASSERT_NO_FATAL_FAILURE(SignScriptPage());
    ASSERT_NO_FATAL_FAILURE(SummaryPage());
    ASSERT_NO_FATAL_FAILURE(QXServerPage());
    ASSERT_NO_FATAL_FAILURE(FTPSettingsPage());
    ASSERT_NO_FATAL_FAILURE(FTPFolderPage());
    ASSERT_NO_FATAL_FAILURE(UploadAndManagePage());
    FProbe.Stop();
    ProxyWasOnTheWay();
    std::cout << "[  PROBE   ] road " << Kind().Name << ": worst event-loop stall " << FProbe.WorstStallMs()
              << " ms in \"" << FProbe.WorstStep().toStdString() << "\" (" << FProbe.RawWorstStallMs()
              << " ms with the machine's load), " << FProbe.Ticks() << " ticks" << std::endl;
    EXPECT_GT(FProbe.Ticks(), 0);
    EXPECT_LE(FProbe.WorstStallMs(), RoadAllowedStallMs) << "in " << FProbe.WorstStep().toStdString();

    CheckOutsideTheTool();
    SnapshotPages();
}

INSTANTIATE_TEST_SUITE_P(ConnectionKinds, WizardRoad, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<TRoadKind> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

} // namespace
