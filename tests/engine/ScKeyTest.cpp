#include "signature/ScKey.h"

#include "TestPaths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kFixturePassword = QStringLiteral("Fixture-Pass1");

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

struct TRun
{
    int exitCode = -1;
    QByteArray out;
};

TRun RunTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    TRun result;
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAll();
    return result;
}

QString Fixture(const char *name)
{
    return testsupport::DataFile(QStringLiteral("signature/") + name);
}

// Key ID as ssh-keygen sees it: "2048 SHA256:<base64 without fill> comment (RSA)".
QString KeyIdFromSshKeygen(const QByteArray &line)
{
    const QByteArray token = line.split(' ').value(1);
    if (!token.startsWith("SHA256:"))
        return {};
    QByteArray b64 = token.mid(7);
    while (b64.size() % 4)
        b64.append('=');
    return QString::fromLatin1(QByteArray::fromBase64(b64).toHex());
}

QString FixtureKeyId()
{
    return KeyIdFromSshKeygen(ReadAll(Fixture("rsa_openssh.pub.fingerprint")));
}

QByteArray SomeHash(char seed)
{
    QByteArray hash(64, '\0');
    for (int i = 0; i < hash.size(); ++i)
        hash[i] = char(seed + i * 7);
    return hash;
}

struct TImportCase
{
    const char *file;
    const char *password;
    bool isPrivate;
    const char *comment;
};

class KeyImport : public ::testing::TestWithParam<TImportCase>
{
};

TEST_P(KeyImport, ReadsFixtureAsTheSameKey)
{
    const TImportCase &c = GetParam();
    TScKey key;
    QString comment, error;
    ASSERT_TRUE(key.ImportFrom(ReadAll(Fixture(c.file)), QString::fromLatin1(c.password), comment, error))
        << error.toStdString();
    EXPECT_TRUE(key.Ready());
    EXPECT_EQ(key.IsPrivate(), c.isPrivate);
    EXPECT_EQ(key.BitCount(), 2048);
    EXPECT_EQ(key.Algorithm(), "RSA");
    EXPECT_EQ(comment, QString::fromLatin1(c.comment));
    EXPECT_EQ(key.KeyID(), FixtureKeyId());
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeyImport,
    ::testing::Values(TImportCase{"rsa_pkcs1_private.pem", "", true, ""},
                      TImportCase{"rsa_pkcs1_encrypted.pem", "Fixture-Pass1", true, ""},
                      TImportCase{"rsa_pkcs8_private.pem", "", true, ""},
                      TImportCase{"rsa_pkcs8_encrypted.pem", "Fixture-Pass1", true, ""},
                      TImportCase{"rsa_spki_public.pem", "", false, ""},
                      TImportCase{"rsa_pkcs1_public.pem", "", false, ""},
                      TImportCase{"rsa_openssh.pub", "", false, ""},
                      TImportCase{"rsa_openssh_leading_zeros.pub", "", false, "padded"},
                      TImportCase{"putty_v2_encrypted.ppk", "Fixture-Pass1", true, "fixture key"},
                      TImportCase{"putty_v2_encrypted_crlf.ppk", "Fixture-Pass1", true, "fixture key"},
                      TImportCase{"putty_v2_plain.ppk", "", true, "plain fixture key"},
                      TImportCase{"putty_v2_plain_cr.ppk", "", true, "plain fixture key"}));

struct TRefuseCase
{
    const char *file;
    const char *password;
};

class KeyImportRefused : public ::testing::TestWithParam<TRefuseCase>
{
};

TEST_P(KeyImportRefused, LeavesNoUsableKey)
{
    const TRefuseCase &c = GetParam();
    TScKey key;
    QString comment, error;
    // A ready key first, so that the test also shows a failed import drops it.
    ASSERT_TRUE(key.ImportFrom(ReadAll(Fixture("rsa_openssh.pub")), {}, comment, error));
    EXPECT_FALSE(key.ImportFrom(ReadAll(Fixture(c.file)), QString::fromLatin1(c.password), comment, error));
    EXPECT_FALSE(key.Ready());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(comment.isEmpty());
    EXPECT_FALSE(error.contains(QString::fromLatin1(c.password).isEmpty() ? "\x01" : c.password));
}

INSTANTIATE_TEST_SUITE_P(Files, KeyImportRefused,
                         ::testing::Values(TRefuseCase{"putty_v2_damaged.ppk", "Fixture-Pass1"},
                                           TRefuseCase{"putty_v2_encrypted.ppk", "Wrong-Pass1"},
                                           TRefuseCase{"putty_v2_encrypted.ppk", ""},
                                           TRefuseCase{"putty_v3.ppk", "Fixture-Pass1"},
                                           TRefuseCase{"rsa_pkcs8_encrypted.pem", "Wrong-Pass1"},
                                           TRefuseCase{"rsa_pkcs8_encrypted.pem", ""},
                                           TRefuseCase{"rsa_pkcs1_encrypted.pem", "Wrong-Pass1"},
                                           TRefuseCase{"make_fixtures.sh", ""}));

TEST(KeyImport, RefusesMalformedOpenSshLines)
{
    const QByteArray good = ReadAll(Fixture("rsa_openssh.pub")).trimmed();
    const QByteArray data = good.split(' ').value(1);
    const QList<QByteArray> bad = {
        "ssh-dss " + data,
        "ssh-rsa " + data.left(data.size() - 4),
        "ssh-rsa " + data + " c\nssh-rsa " + data,
        "ssh-rsa !!!!",
        "ssh-rsa",
    };
    for (const QByteArray &line : bad) {
        TScKey key;
        QString comment, error;
        EXPECT_FALSE(key.ImportFrom(line, {}, comment, error)) << line.toStdString();
        EXPECT_FALSE(key.Ready());
    }
}

class KeyTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString comment, error;
        ASSERT_TRUE(key.ImportFrom(ReadAll(Fixture("rsa_pkcs1_private.pem")), {}, comment, error));
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    TScKey key;
};

TEST_F(KeyTools, OpensslVerifiesOurHashSignature)
{
    const QByteArray hash = SomeHash(3);
    QByteArray signature;
    QString error;
    ASSERT_TRUE(key.SignHash(hash, signature, error));
    EXPECT_EQ(signature.size(), 256);
    ASSERT_TRUE(WriteAll(Path("hash"), hash) && WriteAll(Path("sig"), signature));
    const TRun run =
        RunTool("openssl", {"pkeyutl", "-verify", "-pubin", "-inkey", Fixture("rsa_spki_public.pem"),
                            "-pkeyopt", "digest:sha512", "-in", Path("hash"), "-sigfile", Path("sig")});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(key.VerifyHash(hash, signature));
}

TEST_F(KeyTools, WeVerifyOpensslHashSignature)
{
    const QByteArray hash = SomeHash(11);
    ASSERT_TRUE(WriteAll(Path("hash"), hash));
    const TRun run =
        RunTool("openssl", {"pkeyutl", "-sign", "-inkey", Fixture("rsa_pkcs1_private.pem"), "-pkeyopt",
                            "digest:sha512", "-in", Path("hash"), "-out", Path("sig")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QByteArray signature = ReadAll(Path("sig"));
    TScKey publicKey;
    QString comment, error;
    ASSERT_TRUE(publicKey.ImportFrom(ReadAll(Fixture("rsa_openssh.pub")), {}, comment, error));
    EXPECT_TRUE(publicKey.VerifyHash(hash, signature));

    QByteArray changedHash = hash;
    changedHash[5] = char(changedHash[5] ^ 1);
    QByteArray changedSignature = signature;
    changedSignature[100] = char(changedSignature[100] ^ 0x40);
    EXPECT_FALSE(publicKey.VerifyHash(changedHash, signature));
    EXPECT_FALSE(publicKey.VerifyHash(hash, changedSignature));
    EXPECT_FALSE(publicKey.VerifyHash(hash, signature.left(255)));
    EXPECT_FALSE(publicKey.VerifyHash(hash.left(63), signature));
    EXPECT_FALSE(publicKey.VerifyHash(hash, QByteArray()));
}

TEST_F(KeyTools, DataSignaturesMatchOpensslDgst)
{
    const QByteArray data = "descriptor bytes\r\n";
    ASSERT_TRUE(WriteAll(Path("data"), data));
    QByteArray signature;
    QString error;
    ASSERT_TRUE(key.SignData(data, signature, error));
    ASSERT_TRUE(WriteAll(Path("sig"), signature));
    const TRun verify = RunTool("openssl", {"dgst", "-sha512", "-verify", Fixture("rsa_spki_public.pem"),
                                            "-signature", Path("sig"), Path("data")});
    EXPECT_EQ(verify.exitCode, 0) << verify.out.toStdString();
    const TRun sign = RunTool("openssl", {"dgst", "-sha512", "-sign", Fixture("rsa_pkcs1_private.pem"),
                                          "-out", Path("sig2"), Path("data")});
    ASSERT_EQ(sign.exitCode, 0) << sign.out.toStdString();
    EXPECT_TRUE(key.VerifyData(data, ReadAll(Path("sig2"))));
    EXPECT_FALSE(key.VerifyData(data + "x", ReadAll(Path("sig2"))));
}

TEST_F(KeyTools, PublicKeyCannotSign)
{
    TScKey publicKey;
    QString comment, error;
    ASSERT_TRUE(publicKey.ImportFrom(ReadAll(Fixture("rsa_spki_public.pem")), {}, comment, error));
    QByteArray signature;
    EXPECT_FALSE(publicKey.SignHash(SomeHash(1), signature, error));
    EXPECT_FALSE(publicKey.ExportTo(Path("k.ppk"), false, "Pass-word1", {}, error));
    EXPECT_FALSE(QFile::exists(Path("k.ppk")));
}

TEST_F(KeyTools, PublicLineMatchesSshKeygen)
{
    QString error;
    ASSERT_TRUE(key.ExportTo(Path("k.pub"), true, {}, "operator key", error)) << error.toStdString();
    const QByteArray line = ReadAll(Path("k.pub"));
    EXPECT_TRUE(line.startsWith("ssh-rsa AAAA"));
    EXPECT_TRUE(line.endsWith(" operator key\n"));
    EXPECT_EQ(line, ReadAll(Fixture("rsa_openssh.pub")).trimmed() + " operator key\n");
    const TRun run = RunTool("ssh-keygen", {"-l", "-E", "sha256", "-f", Path("k.pub")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_EQ(KeyIdFromSshKeygen(run.out), key.KeyID());
    EXPECT_EQ(key.KeyID().size(), 64);
    EXPECT_EQ(key.KeyID(), key.KeyID().toLower());

    const TRun md5 = RunTool("ssh-keygen", {"-l", "-E", "md5", "-f", Path("k.pub")});
    EXPECT_TRUE(md5.out.contains("MD5:" + key.FingerprintMD5().toLatin1())) << md5.out.toStdString();
}

TEST_F(KeyTools, LineBreaksInTheCommentKeepThePublicKeyOneLine)
{
    QString error;
    ASSERT_TRUE(key.ExportTo(Path("k.pub"), true, {}, "first\r\nsecond\nthird\r", error))
        << error.toStdString();
    const QByteArray line = ReadAll(Path("k.pub"));
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_FALSE(line.contains('\r'));
    EXPECT_TRUE(line.endsWith(" first  second third\n")) << line.toStdString();
    TScKey again;
    QString comment;
    ASSERT_TRUE(again.ImportFrom(line, {}, comment, error)) << error.toStdString();
    EXPECT_EQ(comment, "first  second third");
    EXPECT_EQ(again.KeyID(), key.KeyID());
    const TRun run = RunTool("ssh-keygen", {"-l", "-f", Path("k.pub")});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("first  second third")) << run.out.toStdString();
}

// ssh-keygen's default private key format and RFC 4716 public keys are not read; the message names the
// format and the conversion, and the converted files then load as the same key.
TEST_F(KeyTools, SshKeygenFormatsGetAMessageThatShowsTheWayOut)
{
    TRun run = RunTool("ssh-keygen", {"-q", "-t", "rsa", "-b", "2048", "-N", "", "-C", "made by ssh-keygen",
                                      "-f", Path("id_rsa")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    ASSERT_TRUE(ReadAll(Path("id_rsa")).startsWith("-----BEGIN OPENSSH PRIVATE KEY-----"));
    TScKey publicKey;
    QString comment, error;
    ASSERT_TRUE(publicKey.ImportFrom(ReadAll(Path("id_rsa.pub")), {}, comment, error)) << error.toStdString();

    TScKey imported;
    EXPECT_FALSE(imported.ImportFrom(ReadAll(Path("id_rsa")), {}, comment, error));
    EXPECT_EQ(error, "The key file is in the OpenSSH private key format (\"BEGIN OPENSSH PRIVATE KEY\"), "
                     "which is not supported; convert it to PEM with \"ssh-keygen -p -m PEM -f <key "
                     "file>\" (this rewrites the file) and load it again");
    EXPECT_FALSE(imported.Ready());
    run = RunTool("ssh-keygen", {"-q", "-p", "-m", "PEM", "-P", "", "-N", "", "-f", Path("id_rsa")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    ASSERT_TRUE(imported.ImportFrom(ReadAll(Path("id_rsa")), {}, comment, error)) << error.toStdString();
    EXPECT_TRUE(imported.IsPrivate());
    EXPECT_EQ(imported.KeyID(), publicKey.KeyID());

    run = RunTool("ssh-keygen", {"-e", "-f", Path("id_rsa.pub")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    ASSERT_TRUE(run.out.startsWith("---- BEGIN SSH2 PUBLIC KEY ----")) << run.out.toStdString();
    ASSERT_TRUE(WriteAll(Path("rfc4716.pub"), run.out));
    EXPECT_FALSE(imported.ImportFrom(run.out, {}, comment, error));
    EXPECT_EQ(error, "The key file is an RFC 4716 public key (\"BEGIN SSH2 PUBLIC KEY\"), which is not "
                     "supported; convert it to an OpenSSH public key line with \"ssh-keygen -i -f <key "
                     "file>\" and load that");
    run = RunTool("ssh-keygen", {"-i", "-f", Path("rfc4716.pub")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    ASSERT_TRUE(imported.ImportFrom(run.out, {}, comment, error)) << error.toStdString();
    EXPECT_EQ(imported.KeyID(), publicKey.KeyID());
}

TEST_F(KeyTools, PuttygenReadsOurPpkOnlyWithTheRightPassword)
{
    QString error;
    const QString password = "Right-Pass1";
    ASSERT_TRUE(key.ExportTo(Path("k.ppk"), false, password, "saved key", error)) << error.toStdString();
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther | QFile::ExeOwner;
    EXPECT_EQ(QFile::permissions(Path("k.ppk")) & (others | QFile::ReadOwner | QFile::WriteOwner),
              QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(WriteAll(Path("right"), password.toLatin1() + "\n") &&
                WriteAll(Path("wrong"), "Wrong-Pass1\n"));

    const TRun good = RunTool("puttygen", {Path("k.ppk"), "--old-passphrase", Path("right"), "-O",
                                           "public-openssh", "-o", Path("out.pub")});
    ASSERT_EQ(good.exitCode, 0) << good.out.toStdString();
    EXPECT_EQ(ReadAll(Path("out.pub")), key.ExportOpenSshPublicLine("saved key"));
    const TRun priv = RunTool("puttygen", {Path("k.ppk"), "--old-passphrase", Path("right"), "-O",
                                           "private-openssh", "-o", Path("out.pem")});
    EXPECT_EQ(priv.exitCode, 0) << priv.out.toStdString();

    // The public part of a .ppk is not encrypted, so the private output is what needs the password.
    const TRun bad = RunTool("puttygen", {Path("k.ppk"), "--old-passphrase", Path("wrong"), "-O",
                                          "private-openssh", "-o", Path("bad.pem")});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_FALSE(QFile::exists(Path("bad.pem")));

    // And our own reader takes the file back.
    TScKey again;
    QString comment;
    ASSERT_TRUE(again.ImportFrom(ReadAll(Path("k.ppk")), password, comment, error)) << error.toStdString();
    EXPECT_TRUE(again.IsPrivate());
    EXPECT_EQ(comment, "saved key");
    EXPECT_EQ(again.KeyID(), key.KeyID());
    EXPECT_FALSE(again.ImportFrom(ReadAll(Path("k.ppk")), "Wrong-Pass1", comment, error));
}

TEST_F(KeyTools, UnencryptedPpkRoundTripsThroughPuttygen)
{
    QString error;
    QByteArray ppk;
    ASSERT_TRUE(key.ExportPuttyPrivate({}, "plain", ppk, error));
    EXPECT_TRUE(ppk.contains("Encryption: none\r\n"));
    ASSERT_TRUE(WriteAll(Path("k.ppk"), ppk));
    const TRun run = RunTool("puttygen", {Path("k.ppk"), "-O", "private-openssh", "-o", Path("p.pem")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    TScKey again;
    QString comment;
    ASSERT_TRUE(again.ImportFrom(ReadAll(Path("p.pem")), {}, comment, error)) << error.toStdString();
    EXPECT_EQ(again.KeyID(), key.KeyID());
}

TEST_F(KeyTools, FailedWriteKeepsTheOldFile)
{
    QString error;
    ASSERT_TRUE(WriteAll(Path("k.pub"), "old"));
    EXPECT_FALSE(key.ExportTo(Path("missing/k.pub"), true, {}, {}, error));
    EXPECT_FALSE(error.isEmpty());
    TScKey empty;
    EXPECT_FALSE(empty.ExportTo(Path("k.pub"), true, {}, {}, error));
    EXPECT_EQ(ReadAll(Path("k.pub")), "old");
}

TEST(KeyGeneration, MakesA4096BitKeyThatSignsAndSaves)
{
    TScKey key;
    QString error;
    ASSERT_TRUE(key.Generate(TScKey::DefaultBits, error)) << error.toStdString();
    EXPECT_TRUE(key.IsPrivate());
    EXPECT_EQ(key.BitCount(), 4096);
    QByteArray signature;
    ASSERT_TRUE(key.SignHash(SomeHash(9), signature, error));
    EXPECT_EQ(signature.size(), 512);
    EXPECT_TRUE(key.VerifyHash(SomeHash(9), signature));

    QTemporaryDir dir;
    ASSERT_TRUE(key.ExportTo(dir.filePath("g.ppk"), false, "Gen-Pass12", "generated", error));
    TScKey again;
    QString comment;
    ASSERT_TRUE(again.ImportFrom(ReadAll(dir.filePath("g.ppk")), "Gen-Pass12", comment, error));
    EXPECT_TRUE(again.VerifyHash(SomeHash(9), signature));
    EXPECT_EQ(again.KeyID(), key.KeyID());
}

} // namespace
