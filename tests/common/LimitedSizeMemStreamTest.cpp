/*
 * Tests a stream that holds its data in memory until a write or resize would bring it to a size
 * limit, then moves everything to a numbered temporary file. The tests watch TempFileName, which
 * stays empty while the data is in memory, and look at the directory for files created, skipped
 * and deleted.
 */
#include "LimitedSizeMemStream.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Each byte shows its position: offset 9 is "j" and offset 12 is "m".
QByteArray Bytes(int n, char base = 'a')
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(base + i % 26);
    return b;
}

class LimitedSizeMemStreamTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Prefix() const { return dir.filePath("spill"); }
    // The number is padded with zeros to eight digits, as in spill00000001.tmp.
    QString Numbered(int n) const { return Prefix() + QString("%1").arg(n, 8, 10, QChar('0')) + ".tmp"; }
};
} // namespace

TEST_F(LimitedSizeMemStreamTest, MovesToAFileWhenAWriteWouldReachTheLimit)
{
    QString spilled;
    {
        TLimitedSizeMemStream s(100, Prefix(), 8, ".tmp");
        ASSERT_EQ(s.write(Bytes(99)), 99);
        EXPECT_TRUE(s.TempFileName().isEmpty());
        // 99 bytes stay below the limit of 100; this one reaches it and causes the move.
        ASSERT_EQ(s.write("!", 1), 1);
        EXPECT_EQ(s.TempFileName(), Numbered(1));
        spilled = s.TempFileName();
        EXPECT_EQ(QFileInfo(spilled).size(), 100);
        struct stat st;
        ASSERT_EQ(stat(QFile::encodeName(spilled).constData(), &st), 0);
        // Only the owner may read or write the spilled data.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(s.size(), 100);
        ASSERT_TRUE(s.seek(0));
        EXPECT_EQ(s.readAll(), Bytes(99) + "!");
        // Writing in the middle keeps working in the file.
        ASSERT_TRUE(s.seek(10));
        ASSERT_EQ(s.write("XY", 2), 2);
        EXPECT_EQ(s.pos(), 12);
        s.seek(9);
        // Reads offsets 9 to 12, where the two new bytes lie between untouched ones.
        EXPECT_EQ(s.read(4), QByteArray("jXYm"));
    }
    EXPECT_FALSE(QFileInfo::exists(spilled));
}

TEST_F(LimitedSizeMemStreamTest, SettingTheSizeToTheLimitMoves)
{
    TLimitedSizeMemStream below(100, Prefix(), 8, ".tmp");
    ASSERT_TRUE(below.SetSize(99));
    EXPECT_TRUE(below.TempFileName().isEmpty());
    EXPECT_EQ(below.size(), 99);
    TLimitedSizeMemStream at(100, Prefix(), 8, ".tmp");
    at.write("abc");
    ASSERT_TRUE(at.SetSize(100));
    EXPECT_FALSE(at.TempFileName().isEmpty());
    EXPECT_EQ(at.size(), 100);
    // Growing keeps the position; shrinking below it pulls it back to the new end.
    EXPECT_EQ(at.pos(), 3);
    ASSERT_TRUE(at.SetSize(2));
    EXPECT_EQ(at.pos(), 2);
    at.seek(0);
    EXPECT_EQ(at.readAll(), QByteArray("ab"));
}

TEST_F(LimitedSizeMemStreamTest, TakenNamesAreSkippedAndOnlyItsOwnFileIsDeleted)
{
    QFile taken(Numbered(1));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep");
    taken.close();
    // A directory occupies a name just as a file does.
    ASSERT_TRUE(QDir().mkdir(Numbered(2)));
    {
        TLimitedSizeMemStream s(10, Prefix(), 8, ".tmp");
        ASSERT_EQ(s.write(Bytes(20)), 20);
        EXPECT_EQ(s.TempFileName(), Numbered(3));
    }
    EXPECT_FALSE(QFileInfo::exists(Numbered(3)));
    EXPECT_TRUE(QFileInfo(Numbered(1)).isFile());
    EXPECT_TRUE(QFileInfo(Numbered(2)).isDir());
}

TEST_F(LimitedSizeMemStreamTest, NoFreeNameKeepsTheDataInMemory)
{
    // With one digit the names end at 9, so all are taken.
    for (int i = 1; i <= 9; ++i) {
        QFile f(Prefix() + QString::number(i) + ".tmp");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TLimitedSizeMemStream s(10, Prefix(), 1, ".tmp");
    ASSERT_EQ(s.write(Bytes(5)), 5);
    // A failed move writes nothing, and the earlier five bytes remain readable.
    EXPECT_EQ(s.write(Bytes(10)), -1);
    EXPECT_EQ(s.errorString(), QString("Stream write error"));
    EXPECT_TRUE(s.TempFileName().isEmpty());
    s.seek(0);
    EXPECT_EQ(s.readAll(), Bytes(5));

    TLimitedSizeMemStream noPrefix(10, "", 8, ".tmp");
    EXPECT_EQ(noPrefix.write(Bytes(10)), -1);
    TLimitedSizeMemStream noDigits(10, Prefix(), 0, ".tmp");
    EXPECT_FALSE(noDigits.SetSize(10));
}

TEST_F(LimitedSizeMemStreamTest, SeekingPastTheEndAndWritingFillsWithZeros)
{
    TLimitedSizeMemStream s(1000, Prefix(), 8, ".tmp");
    // Reserving capacity must not change the size or cause a move.
    s.GrowCapacityTo(500);
    ASSERT_TRUE(s.seek(4));
    s.write("z", 1);
    s.seek(0);
    EXPECT_EQ(s.readAll(), QByteArray("\0\0\0\0z", 5));
    EXPECT_TRUE(s.TempFileName().isEmpty());
}
