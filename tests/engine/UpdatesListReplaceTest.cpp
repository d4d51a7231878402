#include "DescriptorSamples.h"
#include "FtpClientTestSupport.h"
#include "update/DescriptorList.h"

#include <QTimer>

// Replacing the updates list and a published descriptor on servers that refuse renames or break off: the
// server never holds less than before, and the error says what it holds.

namespace {

const QString kFolder = QStringLiteral("upd");
const QString kList = QStringLiteral("upd/updateslist");
const QString kListCopy = QStringLiteral("upd/updateslist.upload");
const QString kUpdate = QStringLiteral("20260101000000000");
const QString kScript = QStringLiteral("upd/20260101000000000/script");
const QString kScriptCopy = QStringLiteral("upd/20260101000000000/script.upload");

const QByteArray kOld = TUpdateDescriptorList::FormatUpdateslistForWrite(
    "QX updates list ver #1.00\r\n20260101000000000   Old\r\n");
const QByteArray kNewBody =
    "QX updates list ver #1.00\r\n20260101000000000   Old\r\n!20260202000000000   New\r\n";
const QByteArray kNew = TUpdateDescriptorList::FormatUpdateslistForWrite(kNewBody);

class ReplaceOnServer : public FtpServerTest
{
protected:
    std::unique_ptr<TFTPClient> NewClient()
    {
        auto client = std::make_unique<TFTPClient>(Settings());
        UseShortTimeouts(*client);
        return client;
    }

    bool ReplaceList(QString &AError)
    {
        auto client = NewClient();
        return Probed("updates list replacement", [&] {
            return TUpdateDescriptorList::UploadUpdateslist(client.get(), kFolder, kNewBody, AError);
        });
    }

    bool ReplaceScript(const QByteArray &AScript, QString &AError)
    {
        auto client = NewClient();
        return Probed("descriptor replacement", [&] {
            return TUpdateDescriptorList::UploadDescriptorScript(client.get(), kFolder, kUpdate, AError,
                                                                 AScript);
        });
    }

    int Count(const char *AVerb) const { return int(CommandLog().count(QStringLiteral("CMD ") + AVerb)); }
};

// How the list is replaced on servers that refuse to rename over a file, and what a fault between the steps
// leaves behind.
struct TListCase
{
    const char *Name;
    const char *Fault;
    QStringList Extra;
    bool Succeeds;
    QByteArray ListAfter; // "<missing>" when the server holds none
    QByteArray CopyAfter;
    const char *ErrorEnd; // how the error ends, when the replacement fails
    int Stores;           // STOR commands: nothing is ever written over the list
};

void PrintTo(const TListCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class ReplaceListOnServer : public ReplaceOnServer, public ::testing::WithParamInterface<TListCase>
{
};

TEST_P(ReplaceListOnServer, NeverLosesTheListAndSaysWhatTheServerHolds)
{
    const TListCase &c = GetParam();
    if (QByteArray(c.Fault).isEmpty())
        StartServer(c.Extra);
    else
        StartFaultyServer(QString::fromLatin1(c.Fault), c.Extra);
    MakeFile(kList, kOld);
    QString error;
    EXPECT_EQ(c.Succeeds, ReplaceList(error)) << error.toStdString();
    EXPECT_EQ(c.ListAfter, ReadDisk(kList));
    EXPECT_EQ(c.CopyAfter, ReadDisk(kListCopy));
    if (!c.Succeeds) {
        EXPECT_TRUE(error.endsWith(QString::fromLatin1(c.ErrorEnd))) << error.toStdString();
    }
    EXPECT_EQ(c.Stores, Count("STOR"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceListOnServer,
    ::testing::Values(
        // The old list goes and the complete copy takes its place: two short commands, no list written in
        // place.
        TListCase{
            "RefusedRenameOver", "", {QStringLiteral("--no-rename-over")}, true, kNew, "<missing>", "", 1},
        // The copy's transfer is cut: the old list was never touched.
        TListCase{"RefusedRenameOverAndCutTransfer",
                  "cut-upload",
                  {QStringLiteral("--name"), QStringLiteral("updateslist.upload"),
                   QStringLiteral("--no-rename-over")},
                  false,
                  kOld,
                  "<missing>",
                  "; the list on the server is unchanged",
                  1},
        // The connection breaks between deleting the old list and renaming the copy: the copy stays and the
        // error names it.
        TListCase{"RefusedRenameOverAndDropAfterDelete",
                  "drop-at-rnfr-after-dele",
                  {QStringLiteral("--no-rename-over")},
                  false,
                  "<missing>",
                  kNew,
                  "the server holds no list \"upd/updateslist\" any more; the complete new list is kept as "
                  "\"upd/updateslist.upload\"",
                  1},
        // Only a server without renames gets the list written in place, from the copy's bytes.
        TListCase{"NoRenames",
                  "truncated-listing",
                  {QStringLiteral("--no-rename")},
                  true,
                  kNew,
                  "<missing>",
                  "",
                  2}),
    [](const ::testing::TestParamInfo<TListCase> &AInfo) { return std::string(AInfo.param.Name); });

// After a rename whose answer never came, and a server that cannot be read back, nobody knows whether the
// copy was renamed into place: the error does not claim it is still there.
TEST_F(ReplaceOnServer, ARenameWhoseAnswerIsLostMayHaveTakenTheCopy)
{
    StartFaultyServer(QStringLiteral("drop-after-rnto-mute"));
    MakeFile(kList, kOld);
    QString error;
    EXPECT_FALSE(ReplaceList(error));
    EXPECT_TRUE(
        error.endsWith(QStringLiteral("; the complete new list may be kept as \"upd/updateslist.upload\"")))
        << error.toStdString();
    // Here the rename was done: the copy is gone.
    EXPECT_EQ(kNew, ReadDisk(kList));
    EXPECT_EQ(QByteArray("<missing>"), ReadDisk(kListCopy));
}

// On a server that refuses to rename over a file, the old list is deleted and the copy renamed into place;
// between the two the server holds no list. An "Abort" that comes meanwhile lets both finish.
TEST_F(ReplaceOnServer, AnAbortBetweenDeletingTheOldListAndRenamingTheCopyLetsBothFinish)
{
    StartFaultyServer(QStringLiteral("slow-dele"), {QStringLiteral("--no-rename-over")});
    MakeFile(kList, kOld);
    auto client = NewClient();
    bool aborted = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!aborted && CommandLog().contains(QStringLiteral("CMD DELE"))) {
            aborted = true;
            client->Aborted = true;
            client->Abort();
        }
    });
    watch.start(5);
    QString error;
    const bool replaced = TUpdateDescriptorList::UploadUpdateslist(client.get(), kFolder, kNewBody, error);
    watch.stop();
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(replaced) << error.toStdString();
    EXPECT_EQ(kNew, ReadDisk(kList));
    EXPECT_EQ(QByteArray("<missing>"), ReadDisk(kListCopy));
}

// A new list is created only where the server holds none; whatever tells the caller there is none (a server
// whose MLST denies a file that is there, another operator's upload a moment ago), a list that is there
// keeps its bytes.
struct TCreateCase
{
    const char *Name;
    const char *Fault;
    QStringList Extra;
    bool ListThere;
};

void PrintTo(const TCreateCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class CreateListOnServer : public ReplaceOnServer, public ::testing::WithParamInterface<TCreateCase>
{
};

TEST_P(CreateListOnServer, NeverReplacesAListThatIsThere)
{
    const TCreateCase &c = GetParam();
    if (QByteArray(c.Fault).isEmpty())
        StartServer(c.Extra);
    else
        StartFaultyServer(QString::fromLatin1(c.Fault), c.Extra);
    if (c.ListThere)
        MakeFile(kList, kOld);
    else
        MakeFile(QStringLiteral("upd/other"), "x");
    auto client = NewClient();
    QString error;
    if (c.ListThere) {
        // What the caller asked before creating the list.
        EXPECT_NE(ftprError, client->FileDirExists(kList, error)) << error.toStdString();
    }
    const bool created = Probed("list creation", [&] {
        return TUpdateDescriptorList::CreateUpdateslist(client.get(), kFolder, QByteArray(), error);
    });
    const QByteArray empty = TUpdateDescriptorList::FormatUpdateslistForWrite(QByteArray());
    if (c.ListThere) {
        EXPECT_FALSE(created);
        EXPECT_EQ(QStringLiteral("The updates list \"upd/updateslist\" already exists; nothing was changed"),
                  error);
        EXPECT_EQ(kOld, ReadDisk(kList));
        EXPECT_EQ(0, Count("STOR"));
        EXPECT_EQ(0, Count("RNTO"));
    } else {
        EXPECT_TRUE(created) << error.toStdString();
        EXPECT_EQ(empty, ReadDisk(kList));
    }
    EXPECT_EQ(QByteArray("<missing>"), ReadDisk(kListCopy));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateListOnServer,
    ::testing::Values(
        TCreateCase{"NoList", "", {}, false}, TCreateCase{"ListThere", "", {}, true},
        TCreateCase{"ListThereButMlstDeniesIt",
                    "mlst-no-such-file",
                    {QStringLiteral("--name"), QStringLiteral("updateslist")},
                    true},
        TCreateCase{"ListThereOnServerThatRefusesRenameOver", "", {QStringLiteral("--no-rename-over")}, true},
        TCreateCase{
            "ListThereOnServerWithoutRenames", "truncated-listing", {QStringLiteral("--no-rename")}, true}),
    [](const ::testing::TestParamInfo<TCreateCase> &AInfo) { return std::string(AInfo.param.Name); });

// "Add Signature" replaces a published descriptor the way the list is replaced.
struct TScriptCase
{
    const char *Name;
    const char *Fault;
    QStringList Extra;
    bool Succeeds;
};

void PrintTo(const TScriptCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class ReplaceScriptOnServer : public ReplaceOnServer, public ::testing::WithParamInterface<TScriptCase>
{
};

TEST_P(ReplaceScriptOnServer, APublishedUpdateNeverLosesItsDescriptor)
{
    const TScriptCase &c = GetParam();
    if (QByteArray(c.Fault).isEmpty())
        StartServer(c.Extra);
    else
        StartFaultyServer(QString::fromLatin1(c.Fault), c.Extra);
    const QByteArray old = testsupport::SampleDescriptor();
    const QByteArray signedScript = old + "\r\n* one more signature would be here\r\n";
    MakeFile(kScript, old);
    QString error;
    EXPECT_EQ(c.Succeeds, ReplaceScript(signedScript, error)) << error.toStdString();
    EXPECT_EQ(c.Succeeds ? signedScript : old, ReadDisk(kScript)) << error.toStdString();
    EXPECT_EQ(QByteArray("<missing>"), ReadDisk(kScriptCopy));
    // The new text never goes straight over the published one unless the server cannot rename at all.
    for (const QString &line : CommandLog())
        EXPECT_FALSE(line.startsWith(QStringLiteral("CMD STOR")) && line.endsWith(QStringLiteral("/script")))
            << line.toStdString();
    if (!c.Succeeds) {
        EXPECT_TRUE(error.endsWith(QStringLiteral("; the descriptor on the server is unchanged")))
            << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceScriptOnServer,
    ::testing::Values(TScriptCase{"RenameOver", "", {QStringLiteral("--log-args")}, true},
                      TScriptCase{"RefusedRenameOver",
                                  "",
                                  {QStringLiteral("--log-args"), QStringLiteral("--no-rename-over")},
                                  true},
                      TScriptCase{"CutTransfer",
                                  "cut-upload",
                                  {QStringLiteral("--name"), QStringLiteral("script.upload")},
                                  false}),
    [](const ::testing::TestParamInfo<TScriptCase> &AInfo) { return std::string(AInfo.param.Name); });

} // namespace
