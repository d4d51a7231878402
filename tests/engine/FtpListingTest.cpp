/*
 * Checks how single lines of MLSD and LIST listings become entries, which names are usable, and
 * how a raw listing is split into lines. The two parsers share one kind of table row: a fixture
 * parses the line of the row, and ExpectEntry compares the outcome with the rest of it. For a line
 * that must be refused only the refusal is compared, so the other columns of such a row have no
 * effect.
 */
#include "ftp/FtpListing.h"

#include <gtest/gtest.h>

namespace {

struct TListCase
{
    // Read as UTF-8, like Name, so rows may hold letters outside ASCII.
    const char *Line;
    bool Accepted;
    const char *Name;
    bool IsFolder;
    // The value -1 stands for a line that gives no size, which keeps it apart from an empty file
    // with size 0.
    qint64 Size;
    const char *Modified; // ISO form in UTC, "" for none
};

// Lets GoogleTest show the listing line itself when a row fails, which is the quickest way to find
// it in the table.
std::ostream &operator<<(std::ostream &AOut, const TListCase &ACase)
{
    return AOut << ACase.Line;
}

void ExpectEntry(const TListCase &ACase, bool AAccepted, const TFTPListEntry &AEntry)
{
    // A wrong verdict ends the comparison here, because the fields of an entry mean little when
    // the line should have been treated the other way.
    ASSERT_EQ(ACase.Accepted, AAccepted);
    if (!AAccepted)
        return;
    EXPECT_EQ(QString::fromUtf8(ACase.Name), AEntry.Name);
    EXPECT_EQ(ACase.IsFolder, AEntry.IsFolder);
    EXPECT_EQ(ACase.Size, AEntry.Size);
    // An empty text demands an invalid time, so a parser that filled in a default date would fail.
    if (*ACase.Modified == '\0') {
        EXPECT_FALSE(AEntry.Modified.isValid());
    } else {
        // Compared in UTC, so the time zone of the machine does not matter, and with milliseconds:
        // the fraction ".5" in a line has to come out as ".500Z".
        EXPECT_EQ(QString::fromLatin1(ACase.Modified), AEntry.Modified.toUTC().toString(Qt::ISODateWithMs));
    }
}

class MlsdLine : public ::testing::TestWithParam<TListCase>
{
};

// The name begins after the first semicolon followed by a blank, so "unix.owner=John Doe;" does
// not end the facts early and a second blank belongs to the name. A missing type means a folder.
// Sizes reach up to 9223372036854775807; 18446744073709551616 is refused rather than wrapped to 0.
// A fraction of a second has one to three digits in the accepted rows, and second 60 becomes 59.
TEST_P(MlsdLine, ReadsFactsAndName)
{
    TFTPListEntry entry;
    const bool accepted = ParseMlsdLine(QString::fromUtf8(GetParam().Line), entry);
    ExpectEntry(GetParam(), accepted, entry);
}

// Lines as pyftpdlib, vsftpd-like, ProFTPD, IIS and FileZilla Server send them, and damaged ones.
INSTANTIATE_TEST_SUITE_P(
    Table, MlsdLine,
    ::testing::Values(
        TListCase{"modify=20261217194139;perm=radfwMT;size=3;type=file;unique=fe00ga722e2; f.txt", true,
                  "f.txt", false, 3, "2026-12-17T19:41:39.000Z"},
        TListCase{"modify=20261217194139;perm=eldfmMTcp;size=4096;type=dir;unique=fe00ga722d2; b", true, "b",
                  true, 4096, "2026-12-17T19:41:39.000Z"},
        TListCase{"type=cdir;sizd=4096;modify=20200101000000;UNIX.mode=0755; .", false, "", false, -1, ""},
        TListCase{"type=pdir;sizd=4096;modify=20200101000000;UNIX.mode=0755; ..", false, "", false, -1, ""},
        TListCase{"Type=File;Size=1830;Modify=20090512111213.456;Perm=r; Read Me.txt", true, "Read Me.txt",
                  false, 1830, "2009-05-12T11:12:13.456Z"},
        TListCase{"type=OS.unix=slink:/etc/x;size=3;modify=20200101000000; link", false, "", false, -1, ""},
        TListCase{"size=12;modify=20200101000000; no type is a folder", true, "no type is a folder", true, 12,
                  "2020-01-01T00:00:00.000Z"},
        TListCase{"type=file;size=7;modify=20161231235960; leap", true, "leap", false, 7,
                  "2016-12-31T23:59:59.000Z"},
        TListCase{"type=file;modify=20200102030405.5; half", true, "half", false, -1,
                  "2020-01-02T03:04:05.500Z"},
        TListCase{"type=file;size=18446744073709551616; huge", false, "", false, -1, ""},
        TListCase{"type=file;size=9223372036854775807; max", true, "max", false, 9223372036854775807LL, ""},
        TListCase{"type=file;size=-1; negative", false, "", false, -1, ""},
        TListCase{"type=file;size=; empty size", false, "", false, -1, ""},
        TListCase{"type=file;size=1 2; blank in size", false, "", false, -1, ""},
        TListCase{"type=file;modify=2020010203040; short", false, "", false, -1, ""},
        TListCase{"type=file;modify=20200102030405.; dot only", false, "", false, -1, ""},
        TListCase{"type=file;modify=20200102030405.1234; too long", false, "", false, -1, ""},
        TListCase{"type=file;modify=20201302030405; month 13", false, "", false, -1, ""},
        TListCase{"type=file;modify=2020010203040x; letter", false, "", false, -1, ""},
        TListCase{"type=file;size=5;name-without-blank", false, "", false, -1, ""},
        TListCase{"type=file;size=5;", false, "", false, -1, ""},
        TListCase{"type=file;size=5; ", false, "", false, -1, ""},
        TListCase{" lonely name", false, "", false, -1, ""},
        TListCase{"type=file;unix.owner=John Doe;size=2; owner with blank", true, "owner with blank", false,
                  2, ""},
        TListCase{"type=file;size=2;  two blanks", true, " two blanks", false, 2, ""},
        TListCase{"type=file;size=2; semi;colon=and equals", true, "semi;colon=and equals", false, 2, ""},
        TListCase{"type=dir; Příliš žluťoučký", true, "Příliš žluťoučký", true, -1, ""},
        TListCase{"", false, "", false, -1, ""}));

class ListLine : public ::testing::TestWithParam<TListCase>
{
};

// The name is all that follows the eighth column, so "name with  blanks .txt" keeps both inner
// blanks, and tabs separate columns as well as blanks do. With the group missing, the columns
// shift and the line is refused. Links, modes with a trailing "+" and DOS style lines are refused
// too. The dates are not taken over: every row here expects an entry without a time, even where
// the line names a year.
TEST_P(ListLine, ReadsModeSizeAndName)
{
    TFTPListEntry entry;
    // The entry is new for each row, so no field can carry over from a line parsed before.
    const bool accepted = ParseListLine(QString::fromUtf8(GetParam().Line), entry);
    ExpectEntry(GetParam(), accepted, entry);
}

// Lines as vsftpd, pyftpdlib, ProFTPD and Pure-FTPd send them, and what must be skipped.
INSTANTIATE_TEST_SUITE_P(
    Table, ListLine,
    ::testing::Values(
        TListCase{"-rw-r--r--    1 0        0              12 Dec 17 19:41 hello.txt", true, "hello.txt",
                  false, 12, ""},
        TListCase{"drwxr-xr-x    2 0        0            4096 Dec 17 19:41 sub", true, "sub", true, 4096, ""},
        TListCase{"drwxr-xr-x   3 root     root         4096 Dec 17 19:41 a", true, "a", true, 4096, ""},
        TListCase{"-rw-r--r--   1 ftp      ftp        123456 Jan  1  2020 name with  blanks .txt", true,
                  "name with  blanks .txt", false, 123456, ""},
        TListCase{"Drwxr-xr-x 1 owner group 0 Jan 1 2020 capital", true, "capital", true, 0, ""},
        TListCase{"lrwxrwxrwx    1 0        0               7 Dec 17 19:41 link -> target", false, "", false,
                  -1, ""},
        TListCase{"total 12", false, "", false, -1, ""},
        TListCase{"-rw-r--r--+   1 0 0 12 Dec 17 19:41 acl", false, "", false, -1, ""},
        TListCase{"-rw-r--r--\t1\towner\tgroup\t77\tDec\t17\t2025\ttabbed", true, "tabbed", false, 77, ""},
        TListCase{"-rw-r--r--    1 0        0     8589934592 Dec 17 19:41 big.bin", true, "big.bin", false,
                  8589934592LL, ""},
        TListCase{"-rw-r--r--    x 0        0              12 Dec 17 19:41 badlinks", false, "", false, -1,
                  ""},
        TListCase{"-rw-r--r--    1 0        0             1x2 Dec 17 19:41 badsize", false, "", false, -1,
                  ""},
        TListCase{"-rw-r--r--    1 0        0              12 Dec 17 19:41", false, "", false, -1, ""},
        TListCase{"-rw-r--r--    1 0        0              12 Dec 17 19:41   ", false, "", false, -1, ""},
        TListCase{"-rw-r--r-- 1 owner 12 Dec 17 19:41 nogroup", false, "", false, -1, ""},
        TListCase{"12-17-20  07:41PM       <DIR>          dos", false, "", false, -1, ""},
        TListCase{"-rw-r--r--    1 0        0              12 Dec 17 19:41 Žltý kôň.txt", true,
                  "Žltý kôň.txt", false, 12, ""},
        TListCase{"", false, "", false, -1, ""}));

TEST(FtpListing, UsableNamesLeaveOutFolderLinksSlashesAndControlCharacters)
{
    EXPECT_TRUE(IsUsableListName(QStringLiteral("a b")));
    // Only one or two dots have a special meaning as folder links; three dots are an ordinary
    // name.
    EXPECT_TRUE(IsUsableListName(QStringLiteral("...")));
    EXPECT_FALSE(IsUsableListName(QString()));
    EXPECT_FALSE(IsUsableListName(QStringLiteral(".")));
    EXPECT_FALSE(IsUsableListName(QStringLiteral("..")));
    // A slash would make the name a path that leads out of the listed folder.
    EXPECT_FALSE(IsUsableListName(QStringLiteral("a/b")));
    // The zero is added as a QChar, so it stands inside the string and does not end it.
    EXPECT_FALSE(IsUsableListName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    // A carriage return could end the line of an FTP command in which the name is used.
    EXPECT_FALSE(IsUsableListName(QStringLiteral("a\rb")));
}

TEST(FtpListing, LinesSplitAtLfOrCrLfAndEndAtZeroByte)
{
    // The array keeps the zero byte and the text behind it. The escape ends before the "f", which
    // is no octal digit, so "four" stays whole.
    static const char text[] = "one\r\ntwo\n\nthree\r\n\0four\r\n";
    // The length is given explicitly, less the closing zero of the literal. Without it the copy
    // would stop at the inner zero byte, and the splitter would never see "four".
    const QByteArray listing(text, sizeof text - 1);
    const QList<QByteArray> lines = SplitListingLines(listing);
    // Three lines remain: the empty one after "two" is dropped, and "four" is cut off by the zero
    // byte. The assertion also guards the indexes used below.
    ASSERT_EQ(3, lines.size());
    EXPECT_EQ("one", lines[0]);
    EXPECT_EQ("two", lines[1]);
    EXPECT_EQ("three", lines[2]);
}

} // namespace
