/*
 * Holds the ZIP header records and converts them to and from their little-endian disk form, along
 * with the error record, progress callback and encryption choices used around them. A caller fills
 * a record's fields and calls Store on a buffer of at least Size bytes; Load does the reverse for
 * the local header and the WinZip AES field. Both go through the GetLE and PutLE helpers at fixed
 * byte offsets, so the host's byte order and struct padding do not reach the archive. Buffer
 * lengths are not checked here and are the caller's duty.
 */
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Records and enumerations shared by the writer, the encryption and the self-test.

// Result detail of every zip operation that can fail. BaseError 0 is success; ExtError numbers the stage
// that set the result.
struct TErrorCode
{
    int BaseError = 0;
    int ExtError = 0;
    QString DbgError;
    QString ExceptMsg;
    QString ExceptCls; // class name of the caught exception; empty when none

    // Leaves the text fields as they are, so a message stored before a stage change survives it;
    // Reset is the one that clears them.
    void Set(int base, int ext)
    {
        BaseError = base;
        ExtError = ext;
    }
    void Reset(int base, int ext)
    {
        *this = TErrorCode();
        Set(base, ext);
    }
};

enum TProgressPhase
{
    ppStart,
    ppProcess,
    ppEnd,
    ppFileStart,
    ppFileProcess,
    ppFileEnd
};

// Progress of an entry; setting doCancel to true ends the running operation with BaseError 200.
using TOnFileProgressEvent = std::function<void(TProgressPhase phase, int64_t processedSize, bool &doCancel)>;

// The order matters: IsStrongAlg and IsWinZipAlg test ranges, and AesKeyLength subtracts the first
// value of a family, so each family must stay contiguous and ordered 128, 192, 256.
enum TZipEncAlgorithm : uint8_t
{
    zeaNone,
    zeaTraditionalPKWARE,
    zeaAES128,
    zeaAES192,
    zeaAES256,
    zeaWinZipAES128,
    zeaWinZipAES192,
    zeaWinZipAES256
};

inline bool IsStrongAlg(TZipEncAlgorithm a)
{
    return a >= zeaAES128 && a <= zeaAES256;
}
inline bool IsWinZipAlg(TZipEncAlgorithm a)
{
    return a >= zeaWinZipAES128 && a <= zeaWinZipAES256;
}
// Key length in bytes of an AES algorithm of either family, 0 otherwise.
inline int AesKeyLength(TZipEncAlgorithm a)
{
    // Each step in the family adds 8 bytes: zeaAES192 is one past zeaAES128, which gives 16 + 8 *
    // 1 = 24.
    if (IsStrongAlg(a))
        return 16 + 8 * (a - zeaAES128);
    if (IsWinZipAlg(a))
        return 16 + 8 * (a - zeaWinZipAES128);
    return 0;
}

// Written low byte first, 0x04034B50 becomes 50 4B 03 04, the familiar "PK" start of a ZIP record.
inline constexpr uint32_t ZipLocalSig = 0x04034B50;
inline constexpr uint32_t ZipCentralSig = 0x02014B50;
inline constexpr uint32_t ZipEndSig = 0x06054B50;
inline constexpr uint32_t Zip64EndSig = 0x06064B50;
inline constexpr uint32_t Zip64LocatorSig = 0x07064B50;
inline constexpr uint32_t ZipDataDescSig = 0x08074B50;
// Serves both as the limit of a 32-bit field and as the mark that the real value is in the ZIP64
// extra field, so a size of exactly this value needs ZIP64 too.
inline constexpr uint32_t Max32 = 0xFFFFFFFFu;

// Local file header (30 bytes on disk, little-endian).
struct TZipFileHeader
{
    uint32_t signature = 0;
    uint16_t extractVersion = 0;
    uint16_t genPurposeFlag = 0;
    uint16_t compMethod = 0;
    uint16_t lastModTime = 0;
    uint16_t lastModDate = 0;
    uint32_t crc32 = 0;
    uint32_t compSize = 0;
    uint32_t unCompSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;

    // Differs from sizeof: crc32 sits at byte 14 on disk, while the usual 4-byte alignment moves
    // it to 16 in memory.
    static constexpr int Size = 30;
    void Store(uint8_t *p) const;
    void Load(const uint8_t *p);
};

// Central directory file header (46 bytes on disk).
struct TZipCentralDir
{
    uint32_t signature = 0;
    uint16_t versionMadeBy = 0;
    uint16_t extractVersion = 0;
    uint16_t genPurposeFlag = 0;
    uint16_t compMethod = 0;
    uint16_t lastModTime = 0;
    uint16_t lastModDate = 0;
    uint32_t crc32 = 0;
    uint32_t compSize = 0;
    uint32_t unCompSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalAttr = 0;
    uint32_t externalAttr = 0;
    uint32_t relOffsetLH = 0;

    static constexpr int Size = 46;
    void Store(uint8_t *p) const;
};

// WinZip AES extra field (11 bytes).
struct TWinZipAESExtraHeader
{
    uint16_t HeaderID = 0;
    uint16_t DataSize = 0;
    uint16_t VendorVer = 0;
    uint16_t VendorID = 0;
    uint8_t EncStrength = 0;
    uint16_t CompMethod = 0;

    // Four bytes of ID and length plus the seven that DataSize counts.
    static constexpr int Size = 11;
    void Store(uint8_t *p) const;
    void Load(const uint8_t *p);
};

inline uint16_t GetLE16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t GetLE32(const uint8_t *p)
{
    // The casts come before the shifts because p[3] << 24 on a promoted int could run into its
    // sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLE16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void PutLE64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline void TZipFileHeader::Store(uint8_t *p) const
{
    PutLE32(p, signature);
    PutLE16(p + 4, extractVersion);
    PutLE16(p + 6, genPurposeFlag);
    PutLE16(p + 8, compMethod);
    PutLE16(p + 10, lastModTime);
    PutLE16(p + 12, lastModDate);
    PutLE32(p + 14, crc32);
    PutLE32(p + 18, compSize);
    PutLE32(p + 22, unCompSize);
    PutLE16(p + 26, nameLength);
    PutLE16(p + 28, extraLength);
}

inline void TZipFileHeader::Load(const uint8_t *p)
{
    signature = GetLE32(p);
    extractVersion = GetLE16(p + 4);
    genPurposeFlag = GetLE16(p + 6);
    compMethod = GetLE16(p + 8);
    lastModTime = GetLE16(p + 10);
    lastModDate = GetLE16(p + 12);
    crc32 = GetLE32(p + 14);
    compSize = GetLE32(p + 18);
    unCompSize = GetLE32(p + 22);
    nameLength = GetLE16(p + 26);
    extraLength = GetLE16(p + 28);
}

inline void TZipCentralDir::Store(uint8_t *p) const
{
    PutLE32(p, signature);
    PutLE16(p + 4, versionMadeBy);
    PutLE16(p + 6, extractVersion);
    PutLE16(p + 8, genPurposeFlag);
    PutLE16(p + 10, compMethod);
    PutLE16(p + 12, lastModTime);
    PutLE16(p + 14, lastModDate);
    PutLE32(p + 16, crc32);
    PutLE32(p + 20, compSize);
    PutLE32(p + 24, unCompSize);
    PutLE16(p + 28, nameLength);
    PutLE16(p + 30, extraLength);
    PutLE16(p + 32, commentLength);
    PutLE16(p + 34, diskNumberStart);
    PutLE16(p + 36, internalAttr);
    PutLE32(p + 38, externalAttr);
    PutLE32(p + 42, relOffsetLH);
}

inline void TWinZipAESExtraHeader::Store(uint8_t *p) const
{
    PutLE16(p, HeaderID);
    PutLE16(p + 2, DataSize);
    PutLE16(p + 4, VendorVer);
    PutLE16(p + 6, VendorID);
    p[8] = EncStrength;
    // CompMethod starts at the odd offset 9, right after the single EncStrength byte; the
    // byte-wise helpers need no alignment.
    PutLE16(p + 9, CompMethod);
}

inline void TWinZipAESExtraHeader::Load(const uint8_t *p)
{
    HeaderID = GetLE16(p);
    DataSize = GetLE16(p + 2);
    VendorVer = GetLE16(p + 4);
    VendorID = GetLE16(p + 6);
    EncStrength = p[8];
    CompMethod = GetLE16(p + 9);
}
