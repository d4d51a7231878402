/*
 * Tests reading, signing and checking an update descriptor. RefreshInfo splits the text into
 * header, lines and signature blocks and judges each block against a key list; AddSignature
 * appends a block to the script and judges anew. Signatures cover only the text in front of the
 * first block, so several keys sign the same bytes. DescriptorSignatures supplies two listed keys
 * and one unlisted key, and SignatureTable adds a listed key that shares a modulus with the first.
 * The last test takes a generated descriptor through the whole path and has openssl confirm a
 * signature.
 */
#include "update/Descriptor.h"

#include "CodePage.h"
#include "DescriptorSamples.h"
#include "QtPrinters.h"
#include "SameModulusKey.h"
#include "TestPaths.h"
#include "script/ScriptUtils.h"
#include "signature/DescriptorSignature.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/UpdateConfig.h"
#include "update/UpdateHash.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Ends with CR LF, so a test can append its first content line directly.
const QByteArray kHeader = "QX update descriptor ver #1.00\r\n";

struct TReadCase
{
    const char *name;
    // A byte array and not a C string, because one case has a zero byte in the middle.
    QByteArray text;
    const char *error; // empty: the read succeeds
};

void PrintTo(const TReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class DescriptorRead : public ::testing::TestWithParam<TReadCase>
{
};

TEST_P(DescriptorRead, GivesTheReaderMessage)
{
    const TReadCase &c = GetParam();
    TUpdateDescriptor d;
    QString error;
    // Reading succeeds exactly when no message is expected. The same message must also be left in
    // ErrorRefresh, for callers that look at the descriptor later.
    EXPECT_EQ(d.RefreshInfo(c.text, nullptr, nullptr, error), QByteArray(c.error).isEmpty());
    EXPECT_EQ(error, QString::fromLatin1(c.error));
    EXPECT_EQ(d.ErrorRefresh, QString::fromLatin1(c.error));
}

// The header is compared ignoring case but not blanks, and a bare LF ends a line as well. At top
// level "[end]" is refused in any case, yet only the upper case "[END]", with blanks allowed
// around it, closes a section; the lower case one leaves [Copy] open. A signature directly behind
// the header means there is no content to sign. With content in front, each signature block needs
// its own [END], the second one too. Behind a zero byte nothing is read, so the open signature
// there raises no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorRead,
    ::testing::Values(
        TReadCase{"Empty", "", "Invalid descriptor content"},
        TReadCase{"WrongHeader", "QX update descriptor ver #2.00\r\n", "Invalid descriptor header"},
        TReadCase{"HeaderWithBlanks", " QX update descriptor ver #1.00\r\n", "Invalid descriptor header"},
        TReadCase{"HeaderAnyCase", "qx UPDATE descriptor ver #1.00\nIF ISSERVER\nENDIF\n", ""},
        TReadCase{"SignatureFirst", kHeader + "[SIGNATURE]\r\nID=a\r\n[END]\r\n", "Empty descriptor content"},
        TReadCase{"LowerEndAtTop", kHeader + "\r\n[end]\r\n", "Unwanted [END]"},
        TReadCase{"LowerEndInsideSection", kHeader + "[Copy]\r\nDst=a\r\n[end]\r\n",
                  "Missing [END] for [Copy]"},
        TReadCase{"BlanksAroundEnd", kHeader + "[COPY]\r\n  [END]  \r\n", ""},
        TReadCase{"OpenSignature", kHeader + "X\r\n[SIGNATURE]\r\nID=a\r\n", "Missing [END] for [SIGNATURE]"},
        TReadCase{"OpenSecondSignature", kHeader + "X\r\n[SIGNATURE]\r\n[END]\r\n[signature]\r\n",
                  "Missing [END] for [SIGNATURE]"},
        TReadCase{"ZeroByteHidesSignature", kHeader + "X\r\n" + QByteArray(1, '\0') + "[SIGNATURE]\r\n", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Both sections appear twice, and the values must come from the first of each.
TEST(DescriptorRead, TakesInfoAndDescriptionFromTheFirstSections)
{
    const QByteArray text =
        kHeader +
        "[INFO]\r\nName = First \r\nUpdateID=ID1\r\ntimestamp=2026.01.02/03:04:05:006\r\nNoValue\r\n"
        "[END]\r\n[DESCRIPTION]\r\n\r\n abc \r\n\r\n[SIGNATURE]\r\ndef\r\n[END]\r\n"
        "[INFO]\r\nName=Second\r\n[END]\r\n[DESCRIPTION]\r\nother\r\n[END]\r\n";
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(text, nullptr, nullptr, error)) << error.toStdString();
    // Blanks around name and value are removed, and "timestamp" shows that entry names ignore
    // case. The line without "=" is passed over.
    EXPECT_EQ(d.UpdateName, "First");
    EXPECT_EQ(d.UpdateID, "ID1");
    EXPECT_EQ(d.Timestamp, "2026.01.02/03:04:05:006");
    // The empty first line of the description is dropped, while blanks inside lines and the empty
    // line in the middle stay. "[SIGNATURE]" is plain text here, as it stands inside an open
    // section.
    EXPECT_EQ(d.UpdateDesc, " abc \r\n\r\n[SIGNATURE]\r\ndef");
    // The header is not among the lines. The sections have 6, 7, 3 and 3 lines, 19 together, with
    // their names and end marks counted.
    EXPECT_EQ(d.DescriptorLines.size(), 19);
    EXPECT_EQ(d.DescriptorLines.first(), "[INFO]");
    EXPECT_TRUE(d.Signatures.empty());
    // No block was found, so the signed part is the whole text with its header.
    EXPECT_EQ(d.SignedSize, text.size());
    EXPECT_EQ(d.ScriptHash, CalcUpdateHash(text));
    EXPECT_EQ(d.ErrorSignatures, "No signatures");
}

// The script is cut at the zero byte, so size and hash cover only what was read and bytes behind
// it cannot change either.
TEST(DescriptorRead, ZeroByteEndsTheText)
{
    const QByteArray signedPart = kHeader + "IF ISSERVER\r\nENDIF\r\n";
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(signedPart + QByteArray(1, '\0') + "[SIGNATURE]\r\n", nullptr, nullptr, error));
    EXPECT_EQ(d.Script, signedPart);
    EXPECT_EQ(d.SignedSize, signedPart.size());
    EXPECT_EQ(d.ScriptHash, CalcUpdateHash(signedPart));
}

TEST(DescriptorRead, KeepsLinesUpToTheFailingOne)
{
    TUpdateDescriptor d;
    QString error;
    EXPECT_FALSE(d.RefreshInfo(kHeader + "A\r\nB\r\n[END]\r\nC\r\n", nullptr, nullptr, error));
    // The failing line is the last one kept, so a reader of the list can see where reading
    // stopped. The line behind it is missing.
    EXPECT_EQ(d.DescriptorLines, QStringList({"A", "B", "[END]"}));
}

// Keys and signatures ---------------------------------------------------------------------------

QByteArray ReadFixture(const char *name)
{
    // A file that cannot be opened gives an empty array, which then fails the import that the
    // caller asserts on.
    QFile file(testsupport::DataFile(QStringLiteral("signature/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Provides keys A and B, which are in the list, and key C, which can sign but is never added and
// so stays unknown to the check.
class DescriptorSignatures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString comment, error;
        // Key A comes from a stored file because the test with openssl needs the matching public
        // key as a file. The other two can be new for each run.
        ASSERT_TRUE(keyA.ImportFrom(ReadFixture("rsa_pkcs1_private.pem"), {}, comment, error));
        ASSERT_TRUE(keyB.Generate(2048, error));
        ASSERT_TRUE(keyC.Generate(2048, error));
        // AddKey takes the OpenSSH public line in Base64. The comment in that line, "a", appears
        // later as KeyNote, and the second argument as KeyName.
        ASSERT_TRUE(
            keys.AddKey(QString::fromLatin1(keyA.ExportOpenSshPublicLine("a").toBase64()), "Key A", error));
        ASSERT_TRUE(
            keys.AddKey(QString::fromLatin1(keyB.ExportOpenSshPublicLine("b").toBase64()), "Key B", error));
        // An empty DownloadError stands for a finished download. Later tests fill it to get
        // vhrKeysNotDownloaded.
        keys.DownloadError.clear();
        keys.QXServer = "https://qx.example";
    }

    // The sample descriptor signed by the keys given, in order.
    QByteArray Signed(std::initializer_list<const TScKey *> signers)
    {
        TUpdateDescriptor d;
        QString error;
        EXPECT_TRUE(d.RefreshInfo(testsupport::SampleDescriptor(), &keys, nullptr, error));
        // Each call extends the script inside the same object, so the blocks stand in the order of
        // the list. Key C signs as well, since signing does not ask whether the key is listed.
        for (const TScKey *key : signers)
            EXPECT_TRUE(d.AddSignature(*key, QDateTime(QDate(2026, 12, 17), QTime(20, 1, 2, 3)), &keys,
                                       nullptr, error))
                << error.toStdString();
        return d.Script;
    }

    TScKey keyA, keyB, keyC;
    TUpdateVerifyKeys keys;
};

// The second signature must neither break the first nor move the end of the signed part.
TEST_F(DescriptorSignatures, TwoKeysCountTwoAndKeepTheSignedPart)
{
    const QByteArray unsignedText = testsupport::SampleDescriptor();
    const QByteArray text = Signed({&keyA, &keyB});
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(text, &keys, nullptr, error)) << error.toStdString();
    ASSERT_EQ(d.Signatures.size(), 2u);
    EXPECT_EQ(d.ValidSignaturesCount(), 2);
    EXPECT_EQ(d.Signatures[0].ErrorCode, vhrOK);
    EXPECT_EQ(d.Signatures[0].KeyName, "Key A");
    EXPECT_EQ(d.Signatures[0].KeyNote, "a");
    EXPECT_EQ(d.Signatures[1].ErrorCode, vhrOK);
    EXPECT_EQ(d.Signatures[0].ID, keyA.KeyID().toLatin1());
    // The signing time was given as local time and comes back with the same digits marked as UTC,
    // milliseconds included. The text form carries no time zone.
    EXPECT_EQ(d.Signatures[1].Timestamp, QDateTime(QDate(2026, 12, 17), QTime(20, 1, 2, 3), Qt::UTC));
    // Size and hash equal those of the unsigned text, so the second key signed the same bytes as
    // the first and not the block before its own.
    EXPECT_EQ(d.SignedSize, unsignedText.size());
    EXPECT_EQ(d.ScriptHash, CalcUpdateHash(unsignedText));
    // The server name is taken over from the key list, to show where the keys used for the check
    // came from.
    EXPECT_EQ(d.SignaturesVerifyServer, "https://qx.example");
    EXPECT_EQ(d.ErrorSignatures, QString());
}

TEST_F(DescriptorSignatures, SigningTwiceWithOneKeyIsRefusedAndChangesNothing)
{
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(Signed({&keyA, &keyB}), &keys, nullptr, error));
    // Taken before the refused call, to compare the script byte for byte afterwards.
    const QByteArray before = d.Script;
    EXPECT_FALSE(d.AddSignature(keyA, QDateTime::currentDateTime(), &keys, nullptr, error));
    EXPECT_EQ(error, "Script is already signed by key with this KeyID");
    EXPECT_EQ(d.Script, before);
    EXPECT_EQ(d.ValidSignaturesCount(), 2);
}

// The blocks of a signature table case: signed by a listed key, by a key that is not listed, by a
// listed key that shares key A's modulus, or broken.
enum class TBlock
{
    A,
    AUpperCaseId, // key A's block with its ID in upper case
    ANoData,      // key A's ID without a Data entry
    B,
    ASameModulus,
    Unlisted,
};

// Selects what is passed as key list: the list with keys A, B and A2, a null pointer, or a list
// that holds nothing but a download error.
enum class TKeysState
{
    Listed,
    NoKeysObject,
    DownloadFailed,
};

struct TSignatureCase
{
    const char *name;
    std::vector<TBlock> blocks;
    TKeysState keys;
    // Per block: the result and the error; "{A}" and "{A2}" stand for the IDs of key A and of the key
    // that shares its modulus, "{DL}" for the download error.
    std::vector<std::pair<TVerifyHashResult, const char *>> expected;
    // The expected ValidSignaturesCount for the whole descriptor.
    int valid;
};

void PrintTo(const TSignatureCase &c, std::ostream *os)
{
    *os << c.name;
}

// The base fixture has no parameter, so WithParamInterface is added next to it. That allows TEST_P
// here while plain TEST_F tests go on using the base.
class SignatureTable : public DescriptorSignatures, public ::testing::WithParamInterface<TSignatureCase>
{
protected:
    void SetUp() override
    {
        // Has to run first, because the next step derives the second key from key A.
        DescriptorSignatures::SetUp();
        ASSERT_TRUE(testsupport::MakeSameModulusKey(keyA, keyA2));
        // The IDs must differ, or the modulus cases would be caught by the comparison of IDs and
        // prove nothing.
        ASSERT_NE(keyA2.KeyID(), keyA.KeyID());
        QString error;
        ASSERT_TRUE(
            keys.AddKey(QString::fromLatin1(keyA2.ExportOpenSshPublicLine("a2").toBase64()), "Key A2", error))
            << error.toStdString();
        keys.DownloadError.clear();
    }

    // Builds a block without AddSignature, which refuses a key that has already signed and so
    // could not produce the duplicates the table needs. Each block holds a true signature of the
    // hash; a kind changes only the ID or removes the data.
    QByteArray Block(TBlock kind, const QByteArray &hash)
    {
        // The three kinds of key A share the last branch and differ only in what is done to the
        // block below.
        const TScKey &key = kind == TBlock::B              ? keyB
                            : kind == TBlock::ASameModulus ? keyA2
                            : kind == TBlock::Unlisted     ? keyC
                                                           : keyA;
        QByteArray signature;
        QString error;
        EXPECT_TRUE(key.SignHash(hash, signature, error)) << error.toStdString();
        QString id = key.KeyID();
        if (kind == TBlock::AUpperCaseId)
            id = id.toUpper();
        QByteArray block = BuildSignatureBlock(id, signature, QDateTime(QDate(2026, 12, 17), QTime(20, 0)));
        if (kind == TBlock::ANoData) {
            // Data runs over several lines, so everything up to the start of the Timestamp entry
            // is taken out and not just one line.
            const qsizetype data = block.indexOf("Data=");
            block.remove(data, block.indexOf("Timestamp=") - data);
        }
        return block;
    }

    // Puts the key IDs, known only at run time, into the expected text. The braces are part of
    // each mark, so "{A}" does not match inside "{A2}".
    QString Expected(const char *text, const QString &downloadError) const
    {
        QString out = QString::fromLatin1(text);
        out.replace(QStringLiteral("{A2}"), keyA2.KeyID());
        out.replace(QStringLiteral("{A}"), keyA.KeyID());
        out.replace(QStringLiteral("{DL}"), downloadError);
        return out;
    }

    TScKey keyA2;
};

TEST_P(SignatureTable, JudgesEveryBlock)
{
    const TSignatureCase &c = GetParam();
    const QByteArray base = testsupport::SampleDescriptor();
    // The hash of the unsigned text serves for each block, however many stand in front of it.
    const QByteArray hash = CalcUpdateHash(base);
    QByteArray text = base;
    for (TBlock block : c.blocks)
        text += Block(block, hash);
    TUpdateVerifyKeys failed;
    failed.DownloadError = QStringLiteral("Download update verify signatures keys from \"x\" fail");
    const TUpdateVerifyKeys *used = c.keys == TKeysState::Listed           ? &keys
                                    : c.keys == TKeysState::DownloadFailed ? &failed
                                                                           : nullptr;
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(text, used, nullptr, error)) << error.toStdString();
    ASSERT_EQ(d.Signatures.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(d.Signatures[i].ErrorCode, c.expected[i].first) << "block " << i;
        EXPECT_EQ(d.Signatures[i].Error, Expected(c.expected[i].second, failed.DownloadError))
            << "block " << i;
    }
    EXPECT_EQ(d.ValidSignaturesCount(), c.valid);

    // Checking one block at a time, in order, judges each block the same way.
    for (size_t i = 0; i < c.expected.size(); ++i) {
        // A single check must still take the other blocks into account, or a duplicate judged
        // alone would pass.
        d.CheckSignature(used, int(i));
        EXPECT_EQ(d.Signatures[i].ErrorCode, c.expected[i].first) << "block " << i << " alone";
        EXPECT_EQ(d.Signatures[i].Error, Expected(c.expected[i].second, failed.DownloadError))
            << "block " << i << " alone";
    }
}

// Shows which finding wins. Missing Data comes first, then an ID used more than once, then missing
// keys or a failed download, then an unlisted key. A repeated ID costs every block that has it: A,
// B, A leaves only B, a count of 1. The block without Data still uses up its ID, so the good block
// after it fails as well and the count is 0. A shared modulus costs only the later block: A, B, A2
// counts 2, and with A2 in front it is A that is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureTable,
    ::testing::Values(
        TSignatureCase{
            "TwoKeysCountTwo", {TBlock::A, TBlock::B}, TKeysState::Listed, {{vhrOK, ""}, {vhrOK, ""}}, 2},
        TSignatureCase{"OneIdTwiceNeitherCounts",
                       {TBlock::A, TBlock::B, TBlock::A},
                       TKeysState::Listed,
                       {{vhrKeyAlreadyUsed, "ID is already used"},
                        {vhrOK, ""},
                        {vhrKeyAlreadyUsed, "ID is already used"}},
                       1},
        TSignatureCase{"OneIdInOtherLetterCase",
                       {TBlock::A, TBlock::AUpperCaseId},
                       TKeysState::Listed,
                       {{vhrKeyAlreadyUsed, "ID is already used"}, {vhrKeyAlreadyUsed, "ID is already used"}},
                       0},
        TSignatureCase{"DuplicateComesBeforeMissingKeys",
                       {TBlock::A, TBlock::A, TBlock::B},
                       TKeysState::NoKeysObject,
                       {{vhrKeyAlreadyUsed, "ID is already used"},
                        {vhrKeyAlreadyUsed, "ID is already used"},
                        {vhrKeysNotDownloaded, "Update verify signatures keys are not downloaded"}},
                       0},
        TSignatureCase{"DuplicateComesBeforeTheDownloadError",
                       {TBlock::B, TBlock::A, TBlock::A},
                       TKeysState::DownloadFailed,
                       {{vhrKeysNotDownloaded, "{DL}"},
                        {vhrKeyAlreadyUsed, "ID is already used"},
                        {vhrKeyAlreadyUsed, "ID is already used"}},
                       0},
        TSignatureCase{
            "MissingDataComesBeforeTheDuplicate",
            {TBlock::ANoData, TBlock::A},
            TKeysState::Listed,
            {{vhrInvalidSignatureContent, "Data is undefined"}, {vhrKeyAlreadyUsed, "ID is already used"}},
            0},
        TSignatureCase{
            "SameModulusCountsOnce",
            {TBlock::A, TBlock::B, TBlock::ASameModulus},
            TKeysState::Listed,
            {{vhrOK, ""}, {vhrOK, ""}, {vhrKeyAlreadyUsed, "Key is already used (same modulus as ID {A})"}},
            2},
        TSignatureCase{"SameModulusFirstBlockCounts",
                       {TBlock::ASameModulus, TBlock::A},
                       TKeysState::Listed,
                       {{vhrOK, ""}, {vhrKeyAlreadyUsed, "Key is already used (same modulus as ID {A2})"}},
                       1},
        TSignatureCase{"UnlistedKey",
                       {TBlock::A, TBlock::Unlisted},
                       TKeysState::Listed,
                       {{vhrOK, ""}, {vhrKeyNotFound, "Key ID not found on QX server"}},
                       1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DescriptorSignatures, ErrorSummaryNamesEveryDuplicateBlock)
{
    const QByteArray base = testsupport::SampleDescriptor();
    const QByteArray once = Signed({&keyA});
    // What follows the sample text is exactly one block, as the sample ends with a line end and
    // none had to be added.
    const QByteArray block = once.mid(base.size());
    TUpdateDescriptor d;
    QString error;
    // The blocks are now A, B, A. B alone stays valid, and the summary has one line for each
    // refused block, so the ID of key A appears twice.
    ASSERT_TRUE(d.RefreshInfo(Signed({&keyA, &keyB}) + block, &keys, nullptr, error));
    EXPECT_EQ(d.ValidSignaturesCount(), 1);
    EXPECT_EQ(d.ErrorSignatures,
              keyA.KeyID() + " : ID is already used\r\n" + keyA.KeyID() + " : ID is already used");
}

TEST_F(DescriptorSignatures, AChangedSignedByteInvalidatesEverySignature)
{
    QByteArray text = Signed({&keyA, &keyB});
    const qsizetype pos = text.indexOf("First line");
    ASSERT_GT(pos, 0);
    // One letter in the description changes its case. The length and the sections stay the same,
    // so reading succeeds and only the hash differs.
    text[pos] = 'f';
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(text, &keys, nullptr, error));
    EXPECT_EQ(d.ValidSignaturesCount(), 0);
    for (const TDescriptorSignature &s : d.Signatures) {
        EXPECT_EQ(s.ErrorCode, vhrInvalidSignature);
        EXPECT_EQ(s.Error, "Invalid signature");
    }
}

TEST_F(DescriptorSignatures, MinimumFromTheUpdateConfigurationIsReported)
{
    // One listed and one unlisted key give two blocks but a single valid signature, one short of
    // the minimum of 2.
    const QByteArray text = Signed({&keyA, &keyC});
    TQXUpdateConfiguration config;
    config.MinUpdateScriptSignatures = "2";
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(text, &keys, &config, error));
    EXPECT_EQ(d.ValidSignaturesCount(), 1);
    EXPECT_EQ(d.SignaturesRequiredCount, 2);
    EXPECT_EQ(d.Signatures[1].ErrorCode, vhrKeyNotFound);
    // Errors of single blocks come first, and the comparison with the required number is the last
    // line.
    EXPECT_EQ(d.ErrorSignatures,
              keyC.KeyID() + " : Key ID not found on QX server\r\nValid signatures 1 < Required 2");
}

// The report reads the minimum as activation does: every value activation refuses is named in the report
// (also without signatures), and every value it takes is the report's required count.
TEST_F(DescriptorSignatures, ReportSaysWhatActivationWillDoWithTheMinimum)
{
    // Key C is not listed, so the signed text has one valid signature and one line of error in
    // each round.
    const QByteArray text = Signed({&keyA, &keyC});
    const QString notFound = keyC.KeyID() + " : Key ID not found on QX server";
    // Mixes plain numbers with signs, blanks, other notations and numbers too large for int:
    // 2147483648 is one more than a 32 bit int can hold. The table does not say which are
    // accepted.
    const char *const values[] = {"2",   "1",  "0",  "",    "007",        "+2",          "-1",
                                  "two", " 2", "2 ", "2.0", "2147483648", "99999999999", "0x2"};
    for (const bool withSignatures : {true, false}) {
        for (const char *value : values) {
            SCOPED_TRACE(std::string(value) + (withSignatures ? " signed" : " unsigned"));
            TQXUpdateConfiguration config;
            config.MinUpdateScriptSignatures = QString::fromLatin1(value);
            int minimum = -1;
            QString refusal;
            // The configuration's own reader decides what to expect, so the report is held to the
            // same rule as activation even if that rule changes.
            const bool activationReads = config.GetMinUpdateScriptSignatures(minimum, refusal);
            TUpdateDescriptor d;
            QString error;
            ASSERT_TRUE(d.RefreshInfo(withSignatures ? text : testsupport::SampleDescriptor(), &keys, &config,
                                      error));
            const QString first = withSignatures ? notFound : QStringLiteral("No signatures");
            // A refused value adds its reason behind the first message, also when there are no
            // signatures, and the required count stays 0.
            if (!activationReads) {
                EXPECT_EQ(d.ErrorSignatures,
                          first + "\r\n" + TUpdateDescriptor::MinimumNotKnownText + refusal);
                EXPECT_EQ(d.SignaturesRequiredCount, 0);
            } else if (withSignatures && minimum > 1) {
                EXPECT_EQ(d.ErrorSignatures,
                          first + QStringLiteral("\r\nValid signatures 1 < Required %1").arg(minimum));
                EXPECT_EQ(d.SignaturesRequiredCount, minimum);
            } else {
                // Nothing is added when one signature is enough. Without signatures the message
                // stays "No signatures" even for a minimum of 2, and the required count is
                // reported as 0.
                EXPECT_EQ(d.ErrorSignatures, first);
                EXPECT_EQ(d.SignaturesRequiredCount, withSignatures ? minimum : 0);
            }
        }
    }
}

TEST_F(DescriptorSignatures, KeysNotDownloadedMarksEverySignature)
{
    const QByteArray text = Signed({&keyA, &keyB});
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(text, nullptr, nullptr, error));
    // Two signatures, but the message stands once and without a key ID, since the reason is the
    // same for both.
    EXPECT_EQ(d.ErrorSignatures, "Update verify signatures keys are not downloaded");
    TUpdateVerifyKeys failed;
    failed.DownloadError = "Download update verify signatures keys from \"x\" fail";
    // Reading again with the same object replaces the earlier results, so the download error takes
    // the place of the general message.
    ASSERT_TRUE(d.RefreshInfo(text, &failed, nullptr, error));
    for (const TDescriptorSignature &s : d.Signatures) {
        EXPECT_EQ(s.ErrorCode, vhrKeysNotDownloaded);
        EXPECT_EQ(s.Error, failed.DownloadError);
    }
    EXPECT_EQ(d.ErrorSignatures, failed.DownloadError);
    EXPECT_EQ(d.ValidSignaturesCount(), 0);
}

TEST_F(DescriptorSignatures, DescriptorWithoutFinalLineEndGetsOneBeforeTheBlock)
{
    QByteArray text = testsupport::SampleDescriptor();
    text.chop(2); // "ENDIF" without CR LF
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(text, &keys, nullptr, error));
    ASSERT_TRUE(d.AddSignature(keyA, QDateTime::currentDateTime(), &keys, nullptr, error));
    // The added CR LF puts the section name on a line of its own. Without it the text would read
    // "ENDIF[SIGNATURE]" and no block would be found.
    EXPECT_TRUE(d.Script.contains("ENDIF\r\n[SIGNATURE]\r\n"));
    EXPECT_EQ(d.ValidSignaturesCount(), 1);
    // The signature block is not among the descriptor lines, and the added line end does not
    // create an empty one.
    EXPECT_EQ(d.DescriptorLines.last(), "ENDIF");
}

TEST_F(DescriptorSignatures, SigningKeepsTheCheckedPayloadList)
{
    // The upload sends the files of FilesList, so a signature added after the script check must not
    // leave a descriptor that lists no payload.
    QByteArray text = testsupport::SampleDescriptor();
    text.chop(2); // the line end added before the block changes nothing the check found
    TUpdateDescriptor d;
    QString error, comment;
    ASSERT_TRUE(d.RefreshInfo(text, &keys, nullptr, error));
    // ProcessScript is what fills FilesList. It is not called again in this test, so the entries
    // found later must have outlasted the signing.
    ASSERT_TRUE(d.ProcessScript(nullptr, error)) << error.toStdString();
    const int count = d.FilesList.Count();
    ASSERT_GT(count, 0);
    const QString first = d.FilesList.GetItem(0)->FileName;
    ASSERT_TRUE(d.AddSignature(keyA, QDateTime::currentDateTime(), &keys, nullptr, error));
    ASSERT_TRUE(d.AddSignature(keyB, QDateTime::currentDateTime(), &keys, nullptr, error));
    EXPECT_EQ(d.ValidSignaturesCount(), 2);
    ASSERT_EQ(d.FilesList.Count(), count);
    EXPECT_EQ(d.FilesList.GetItem(0)->FileName, first);
    EXPECT_EQ(d.ErrorProcess, QString());
    TScKey publicKey;
    ASSERT_TRUE(publicKey.ImportFrom(ReadFixture("rsa_openssh.pub"), {}, comment, error));
    // A refused signature must leave the list alone too.
    EXPECT_FALSE(d.AddSignature(publicKey, QDateTime::currentDateTime(), &keys, nullptr, error));
    EXPECT_EQ(d.FilesList.Count(), count);
}

TEST_F(DescriptorSignatures, PublicKeyCannotSignAndChangesNothing)
{
    QByteArray text = testsupport::SampleDescriptor();
    // Without its final line end the text would need one before a block, which makes a half
    // finished change visible in the last comparison.
    text.chop(2);
    TUpdateDescriptor d;
    QString error, comment;
    ASSERT_TRUE(d.RefreshInfo(text, &keys, nullptr, error));
    TScKey publicKey;
    ASSERT_TRUE(publicKey.ImportFrom(ReadFixture("rsa_openssh.pub"), {}, comment, error));
    EXPECT_FALSE(d.AddSignature(publicKey, QDateTime::currentDateTime(), &keys, nullptr, error));
    EXPECT_EQ(error, "Key not \"private key\"");
    // A key object that was never loaded has a message of its own, different from that of a public
    // key.
    TScKey none;
    EXPECT_FALSE(d.AddSignature(none, QDateTime::currentDateTime(), &keys, nullptr, error));
    EXPECT_EQ(error, "Key not loaded / created");
    // Not even the missing line end may have been added, although a successful signature would put
    // it there.
    EXPECT_EQ(d.Script, text);
}

TEST_F(DescriptorSignatures, ReadingAgainFromItsOwnTextGivesTheSameDescriptor)
{
    TUpdateDescriptor d;
    QString error;
    ASSERT_TRUE(d.RefreshInfo(Signed({&keyA}), &keys, nullptr, error)) << error.toStdString();
    const QByteArray script = d.Script;
    const qsizetype signedSize = d.SignedSize;
    // The argument is the object's own Script, so reading must not empty that member while it
    // still needs the text. The copies made before show whether it did.
    ASSERT_TRUE(d.RefreshInfo(d.Script, &keys, nullptr, error)) << error.toStdString();
    EXPECT_EQ(d.Script, script);
    EXPECT_EQ(d.SignedSize, signedSize);
    EXPECT_EQ(d.ValidSignaturesCount(), 1);
}

TEST_F(DescriptorSignatures, SigningADescriptorWithNoContentFailsAndChangesNothing)
{
    // Only the header, without its line end: the block would follow the header directly.
    const QByteArray text = "QX update descriptor ver #1.00";
    TUpdateDescriptor d;
    QString error;
    // The header alone can be read without an error; it is the signature that has nothing to
    // cover.
    ASSERT_TRUE(d.RefreshInfo(text, &keys, nullptr, error));
    EXPECT_FALSE(d.AddSignature(keyA, QDateTime::currentDateTime(), &keys, nullptr, error));
    // The same message that reading gives for a signature directly behind the header.
    EXPECT_EQ(error, "Empty descriptor content");
    EXPECT_EQ(d.Script, text);
    EXPECT_EQ(d.SignedSize, text.size());
    EXPECT_TRUE(d.Signatures.empty());
    // The failed attempt must not stay behind as a read error, because the descriptor itself is
    // still the one read before.
    EXPECT_TRUE(d.ErrorRefresh.isEmpty());
}

TEST_F(DescriptorSignatures, BrokenBlocksGetTheirOwnErrors)
{
    const QByteArray base = testsupport::SampleDescriptor();
    const QByteArray good = Signed({&keyA});
    const QByteArray block = good.mid(base.size());
    QByteArray noData = block;
    noData.remove(noData.indexOf("Data="), noData.indexOf("Timestamp=") - noData.indexOf("Data="));
    QByteArray badSuffix = block;
    // The "~" ends a Data line that goes on in the next. The character in front of it becomes "!",
    // which is not in the Base64 alphabet, so the length stays right and only the content is bad.
    badSuffix.replace(badSuffix.indexOf("~\r\n") - 1, 1, "!");
    QByteArray noId = block;
    // Without "=" the line is no longer an entry named ID, so the block has data but no key to
    // look up.
    noId.replace("ID=", "Id-");
    TUpdateDescriptor d;
    QString error;
    // The first two blocks have the same ID, yet each reports its data error, because the content
    // is judged before duplicates.
    ASSERT_TRUE(d.RefreshInfo(base + noData + badSuffix + noId, &keys, nullptr, error));
    ASSERT_EQ(d.Signatures.size(), 3u);
    EXPECT_EQ(d.Signatures[0].Error, "Data is undefined");
    EXPECT_EQ(d.Signatures[1].Error, "Data is invalid");
    EXPECT_EQ(d.Signatures[1].ErrorCode, vhrInvalidSignatureContent);
    EXPECT_EQ(d.Signatures[2].Error, "ID is undefined");
    EXPECT_EQ(d.Signatures[2].ErrorCode, vhrKeyIDUndefined);
}

TEST(SignatureBlock, DataOf512BytesTakesThirteenLines)
{
    // The size of an RSA signature made with a 4096 bit key.
    const QByteArray signature(512, '\x5a');
    const QByteArray block =
        BuildSignatureBlock(QString(64, 'a'), signature, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    const QList<QByteArray> lines = block.split('\n');
    // The section name, the ID, 13 lines of data, the timestamp, [END] and an empty line, and then
    // the rest behind the last LF, 19 elements in all.
    ASSERT_EQ(lines.size(), 1 + 1 + 13 + 1 + 1 + 1 + 1); // trailing empty element after the last LF
    EXPECT_EQ(lines[0], "[SIGNATURE]\r");
    EXPECT_EQ(lines[1], "ID=" + QByteArray(64, 'a') + "\r");
    // A full data line is five characters of "Data=" or indent, 56 characters of data, the "~" and
    // the CR that the split leaves in place.
    EXPECT_EQ(lines[2].size(), 5 + 56 + 1 + 1);
    EXPECT_TRUE(lines[2].startsWith("Data="));
    for (int i = 3; i < 14; ++i) {
        EXPECT_TRUE(lines[i].startsWith("     ")) << i;
        EXPECT_EQ(lines[i].size(), 5 + 56 + 1 + 1) << i;
    }
    // 512 bytes give 684 Base64 characters, and 8 more follow them, 692 in all. Twelve full lines
    // take 672, so 20 remain, and the last line has no "~".
    EXPECT_EQ(lines[14].size(), 5 + (684 + 8 - 12 * 56) + 1);
    EXPECT_EQ(lines[15], "Timestamp=2026.01.02/03:04:05:000\r");
    EXPECT_EQ(lines[16], "[END]\r");
    EXPECT_EQ(lines[17], "\r");

    // Skips the section name with its CR, which is part of the element, and the LF, which the
    // split removed. ReadSignatureBlock starts at the first entry.
    const char *p = block.constData() + lines[0].size() + 1;
    TDescriptorSignature s;
    ASSERT_TRUE(ReadSignatureBlock(p, s));
    // The 8 additional characters must be gone from SignatureB64, or the decoded bytes would not
    // equal the signature.
    EXPECT_EQ(QByteArray::fromBase64(s.SignatureB64), signature);
    EXPECT_EQ(s.DataRaw.count('\n'), 13);
}

} // namespace

// A descriptor from the generator, signed by two keys and checked by openssl ------------------------

namespace {

// Runs the real order of work: generate the script, convert it to bytes, read, check, sign twice,
// check again. The result is then verified by a program that shares no code with the tests.
TEST_F(DescriptorSignatures, GeneratedDescriptorSignedTwiceCountsTwoAndOpensslAgrees)
{
    QTemporaryDir src, out;
    ASSERT_TRUE(src.isValid() && out.isValid());
    QDir(src.path()).mkpath("bin");
    for (const char *name : {"bin/app.exe", "readme.txt"}) {
        QFile file(src.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The name at the end gives each file different content and therefore a different hash.
        file.write(QByteArray(5000, 'x') + name);
    }
    TScript script;
    script.Name = QStringLiteral("Signed update");
    for (const char *source : {"bin\\app.exe", "readme.txt"}) {
        auto copy = std::make_unique<TCmdCopyFile>(&script);
        copy->SourceFullName = QString::fromLatin1(source);
        copy->TargetPath = QString::fromLatin1(source).contains('\\') ? QStringLiteral("bin") : QString();
        copy->UpdateMode = umAlways;
        script.Add(std::move(copy));
    }
    TSrcDirInfo srcDir;
    InitSrcDirInfo(srcDir, src.path());
    QString text, error;
    TElement *errorIn = nullptr;
    ASSERT_EQ(CreateUpdateScript(script, "t.stf", srcDir, out.path(), QString(), text, error, errorIn), sprOK)
        << error.toStdString();
    QByteArray bytes;
    // Signatures cover bytes and not characters, so the text is converted once here and those
    // bytes are used for reading, size and hash alike.
    ASSERT_TRUE(codepage::TryToAnsi(text, bytes));

    TUpdateDescriptor d;
    ASSERT_TRUE(d.RefreshInfo(bytes, &keys, nullptr, error)) << error.toStdString();
    ASSERT_TRUE(d.ProcessScript(nullptr, error)) << error.toStdString();
    EXPECT_EQ(d.FilesList.Count(), 2);
    const QDateTime when(QDate(2026, 12, 17), QTime(21, 0));
    ASSERT_TRUE(d.AddSignature(keyA, when, &keys, nullptr, error)) << error.toStdString();
    ASSERT_TRUE(d.AddSignature(keyB, when, &keys, nullptr, error)) << error.toStdString();
    EXPECT_EQ(d.ValidSignaturesCount(), 2);
    EXPECT_EQ(d.SignedSize, bytes.size());
    EXPECT_FALSE(d.AddSignature(keyA, when, &keys, nullptr, error));
    EXPECT_EQ(d.ValidSignaturesCount(), 2);
    // The script check must still pass with signature blocks behind the commands.
    ASSERT_TRUE(d.ProcessScript(nullptr, error)) << error.toStdString();

    // openssl checks the first block: PKCS #1 v1.5 with a SHA-512 DigestInfo around the update hash.
    QTemporaryDir tmp;
    QFile hashFile(tmp.filePath("hash")), sigFile(tmp.filePath("sig"));
    ASSERT_TRUE(hashFile.open(QIODevice::WriteOnly) && sigFile.open(QIODevice::WriteOnly));
    // Only the raw hash is written. With the digest option pkeyutl expects a finished SHA-512
    // value of 64 bytes as input and does not hash the file itself.
    hashFile.write(CalcUpdateHash(bytes));
    sigFile.write(QByteArray::fromBase64(d.Signatures[0].SignatureB64));
    // Closing writes the buffered bytes to disk, which has to happen before the other process
    // opens the files.
    hashFile.close();
    sigFile.close();
    QProcess openssl;
    // The public key belongs to key A, which made the first block. The program has to be found
    // through the search path of the machine that runs the tests.
    openssl.start("openssl", {"pkeyutl", "-verify", "-pubin", "-inkey",
                              testsupport::DataFile("signature/rsa_spki_public.pem"), "-pkeyopt",
                              "digest:sha512", "-in", hashFile.fileName(), "-sigfile", sigFile.fileName()});
    // Also false when openssl could not be started, so a missing program fails here and not at the
    // exit code.
    ASSERT_TRUE(openssl.waitForFinished(30000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardOutput().toStdString();
}

} // namespace
