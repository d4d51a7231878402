/*
 * Checks the directory and end records that close a zip archive, by reading fields at fixed
 * offsets and by passing whole archives to PyZipInfo. Entries are added to an archive in memory
 * first, CurrTotalSize then forecasts the final length, and SaveCentralDir appends the directory,
 * after which the real length has to agree. Further tests split an archive so that the last entry
 * and the ones before it end up in separate streams, each with its own directory. ExtError is
 * compared on success too, because it carries the number of the stage reached.
 */
#include "ZipTestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

// An archive built in memory. Each member takes the address of the one declared before it, so the
// declaration order must stay. The zip object is constructed while the buffer is still closed; the
// constructor body opens it.
struct MemZip
{
    QByteArray bytes;
    QBuffer out{&bytes};
    TCompressZip64 zip{&out};
    MemZip() { out.open(QIODevice::ReadWrite); }

    // The ASSERT here ends only this helper, not the calling test, which carries on after a failed
    // add.
    void Add(const QByteArray &data, const QString &name, uint32_t attr = 0x20)
    {
        // QBuffer wants a pointer to a modifiable array, hence the copy.
        QByteArray copy = data;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        TErrorCode ec;
        ASSERT_TRUE(zip.AddStreamUnicode(&in, name, false, attr, 0x5A2B6A5B, 0, ec)) << ec.BaseError;
    }
};

// Reads a little-endian value at a byte offset. Nothing checks the range, so the caller must keep
// the whole field inside the array.
uint16_t U16(const QByteArray &b, qsizetype at)
{
    return GetLE16(reinterpret_cast<const uint8_t *>(b.constData()) + at);
}
uint32_t U32(const QByteArray &b, qsizetype at)
{
    return GetLE32(reinterpret_cast<const uint8_t *>(b.constData()) + at);
}

// PyZipInfo takes a file name, so the bytes go through a temporary file. It is closed first so
// that buffered data reaches the disk, and the folder disappears on return.
QJsonObject PyCheckBytes(const QByteArray &bytes)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("x.zip"));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    return PyZipInfo(f.fileName());
}

} // namespace

TEST(ZipCentralDir, OneSmallEntryEndsWithThePlainEndRecord)
{
    MemZip m;
    m.Add(SampleData(1000), "one.txt");
    // Both values must be taken before the directory is saved: one is the forecast, the other is
    // the place where the directory will start.
    const int64_t foreseen = m.zip.CurrTotalSize();
    const int64_t dirOffset = m.bytes.size();
    TErrorCode ec;
    ASSERT_TRUE(m.zip.SaveCentralDir(ec));
    EXPECT_EQ(ec.ExtError, 905);
    const QByteArray &b = m.bytes;
    EXPECT_EQ(b.size(), foreseen);
    // Without a comment the end record is the last 22 bytes.
    const qsizetype end = b.size() - 22;
    EXPECT_EQ(U32(b, end), ZipEndSig);
    EXPECT_EQ(U16(b, end + 8), 1);
    EXPECT_EQ(U16(b, end + 10), 1);
    // One directory record is 46 fixed bytes plus the 7 of "one.txt", with no extra field.
    EXPECT_EQ(U32(b, end + 12), uint32_t(46 + 7));
    EXPECT_EQ(U32(b, end + 16), uint32_t(dirOffset));
    EXPECT_EQ(U16(b, end + 20), 0);
}

TEST(ZipCentralDir, CommentEndsTheArchive)
{
    MemZip m;
    m.zip.SetComment(QString::fromUtf8("Komentář k archivu, 37 znaků celkem!!"));
    // The text has 37 characters but would take 40 bytes in UTF-8, so this size shows one byte per
    // character.
    ASSERT_EQ(m.zip.CommentBytes().size(), 37);
    m.Add("x", "x.txt");
    TErrorCode ec;
    ASSERT_TRUE(m.zip.SaveCentralDir(ec));
    EXPECT_EQ(m.bytes.right(37), m.zip.CommentBytes());
    // The comment length is the last two-byte field of the end record, so it sits 37 + 2 bytes
    // before the end.
    EXPECT_EQ(U16(m.bytes, m.bytes.size() - 39), 37);
    EXPECT_EQ(m.bytes.size(), m.zip.CurrTotalSize());
    EXPECT_EQ(m.zip.Comment(), QString::fromUtf8("Komentář k archivu, 37 znaků celkem!!"));
}

TEST(ZipCentralDir, ManyEntriesSwitchToZip64EndRecordsAt65535)
{
    // The count field has 16 bits and its top value, 65535, sends readers to the Zip64 record. So
    // 65534 is the largest count the plain record can state itself.
    for (int count : {65534, 65535}) {
        MemZip m;
        m.zip.SetCentralDirCapacity(count);
        for (int i = 0; i < count; ++i)
            m.Add({}, QString("d/%1").arg(i));
        const int64_t foreseen = m.zip.CurrTotalSize();
        TErrorCode ec;
        ASSERT_TRUE(m.zip.SaveCentralDir(ec));
        const QByteArray &b = m.bytes;
        EXPECT_EQ(b.size(), foreseen) << count;
        const qsizetype end = b.size() - 22;
        const bool z64 = count == 65535;
        EXPECT_EQ(U16(b, end + 8), z64 ? 0xFFFF : count);
        // The Zip64 locator takes the 20 bytes before the plain end record, and the 56-byte Zip64
        // end record comes before that. With 65534 entries this offset falls inside the directory,
        // so the signature must not match.
        EXPECT_EQ(U32(b, end - 20) == Zip64LocatorSig, z64);
        if (z64) {
            const qsizetype rec = end - 20 - 56;
            EXPECT_EQ(U32(b, rec), Zip64EndSig);
            EXPECT_GE(U16(b, rec + 12), 45);
            // The count and the offset below are eight-byte fields; their low halves are enough
            // for values of this size.
            EXPECT_EQ(U32(b, rec + 24), uint32_t(count));
            EXPECT_EQ(U32(b, end - 20 + 8), uint32_t(rec));
            const QJsonObject py = PyCheckBytes(b);
            ASSERT_FALSE(py.contains("error")) << py["error"].toString().toStdString();
            EXPECT_EQ(py["entries"].toArray().size(), count);
        }
    }
}

TEST(ZipCentralDir, DirectoriesAndTagsByIndex)
{
    MemZip m;
    m.Add({}, "folder/", 0x10);
    m.Add("x", "file", 0x20);
    EXPECT_TRUE(m.zip.GetIsDirectory(0));
    EXPECT_FALSE(m.zip.GetIsDirectory(1));
    // Indexes outside the list give a plain answer instead of an error: false here, and removing
    // item 5 below changes nothing.
    EXPECT_FALSE(m.zip.GetIsDirectory(2));
    EXPECT_EQ(m.zip.GetTagFileIndex(0), 0);
    EXPECT_EQ(m.zip.GetTagFileIndex(-1), -1);
    m.zip.RemoveCentralDirItem(5);
    EXPECT_EQ(m.zip.FilesCount(), 2);
    m.zip.RemoveCentralDirItem(0);
    EXPECT_EQ(m.zip.FilesCount(), 1);
    m.zip.UpdateCentralDirRuntimeInfo();
    // Removing an item drops only its directory record. The entry's bytes stay in the stream and
    // still count as data, while the directory shrinks to 46 + 4 bytes for "file".
    EXPECT_EQ(m.zip.CurrDataSize(), m.bytes.size());
    EXPECT_EQ(m.zip.CurrCentralDirSize(), 46 + 4);
}

TEST(ZipCentralDir, MoveLastFileToNewStreamMakesTwoArchives)
{
    MemZip m;
    m.zip.SetComment("split");
    m.Add(SampleData(5000, 1), "a.txt");
    m.Add(SampleData(6000, 2), "b.txt");
    m.Add(SampleData(7000, 3), "c.txt");
    QByteArray second;
    QBuffer secondOut(&second);
    secondOut.open(QIODevice::ReadWrite);
    TErrorCode ec;
    // Afterwards the zip object goes on in the second stream with c.txt alone, and the first
    // stream already has its directory for the other two. The second still needs SaveCentralDir.
    ASSERT_TRUE(m.zip.MoveLastFileToNewStream(&secondOut, ec)) << ec.BaseError;
    EXPECT_EQ(ec.ExtError, 1020);
    EXPECT_EQ(m.zip.FilesCount(), 1);
    // The 22 bytes of the end record are followed by the 5 of "split", so the comment goes along
    // to the new archive.
    EXPECT_EQ(m.zip.CurrTotalSize(), second.size() + m.zip.CurrCentralDirSize() + 22 + 5);
    ASSERT_TRUE(m.zip.SaveCentralDir(ec));
    EXPECT_TRUE(m.zip.TestFileByNo(0, nullptr, ec));

    const QJsonObject first = PyCheckBytes(m.bytes);
    ASSERT_FALSE(first.contains("error")) << first["error"].toString().toStdString();
    EXPECT_EQ(first["entries"].toArray().size(), 2);
    const QJsonObject last = PyCheckBytes(second);
    ASSERT_FALSE(last.contains("error")) << last["error"].toString().toStdString();
    ASSERT_EQ(last["entries"].toArray().size(), 1);
    EXPECT_EQ(last["entries"].toArray()[0].toObject()["name"].toString(), QString("c.txt"));
    EXPECT_EQ(last["entries"].toArray()[0].toObject()["len"].toInt(), 7000);
}

TEST(ZipCentralDir, LeaveOnlyLastFileWritesTheOthersDirectoryElsewhere)
{
    MemZip m;
    m.Add(SampleData(500, 1), "a.txt");
    // The first archive's entries are already in the other stream; its directory goes after them.
    QByteArray firstBytes = m.bytes;
    QBuffer firstOut(&firstBytes);
    firstOut.open(QIODevice::ReadWrite);
    // The directory is written at the current position, so without this seek it would overwrite
    // the entries.
    firstOut.seek(firstBytes.size());
    m.Add(SampleData(600, 2), "b.txt");
    TErrorCode ec;
    ASSERT_TRUE(m.zip.LeaveOnlyLastFile(&firstOut, ec)) << ec.BaseError;
    EXPECT_EQ(ec.ExtError, 1120);
    EXPECT_EQ(m.zip.FilesCount(), 1);
    // The remaining entry now begins its stream, so its offset has to be 0 and no longer the place
    // behind a.txt.
    EXPECT_EQ(m.zip.CentralDir[0]->relOffsetLH64, 0);
    const QJsonObject first = PyCheckBytes(firstBytes);
    ASSERT_FALSE(first.contains("error")) << first["error"].toString().toStdString();
    EXPECT_EQ(first["entries"].toArray().size(), 1);

    MemZip one;
    one.Add("x", "x");
    QByteArray elsewhere;
    QBuffer elsewhereOut(&elsewhere);
    elsewhereOut.open(QIODevice::ReadWrite);
    ASSERT_TRUE(one.zip.LeaveOnlyLastFile(&elsewhereOut, ec));
    // With a single entry there are no others to split off. The call ends at its own stage, 1110,
    // and leaves both the stream and the list empty.
    EXPECT_EQ(ec.ExtError, 1110);
    EXPECT_EQ(one.bytes.size(), 0);
    EXPECT_EQ(one.zip.FilesCount(), 0);
}

TEST(ZipCentralDir, SplittingWithoutEntriesFails)
{
    MemZip m;
    QBuffer other;
    TErrorCode ec;
    EXPECT_FALSE(m.zip.MoveLastFileToNewStream(&other, ec));
    EXPECT_EQ(ec.BaseError, 100);
    EXPECT_EQ(ec.ExtError, 1000);
    EXPECT_FALSE(m.zip.LeaveOnlyLastFile(&other, ec));
    EXPECT_EQ(ec.ExtError, 1100);
}

TEST(ZipCentralDir, FailedDirectoryWriteIsReportedAsWriteError)
{
    MemZip m;
    m.Add("x", "x");
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    TErrorCode ec;
    ASSERT_FALSE(m.zip.LeaveOnlyLastFile(&readOnly, ec));
    EXPECT_EQ(ec.BaseError, 303);
    // Any value from 110500 to 110599 passes, so this test does not depend on the directory stage
    // that failed.
    EXPECT_EQ(ec.ExtError / 100, 1105); // the directory's own stage number in the last two digits
    EXPECT_EQ(ec.ExceptMsg, QString(SStreamWriteError));
}
