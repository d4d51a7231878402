/*
 * Checks the reading of signed configuration documents, from single lines up to the finished
 * verification key. Plain tests call the line, pair and hex helpers directly; the fixture signs
 * documents with the anchor key and puts the list key into them. ParseQXConfig returns whether a
 * document with a server URL was read, and separately sets a status: 0 for no signature or a
 * refused document, 1 for a signature that fails, 2 for one that verifies. GetQXVerifyKey insists
 * on a verified signature and builds the ssh-rsa text that VerifyHashWithQXKey later checks hashes
 * with.
 */
#include "qxconfig/QXConfigUtils.h"

#include "EscapeUtils.h"
#include "OpenSslCli.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The trust anchor and the key that the configuration hands on, both made by openssl for this test.
class QXConfigTest : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can count on the key
    // files and fields being there.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        QString error;
        FAnchorKey = FDir.filePath("anchor.pem");
        FListKey = FDir.filePath("list.pem");
        ASSERT_TRUE(MakeRsaKey(FAnchorKey, 2048, error)) << error.toStdString();
        ASSERT_TRUE(MakeRsaKey(FListKey, 2048, error)) << error.toStdString();
        ASSERT_TRUE(RsaPublicPemPkcs1(FAnchorKey, FAnchorPem, error)) << error.toStdString();
        ASSERT_TRUE(RsaModulusExponentHex(FListKey, FModulus, FExponent, error)) << error.toStdString();
        // Modulus and exponent are hex, and the CRLF is included, so the entry can be joined to
        // other lines as it stands.
        FRegKey = "REGPUBLICKEY=" + FModulus + ";" + FExponent + "\r\n";
    }

    // Uses EXPECT because the ASSERT macros return without a value, which does not compile in a
    // function that returns one.
    QByteArray Signed(const QByteArray &ABody)
    {
        QByteArray doc;
        QString error;
        EXPECT_TRUE(SignedQXConfig(FAnchorKey, ABody, doc, error)) << error.toStdString();
        return doc;
    }

    QTemporaryDir FDir;
    QString FAnchorKey;
    QString FListKey;
    QByteArray FAnchorPem;
    QByteArray FModulus;
    QByteArray FExponent;
    QByteArray FRegKey;
};

// ReadConfigPair moves p past what it has read and returns false when no entry is left, so skipped
// lines leave no trace in the list.
QList<QPair<QByteArray, QByteArray>> Pairs(const QByteArray &AText)
{
    QList<QPair<QByteArray, QByteArray>> out;
    qsizetype p = 0;
    QByteArray key, value;
    while (ReadConfigPair(AText, p, key, value))
        out.append({key, value});
    return out;
}

} // namespace

TEST(QXConfigLines, PairsFollowTheEntryRules)
{
    // The first four lines give no entry: no equals sign, no key, nothing after the equals sign,
    // an empty line. CRLF, a lone LF and a lone CR each end a line.
    const QByteArray text = "plain line\r\n"
                            "=starts with equals\r\n"
                            "ENDS=\r\n"
                            "\r\n"
                            "qxServerUrl=  https://qx.example  \r\n"
                            "Key =spaced key\n"
                            "Empty=   \r"
                            "Long=ab~\r\n"
                            "  cd~  \r\n"
                            "ef\r\n"
                            "After=x\r\n"
                            "Cut=gh~\r\n"
                            "\r\n"
                            "Next=y=z\r\n";
    // Keys come back in capitals with their blanks kept, values trimmed. A value of blanks is
    // still an entry, unlike ENDS= with nothing behind it. A closing ~ joins the next trimmed
    // line, so ab, cd and ef become abcdef; an empty line ends the joining and Cut stays gh. The
    // first equals sign splits, which leaves y=z as a value.
    const QList<QPair<QByteArray, QByteArray>> expected = {{"QXSERVERURL", "https://qx.example"},
                                                           {"KEY ", "spaced key"},
                                                           {"EMPTY", ""},
                                                           {"LONG", "abcdef"},
                                                           {"AFTER", "x"},
                                                           {"CUT", "gh"},
                                                           {"NEXT", "y=z"}};
    EXPECT_EQ(Pairs(text), expected);
}

TEST(QXConfigLines, ZeroByteEndsTheText)
{
    // Without the length the constructor would stop at the inner zero byte, and C=3 would not
    // reach the reader at all.
    const QByteArray text("A=1\r\nB=2\0C=3\r\n", 15);
    const QList<QPair<QByteArray, QByteArray>> expected = {{"A", "1"}, {"B", "2"}};
    EXPECT_EQ(Pairs(text), expected);
    qsizetype p = 0;
    QByteArray line;
    // LF followed by CR is two line ends, hence the empty line between D and E, while CRLF is one.
    // The 12 bytes include the literal's closing zero, which ends the text and is not part of E.
    const QByteArray lines("A\r\nB\nC\rD\n\rE", 12);
    QList<QByteArray> read;
    while (ReadConfigLine(lines, p, line))
        read.append(line);
    EXPECT_EQ(read, (QList<QByteArray>{"A", "B", "C", "D", "", "E"}));
}

TEST(QXConfigKeyText, HexToBytesPadsOddCountsAndRefusesOtherCharacters)
{
    QByteArray data;
    EXPECT_TRUE(HexToBytes("", data));
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(HexToBytes("10001", data));
    EXPECT_EQ(data, QByteArray::fromHex("010001"));
    EXPECT_TRUE(HexToBytes("00aBcD", data));
    EXPECT_EQ(data, QByteArray("\x00\xab\xcd", 3));
    EXPECT_FALSE(HexToBytes("12G4", data));
    EXPECT_FALSE(HexToBytes("12 4", data));
}

TEST(QXConfigKeyText, BlobWritesNumbersAsGiven)
{
    QByteArray text;
    BuildSshRsaKeyText("80", "", text);
    const QByteArray blob = QByteArray::fromBase64(text.mid(8));
    EXPECT_TRUE(text.startsWith("ssh-rsa "));
    // Each field is a four-byte big-endian length and its bytes. The exponent, empty here, comes
    // before the modulus, the reverse of the argument order. 0x80 has its top bit set, so a zero
    // byte in front keeps the number positive: 11 + 4 + 6 = 21 bytes.
    EXPECT_EQ(blob, QByteArray("\0\0\0\x07ssh-rsa\0\0\0\0\0\0\0\x02\0\x80", 21));
    // text still holds the first key, so this shows that a refused number empties the output
    // instead of leaving an old key there.
    BuildSshRsaKeyText("80", "x1", text);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(QXConfigTest, KeyTextMatchesSshKeygen)
{
    QByteArray text;
    BuildSshRsaKeyText(FModulus, FExponent, text);
    QByteArray spki;
    QString error;
    ASSERT_TRUE(RsaPublicPemSpki(FListKey, spki, error));
    const QString pubFile = FDir.filePath("list.pub.pem");
    QFile f(pubFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(spki);
    f.close();
    QProcess keygen;
    // ssh-keygen -i converts the PEM key to an OpenSSH line, an independent check of field order,
    // lengths and zero padding. The output ends in a newline, hence the trimming.
    keygen.start("ssh-keygen", {"-i", "-m", "PKCS8", "-f", pubFile});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    EXPECT_EQ(text, keygen.readAllStandardOutput().trimmed());
}

TEST_F(QXConfigTest, ValidDocumentGivesTheListKey)
{
    const QByteArray doc =
        Signed("QXSERVERURL=https://qx.example\r\n" + FRegKey +
               "RAURL=https://ra.example\r\nCOMPANYX=abc\r\nCOMPANYLOGOX=def\r\nOTHER=1\r\n");
    TQXConfigValues values;
    quint8 status = 9;
    ASSERT_TRUE(ParseQXConfig(doc, FAnchorPem, values, status));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(values.QXServerURL, "https://qx.example");
    EXPECT_EQ(values.RAURL, "https://ra.example");
    EXPECT_EQ(values.CompanyX, "abc");
    EXPECT_EQ(values.CompanyLogoX, "def");
    EXPECT_EQ(values.RegPublicKeyModulus, FModulus);
    EXPECT_EQ(values.RegPublicKeyExponent, FExponent);

    TQXConfig config;
    ASSERT_TRUE(GetQXVerifyKey(doc, FAnchorPem, config));
    QByteArray expected;
    BuildSshRsaKeyText(FModulus, FExponent, expected);
    EXPECT_EQ(config.VerifyQXSignatureKeyData, expected);

    // The key it hands on verifies what the list key signs (openssl dgst: SHA-512 DigestInfo).
    const QByteArray list = "QX update verifykeys ver #1.00\r\n[KEY]\r\n";
    QByteArray signature;
    QString error;
    ASSERT_TRUE(SignSha512(FListKey, list, signature, error));
    // The verifier takes the digest, not the list itself, and the signature as base64.
    const QByteArray hash = QCryptographicHash::hash(list, QCryptographicHash::Sha512);
    EXPECT_TRUE(VerifyHashWithQXKey(hash, signature.toBase64(), config, error));
    EXPECT_TRUE(error.isEmpty());
    QByteArray other = hash;
    other[0] = static_cast<char>(other[0] ^ 1);
    EXPECT_FALSE(VerifyHashWithQXKey(other, signature.toBase64(), config, error));
    EXPECT_EQ(error, QXInvalidSignatureText);
}

TEST_F(QXConfigTest, VerifyHashReportsKeyProblems)
{
    QString error;
    TQXConfig config;
    // 64 bytes is the length of a SHA-512 digest and AAAA is valid base64, so the missing key is
    // what gets reported.
    EXPECT_FALSE(VerifyHashWithQXKey(QByteArray(64, 'a'), "AAAA", config, error));
    EXPECT_EQ(error, QXUndefinedKeyText);
    // Undecodable base64, another key type, and a blob of three bytes, too short even for the
    // first four-byte length.
    for (const QByteArray &bad :
         {QByteArray("ssh-rsa !!!"), QByteArray("ssh-dss AAAA"), QByteArray("ssh-rsa AAAA")}) {
        config.VerifyQXSignatureKeyData = bad;
        EXPECT_FALSE(VerifyHashWithQXKey(QByteArray(64, 'a'), "AAAA", config, error));
        EXPECT_EQ(error, QXNotInitializedKeyText) << bad.constData();
    }
    // Missing REGPUBLICKEY values give empty numbers: a key text that holds no usable key.
    BuildSshRsaKeyText("", "", config.VerifyQXSignatureKeyData);
    // The type name and two zero lengths are still encoded, so the text is not empty and the error
    // is the one for an unusable key, not for a missing one.
    EXPECT_FALSE(config.VerifyQXSignatureKeyData.isEmpty());
    EXPECT_FALSE(VerifyHashWithQXKey(QByteArray(64, 'a'), "AAAA", config, error));
    EXPECT_EQ(error, QXNotInitializedKeyText);
}

// One key in its two PEM forms, PKCS#1 in FAnchorPem and SubjectPublicKeyInfo in spki, must give
// the same answer.
TEST_F(QXConfigTest, PemKeyInBothPublicFormsVerifies)
{
    const QByteArray data = "signed bytes";
    QByteArray signature;
    QByteArray spki;
    QString error;
    ASSERT_TRUE(SignSha512(FAnchorKey, data, signature, error));
    ASSERT_TRUE(RsaPublicPemSpki(FAnchorKey, spki, error));
    EXPECT_TRUE(VerifyDataWithPemKey(data, signature.toBase64(), FAnchorPem));
    EXPECT_TRUE(VerifyDataWithPemKey(data, signature.toBase64(), spki));
    EXPECT_FALSE(VerifyDataWithPemKey(data + "x", signature.toBase64(), FAnchorPem));
    EXPECT_FALSE(VerifyDataWithPemKey(data, "not base64!", FAnchorPem));
    EXPECT_FALSE(VerifyDataWithPemKey(data, signature.toBase64(), "-----BEGIN RSA PUBLIC KEY-----\nAAAA\n"));
    EXPECT_FALSE(VerifyDataWithPemKey(data, "", FAnchorPem));
}

struct TDocCase
{
    const char *Name;
    // The document is made from these parts: "%KEY%" stands for the REGPUBLICKEY line, "|" splits what is
    // signed from what is put between the signed part and the SIGNATURE line.
    const char *Body;
    // Independent of the signature: an empty QXSERVERURL gives false although the status is 2.
    bool Result;
    int Status;
    bool HasKey;
};

const TDocCase DocCases[] = {
    {"Plain", "QXSERVERURL=u\r\n%KEY%", true, 2, true},
    {"LowerCaseKeys", "qxserverurl=u\r\n%KEY%", true, 2, true},
    {"KeyWithBlankIsAnotherKey", "QXSERVERURL =u\r\n%KEY%", false, 2, true},
    {"EmptyServerUrl", "QXSERVERURL=  \r\n%KEY%", false, 2, true},
    {"LaterServerUrlReplaces", "QXSERVERURL=u\r\n%KEY%QXSERVERURL= \r\n", false, 2, true},
    {"SkippedLinesBeforeSignatureAreNotSigned", "QXSERVERURL=u\r\n%KEY%|junk\r\n\r\n=x\r\nEND=\r\n", true, 2,
     true},
    {"ChangedEntryBeforeSignature", "QXSERVERURL=u\r\n%KEY%|X=1\r\n", true, 1, true},
    {"ContinuedValue", "QXSERVERURL=ht~\r\n tp~\r\n://u \r\n%KEY%", true, 2, true},
    {"RegKeyStartingWithSemicolonIsIgnored", "QXSERVERURL=u\r\nREGPUBLICKEY=;10001\r\n", true, 2, false},
    {"RegKeyEndingWithSemicolonIsIgnored", "QXSERVERURL=u\r\nREGPUBLICKEY=ABCD;\r\n", true, 2, false},
    {"RegKeyWithTwoSemicolonsIsIgnored", "QXSERVERURL=u\r\nREGPUBLICKEY=AB;CD;EF\r\n", true, 2, false},
    {"RegKeyWithOtherCharacterIsIgnored", "QXSERVERURL=u\r\nREGPUBLICKEY=AB CD;10001\r\n", true, 2, false},
    {"IgnoredRegKeyKeepsTheEarlierOne", "QXSERVERURL=u\r\n%KEY%REGPUBLICKEY=XY;01\r\n", true, 2, true},
};

// GoogleTest finds this through the struct's namespace and prints the name in its messages instead
// of raw bytes.
void PrintTo(const TDocCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class QXConfigDocumentTest : public QXConfigTest, public testing::WithParamInterface<TDocCase>
{
};

TEST_P(QXConfigDocumentTest, ReadsAsExpected)
{
    const TDocCase &c = GetParam();
    QByteArray body = QByteArray(c.Body).replace("%KEY%", FRegKey);
    QByteArray between;
    if (body.contains('|')) {
        // Has to be taken before the body is cut, because the cut drops the bar and all that
        // follows it.
        between = body.mid(body.indexOf('|') + 1);
        body = body.left(body.indexOf('|'));
    }
    QByteArray doc = Signed(body);
    // Goes in after signing, so the signature does not cover it. Without a bar, between is empty
    // and the document stays as signed.
    doc.insert(doc.indexOf("SIGNATURE="), between);
    TQXConfigValues values;
    quint8 status = 0;
    EXPECT_EQ(ParseQXConfig(doc, FAnchorPem, values, status), c.Result);
    EXPECT_EQ(status, c.Status);
    EXPECT_EQ(!values.RegPublicKeyModulus.isEmpty(), c.HasKey);
    if (c.HasKey) {
        EXPECT_EQ(values.RegPublicKeyModulus, FModulus);
        EXPECT_EQ(values.RegPublicKeyExponent, FExponent);
    }
}

INSTANTIATE_TEST_SUITE_P(QXConfig, QXConfigDocumentTest, testing::ValuesIn(DocCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(QXConfigTest, HeaderAndSignatureDecideAcceptance)
{
    const QByteArray good = Signed("QXSERVERURL=u\r\n" + FRegKey);
    TQXConfigValues values;
    quint8 status = 0;
    TQXConfig config;

    // The header is matched without regard to case, so capitals in its first seven characters are
    // accepted, but the signature was made over the original bytes.
    QByteArray lowerHeader = good;
    lowerHeader.replace(0, 7, "QUEXALY");
    EXPECT_TRUE(ParseQXConfig(lowerHeader, FAnchorPem, values, status));
    EXPECT_EQ(status, 1); // the header is signed too

    QByteArray wrongHeader = good;
    wrongHeader.replace("#2.00", "#2.01");
    // values still holds u from the parse above; the empty URL afterwards shows that a refused
    // document clears earlier results.
    EXPECT_FALSE(ParseQXConfig(wrongHeader, FAnchorPem, values, status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(values.QXServerURL.isEmpty());
    EXPECT_FALSE(ParseQXConfig(" " + good, FAnchorPem, values, status));
    EXPECT_FALSE(ParseQXConfig("", FAnchorPem, values, status));

    // No signature, an empty one, one with a broken check suffix, another key's.
    const QByteArray unsignedDoc = good.left(good.indexOf("SIGNATURE="));
    // Parsing succeeds without a signature, so a caller of ParseQXConfig has to look at the status
    // as well; GetQXVerifyKey does refuse such a document.
    EXPECT_TRUE(ParseQXConfig(unsignedDoc, FAnchorPem, values, status));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(GetQXVerifyKey(unsignedDoc, FAnchorPem, config));
    EXPECT_TRUE(ParseQXConfig(unsignedDoc + "SIGNATURE= \r\n", FAnchorPem, values, status));
    EXPECT_EQ(status, 0);
    QByteArray badCrc = good;
    // The document ends in CRLF, so crcEnd is just past the signature's last character. That
    // character becomes 0, or 1 if it was 0, and so differs in either case.
    const qsizetype crcEnd = badCrc.size() - 2;
    badCrc[crcEnd - 1] = badCrc[crcEnd - 1] == '0' ? '1' : '0';
    EXPECT_TRUE(ParseQXConfig(badCrc, FAnchorPem, values, status));
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(GetQXVerifyKey(badCrc, FAnchorPem, config));
    QByteArray listPem;
    QString error;
    ASSERT_TRUE(RsaPublicPemPkcs1(FListKey, listPem, error));
    EXPECT_TRUE(ParseQXConfig(good, listPem, values, status));
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(GetQXVerifyKey(good, listPem, config));
    EXPECT_TRUE(config.VerifyQXSignatureKeyData.isEmpty());
    EXPECT_TRUE(GetQXVerifyKey(good, FAnchorPem, config));
}

// The late entry is not read, hence the false result, and does not disturb the signature, which
// still verifies.
TEST_F(QXConfigTest, NothingAfterTheSignatureIsRead)
{
    const QByteArray doc = Signed(FRegKey) + "QXSERVERURL=late\r\n";
    TQXConfigValues values;
    quint8 status = 0;
    EXPECT_FALSE(ParseQXConfig(doc, FAnchorPem, values, status));
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(values.QXServerURL.isEmpty());
}

TEST_F(QXConfigTest, SizeLimitIsOneMebibyte)
{
    // Skipped lines between the last entry and the signature fill the document to the limit.
    const QByteArray body = "QXSERVERURL=u\r\n" + FRegKey;
    const QByteArray doc = Signed(body);
    // Two of the filler's bytes are its CRLF, so fill must exceed 2 to leave at least one x. With
    // no equals sign the line forms no entry, and the signature still holds.
    const qsizetype fill = QXConfigMaxSize - doc.size();
    ASSERT_GT(fill, 2);
    QByteArray filler = QByteArray(fill - 2, 'x') + "\r\n";
    QByteArray atLimit = doc;
    atLimit.insert(atLimit.indexOf("SIGNATURE="), filler);
    ASSERT_EQ(atLimit.size(), QXConfigMaxSize);
    TQXConfigValues values;
    quint8 status = 0;
    EXPECT_TRUE(ParseQXConfig(atLimit, FAnchorPem, values, status));
    EXPECT_EQ(status, 2);
    // One byte more and the whole document is refused: status goes from 2 back to 0.
    EXPECT_FALSE(ParseQXConfig(atLimit + "\n", FAnchorPem, values, status));
    EXPECT_EQ(status, 0);
}

TEST_F(QXConfigTest, TrustAnchorComesFromItsFile)
{
    const QByteArray doc = Signed("QXSERVERURL=u\r\n" + FRegKey);
    const QString anchorFile = FDir.filePath("anchor.pub.pem");
    // The path outlives the fixture, so it is set back at the end for the tests that follow. The
    // file does not exist yet, which gives the not-configured error.
    SetQXTrustAnchorFile(anchorFile);
    QByteArray pem;
    QString error;
    TQXConfig config;
    EXPECT_FALSE(LoadQXTrustAnchor(pem, error));
    EXPECT_TRUE(error.startsWith(QXKeyNotConfiguredText)) << error.toStdString();
    EXPECT_FALSE(GetQXVerifyKey(doc, config));
    QFile f(anchorFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(FAnchorPem);
    f.close();
    // The same path works now without being set again, so the file is looked up at each load and
    // not once when the path is set.
    EXPECT_TRUE(LoadQXTrustAnchor(pem, error));
    EXPECT_TRUE(GetQXVerifyKey(doc, config));
    EXPECT_FALSE(config.VerifyQXSignatureKeyData.isEmpty());
    SetQXTrustAnchorFile(QString());
    EXPECT_TRUE(QXTrustAnchorFile().endsWith(QXTrustAnchorFileName));
}
