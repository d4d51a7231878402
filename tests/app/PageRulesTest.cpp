// The rules of the template, source, check, product-server and FTP pages, without windows.
#include "LocalFolderLogic.h"
#include "WizardState.h"
#include "pages/CheckTemplatePageLogic.h"
#include "pages/FTPSettingsPageLogic.h"
#include "pages/QXServerPageLogic.h"
#include "pages/SourcePageLogic.h"
#include "pages/TemplatePageLogic.h"
#include "update/UpdateConfig.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Ports: every port field of the two server pages takes an integer 1 .. 65534, blanks around it allowed.

struct TPortCase
{
    // The text as typed into the port field.
    const char *Text;
    const char *Stored; // nullptr: refused
};

// What is stored is the number written in decimal, not the typed text: "021" becomes "21". Just
// decimal digits count, so "0x15" and "21x" are refused, as is "99999999999", which does not fit
// an int. 65534 is the largest port taken and 65535 the first one refused above it. A blank text
// is not listed because it has a message of its own; the test adds it.
const TPortCase PortCases[] = {
    {"0", nullptr},   {"65535", nullptr}, {"abc", nullptr},    {"-21", nullptr},         {"21x", nullptr},
    {"2 1", nullptr}, {"0x15", nullptr},  {"1", "1"},          {"65534", "65534"},       {" 21 ", "21"},
    {"021", "21"},    {"990", "990"},     {"\t8080 ", "8080"}, {"99999999999", nullptr},
};

// Valid for every connection type the port test selects: the proxy, SOCKS and tunnel fields are
// all filled, so a test needs to change only the connection type and one port. Basic
// authentication without user and password is accepted, since only a password without a user is
// refused.
TFTPSettingsPageInput ValidFtpInput()
{
    TFTPSettingsPageInput input;
    input.Server = QStringLiteral("ftp.example");
    input.Port = QStringLiteral("21");
    input.User = QStringLiteral("op");
    input.Password = QStringLiteral("pw");
    input.ConnectionType = ftpctDirectPassive;
    input.SSLType = ftpsslTypeNone;
    input.ProxyServer = input.SocksServer = input.HttpProxyServer = QStringLiteral("proxy");
    input.ProxyPort = input.SocksPort = input.HttpProxyPort = QStringLiteral("3128");
    input.HttpAuthType = ftphtatBasic;
    return input;
}

// Runs every text of PortCases, and a blank one, through each of the five port fields, so a field
// whose limits or messages drift from the others shows up by name.
TEST(PageRules, EveryPortFieldTakesTheSameNumbers)
{
    struct TField
    {
        const char *Name;
        const char *Missing;
        const char *Refused;
        // Puts the port into the field under test. It gets both page inputs so that one signature
        // fits every row, and it also selects the connection type where the port would otherwise
        // not be read.
        std::function<void(const QString &, TQXServerPageInput &, TFTPSettingsPageInput &)> Set;
        // Chooses which of the two page checks is run on the inputs.
        bool ProductServer;
    };
    const TField fields[] = {
        {"product-server proxy", "Port is not specified.", "Port must be number 1..65534",
         [](const QString &P, TQXServerPageInput &Q, TFTPSettingsPageInput &) { Q.ProxyPort = P; }, true},
        {"FTP", "FTP port is not specified.", "FTP port must be number 1..65534",
         [](const QString &P, TQXServerPageInput &, TFTPSettingsPageInput &F) { F.Port = P; }, false},
        {"FTP proxy", "Proxy port is not specified.", "Proxy port must be number 1..65534",
         [](const QString &P, TQXServerPageInput &, TFTPSettingsPageInput &F) {
             // The valid input is a direct connection, which ignores the proxy port, so the type
             // has to change too.
             F.ConnectionType = ftpctProxyActive;
             F.ProxyPort = P;
         },
         false},
        {"SOCKS", "Socks port is not specified.", "Socks port must be number 1..65534",
         [](const QString &P, TQXServerPageInput &, TFTPSettingsPageInput &F) {
             F.ConnectionType = ftpctSocks5Passive;
             F.SocksPort = P;
         },
         false},
        {"HTTP tunnel", "Http proxy port is not specified.", "Http proxy port must be number 1..65534",
         [](const QString &P, TQXServerPageInput &, TFTPSettingsPageInput &F) {
             F.ConnectionType = ftpctHttpProxyPassive;
             F.HttpProxyPort = P;
         },
         false},
    };
    for (const TField &field : fields) {
        std::vector<TPortCase> cases(std::begin(PortCases), std::end(PortCases));
        // Blank text is refused like the others but must give the Missing message instead of
        // Refused.
        cases.push_back({"  ", nullptr});
        for (const TPortCase &c : cases) {
            // Both inputs are built anew for each text and are valid apart from the port, so a
            // failure can only come from the port.
            TQXServerPageInput qx{QStringLiteral("https://qx"), true,      QStringLiteral("proxy"),
                                  QStringLiteral("8080"),       QString(), QString()};
            TFTPSettingsPageInput ftp = ValidFtpInput();
            field.Set(QString::fromLatin1(c.Text), qx, ftp);
            QString error;
            QString stored;
            bool ok = false;
            if (field.ProductServer) {
                TServerSettings settings;
                TQXServerControl control;
                ok = TQXServerPageLogic::ReadServerSettings(qx, settings, control, error);
                stored = settings.ProxyPort;
            } else {
                TFTPServerSettings settings;
                // The FTP settings are cleared before the read, so a stored port can only come
                // from the input.
                ClearFTPServerSettings(settings);
                TFTPSettingsControl control;
                ok = TFTPSettingsPageLogic::ReadFTPSettings(ftp, settings, control, error);
                // Proxy, SOCKS and tunnel share the one ProxyPort setting; only the direct
                // connection of the FTP row is judged by FTPPort.
                stored = ftp.ConnectionType == ftpctDirectPassive ? settings.FTPPort : settings.ProxyPort;
            }
            const std::string what = std::string(field.Name) + " [" + c.Text + "]";
            EXPECT_EQ(ok, c.Stored != nullptr) << what;
            if (c.Stored) {
                EXPECT_EQ(stored, QString::fromLatin1(c.Stored)) << what;
            } else {
                // Decides on the trimmed text, so two blanks count as a missing port and not as a
                // bad number.
                const bool blank = QString::fromLatin1(c.Text).trimmed().isEmpty();
                EXPECT_EQ(error, QString::fromLatin1(blank ? field.Missing : field.Refused)) << what;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The FTP connection the update configuration proposes.

struct TProposalCase
{
    // Also becomes part of the test name, so it must be unique within the table.
    const char *Name;
    // Whether the product server is reached through a proxy, which turns the proposed connection
    // into a tunnel.
    bool QXProxy;
    const char *Mode;
    // The expected port. The configuration document in the test names none, so it has to follow
    // from the mode.
    const char *Port;
    TFTPConnectionType Kind;
};

// The mode is compared without regard to case and decides the port: 21 for passive, 990 for
// active, empty for an unknown or missing mode, which still proposes a direct passive connection.
// A tunnel fixes the connection type but not the port, so "active" through the proxy gives a
// passive tunnel to port 990.
const TProposalCase ProposalCases[] = {
    {"passive", false, "passive", "21", ftpctDirectPassive},
    {"passive in capitals", false, "PASSIVE", "21", ftpctDirectPassive},
    {"active", false, "Active", "990", ftpctDirectActive},
    {"unknown mode", false, "extended", "", ftpctDirectPassive},
    {"no mode", false, "", "", ftpctDirectPassive},
    // Through the product server's proxy the connection is a tunnel, which no mode changes.
    {"tunnel, passive", true, "passive", "21", ftpctHttpProxyPassive},
    {"tunnel, active", true, "active", "990", ftpctHttpProxyPassive},
};

// GoogleTest finds this overload through the type's namespace and prints the name in failure
// messages; without it the row would appear as raw bytes.
void PrintTo(const TProposalCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class ProposalRule : public testing::TestWithParam<TProposalCase>
{
};

// The proposal joins two sources: server, path and mode come from the configuration, the proxy
// from the product-server settings. User, password and account stay empty for the operator to fill
// in.
TEST_P(ProposalRule, ServerModeAndPathComeFromTheConfigurationCredentialsFromTheOperator)
{
    const TProposalCase &c = GetParam();
    // An empty proxy server means a direct connection to the product server; the rows with QXProxy
    // replace the whole structure.
    TServerSettings qx{QStringLiteral("https://qx.example"), QString(), QString(), QString(), QString()};
    if (c.QXProxy)
        qx = {QStringLiteral("https://qx.example"), QStringLiteral("proxy.lan"), QStringLiteral("3128"),
              QStringLiteral("corp\\op"), QStringLiteral("Pr0xy")};
    TQXUpdateConfiguration config;
    QString error;
    // The document is the header line followed by key and value lines, each ended by CRLF, with
    // the mode of the row put into the last one. If it cannot be read the test stops, as the
    // proposal would then rest on nothing.
    ASSERT_TRUE(config.ReadDocument(QByteArray("QX update configuration ver #1.00\r\n"
                                               "UploadFtpsAddressForVarquexUpdatesCreator = ftp.example\r\n"
                                               "ServerFtpsDefaultPath = /updates/client\r\n"
                                               "ServerFtpsMode = ") +
                                        c.Mode + "\r\n",
                                    error));
    const TFTPServerSettings proposal = TQXServerPageLogic::ProposeFTPSettings(qx, config);
    EXPECT_EQ(proposal.FTPServer, QStringLiteral("ftp.example"));
    EXPECT_EQ(proposal.FTPPort, QString::fromLatin1(c.Port));
    EXPECT_EQ(proposal.ConnectionType, c.Kind);
    EXPECT_EQ(proposal.UpdatesPath, QStringLiteral("/updates/client"));
    EXPECT_TRUE(proposal.FTPUser.isEmpty());
    EXPECT_TRUE(proposal.FTPPass.isEmpty());
    EXPECT_TRUE(proposal.FTPAccount.isEmpty());
    // The configuration document has no line for the TLS mode or the tunnel authentication, so
    // fixed starting values are proposed: no TLS, and detection of the authentication.
    EXPECT_EQ(proposal.SSLType, ftpsslTypeNone);
    EXPECT_EQ(proposal.HttpAuthType, ftphtatDetect);
    // The proxy is taken over whole, including user and password. In the rows without a proxy both
    // sides are empty, so these checks also prove that none is made up.
    EXPECT_EQ(proposal.ProxyServer, qx.ProxyServer);
    EXPECT_EQ(proposal.ProxyPort, qx.ProxyPort);
    EXPECT_EQ(proposal.ProxyUser, qx.ProxyUser);
    EXPECT_EQ(proposal.ProxyPass, qx.ProxyPass);
}

INSTANTIATE_TEST_SUITE_P(PageRules, ProposalRule, testing::ValuesIn(ProposalCases), [](const auto &AInfo) {
    std::string name;
    // GoogleTest accepts only letters, digits and underscores here, so "tunnel, active" becomes
    // "tunnel__active". The cast is needed because isalnum is undefined for negative char values.
    for (const char *p = AInfo.param.Name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The server name alone decides whether stored FTP settings are kept. A user without a server is
// not enough, so the proposal can still take its place.
TEST(PageRules, TheFtpPageKeepsAStoredServerOnly)
{
    TSettings settings;
    ClearSettings(settings);
    EXPECT_FALSE(TQXServerPageLogic::KeepsStoredFTPSettings(settings));
    settings.FTPServer.FTPUser = QStringLiteral("op");
    EXPECT_FALSE(TQXServerPageLogic::KeepsStoredFTPSettings(settings));
    settings.FTPServer.FTPServer = QStringLiteral("ftp.example");
    EXPECT_TRUE(TQXServerPageLogic::KeepsStoredFTPSettings(settings));
}

// The path is trimmed and loses one slash at each end; if nothing is left, the host is the
// caption. " /a/b/ " gives <ftp>/a/b, while "a//" keeps its second slash and gives <ftp>/a/.
TEST(PageRules, TheRemoteTreeIsCaptionedByItsUpdatesPathOrTheHost)
{
    const struct
    {
        const char *Path;
        const char *Caption;
    } cases[] = {
        {"", "ftp.example"},           {"/", "ftp.example"},          {"  /  ", "ftp.example"},
        {"updates/", "<ftp>/updates"}, {"/updates", "<ftp>/updates"}, {" /a/b/ ", "<ftp>/a/b"},
        {"a//", "<ftp>/a/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            TFTPSettingsPageLogic::FtpRootCaption(QString::fromLatin1(c.Path), QStringLiteral("ftp.example")),
            QString::fromLatin1(c.Caption))
            << c.Path;
}

// The FTP job dialog as the progress event sees it.
class TFakeJobDialog : public QObject, public TFTPProgressSink
{
public:
    // True only while the dialog is active and the asking client is its own, so the test can
    // switch delivery off through Active without removing the dialog.
    bool ShowsProgressOf(const TFTPClient *AClient) const override { return Active && AClient == Client; }
    void SetTransferProgress(qint64 ACount) override { Counts.push_back(ACount); }

    bool Active = true;
    // Not owned; the client belongs to the wizard state.
    const TFTPClient *Client = nullptr;
    // The counts in the order they arrived, so a missing or extra report can be seen.
    std::vector<qint64> Counts;
};

// The event is called directly, without a transfer. The byte counts 10 to 50 are all different, so
// the list at the end tells exactly which calls reached the dialog.
TEST(PageRules, TheProgressEventPassesTheAbortRequestAndFeedsTheJobDialog)
{
    TWizardState state;
    // Made before the state has a client or dialog, yet later calls notice both. The event looks
    // into the state each time it runs, so the state has to outlive it.
    TFTPProgressEvent event = TFTPSettingsPageLogic::MakeProgressEvent(state);
    TFTPServerSettings settings;
    ClearFTPServerSettings(settings);
    bool abort = false;
    // Without the wizard's client every transfer stops.
    event(nullptr, 10, abort);
    EXPECT_TRUE(abort);

    state.FTPClient = std::make_unique<TFTPClient>(settings, event);
    TFakeJobDialog dialog;
    dialog.Client = state.FTPClient.get();
    // The flag was left true by the call above and must come back false: the event writes it in
    // both directions. No dialog is registered yet, so the 20 goes nowhere.
    event(state.FTPClient.get(), 20, abort);
    EXPECT_FALSE(abort);
    EXPECT_TRUE(dialog.Counts.empty());
    state.FTPUploadDlgForm = &dialog;
    event(state.FTPClient.get(), 30, abort);
    // The dialog is still registered but inactive, so the 40 must not be delivered.
    dialog.Active = false;
    event(state.FTPClient.get(), 40, abort);
    // An abort request sets the flag for the transfer but does not silence the progress: the 50
    // still arrives.
    state.FTPClient->Aborted = true;
    dialog.Active = true;
    event(state.FTPClient.get(), 50, abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(dialog.Counts, std::vector<qint64>({30, 50}));
}

// ---------------------------------------------------------------------------------------------------------
// Local folders, the source folder and the template file.

TEST(PageRules, PathValuesLoseOnePairOfQuotesAndTheirTrailingDelimiter)
{
    const struct
    {
        const char *Value;
        // Expected from DequotePath, which takes off the quotes and leaves slashes alone.
        const char *Dequoted;
        // Expected from FolderOfValue, which also skips the blanks in front and drops the slash at
        // the end.
        const char *Folder;
    } cases[] = {
        {"/data/x", "/data/x", "/data/x"},
        {"\"/data/x/\"", "/data/x/", "/data/x"},
        {"\"/data/say \"\"hi\"\"\"", "/data/say \"hi\"", "/data/say \"hi\""},
        {"\"/data/open", "/data/open", "/data/open"},
        {"\"/a\" tail", "/a", "/a"},
        {"/", "/", "/"},
        {"///", "///", "/"},
        {"\"\"", "", ""},
    };
    // A doubled quote inside the quotes stands for one. A missing closing quote is tolerated, and
    // text after the closing quote is dropped, so "/a" tail gives /a. A value of slashes alone
    // shrinks to "/" and not to an empty folder.
    for (const auto &c : cases) {
        EXPECT_EQ(localfolder::DequotePath(QString::fromLatin1(c.Value)), QString::fromLatin1(c.Dequoted))
            << c.Value;
        EXPECT_EQ(TSourcePageLogic::FolderOfValue(QStringLiteral("  ") + QString::fromLatin1(c.Value)),
                  QString::fromLatin1(c.Folder))
            << c.Value;
    }
    // The parent is returned with its closing slash, a slash at the end of the input does not
    // count as a level, and the root is its own parent.
    EXPECT_EQ(localfolder::ParentFolder(QStringLiteral("/a/b/")), QStringLiteral("/a/"));
    EXPECT_EQ(localfolder::ParentFolder(QStringLiteral("/a")), QStringLiteral("/"));
    EXPECT_EQ(localfolder::ParentFolder(QStringLiteral("/")), QStringLiteral("/"));
}

// Blank input and a folder that does not exist get different messages, and the second one quotes
// the path.
TEST(PageRules, TheSourceFolderMustBeGivenAndExist)
{
    QTemporaryDir dir;
    QString folder;
    QString error;
    EXPECT_FALSE(TSourcePageLogic::CheckSourceFolder(QStringLiteral(" \t "), folder, error));
    EXPECT_EQ(error, QStringLiteral("Folder with original files is not specified"));
    // The name lies inside the temporary folder but is never created, so it is sure to be missing.
    EXPECT_FALSE(TSourcePageLogic::CheckSourceFolder(dir.filePath(QStringLiteral("x")), folder, error));
    EXPECT_EQ(error, QStringLiteral("Path \"%1\" is not accessible").arg(dir.filePath(QStringLiteral("x"))));
    ASSERT_TRUE(TSourcePageLogic::CheckSourceFolder(QStringLiteral(" ") + dir.path() + QStringLiteral("/ "),
                                                    folder, error));
    // The blanks are gone but the closing slash stays, unlike in FolderOfValue, which would drop
    // it.
    EXPECT_EQ(folder, dir.path() + QLatin1Char('/'));
}

// OutcomeOf uses its text in both directions: it comes in as the reason of the run and goes out as
// what the operator is shown. Success empties it, an empty script replaces it with a fixed text,
// and the failures listed here keep it and lead back to the template.
TEST(PageRules, TheCheckRunsResultDecidesWhereTheOperatorGoes)
{
    const struct
    {
        TScriptProcessingResult Result;
        TSourcePageLogic::TCheckOutcome Outcome;
        const char *Text;
    } cases[] = {
        {sprOK, TSourcePageLogic::TCheckOutcome::NextPage, ""},
        {sprEmptyScript, TSourcePageLogic::TCheckOutcome::StayOnPage, TSourcePageLogic::EmptyScriptText},
        {sprMultipleSourceFilesFound, TSourcePageLogic::TCheckOutcome::BackToTemplate, "run's reason"},
        {sprException, TSourcePageLogic::TCheckOutcome::BackToTemplate, "run's reason"},
        {sprInvalidCondition, TSourcePageLogic::TCheckOutcome::BackToTemplate, "run's reason"},
    };
    for (const auto &c : cases) {
        // Set again for each row because the call may change it.
        QString text = QStringLiteral("run's reason");
        EXPECT_EQ(TSourcePageLogic::OutcomeOf(c.Result, text), c.Outcome) << c.Result;
        EXPECT_EQ(text, QString::fromLatin1(c.Text)) << c.Result;
    }
}

// Only the end of the file name counts, in any case of letters. An extension on the folder, a
// further extension behind it, or a name "stf" without the dot does not make a template.
TEST(PageRules, OnlyStfFilesAreTemplates)
{
    EXPECT_TRUE(TTemplatePageLogic::IsTemplateFileName(QStringLiteral("/t/client.stf")));
    EXPECT_TRUE(TTemplatePageLogic::IsTemplateFileName(QStringLiteral("/t/CLIENT.StF")));
    EXPECT_FALSE(TTemplatePageLogic::IsTemplateFileName(QStringLiteral("/t/client.stf.bak")));
    EXPECT_FALSE(TTemplatePageLogic::IsTemplateFileName(QStringLiteral("/t.stf/client")));
    EXPECT_FALSE(TTemplatePageLogic::IsTemplateFileName(QStringLiteral("/t/stf")));
    // With an empty reason the message consists of the sentence with the file name alone.
    EXPECT_EQ(TTemplatePageLogic::LoadFailText(QStringLiteral("/t/a.stf"), QString()),
              QStringLiteral("Load template from file \"/t/a.stf\" fail!"));
}

// ---------------------------------------------------------------------------------------------------------
// Switching elements of the check page.

class ElementSwitches : public testing::Test
{
protected:
    void SetUp() override
    {
        // block (output below) > copy with output; block without output > copy without; copy with output
        auto block = std::make_unique<TBlockInfo>(&Script);
        // The parent is passed as a plain pointer. It stays valid when the block is moved into the
        // script, since moving a unique_ptr does not move the object.
        auto copy = std::make_unique<TCmdCopyFile>(block.get());
        copy->ProcessingOutput = QStringLiteral("COPY a");
        block->Add(std::move(copy));
        Script.Add(std::move(block));
        auto quiet = std::make_unique<TBlockInfo>(&Script);
        quiet->Add(std::make_unique<TCmdCopyFile>(quiet.get()));
        Script.Add(std::move(quiet));
        auto last = std::make_unique<TCmdCopyFile>(&Script);
        last->ProcessingOutput = QStringLiteral("COPY b");
        Script.Add(std::move(last));
        // Read back from the script because the local pointers are empty after the moves. The
        // order is that of a tree shown line by line: 0 block, 1 its copy, 2 quiet block, 3 its
        // copy, 4 last copy. The casts hold because items 0 and 1 of the script are the two
        // blocks.
        List = {Script.GetItem(0), static_cast<TElements *>(Script.GetItem(0))->GetItem(0), Script.GetItem(1),
                static_cast<TElements *>(Script.GetItem(1))->GetItem(0), Script.GetItem(2)};
    }

    // One digit per entry of List, in its order, so "00110" means that only the quiet block and
    // its copy are enabled.
    QString States() const
    {
        QString s;
        for (const TElement *e : List)
            s += e->EnabledContent ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }

    // Owns the elements; List only points into it.
    TScript Script;
    QList<TElement *> List;
};

// The two indexes are the ends of a selection and may come in either order. The return value tells
// whether any element was changed.
TEST_F(ElementSwitches, DisablingTouchesOnlyWhatContributedInEitherSelectionOrder)
{
    EXPECT_TRUE(TCheckTemplatePageLogic::ElementsHaveOutput(Script));
    EXPECT_FALSE(TCheckTemplatePageLogic::ElementsHaveOutput(*static_cast<TElements *>(List[2])));

    // Entries 2 and 3 are the quiet block and its copy. Neither produced output, so disabling them
    // changes nothing and returns false.
    EXPECT_FALSE(TCheckTemplatePageLogic::SetElementsEnabled(List, 3, 2, false));
    EXPECT_EQ(States(), QStringLiteral("11111"));
    // From 4 down to 0 covers the whole list, but only 0, 1 and 4 contributed output and are
    // switched off; 2 and 3 stay on.
    EXPECT_TRUE(TCheckTemplatePageLogic::SetElementsEnabled(List, 4, 0, false));
    EXPECT_EQ(States(), QStringLiteral("00110"));
    // Past both ends of the list: clamped.
    EXPECT_TRUE(TCheckTemplatePageLogic::SetElementsEnabled(List, -1, 99, true));
    EXPECT_EQ(States(), QStringLiteral("11111"));
    // Everything is enabled already, so there is nothing to change.
    EXPECT_FALSE(TCheckTemplatePageLogic::SetElementsEnabled(List, 0, 4, true));
    // Only the selected block changes. Its copy at index 1 keeps its own flag, which gives
    // "01111".
    EXPECT_TRUE(TCheckTemplatePageLogic::SetElementsEnabled(List, 0, 0, false));
    EXPECT_EQ(States(), QStringLiteral("01111"));
    // An empty list leaves no index to clamp to, so the call must return before it reads an
    // element.
    EXPECT_FALSE(TCheckTemplatePageLogic::SetElementsEnabled({}, 0, 0, false));
}

} // namespace
