#pragma once

// The self-test over an archive read back from untrusted bytes, shared by the fuzz target zip_selftest
// and the test that makes its seeds. Input layout: one byte choosing the password (0 none, 1 "pw",
// 2 "other"), the entry's compressed and uncompressed sizes (4 bytes each, little-endian) as the central
// record would give them, then the archive bytes with the entry's local header at offset 0.
#include "zip/ZIP64.h"

#include <QBuffer>
#include <QByteArray>

namespace zipfuzz {

inline constexpr int PrefixSize = 9;

inline QByteArray MakeInput(uint8_t passwordChoice, uint32_t compSize, uint32_t uncompSize,
                            const QByteArray &archive)
{
    QByteArray in(PrefixSize, '\0');
    in[0] = char(passwordChoice);
    PutLE32(reinterpret_cast<uint8_t *>(in.data()) + 1, compSize);
    PutLE32(reinterpret_cast<uint8_t *>(in.data()) + 5, uncompSize);
    return in + archive;
}

// Tests the entry; returns the error record. Never raises.
inline TErrorCode TestInput(const uint8_t *data, size_t size)
{
    TErrorCode ec;
    ec.Set(-1, -1);
    if (size < size_t(PrefixSize))
        return ec;
    QByteArray archive(reinterpret_cast<const char *>(data) + PrefixSize, qsizetype(size - PrefixSize));
    QBuffer stream(&archive);
    stream.open(QIODevice::ReadOnly);
    TCompressZip64 zip(&stream);
    static const char *const passwords[] = {"", "pw", "other"};
    zip.Password = QString::fromLatin1(passwords[data[0] % 3]);
    auto info = std::make_unique<TCentralDirInfo>(nullptr);
    info->compSize64 = GetLE32(data + 1);
    info->unCompSize64 = GetLE32(data + 5);
    info->relOffsetLH64 = 0;
    zip.CentralDir.push_back(std::move(info));
    zip.TestFileByNo(0, nullptr, ec);
    return ec;
}

} // namespace zipfuzz
