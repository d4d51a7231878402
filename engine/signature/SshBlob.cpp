/*
 * Writes and reads length-prefixed SSH fields; integers lose their leading zero bytes in both
 * directions, so a magnitude that is written and read back comes out in its shortest form.
 */
#include "signature/SshBlob.h"

namespace sshblob {

namespace {

void PutUInt32(QByteArray &out, quint32 value)
{
    out.append(char((value >> 24) & 0xFF));
    out.append(char((value >> 16) & 0xFF));
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

} // namespace

void PutString(QByteArray &out, const QByteArray &bytes)
{
    PutUInt32(out, quint32(bytes.size()));
    out.append(bytes);
}

QByteArray StripLeadingZeros(const QByteArray &magnitude)
{
    qsizetype first = 0;
    while (first < magnitude.size() && magnitude.at(first) == 0)
        ++first;
    return magnitude.mid(first);
}

void PutMPInt(QByteArray &out, const QByteArray &magnitude)
{
    QByteArray bytes = StripLeadingZeros(magnitude);
    // A set top bit would make the number negative, so the magnitude 80 is written as 00 00 00 02
    // 00 80.
    if (!bytes.isEmpty() && (quint8(bytes.at(0)) & 0x80))
        bytes.prepend('\0');
    PutString(out, bytes);
}

bool TReader::ReadString(QByteArray &out)
{
    out.clear();
    if (Remaining() < 4) {
        // Remaining() is now -1, so later reads fail as well and AtEnd() stays false.
        FPos = FData.size() + 1; // poisoned: nothing more can be read
        return false;
    }
    const auto *p = reinterpret_cast<const quint8 *>(FData.constData() + FPos);
    const quint32 length =
        (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    // The length comes from the data itself, so it is compared with the bytes behind the prefix
    // before any are taken.
    if (quint64(length) > quint64(Remaining() - 4)) {
        FPos = FData.size() + 1;
        return false;
    }
    out = FData.mid(FPos + 4, qsizetype(length));
    FPos += 4 + qsizetype(length);
    return true;
}

bool TReader::ReadMPInt(QByteArray &magnitude)
{
    magnitude.clear();
    QByteArray bytes;
    if (!ReadString(bytes))
        return false;
    if (!bytes.isEmpty() && (quint8(bytes.at(0)) & 0x80))
        return false; // negative: never a valid RSA component
    magnitude = StripLeadingZeros(bytes);
    return true;
}

} // namespace sshblob
