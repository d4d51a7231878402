/*
 * Checks how lines from an FTP control connection become replies, and how the replies to FEAT,
 * SIZE, MLST and a listing are read. Each test passes literal lines through ReadReplies and hands
 * the result to the code under test, so no server or socket is needed.
 */
#include "ftp/FtpReplies.h"

#include <gtest/gtest.h>

namespace {

// Feeds the lines and returns every reply they complete.
QList<TFTPReply> ReadReplies(const QList<QByteArray> &ALines)
{
    // The reader keeps state from line to line, so one reader must see them all in order. A reply
    // still unfinished at the end is dropped, so callers that use front() must pass lines that
    // complete at least one.
    TFTPReplyReader reader;
    QList<TFTPReply> replies;
    for (const QByteArray &line : ALines)
        if (reader.AddLine(line))
            replies.append(reader.Reply());
    return replies;
}

TEST(FtpReplies, MultiLineRepliesEndOnlyAtTheirOwnCodeFollowedByABlank)
{
    // Codes and LineCounts run in parallel, one entry for each expected reply: in the row with two
    // replies, 150 has one line and 226 has two. Empty lists mean that no reply is completed.
    const struct
    {
        const char *Name;
        QList<QByteArray> Lines;
        QList<int> Codes;
        QList<qsizetype> LineCounts;
    } cases[] = {
        {"single line", {"226 Transfer complete."}, {226}, {1}},
        {"bare code", {"200"}, {200}, {1}},
        {"greeting of several lines",
         {"220---------- Welcome ----------", "220-You are user number 1", "220 Bye in 15 minutes"},
         {220},
         {3}},
        {"free text that begins with digits",
         {"211-Status:", "123 this is text", "250 also text", "211-not yet", "211 End"},
         {211},
         {5}},
        {"two replies in a row",
         {"150 Opening", "226-Options: -l", "226 Output truncated"},
         {150, 226},
         {1, 2}},
        {"noise outside a reply", {"garbage", " indented", "6xx", "99 no", "331 Password"}, {331}, {1}},
        {"code without blank", {"200x"}, {}, {}},
    };
    for (const auto &test : cases) {
        const QList<TFTPReply> replies = ReadReplies(test.Lines);
        // Has to stop the test on a mismatch, since the loop below indexes the expected lists by
        // the position of the reply.
        ASSERT_EQ(test.Codes.size(), replies.size()) << test.Name;
        for (qsizetype i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(test.Codes[i], replies[i].Code) << test.Name;
            EXPECT_EQ(test.LineCounts[i], replies[i].Lines.size()) << test.Name;
        }
    }
}

TEST(FtpReplies, TextJoinsTheLinesBehindOneCode)
{
    const QList<TFTPReply> replies =
        ReadReplies({"421-Sorry, cleartext sessions are not accepted.", "421 Please reconnect using TLS."});
    ASSERT_EQ(1, replies.size());
    // The code is taken off each line and put back once in front; the texts are joined with a
    // blank.
    EXPECT_EQ("421 Sorry, cleartext sessions are not accepted. Please reconnect using TLS.",
              replies[0].Text());
}

TEST(FtpReplies, FeatOffersMlstAndUtf8OnlyOnItsOwnLines)
{
    const TFTPReply pureFtpd = ReadReplies({"211-Extensions supported:", " UTF8", " EPRT",
                                            " MLST type*;size*;modify*;", " MLSD", "211 End."})
                                   .front();
    // MLST counts although a list of facts follows it on its line.
    const TFTPFeatures features = ParseFeatReply(pureFtpd);
    EXPECT_TRUE(features.Mlst);
    EXPECT_TRUE(features.Utf8);
    // A feature named in the text of the first or last line is none; nor is one in another reply.
    const TFTPFeatures none = ParseFeatReply(ReadReplies({"211-UTF8 MLST", " SIZE", "211 MLST"}).front());
    EXPECT_FALSE(none.Mlst);
    EXPECT_FALSE(none.Utf8);
    EXPECT_FALSE(ParseFeatReply(ReadReplies({"500-x", " MLST", "500 End"}).front()).Mlst);
}

TEST(FtpReplies, SizeAndMlstRepliesAreReadStrictly)
{
    qint64 size = -1;
    EXPECT_TRUE(ParseSizeReply(ReadReplies({"213 1234567890123"}).front(), size));
    EXPECT_EQ(1234567890123, size);
    // The 20 digits exceed the qint64 maximum of 9223372036854775807, and the last row has a good
    // number behind the wrong code.
    for (const QByteArray &bad : {QByteArray("213 -5"), QByteArray("213 12a"), QByteArray("213 "),
                                  QByteArray("213 99999999999999999999"), QByteArray("550 12")}) {
        // Set anew for each row, so the check after the call shows that a refused reply leaves the
        // caller's value alone.
        size = -1;
        EXPECT_FALSE(ParseSizeReply(ReadReplies({bad}).front(), size)) << bad.constData();
        EXPECT_EQ(-1, size);
    }
    TFTPListEntry entry;
    // The name is all that follows the blank after the facts, so the blank inside it is kept.
    ASSERT_TRUE(ParseMlstReply(ReadReplies({"250-Listing /a b.txt",
                                            " type=file;size=12;modify=20260102030405; /a b.txt", "250 End."})
                                   .front(),
                               true, entry));
    EXPECT_FALSE(entry.IsFolder);
    EXPECT_EQ(12, entry.Size);
    EXPECT_EQ(QStringLiteral("/a b.txt"), entry.Name);
    // The inner line lacks the leading blank that the accepted reply above has.
    EXPECT_FALSE(ParseMlstReply(ReadReplies({"250-x", "type=file; a", "250 End"}).front(), true, entry));
    EXPECT_FALSE(ParseMlstReply(ReadReplies({"550 No such file"}).front(), true, entry));
}

TEST(FtpReplies, TruncatedListingIsRecognisedInAFinalReply)
{
    EXPECT_TRUE(IsTruncatedListingReply(
        ReadReplies({"226-Options: -l", "226 Output truncated to 10000 matches"}).front()));
    // Letter case does not matter, but the letters inside a longer word, as in the 226 row further
    // down, do not count.
    EXPECT_TRUE(IsTruncatedListingReply(ReadReplies({"226 Output TRUNCATED to 2 matches"}).front()));
    EXPECT_FALSE(IsTruncatedListingReply(ReadReplies({"226 Transfer complete."}).front()));
    EXPECT_FALSE(IsTruncatedListingReply(ReadReplies({"226 untruncatedness"}).front()));
    // The words fit but the code does not: 426 reports an aborted transfer, not a finished listing
    // that was cut short.
    EXPECT_FALSE(IsTruncatedListingReply(ReadReplies({"426 Connection closed; output truncated"}).front()));
}

} // namespace
