#pragma once

#include <QString>

namespace testsupport {

// Recomputes the checksum of an updates list file with Python's hashlib, base64 and zlib.crc32: the
// header line, one "[CHECKSUM]" line, and after it the Base64 of SHA-512(D + MD5(D)) of every byte D before
// that line, its CRC-32 as eight upper-case hexadecimal digits, and CR LF as the file's last bytes. Empty
// when the file holds exactly that, else what differs.
QString PythonUpdateslistCheck(const QString &File);

} // namespace testsupport
