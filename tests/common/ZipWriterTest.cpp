/*
 * Checks the archives a ZIP writer produces: header fields byte by byte, clean removal of failed
 * or cancelled entries, ZIP64 records, and chunked deflate. Small cases write into a MemArchive
 * and read fields at fixed offsets through U16, U32 and U64. The ZipWriterTools cases write real
 * files into a temporary folder and have outside programs read them, so writer and reader cannot
 * share the same mistake. They need unzip, Python, 7z and zipdetails on the machine.
 */
#include "ZipTestUtil.h"

#include "CodePage.h"
#include "LimitedSizeMemStream.h"
#include "TaskPool.h"
#include "zip/ZipChunkedDeflate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

// Here Add hands back the result and the error codes instead of asserting, because several tests
// expect the entry to be refused. The member order matters: zip points to out, and out points to
// bytes.
struct MemArchive
{
    QByteArray bytes;
    QBuffer out{&bytes};
    TCompressZip64 zip{&out};
    MemArchive() { out.open(QIODevice::ReadWrite); }

    bool Add(const QByteArray &data, const QString &name, TErrorCode &ec, bool noCompression = false,
             uint32_t attr = 0x20)
    {
        QByteArray copy = data;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        return zip.AddStreamUnicode(&in, name, noCompression, attr, 0x5A2B6A5B, 7, ec);
    }
};

// These readers take an absolute offset and do no range check, so the caller must know that the
// array is long enough.
uint16_t U16(const QByteArray &b, int at)
{
    return GetLE16(reinterpret_cast<const uint8_t *>(b.constData()) + at);
}
uint32_t U32(const QByteArray &b, int at)
{
    return GetLE32(reinterpret_cast<const uint8_t *>(b.constData()) + at);
}
uint64_t U64(const QByteArray &b, int at)
{
    // The low half comes first. The high half is widened before the shift, since shifting a 32-bit
    // value by 32 is undefined.
    return U32(b, at) | (uint64_t(U32(b, at + 4)) << 32);
}

// An input that announces more bytes than it delivers.
class ShortDevice : public QIODevice
{
public:
    ShortDevice(qint64 announced, qint64 delivered) : FAnnounced(announced), FDelivered(delivered)
    {
        // The device opens itself, so a test can pass it to the writer straight away.
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    // The announced length, not the deliverable one; the gap between the two is what the writer
    // has to notice.
    qint64 size() const override { return FAnnounced; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // FPos counts the bytes handed out and does not follow seek. With 4000 deliverable, a
        // request for 16384 gives 4000 and the next one gives 0, an end without an error code.
        const qint64 n = std::min(maxSize, FDelivered - FPos);
        if (n <= 0)
            return 0;
        memset(data, 'x', size_t(n));
        FPos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 FAnnounced, FDelivered, FPos = 0;
};

} // namespace

TEST(ZipWriter, CompressionLevelIsClamped)
{
    // The buffer is never opened: creating the writer and setting the level need no usable output.
    QBuffer b;
    TCompressZip64 zip(&b);
    EXPECT_EQ(zip.CompressionLevel(), 4);
    zip.SetCompressionLevel(-5);
    EXPECT_EQ(zip.CompressionLevel(), 0);
    zip.SetCompressionLevel(12);
    EXPECT_EQ(zip.CompressionLevel(), 9);
}

TEST(ZipWriter, EmptyInputIsStoredWithoutDataOrEncryption)
{
    MemArchive a;
    // Password and scheme are set on purpose, to show that an entry without data ignores them: bit
    // 0 of the flags, the encryption bit, must stay clear.
    a.zip.Password = "secret";
    a.zip.EncAlg = zeaAES256;
    TErrorCode ec;
    ASSERT_TRUE(a.Add({}, "empty.txt", ec));
    EXPECT_EQ(ec.BaseError, 0);
    EXPECT_EQ(ec.ExtError, 700);
    const QByteArray &b = a.bytes;
    // 30 fixed bytes plus the nine letters of "empty.txt": no extra field, no encryption header
    // and no data.
    ASSERT_EQ(b.size(), 30 + 9);
    EXPECT_EQ(U16(b, 4), 41); // UTF-8 name
    // Local header offsets used here and below: 4 version needed, 6 flags, 8 method, 14 CRC, 18
    // compressed size, 22 uncompressed size, 26 name length, 28 extra length. Flag 0x0800 marks a
    // UTF-8 name.
    EXPECT_EQ(U16(b, 6), 0x0800);
    EXPECT_EQ(U16(b, 8), 0);
    EXPECT_EQ(U32(b, 14), 0u);
    EXPECT_EQ(U32(b, 18), 0u);
    EXPECT_EQ(U32(b, 22), 0u);
    EXPECT_EQ(a.zip.CentralDir[0]->TotalFileSize, 39);
    ASSERT_TRUE(a.zip.TestFileByNo(0, nullptr, ec));
    EXPECT_EQ(ec.ExtError, 1650);
}

TEST(ZipWriter, LevelZeroOrNoCompressionStores)
{
    for (int variant = 0; variant < 2; ++variant) {
        MemArchive a;
        // Variant 0 stores because of the level; variant 1 keeps level 9 and stores because of the
        // argument to Add.
        a.zip.SetCompressionLevel(variant == 0 ? 0 : 9);
        TErrorCode ec;
        ASSERT_TRUE(a.Add(SampleData(5000), "a.bin", ec, variant == 1));
        EXPECT_EQ(U16(a.bytes, 8), 0);
        // Equal to the input size, so nothing was deflated and nothing was added.
        EXPECT_EQ(a.zip.CentralDir[0]->compSize64, 5000);
        EXPECT_TRUE(a.zip.TestFileByNo(0, nullptr, ec)) << ec.BaseError;
    }
}

TEST(ZipWriter, BackslashNamesShareFolderParts)
{
    MemArchive a;
    TErrorCode ec;
    ASSERT_TRUE(a.Add("1", "dir\\sub\\file.txt", ec));
    ASSERT_TRUE(a.Add("2", "dir\\sub\\other.txt", ec));
    // The archive holds forward slashes, while GetFullFileName gives the backslashes back. The 16
    // bytes at offset 30 are the whole name.
    EXPECT_EQ(a.bytes.mid(30, 16), QByteArray("dir/sub/file.txt"));
    // Both entries lie in the same folder, so they must refer to one shared path and not to two
    // equal copies.
    EXPECT_EQ(a.zip.CentralDir[0]->FPathID, a.zip.CentralDir[1]->FPathID);
    EXPECT_EQ(a.zip.CentralDir[0]->GetFullFileName(), QString("dir\\sub\\file.txt"));
    EXPECT_EQ(a.zip.CentralDir[1]->FullFileNameBytes(), QByteArray("dir/sub/other.txt"));
}

TEST(ZipWriter, Zip64AlwaysOnSmallInput)
{
    MemArchive a;
    a.zip.Z64ModeAlways = true;
    TErrorCode ec;
    const QByteArray data = SampleData(3000);
    ASSERT_TRUE(a.Add(data, "z.bin", ec));
    // A reference, not a copy: it also shows the bytes that SaveCentralDir appends further down.
    const QByteArray &b = a.bytes;
    EXPECT_EQ(U16(b, 4), 45);
    // 0xFFFFFFFF in a 32-bit field says that the real value is in the ZIP64 extra field.
    EXPECT_EQ(U32(b, 18), 0xFFFFFFFFu);
    EXPECT_EQ(U32(b, 22), 0xFFFFFFFFu);
    // 4 bytes of ID and length plus two 8-byte sizes make 20. The name "z.bin" has five letters,
    // so the field starts at 30 + 5, with the uncompressed size at +4 and the compressed size at
    // +12.
    EXPECT_EQ(U16(b, 28), 20);
    EXPECT_EQ(U16(b, 30 + 5), 0x0001);
    EXPECT_EQ(U64(b, 30 + 5 + 4), 3000u);
    EXPECT_EQ(int64_t(U64(b, 30 + 5 + 12)), a.zip.CentralDir[0]->compSize64);
    const TZipCentralDir &c = a.zip.CentralDir[0]->ZCD;
    EXPECT_EQ(c.compSize, 0xFFFFFFFFu);
    EXPECT_EQ(c.unCompSize, 0xFFFFFFFFu);
    EXPECT_EQ(c.relOffsetLH, 0xFFFFFFFFu);
    // The central record also carries the 8-byte header offset: 4 + 3 * 8 = 28.
    EXPECT_EQ(a.zip.CentralDir[0]->CentralExtraSize(), 28);
    ASSERT_TRUE(a.zip.SaveCentralDir(ec));
    // Small archive: still the plain end record only.
    EXPECT_EQ(U32(b, b.size() - 22), ZipEndSig);
    // These bytes are the signature of the ZIP64 end record, which must be absent even though the
    // entry itself uses ZIP64 sizes.
    EXPECT_EQ(b.indexOf(QByteArray::fromHex("504b0606")), -1);
    EXPECT_TRUE(a.zip.TestFileByNo(0, nullptr, ec));
}

TEST(ZipWriter, ShortInputFailsAndCutsBack)
{
    MemArchive a;
    TErrorCode ec;
    // A good entry goes in first, so that cutting back has something to preserve; on an empty
    // archive, clearing the whole output would pass as well.
    ASSERT_TRUE(a.Add("first", "first.txt", ec));
    const qint64 sizeBefore = a.bytes.size();
    ShortDevice in(10000, 4000);
    EXPECT_FALSE(a.zip.AddStreamUnicode(&in, "short.bin", false, 0, 0, 0, ec));
    EXPECT_EQ(ec.BaseError, 302);
    // The count actually read comes first, the announced one second.
    EXPECT_EQ(ec.DbgError, QString("4000 <> 10000"));
    EXPECT_EQ(a.bytes.size(), sizeBefore);
    // The position must return too, or the next entry would be written behind a gap.
    EXPECT_EQ(a.out.pos(), sizeBefore);
    EXPECT_EQ(a.zip.FilesCount(), 1);
}

TEST(ZipWriter, CancelInProgressFailsAndCutsBack)
{
    // Stored and deflated entries both have to honour the cancel flag and leave nothing behind.
    for (bool store : {false, true}) {
        MemArchive a;
        TErrorCode ec;
        a.zip.OnFileProgress = [](TProgressPhase phase, int64_t, bool &cancel) {
            if (phase == ppFileProcess)
                cancel = true;
        };
        EXPECT_FALSE(a.Add(SampleData(100000), "c.bin", ec, store));
        EXPECT_EQ(ec.BaseError, 200);
        EXPECT_EQ(a.bytes.size(), 0);
        EXPECT_EQ(a.zip.FilesCount(), 0);
    }
}

// The writer's output may be the spilling memory stream too: a failed entry is cut back from it, and
// the last entry can be moved into another one.
TEST(ZipWriter, SpillingStreamOutputIsCutBackAndSplit)
{
    QTemporaryDir dir;
    // Two stored entries of 20000 bytes exceed the 4096-byte limit, so the stream has to move to
    // its temporary file; the assertion on TempFileName makes sure that the test really covers
    // that state.
    TLimitedSizeMemStream out(4096, dir.filePath("out"), 4, ".tmp");
    TLimitedSizeMemStream moved(4096, dir.filePath("moved"), 4, ".tmp");
    TCompressZip64 zip(&out);
    zip.SetCompressionLevel(9);
    TErrorCode ec;
    for (int i = 0; i < 2; ++i) {
        QByteArray data = SampleData(20000, unsigned(i + 1));
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        ASSERT_TRUE(zip.AddStreamUnicode(&in, QString("f%1.bin").arg(i), true, 0x20, 0x5A2B6A5B, i, ec));
    }
    ASSERT_FALSE(out.TempFileName().isEmpty());
    const qint64 sizeBefore = out.size();
    // Cancelled once part of the entry has reached the stream.
    int reports = 0;
    zip.OnFileProgress = [&](TProgressPhase phase, int64_t, bool &cancel) {
        // The flag is true at the second processing report alone. The counter goes on past 2, so
        // the callback left in place cancels nothing later.
        cancel = phase == ppFileProcess && ++reports == 2;
    };
    // 3 MiB, stored, is large enough to give a second report, by which time part of the entry is
    // in the stream.
    QByteArray data = SampleData(3 << 20, 9);
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    EXPECT_FALSE(zip.AddStreamUnicode(&in, "cancelled.bin", true, 0x20, 0x5A2B6A5B, 2, ec));
    EXPECT_EQ(ec.BaseError, 200);
    EXPECT_EQ(out.size(), sizeBefore);
    EXPECT_EQ(out.pos(), sizeBefore);

    // From here the writer works on moved: entry 0, CurrTotalSize and SaveCentralDir all refer to
    // the new stream. SaveCentralDir is called once, yet both streams must read as complete
    // archives, so the move itself has to finish the old one.
    ASSERT_TRUE(zip.MoveLastFileToNewStream(&moved, ec)) << ec.BaseError << " " << ec.ExceptMsg.toStdString();
    ASSERT_TRUE(zip.SaveCentralDir(ec));
    EXPECT_TRUE(zip.TestFileByNo(0, nullptr, ec)) << ec.BaseError;
    EXPECT_EQ(moved.size(), zip.CurrTotalSize());
    for (TLimitedSizeMemStream *s : {&out, &moved}) {
        // Writing leaves the position at the end, and readAll starts from the current position.
        s->seek(0);
        const QByteArray archive = s->readAll();
        QFile f(dir.filePath("check.zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(archive);
        f.close();
        const QJsonObject py = PyZipInfo(f.fileName());
        ASSERT_FALSE(py.contains("error")) << py["error"].toString().toStdString();
        EXPECT_EQ(py["entries"].toArray().size(), 1);
        // Python's testzip returns the name of the first bad entry, or None, which arrives as JSON
        // null.
        EXPECT_TRUE(py["testzip"].isNull());
    }
}

TEST(ZipWriter, ProgressReportsPhasesAndSizes)
{
    MemArchive a;
    QList<QPair<int, int64_t>> seen;
    a.zip.OnFileProgress = [&](TProgressPhase phase, int64_t size, bool &) {
        seen.append({int(phase), size});
    };
    TErrorCode ec;
    ASSERT_TRUE(a.Add(SampleData(3 << 20), "p.bin", ec));
    // An assertion and not an expectation, because the list is indexed below.
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.first(), qMakePair(int(ppFileStart), int64_t(0)));
    // The end report carries the whole input size, 3 << 20 = 3145728, not the compressed one.
    EXPECT_EQ(seen.last(), qMakePair(int(ppFileEnd), int64_t(3 << 20)));
    EXPECT_EQ(seen[1].first, int(ppFileProcess));
}

TEST(ZipWriter, UnwritableOutputFailsWithWriteStage)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    // A read-only buffer refuses writes, which makes the first output step fail while the input
    // stays good.
    out.open(QIODevice::ReadOnly);
    TCompressZip64 zip(&out);
    QByteArray data = "abc";
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    TErrorCode ec;
    EXPECT_FALSE(zip.AddStreamUnicode(&in, "x", false, 0, 0, 0, ec));
    EXPECT_EQ(ec.BaseError, 303);
    EXPECT_EQ(ec.ExceptMsg, QString(SStreamWriteError));
    EXPECT_EQ(zip.FilesCount(), 0);
}

TEST(ZipWriter, AnsiNameThatCannotBeConvertedIsRefused)
{
    MemArchive a;
    QByteArray data = "abc";
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    TErrorCode ec;
    // The Japanese letters have no place in the ANSI code page used here. The name must be refused
    // before any byte is written, not stored with substitute characters.
    EXPECT_FALSE(a.zip.AddStreamAnsi(&in, QString::fromUtf8("名前.txt"), false, 0, 0, 0, ec));
    EXPECT_NE(ec.BaseError, 0);
    EXPECT_EQ(a.bytes.size(), 0);
    // Rewound so that the second try gets all three bytes, whether or not the refused one read
    // any.
    in.seek(0);
    ASSERT_TRUE(a.zip.AddStreamAnsi(&in, QString::fromUtf8("Žluťoučký.txt"), false, 0, 0, 0, ec));
    EXPECT_EQ(U16(a.bytes, 4), 20);
    // No UTF-8 flag, and version 20 instead of 41: the name is stored in the code page and must
    // still come back letter for letter.
    EXPECT_EQ(U16(a.bytes, 6), 0);
    EXPECT_EQ(a.zip.CentralDir[0]->GetFullFileName(), QString::fromUtf8("Žluťoučký.txt"));
}

TEST(ZipWriter, PreCompressedChunksMakeAValidEntry)
{
    const QByteArray plain = SampleData(70000, 5);
    // Split the plain data into three stored chunks.
    TBufferZipData c1(30000, 1024), c2(30000, 1024), c3(30000, 1024);
    c1.Append(plain.constData(), 30000);
    c2.Append(plain.constData() + 30000, 30000);
    c3.Append(plain.constData() + 60000, 10000);
    // The chunks are read in the order of the Next links, and IsLast ends the chain. c3 has room
    // for 30000 bytes but holds 10000, so the fill count matters, not the capacity.
    c1.Next = &c2;
    c2.Next = &c3;
    c3.IsLast = true;
    // The three sizes add up to 70000, the total passed to the call below.
    c1.UncompSize = c2.UncompSize = 30000;
    c3.UncompSize = 10000;
    const uint32_t crc = ZipCrc32(0, reinterpret_cast<const uint8_t *>(plain.constData()), plain.size());
    MemArchive a;
    TErrorCode ec;
    // The call takes the running CRC before its final inversion, hence ~crc. Passing crc itself
    // would store a wrong checksum, and the self-test below would fail.
    ASSERT_TRUE(a.zip.AddPreCompressedMemUnicode(&c1, "pre.bin", ~crc, plain.size(), false, false, zeaNone,
                                                 0x20, 0x5A2B6A5B, 3, ec));
    EXPECT_EQ(ec.ExtError, 860);
    EXPECT_EQ(a.zip.GetTagFileIndex(0), 3);
    ASSERT_TRUE(a.zip.TestFileByNo(0, nullptr, ec)) << ec.BaseError << " " << ec.ExtError;

    // A fill count larger than the buffer must be refused, not followed past the end of the
    // memory. The message is compared with SizeX() and not with 30000, so it does not depend on
    // how the buffer rounds its capacity.
    c2.Count = 40000; // beyond its capacity
    EXPECT_FALSE(a.zip.AddPreCompressedMemUnicode(&c1, "bad.bin", ~crc, plain.size(), false, false, zeaNone,
                                                  0, 0, 0, ec));
    EXPECT_EQ(ec.BaseError, 321);
    EXPECT_EQ(ec.DbgError, QString("40000 > %1").arg(c2.SizeX()));
}

TEST(ZipWriter, DosFileAgeIsClampedTo1980)
{
    // The DOS date has no years before 1980, so 1970 becomes 1 January 1980: (1 << 5) | 1 = 33 in
    // the high word and time 0 in the low one.
    EXPECT_EQ(DateTimeToDosFileAge(QDateTime(QDate(1970, 1, 1), QTime(0, 0))),
              (uint32_t((0 << 9) | (1 << 5) | 1) << 16));
    // The date is in the high word, with the year counted from 1980, here 44. The time is in the
    // low word, with seconds in steps of two, so 31 becomes 15 and the odd second is lost.
    const uint32_t age = DateTimeToDosFileAge(QDateTime(QDate(2024, 5, 17), QTime(13, 45, 31)));
    EXPECT_EQ(age >> 16, uint32_t(((2024 - 1980) << 9) | (5 << 5) | 17));
    EXPECT_EQ(age & 0xFFFF, uint32_t((13 << 11) | (45 << 5) | 15));
}

// Outside tools judge archives the writer made ---------------------------------------------------------

class ZipWriterTools : public ::testing::Test
{
protected:
    // The test framework creates a new fixture object for each test, so each gets its own folder,
    // removed when the object is destroyed.
    QTemporaryDir dir;
    QString Path(const QString &name) const { return dir.filePath(name); }
};

TEST_F(ZipWriterTools, UpdateGeneratorArchivePassesUnzipPythonAndZipdetails)
{
    const QString comment = "Created by QX VareVodeved Orareru 1.2.3.4";
    const QByteArray data = SampleData(300000, 9);
    // The accented letters call for a UTF-8 name, which the flag 0x800 and version 41 below
    // confirm; the backslash must reach Python as a forward slash.
    const QString name = QString::fromUtf8("Přehled\\zpráva.txt");
    bool ok = false;
    const TErrorCode ec =
        WriteArchive(Path("a.zip"), {{name, data}}, {zeaNone, {}, false, 9, false, comment}, &ok);
    ASSERT_TRUE(ok) << ec.BaseError << " " << ec.ExtError;

    const ToolResult unzip = RunTool("unzip", {"-t", Path("a.zip")});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.out.constData();

    const QJsonObject py = PyZipInfo(Path("a.zip"));
    ASSERT_FALSE(py.contains("error")) << py["error"].toString().toStdString();
    EXPECT_TRUE(py["testzip"].isNull());
    EXPECT_EQ(py["comment"].toString(), comment);
    const QJsonObject e = py["entries"].toArray()[0].toObject();
    EXPECT_EQ(e["name"].toString(), QString::fromUtf8("Přehled/zpráva.txt"));
    EXPECT_EQ(e["method"].toInt(), 8);
    EXPECT_EQ(e["len"].toInt(), data.size());
    // JSON numbers are doubles, and a CRC may exceed the range of int, where toInt would give 0;
    // the double holds all 32 bits exactly.
    EXPECT_EQ(uint32_t(e["crc_data"].toDouble()),
              ZipCrc32(0, reinterpret_cast<const uint8_t *>(data.constData()), data.size()));
    EXPECT_EQ(e["flags"].toInt(), 0x800);
    EXPECT_EQ(e["extract"].toInt(), 41);

    const ToolResult zd = RunTool("zipdetails", {Path("a.zip")});
    EXPECT_EQ(zd.exitCode, 0) << zd.out.constData();
    EXPECT_TRUE(zd.out.contains("Language Encoding")) << zd.out.constData();
    // The text is searched as well, so a complaint printed along with exit code 0 is still
    // noticed.
    EXPECT_FALSE(zd.out.contains("Error")) << zd.out.constData();
}

struct ToolCase
{
    const char *label;
    bool z64;
    bool store;
    int entries;
};

// Lets the test framework print the label instead of the raw bytes of the struct. It has to be in
// the same namespace as ToolCase to be found.
void PrintTo(const ToolCase &c, std::ostream *os)
{
    *os << c.label;
}

// The base already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ZipWriterToolCases : public ZipWriterTools, public ::testing::WithParamInterface<ToolCase>
{
};

TEST_P(ZipWriterToolCases, ArchiveIsReadByPythonAndUnzip)
{
    const ToolCase &c = GetParam();
    QList<QPair<QString, QByteArray>> entries;
    // The sizes are 0, 1017, 4017, 9000, 16017 and 25017, so an empty entry is part of every
    // variant. The index is the seed as well, which gives each entry its own data.
    for (int i = 0; i < c.entries; ++i)
        entries.append({QString("dir\\f%1.bin").arg(i), SampleData(1000 * i * i + (i % 3 == 0 ? 0 : 17), i)});
    bool ok = false;
    ArchiveOptions o;
    o.z64Always = c.z64;
    o.noCompression = c.store;
    o.comment = QString::fromUtf8("Komentář");
    WriteArchive(Path("t.zip"), entries, o, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(RunTool("unzip", {"-t", Path("t.zip")}).exitCode, 0);
    const QJsonObject py = PyZipInfo(Path("t.zip"));
    ASSERT_FALSE(py.contains("error")) << py["error"].toString().toStdString();
    EXPECT_TRUE(py["testzip"].isNull());
    // The Python script decodes the comment as Latin-1, one character per byte, so toLatin1
    // restores the raw bytes for comparison with the ANSI form.
    EXPECT_EQ(py["comment"].toString().toLatin1(), codepage::ToAnsi(o.comment));
    const QJsonArray arr = py["entries"].toArray();
    ASSERT_EQ(arr.size(), c.entries);
    for (int i = 0; i < c.entries; ++i) {
        const QJsonObject e = arr[i].toObject();
        EXPECT_EQ(e["len"].toInt(), entries[i].second.size());
        EXPECT_EQ(e["name"].toString(), QString("dir/f%1.bin").arg(i));
        if (c.z64) {
            // Hex of the central extra field: ID 0x0001, then length 0x0018 = 24, that is three
            // 8-byte values: both sizes and the offset.
            EXPECT_TRUE(e["extra"].toString().startsWith("01001800")) << e["extra"].toString().toStdString();
        }
        EXPECT_EQ(e["attr"].toInt(), 0x20);
    }
    EXPECT_EQ(RunTool("7z", {"t", Path("t.zip")}).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, ZipWriterToolCases,
                         ::testing::Values(ToolCase{"deflate", false, false, 6},
                                           ToolCase{"stored", false, true, 6},
                                           ToolCase{"deflateZ64", true, false, 6},
                                           ToolCase{"storedZ64", true, true, 6}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(ZipWriterTools, EntryBeyondFourGiBUsesZip64RecordsEverywhere)
{
    // The archive starts past 4 GiB in a sparse file: offsets need ZIP64 records, the data is small.
    QFile f(Path("far.zip"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 start = (qint64(1) << 32) + 100;
    // Resizing extends the file without writing 4 GiB, and the seek makes the writer start at the
    // far end. The offset, 2^32 + 100, no longer fits 32 bits.
    ASSERT_TRUE(f.resize(start));
    ASSERT_TRUE(f.seek(start));
    TCompressZip64 zip(&f);
    zip.SetCompressionLevel(9);
    QByteArray data = SampleData(5000);
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    TErrorCode ec;
    ASSERT_TRUE(zip.AddStreamUnicode(&in, "far.txt", false, 0x20, 0x5A2B6A5B, 0, ec));
    EXPECT_EQ(zip.CentralDir[0]->ZCD.extractVersion, 45);
    EXPECT_EQ(zip.CentralDir[0]->ZCD.relOffsetLH, 0xFFFFFFFFu);
    // Taken before the directory is written: the forecast has to include the directory and the end
    // records, and must match the file size to the byte.
    const int64_t foreseen = zip.CurrTotalSize();
    ASSERT_TRUE(zip.SaveCentralDir(ec));
    EXPECT_EQ(f.size(), foreseen);
    ASSERT_TRUE(zip.TestFileByNo(0, nullptr, ec));
    // Closed first, so that everything is flushed before another process reads the file.
    f.close();
    const QJsonObject py = PyZipInfo(Path("far.zip"));
    ASSERT_FALSE(py.contains("error")) << py["error"].toString().toStdString();
    const QJsonObject e = py["entries"].toArray()[0].toObject();
    // The offset is beyond int, so it is read as a double, which is exact for whole numbers up to
    // 2^53.
    EXPECT_EQ(qint64(e["offset"].toDouble()), start);
    EXPECT_EQ(e["len"].toInt(), 5000);
    EXPECT_TRUE(py["testzip"].isNull());
}

// Large inputs are deflated in chunks on several threads; the joined stream must read as one.
TEST_F(ZipWriterTools, LargeInputsDeflatedInChunksReadBackWhole)
{
    // 4 MiB is 4194304 bytes, and the second size is 9449529, so that one does not end on a round
    // boundary.
    const int sizes[] = {4 << 20, (9 << 20) + 12345};
    QList<QPair<QString, QByteArray>> entries;
    for (int size : sizes)
        entries.append({QString("big%1.bin").arg(size), SampleData(size, unsigned(size))});
    bool ok = false;
    const TErrorCode ec = WriteArchive(Path("big.zip"), entries, {}, &ok);
    ASSERT_TRUE(ok) << ec.BaseError << " " << ec.ExtError;
    EXPECT_EQ(RunTool("unzip", {"-t", Path("big.zip")}).exitCode, 0);
    const QJsonObject py = PyZipInfo(Path("big.zip"));
    ASSERT_FALSE(py.contains("error")) << py["error"].toString().toStdString();
    EXPECT_TRUE(py["testzip"].isNull());
    for (int i = 0; i < 2; ++i) {
        const QJsonObject e = py["entries"].toArray()[i].toObject();
        EXPECT_EQ(e["len"].toInt(), sizes[i]);
        EXPECT_EQ(uint32_t(e["crc_data"].toDouble()),
                  ZipCrc32(0, reinterpret_cast<const uint8_t *>(entries[i].second.constData()), sizes[i]));
    }
    // The same input gives the same bytes again, and close to what one stream would give.
    QFile first(Path("big.zip"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = first.readAll();
    WriteArchive(Path("again.zip"), entries, {}, &ok);
    QFile again(Path("again.zip"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Equal bytes are possible because WriteArchive gives every entry the same fixed time value; a
    // clock reading in the headers would break this comparison.
    EXPECT_EQ(again.readAll(), firstBytes);
}

// Sizes at the edges of the two deflate paths: read whole up to the limit, in chunks beyond it (a last
// chunk of one byte, several chunks, a chunk that ends exactly at the end). The bytes must not depend on
// the number of threads that deflate the chunks, and every entry must read back whole.
TEST_F(ZipWriterTools, ChunkAndWholeReadLimitsGiveTheSameBytesForAnyNumberOfThreads)
{
    constexpr int chunk = TDeflateChunk::ChunkSize;
    constexpr int whole = int(TCompressZip64::WholeDeflateMax);
    // Taken from the writer's own constants, so the edge cases follow if a limit changes. whole +
    // 1 is the smallest size meant for the chunked path.
    const int sizes[] = {1,     chunk - 1, chunk,         chunk + 1, whole - 1,
                         whole, whole + 1, 3 * chunk + 7, 5 * chunk};
    // Expectations are used inside because the lambda returns the bytes, and a fatal assertion can
    // only stand in a function returning void.
    const auto write = [&](TTaskPool *pool) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::ReadWrite);
        TCompressZip64 zip(&out);
        // Set before the first entry is added. A null pool is a valid choice too, and must give
        // the same bytes.
        zip.DeflatePool = pool;
        zip.EncAlg = zeaNone;
        zip.SetCompressionLevel(9);
        for (int size : sizes) {
            QByteArray data = SampleData(size, unsigned(size));
            QBuffer in(&data);
            in.open(QIODevice::ReadOnly);
            TErrorCode ec;
            EXPECT_TRUE(
                zip.AddStreamUnicode(&in, QString("e%1.bin").arg(size), false, 0x20, 0x5A2B6A5B, 0, ec))
                << size << ": " << ec.BaseError << " " << ec.ExtError;
        }
        TErrorCode ec;
        EXPECT_TRUE(zip.SaveCentralDir(ec));
        for (int i = 0; i < zip.FilesCount(); ++i)
            EXPECT_TRUE(zip.TestFileByNo(i, nullptr, ec)) << i;
        return bytes;
    };
    TTaskPool one(1), eight(8);
    // The single-thread result is the reference. Chunks may finish in any order on eight threads,
    // but they have to be joined in input order.
    const QByteArray sequential = write(&one);
    EXPECT_EQ(write(&eight), sequential);
    EXPECT_EQ(write(nullptr), sequential);

    QFile f(Path("limits.zip"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sequential);
    f.close();
    // One file is enough for the outside tools, since the other two results were just compared
    // with it.
    EXPECT_EQ(RunTool("unzip", {"-t", Path("limits.zip")}).exitCode, 0);
    const QJsonObject py = PyZipInfo(Path("limits.zip"));
    ASSERT_FALSE(py.contains("error")) << py["error"].toString().toStdString();
    EXPECT_TRUE(py["testzip"].isNull());
    const QJsonArray entries = py["entries"].toArray();
    ASSERT_EQ(entries.size(), int(std::size(sizes)));
    for (int i = 0; i < entries.size(); ++i) {
        // The size is also the seed, so the input can be made again here instead of being kept.
        const QByteArray data = SampleData(sizes[i], unsigned(sizes[i]));
        EXPECT_EQ(entries[i].toObject()["len"].toInt(), sizes[i]);
        EXPECT_EQ(uint32_t(entries[i].toObject()["crc_data"].toDouble()),
                  ZipCrc32(0, reinterpret_cast<const uint8_t *>(data.constData()), data.size()));
    }
}

TEST(ZipWriter, CancelWhileDeflatingInChunks)
{
    // Cancels at the first report and again at the sixth, when work is well under way. The second
    // case relies on 12 MiB giving at least six processing reports; with fewer, the entry would
    // succeed and the test would fail.
    for (int cancelAt : {1, 6}) {
        MemArchive a;
        int calls = 0;
        a.zip.OnFileProgress = [&](TProgressPhase phase, int64_t, bool &cancel) {
            if (phase == ppFileProcess && ++calls == cancelAt)
                cancel = true;
        };
        TErrorCode ec;
        EXPECT_FALSE(a.Add(SampleData(12 << 20), "c.bin", ec));
        EXPECT_EQ(ec.BaseError, 200);
        // Chunks already deflated or written must leave no trace in the output.
        EXPECT_EQ(a.bytes.size(), 0);
    }
}
