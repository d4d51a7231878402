/*
 * Checks zip encryption on two levels. Whole archives are written to disk and given to 7z, unzip
 * or PyZipInfo, which shows that other programs can read them. The encryptors are also driven
 * directly on a buffer: the constructor appends the header, Encrypt works on whole blocks, and
 * EncryptLast finishes the rest and adds any padding or code. The remaining tests add one entry in
 * memory and look at the directory fields it gets.
 */
#include "ZipTestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

// One combination of algorithm, storing or deflating, and forced Zip64. The label is only
// borrowed: its characters belong to the static list in AllSchemeCases.
struct SchemeCase
{
    const char *label;
    TZipEncAlgorithm alg;
    bool store;
    bool z64;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SchemeCase. Failures then show the label instead of raw bytes.
void PrintTo(const SchemeCase &c, std::ostream *os)
{
    *os << c.label;
}

std::vector<SchemeCase> AllSchemeCases()
{
    static const std::pair<const char *, TZipEncAlgorithm> algs[] = {{"Traditional", zeaTraditionalPKWARE},
                                                                     {"Strong128", zeaAES128},
                                                                     {"Strong192", zeaAES192},
                                                                     {"Strong256", zeaAES256},
                                                                     {"WinZip128", zeaWinZipAES128},
                                                                     {"WinZip192", zeaWinZipAES192},
                                                                     {"WinZip256", zeaWinZipAES256}};
    static std::vector<std::string> labels;
    std::vector<SchemeCase> out;
    // The cases keep pointers into these strings, and a reallocation would move short strings and
    // leave the earlier pointers dangling. 7 algorithms × 2 × 2 gives 28 labels, which fits; a
    // larger table needs a larger reserve.
    labels.reserve(64);
    for (const auto &a : algs)
        for (bool store : {false, true})
            for (bool z64 : {false, true}) {
                labels.push_back(std::string(a.first) + (store ? "Stored" : "Deflated") +
                                 (z64 ? "Zip64" : ""));
                out.push_back({labels.back().c_str(), a.second, store, z64});
            }
    return out;
}

// GoogleTest builds a new fixture for each test, so every case writes into its own folder.
class ZipEncryptionSchemes : public ::testing::TestWithParam<SchemeCase>
{
protected:
    QTemporaryDir dir;
};

} // namespace

TEST_P(ZipEncryptionSchemes, SevenZipAcceptsTheRightPasswordOnly)
{
    const SchemeCase &c = GetParam();
    const QString path = dir.filePath("enc.zip");
    // Sizes around the block and AE-2 limits, plus one that spans several buffers.
    const QList<QPair<QString, QByteArray>> entries = {{"tiny.txt", SampleData(5, 1)},
                                                       {"nineteen.txt", SampleData(19, 2)},
                                                       {"twenty.txt", SampleData(20, 3)},
                                                       {"aligned.bin", SampleData(4096, 4)},
                                                       {"big.bin", SampleData(2500000, 5)}};
    ArchiveOptions o;
    o.encAlg = c.alg;
    // 7-Zip turns a password into bytes its own way; ASCII is the same in every code page.
    o.password = "Heslo-1x";
    o.z64Always = c.z64;
    o.noCompression = c.store;
    bool ok = false;
    const TErrorCode ec = WriteArchive(path, entries, o, &ok);
    ASSERT_TRUE(ok) << ec.BaseError << " " << ec.ExtError << " " << ec.ExceptMsg.toStdString();

    const ToolResult right = RunTool("7z", {"t", "-p" + o.password, path});
    EXPECT_EQ(right.exitCode, 0) << right.out.constData();
    EXPECT_TRUE(right.out.contains("Everything is Ok")) << right.out.constData();
    // An archive left unencrypted would pass the check above, so a wrong password has to fail as
    // well.
    const ToolResult wrong = RunTool("7z", {"t", "-pWrong", path});
    EXPECT_NE(wrong.exitCode, 0) << wrong.out.constData();

    // unzip handles the traditional scheme but not the AES ones.
    if (c.alg == zeaTraditionalPKWARE) {
        EXPECT_EQ(RunTool("unzip", {"-t", "-P", o.password, path}).exitCode, 0);
    }
}

// The label becomes part of the test name, so it must be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(AllSchemes, ZipEncryptionSchemes, ::testing::ValuesIn(AllSchemeCases()),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(ZipEncryption, TraditionalArchivePassesUnzipWithItsPassword)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.zip");
    ArchiveOptions o;
    o.encAlg = zeaTraditionalPKWARE;
    o.password = "plain-ascii";
    bool ok = false;
    WriteArchive(path, {{"a.txt", SampleData(1000)}, {"b.txt", SampleData(70000, 3)}}, o, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(RunTool("unzip", {"-t", "-P", "plain-ascii", path}).exitCode, 0);
    EXPECT_NE(RunTool("unzip", {"-t", "-P", "other", path}).exitCode, 0);
    const QJsonObject py = PyZipInfo(path, o.password);
    ASSERT_FALSE(py.contains("error")) << py["error"].toString().toStdString();
    EXPECT_TRUE(py["testzip"].isNull());
    EXPECT_EQ(py["entries"].toArray()[1].toObject()["len"].toInt(), 70000);
    // 0x0809 combines bit 0 for encryption, bit 3 for sizes that follow the data, and bit 11 for a
    // UTF-8 name.
    EXPECT_EQ(py["entries"].toArray()[1].toObject()["flags"].toInt(), 0x0809);
}

TEST(ZipEncryption, TraditionalHeaderEndsWithTheEntryTime)
{
    TBufferBytes buf(64, 64);
    TZIPFileDataEncryptor_PKWARE enc(buf, "pw", 0x12346A5B);
    ASSERT_EQ(buf.Count, 12);
    TZipKey key;
    key.Init("pw");
    uint8_t plain[12];
    // Each decrypted byte changes the key state, so all twelve must be run through in order
    // although only the last two are checked.
    for (int i = 0; i < 12; ++i)
        plain[i] = key.Decrypt(*buf.GetPByte(i));
    // These are the low 16 bits of the time value, 0x6A5B, with the low byte first.
    EXPECT_EQ(plain[10], 0x5B);
    EXPECT_EQ(plain[11], 0x6A);
}

TEST(ZipEncryption, StrongDataIsPaddedToWholeBlocks)
{
    TMasterSessionKey cache;
    // Padding always adds at least one byte: 32 is already aligned and grows by a whole block to
    // 48, 33 also ends at 48, and 1 becomes 16.
    for (auto [plain, expected] : {std::pair{32, 48}, std::pair{33, 48}, std::pair{1, 16}}) {
        TBufferBytes buf(1024, 1024);
        TZIPFileDataEncryptor_PKWAREStrong enc(buf, "pw", zeaAES192, cache);
        ASSERT_EQ(buf.Count, TZIPFileDataEncryptor_PKWAREStrong::HeaderSize);
        buf.AppendPad(plain, 7);
        // The second argument is where the data starts, behind the header, yet the result counts
        // the header too.
        EXPECT_EQ(enc.EncryptLast(buf, TZIPFileDataEncryptor_PKWAREStrong::HeaderSize),
                  TZIPFileDataEncryptor_PKWAREStrong::HeaderSize + expected);
    }
}

TEST(ZipEncryption, StrongMasterKeyIsDerivedOncePerPasswordAndLength)
{
    TMasterSessionKey cache;
    TBufferBytes buf(4096, 4096);
    TZIPFileDataEncryptor_PKWAREStrong a(buf, "pw", zeaAES128, cache);
    TZIPFileDataEncryptor_PKWAREStrong b(buf, "pw", zeaAES128, cache);
    // The second encryptor has the same password and key length, so it takes the master key from
    // the shared cache. Changing either one below costs another derivation.
    EXPECT_EQ(cache.Derivations, 1);
    TZIPFileDataEncryptor_PKWAREStrong c(buf, "pw2", zeaAES128, cache);
    EXPECT_EQ(cache.Derivations, 2);
    TZIPFileDataEncryptor_PKWAREStrong d(buf, "pw2", zeaAES256, cache);
    EXPECT_EQ(cache.Derivations, 3);
}

TEST(ZipEncryption, WinZipEntryOfFiveBytesHasSaltVerifierDataAndCode)
{
    for (auto [alg, keyLen] : {std::pair{zeaWinZipAES128, 16}, std::pair{zeaWinZipAES256, 32}}) {
        TBufferBytes buf(256, 256);
        TZIPFileDataEncryptor_WinZip enc(buf, "pw", alg);
        const int start = buf.Count;
        // The salt is half as long as the key and a two-byte password verifier follows, which
        // gives 10 bytes for AES-128 and 18 for AES-256.
        EXPECT_EQ(start, keyLen / 2 + 2);
        buf.Append("12345", 5);
        // The data keeps its length because counter mode needs no padding, and a 10-byte
        // authentication code ends the entry: 10 + 5 + 10 = 25 for AES-128.
        EXPECT_EQ(enc.EncryptLast(buf, start), keyLen / 2 + 2 + 5 + 10);
    }
}

TEST(ZipEncryption, WinZipKeyStreamRunsOnAcrossCalls)
{
    // The same salt is needed for both runs: encrypt with a fixed key instead of a fresh encryptor.
    const QByteArray key(16, 'k');
    const QByteArray plain = SampleData(20, 4);
    QByteArray once = plain, split = plain;
    TAESCTR_LE a(key), b(key);
    a.Encrypt(reinterpret_cast<uint8_t *>(once.data()), 20);
    b.Encrypt(reinterpret_cast<uint8_t *>(split.data()), 16);
    // The second call must go on with the next counter value. If each call started afresh, the
    // last four bytes would differ from those of the single run.
    b.Encrypt(reinterpret_cast<uint8_t *>(split.data()) + 16, 4);
    EXPECT_EQ(once, split);

    // And through the encryptor contract: Encrypt of 16 then EncryptLast of 4 equals one EncryptLast.
    TBufferBytes buf(256, 256);
    TZIPFileDataEncryptor_WinZip enc(buf, "pw", zeaWinZipAES128);
    const int start = buf.Count;
    buf.AppendBytes(plain);
    // Encrypt takes only whole blocks and returns the bytes done, 16 of 20. The caller has to pass
    // the other 4 to EncryptLast, starting at the first byte not yet encrypted.
    EXPECT_EQ(enc.Encrypt(buf, start, 20), 16);
    enc.EncryptLast(buf, start + 16);
    // 20 data bytes plus the 10-byte code.
    EXPECT_EQ(buf.Count, start + 30);
}

TEST(ZipEncryption, MisuseOfEncryptorsRaises)
{
    TBufferBytes buf(64, 64);
    // The two AES families have separate encryptors, and each constructor refuses an algorithm of
    // the other family.
    EXPECT_THROW(TZIPFileDataEncryptor_WinZip(buf, "pw", zeaAES128), TZipException);
    TMasterSessionKey cache;
    EXPECT_THROW(TZIPFileDataEncryptor_PKWAREStrong(buf, "pw", zeaWinZipAES128, cache), TZipException);
    TZIPFileDataEncryptor_PKWARE enc(buf, "pw", 0);
    EXPECT_EQ(enc.Encrypt(buf, 0, 0), 0);
    try {
        // The buffer holds the 12 header bytes, so a range ending at 20 runs past its end.
        enc.Encrypt(buf, 10, 10);
        FAIL();
    } catch (const TZipException &e) {
        EXPECT_STREQ(e.what(), "Encrypt - AOffset + ACount > Buf.Count");
    }
}

TEST(ZipEncryption, AesEntriesChooseAE2BelowTwentyBytes)
{
    // Below 20 bytes the entry is AE-2, which leaves the CRC field at zero because the checksum of
    // very short data would give away its content. From 20 bytes on it is AE-1 with a real CRC.
    for (auto [size, vendorVer] : {std::pair{19, 2}, std::pair{20, 1}}) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::ReadWrite);
        TCompressZip64 zip(&out);
        zip.EncAlg = zeaWinZipAES256;
        zip.Password = "pw";
        QByteArray data = SampleData(size);
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        TErrorCode ec;
        ASSERT_TRUE(zip.AddStreamUnicode(&in, "x", false, 0, 0, 0, ec));
        const TCentralDirInfo &info = *zip.CentralDir[0];
        EXPECT_EQ(info.WinZIPAES_VendorVer, vendorVer);
        // Method 99 only marks an AES entry; the real method is in the extra field, which has 4
        // header and 7 data bytes.
        EXPECT_EQ(info.ZCD.compMethod, 99);
        EXPECT_EQ(info.ZCD.crc32 == 0, vendorVer == 2);
        EXPECT_EQ(info.CentralExtraSize(), 11);
        EXPECT_TRUE(zip.TestFileByNo(0, nullptr, ec)) << ec.BaseError;
    }
}

TEST(ZipEncryption, StrongEntryWithUtf8NameHasVersion51AndFlags0841)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::ReadWrite);
    TCompressZip64 zip(&out);
    zip.EncAlg = zeaAES128;
    zip.Password = "pw";
    QByteArray data = SampleData(100);
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    TErrorCode ec;
    ASSERT_TRUE(zip.AddStreamUnicode(&in, "x", false, 0, 0, 0, ec));
    EXPECT_EQ(zip.CentralDir[0]->ZCD.extractVersion, 51);
    // 0x0841 combines bit 0 for encryption, bit 6 for strong encryption and bit 11 for a UTF-8
    // name. The extra field checked below has 4 header and 8 data bytes.
    EXPECT_EQ(zip.CentralDir[0]->ZCD.genPurposeFlag, 0x0841);
    EXPECT_EQ(zip.CentralDir[0]->CentralExtraSize(), 12);
    EXPECT_EQ(zip.MaxExtractVersion(), 51);
}

class ZipEncryptionChunked : public ::testing::TestWithParam<TZipEncAlgorithm>
{
};

TEST_P(ZipEncryptionChunked, LargeEncryptedEntryPassesSevenZip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.zip");
    ArchiveOptions o;
    o.encAlg = GetParam();
    o.password = "Heslo-1x";
    bool ok = false;
    // 5242887 bytes leave a remainder of 7 after whole 16-byte blocks, so a long run of blocks and
    // a partial last one are both covered.
    const TErrorCode ec = WriteArchive(path, {{"big.bin", SampleData((5 << 20) + 7, 8)}}, o, &ok);
    ASSERT_TRUE(ok) << ec.BaseError << " " << ec.ExtError;
    const ToolResult r = RunTool("7z", {"t", "-p" + o.password, path});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData();
}

INSTANTIATE_TEST_SUITE_P(Schemes, ZipEncryptionChunked,
                         ::testing::Values(zeaTraditionalPKWARE, zeaAES256, zeaWinZipAES128));
