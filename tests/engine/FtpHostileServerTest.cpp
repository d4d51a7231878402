/*
 * Runs the FTP client, and in one test the HTTP client, with spoiled credentials, faulty servers
 * and full disks, and checks results as well as error texts. An FTP test starts the test server,
 * often with a named fault, puts files on its disk with MakeFile, builds a client through
 * NewClient and calls its operations. CommandLog then tells which commands reached the server, and
 * ReadDisk whether a file survived, so a test need not rely on what the client says about itself.
 * Settings are changed before the client is built from them. The parameterized suites run one test
 * body over a table of faults or credentials.
 */
#include "EscapeUtils.h"
#include "FtpClientTestSupport.h"
#include "net/CurlRunner.h"
#include "net/QXIcsUtils.h"
#include "update/DescriptorList.h"

#include "CodePage.h"

#include <QBuffer>
#include <QProcess>
#include <QSaveFile>

#include <functional>

// The FTP client against servers that say more, less or other than they should, and settings that would
// make the client say what it must not.

namespace {

using testsupport::ServerProcess;

class FtpHostile : public FtpServerTest
{
protected:
    // The caller owns the client, and several operations may share it, so a connection can be kept
    // from one call to the next. Short timeouts let a server that stays silent fail the test soon
    // instead of holding up the run.
    std::unique_ptr<TFTPClient> NewClient(const TFTPServerSettings &ASettings)
    {
        auto client = std::make_unique<TFTPClient>(ASettings);
        UseShortTimeouts(*client);
        return client;
    }
};

// ---- Credentials that would end their command and start another

struct TCredentialCase
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char *Name;
    // The field as the error message words it; it is filled into the expected text, so it must
    // match the client's wording exactly.
    const char *Field;
    // Changes settings that are otherwise complete, so that the spoiled field is the one reason
    // for a refusal.
    std::function<void(TFTPServerSettings &)> Spoil;
};

class FtpCredentialLineBreaks : public FtpHostile, public ::testing::WithParamInterface<TCredentialCase>
{
};

// One client goes through four operations: an explicit Connect and three calls that have to log in
// by themselves. Each must stop with the same message, which shows that the check does not depend
// on Connect having been called first.
TEST_P(FtpCredentialLineBreaks, AreRefusedBeforeAnythingIsSentAndTheSecretNeverShows)
{
    const TCredentialCase &test = GetParam();
    // A server that asks for the account after the password, so that the account would really be sent.
    StartFaultyServer(QStringLiteral("need-account"));
    // The spoiled values carry a DELE for this very file. If the second command ever got through,
    // the comparison with the disk at the end would find the file gone.
    const QByteArray list = "QX updates list ver #1.00\r\n";
    MakeFile(QStringLiteral("upd/updateslist"), list);
    TFTPServerSettings settings = Settings();
    // A valid account is set before Spoil runs, so the cases that spoil another field still have
    // an account to send.
    settings.FTPAccount = QStringLiteral("acct");
    test.Spoil(settings);
    auto client = NewClient(settings);
    // Each entry turns its outcome into true for success. FileDirExists has more than two results,
    // so only ftprError counts as a failure here; a plain "not there" would count as success and
    // fail the test.
    const std::function<bool(QString &)> operations[] = {
        [&](QString &AError) { return client->Connect(AError); },
        [&](QString &AError) {
            return client->FileDirExists(QStringLiteral("upd/updateslist"), AError) != ftprError;
        },
        [&](QString &AError) {
            TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
            return client->ReadDir(QStringLiteral("upd"), &folder, AError);
        },
        [&](QString &AError) { return client->DeleteFile(QStringLiteral("upd/other"), AError); },
    };
    // The message is a template with one place for the name of the field, and the value of the
    // field is no part of it.
    const QString expected =
        QString::fromLatin1(TCurlRunner::CredentialLineBreakText).arg(QLatin1String(test.Field));
    // The error string is new for each operation, so a message left by the one before cannot
    // satisfy the comparison.
    for (const auto &operation : operations) {
        QString error;
        EXPECT_FALSE(operation(error));
        EXPECT_EQ(expected, error);
        EXPECT_FALSE(error.contains(QStringLiteral("DELE"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << error.toStdString();
    }
    EXPECT_FALSE(client->Connected());
    // The client is destroyed before the log is read, so that anything it might send while closing
    // would be counted too.
    client.reset();
    EXPECT_TRUE(CommandLog().isEmpty()) << CommandLog().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(list, ReadDisk(QStringLiteral("upd/updateslist")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpCredentialLineBreaks,
    ::testing::Values(
        // The account as a settings file holds it: the field escape turns "#0D#0A" into a line break.
        TCredentialCase{"AccountFromASettingsFile", "FTP account",
                        [](TFTPServerSettings &S) {
                            // With "#20" read as a blank in the same manner, the account becomes
                            // "acct", a line break and then "DELE /upd/updateslist", a complete
                            // command on a line of its own.
                            S.FTPAccount =
                                UnescapeSpecialChars(QStringLiteral("acct#0D#0ADELE#20/upd/updateslist"));
                        }},
        TCredentialCase{
            "AccountWithBareCr", "FTP account",
            [](TFTPServerSettings &S) { S.FTPAccount = QStringLiteral("acct\rDELE /upd/updateslist"); }},
        TCredentialCase{
            "UserWithLf", "FTP user name",
            [](TFTPServerSettings &S) { S.FTPUser = QStringLiteral("tester\nDELE /upd/updateslist"); }},
        TCredentialCase{
            "PasswordWithCrLf", "FTP password",
            [](TFTPServerSettings &S) { S.FTPPass = QStringLiteral("secret\r\nDELE /upd/updateslist"); }},
        TCredentialCase{"PasswordWithNul", "FTP password",
                        [](TFTPServerSettings &S) {
                            // The zero character is joined in as a QChar, so the string keeps its
                            // full length and the text behind the zero is still part of the
                            // password. The expected message is the one for line breaks.
                            S.FTPPass =
                                QStringLiteral("secret") + QChar(0) + QStringLiteral("DELE /upd/updateslist");
                        }},
        TCredentialCase{"Socks5User", "proxy user name",
                        [](TFTPServerSettings &S) {
                            // The proxy port has no server of the test behind it. A client that
                            // connected before checking would report a connection failure instead
                            // of the expected message.
                            S.ConnectionType = ftpctSocks5Passive;
                            S.ProxyServer = QStringLiteral("127.0.0.1");
                            S.ProxyPort = QString::number(ServerProcess::FreePort());
                            S.ProxyUser = QStringLiteral("proxy\r\nDELE /upd/updateslist");
                        }},
        TCredentialCase{"HttpTunnelPassword", "proxy password",
                        [](TFTPServerSettings &S) {
                            S.ConnectionType = ftpctHttpProxyPassive;
                            // Basic authentication makes the proxy user and password part of the
                            // request to the proxy, so the spoiled password would really be used.
                            S.HttpAuthType = ftphtatBasic;
                            S.ProxyServer = QStringLiteral("127.0.0.1");
                            S.ProxyPort = QString::number(ServerProcess::FreePort());
                            S.ProxyUser = QStringLiteral("proxy");
                            S.ProxyPass = QStringLiteral("secret\nDELE /upd/updateslist");
                        }}),
    [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// The same rule for the HTTP client: a user name or password that could add a header line to the
// proxy request is refused. The expected text comes from the same constant as in the FTP tests.
TEST(HttpProxyCredentials, LineBreaksAreRefusedBeforeConnecting)
{
    TQXSslContext context;
    context.QXInit();
    const int deadPort = ServerProcess::FreePort();
    // In each case one of the two values is spoiled and Field names that one. The password must
    // stay out of the message even in the first case, where only the user name is at fault.
    const struct
    {
        const char *User;
        const char *Pass;
        const char *Field;
    } cases[] = {
        {"corp\r\nX-Injected: 1", "Pr0xyS3cret", "proxy user name"},
        {"corp", "Pr0xyS3cret\nX-Injected: 1", "proxy password"},
        {"corp", "Pr0xy\0S3cret", "proxy password"},
    };
    for (const auto &test : cases) {
        TQXSslHttpCli client(&context);
        QString pass = QString::fromLatin1(test.Pass);
        // The third password holds a zero byte, at which the conversion from a C string stops,
        // leaving just "Pr0xy". The zero and the rest are added back here; without this the case
        // would test an ordinary password.
        if (pass == QLatin1String("Pr0xy"))
            pass += QChar(0) + QStringLiteral("S3cret");
        client.SetProxy(QStringLiteral("127.0.0.1"), QString::number(deadPort),
                        QString::fromLatin1(test.User), pass);
        client.SetTimeoutMs(5000);
        QByteArray data;
        QString error;
        // Neither the proxy nor port 1 of the target is expected to answer, so grFailed alone
        // proves little. It is the exact message below that tells a refusal from a failed
        // connection.
        EXPECT_EQ(TQXSslHttpCli::grFailed,
                  client.Get(QStringLiteral("http://127.0.0.1:1/doc.txt"), data, 1024, error));
        // Refused before any connection was tried: the dead proxy is not what the message speaks of.
        EXPECT_EQ(QString::fromLatin1(TCurlRunner::CredentialLineBreakText).arg(QLatin1String(test.Field)),
                  error);
        EXPECT_FALSE(error.contains(QStringLiteral("S3cret")));
    }
}

// ---- Replies nobody asked for

struct TOutOfStepCase
{
    const char *Name;
    // Name of the fault as the server's start argument; the command it strikes may be given in
    // Extra.
    const char *Fault;
    QStringList Extra;
    // True when the existence tests do not meet the fault, so exact answers are expected while it
    // still lasts. The same fault can fall on either side: "extra-after-size" spares them while
    // the server knows MLST, but not with "--no-mlst".
    bool MlstUnaffected;
};

// GoogleTest finds this function through the namespace of the type, so it must stay beside the
// struct. Without it a failure would show the raw bytes of the case instead of its name.
void PrintTo(const TOutOfStepCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class FtpOutOfStepReplies : public FtpHostile, public ::testing::WithParamInterface<TOutOfStepCase>
{
};

// The extra reply says "250", which would pass for the answer to a later DELE, CWD or MLST. A command that
// meets the fault may fail, but no command takes a reply meant for another one: no answer is ever the wrong
// one, and nothing is read from memory the transfer library has let go (the sanitizer build watches that).
TEST_P(FtpOutOfStepReplies, NeverAnswerALaterCommand)
{
    const TOutOfStepCase &test = GetParam();
    // The fault lasts while this file exists.
    const QString faultFile = FDir.path() + QStringLiteral("/fault-on");
    {
        // Opening for writing creates the file empty and the end of the block closes it. It is
        // there before the server starts, so the fault applies from the first command on.
        QFile on(faultFile);
        ASSERT_TRUE(on.open(QIODevice::WriteOnly));
    }
    StartFaultyServer(QString::fromLatin1(test.Fault),
                      test.Extra + QStringList{QStringLiteral("--fault-file"), faultFile});
    MakeFile(QStringLiteral("d/f.txt"), "content");
    MakeFile(QStringLiteral("d/g.txt"), "other");
    auto client = NewClient(Settings());
    QString error;
    // Several rounds, so that each command meets the fault once on a kept connection.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A new buffer in each round keeps the content of an earlier download from hiding an empty
        // or partial one.
        QBuffer target;
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        // The download may fail while the fault lasts, but one that reports success must have
        // delivered the whole content.
        if (client->GetFileContent(QStringLiteral("d/f.txt"), &target, error)) {
            EXPECT_EQ("content", target.data());
        }
        // These checks rule out the wrong answer and do not demand the right one, so ftprError
        // passes. A stray "250" taken for the reply to MLST would turn the missing file into
        // ftprTrue.
        EXPECT_NE(ftprTrue, client->FileDirExists(QStringLiteral("d/missing.txt"), error));
        EXPECT_NE(ftprFalse, client->FileDirExists(QStringLiteral("d/g.txt"), error)) << error.toStdString();
        EXPECT_NE(ftprTrue, client->DirectoryExists(QStringLiteral("nowhere"), error));
        EXPECT_NE(ftprFalse, client->DirectoryExists(QStringLiteral("d"), error)) << error.toStdString();
        // Deleting what does not exist has to fail whether the server refuses it or the fault
        // breaks the connection. Success could only come from a reply that belonged to another
        // command.
        EXPECT_FALSE(client->DeleteFile(QStringLiteral("d/missing.txt"), error));
        EXPECT_FALSE(client->RemoveDir(QStringLiteral("nowhere"), error));
        TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
        if (client->ReadDir(QStringLiteral("d"), &folder, error)) {
            // A listing that reports success must be complete. The assertion also guards the
            // access to the first entry, since it leaves the test when the number is wrong.
            ASSERT_EQ(2u, folder.Files.size());
            EXPECT_EQ(QStringLiteral("f.txt"), folder.Files[0]->Name);
        }
    }
    if (test.MlstUnaffected) {
        // Commands that do not meet the fault get their true answers all the same.
        EXPECT_EQ(ftprFalse, client->FileDirExists(QStringLiteral("d/missing.txt"), error))
            << error.toStdString();
        EXPECT_EQ(ftprTrue, client->FileDirExists(QStringLiteral("d/g.txt"), error)) << error.toStdString();
    } else {
        // Every command here meets the fault. Once the server keeps in step again, the client works on, on a
        // connection of its own that it opened afresh.
        ASSERT_TRUE(QFile::remove(faultFile));
        QBuffer target;
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        EXPECT_TRUE(client->GetFileContent(QStringLiteral("d/f.txt"), &target, error)) << error.toStdString();
        EXPECT_EQ("content", target.data());
        EXPECT_EQ(ftprTrue, client->FileDirExists(QStringLiteral("d/g.txt"), error)) << error.toStdString();
        EXPECT_EQ(ftprTrue, client->DirectoryExists(QStringLiteral("d"), error)) << error.toStdString();
        // Connections that met the fault were given up for fresh ones.
        EXPECT_LT(1, CommandLog().count(QStringLiteral("CMD USER")));
    }
    // The loop also sent deletions, so the disk is checked to make sure that none of them hit a
    // real file.
    EXPECT_EQ("content", ReadDisk(QStringLiteral("d/f.txt")));
    EXPECT_EQ("other", ReadDisk(QStringLiteral("d/g.txt")));
}

// MLST is answered on the control connection and needs no EPSV, which is why the extra reply after
// EPSV leaves the existence tests unharmed. In the double-reply cases "--verb" picks the command
// that is answered twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, FtpOutOfStepReplies,
    ::testing::Values(
        TOutOfStepCase{"ExtraAfterSize", "extra-after-size", {}, true},
        TOutOfStepCase{"ExtraAfterSizeWithoutMlst", "extra-after-size", {QStringLiteral("--no-mlst")}, false},
        TOutOfStepCase{"ExtraAfterEpsv", "extra-after-epsv", {}, true},
        TOutOfStepCase{
            "CwdAnsweredTwice", "double-reply", {QStringLiteral("--verb"), QStringLiteral("CWD")}, false},
        TOutOfStepCase{
            "MlstAnsweredTwice", "double-reply", {QStringLiteral("--verb"), QStringLiteral("MLST")}, false},
        TOutOfStepCase{
            "TypeAnsweredTwice", "double-reply", {QStringLiteral("--verb"), QStringLiteral("TYPE")}, false}),
    [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// ---- Existence tests against servers that do not say "not found"

class FtpExistenceWithoutNotFound : public FtpHostile, public ::testing::WithParamInterface<const char *>
{
};

// The server's reply to MLST leaves open whether the path exists, so the client has to look for
// the name in the listing of the parent folder. The log must still contain MLST, which shows that
// the direct question was put.
TEST_P(FtpExistenceWithoutNotFound, ListsTheParentFolderInstead)
{
    StartFaultyServer(QString::fromLatin1(GetParam()));
    MakeFile(QStringLiteral("upd/updateslist"), "QX updates list ver #1.00\r\n");
    MakeFile(QStringLiteral("upd/sub/x"), "x");
    auto client = NewClient(Settings());
    QString error;
    EXPECT_EQ(ftprTrue, client->FileDirExists(QStringLiteral("upd/updateslist"), error))
        << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Folders count as existing too, both below another folder and directly under the login
    // folder.
    EXPECT_EQ(ftprTrue, client->FileDirExists(QStringLiteral("upd/sub"), error)) << error.toStdString();
    EXPECT_EQ(ftprTrue, client->FileDirExists(QStringLiteral("upd"), error)) << error.toStdString();
    EXPECT_EQ(ftprFalse, client->FileDirExists(QStringLiteral("upd/missing"), error)) << error.toStdString();
    // Here the parent folder is missing as well, so there is no listing to search. The answer must
    // still be a definite "no" and not an error.
    EXPECT_EQ(ftprFalse, client->FileDirExists(QStringLiteral("nowhere/updateslist"), error))
        << error.toStdString();
    EXPECT_TRUE(CommandLog().contains(QStringLiteral("CMD MLST")));
    EXPECT_EQ("QX updates list ver #1.00\r\n", ReadDisk(QStringLiteral("upd/updateslist")));
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpExistenceWithoutNotFound,
                         ::testing::Values("mlst-500", "mlst-502", "mlst-550-ambiguous"),
                         [](const auto &AInfo) {
                             // Hyphens are not allowed in test names, so "mlst-550-ambiguous"
                             // becomes "mlst550ambiguous".
                             QString name = QString::fromLatin1(AInfo.param);
                             return name.remove(QLatin1Char('-')).toStdString();
                         });

// ---- Secrets a server repeats

struct TEchoCase
{
    const char *Name;
    // Tells the server in which encoding to send the password back; it does not change how the
    // client sends it.
    const char *Encoding;
    // UTF-16 text ended by a zero, with escapes for the letters outside ASCII, so the value does
    // not depend on the encoding of the source file.
    const char16_t *Password;
};

class FtpEchoedPassword : public FtpHostile, public ::testing::WithParamInterface<TEchoCase>
{
};

TEST_P(FtpEchoedPassword, IsBlankedInEveryFormItCanArriveIn)
{
    const TEchoCase &test = GetParam();
    StartFaultyServer(QStringLiteral("echo-password"),
                      {QStringLiteral("--echo-encoding"), QString::fromLatin1(test.Encoding)});
    TFTPServerSettings settings = Settings();
    settings.FTPPass = QString::fromUtf16(test.Password);
    auto client = NewClient(settings);
    QString error;
    // The login is refused, and the whole text must match: the code 530 stays, while the server's
    // words give way to a fixed sentence.
    EXPECT_FALSE(client->Connect(error));
    EXPECT_EQ(
        QStringLiteral("FTP connect FAIL: 530 Login refused; the server's words are not shown, as they may "
                       "repeat the password"),
        error);
    // The password can come back as UTF-8 or code page bytes, and either may be read in the right
    // or the wrong encoding. The letter "ä", for one, is the bytes C3 A4 in UTF-8, which read as
    // Latin-1 give "Ã¤". Each such reading is searched for.
    const QByteArray utf8 = settings.FTPPass.toUtf8();
    const QByteArray ansi = codepage::ToAnsi(settings.FTPPass);
    for (const QString &form : {settings.FTPPass, QString::fromLatin1(utf8), codepage::FromAnsi(utf8),
                                QString::fromLatin1(ansi), QString::fromUtf8(ansi)})
        EXPECT_FALSE(error.contains(form)) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, FtpEchoedPassword,
                         ::testing::Values(TEchoCase{"Utf8", "utf-8", u"p\u00e4ssw\u00f6rd\u20ac"},
                                           TEchoCase{"WindowsCodePage", "cp1250",
                                                     u"p\u00e4ssw\u00f6rd\u20ac"},
                                           TEchoCase{"ShortUtf8", "utf-8", u"p\u00e4\u00df"},
                                           TEchoCase{"ShortWindowsCodePage", "cp1250", u"p\u00e4\u00df"}),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// The answer to PASS or ACCT is never shown in the server's words: no blanking can foresee a password that
// comes back cut, split over lines, upper-cased or encoded twice. Every operation of the client (each one
// logs in first) and every reader of the server's lists is a place where a refusal is shown.
struct TEchoFormCase
{
    const char *Form;
    const char *At; // PASS or ACCT
};

void PrintTo(const TEchoFormCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Form << " at " << ACase.At;
}

class FtpEchoedPasswordPieces : public FtpHostile, public ::testing::WithParamInterface<TEchoFormCase>
{
};

// Runs a list of operations against a server that refuses the login and repeats the password in a
// changed form. Each error text is searched for short pieces of the password, so a part of it is
// found as well as the whole.
TEST_P(FtpEchoedPasswordPieces, NeverShowInAnyErrorText)
{
    const TEchoFormCase &test = GetParam();
    StartFaultyServer(QStringLiteral("echo-password-form"),
                      {QStringLiteral("--echo-form"), QString::fromLatin1(test.Form),
                       QStringLiteral("--echo-at"), QString::fromLatin1(test.At)});
    MakeFile(QStringLiteral("upd/updateslist"),
             TUpdateDescriptorList::FormatUpdateslistForWrite("QX updates list ver #1.00\r\n"));
    TFTPServerSettings settings = Settings();
    // Ten characters with two outside ASCII, so the percent, Base64 and misread forms differ from
    // the plain one.
    settings.FTPPass = QStringLiteral("Zq7\u00e4Xw9\u00f6Kp");
    // With an account in the settings the client has one to send, which the cases that echo at
    // ACCT depend on.
    settings.FTPAccount = QStringLiteral("acct");
    const QByteArray utf8 = settings.FTPPass.toUtf8();
    // The password and every text it can come back as; no four characters of any of them may show.
    const QStringList forms{settings.FTPPass, QString::fromLatin1(utf8.toPercentEncoding()),
                            QString::fromLatin1(utf8.toBase64()), QString::fromLatin1(utf8),
                            codepage::FromAnsi(utf8)};
    // A window of four characters slides over each form. The plain password of ten characters
    // gives seven pieces, from "Zq7ä" to "9öKp"; a form shorter than four would give none.
    QStringList pieces;
    for (const QString &form : forms)
        for (qsizetype i = 0; i + 4 <= form.size(); ++i)
            pieces << form.mid(i, 4);
    auto client = NewClient(settings);
    // The entries return just the error text, because the results of the calls do not matter here.
    // All share one client, and each starts with an empty string, so a text belongs to the place
    // that produced it.
    const std::pair<const char *, std::function<QString()>> places[] = {
        {"connect",
         [&] {
             QString e;
             client->Connect(e);
             return e;
         }},
        {"listing",
         [&] {
             QString e;
             TFTPFolderInfo folder(QString(), QDateTime(), nullptr);
             client->ReadDir(QStringLiteral("upd"), &folder, e);
             return e;
         }},
        {"file test",
         [&] {
             QString e;
             client->FileDirExists(QStringLiteral("upd/updateslist"), e);
             return e;
         }},
        {"folder test",
         [&] {
             QString e;
             client->DirectoryExists(QStringLiteral("upd"), e);
             return e;
         }},
        {"empty folder test",
         [&] {
             QString e;
             client->IsDirectoryEmpty(QStringLiteral("upd"), e);
             return e;
         }},
        {"download",
         [&] {
             QString e;
             QBuffer target;
             target.open(QIODevice::WriteOnly);
             client->GetFileContent(QStringLiteral("upd/updateslist"), &target, e);
             return e;
         }},
        {"upload",
         [&] {
             QString e;
             QByteArray data("x");
             // The buffer works directly on the byte array, which therefore has to live until the
             // upload returns.
             QBuffer source(&data);
             source.open(QIODevice::ReadOnly);
             client->UploadStream(&source, QStringLiteral("x"), QStringLiteral("upd/x"), e);
             return e;
         }},
        {"delete",
         [&] {
             QString e;
             client->DeleteFile(QStringLiteral("upd/updateslist"), e);
             return e;
         }},
        {"rename",
         [&] {
             QString e;
             client->RenameFile(QStringLiteral("upd/updateslist"), QStringLiteral("upd/y"), e);
             return e;
         }},
        {"make folder",
         [&] {
             QString e;
             client->ForceDir(QStringLiteral("upd/new"), e);
             return e;
         }},
        {"empty folder",
         [&] {
             QString e;
             client->ClearDir(QStringLiteral("upd"), e);
             return e;
         }},
        {"remove folder",
         [&] {
             QString e;
             client->RemoveDir(QStringLiteral("upd"), e);
             return e;
         }},
        {"list error",
         [&] {
             QString e;
             bool fatal = false;
             TUpdateDescriptorList list;
             list.Download(client.get(), QStringLiteral("upd"), e, fatal);
             // The list keeps an error text of its own beside the one handed back, so both are
             // joined and searched together.
             return e + QLatin1Char('|') + list.Error;
         }},
        {"list upload",
         [&] {
             QString e;
             TUpdateDescriptorList::UploadUpdateslist(client.get(), QStringLiteral("upd"),
                                                      "QX updates list ver #1.00\r\n", e);
             return e;
         }},
    };
    for (const auto &[place, run] : places) {
        const QString shown = run();
        // An empty or unrelated error would pass the search for pieces without proving anything.
        // The code 530 shows that this place really met the refused login.
        EXPECT_TRUE(shown.contains(QStringLiteral("530"))) << place << ": " << shown.toStdString();
        for (const QString &piece : pieces)
            EXPECT_FALSE(shown.contains(piece, Qt::CaseInsensitive))
                << place << " shows " << piece.toStdString() << ": " << shown.toStdString();
    }
    // Makes sure that the login got as far as the command at which the server echoes the password.
    EXPECT_TRUE(CommandLog().contains(QStringLiteral("CMD ") + QLatin1String(test.At)));
    // The operations above include deleting, renaming, clearing and overwriting this file, and
    // none may have taken effect without a login.
    EXPECT_EQ(TUpdateDescriptorList::FormatUpdateslistForWrite("QX updates list ver #1.00\r\n"),
              ReadDisk(QStringLiteral("upd/updateslist")));
}

INSTANTIATE_TEST_SUITE_P(Forms, FtpEchoedPasswordPieces,
                         ::testing::Values(TEchoFormCase{"cut", "PASS"}, TEchoFormCase{"split", "PASS"},
                                           TEchoFormCase{"upper", "PASS"}, TEchoFormCase{"percent", "PASS"},
                                           TEchoFormCase{"base64", "PASS"}, TEchoFormCase{"mojibake", "PASS"},
                                           TEchoFormCase{"cut", "ACCT"}, TEchoFormCase{"split", "ACCT"},
                                           TEchoFormCase{"upper", "ACCT"}, TEchoFormCase{"percent", "ACCT"},
                                           TEchoFormCase{"base64", "ACCT"},
                                           TEchoFormCase{"mojibake", "ACCT"}),
                         [](const auto &AInfo) {
                             // Both parts are needed for a unique name, since each form occurs
                             // once for PASS and once for ACCT, as in "cutAtPASS" and "cutAtACCT".
                             return std::string(AInfo.param.Form) + "At" + AInfo.param.At;
                         });

// ---- A full disk during a download

class FtpFullDisk : public FtpHostile
{
protected:
    // Runs after a failed assertion too, so the mount does not outlive the test. Nothing is
    // unmounted when mounting never succeeded.
    void TearDown() override
    {
        if (!FMount.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {FMount});
    }

    // A file system of 64 KiB of the test's own (mounting needs root rights, as the tests have in CI).
    void MountSmallDisk()
    {
        const QString dir = FDir.path() + QStringLiteral("/small");
        ASSERT_TRUE(QDir().mkpath(dir));
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=64k"), QStringLiteral("tmpfs"), dir});
        // A failed assertion leaves only this function and not the test that called it. FMount
        // then stays empty, which is why the caller has to check it before going on.
        ASSERT_TRUE(mount.waitForFinished(10000) && mount.exitCode() == 0)
            << "a small tmpfs is needed (root rights): " << mount.readAllStandardError().toStdString();
        FMount = dir;
    }

    // Mount point of the small disk, set only after mounting succeeded; empty means that there is
    // nothing to unmount.
    QString FMount;
};

TEST_F(FtpFullDisk, DownloadSaysTheDiskIsFullAndLeavesNoFile)
{
    StartServer();
    // One MiB is sixteen times the size of the small disk, so writing has to fail part of the way
    // through the transfer.
    MakeFile(QStringLiteral("big.bin"), QByteArray(1024 * 1024, 'b'));
    MountSmallDisk();
    ASSERT_FALSE(FMount.isEmpty());
    auto client = NewClient(Settings());
    const QString target = FMount + QStringLiteral("/big.bin");
    QString error;
    {
        // QSaveFile writes to a temporary file beside the target and removes it when it is
        // destroyed without a commit. The block must therefore end before the folder is examined.
        QSaveFile output(target);
        ASSERT_TRUE(output.open(QIODevice::WriteOnly));
        EXPECT_FALSE(client->GetFileContent(QStringLiteral("big.bin"), &output, error));
        output.cancelWriting();
    }
    EXPECT_EQ(QStringLiteral("Download file fail \"big.bin\" : No space left on device"), error);
    // Hidden entries are included, so a leftover would be noticed under whatever name it had.
    EXPECT_TRUE(QDir(FMount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // The client goes on.
    EXPECT_EQ(ftprTrue, client->FileDirExists(QStringLiteral("big.bin"), error)) << error.toStdString();
}

TEST_F(FtpFullDisk, SmallDownloadThatOnlyTheBufferTookStillFails)
{
    // /dev/full takes nothing: a file smaller than the device's buffer fails only when it is flushed.
    StartServer();
    MakeFile(QStringLiteral("small.txt"), "small");
    auto client = NewClient(Settings());
    QFile output(QStringLiteral("/dev/full"));
    // Opened with QFile's own buffer, which takes the five bytes without complaint. The test never
    // flushes, so GetFileContent itself has to do so before it reports its result.
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    QString error;
    EXPECT_FALSE(client->GetFileContent(QStringLiteral("small.txt"), &output, error));
    EXPECT_EQ(QStringLiteral("Download file fail \"small.txt\" : No space left on device"), error);
}

} // namespace
