/*
 * Finds the version resource in a Windows executable and returns its raw bytes, reading the image
 * as plain data. ReadVersionResource goes from the DOS header through the NT headers to the
 * resource data directory, loads the section table, then descends the type, name and language
 * levels to the data entry. TImageReader does the reading and yields nothing for a range outside
 * the image; a missing or malformed step ends the search with false and an empty Block.
 * ReadSections must come before any ReadRva, which finds its addresses through that table.
 */
#include "pe/PeResources.h"

#include <QIODevice>
#include <QtEndian>

#include <optional>
#include <vector>

namespace pe {
namespace {

constexpr quint16 DosSignature = 0x5A4D;    // "MZ"
constexpr quint32 NtSignature = 0x00004550; // "PE\0\0"
constexpr quint16 Pe32Magic = 0x10B;
constexpr quint16 Pe32PlusMagic = 0x20B;
constexpr quint32 ResourceDirectoryIndex = 2;
constexpr quint32 RtVersion = 16;
constexpr quint32 HighBit = 0x80000000u;
constexpr qint64 DosHeaderSize = 0x40;
constexpr qint64 FileHeaderSize = 20;
constexpr qint64 SectionHeaderSize = 40;
constexpr qint64 ResourceDirectorySize = 16;
constexpr qint64 ResourceEntrySize = 8;
constexpr qint64 ResourceDataEntrySize = 16;
// More entries than this in one resource directory level would not fit any real image.
constexpr qint64 MaxDirectoryEntries = 0x10000;

// Reads little-endian on any host and does not check the range: the caller must already hold the
// bytes at offset.
quint16 U16(const QByteArray &data, qint64 offset)
{
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

quint32 U32(const QByteArray &data, qint64 offset)
{
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

// Ties a section's place in memory (VirtualAddress) to its place in the file (RawPointer,
// RawSize).
struct TSection
{
    quint32 VirtualAddress = 0;
    quint32 VirtualSize = 0;
    quint32 RawSize = 0;
    quint32 RawPointer = 0;
};

class TImageReader
{
public:
    explicit TImageReader(QIODevice &Image) : FImage(Image), FSize(Image.size()) {}

    // Exactly Length bytes at Offset, or nothing when they are not all inside the image.
    std::optional<QByteArray> ReadAt(qint64 Offset, qint64 Length)
    {
        // Written as a subtraction so that no sum can overflow. In an image of 1000 bytes, offset
        // 900 allows a length of 100 but not 101.
        if (Offset < 0 || Length < 0 || Offset > FSize || Length > FSize - Offset)
            return std::nullopt;
        if (!FImage.seek(Offset))
            return std::nullopt;
        QByteArray data = FImage.read(Length);
        // A short read is dropped, so callers may index the whole length they asked for.
        if (data.size() != Length)
            return std::nullopt;
        return data;
    }

    bool ReadSections(qint64 Offset, int Count)
    {
        const auto table = ReadAt(Offset, qint64(Count) * SectionHeaderSize);
        if (!table)
            return false;
        FSections.reserve(Count);
        for (int i = 0; i < Count; ++i) {
            const qint64 at = qint64(i) * SectionHeaderSize;
            TSection section;
            // The fields start at 8 because each section header opens with an 8-byte name.
            section.VirtualSize = U32(*table, at + 8);
            section.VirtualAddress = U32(*table, at + 12);
            section.RawSize = U32(*table, at + 16);
            section.RawPointer = U32(*table, at + 20);
            FSections.push_back(section);
        }
        return true;
    }

    // Length bytes at a relative virtual address; they must lie in the raw data of one section.
    std::optional<QByteArray> ReadRva(quint64 Rva, qint64 Length)
    {
        for (const TSection &section : FSections) {
            // 64-bit sums, so a section near the 4 GiB limit does not wrap around.
            const quint64 start = section.VirtualAddress;
            const quint64 rawEnd = start + section.RawSize;
            if (Rva < start || Rva >= rawEnd)
                continue;
            // The first section that contains the address decides; a range running past its raw
            // data is not continued in another one.
            if (quint64(Length) > rawEnd - Rva)
                return std::nullopt;
            // With VirtualAddress 0x2000 and RawPointer 0x400, the address 0x2100 lies 0x100 into
            // the section and is read at file offset 0x500.
            return ReadAt(qint64(section.RawPointer) + qint64(Rva - start), Length);
        }
        return std::nullopt;
    }

private:
    QIODevice &FImage;
    qint64 FSize;
    std::vector<TSection> FSections;
};

// The high bit of Name marks a named entry instead of an ID; the high bit of Offset marks a
// subdirectory instead of a data entry. The remaining bits of Offset count from the start of the
// resource data.
struct TResourceEntry
{
    quint32 Name = 0;
    quint32 Offset = 0;
};

// The entries of the resource directory at Offset (relative to the start of the resource data).
std::optional<std::vector<TResourceEntry>> ReadDirectory(TImageReader &Reader, quint64 Base, quint32 Offset)
{
    const auto header = Reader.ReadRva(Base + Offset, ResourceDirectorySize);
    if (!header)
        return std::nullopt;
    // Named entries and ID entries are counted separately but stand in one table, so both counts
    // are added.
    const qint64 count = qint64(U16(*header, 12)) + U16(*header, 14);
    if (count > MaxDirectoryEntries)
        return std::nullopt;
    const auto table = Reader.ReadRva(Base + Offset + ResourceDirectorySize, count * ResourceEntrySize);
    if (!table)
        return std::nullopt;
    std::vector<TResourceEntry> entries;
    entries.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        entries.push_back({U32(*table, i * ResourceEntrySize), U32(*table, i * ResourceEntrySize + 4)});
    // Can be an empty list, so callers check before they use front().
    return entries;
}

} // namespace

bool ReadVersionResource(QIODevice &Image, QByteArray &Block)
{
    Block.clear();
    TImageReader reader(Image);

    const auto dos = reader.ReadAt(0, DosHeaderSize);
    if (!dos || U16(*dos, 0) != DosSignature)
        return false;
    // An unsigned 32-bit value in a 64-bit variable: it cannot become negative, and ReadAt rejects
    // it when it points past the end.
    const qint64 ntOffset = U32(*dos, 0x3C);

    // A 16-bit NE file (or anything else that is not "PE\0\0") has no version resource we can read.
    const auto nt = reader.ReadAt(ntOffset, 4 + FileHeaderSize);
    if (!nt || U32(*nt, 0) != NtSignature)
        return false;
    const int sectionCount = U16(*nt, 4 + 2);
    const qint64 optionalSize = U16(*nt, 4 + 16);

    const qint64 optionalOffset = ntOffset + 4 + FileHeaderSize;
    const auto optional = reader.ReadAt(optionalOffset, optionalSize);
    // The magic number takes two bytes, so a shorter header is refused before it is read.
    if (!optional || optionalSize < 2)
        return false;
    qint64 countOffset = 0;
    switch (U16(*optional, 0)) {
    case Pe32Magic:
        countOffset = 92;
        break;
    // PE32+ widens the image base and the stack and heap sizes to 64 bits, which puts the
    // directory count 16 bytes further on.
    case Pe32PlusMagic:
        countOffset = 108;
        break;
    default:
        return false;
    }
    const qint64 directoriesOffset = countOffset + 4;
    const qint64 resourceEntryOffset = directoriesOffset + ResourceDirectoryIndex * 8;
    // For PE32 the entry starts at 92 + 4 + 2 * 8 = 112, so the header needs 120 bytes; for PE32+
    // it is 128 and 136. The size test comes first because it also covers the count read after it,
    // which must be at least 3.
    if (optionalSize < resourceEntryOffset + 8 || U32(*optional, countOffset) <= ResourceDirectoryIndex)
        return false;
    const quint32 resourceRva = U32(*optional, resourceEntryOffset);
    const quint32 resourceSize = U32(*optional, resourceEntryOffset + 4);
    if (resourceRva == 0 || resourceSize == 0)
        return false;

    // The section table follows the optional header at the size the file declares, not at a fixed
    // one.
    if (!reader.ReadSections(optionalOffset + optionalSize, sectionCount))
        return false;

    // Level 1: the type RT_VERSION (an ID entry, not a named one).
    const auto types = ReadDirectory(reader, resourceRva, 0);
    if (!types)
        return false;
    std::optional<quint32> namesOffset;
    for (const TResourceEntry &entry : *types) {
        if (!(entry.Name & HighBit) && entry.Name == RtVersion) {
            // A type must lead to a subdirectory of names; a direct data entry here counts as
            // malformed.
            if (!(entry.Offset & HighBit))
                return false;
            namesOffset = entry.Offset & ~HighBit;
            break;
        }
    }
    if (!namesOffset)
        return false;

    // Level 2: the first name; level 3: its first language, which leads to the data entry.
    const auto names = ReadDirectory(reader, resourceRva, *namesOffset);
    if (!names || names->empty() || !(names->front().Offset & HighBit))
        return false;
    const auto languages = ReadDirectory(reader, resourceRva, names->front().Offset & ~HighBit);
    // At the language level the rule is reversed: the entry must point to data, not to a further
    // directory.
    if (!languages || languages->empty() || (languages->front().Offset & HighBit))
        return false;
    const auto dataEntry =
        reader.ReadRva(quint64(resourceRva) + languages->front().Offset, ResourceDataEntrySize);
    if (!dataEntry)
        return false;
    // Unlike the directory offsets, this address is relative to the image, so resourceRva is not
    // added.
    const quint32 dataRva = U32(*dataEntry, 0);
    const quint32 dataSize = U32(*dataEntry, 4);
    // The size comes from the file, so it is limited before that many bytes are read.
    if (dataSize == 0 || dataSize > MaxVersionResourceSize)
        return false;
    const auto data = reader.ReadRva(dataRva, dataSize);
    if (!data)
        return false;
    Block = *data;
    return true;
}

} // namespace pe
