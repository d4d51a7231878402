#pragma once

#include "ftp/FtpListing.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Readers of the replies an FTP server sends on its control connection. Everything here reads outside input:
// it accepts any bytes and never trusts a length or a code it did not check.

// One complete reply.
struct TFTPReply
{
    int Code = 0;            // 100 to 599
    QList<QByteArray> Lines; // as received, without line ends; the first (and the last) carry the code

    // The reply in one line: the code, then the text of every line joined with blanks.
    QByteArray Text() const;
};

// Collects the lines of the control connection into replies. A reply is one line "ddd text" (or just "ddd"),
// or begins with "ddd-text" and ends at the first later line that begins with the same three digits followed
// by a blank or nothing; the lines between are free text, even when they begin with other digits. Lines
// outside a reply that carry no code are passed over.
class TFTPReplyReader
{
public:
    // Feeds one line (without its line end); true when it ended a reply, which Reply() then holds.
    bool AddLine(QByteArrayView ALine);
    const TFTPReply &Reply() const { return FDone; }
    // Whether a multi-line reply has begun and not ended.
    bool InReply() const { return FOpen; }
    void Clear();

    // The longest multi-line reply kept whole; further lines are counted in but not stored.
    static constexpr int MaxLines = 10000;

private:
    TFTPReply FCurrent;
    TFTPReply FDone;
    bool FOpen = false;
};

// The code of a line that can begin a reply ("ddd" with a first digit 1 to 5), or 0.
int ReplyLineCode(QByteArrayView ALine);

struct TFTPFeatures
{
    bool Mlst = false;
    bool Utf8 = false;
};
// What a FEAT reply (211) offers; any other reply offers nothing.
TFTPFeatures ParseFeatReply(const TFTPReply &AReply);

// The size of a SIZE reply: "213 " and decimal digits that fit a 64-bit count.
bool ParseSizeReply(const TFTPReply &AReply, qint64 &ASize);

// The entry of an MLST reply: a 2xx reply whose fact line (a line of its own that begins with one blank) is
// a valid MLSD line; names are read as UTF-8 (AUtf8) or in the single-byte code page.
bool ParseMlstReply(const TFTPReply &AReply, bool AUtf8, TFTPListEntry &AEntry);

// Whether a transfer's final reply says the server left entries out of a listing (for example
// "226 Output truncated to 10000 matches").
bool IsTruncatedListingReply(const TFTPReply &AReply);
