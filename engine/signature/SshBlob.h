#pragma once

#include <QByteArray>

// The SSH wire encoding (RFC 4251): strings and multiple-precision integers with a 4-byte big-endian
// length, as key blobs and PuTTY key files use them.
namespace sshblob {

// Appends a string: 4-byte big-endian length, then the bytes.
void PutString(QByteArray &out, const QByteArray &bytes);
// Appends a non-negative multiple-precision integer given as big-endian magnitude bytes: leading zero
// bytes are dropped, a zero byte goes in front when the top bit is set, and zero has length 0.
void PutMPInt(QByteArray &out, const QByteArray &magnitude);

// Reads a blob front to back; every read fails (and stays failed) when the data runs short.
class TReader
{
public:
    explicit TReader(const QByteArray &data) : FData(data) {}

    bool ReadString(QByteArray &out);
    // A non-negative integer as big-endian magnitude without leading zero bytes. Redundant leading
    // zero bytes in the input are accepted (some writers put them in); a negative number fails.
    bool ReadMPInt(QByteArray &magnitude);
    bool AtEnd() const { return FPos == FData.size(); }
    qsizetype Remaining() const { return FData.size() - FPos; }

private:
    const QByteArray FData;
    qsizetype FPos = 0;
};

// Big-endian magnitude without leading zero bytes.
QByteArray StripLeadingZeros(const QByteArray &magnitude);

} // namespace sshblob
