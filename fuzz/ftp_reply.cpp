// Feeds the input as lines of an FTP control connection to the reply reader and every complete reply to the
// readers of FEAT, SIZE, MLST and truncated-listing replies.
#include "ftp/FtpListing.h"
#include "ftp/FtpReplies.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray input(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
    TFTPReplyReader reader;
    for (QByteArray line : input.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        (void)ReplyLineCode(line);
        if (!reader.AddLine(line))
            continue;
        const TFTPReply &reply = reader.Reply();
        (void)reply.Text();
        (void)ParseFeatReply(reply);
        qint64 size = 0;
        (void)ParseSizeReply(reply, size);
        TFTPListEntry entry;
        (void)ParseMlstReply(reply, true, entry);
        (void)ParseMlstReply(reply, false, entry);
        (void)IsTruncatedListingReply(reply);
    }
    return 0;
}
