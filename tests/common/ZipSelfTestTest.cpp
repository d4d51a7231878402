/*
 * Runs a ZIP writer's self-test over archives it has just written and checks the exact error codes
 * for damaged input. MemZip writes entries into a byte array; a test then changes bytes there, or
 * fields of the central directory held in memory, and runs the self-test on the same array. The
 * central directory is not saved into the array, so the array ends with the last entry's data. Two
 * tests call TestEngine directly, to see the extracted bytes, the password callback and input from
 * chained buffers.
 */
#include "ZipTestUtil.h"

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

// The members must stay in this order: out is built on the address of bytes and zip on the address
// of out. Since out works on bytes itself, a byte changed by a test is what the next self-test
// reads.
struct MemZip
{
    QByteArray bytes;
    QBuffer out{&bytes};
    TCompressZip64 zip{&out};
    MemZip(TZipEncAlgorithm alg = zeaNone, const QString &password = {})
    {
        out.open(QIODevice::ReadWrite);
        zip.EncAlg = alg;
        zip.Password = password;
        zip.SetCompressionLevel(9);
    }

    // ASSERT_TRUE returns from the function it stands in, so Add must return void, and a failure
    // here ends Add but not the calling test. The fixed nine-letter name also fixes header offsets
    // used further down.
    void Add(const QByteArray &data, bool store = false)
    {
        QByteArray copy = data;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        TErrorCode ec;
        ASSERT_TRUE(zip.AddStreamUnicode(&in, "entry.bin", store, 0x20, 0x5A2B6A5B, 0, ec)) << ec.BaseError;
    }
    // Besides returning the codes, this checks on every call that the returned flag and BaseError
    // agree: true goes with 0, false with anything else.
    TErrorCode Test(int index = 0)
    {
        TErrorCode ec;
        const bool ok = zip.TestFileByNo(index, nullptr, ec);
        EXPECT_EQ(ok, ec.BaseError == 0);
        return ec;
    }
    // Position of the first data byte of entry 0.
    int DataStart() const
    {
        // The fixed part of a local header is 30 bytes, with the name length at 26 and the extra
        // length at 28. For "entry.bin" without an extra field this gives 30 + 9 + 0 = 39. It
        // holds for entry 0 because that one starts at offset 0.
        return 30 + GetLE16(reinterpret_cast<const uint8_t *>(bytes.constData()) + 26) +
               GetLE16(reinterpret_cast<const uint8_t *>(bytes.constData()) + 28);
    }
};

} // namespace

TEST(ZipSelfTest, EmptyEntryPassesAtOnceUnlessItsCrcIsSet)
{
    MemZip m;
    m.Add({});
    TErrorCode ec = m.Test();
    EXPECT_EQ(ec.BaseError, 0);
    EXPECT_EQ(ec.ExtError, 1650);
    // Byte 14 is the lowest byte of the CRC in the local header. No data has CRC 0, so a stored
    // value of 1 must be refused even though there is nothing to read.
    m.bytes[14] = 1;
    ec = m.Test();
    EXPECT_EQ(ec.BaseError, 306);
    EXPECT_EQ(ec.ExtError, 1645);
}

TEST(ZipSelfTest, RecordedSizeDifferentFromTheDataFails)
{
    MemZip m;
    m.Add(SampleData(1000));
    // This changes the record in memory and leaves the archive bytes as they were, so the mismatch
    // comes from the directory alone.
    m.zip.CentralDir[0]->unCompSize64 = 999;
    const TErrorCode ec = m.Test();
    EXPECT_EQ(ec.BaseError, 304);
    EXPECT_EQ(ec.ExtError, 1580);
    EXPECT_EQ(ec.DbgError, QString("1000 <> 999"));
}

TEST(ZipSelfTest, DamagedDataFails)
{
    for (bool store : {false, true}) {
        MemZip m;
        m.Add(SampleData(20000), store);
        // Xor with a nonzero mask is sure to change the byte, whatever it held.
        m.bytes[m.DataStart() + 100] = char(m.bytes[m.DataStart() + 100] ^ 0x55);
        const TErrorCode ec = m.Test();
        // Damaged deflate data may stop the decoder or decode to wrong bytes, so several codes are
        // accepted. Stored data has no decoder to fail, which leaves the CRC comparison and its
        // single code.
        EXPECT_TRUE(ec.BaseError == 306 || (ec.BaseError > 500 && ec.BaseError <= 506) || ec.BaseError == 100)
            << ec.BaseError;
        if (store) {
            EXPECT_EQ(ec.BaseError, 306);
        }
    }
}

TEST(ZipSelfTest, HeaderProblemsAreReported)
{
    // One archive serves all the steps and some damage stays in place, so the expected codes also
    // fix the order of the checks.
    MemZip m;
    m.Add(SampleData(100));
    TErrorCode ec;
    EXPECT_FALSE(m.zip.TestFileByNo(1, nullptr, ec));
    EXPECT_EQ(ec.BaseError, 307);
    m.bytes[8] = 5; // method
    EXPECT_EQ(m.Test().BaseError, 308);
    // The method is still 5 here, yet the result is 304 and not 308: the signature is checked
    // before the method.
    m.bytes[0] = 'X';
    ec = m.Test();
    EXPECT_EQ(ec.BaseError, 304);
    EXPECT_EQ(ec.ExtError, 1615);
    // Ten bytes are left from this offset, fewer than the 30 of the fixed header.
    m.zip.CentralDir[0]->relOffsetLH64 = m.bytes.size() - 10;
    ec = m.Test(); // the header cannot be read whole
    EXPECT_EQ(ec.BaseError, 302);
    EXPECT_EQ(ec.ExceptMsg, QString(SStreamReadError));
    m.zip.CentralDir[0]->relOffsetLH64 = 0;
    m.bytes[0] = 'P';
    // The signature is good again but the method is still 5, so 304 shows that the negative size
    // is caught before the method.
    m.zip.CentralDir[0]->compSize64 = -1;
    ec = m.Test();
    EXPECT_EQ(ec.BaseError, 304);
    EXPECT_EQ(ec.DbgError, QString("Compressed size -1 < 0"));
}

TEST(ZipSelfTest, CancelEndsTheTest)
{
    MemZip m;
    m.Add(SampleData(300000));
    TErrorCode ec;
    // The callback sets the flag on each call, so it is true in the processing phase and false in
    // the others.
    EXPECT_FALSE(m.zip.TestFileByNo(
        0, [](TProgressPhase p, int64_t, bool &cancel) { cancel = p == ppFileProcess; }, ec));
    EXPECT_EQ(ec.BaseError, 200);
}

struct PasswordCase
{
    const char *label;
    TZipEncAlgorithm alg;
};

class ZipSelfTestPasswords : public ::testing::TestWithParam<PasswordCase>
{
};

TEST_P(ZipSelfTestPasswords, RightPasswordPassesWrongOneFails)
{
    MemZip m(GetParam().alg, QString::fromUtf8("Správné heslo"));
    m.Add(SampleData(50000));
    // Ten stored bytes are less than one 16-byte AES block, so this entry covers a short last
    // block.
    m.Add(SampleData(10), true);
    EXPECT_EQ(m.Test(0).BaseError, 0);
    EXPECT_EQ(m.Test(1).BaseError, 0);
    // A wrong password is caught by the check bytes in nearly every case; a chance pass of the check
    // still fails on the data.
    int byCheck = 0;
    for (int i = 0; i < 8; ++i) {
        // The password is taken from the object at test time, so changing it after writing leaves
        // the entry as it was encrypted with the first one.
        m.zip.Password = QString("wrong %1").arg(i);
        const TErrorCode ec = m.Test(0);
        EXPECT_NE(ec.BaseError, 0);
        byCheck += ec.BaseError == 305;
    }
    // One chance pass in eight tries is tolerated; requiring all eight would make the test fail
    // now and then.
    EXPECT_GE(byCheck, 7);
}

TEST_P(ZipSelfTestPasswords, PasswordRequestSuppliesTheRightOne)
{
    MemZip m(GetParam().alg, "right");
    m.Add(SampleData(3000));
    TZipFileHeader zfh;
    TWinZipAESExtraHeader aes;
    int64_t cs, us;
    TErrorCode ec;
    ASSERT_TRUE(m.zip.GetFileByNoExtractData(0, zfh, aes, cs, us, ec));
    QString password = "wrong";
    int asked = 0;
    QByteArray extracted;
    QBuffer sink(&extracted);
    sink.open(QIODevice::WriteOnly);
    // The starting password is wrong, the first answer is empty and the second is right, so the
    // engine has to go on asking after both failures. The password goes in by reference, and the
    // accepted one must come back in it.
    EXPECT_TRUE(m.zip.TestEngine(
        password, cs, us, aes, zfh, &sink, nullptr, m.zip.OutStream,
        [&](QString &p, bool &) { p = ++asked == 1 ? QString() : QString("right"); }, nullptr, ec))
        << ec.BaseError << " " << ec.ExtError;
    EXPECT_EQ(password, QString("right"));
    EXPECT_EQ(extracted, SampleData(3000));
}

// The label becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Schemes, ZipSelfTestPasswords,
                         ::testing::Values(PasswordCase{"Traditional", zeaTraditionalPKWARE},
                                           PasswordCase{"Strong256", zeaAES256},
                                           PasswordCase{"WinZip128", zeaWinZipAES128}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(ZipSelfTest, WinZipDamagedCodeIsAnInvalidHash)
{
    MemZip m(zeaWinZipAES256, "pw");
    m.Add(SampleData(5000));
    // With no directory saved, the last byte of the array belongs to the authentication code that
    // ends a WinZip AES entry. The encrypted data before it stays intact, so nothing but the code
    // comparison can fail.
    m.bytes[m.bytes.size() - 1] = char(m.bytes[m.bytes.size() - 1] ^ 1);
    const TErrorCode ec = m.Test();
    EXPECT_EQ(ec.BaseError, 302);
    EXPECT_EQ(ec.ExceptMsg, QString(SInvalidHash));
}

TEST(ZipSelfTest, StrongDamagedHeaderIsReported)
{
    MemZip m(zeaAES128, "pw");
    m.Add(SampleData(5000));
    const int hdr = m.DataStart();
    // Restoring this copy before each further change keeps one fault from hiding the next.
    QByteArray saved = m.bytes;
    m.bytes[hdr + 22] = 4; // Format
    TErrorCode ec = m.Test();
    EXPECT_EQ(ec.BaseError, 309);
    EXPECT_EQ(ec.ExtError, 205);
    m.bytes = saved;
    m.bytes[hdr + 0] = 17; // IVSize: the header no longer fits the entry
    ec = m.Test();
    EXPECT_EQ(ec.BaseError, 101);
    EXPECT_FALSE(ec.ExceptMsg.isEmpty());
    m.bytes = saved;
    // The low byte keeps its 0x10, so the little-endian value becomes 0x1010 = 4112.
    m.bytes[hdr + 1] = 0x10; // IVSize 4112
    ec = m.Test();
    EXPECT_EQ(ec.BaseError, 101);
    EXPECT_EQ(ec.ExceptMsg, QString(SInvalidIVSize));
    m.bytes = saved;
    m.bytes[m.bytes.size() - 1] = char(m.bytes[m.bytes.size() - 1] ^ 0x40); // last cipher block
    ec = m.Test();
    // What the damaged last block decrypts to is not fixed, so no particular code is expected.
    EXPECT_NE(ec.BaseError, 0);
}

// The test engine also takes an entry's data from a chain of ready chunks of any sizes.
TEST_P(ZipSelfTestPasswords, DataFromAChunkChainTestsLikeFromTheStream)
{
    MemZip m(GetParam().alg, "pw");
    const QByteArray plain = SampleData(70000, 3);
    m.Add(plain);
    TZipFileHeader zfh;
    TWinZipAESExtraHeader aes;
    int64_t cs, us;
    TErrorCode ec;
    ASSERT_TRUE(m.zip.GetFileByNoExtractData(0, zfh, aes, cs, us, ec));
    // cs counts the encryption overhead too, so this slice starts with the encryption header and
    // not with the payload.
    const QByteArray data = m.bytes.mid(m.DataStart(), cs);
    std::vector<std::unique_ptr<TBufferZipData>> chain;
    // The steps run 1, 8, 29, 92 and so on, so the chunks start at 0, 1, 9, 38. The tiny first
    // chunks split the encryption header across buffers. The last chunk may hold less than its
    // capacity.
    for (qsizetype at = 0, step = 1; at < data.size(); at += step, step = step * 3 + 5) {
        auto b = std::make_unique<TBufferZipData>(int(step), 16);
        b->Append(data.constData() + at, int(std::min(step, data.size() - at)));
        if (!chain.empty()) {
            // Next and Prev are plain pointers; the vector owns the chunks and must outlive the
            // TestEngine call.
            chain.back()->Next = b.get();
            b->Prev = chain.back().get();
        }
        chain.push_back(std::move(b));
    }
    chain.back()->IsLast = true;
    QString password = "pw";
    QByteArray extracted;
    QBuffer sink(&extracted);
    sink.open(QIODevice::WriteOnly);
    // The chain is passed and the stream argument is null, the reverse of the password request
    // test.
    ASSERT_TRUE(m.zip.TestEngine(password, cs, us, aes, zfh, &sink, chain.front().get(), nullptr, nullptr,
                                 nullptr, ec))
        << ec.BaseError << " " << ec.ExtError << " " << ec.ExceptMsg.toStdString();
    EXPECT_EQ(extracted, plain);
}

// Each scheme has a stream variant and a buffer variant; both deliver the entry's bytes up to its size.
TEST(ZipSelfTest, StreamAndBufferVariantsReadTheSameBytes)
{
    QByteArray data = SampleData(40, 5) + "trailing bytes past the entry";
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    // The first chunk ends at 25, which is no multiple of 16, so the second 16-byte read takes 9
    // bytes from it and 7 from the next. The second chunk also holds the trailing bytes, which
    // must not be delivered.
    TBufferZipData first(25, 16), second(64, 16);
    first.Append(data.constData(), 25);
    second.Append(data.constData() + 25, int(data.size()) - 25);
    first.Next = &second;
    second.Prev = &first;
    second.IsLast = true;
    TBufferBytes header(0, 16);
    TZIPFileDataStreamDecryptor_None fromStream(&header, &stream, 40);
    TZIPFileDataBufferDecryptor_None fromChain(&header, &first, 40);
    EXPECT_EQ(fromStream.XStream, &stream);
    EXPECT_EQ(fromStream.DataBuf, nullptr);
    EXPECT_EQ(fromChain.XStream, nullptr);
    EXPECT_EQ(fromChain.DataBuf, &first);
    for (TZIPFileDataDecryptor *dec : {static_cast<TZIPFileDataDecryptor *>(&fromStream),
                                       static_cast<TZIPFileDataDecryptor *>(&fromChain)}) {
        TBufferBytes out(0, 16);
        TErrorCode ec;
        ASSERT_TRUE(dec->Init({}, ec));
        // Read appends to out. With 40 bytes to deliver, the reads give 16, 16 and 8, then the
        // loop ends.
        while (dec->Read(out, 16) > 0) {
        }
        EXPECT_EQ(out.ToByteArray(), data.left(40));
        EXPECT_EQ(dec->RestSize, 0);
    }
}

// Every check of a decryption header has its own result: one damaged field at a time (the bytes are
// xored with the mask, so each damage is certain whatever the random parts of the header hold).
TEST(ZipSelfTest, EachDamagedDecryptionHeaderFieldHasItsOwnResult)
{
    // The masks turn the written value into the one named: ErdSize 0x90 ^ 0x90 = 0, VSize 0x80 ^
    // 0x83 = 3, and Size 0x0120 ^ 0x0134 = 0x14, so 20 bytes that end inside ErdData. A change in
    // the header layout or in a field length moves these offsets and masks.
    struct Case
    {
        const char *what;
        TZipEncAlgorithm alg;
        // Offsets from the local header include 30 + 9 for the fixed part and the name
        // "entry.bin", which leads to the AES extra field: vendor at 6 and strength at 8 within
        // it.
        bool fromData; // offset counts from the entry data, else from the local header
        int offset;
        QByteArray mask;
        int base;
        int ext;
    } cases[] = {
        {"traditional check byte", zeaTraditionalPKWARE, true, 10, QByteArray::fromHex("01"), 305, 100},
        {"strong Format 2", zeaAES128, true, 22, QByteArray::fromHex("01"), 309, 205},
        {"strong ErdSize 0", zeaAES128, true, 30, QByteArray::fromHex("90"), 304, 210},
        {"strong Reserved1", zeaAES128, true, 176, QByteArray::fromHex("01"), 309, 215},
        {"strong VSize 3", zeaAES128, true, 180, QByteArray::fromHex("83"), 304, 220},
        {"strong VSize short of Size", zeaAES128, true, 180, QByteArray::fromHex("F0"), 304, 225},
        {"strong Size past the header", zeaAES128, true, 18, QByteArray::fromHex("01"), 304, 225},
        {"strong Size cuts a field", zeaAES128, true, 18, QByteArray::fromHex("3401"), 302, 200},
        {"strong AlgID of another length", zeaAES128, true, 24, QByteArray::fromHex("01"), 309, 230},
        {"strong Bitlen of another AlgID", zeaAES256, true, 26, QByteArray::fromHex("8001"), 309, 230},
        {"strong ErdData", zeaAES192, true, 32 + 143, QByteArray::fromHex("5A"), 305, 240},
        {"strong VData", zeaAES256, true, 182, QByteArray::fromHex("5A"), 305, 245},
        {"WinZip verifier", zeaWinZipAES128, true, 8, QByteArray::fromHex("FF"), 305, 310},
        {"WinZip strength 4", zeaWinZipAES128, false, 30 + 9 + 8, QByteArray::fromHex("05"), 309, 1545},
        {"WinZip vendor", zeaWinZipAES128, false, 30 + 9 + 6, QByteArray::fromHex("001D"), 309, 1550},
        {"WinZip AES field ID", zeaWinZipAES256, false, 30 + 9, QByteArray::fromHex("03"), 309, 1550},
    };
    for (const Case &c : cases) {
        MemZip m(c.alg, "pw");
        m.Add(SampleData(5000));
        // The undamaged archive must pass first, so that the failure below can come from the mask
        // alone.
        ASSERT_EQ(m.Test().BaseError, 0) << c.what;
        const int at = (c.fromData ? m.DataStart() : 0) + c.offset;
        for (int i = 0; i < c.mask.size(); ++i)
            m.bytes[at + i] = char(m.bytes[at + i] ^ c.mask[i]);
        const TErrorCode ec = m.Test();
        EXPECT_EQ(ec.BaseError, c.base) << c.what << ": " << ec.ExceptMsg.toStdString();
        EXPECT_EQ(ec.ExtError, c.ext) << c.what;
    }
}
