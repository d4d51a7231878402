/*
 * Checks reading and writing of an updates list: a header line, one line per update folder, and a
 * closing checksum. Sealed turns a body into finished text, Read parses it into a
 * TUpdateDescriptorList, and the tests compare items, offsets and error texts with the expected
 * ones. Faults in the header, line format or folder order are fatal, while checksum faults leave
 * the items usable, so each kind has its own parameterised suite. Some written texts also go
 * through a Python check, so that the format is not judged by its own reader alone.
 */
#include "CodePage.h"
#include "EscapeUtils.h"
#include "UpdateslistChecks.h"
#include "update/DescriptorList.h"
#include "update/UpdateHash.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray kHeader = "QX updates list ver #1.00";
// The name is part of the expected errors in kEmpty and kBadHeader, so a change here has to be
// repeated there.
const QString kName = QStringLiteral("upd/updateslist");

// Adds the checksum without judging the item lines: a body with bad or unordered items is sealed
// too, which lets the fatal cases reach the reader with a proper ending. A missing header or last
// line end is added first.
QByteArray Sealed(const QByteArray &ABody)
{
    return TUpdateDescriptorList::FormatUpdateslistForWrite(ABody);
}

struct TReadResult
{
    bool Ok = false;
    bool Fatal = false;
    QString Error;
};

// Reads the same data twice into the same list and returns the second result. The item counts
// checked afterwards thus also prove that a new read replaces the items of the previous one and
// does not add to them.
TReadResult Read(TUpdateDescriptorList &AList, const QByteArray &AData)
{
    // The fatal mark is always written, whatever it held before.
    TReadResult other;
    other.Fatal = true;
    other.Ok = AList.ReadUpdateslist(AData, kName, other.Error, other.Fatal);
    TReadResult result;
    result.Ok = AList.ReadUpdateslist(AData, kName, result.Error, result.Fatal);
    EXPECT_EQ(other.Fatal, result.Fatal);
    EXPECT_EQ(result.Error, AList.Error);
    return result;
}

// An empty result means that the check accepted the text. A failed write returns a text of its
// own, so it cannot pass for an accepted list.
QString PythonCheckOf(const QByteArray &AText)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("updateslist")));
    if (!file.open(QIODevice::WriteOnly) || file.write(AText) != AText.size())
        return QStringLiteral("cannot write");
    // Closing puts the buffered bytes on disk before the checker gets the file name. The folder is
    // deleted when dir goes out of scope, so the check has to finish inside this function.
    file.close();
    return testsupport::PythonUpdateslistCheck(file.fileName());
}

TEST(UpdatesList, BareHeaderAndEmptyTextGiveTheSameValidEmptyList)
{
    // The bodies below all mean an empty list: a missing header is supplied and a missing line end
    // is added, so the bytes come out identical.
    const QByteArray written = Sealed(kHeader);
    EXPECT_EQ(written, Sealed(QByteArray()));
    EXPECT_EQ(written, Sealed(kHeader + "\r\n"));
    const QByteArray prefix = kHeader + "\r\n[CHECKSUM]\r\n";
    ASSERT_TRUE(written.startsWith(prefix));
    // The checksum line has 96 characters, 88 of base64 and a suffix of 8, followed by CR LF.
    EXPECT_EQ(96 + 2, written.size() - prefix.size());
    EXPECT_TRUE(written.endsWith("\r\n"));
    EXPECT_EQ(QString(), PythonCheckOf(written));

    TUpdateDescriptorList list;
    const TReadResult read = Read(list, written);
    EXPECT_TRUE(read.Ok) << read.Error.toStdString();
    EXPECT_FALSE(read.Fatal);
    EXPECT_EQ(0, list.Count());
    // Updates holds the text before the checksum tag, including the line end of its last line.
    EXPECT_EQ(kHeader + "\r\n", list.Updates);
}

TEST(UpdatesList, ReadsItemsWithOffsetsCoveringEachLineAndItsLineEnd)
{
    // Comment and empty lines, leading blanks, a lone LF and a lone CR, a description glued to the digits.
    const QByteArray lines[] = {
        kHeader + "\r\n",
        "# published updates\r\n",
        "20260101000000000   First update\r\n",
        "\r\n",
        "  !20260202000000000\t  Second, not active  \n",
        "// note\r",
        "* star comment\r\n",
        "20260303000000000Glued description\r\n",
        "!20260404000000000\r\n",
    };
    QByteArray body;
    for (const QByteArray &line : lines)
        body += line;
    const QByteArray written = Sealed(body);
    // Sealing keeps the mixed line ends and the blanks of the body as they are; the tag and the
    // checksum just follow it.
    EXPECT_EQ(body, written.left(body.size()));

    TUpdateDescriptorList list;
    const TReadResult read = Read(list, written);
    ASSERT_TRUE(read.Ok) << read.Error.toStdString();
    EXPECT_EQ(body, list.Updates);
    struct
    {
        // Index into lines, used to compare the raw bytes of the item. Entries 0, 1, 3, 5 and 6
        // are the header, comments and an empty line, which give no item.
        int Line;
        const char *Folder;
        const char *Description;
        bool Active;
    } const expected[] = {
        {2, "20260101000000000", "First update", true},
        {4, "20260202000000000", "Second, not active", false},
        {7, "20260303000000000", "Glued description", true},
        {8, "20260404000000000", "", false},
    };
    ASSERT_EQ(4, list.Count());
    for (int i = 0; i < 4; ++i) {
        const TUpdateDescriptorListItem *item = list.GetItem(i);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(QString::fromLatin1(expected[i].Folder), item->Folder) << i;
        EXPECT_EQ(QString::fromLatin1(expected[i].Description), item->Description) << i;
        EXPECT_EQ(expected[i].Active, item->Active) << i;
        // Offset and length span the raw line, so leading blanks, the "!" and the line end are
        // inside, although Folder and Description come without them. Item 1 ends in a lone LF, so
        // its length counts one byte there and not two.
        EXPECT_EQ(lines[expected[i].Line], list.Updates.mid(item->LineOffset, item->LineLength)) << i;
        // Reading the list does not load any descriptor, so the items exist while their
        // descriptors are null.
        EXPECT_EQ(nullptr, list.GetDescriptor(i));
    }
    EXPECT_EQ(nullptr, list.GetItem(4));
    EXPECT_EQ(nullptr, list.GetItem(-1));

    // 7 is not an index of this list of four, so both the hit and the miss have to overwrite it.
    int index = 7;
    EXPECT_EQ(list.GetItem(2), list.GetItemByFolder(QStringLiteral("20260303000000000"), index));
    EXPECT_EQ(2, index);
    // One digit short of an existing folder: the whole name has to match, a prefix is not enough.
    EXPECT_EQ(nullptr, list.GetItemByFolder(QStringLiteral("2026030300000000"), index));
    EXPECT_EQ(-1, index);
}

TEST(UpdatesList, HeaderAndChecksumTagIgnoreCaseAndTextAfterTheChecksumIsNotRead)
{
    QByteArray text = Sealed("qx UPDATES list VER #1.00\r\n20260101000000000   A\r\n");
    // The tag is changed after sealing and the checksum still fits, so the spelling of the tag is
    // not part of what is summed.
    text.replace("[CHECKSUM]", "[checksum]");
    // If reading went on past the first checksum, the garbage line or the second checksum "xyz"
    // would make it fail.
    text += "garbage that is never read\r\n[CHECKSUM]\r\nxyz\r\n";
    TUpdateDescriptorList list;
    const TReadResult read = Read(list, text);
    EXPECT_TRUE(read.Ok) << read.Error.toStdString();
    EXPECT_EQ(1, list.Count());
}

TEST(UpdatesList, DescriptionTakesAnsiBytes)
{
    // The literal is split after \xc8 because the next letter, e, is a hex digit and would be
    // taken into the escape.
    const QByteArray text = Sealed(kHeader + "\r\n20260101000000000   \xc8"
                                             "esk\xfd popis\r\n");
    TUpdateDescriptorList list;
    ASSERT_TRUE(Read(list, text).Ok);
    // Each byte stands for one letter: 0xC8 becomes U+010C and 0xFD becomes U+00FD.
    EXPECT_EQ(QStringLiteral("\u010cesk\u00fd popis"), list.GetItem(0)->Description);
}

struct TFatalCase
{
    const char *Name;
    QByteArray Text;
    QString Error;
    int Items; // read before the failure (they are dropped with the list only at the next read)
};

// GoogleTest finds this function through the argument type and prints the case name in place of
// raw bytes, so it has to stay in the namespace of TFatalCase.
void PrintTo(const TFatalCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class UpdatesListFatal : public ::testing::TestWithParam<TFatalCase>
{
};

TEST_P(UpdatesListFatal, FailsAndStaysFatal)
{
    TUpdateDescriptorList list;
    const TReadResult read = Read(list, GetParam().Text);
    EXPECT_FALSE(read.Ok);
    EXPECT_TRUE(read.Fatal);
    EXPECT_EQ(GetParam().Error, read.Error);
    EXPECT_EQ(GetParam().Items, list.Count());
}

const QString kEmpty = QStringLiteral("File \"upd/updateslist\" is empty");
const QString kBadHeader = QStringLiteral("File \"upd/updateslist\" has invalid header");

// A bad header is reported ahead of the empty checksum, so the header cases need no valid one. The
// header has to be the whole first line and, unlike item lines, is not trimmed. OnlyZero gives the
// length 28 because its literal starts with a zero byte; the text ends at that byte, so the header
// behind it does not count. Each folder must be greater than the one before, so an equal one is
// refused too, and the "!" takes no part in the comparison.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatesListFatal,
    ::testing::Values(
        TFatalCase{"Empty", QByteArray(), kEmpty, 0},
        TFatalCase{"OnlyZero", QByteArray("\0QX updates list ver #1.00\r\n", 28), kEmpty, 0},
        TFatalCase{"EmptyFirstLine", "\r\n" + kHeader + "\r\n[CHECKSUM]\r\n", kBadHeader, 0},
        TFatalCase{"HeaderWithTrailingBlank", kHeader + " \r\n[CHECKSUM]\r\n", kBadHeader, 0},
        TFatalCase{"OtherVersion", "QX updates list ver #1.01\r\n[CHECKSUM]\r\n", kBadHeader, 0},
        TFatalCase{"NoDigits", Sealed(kHeader + "\r\n20260101000000000\r\n# c\r\n  !abc 1  \r\n"),
                   QStringLiteral("Invalid updateslist format, line 4 : \"!abc 1\""), 1},
        // LF CR ends two lines, a lone CR one; every line counts, empty ones too.
        TFatalCase{"LineNumbersCountEveryLineEnd", kHeader + "\n\r20260101000000000\r\rx\n[CHECKSUM]\n",
                   QStringLiteral("Invalid updateslist format, line 5 : \"x\""), 1},
        TFatalCase{"BlankAfterBang", Sealed(kHeader + "\r\n! 20260101000000000\r\n"),
                   QStringLiteral("Invalid updateslist format, line 2 : \"! 20260101000000000\""), 0},
        TFatalCase{"SameFolderTwice", Sealed(kHeader + "\r\n20260101000000000\r\n!20260101000000000 x\r\n"),
                   QStringLiteral(
                       "Invalid updateslist order, line 3, \"20260101000000000\" >= \"20260101000000000\""),
                   1},
        TFatalCase{"Descending", Sealed(kHeader + "\r\n20260102000000000\r\n20260101000000000\r\n"),
                   QStringLiteral(
                       "Invalid updateslist order, line 3, \"20260102000000000\" >= \"20260101000000000\""),
                   1},
        // Folder names compare as text, as client products compare them.
        TFatalCase{"TextOrder", Sealed(kHeader + "\r\n9\r\n10\r\n"),
                   QStringLiteral("Invalid updateslist order, line 3, \"9\" >= \"10\""), 1}),
    [](const ::testing::TestParamInfo<TFatalCase> &AInfo) { return std::string(AInfo.param.Name); });

struct TChecksumCase
{
    const char *Name;
    QByteArray Text;
    const char *Error; // null: the list is valid
};

void PrintTo(const TChecksumCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class UpdatesListChecksum : public ::testing::TestWithParam<TChecksumCase>
{
};

// Built from kHeader, which has to stay above it to be initialised first. The closing CR LF
// matters: size() - 3 is the letter B in the tampering case, and the checksum starts at size() +
// 12.
const QByteArray kTwoUpdates = kHeader + "\r\n20260101000000000   A\r\n# note\r\n!20260202000000000   B\r\n";

// Changes one byte and keeps the length. In the cases below the items still parse, so the checksum
// alone can notice the change.
QByteArray Tampered(QByteArray AText, qsizetype AIndex, char AByte)
{
    AText[AIndex] = AByte;
    return AText;
}

// The checksum line of a sealed list replaced by AChecksum.
QByteArray WithChecksum(const QByteArray &AChecksum)
{
    return kTwoUpdates + "[CHECKSUM]\r\n" + AChecksum + "\r\n";
}

QByteArray SealedChecksum()
{
    const QByteArray text = Sealed(kTwoUpdates);
    // Skips the 12 bytes of "[CHECKSUM]" and its CR LF behind the body, then takes the checksum
    // without its line end.
    return text.mid(kTwoUpdates.size() + 12, 96);
}

TEST_P(UpdatesListChecksum, ChecksumFailuresAreNotFatalAndKeepTheItems)
{
    TUpdateDescriptorList list;
    const TReadResult read = Read(list, GetParam().Text);
    EXPECT_FALSE(read.Fatal);
    EXPECT_EQ(2, list.Count());
    // The text in front of the tag, or of a zero byte, is kept whole even when the checksum is
    // bad. Writing such a list back depends on it.
    EXPECT_EQ(kTwoUpdates.size(), list.Updates.size());
    if (!GetParam().Error) {
        EXPECT_TRUE(read.Ok) << read.Error.toStdString();
        EXPECT_EQ(QString(), read.Error);
    } else {
        EXPECT_FALSE(read.Ok);
        EXPECT_EQ(QString::fromLatin1(GetParam().Error), read.Error);
    }
}

// The "content" error means that the suffix or the base64 of the value is broken, the plain one
// that a well-formed value does not fit the text. NotBase64 therefore gets a matching suffix, so
// that only decoding can fail, and OtherListsChecksum takes a valid value from a bare header, 14
// bytes behind it for CR LF, tag and CR LF. LowerCaseSuffix lowers the last 8 characters alone,
// since letter case carries meaning in base64. EmptyLineAfterTag shows that the value must stand
// on the line right after the tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatesListChecksum,
    ::testing::Values(
        TChecksumCase{"Sealed", Sealed(kTwoUpdates), nullptr},
        TChecksumCase{"LowerCaseSuffix",
                      WithChecksum(SealedChecksum().left(88) + SealedChecksum().mid(88).toLower()), nullptr},
        TChecksumCase{"ChangedDescriptionByte", Tampered(Sealed(kTwoUpdates), kTwoUpdates.size() - 3, 'C'),
                      "Invalid updateslist checksum"},
        TChecksumCase{"ChangedCommentByte", Tampered(Sealed(kTwoUpdates), kTwoUpdates.indexOf("note"), 'N'),
                      "Invalid updateslist checksum"},
        TChecksumCase{"ActivatedByHand", Tampered(Sealed(kTwoUpdates), kTwoUpdates.indexOf('!'), ' '),
                      "Invalid updateslist checksum"},
        TChecksumCase{"Missing", kTwoUpdates, "Missing updateslist checksum"},
        TChecksumCase{"MissingAfterZeroByte",
                      QByteArray(kTwoUpdates + QByteArray(1, '\0') + Sealed(kTwoUpdates)),
                      "Missing updateslist checksum"},
        TChecksumCase{"TagAtTheEnd", kTwoUpdates + "[CHECKSUM]", "Updateslist checksum is empty"},
        TChecksumCase{"EmptyLineAfterTag", WithChecksum("") + SealedChecksum() + "\r\n",
                      "Updateslist checksum is empty"},
        TChecksumCase{"WrongSuffix", WithChecksum(SealedChecksum().left(88) + "00000000"),
                      "Invalid updateslist checksum content"},
        TChecksumCase{"Short", WithChecksum("ABC"), "Invalid updateslist checksum content"},
        TChecksumCase{"NotBase64", WithChecksum([] {
                          QByteArray value = "not*base64";
                          AddCrcSuffix(value);
                          return value;
                      }()),
                      "Invalid updateslist checksum content"},
        TChecksumCase{"OtherListsChecksum", WithChecksum([] {
                          const QByteArray other = Sealed(kHeader);
                          return other.mid(kHeader.size() + 14, 96);
                      }()),
                      "Invalid updateslist checksum"},
        TChecksumCase{"EmptyValueWithSuffix", WithChecksum("00000000"), "Invalid updateslist checksum"}),
    [](const ::testing::TestParamInfo<TChecksumCase> &AInfo) { return std::string(AInfo.param.Name); });

TEST(UpdatesList, WritingBackAListWithoutChecksumSealsIt)
{
    TUpdateDescriptorList list;
    // The comment has no line end, so sealing must add one before the tag. The 14 bytes compared
    // below are CR LF, the 10 characters of the tag and CR LF.
    const QByteArray body = kTwoUpdates + "# trailing comment";
    EXPECT_FALSE(Read(list, body).Ok);
    const QByteArray written = Sealed(list.Updates);
    EXPECT_EQ(body + "\r\n[CHECKSUM]\r\n", written.left(body.size() + 14));
    EXPECT_EQ(QString(), PythonCheckOf(written));
    TUpdateDescriptorList again;
    EXPECT_TRUE(Read(again, written).Ok);
    EXPECT_EQ(2, again.Count());
}

TEST(UpdatesList, LowerCaseHeaderIsNotWrittenTwice)
{
    const QByteArray body = "qx updates list ver #1.00\r\n20260101000000000\r\n";
    TUpdateDescriptorList list;
    const QByteArray written = Sealed(body);
    // The header is recognised in any letter case and kept in its own spelling; a second header
    // put in front would break this comparison.
    EXPECT_TRUE(written.startsWith(body + "[CHECKSUM]\r\n"));
    const TReadResult read = Read(list, written);
    EXPECT_TRUE(read.Ok) << read.Error.toStdString();
    EXPECT_EQ(1, list.Count());
    // A first line that merely starts like the header is not one.
    EXPECT_TRUE(Sealed(kHeader + "x\r\n").startsWith(kHeader + "\r\n" + kHeader + "x\r\n"));
}

TEST(UpdatesList, ReplacingOneLineInPlaceKeepsEveryOtherByte)
{
    const QByteArray body = kHeader + "\r\n20260101000000000   A\r\n# keep me\r\n!20260202000000000   B\r\n"
                                      "!20260303000000000   C\r\n";
    TUpdateDescriptorList list;
    ASSERT_TRUE(Read(list, Sealed(body)).Ok);
    TUpdateDescriptorListItem *item = list.GetItem(1);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(body.indexOf("!20260202"), item->LineOffset);
    item->Active = true;
    QByteArray text = list.Updates;
    // LineLength includes the line end, which FormatForWrite does not return, so CR LF is put back
    // here. The new line is shorter, so the offsets of later items do not fit this text until it
    // is read again.
    text.replace(item->LineOffset, item->LineLength, item->FormatForWrite() + "\r\n");
    const QByteArray written = Sealed(text);
    EXPECT_EQ(QString(), PythonCheckOf(written));

    QByteArray expected = body;
    // The line already had the form that FormatForWrite gives, with three blanks before the
    // description, so activating it removes just the "!".
    expected.remove(item->LineOffset, 1);
    EXPECT_EQ(expected, written.left(expected.size()));
    TUpdateDescriptorList again;
    ASSERT_TRUE(Read(again, written).Ok);
    ASSERT_EQ(3, again.Count());
    EXPECT_TRUE(again.GetItem(1)->Active);
    EXPECT_FALSE(again.GetItem(2)->Active);
    // The next item moves forward by the one byte that was removed.
    EXPECT_EQ(list.GetItem(2)->LineOffset - 1, again.GetItem(2)->LineOffset);
}

struct TLineCase
{
    const char *Folder;
    QString Description;
    bool Active;
    QByteArray Line;
};

void PrintTo(const TLineCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Line.toStdString();
}

class UpdatesListLine : public ::testing::TestWithParam<TLineCase>
{
};

TEST_P(UpdatesListLine, FormatForWriteReadsBack)
{
    const TLineCase &c = GetParam();
    // The line is formatted from loose values, parsed, and formatted again from the item. The
    // description is not compared directly, because line breaks in it come back as blanks; equal
    // lines are the measure.
    const QByteArray line =
        TUpdateDescriptorListItem::FormatForWrite(QString::fromLatin1(c.Folder), c.Description, c.Active);
    EXPECT_EQ(c.Line, line);
    TUpdateDescriptorList list;
    ASSERT_TRUE(Read(list, Sealed(kHeader + "\r\n" + line + "\r\n")).Ok);
    ASSERT_EQ(1, list.Count());
    EXPECT_EQ(QString::fromLatin1(c.Folder), list.GetItem(0)->Folder);
    EXPECT_EQ(c.Active, list.GetItem(0)->Active);
    EXPECT_EQ(line, list.GetItem(0)->FormatForWrite());
}

// CR and LF each become one blank, so "a\r\n2 b" is written as "a  2 b". With an empty description
// the three separating blanks are left out as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatesListLine,
    ::testing::Values(
        TLineCase{"20261217101112013", QStringLiteral("Update 7"), true, "20261217101112013   Update 7"},
        TLineCase{"20261217101112013", QStringLiteral("Update 7"), false, "!20261217101112013   Update 7"},
        TLineCase{"20261217101112013", QString(), false, "!20261217101112013"},
        TLineCase{"20261217101112013", QStringLiteral("\u010cesk\u00fd"), true,
                  "20261217101112013   \xc8"
                  "esk\xfd"},
        // A line break cannot split the line into a second update.
        TLineCase{"1", QStringLiteral("a\r\n2 b"), true, "1   a  2 b"}));

} // namespace
