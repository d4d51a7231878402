// The descriptor as the sign page holds it, without windows: set from a text with and without a product
// server, signed (and the signature checked by openssl), stripped again, and its report with exact texts.

#include "DescriptorReportLogic.h"
#include "WizardState.h"
#include "pages/FolderForUploadPageLogic.h"
#include "pages/SignScriptPageLogic.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/Descriptor.h"
#include "update/UpdateConfig.h"

#include "OpenSslCli.h"
#include "ToolRun.h"
#include "UpdateFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>

using namespace testsupport;

namespace {

// Remembers the report as lines of runs: "[font]text" with the font as "B" (bold) and its colour.
class TRecordingSink final : public TDescriptorReportSink
{
public:
    // The text before the first line break continues the current line, and each later part starts
    // a new one. So "a\r\nb" adds "a" to the last line and opens another with "b", and a text
    // ending in a break leaves an empty line for the next run. Empty parts get no font mark, so
    // blank lines compare as empty strings.
    void AddText(const QString &AText, const TRichEditFontAttr &AFontAttr) override
    {
        QStringList parts = AText.split(QStringLiteral("\r\n"));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                Lines.append(QString());
            // The colour is padded to six hexadecimal digits, so bold with the colour ff0000 reads
            // "[Bff0000]" and plain black "[000000]".
            if (!parts[i].isEmpty())
                Lines.last() +=
                    QStringLiteral("[%1%2]")
                        .arg(AFontAttr.Style & TRichEditFontAttr::fsBold ? QStringLiteral("B") : QString())
                        .arg(AFontAttr.Color, 6, 16, QLatin1Char('0')) +
                    parts[i];
        }
    }
    void SetTabStops(const QString &AStops) override { TabStops << AStops; }

    // Starts with one empty line because AddText appends to the last line, which therefore has to
    // exist.
    QStringList Lines{QString()};
    // Gets one entry for each call, so stops that are set twice show up as well.
    QStringList TabStops;
};

// The update hash of the signed part, computed here with Qt's digests: SHA-512 over the text and its MD5.
QByteArray IndependentUpdateHash(const QByteArray &AText)
{
    // The MD5 goes in as its 16 raw bytes, not as hexadecimal digits, and the result has 64 bytes.
    // Both the order and the raw form matter: any other input gives another hash, and openssl
    // would reject the signature.
    QCryptographicHash sha(QCryptographicHash::Sha512);
    sha.addData(AText);
    sha.addData(QCryptographicHash::hash(AText, QCryptographicHash::Md5));
    return sha.result();
}

// Gives each test a product tree, an unsigned descriptor made from it, and the page's logic
// working on a wizard state of its own.
class SignScriptLogic : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FWork.isValid());
        MakeProductTree(Path(QStringLiteral("src")));
        // This also leaves the prepared files in "out", which the payload test reads and damages.
        Unsigned = GenerateDescriptor(Path(QStringLiteral("src")), Path(QStringLiteral("out")));
        ASSERT_FALSE(Unsigned.isEmpty());
    }

    QString Path(const QString &AName) const { return FWork.filePath(AName); }

    static void MakeKey(TScKey &AKey, int ABits)
    {
        QString error;
        ASSERT_TRUE(AKey.Generate(ABits, error)) << error.toStdString();
    }

    // openssl checks a signature of the descriptor's signed part with the key's public file.
    void ExpectOpensslVerifies(const TScKey &AKey, const TDescriptorSignature &ASignature)
    {
        const QString pub = Path(QStringLiteral("verify.pub"));
        WriteBytes(pub, AKey.ExportOpenSshPublicLine(QStringLiteral("v")));
        // openssl does not read the one-line OpenSSH form of a public key, so ssh-keygen turns it
        // into PEM first.
        const TRunResult pem = RunTool(QStringLiteral("ssh-keygen"), {"-e", "-m", "PKCS8", "-f", pub});
        ASSERT_EQ(pem.ExitCode, 0) << pem.Output.toStdString();
        WriteBytes(Path(QStringLiteral("verify.pem")), pem.Output);
        const TUpdateDescriptor &d = State.UpdateDescriptor;
        // Only the first SignedSize bytes are hashed. The signature blocks stand behind them and
        // are not covered, which is why a second signature does not invalidate the first.
        WriteBytes(Path(QStringLiteral("hash.bin")), IndependentUpdateHash(d.Script.left(d.SignedSize)));
        WriteBytes(Path(QStringLiteral("sig.bin")), QByteArray::fromBase64(ASignature.SignatureB64));
        QByteArray out;
        QString error;
        // pkeyutl takes its input as a finished digest and does not hash it again. The option
        // tells it that these 64 bytes are a SHA-512 result, which the padding of the signature
        // has to name too.
        EXPECT_TRUE(RunOpenSsl({"pkeyutl", "-verify", "-pubin", "-inkey", Path(QStringLiteral("verify.pem")),
                                "-in", Path(QStringLiteral("hash.bin")), "-sigfile",
                                Path(QStringLiteral("sig.bin")), "-pkeyopt", "digest:sha512"},
                               QByteArray(), out, error))
            << error.toStdString() << out.toStdString();
        EXPECT_TRUE(out.contains("Signature Verified Successfully")) << out.toStdString();
    }

    // Uses a new sink each time, so two reports in one test do not mix, and checks that the tab
    // stops are set exactly once.
    QStringList Report()
    {
        TRecordingSink sink;
        WriteDescriptorReportText(sink, &State.UpdateDescriptor);
        EXPECT_EQ(sink.TabStops, QStringList{QStringLiteral("30 120 200")});
        return sink.Lines;
    }

    QTemporaryDir FWork;
    QByteArray Unsigned;
    TWizardState State;
    // Works on State, which must be declared before it: members are built in the order of their
    // declaration and destroyed in reverse.
    TSignScriptPageLogic Logic{State};
};

// Reading succeeds with an empty error and both checks pass, yet the report opens with an error: a
// sound descriptor without signatures is accepted here, and the lack of them is shown only in the
// report.
TEST_F(SignScriptLogic, WithoutAServerTheDescriptorIsReadCheckedAndUnverified)
{
    QString error;
    ASSERT_TRUE(Logic.SetUpdateDescriptor(Unsigned, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(State.UpdateDescriptorModified);
    const TUpdateDescriptor &d = State.UpdateDescriptor;
    EXPECT_EQ(d.FilesList.Count(), 3);
    EXPECT_EQ(d.UpdateName, QStringLiteral("Release 7"));
    EXPECT_TRUE(Logic.CheckDescriptorContent(error));
    EXPECT_TRUE(Logic.CheckDescriptorIdentity(error));
    const QStringList report = Report();
    ASSERT_GE(report.size(), 4);
    EXPECT_EQ(report.mid(0, 3), (QStringList{QStringLiteral("[Bff0000]SIGNATURES ERROR"),
                                             QStringLiteral("[ff0000]No signatures"), QString()}));
    // The listing follows, in the listing's own fonts.
    EXPECT_EQ(report[3], QStringLiteral("[B000000][INFO]"));
}

TEST_F(SignScriptLogic, A4096BitSignatureIsThirteenDataLinesThatOpensslVerifies)
{
    QString error;
    ASSERT_TRUE(Logic.SetUpdateDescriptor(Unsigned, error)) << error.toStdString();
    TScKey key;
    MakeKey(key, 4096);
    ASSERT_TRUE(Logic.SignUpdateDescriptor(State.UpdateDescriptor, key, error)) << error.toStdString();
    const TUpdateDescriptor &d = State.UpdateDescriptor;
    ASSERT_EQ(d.Signatures.size(), 1u);
    // Signing appends its block and leaves the text before it unchanged byte for byte, so the
    // signed part is as long as the whole unsigned descriptor.
    EXPECT_EQ(d.SignedSize, Unsigned.size());
    EXPECT_TRUE(d.Script.startsWith(Unsigned));
    const QByteArray block = d.Script.mid(Unsigned.size());
    // Splitting at the line feed leaves the carriage return on each line and an empty piece after
    // the last break, so 18 lines give 19 pieces.
    const QList<QByteArray> lines = block.split('\n');
    // [SIGNATURE], ID, 13 Data lines, Timestamp, [END], an empty line.
    ASSERT_EQ(lines.size(), 19) << block.toStdString();
    EXPECT_EQ(lines[0], "[SIGNATURE]\r");
    EXPECT_EQ(lines[1], "ID=" + key.KeyID().toLatin1() + "\r");
    EXPECT_TRUE(lines[2].startsWith("Data="));
    for (int i = 2; i < 15; ++i) {
        // A "~" at the end says that the data goes on in the next line. Pieces 2 to 13 have it,
        // and piece 14, the thirteenth data line, does not.
        EXPECT_EQ(lines[i].endsWith("~\r"), i < 14) << i;
        // Continuation lines begin with five blanks, the width of "Data=", so the data stands in
        // one column.
        if (i > 2) {
            EXPECT_TRUE(lines[i].startsWith("     ") && lines[i][5] != ' ') << i;
        }
    }
    EXPECT_TRUE(lines[15].startsWith("Timestamp="));
    EXPECT_EQ(lines[16], "[END]\r");
    // A 4096-bit key makes a signature of 512 bytes. Base64 writes 4 characters for every 3 bytes
    // or part of them: 171 groups, and 171 * 4 = 684.
    EXPECT_EQ(d.Signatures[0].SignatureB64.size(), 684);
    ExpectOpensslVerifies(key, d.Signatures[0]);
    // No product server: nothing can be verified.
    EXPECT_TRUE(Report().contains(QStringLiteral("[800080]Signatures are not verified")));
}

TEST_F(SignScriptLogic, TwoSignaturesCoverTheSamePartAndRemovingThemRestoresTheText)
{
    QString error;
    ASSERT_TRUE(Logic.SetUpdateDescriptor(Unsigned, error)) << error.toStdString();
    TScKey first;
    TScKey second;
    MakeKey(first, 2048);
    MakeKey(second, 2048);
    ASSERT_TRUE(Logic.SignUpdateDescriptor(State.UpdateDescriptor, first, error)) << error.toStdString();
    ASSERT_TRUE(Logic.SignUpdateDescriptor(State.UpdateDescriptor, second, error)) << error.toStdString();
    // A key may sign only once. The refusal goes by its KeyID and adds nothing, as the count of
    // two below shows.
    EXPECT_FALSE(Logic.SignUpdateDescriptor(State.UpdateDescriptor, second, error));
    EXPECT_EQ(error, QStringLiteral("Sign script fail : Script is already signed by key with this KeyID"));
    // A reference and not a copy, so the checks after the removal see the changed descriptor.
    const TUpdateDescriptor &d = State.UpdateDescriptor;
    ASSERT_EQ(d.Signatures.size(), 2u);
    EXPECT_EQ(d.SignedSize, Unsigned.size());
    ExpectOpensslVerifies(first, d.Signatures[0]);
    ExpectOpensslVerifies(second, d.Signatures[1]);

    EXPECT_EQ(Logic.RemoveSignaturesQuestion(), QStringLiteral("Are you sure to REMOVE 2 signatures?"));
    // Loading the descriptor has already set the flag. It is cleared here so that the check below
    // shows the removal setting it.
    State.UpdateDescriptorModified = false;
    Logic.RemoveAllSignatures();
    EXPECT_EQ(d.Script, Unsigned);
    EXPECT_TRUE(d.Signatures.empty());
    EXPECT_TRUE(State.UpdateDescriptorModified);
    EXPECT_EQ(d.ErrorSignatures, QStringLiteral("No signatures"));
}

// The server requires two signatures but lists only one of the two keys. The report can therefore
// say that all signatures are valid and still open with an error: the one speaks of the signatures
// present, the other of how many are needed.
TEST_F(SignScriptLogic, TheProductServerVerifiesTheSignaturesAndTheReportSaysSo)
{
    TScKey listed;
    TScKey stranger;
    MakeKey(listed, 2048);
    MakeKey(stranger, 2048);
    TTestProductServer server;
    QString error;
    ASSERT_TRUE(
        server.Start({{"Operator A", listed.ExportOpenSshPublicLine(QStringLiteral("a@test"))}}, 2, error))
        << error.toStdString();
    State.Settings.QXServer = server.Settings();
    ASSERT_TRUE(Logic.SetUpdateDescriptor(Unsigned, error)) << error.toStdString();
    ASSERT_TRUE(Logic.SignUpdateDescriptor(State.UpdateDescriptor, listed, error)) << error.toStdString();
    const TUpdateDescriptor &d = State.UpdateDescriptor;
    EXPECT_EQ(d.SignaturesVerifyServer, server.Address());
    EXPECT_EQ(d.ValidSignaturesCount(), 1);
    EXPECT_EQ(d.SignaturesRequiredCount, 2);

    QStringList report = Report();
    const QString address = server.Address();
    // The lines before this one depend on the errors found, so the block is located by its first
    // line and then read by offsets from there.
    const qsizetype top =
        report.indexOf(QStringLiteral("[000000]Signatures verified on server : [0000ff]") + address);
    ASSERT_GE(top, 0) << report.join('\n').toStdString();
    EXPECT_EQ(report[top + 1],
              QStringLiteral("[000000]Valid signatures [0000ff]1[000000], required at least [0000ff]2"));
    EXPECT_EQ(report[top + 2], QStringLiteral("[008000]All signatures are valid on server ") + address);
    EXPECT_EQ(report[top + 3], QString());
    EXPECT_EQ(report[top + 4], QStringLiteral("[B000000]Signatures:"));
    EXPECT_EQ(report[top + 6], QStringLiteral("[0000ff]1.[000000]\tKey ID : [0000ff]\t") + listed.KeyID());
    EXPECT_EQ(report[top + 7], QStringLiteral("[000000]\tKey name : [0000ff]\tOperator A"));
    EXPECT_EQ(report[top + 8], QStringLiteral("[000000]\tKey comment : [0000ff]\ta@test"));
    EXPECT_TRUE(report[top + 9].startsWith(QStringLiteral("[000000]\tScript signed :[0000ff]\t")));
    EXPECT_EQ(report[top + 10], QStringLiteral("[008000]\tValid"));
    // The first lines name what is missing: one valid signature of the two needed.
    EXPECT_EQ(report[0], QStringLiteral("[Bff0000]SIGNATURES ERROR"));
    EXPECT_EQ(report[1], QStringLiteral("[ff0000]Valid signatures 1 < Required 2"));

    // This signature is made like the first, but the server does not list its key, so it cannot
    // count as valid there.
    ASSERT_TRUE(Logic.SignUpdateDescriptor(State.UpdateDescriptor, stranger, error)) << error.toStdString();
    report = Report();
    EXPECT_TRUE(
        report.contains(QStringLiteral("[800080]Some signatures are not valid on server ") + address));
    EXPECT_TRUE(report.contains(QStringLiteral("[ff0000]\tKey ID not found on QX server")))
        << report.join('\n').toStdString();

    // "Check signatures" reports what is wrong, and nothing once enough keys signed.
    std::unique_ptr<TUpdateVerifyKeys> keys =
        TSignScriptPageLogic::DownloadUpdateVerifyKeys(server.Settings(), error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Of the two signatures only the listed key's counts towards the two required, so there must
    // be something to report.
    EXPECT_FALSE(Logic.CheckSignatures(keys.get(), error).isEmpty());
}

// The result speaks of the descriptor and the error text of the server, so the call can succeed
// with a text in error; a caller has to look at both. Port 1 of the local machine normally has no
// listener, so the connection is refused without waiting for a network.
TEST_F(SignScriptLogic, AnUnreachableServerDoesNotStopTheDescriptorButSaysWhy)
{
    State.Settings.QXServer.Server = QStringLiteral("https://127.0.0.1:1");
    QString error;
    ASSERT_TRUE(Logic.SetUpdateDescriptor(Unsigned, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("127.0.0.1:1"))) << error.toStdString();
    EXPECT_EQ(State.UpdateDescriptor.FilesList.Count(), 3);
}

// Three states are told apart: a text whose header is wrong, which is kept with its error; one
// that can be read but has a bad timestamp, which only the identity check refuses; and a cleared
// descriptor, which counts as empty.
TEST_F(SignScriptLogic, ADamagedDescriptorIsKeptWithItsErrorAndRefusedOnLeaving)
{
    QString error;
    EXPECT_FALSE(Logic.SetUpdateDescriptor("not a descriptor\r\n", error));
    EXPECT_EQ(error, QStringLiteral("Invalid descriptor header"));
    EXPECT_TRUE(State.UpdateDescriptorModified);
    EXPECT_FALSE(Logic.CheckDescriptorContent(error));
    EXPECT_EQ(error, QStringLiteral("Invalid descriptor header"));
    const QStringList report = Report();
    EXPECT_EQ(report.mid(0, 3),
              (QStringList{QStringLiteral("[Bff0000]ERROR"),
                           QStringLiteral("[ff0000]Invalid descriptor header"), QString()}));

    QByteArray noStamp = Unsigned;
    const qsizetype stamp = noStamp.indexOf("TimeStamp=");
    ASSERT_GE(stamp, 0);
    // "TimeStamp=" has ten characters, so the "x" becomes the first character of the value and the
    // key stays intact.
    noStamp.insert(stamp + 10, "x");
    ASSERT_TRUE(Logic.SetUpdateDescriptor(noStamp, error)) << error.toStdString();
    EXPECT_FALSE(Logic.CheckDescriptorIdentity(error));
    EXPECT_EQ(error, QStringLiteral("Update descriptor timestamp format is invalid"));
    State.UpdateDescriptor.Clear();
    EXPECT_FALSE(Logic.CheckDescriptorContent(error));
    EXPECT_EQ(error, QStringLiteral("Update descriptor is empty"));
}

// The limit itself is still allowed: 10 * 1024 * 1024 = 10485760 bytes are read, and one byte more
// is refused. The end of the test writes a file of exactly that size.
TEST_F(SignScriptLogic, DescriptorFilesAboveTenMebibytesAreRefused)
{
    const QString big = Path(QStringLiteral("big"));
    WriteBytes(big, QByteArray(TSignScriptPageLogic::MaxDescriptorFileSize + 1, 'x'));
    QByteArray text;
    QString error;
    EXPECT_FALSE(TSignScriptPageLogic::ReadDescriptorFile(big, text, error));
    // The refusal keeps its reason and states the limit.
    EXPECT_EQ(error,
              QStringLiteral("Can't open file \"") + big +
                  QStringLiteral("\"\r\nFile \"%1\" is too large (10485761 bytes): files of this kind are "
                                 "read up to 10 MiB")
                      .arg(big));
    // So does one refused for its kind.
    const QString fifo = Path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = Path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &file : {fifo, folder}) {
        EXPECT_FALSE(TSignScriptPageLogic::ReadDescriptorFile(file, text, error));
        EXPECT_EQ(error, QStringLiteral("Can't open file \"") + file +
                             QStringLiteral("\"\r\n\"%1\" is not a regular file").arg(file));
    }
    WriteBytes(big, QByteArray(TSignScriptPageLogic::MaxDescriptorFileSize, 'x'));
    EXPECT_TRUE(TSignScriptPageLogic::ReadDescriptorFile(big, text, error));
}

// The descriptor a settings file names is not read through a link, as every file a settings file names;
// one the operator picks in the "Load" dialog may be a link.
TEST_F(SignScriptLogic, TheDescriptorASettingsFileNamesIsNotReadThroughALink)
{
    const QString target = Path(QStringLiteral("script"));
    WriteBytes(target, Unsigned);
    const QString link = Path(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(target, link));
    QByteArray text;
    QString error;
    // The last argument says whether a link may be followed. Left out, as in the last call of this
    // test, links are followed.
    EXPECT_FALSE(TSignScriptPageLogic::ReadDescriptorFile(link, text, error, false));
    EXPECT_EQ(error, QStringLiteral("Can't open file \"") + link +
                         QStringLiteral("\"\r\n\"%1\" is a symbolic link, which is not followed").arg(link));
    EXPECT_TRUE(text.isEmpty());
    // The same file under its own name is read with links forbidden, so it was the link and not
    // the content that was refused above.
    EXPECT_TRUE(TSignScriptPageLogic::ReadDescriptorFile(target, text, error, false));
    EXPECT_EQ(text, Unsigned);
    EXPECT_TRUE(TSignScriptPageLogic::ReadDescriptorFile(link, text, error));
    EXPECT_EQ(text, Unsigned);
}

TEST_F(SignScriptLogic, LabelInfoIsTheNameAndTheFolderStamp)
{
    QString error;
    ASSERT_TRUE(Logic.SetUpdateDescriptor(Unsigned, error)) << error.toStdString();
    const QString text = TSignScriptPageLogic::LabelInfoText(State.UpdateDescriptor);
    const QStringList parts = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(parts.size(), 2) << text.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("Release 7"));
    // Only the length of the folder stamp is checked, not its value.
    EXPECT_EQ(parts[1].size(), 17);
}

// The summary page's check: the first failing file in the list's order is reported, however many threads
// read the files.
TEST_F(SignScriptLogic, PayloadVerificationReportsTheFirstFailingFileInListOrder)
{
    QString error;
    ASSERT_TRUE(Logic.SetUpdateDescriptor(Unsigned, error)) << error.toStdString();
    const TSrcFilesList &files = State.UpdateDescriptor.FilesList;
    const QString out = Path(QStringLiteral("out"));
    // The undamaged files have to pass with one thread as well as with more threads than there are
    // files.
    for (int threads : {1, 2, 8})
        EXPECT_TRUE(TFolderForUploadPageLogic::VerifyPreparedFiles(files, out, error, threads))
            << error.toStdString();

    // Damage the second and the last file of the list.
    auto native = [&files](int AIndex) {
        // The list keeps its names with backslashes, which are no separators here. The copy is
        // needed because replace changes the string in place and the list is constant.
        return QString(files.GetItem(AIndex)->FileName).replace(u'\\', u'/');
    };
    const QString second = out + u'/' + native(1);
    QByteArray bytes = ReadBytes(second);
    // Flipping one bit in the middle keeps the size, so the damage can only be found by reading
    // the content.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
    WriteBytes(second, bytes);
    // A missing file is noticed faster than a damaged one is read through, so with several threads
    // the last failure may well be found first. The report still has to name the second file.
    QFile::remove(out + u'/' + native(files.Count() - 1));
    QString sequential;
    // The run with one thread gives the message that the runs with more threads must repeat word
    // for word.
    EXPECT_FALSE(TFolderForUploadPageLogic::VerifyPreparedFiles(files, out, sequential, 1));
    EXPECT_TRUE(sequential.contains(native(1))) << sequential.toStdString();
    for (int threads : {2, 8}) {
        EXPECT_FALSE(TFolderForUploadPageLogic::VerifyPreparedFiles(files, out, error, threads));
        EXPECT_EQ(error, sequential);
    }
}

} // namespace
