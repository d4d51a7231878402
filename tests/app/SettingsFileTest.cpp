/*
 * Checks the settings file format below the user interface: lines turned into TSettings and back,
 * the sealing of proxy passwords, and the refusal of files that cannot be used. SettingsFileFormat
 * gives each test its own configuration folder with the fixture's key and machine id, since the
 * golden file's passwords open only with that pair. Tables of cases run on fixtures derived from
 * it, and results are compared with GoldenSettings, cleared settings or raw bytes. The folder
 * override, machine id files, registry store and password pool are shared state, so SetUp sets
 * them and TearDown resets them.
 */
#include "AppPaths.h"
#include "QtPrinters.h"
#include "RunAsNobody.h"
#include "SettingsFileLogic.h"
#include "SettingsPasswords.h"
#include "TestPaths.h"
#include "TextFileLogic.h"
#include "Watchdog.h"
#include "registry/MachineId.h"
#include "registry/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A missing file and an empty one read alike here, so tests that care about the difference ask
// QFile::exists.
QByteArray ReadBytes(const QString &AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &AFileName, const QByteArray &AData)
{
    // Truncating leaves no tail of a longer earlier file. The file closes when the helper returns,
    // so the bytes are on disk before the code under test opens it.
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AData);
}

QString Golden()
{
    return testsupport::DataFile(QStringLiteral("settings/golden.ssf"));
}

// The golden file's user and machine: the fixture's key file in a configuration folder of the test's own
// and the fixture's machine id. The program starts with an empty password pool.
class SettingsFileFormat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FConfig.isValid());
        // The override comes first because PasswordKeyFileName() must already point into the
        // temporary folder when the key is copied there.
        SetAppFolderOverride(FConfig.path());
        ASSERT_TRUE(QFile::copy(testsupport::DataFile(QStringLiteral("settings/ProxyPasswords.key")),
                                PasswordKeyFileName()));
        // A key file is used only while it is the user's alone.
        ASSERT_TRUE(QFile::setPermissions(PasswordKeyFileName(), QFile::ReadOwner | QFile::WriteOwner));
        SetMachineIdFiles({testsupport::DataFile(QStringLiteral("settings/machine-id"))});
        // The store is reset after the id files change, and a test that switches machines keeps
        // the same order, so that the new id is the one used.
        regstore::ResetStore();
        ClearPasswordPool();
    }

    void TearDown() override
    {
        // Runs while FConfig still exists: the temporary folder is deleted later, together with
        // the fixture object.
        ClearPasswordPool();
        SetMachineIdFiles({});
        regstore::ResetStore();
        SetAppFolderOverride(QString());
    }

    QString File(const QString &AName) const { return QDir(FConfig.path()).filePath(AName); }

    // The settings the golden file holds.
    static TSettings GoldenSettings()
    {
        TSettings s;
        // The settings start cleared, so a field not set below is expected empty. FTPPass is one
        // of these, because the file has no key for it.
        ClearSettings(s);
        s.DlgKeysFolder = QStringLiteral("/home/ann/keys");
        s.TemplateFile = QStringLiteral("/home/ann/templates/Client 3.x.qxt");
        s.SrcFolder = QStringLiteral("/srv/build/Klient ß 3.1");
        s.UpdateFolder = QStringLiteral("/srv/updates/out");
        s.FTPUpdatesFolder = QStringLiteral("/updates/client");
        s.QXServer.Server = QStringLiteral("https://qx.example.com/config");
        s.QXServer.ProxyServer = QStringLiteral("proxy.example.com");
        s.QXServer.ProxyPort = QStringLiteral("3128");
        s.QXServer.ProxyUser = QStringLiteral("ann");
        s.QXServer.ProxyPass = QStringLiteral("qx pass; #1 <ok>");
        s.FTPServer.FTPServer = QStringLiteral("ftp.example.com");
        s.FTPServer.FTPPort = QStringLiteral("21");
        s.FTPServer.FTPUser = QStringLiteral("uploader");
        s.FTPServer.FTPAccount = QStringLiteral("acct,1");
        s.FTPServer.UpdatesPath = QStringLiteral("/updates");
        s.FTPServer.ConnectionType = ftpctHttpProxyPassive;
        s.FTPServer.SSLType = ftpsslTypeAuthTls;
        s.FTPServer.ProxyServer = QStringLiteral("tunnel.example.com");
        s.FTPServer.ProxyPort = QStringLiteral("8080");
        s.FTPServer.ProxyUser = QStringLiteral("tunnel|user");
        s.FTPServer.ProxyPass = QStringLiteral("tünnel pass");
        s.FTPServer.HttpAuthType = ftphtatNtlm;
        s.UpdateDescriptorFile = QStringLiteral("/srv/updates/out/script");
        s.UpdateName = QStringLiteral("Client 3.1.2 #7");
        // Line ends, the semicolon and angle brackets cannot stand in a line as they are. They are
        // stored as # and two hex digits, for example a line end as #0D#0A and < as #3C.
        s.UpdateDesc = QStringLiteral("Fixes:\r\n- printing; export\r\n- <none>\tother");
        s.PreparedUpdateFolder = QStringLiteral("/srv/updates/out");
        return s;
    }

    // Plain fields are compared one by one, so a failure names the field and both values. Records
    // with passwords are compared inside EXPECT_TRUE, which reports a difference without printing
    // them.
    static void ExpectSame(const TSettings &A, const TSettings &B)
    {
        EXPECT_EQ(A.DlgKeysFolder, B.DlgKeysFolder);
        EXPECT_EQ(A.TemplateFile, B.TemplateFile);
        EXPECT_EQ(A.SrcFolder, B.SrcFolder);
        EXPECT_EQ(A.UpdateFolder, B.UpdateFolder);
        EXPECT_EQ(A.FTPUpdatesFolder, B.FTPUpdatesFolder);
        EXPECT_TRUE(SameServerSettings(A.QXServer, B.QXServer));
        const TFTPServerSettings &a = A.FTPServer;
        const TFTPServerSettings &b = B.FTPServer;
        EXPECT_TRUE(a.FTPServer == b.FTPServer && a.FTPPort == b.FTPPort && a.FTPUser == b.FTPUser &&
                    a.FTPPass == b.FTPPass && a.FTPAccount == b.FTPAccount &&
                    a.UpdatesPath == b.UpdatesPath && a.ProxyServer == b.ProxyServer &&
                    a.ProxyPort == b.ProxyPort && a.ProxyUser == b.ProxyUser && a.ProxyPass == b.ProxyPass);
        EXPECT_EQ(a.ConnectionType, b.ConnectionType);
        EXPECT_EQ(a.SSLType, b.SSLType);
        EXPECT_EQ(a.HttpAuthType, b.HttpAuthType);
        EXPECT_EQ(A.UpdateName, B.UpdateName);
        EXPECT_EQ(A.UpdateDesc, B.UpdateDesc);
        EXPECT_EQ(A.PreparedUpdateFolder, B.PreparedUpdateFolder);
        EXPECT_EQ(A.UpdateDescriptorFile, B.UpdateDescriptorFile);
    }

    QTemporaryDir FConfig;
};

// The golden file was written by an independent script (tests/data/settings/make_settings_fixtures.py).
TEST_F(SettingsFileFormat, TheGoldenFileReadsIntoEveryField)
{
    TSettings read;
    QStringList lines;
    // Starts filled to prove that a successful load clears an old error.
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(LoadSettingsFromFile(read, Golden(), lines, error));
    EXPECT_TRUE(error.isEmpty());
    ExpectSame(read, GoldenSettings());
    // The header and 26 keys: five folders and files, five for the update server, twelve for the
    // FTP server and its proxy, and four for the update itself.
    EXPECT_EQ(lines.size(), 27);
    EXPECT_EQ(lines.first(), QString::fromLatin1(SettingsFileHeader));
}

TEST_F(SettingsFileFormat, SaveLoadAndSaveGiveTheGoldenBytes)
{
    TSettings read;
    QStringList lines;
    QString error;
    ASSERT_TRUE(LoadSettingsFromFile(read, Golden(), lines, error));
    QStringList written;
    // Equal bytes are possible because loading taught the pool the sealed texts, which the writer
    // then repeats. The second round below starts from the writer's own output instead of the
    // fixture.
    ASSERT_TRUE(SaveSettingsToFile(read, File(QStringLiteral("a.ssf")), written, error))
        << error.toStdString();
    EXPECT_EQ(ReadBytes(File(QStringLiteral("a.ssf"))), ReadBytes(Golden()));
    EXPECT_EQ(written, lines);
    EXPECT_TRUE(SameSettingsText(written, lines));

    ASSERT_TRUE(LoadSettingsFromFile(read, File(QStringLiteral("a.ssf")), lines, error));
    ASSERT_TRUE(SaveSettingsToFile(read, File(QStringLiteral("b.ssf")), written, error));
    EXPECT_EQ(ReadBytes(File(QStringLiteral("b.ssf"))), ReadBytes(Golden()));
}

TEST_F(SettingsFileFormat, TheWriterPutsTheRecordsKeysInTheFilesOrder)
{
    // The pool learns the golden file's sealed texts, so the writer repeats them.
    QStringList golden;
    ASSERT_TRUE(LoadTextLines(Golden(), golden));
    // UnprotectPassword is called just for what the pool learns, and its result is dropped. The
    // sealed text starts after the first equals sign: in "QXProxyPass=abc" that sign is at index
    // 11, so mid(12) gives "abc".
    for (const QString &line : golden) {
        if (line.startsWith(QStringLiteral("QXProxyPass=")) ||
            line.startsWith(QStringLiteral("FTPProxyPass=")))
            UnprotectPassword(line.mid(line.indexOf(QLatin1Char('=')) + 1));
    }
    QStringList lines;
    ASSERT_TRUE(PutSettingsToStringList(GoldenSettings(), &lines));
    EXPECT_EQ(lines, golden);
    // Encoding the lines must give the whole file, byte order mark and line ends included.
    EXPECT_EQ(EncodeTextLinesUtf8Bom(lines), ReadBytes(Golden()));
    // A null list is refused with false and not written through.
    EXPECT_FALSE(PutSettingsToStringList(GoldenSettings(), nullptr));
}

TEST_F(SettingsFileFormat, TheFileOfAnotherMachineOrUserLoadsWithEmptyProxyPasswords)
{
    TSettings expected = GoldenSettings();
    // Only the two sealed values are lost. Everything else in the file is readable on any machine.
    expected.QXServer.ProxyPass.clear();
    expected.FTPServer.ProxyPass.clear();

    const QString otherMachine = File(QStringLiteral("machine-id"));
    // The key file is still the right one here, so a different machine id alone must be enough to
    // keep the passwords shut.
    WriteBytes(otherMachine, "00112233445566778899aabbccddeeff\n");
    SetMachineIdFiles({otherMachine});
    regstore::ResetStore();
    TSettings read;
    QStringList lines;
    QString error;
    ASSERT_TRUE(LoadSettingsFromFile(read, Golden(), lines, error));
    EXPECT_TRUE(error.isEmpty()) << "no message";
    ExpectSame(read, expected);

    SetMachineIdFiles({testsupport::DataFile(QStringLiteral("settings/machine-id"))});
    regstore::ResetStore();
    // Now the machine is right and the key is missing, as for another user. No password has been
    // opened so far in this test, so the pool cannot supply one.
    ASSERT_TRUE(QFile::remove(PasswordKeyFileName()));
    ASSERT_TRUE(LoadSettingsFromFile(read, Golden(), lines, error));
    ExpectSame(read, expected);
    EXPECT_FALSE(QFile::exists(PasswordKeyFileName())) << "reading makes no key";
}

TEST_F(SettingsFileFormat, ProxyPasswordsTravelSealedAndTheFtpPasswordNever)
{
    TSettings settings;
    ClearSettings(settings);
    settings.QXServer.ProxyServer = QStringLiteral("proxy");
    settings.QXServer.ProxyPort = QStringLiteral("3128");
    settings.QXServer.ProxyUser = QStringLiteral("ann");
    // Three different passwords, so the loop over the file's bytes tells which one leaked.
    settings.QXServer.ProxyPass = QStringLiteral("Proxy-Secret-1");
    settings.FTPServer.FTPServer = QStringLiteral("ftp");
    settings.FTPServer.FTPPass = QStringLiteral("Ftp-Secret-2");
    settings.FTPServer.ConnectionType = ftpctSocks5Passive;
    settings.FTPServer.ProxyServer = QStringLiteral("socks");
    settings.FTPServer.ProxyUser = QStringLiteral("bob");
    settings.FTPServer.ProxyPass = QStringLiteral("Socks-Secret-3");
    QStringList lines;
    QString error;
    ASSERT_TRUE(SaveSettingsToFile(settings, File(QStringLiteral("p.ssf")), lines, error));
    const QByteArray bytes = ReadBytes(File(QStringLiteral("p.ssf")));
    for (const char *secret : {"Proxy-Secret-1", "Ftp-Secret-2", "Socks-Secret-3"})
        EXPECT_FALSE(bytes.contains(secret));
    // Lower-casing finds the key in any spelling, so this proves that not even an empty FTP
    // password entry is written.
    EXPECT_FALSE(bytes.toLower().contains("ftppass"));

    // In a later run the proxy passwords come back; the FTP password is typed again.
    ClearPasswordPool();
    TSettings read;
    ASSERT_TRUE(LoadSettingsFromFile(read, File(QStringLiteral("p.ssf")), lines, error));
    EXPECT_TRUE(read.QXServer.ProxyPass == settings.QXServer.ProxyPass);
    EXPECT_TRUE(read.FTPServer.ProxyPass == settings.FTPServer.ProxyPass);
    EXPECT_TRUE(read.FTPServer.FTPPass.isEmpty());
}

// One row of the writer table: change is applied to cleared settings, and lines is what must come
// out.
struct WriterCase
{
    const char *name;
    std::function<void(TSettings &)> change;
    QStringList lines; // the key lines after the header
};

// GoogleTest finds this overload through the argument's type and prints the case by its name.
// Without it a failure would show the raw bytes of the struct. The other case types have the same
// helper.
void PrintTo(const WriterCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsFileWriter : public SettingsFileFormat, public ::testing::WithParamInterface<WriterCase>
{
};

TEST_P(SettingsFileWriter, WritesOnlyWhatTheRulesAllow)
{
    TSettings settings;
    ClearSettings(settings);
    GetParam().change(settings);
    // The list starts with a foreign line to show that the writer replaces the contents. If it
    // appended, takeFirst would return the old line and not the header.
    QStringList lines{QStringLiteral("old line")};
    ASSERT_TRUE(PutSettingsToStringList(settings, &lines));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), QString::fromLatin1(SettingsFileHeader));
    EXPECT_EQ(lines, GetParam().lines);
}

// The three enumerations are written even for cleared settings, so each expected list contains
// them, with these values unless the case changes them.
const QStringList DefaultEnums{QStringLiteral("FTPConnectionType=DirectPassive"),
                               QStringLiteral("FTPSSLType=None"), QStringLiteral("FTPHttpAuthType=Detect")};

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileWriter,
    ::testing::Values(
        WriterCase{"EmptySettingsWriteOnlyTheNames", [](TSettings &) {}, DefaultEnums},
        WriterCase{"ProxyFieldsWithoutAProxyServerAreLeftOut",
                   [](TSettings &s) {
                       // Port, user and password mean nothing without a proxy server, so the
                       // writer drops them and the result equals that of empty settings.
                       s.QXServer.ProxyPort = QStringLiteral("3128");
                       s.QXServer.ProxyUser = QStringLiteral("ann");
                       s.QXServer.ProxyPass = QStringLiteral("pw");
                       s.FTPServer.ProxyPort = QStringLiteral("1080");
                       s.FTPServer.ProxyUser = QStringLiteral("bob");
                       s.FTPServer.ProxyPass = QStringLiteral("pw");
                   },
                   DefaultEnums},
        WriterCase{"AProxyServerTakesAlongOnlyItsNonEmptyFields",
                   [](TSettings &s) {
                       s.QXServer.ProxyServer = QStringLiteral("proxy");
                       s.QXServer.ProxyUser = QStringLiteral("ann");
                       s.FTPServer.ProxyServer = QStringLiteral("socks");
                       // The FTP proxy's keys stand between FTPSSLType and FTPHttpAuthType. The
                       // expected list is therefore spelled out and not built from DefaultEnums.
                       s.FTPServer.ProxyPort = QStringLiteral("1080");
                   },
                   {QStringLiteral("QXProxyServer=proxy"), QStringLiteral("QXProxyUser=ann"),
                    QStringLiteral("FTPConnectionType=DirectPassive"), QStringLiteral("FTPSSLType=None"),
                    QStringLiteral("FTPProxyServer=socks"), QStringLiteral("FTPProxyPort=1080"),
                    QStringLiteral("FTPHttpAuthType=Detect")}},
        WriterCase{"TheFtpPasswordIsNeverWritten",
                   [](TSettings &s) {
                       s.FTPServer.FTPServer = QStringLiteral("ftp");
                       s.FTPServer.FTPPass = QStringLiteral("secret");
                   },
                   QStringList{QStringLiteral("FTPServer=ftp")} + DefaultEnums},
        WriterCase{"SpecialCharactersAreEscapedAndBlanksKept",
                   [](TSettings &s) {
                       // The semicolon becomes #3B, the line end #0D#0A and the # itself #23,
                       // since a bare # would be taken for the start of an escape. The blanks at
                       // both ends are written as they are.
                       s.UpdateName = QStringLiteral(" a;b\r\n#c ");
                       // These four characters are escaped too: < as #3C, > as #3E, | as #7C and
                       // the comma as #2C.
                       s.UpdateDesc = QStringLiteral("<x>|y,z");
                   },
                   DefaultEnums + QStringList{QStringLiteral("UpdateName= a#3Bb#0D#0A#23c "),
                                              QStringLiteral("UpdateDesc=#3Cx#3E#7Cy#2Cz")}},
        WriterCase{"EveryEnumerationValueHasItsName",
                   [](TSettings &s) {
                       // One value from each enumeration, none of them the default, so a writer
                       // that fell back to the default would be noticed.
                       s.FTPServer.ConnectionType = ftpctSocks4APassive;
                       s.FTPServer.SSLType = ftpsslTypeImplicit;
                       s.FTPServer.HttpAuthType = ftphtatDigest;
                   },
                   {QStringLiteral("FTPConnectionType=Socks4APassive"), QStringLiteral("FTPSSLType=Implicit"),
                    QStringLiteral("FTPHttpAuthType=Digest")}}),
    [](const ::testing::TestParamInfo<WriterCase> &info) { return std::string(info.param.name); });

// One row of the reader table: the lines are applied to a fresh TSettings and check looks at the
// fields they should or should not have set.
struct ReaderCase
{
    const char *name;
    QStringList lines; // after the header
    std::function<void(const TSettings &)> check;
};

void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsFileReader : public SettingsFileFormat, public ::testing::WithParamInterface<ReaderCase>
{
};

TEST_P(SettingsFileReader, ReadsWhatTheRulesSay)
{
    // The test does not call ClearSettings, yet several cases expect the defaults in what the
    // lines leave unset.
    TSettings settings;
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(ApplySettingsLines(
        settings, QStringList{QString::fromLatin1(SettingsFileHeader)} + GetParam().lines, error));
    EXPECT_TRUE(error.isEmpty());
    GetParam().check(settings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileReader,
    ::testing::Values(
        ReaderCase{"KeysAndNamesIgnoreCase",
                   {QStringLiteral("ftpconnectiontype=socks5passive"), QStringLiteral("FTPSSLTYPE=authssl"),
                    QStringLiteral("FtpHttpAuthType=NTLM"), QStringLiteral("srcfolder=/src")},
                   [](const TSettings &s) {
                       // Case is ignored in keys and in enumeration names. Other values, such as
                       // the folder below, are taken as written.
                       EXPECT_EQ(s.FTPServer.ConnectionType, ftpctSocks5Passive);
                       EXPECT_EQ(s.FTPServer.SSLType, ftpsslTypeAuthSsl);
                       EXPECT_EQ(s.FTPServer.HttpAuthType, ftphtatNtlm);
                       EXPECT_EQ(s.SrcFolder, QStringLiteral("/src"));
                   }},
        ReaderCase{"UnknownNamesKeepTheDefaults",
                   {QStringLiteral("FTPConnectionType=Socks6"), QStringLiteral("FTPSSLType="),
                    QStringLiteral("FTPHttpAuthType=Kerberos")},
                   [](const TSettings &s) {
                       // An unknown or empty name is skipped and does not reset the field. The
                       // next case shows the difference: ProxyActive survives a later line with
                       // the unknown name Other.
                       EXPECT_EQ(s.FTPServer.ConnectionType, ftpctDirectPassive);
                       EXPECT_EQ(s.FTPServer.SSLType, ftpsslTypeNone);
                       EXPECT_EQ(s.FTPServer.HttpAuthType, ftphtatDetect);
                   }},
        ReaderCase{
            "AnUnknownNameKeepsAnEarlierValue",
            {QStringLiteral("FTPConnectionType=ProxyActive"), QStringLiteral("FTPConnectionType=Other")},
            [](const TSettings &s) { EXPECT_EQ(s.FTPServer.ConnectionType, ftpctProxyActive); }},
        ReaderCase{"TheLaterDuplicateWins",
                   {QStringLiteral("UpdateName=first"), QStringLiteral("UPDATENAME=second")},
                   [](const TSettings &s) { EXPECT_EQ(s.UpdateName, QStringLiteral("second")); }},
        ReaderCase{"UnknownKeysAndLinesWithoutAKeyAreIgnored",
                   {QStringLiteral("Unknown=x"), QStringLiteral("=UpdateName"), QStringLiteral("UpdateName"),
                    QString(), QStringLiteral("FTPPass=typed each time"), QStringLiteral("KeysFolder =/k")},
                   [](const TSettings &s) {
                       // A line without an equals sign and a line with nothing before it both name
                       // no key, although each contains the word UpdateName.
                       EXPECT_TRUE(s.UpdateName.isEmpty());
                       // The key is ignored even though the record has a field of this name, so a
                       // password typed into the file by hand is not picked up.
                       EXPECT_TRUE(s.FTPServer.FTPPass.isEmpty());
                       // The blank before the equals sign is trimmed off the key. The field
                       // DlgKeysFolder is stored under the name KeysFolder.
                       EXPECT_EQ(s.DlgKeysFolder, QStringLiteral("/k"));
                   }},
        ReaderCase{"KeysAndValuesAreTrimmedThenUnescaped",
                   {QStringLiteral(" \tUpdateName \t=  a#3Bb#0D#0Ac  "), QStringLiteral("UpdateDesc=#20x#20"),
                    QStringLiteral("SrcFolder=a=b")},
                   [](const TSettings &s) {
                       // Trimming comes first and unescaping second: the outer blanks go, then #3B
                       // turns into a semicolon and #0D#0A into a line end.
                       EXPECT_EQ(s.UpdateName, QStringLiteral("a;b\r\nc"));
                       // The order matters here: #20 is not yet a blank when the value is trimmed,
                       // so both blanks survive. Unescaping first would leave just "x".
                       EXPECT_EQ(s.UpdateDesc, QStringLiteral(" x "));
                       // Only the first equals sign separates key and value, so later ones belong
                       // to the value.
                       EXPECT_EQ(s.SrcFolder, QStringLiteral("a=b"));
                   }},
        ReaderCase{"OnlyAsciiLettersFoldInKeys",
                   {QString::fromUtf8("KEYſFOLDER=/x"), QString::fromUtf8("UpdateName\u00A0=/y")},
                   [](const TSettings &s) {
                       // Unicode case rules map the long s to S, so a comparison by those rules
                       // would take this key for KeysFolder.
                       EXPECT_TRUE(s.DlgKeysFolder.isEmpty());
                       // QString::trimmed would strip the no-break space as well and so accept
                       // this key. Keys are therefore trimmed by narrower rules.
                       EXPECT_TRUE(s.UpdateName.isEmpty());
                   }},
        ReaderCase{"AnUndecodableProxyPasswordIsEmpty",
                   {QStringLiteral("QXProxyServer=p"), QStringLiteral("QXProxyPass=not sealed"),
                    QStringLiteral("FTPProxyPass=MW8XMW8X")},
                   [](const TSettings &s) {
                       // A password that does not open costs only itself: the proxy server beside
                       // it is still read, and the test above expects no error.
                       EXPECT_EQ(s.QXServer.ProxyServer, QStringLiteral("p"));
                       EXPECT_TRUE(s.QXServer.ProxyPass.isEmpty());
                       EXPECT_TRUE(s.FTPServer.ProxyPass.isEmpty());
                   }}),
    [](const ::testing::TestParamInfo<ReaderCase> &info) { return std::string(info.param.name); });

// One row of the failure table. A null content means that no file is made and an empty string
// means an empty file, which give different errors. A %1 in error stands for the file's path.
struct FailureCase
{
    const char *name;
    const char *content; // nullptr: no file
    const char *error;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsFileFailure : public SettingsFileFormat, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(SettingsFileFailure, FailsWithItsReasonAndLeavesTheSettingsCleared)
{
    const FailureCase &c = GetParam();
    const QString name = File(QStringLiteral("f.ssf"));
    if (c.content)
        WriteBytes(name, c.content);
    // The settings start full, so the comparison at the end proves that a failed load clears them
    // and does not leave half of an old state. The lines, in contrast, must stay as the caller had
    // them.
    TSettings settings = GoldenSettings();
    QStringList lines{QStringLiteral("kept")};
    QString error;
    EXPECT_FALSE(LoadSettingsFromFile(settings, name, lines, error));
    QString expected = QString::fromLatin1(c.error);
    // QString::arg warns when the text has no place marker, so it is called just for the message
    // that names the file.
    if (expected.contains(QStringLiteral("%1")))
        expected = expected.arg(name);
    EXPECT_EQ(error, expected);
    EXPECT_EQ(lines, QStringList{QStringLiteral("kept")});
    TSettings cleared;
    ClearSettings(cleared);
    ExpectSame(settings, cleared);
}

// A lone byte order mark counts as empty because it is not part of the text. The header must be
// the very first line with version #1.00, so a blank line above it is enough for a refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileFailure,
    ::testing::Values(FailureCase{"Missing", nullptr, "File \"%1\" does not exist"},
                      FailureCase{"Empty", "", "Empty file"},
                      FailureCase{"OnlyAByteOrderMark", "\xEF\xBB\xBF", "Empty file"},
                      FailureCase{"WrongHeader", "QX Vare Vodeved Orareru Config #2.00\r\nUpdateName=x\r\n",
                                  "Unsupported file format"},
                      FailureCase{"HeaderNotFirst", "\r\nQX Vare Vodeved Orareru Config #1.00\r\n",
                                  "Unsupported file format"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsFileFormat, AnEmptyFileNameIsRefusedBothWays)
{
    TSettings settings = GoldenSettings();
    QStringList lines;
    QString error;
    EXPECT_FALSE(LoadSettingsFromFile(settings, QString(), lines, error));
    EXPECT_EQ(error, QStringLiteral("File name not specified"));
    // Even this earliest refusal clears the settings, as the other failed loads do.
    EXPECT_TRUE(settings.SrcFolder.isEmpty());
    EXPECT_FALSE(SaveSettingsToFile(GoldenSettings(), QString(), lines, error));
    EXPECT_EQ(error, QStringLiteral("File name not specified"));
}

TEST_F(SettingsFileFormat, TheHeaderIgnoresCaseAndOtherEncodingsAndLineEndsRead)
{
    // The text mixes the three line ends, CR, LF and CRLF. The last one closes the third line and
    // does not open a fourth, hence the size of 3 below.
    const QString text =
        QStringLiteral("qx vare vodeved orareru config #1.00\rUpdateName=Ünï\nSrcFolder=/s\r\n");
    QByteArray utf16("\xFF\xFE");
    for (const QChar ch : text)
        utf16.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    // The same text is read once as UTF-8 without a byte order mark and once as little-endian
    // UTF-16 with one, so the reader has to recognise both.
    for (const QByteArray &bytes : {text.toUtf8(), utf16}) {
        WriteBytes(File(QStringLiteral("e.ssf")), bytes);
        TSettings settings;
        QStringList lines;
        QString error;
        ASSERT_TRUE(LoadSettingsFromFile(settings, File(QStringLiteral("e.ssf")), lines, error));
        EXPECT_EQ(settings.UpdateName, QStringLiteral("Ünï"));
        EXPECT_EQ(settings.SrcFolder, QStringLiteral("/s"));
        EXPECT_EQ(lines.size(), 3);
    }
}

TEST_F(SettingsFileFormat, AWriteThatFailsGivesTheSystemsReasonAndKeepsTheLines)
{
    // A folder already has the file's name, so the write must fail whoever runs the test. Taking
    // away write permission would not stop root.
    const QString folder = File(QStringLiteral("taken.ssf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList lines{QStringLiteral("kept")};
    QString error;
    EXPECT_FALSE(SaveSettingsToFile(GoldenSettings(), folder, lines, error));
    // The reason comes from the system, so the test asks for some text and not for a fixed
    // wording.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(lines, QStringList{QStringLiteral("kept")});
    EXPECT_FALSE(error.contains(QStringLiteral("qx pass")));
}

// What stands at a settings file's path that is not a settings file: refused at once with the reason.
struct RefusedFileCase
{
    const char *name;
    const char *entry; // big, fifo, folder, link
    // False stands for a path where a link is not accepted. It matters for the link entry, as the
    // other entries are refused either way.
    bool followLink;
    // A part is enough, because the full message also holds the path of the temporary folder,
    // which differs from run to run.
    const char *reasonPart;
};

void PrintTo(const RefusedFileCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsFileRefused : public SettingsFileFormat, public ::testing::WithParamInterface<RefusedFileCase>
{
};

TEST_P(SettingsFileRefused, IsRefusedBeforeItIsReadAndStaysAsItWas)
{
    const RefusedFileCase &c = GetParam();
    const std::string entry = c.entry;
    const QString name = File(QStringLiteral("f.ssf"));
    const QByteArray native = QFile::encodeName(name);
    const QString target = File(QStringLiteral("target.ssf"));
    // The link's target is a valid settings file. If the link were followed the load would
    // succeed, so a refusal can come only from the link itself.
    WriteBytes(target, "QX Vare Vodeved Orareru Config #1.00\r\nUpdateName=linked\r\n");
    if (entry == "big") {
        // 100 MB of settings, sparse: the reader must not take it in.
        WriteBytes(name, "QX Vare Vodeved Orareru Config #1.00\r\n");
        ASSERT_EQ(::truncate(native.constData(), 100 * 1000 * 1000), 0);
    } else if (entry == "fifo") {
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    } else if (entry == "folder") {
        ASSERT_TRUE(QDir().mkpath(name));
    } else if (entry == "link") {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
    }
    struct stat before
    {
    };
    // lstat describes the link and not its target, and unlike open it does not block on a FIFO.
    ASSERT_EQ(::lstat(native.constData(), &before), 0);

    // A plain open of the FIFO would wait for a writer that does not come, so the load runs under
    // a watchdog.
    testsupport::TWatchdog watchdog;
    TSettings settings = GoldenSettings();
    QStringList lines{QStringLiteral("kept")};
    QString error;
    EXPECT_FALSE(LoadSettingsFromFile(settings, name, lines, error, nullptr, c.followLink));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.reasonPart))) << error.toStdString();
    EXPECT_TRUE(error.contains(name));
    EXPECT_EQ(lines, QStringList{QStringLiteral("kept")});
    TSettings cleared;
    ClearSettings(cleared);
    ExpectSame(settings, cleared);
    struct stat after
    {
    };
    ASSERT_EQ(::lstat(native.constData(), &after), 0);
    // st_mode holds the type of the entry as well as its permissions, so a FIFO or link replaced
    // by a regular file would show up here.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
}

// The size in the first message is the exact number given to truncate, 100,000,000 bytes against a
// limit of 1,048,576. It shows that the size was taken from the file's entry.
INSTANTIATE_TEST_SUITE_P(
    Entries, SettingsFileRefused,
    ::testing::Values(
        RefusedFileCase{"Oversized", "big", true,
                        "is too large (100000000 bytes): files of this kind are read up to 1 MiB"},
        RefusedFileCase{"Fifo", "fifo", true, "is not a regular file"},
        RefusedFileCase{"Folder", "folder", true, "is not a regular file"},
        RefusedFileCase{"LinkWhereLinksAreNotFollowed", "link", false, "symbolic link"}),
    [](const ::testing::TestParamInfo<RefusedFileCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsFileFormat, AFileTheOperatorReachesThroughALinkIsRead)
{
    const QString target = File(QStringLiteral("target.ssf"));
    WriteBytes(target, "QX Vare Vodeved Orareru Config #1.00\r\nUpdateName=linked\r\n");
    const QString name = File(QStringLiteral("f.ssf"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
    TSettings settings;
    QStringList lines;
    QString error;
    // Called without the last argument, the load follows links. Refusing them has to be asked for.
    ASSERT_TRUE(LoadSettingsFromFile(settings, name, lines, error));
    EXPECT_EQ(settings.UpdateName, QStringLiteral("linked"));
}

// A damaged UTF-16 file: what cannot be written back is replaced, said, and counts as a change.
struct EncodingCase
{
    const char *name;
    std::vector<char16_t> value; // UTF-16 code units of the UpdateName value
    // Ends with a zero unit, which is where QString::fromUtf16 stops.
    const char16_t *read;        // what the setting holds afterwards
    bool warned;
};

void PrintTo(const EncodingCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsFileEncoding : public SettingsFileFormat, public ::testing::WithParamInterface<EncodingCase>
{
};

TEST_P(SettingsFileEncoding, TextThatCannotBeKeptIsReportedAndCountsAsChanged)
{
    const EncodingCase &c = GetParam();
    QString text = QStringLiteral("QX Vare Vodeved Orareru Config #1.00\r\nUpdateName=");
    // Appending unit by unit does no conversion, so a half pair stays in the text as it is.
    for (const char16_t unit : c.value)
        text += QChar(unit);
    text += QStringLiteral("\r\nSrcFolder=/s\r\n");
    QByteArray utf16("\xFF\xFE");
    for (const QChar ch : text)
        utf16.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    const QString name = File(QStringLiteral("damaged.ssf"));
    WriteBytes(name, utf16);

    TSettings settings;
    QStringList lines;
    QStringList warnings;
    QString error;
    ASSERT_TRUE(LoadSettingsFromFile(settings, name, lines, error, &warnings));
    // Each half without its partner becomes one U+FFFD and its neighbours stay: 'a', D83D, 'b' is
    // read as 'a', FFFD, 'b'.
    EXPECT_EQ(settings.UpdateName, QString::fromUtf16(c.read));
    EXPECT_EQ(settings.SrcFolder, QStringLiteral("/s"));
    EXPECT_EQ(!warnings.isEmpty(), c.warned) << warnings.join(u'\n').toStdString();
    if (c.warned) {
        EXPECT_TRUE(warnings.first().contains(QStringLiteral("\"UpdateName\"")));
    }
    // The unsaved-settings question compares these lines with the file's.
    QStringList current;
    PutSettingsToStringList(settings, &current);
    // Only the UpdateName line is compared. The whole lists would differ anyway, since the writer
    // adds the three enumeration keys that this file lacks. value(0) gives an empty string when no
    // line matches.
    const auto updateName = [](const QStringList &ALines) {
        return ALines.filter(QRegularExpression(QStringLiteral("^UpdateName="))).value(0);
    };
    // The lines from the load must still show the damaged text while the settings hold the
    // replacement. If the lines were repaired as well, the close question would see no change.
    EXPECT_EQ(!SameSettingsText({updateName(current)}, {updateName(lines)}), c.warned);
    // Saved again, the file holds exactly what the settings hold.
    const QString again = File(QStringLiteral("again.ssf"));
    QStringList written;
    ASSERT_TRUE(SaveSettingsToFile(settings, again, written, error)) << error.toStdString();
    TSettings reread;
    ASSERT_TRUE(LoadSettingsFromFile(reread, again, written, error));
    EXPECT_EQ(reread.UpdateName, settings.UpdateName);
}

// The pair D83D DE00 is one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. It is kept
// without a warning, so the check must look for a partner and not just for a surrogate.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsFileEncoding,
    ::testing::Values(EncodingCase{"LoneHighSurrogate", {u'a', 0xD83D, u'b'}, u"a\uFFFDb", true},
                      EncodingCase{"LoneLowSurrogate", {0xDE00, u'x'}, u"\uFFFDx", true},
                      EncodingCase{"HalfAPairAtTheEnd", {u'x', 0xD800}, u"x\uFFFD", true},
                      EncodingCase{"APairIsKept", {0xD83D, 0xDE00}, u"\U0001F600", false},
                      EncodingCase{"PlainText", {u'n', u'a', u'm', u'e'}, u"name", false}),
    [](const ::testing::TestParamInfo<EncodingCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsFileFormat, AValueUtf8CannotStoreFailsTheSaveAndKeepsTheFile)
{
    const QString name = File(QStringLiteral("kept.ssf"));
    WriteBytes(name, "old");
    TSettings settings = GoldenSettings();
    // A low half without its high half. Loading replaces such text with a warning, but saving
    // refuses it and names the key, so nothing is altered behind the user's back.
    settings.UpdateDesc = QStringLiteral("half ") + QChar(0xDC00) + QStringLiteral(" a pair");
    QStringList lines{QStringLiteral("kept")};
    QString error;
    EXPECT_FALSE(SaveSettingsToFile(settings, name, lines, error));
    EXPECT_TRUE(error.contains(QStringLiteral("\"UpdateDesc\""))) << error.toStdString();
    // The old content proves that the text is checked before the target file is touched.
    EXPECT_EQ(ReadBytes(name), QByteArray("old"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("kept")});
}

// Saving proxy passwords without a usable key: the save fails with the reason unless the operator agrees to
// leave them out, and then the file holds no trace of them.
TEST_F(SettingsFileFormat, AProxyPasswordWithoutAUsableKeyIsNeverDroppedInSilence)
{
    for (const char *entry : {"folder", "fifo"}) {
        SCOPED_TRACE(entry);
        // The first round removes the fixture's key file. In the second round a folder from the
        // first one stands there, which QFile::remove cannot delete, so the second half of the
        // condition does it.
        ASSERT_TRUE(QFile::remove(PasswordKeyFileName()) || QDir(PasswordKeyFileName()).removeRecursively());
        const QByteArray native = QFile::encodeName(PasswordKeyFileName());
        if (std::string(entry) == "folder") {
            ASSERT_TRUE(QDir().mkpath(PasswordKeyFileName()));
        } else {
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        }
        // A sealed text remembered from before could otherwise stand in for the missing key and
        // let the save succeed.
        ClearPasswordPool();
        testsupport::TWatchdog watchdog;
        const QString name = File(QStringLiteral("proxy.ssf"));
        WriteBytes(name, "old");
        QStringList lines{QStringLiteral("kept")};
        QString error;
        // Without a callback nobody can agree to a loss, so the save fails. The error lists both
        // affected keys and the old file stays as it was.
        EXPECT_FALSE(SaveSettingsToFile(GoldenSettings(), name, lines, error));
        EXPECT_TRUE(error.contains(QStringLiteral("QXProxyPass, FTPProxyPass"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("is not a regular file"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("qx pass")));
        EXPECT_EQ(ReadBytes(name), QByteArray("old"));
        EXPECT_EQ(lines, QStringList{QStringLiteral("kept")});

        QStringList asked;
        // The callback receives the reason and decides: false gives up the save, true writes the
        // file without the passwords.
        const auto refuse = [&](const QString &AReason) {
            asked << AReason;
            return false;
        };
        EXPECT_FALSE(SaveSettingsToFile(GoldenSettings(), name, lines, error, refuse));
        // The question and the final error carry the same text, so the operator reads one reason
        // and not two.
        EXPECT_EQ(asked, QStringList{error});
        EXPECT_EQ(ReadBytes(name), QByteArray("old"));

        const auto agree = [&](const QString &AReason) {
            asked << AReason;
            return true;
        };
        ASSERT_TRUE(SaveSettingsToFile(GoldenSettings(), name, lines, error, agree)) << error.toStdString();
        // One more call than before: a single question covers both passwords of a save.
        EXPECT_EQ(asked.size(), 2);
        const QByteArray bytes = ReadBytes(name);
        // Leaving out the password does not take the user name with it.
        EXPECT_TRUE(bytes.contains("\r\nQXProxyUser=ann\r\n"));
        // The search text is the common end of both keys, QXProxyPass and FTPProxyPass, so one
        // check covers the two.
        EXPECT_FALSE(bytes.contains("ProxyPass="));
        // The operator agreed to exactly these settings: they do not count as changed.
        QStringList current;
        // lines comes from the save that was agreed to, not from the disk. It must therefore match
        // settings that still hold their passwords.
        PutSettingsToStringList(GoldenSettings(), &current);
        EXPECT_TRUE(SameSettingsText(current, lines));
        // A settings file that lost its password does count as changed against settings that hold one.
        QStringList fileLines;
        TSettings read;
        ASSERT_TRUE(LoadSettingsFromFile(read, name, fileLines, error));
        // Read back from the disk, the same file gives lines that differ. The agreement lives in
        // the lines the save returned and not in the file.
        EXPECT_FALSE(SameSettingsText(current, fileLines));
    }
}

// A configuration folder the user may not write: no key can be made. Root writes anywhere, so this runs in
// a child process as user "nobody".
TEST_F(SettingsFileFormat, AReadOnlyConfigurationFolderFailsTheSaveWithTheReason)
{
    // With the fixture's key still in place no new key would be needed, and the read-only folder
    // would not matter.
    ASSERT_TRUE(QFile::remove(PasswordKeyFileName()));
    // The settings file goes to a folder that anyone may write, so only the key can make the save
    // fail.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(outside.path()).constData(), 0777), 0);
    // nobody passes through the test's folders, but may not write the configuration folder.
    ASSERT_EQ(::chmod(QFile::encodeName(FConfig.path()).constData(), 0555), 0);
    const QString name = QDir(outside.path()).filePath(QStringLiteral("proxy.ssf"));
    // GoogleTest checks failing in a child process would not be counted in this one, so the child
    // reports its outcome as a number, one for each way to go wrong.
    const int result = testsupport::RunAsNobody([&] {
        QStringList lines;
        QString error;
        if (SaveSettingsToFile(GoldenSettings(), name, lines, error))
            return 12;
        if (!error.contains(QStringLiteral("cannot be made: Permission denied")))
            return 13;
        // The failed save may leave neither a settings file without its passwords nor a half-made
        // key.
        if (QFile::exists(name) || QFile::exists(PasswordKeyFileName()))
            return 14;
        return 0;
    });
    ::chmod(QFile::encodeName(FConfig.path()).constData(), 0700);
    // The folder's mode is put back before this assertion. A return with 0555 still set would
    // leave a folder that an ordinary user cannot empty.
    ASSERT_NE(result, testsupport::NobodyNoExitCode);
    EXPECT_EQ(result, 0) << "10: could not become nobody, 11: still root, 12: saved, "
                            "13: another message, 14: a file was written";
}

// The configuration folder's other file read by name: a FIFO or a link there is not handed to the TLS layer.
TEST_F(SettingsFileFormat, TheExtraCaFileIsTakenOnlyAsARegularFile)
{
    const QString file = File(QString::fromLatin1(ExtraCaFileName));
    const QByteArray native = QFile::encodeName(file);
    testsupport::TWatchdog watchdog;
    // A missing file is the normal case and simply gives false.
    EXPECT_FALSE(UseAppFolderExtraCaFile());
    // Each entry is unlinked before the next one is made, because mkfifo and symlink fail when the
    // name is taken.
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    EXPECT_FALSE(UseAppFolderExtraCaFile());
    ASSERT_EQ(::unlink(native.constData()), 0);
    const QString elsewhere = File(QStringLiteral("elsewhere.pem"));
    // The target has the same content as the regular file accepted further down, so it is the link
    // that makes the difference.
    WriteBytes(elsewhere, "-----BEGIN CERTIFICATE-----\n");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
    EXPECT_FALSE(UseAppFolderExtraCaFile());
    ASSERT_EQ(::unlink(native.constData()), 0);
    WriteBytes(file, "-----BEGIN CERTIFICATE-----\n");
    EXPECT_TRUE(UseAppFolderExtraCaFile());
    ASSERT_EQ(::unlink(native.constData()), 0);
    // Once the file is gone the answer is false again, so the earlier success is not remembered.
    EXPECT_FALSE(UseAppFolderExtraCaFile());
}

} // namespace
