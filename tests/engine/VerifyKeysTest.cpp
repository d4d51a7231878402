/*
 * Tests how the keys that verify updates are obtained and used. A list counts only if its
 * signature fits the list key; in a download that key comes from a product configuration, which
 * must itself be signed by the trust anchor. The first fixture builds and signs lists in memory,
 * and the second adds files served by a product server, so that Download walks the whole chain.
 * Faults of the list as a whole leave no keys, whereas a single unusable key is just reported.
 * AddKey and VerifyHash are also tested directly.
 */
#include "signature/VerifyKeys.h"

#include "Config.h"
#include "EscapeUtils.h"
#include "ProductServerFixture.h"
#include "QtPrinters.h"
#include "ServerProcess.h"
#include "TestPaths.h"
#include "TestPki.h"
#include "qxconfig/QXConfigUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty array, so the failure shows up in the import or
// comparison that uses it.
QByteArray ReadFixture(const char *name)
{
    QFile file(testsupport::DataFile(QStringLiteral("signature/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using testsupport::Continued;
using testsupport::WithCrc;

// The keys have separate roles: anchor vouches for the product configuration, listKey signs the
// list, and operatorKey is an ordinary key inside it. The last two are generated anew for each
// test, so expectations have to ask them for their IDs.
class VerifyKeysList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString comment, error;
        ASSERT_TRUE(anchor.ImportFrom(ReadFixture("rsa_pkcs1_private.pem"), {}, comment, error));
        ASSERT_TRUE(listKey.Generate(2048, error));
        ASSERT_TRUE(operatorKey.Generate(2048, error));
        // ReadList checks the signature against this public half of listKey, so a list signed by
        // another key fails.
        config.VerifyQXSignatureKeyData = listKey.ExportOpenSshPublicLine(QString()).trimmed();
    }

    QByteArray KeyBlock(const QByteArray &name, const QByteArray &fileBytes)
    {
        // The suffix is computed from whatever bytes are given. An unusable key thus passes the
        // suffix check and fails only when it is read as a key.
        return "[KEY]\r\nName=" + name + "\r\nKey=" + Continued(WithCrc(fileBytes.toBase64())) +
               "\r\n[END]\r\n";
    }

    // Signs everything before the "[SIGNATURE]" line with the list key.
    QByteArray Signed(const QByteArray &body, const TScKey &signer)
    {
        QByteArray signature;
        QString error;
        // ASSERT macros do not compile in a function that returns a value, so a failed signing is
        // recorded and the test goes on.
        EXPECT_TRUE(signer.SignData(body, signature, error));
        return body + "[SIGNATURE]\r\nSignature=" + Continued(WithCrc(signature.toBase64())) + "\r\n";
    }

    // Broken has a correct suffix around unusable key data. It stands between two good keys, so
    // the tests can see that reading goes on after it.
    QByteArray GoodBody()
    {
        return "QX update verifykeys ver #1.00\r\n# [SIGNATURE] in a comment does not end the list\r\n" +
               KeyBlock("Operator", operatorKey.ExportOpenSshPublicLine("op note")) +
               KeyBlock("Broken", "ssh-rsa AAAA\n") + KeyBlock("Anchor", ReadFixture("rsa_spki_public.pem"));
    }

    TScKey anchor, listKey, operatorKey;
    TQXConfig config;
};

TEST_F(VerifyKeysList, KeepsGoodKeysAndReportsBadOnes)
{
    TUpdateVerifyKeys keys;
    QString error;
    ASSERT_TRUE(keys.ReadList(Signed(GoodBody(), listKey), config, error)) << error.toStdString();
    ASSERT_EQ(keys.Keys.size(), 2u);
    EXPECT_EQ(keys.Keys[0].Name, "Operator");
    EXPECT_EQ(keys.Keys[0].Note, "op note");
    EXPECT_EQ(keys.Keys[0].ID, operatorKey.KeyID());
    // Anchor is third in the list but second in Keys, because a bad key takes no place there. The
    // 2 in the error below is the position in the list, counted from 1.
    EXPECT_EQ(keys.Keys[1].Name, "Anchor");
    EXPECT_TRUE(keys.DownloadError.isEmpty());
    EXPECT_TRUE(keys.KeysError.startsWith("Invalid update verifykey (2. : Broken) : "))
        << keys.KeysError.toStdString();
    EXPECT_FALSE(keys.KeysError.contains("\r\n"));
    // An ID is found in upper case too. The returned pointer belongs to the entry in Keys, so it
    // must not be deleted or used after that entry is gone.
    EXPECT_EQ(keys.GetKeyByID(operatorKey.KeyID().toUpper()), keys.Keys[0].Key.get());
    // The key that signs the list does not become one of its keys.
    EXPECT_EQ(keys.GetKeyByID(listKey.KeyID()), nullptr);
}

TEST_F(VerifyKeysList, AnyListFaultLeavesNoKeys)
{
    const QByteArray good = Signed(GoodBody(), listKey);
    QByteArray changed = good;
    // The new name has the same length and the list stays well formed, so the signature alone can
    // notice the change.
    changed.replace("Name=Operator", "Name=Operatos");
    QByteArray badKeyCrc = GoodBody();
    // Puts a Key line with a wrong suffix ahead of the one already in the block. Unlike unusable
    // key data, a wrong suffix rejects the whole list, even though this list is correctly signed.
    badKeyCrc.replace("[END]\r\n[KEY]\r\nName=Broken", "[END]\r\n[KEY]\r\nName=Broken\r\nKey=QUJD00000000");
    struct TCase
    {
        const char *name;
        QByteArray text;
        QString error;
    };
    // OtherSigner signs with operatorKey, which the list itself contains: being listed gives no
    // right to sign the list. The value in SignatureSuffix has no checksum suffix, so it is
    // refused for its content and not as a signature that does not match.
    const TCase cases[] = {
        {"Empty", "", "Empty update verifykeys stream"},
        {"Header", "QX update verifykeys ver #2.00\r\n", "Invalid update verifykeys header"},
        {"NoSignature", GoodBody(), "Missing update verifikeys signature"},
        // "[SIGNATURE]" inside a block that is never closed does not end the list.
        {"OpenBlock", Signed(GoodBody() + "[KEY]\r\n", listKey), "Missing update verifikeys signature"},
        {"ChangedByte", changed, "Update verifikeys signature error : Invalid signature"},
        {"OtherSigner", Signed(GoodBody(), operatorKey),
         "Update verifikeys signature error : Invalid signature"},
        {"SignatureSuffix", GoodBody() + "[SIGNATURE]\r\nSignature=QUJD\r\n",
         "Invalid update verifikeys signature content"},
        {"KeySuffix", Signed(badKeyCrc, listKey), "Invalid update verifikey data (2. : Broken) : "},
    };
    for (const TCase &c : cases) {
        TUpdateVerifyKeys keys;
        // Filled in beforehand, so that the test can tell that a failed read clears the server as
        // well.
        keys.QXServer = "http://x";
        QString error;
        EXPECT_FALSE(keys.ReadList(c.text, config, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(keys.Keys.empty()) << c.name;
        EXPECT_TRUE(keys.QXServer.isEmpty()) << c.name;
    }
}

TEST(VerifyKeys, AddKeyRefusesBadDataAndDuplicates)
{
    TUpdateVerifyKeys keys;
    // A new object already carries this error, so an empty key set does not look like a finished
    // download.
    EXPECT_EQ(keys.DownloadError, "Update verify signatures keys are not downloaded");
    // AddKey takes the bytes of a key file as base64, here an OpenSSH line and further down a PEM
    // file.
    const QString line = QString::fromLatin1(ReadFixture("rsa_openssh.pub").toBase64());
    QString error;
    EXPECT_FALSE(keys.AddKey(QString(), "n", error));
    EXPECT_EQ(error, "Key data not specified");
    EXPECT_FALSE(keys.AddKey("abc", "n", error));
    EXPECT_EQ(error, "Invalid key data content");
    ASSERT_TRUE(keys.AddKey(line, "n", error));
    // The same key in another file format has the same ID, so duplicates are found by ID and not
    // by comparing the text.
    EXPECT_FALSE(keys.AddKey(QString::fromLatin1(ReadFixture("rsa_spki_public.pem").toBase64()), "m", error));
    EXPECT_EQ(error, "Key ID \"" + keys.Keys[0].ID + "\" already exists");
    // A password-protected private key file is not a verification key.
    EXPECT_FALSE(
        keys.AddKey(QString::fromLatin1(ReadFixture("putty_v2_encrypted.ppk").toBase64()), "p", error));
    EXPECT_EQ(keys.Keys.size(), 1u);
}

TEST(VerifyKeys, VerifyHashAnswers)
{
    TScKey key;
    QString comment, error;
    ASSERT_TRUE(key.ImportFrom(ReadFixture("rsa_pkcs1_private.pem"), {}, comment, error));
    TUpdateVerifyKeys keys;
    ASSERT_TRUE(
        keys.AddKey(QString::fromLatin1(key.ExportOpenSshPublicLine("note").toBase64()), "Name", error));
    const QByteArray hash(64, 'x');
    QByteArray signature;
    ASSERT_TRUE(key.SignHash(hash, signature, error));
    const QByteArray b64 = signature.toBase64();
    QString name, note;
    EXPECT_EQ(keys.VerifyHash(hash, key.KeyID(), b64, error, name, note), vhrOK);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(name, "Name");
    EXPECT_EQ(note, "note");
    EXPECT_EQ(keys.VerifyHash(hash, key.KeyID(), QByteArray(), error, name, note),
              vhrInvalidSignatureContent);
    EXPECT_EQ(error, "Undefined signature");
    // Three characters are not a complete base64 group, so decoding fails. "QUJD" at the end of
    // the test decodes to three bytes and therefore counts as a wrong signature, not as bad
    // content.
    EXPECT_EQ(keys.VerifyHash(hash, key.KeyID(), "abc", error, name, note), vhrInvalidSignatureContent);
    EXPECT_EQ(error, "Invalid signature content");
    EXPECT_EQ(keys.VerifyHash(hash, QString(64, 'f'), b64, error, name, note), vhrKeyNotFound);
    EXPECT_EQ(error, "Key ID not found on QX server");
    // The first call filled in the name; after a miss it must not go on naming a key.
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(keys.VerifyHash(QByteArray(64, 'y'), key.KeyID(), b64, error, name, note), vhrInvalidSignature);
    EXPECT_EQ(error, "Invalid signature");
    EXPECT_EQ(keys.VerifyHash(hash, key.KeyID(), "QUJD", error, name, note), vhrInvalidSignature);
}

// The whole download from a product server: product configuration first, then the list.
class VerifyKeysDownload : public VerifyKeysList
{
protected:
    void SetUp() override
    {
        // Creates the keys that sign the served files, and the tests below use them.
        VerifyKeysList::SetUp();
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath("www");
        ASSERT_TRUE(QDir().mkpath(root));
        // The anchor file lies beside www and not in it, so it is not among the served files.
        const QString anchorFile = dir.filePath("anchor.pem");
        ASSERT_TRUE(QFile::copy(testsupport::DataFile("signature/rsa_spki_public.pem"), anchorFile));
        SetQXTrustAnchorFile(anchorFile);
    }
    // The setting outlives the fixture. Left in place, it would point later tests to a file in a
    // deleted folder.
    void TearDown() override { SetQXTrustAnchorFile(QString()); }

    void Write(const char *name, const QByteArray &data)
    {
        QFile file(root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The destructor of QFile closes the file at the end of this function, so the data is
        // written out before a download asks for it.
        file.write(data);
    }

    // REGPUBLICKEY carries the public parts of listKey whoever signs. This allows a configuration
    // with the right content and the wrong signer.
    QByteArray ProductConfiguration(const TScKey &signer)
    {
        TScKey::TRsaComponents c;
        EXPECT_TRUE(listKey.GetComponents(c));
        const QByteArray body =
            "Quexaly Configuration ver #2.00\r\nQXSERVERURL=https://qx.example\r\nREGPUBLICKEY=" +
            c.n.toHex() + ";" + c.e.toHex().toUpper() + "\r\n";
        QByteArray signature;
        QString error;
        EXPECT_TRUE(signer.SignData(body, signature, error));
        return body + "SIGNATURE=" + WithCrc(signature.toBase64()) + "\r\n";
    }

    QString Start(testsupport::ServerProcess &server)
    {
        QString error;
        EXPECT_TRUE(testsupport::StartProductServer(server, root, QString(), QString(), {}, error))
            << error.toStdString();
        // The port is asked for after the start, and the address is of use only while the caller
        // keeps the server running.
        return QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(VerifyKeysDownload, ReadsTheListVouchedForByTheProductConfiguration)
{
    Write("qxconfig_bin.php", ProductConfiguration(anchor));
    Write("varquexupdatevk", Signed(GoodBody(), listKey));
    testsupport::ServerProcess server;
    TServerSettings settings;
    settings.Server = Start(server);
    TUpdateVerifyKeys keys;
    QString error;
    // The test hands over no key: listKey reaches the signature check through REGPUBLICKEY in the
    // configuration.
    ASSERT_TRUE(keys.Download(settings, error)) << error.toStdString();
    EXPECT_EQ(keys.Keys.size(), 2u);
    EXPECT_EQ(keys.QXServer, settings.Server);
    EXPECT_TRUE(keys.DownloadError.isEmpty());
}

TEST_F(VerifyKeysDownload, ProductConfigurationNotSignedByTheAnchorGivesNoKeys)
{
    // The list served here is valid, so the download can fail only because of the configuration.
    // That operatorKey is in the list does not help it.
    Write("qxconfig_bin.php", ProductConfiguration(operatorKey));
    Write("varquexupdatevk", Signed(GoodBody(), listKey));
    testsupport::ServerProcess server;
    TServerSettings settings;
    settings.Server = Start(server);
    TUpdateVerifyKeys keys;
    QString error;
    EXPECT_FALSE(keys.Download(settings, error));
    EXPECT_EQ(error, "Download update verify signatures keys from \"" + settings.Server +
                         "\" fail : Invalid qxconfig response");
    EXPECT_EQ(keys.DownloadError, error);
    EXPECT_TRUE(keys.Keys.empty());
    EXPECT_TRUE(keys.QXServer.isEmpty());
}

TEST_F(VerifyKeysDownload, MissingListAndMissingServer)
{
    // The list file is not written, so the configuration passes and the request for the list
    // fails.
    Write("qxconfig_bin.php", ProductConfiguration(anchor));
    testsupport::ServerProcess server;
    TServerSettings settings;
    settings.Server = Start(server);
    TUpdateVerifyKeys keys;
    QString error;
    EXPECT_FALSE(keys.Download(settings, error));
    EXPECT_TRUE(
        error.startsWith("Download update verify signatures keys from \"" + settings.Server + "\" fail : "))
        << error.toStdString();
    // Without an address the error lacks the "Download ... fail" prefix, and it replaces the
    // DownloadError that the first attempt left in the same object.
    settings.Server.clear();
    EXPECT_FALSE(keys.Download(settings, error));
    EXPECT_EQ(error, "Undefined QX server URL");
    EXPECT_EQ(keys.DownloadError, "Undefined QX server URL");
}

} // namespace
