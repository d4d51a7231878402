/*
 * Writes ZIP entries to a seekable output stream, either by compressing and encrypting an input
 * stream or by copying blocks prepared beforehand. The stream path stages a provisional local
 * header in OutBuffer, lets CompressPath add the data, then seeks back to patch CRC and sizes; the
 * block path knows these in advance. Both end in AddCentralRecord, which keeps the central
 * directory entry and updates the size totals. An entry that fails after output began is undone
 * through CutBack. Entries share OutBuffer, InBuffer and the stream position, so they must be
 * added one at a time.
 */
#include "ZipWriter.h"

#include "CodePage.h"
#include "TaskPool.h"
#include "ZipChunkedDeflate.h"

#include <QScopeGuard>
#include <QThread>

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {
constexpr uint16_t FlagEncrypted = 0x0001;
constexpr uint16_t FlagDataDescriptor = 0x0008;
constexpr uint16_t FlagStrong = 0x0040;
constexpr uint16_t FlagUtf8 = 0x0800;
constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflate = 8;
constexpr uint16_t MethodWinZipAES = 99;
constexpr int MaxNameLength = 0xFFFF;

const char *const SNameTooLong = "Name longer than 65535 bytes";
const char *const SNameNotAnsi = "Name not representable in the ANSI code page";

// Entry names use "/" in the archive, and their length must fit the 16-bit header field.
bool PrepareEntryName(QByteArray &nameBytes, int tooLongCode, TErrorCode &errorCode)
{
    nameBytes.replace('\\', '/');
    if (nameBytes.size() <= MaxNameLength)
        return true;
    errorCode.Set(100, tooLongCode);
    errorCode.DbgError = QString::fromLatin1(SNameTooLong);
    return false;
}

QString SizeMismatch(int64_t a, int64_t b)
{
    return QStringLiteral("%1 <> %2").arg(a).arg(b);
}
} // namespace

// Packs local date and time into the 32-bit DOS form, date in the high half. For 2024-03-15
// 10:30:45 the date is (44 << 9) | (3 << 5) | 15 = 0x586F and the time (10 << 11) | (30 << 5) | 22
// = 0x53D6, giving 0x586F53D6. Seconds are halved, so odd ones round down.
uint32_t DateTimeToDosFileAge(const QDateTime &dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    QDate d = local.date();
    QTime t = local.time();
    // The year has seven bits counted from 1980, which ends the range at 2107. Earlier and invalid
    // dates become its first moment and later ones its last, instead of spilling into other bits.
    if (!d.isValid() || d.year() < 1980) {
        d = QDate(1980, 1, 1);
        t = QTime(0, 0, 0);
    } else if (d.year() > 2107) {
        d = QDate(2107, 12, 31);
        t = QTime(23, 59, 58);
    }
    const uint32_t dosDate = uint32_t(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    const uint32_t dosTime = uint32_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    return (dosDate << 16) | dosTime;
}

// Adds the exception's text and class to ec but keeps the stage already there. The general
// BaseError 100 turns into 101, while a specific one such as 302 or 303 stays, which is why
// callers set the code before each step that can throw.
void ZipCatchException(TErrorCode &ec, const std::exception &e)
{
    ec.ExceptMsg = QString::fromUtf8(e.what());
    const auto *ze = dynamic_cast<const TZipException *>(&e);
    ec.ExceptCls = QString::fromLatin1(ze ? ze->ClassName() : "Exception");
    if (ec.BaseError == 100)
        ec.BaseError = 101;
}

// TCentralDirInfo -----------------------------------------------------------------------------------

QByteArray TCentralDirInfo::FullFileNameBytes() const
{
    // FPathID is -1 when the name has no folder part or there is no path table; FFileNameBytes
    // then holds the whole name.
    if (FPathID < 0 || !FPathsBytes)
        return FFileNameBytes;
    return FPathsBytes->GetItem(FPathID) + FFileNameBytes;
}

// Splits the name after its last separator so that the folder part can be kept in the table behind
// FPathsBytes and be referred to by ID. "docs/a/readme.txt" gives the path "docs/a/" and the name
// "readme.txt"; "docs/" gives an empty name. FullFileNameBytes rejoins them by plain
// concatenation, so the separator must stay with the path.
void TCentralDirInfo::SetFullFileNameBytes(const QByteArray &name)
{
    qsizetype sep = -1;
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const char c = name[i];
        if (c == '/' || c == ':' || c == '\\') {
            sep = i;
            break;
        }
    }
    if (sep < 0 || !FPathsBytes) {
        FPathID = -1;
        FFileNameBytes = name;
        return;
    }
    bool present;
    FPathID = FPathsBytes->AddEx(name.constData(), int(sep + 1), present);
    FFileNameBytes = name.mid(sep + 1);
}

// Computes the length that AppendCentralExtra writes, so the conditions in both must stay the
// same; a difference would make extraLength wrong and readers would miss the next record. An entry
// with both sizes and the offset moved to ZIP64 takes 4 + 24 = 28 bytes, and 39 with the WinZip
// AES field.
int TCentralDirInfo::CentralExtraSize() const
{
    int z64 = 0;
    if (ZCD.unCompSize == Max32)
        z64 += 8;
    if (ZCD.compSize == Max32)
        z64 += 8;
    if (ZCD.relOffsetLH == Max32)
        z64 += 8;
    if (ZCD.diskNumberStart == 0xFFFF)
        z64 += 4;
    int size = z64 > 0 ? 4 + z64 : 0;
    if (ZCD.compMethod == MethodWinZipAES)
        size += TWinZipAESExtraHeader::Size;
    if ((ZCD.genPurposeFlag & (FlagEncrypted | FlagStrong)) == (FlagEncrypted | FlagStrong))
        size += 12;
    return size;
}

void TCentralDirInfo::AppendCentralExtra(TBufferCustom &buf) const
{
    int z64 = 0;
    if (ZCD.unCompSize == Max32)
        z64 += 8;
    if (ZCD.compSize == Max32)
        z64 += 8;
    if (ZCD.relOffsetLH == Max32)
        z64 += 8;
    if (ZCD.diskNumberStart == 0xFFFF)
        z64 += 4;
    // The ZIP64 field lists just the values whose header slot holds the all-ones mark. Readers
    // work out what is present from those marks, so neither the order nor the conditions can be
    // changed.
    if (z64 > 0) {
        buf.AppendWord(0x0001);
        buf.AppendWord(uint16_t(z64));
        if (ZCD.unCompSize == Max32)
            buf.AppendInt64(unCompSize64);
        if (ZCD.compSize == Max32)
            buf.AppendInt64(compSize64);
        if (ZCD.relOffsetLH == Max32)
            buf.AppendInt64(relOffsetLH64);
        if (ZCD.diskNumberStart == 0xFFFF)
            buf.AppendDWord(diskNumberStartDW);
    }
    if (ZCD.compMethod == MethodWinZipAES) {
        TWinZipAESExtraHeader h;
        h.HeaderID = 0x9901;
        h.DataSize = 7;
        h.VendorVer = WinZIPAES_VendorVer;
        h.VendorID = 0x4541;
        // Strengths 1, 2 and 3 mean 128, 192 and 256 bits and follow from the order of the
        // enumeration.
        h.EncStrength = IsWinZipAlg(FileEncAlg) ? uint8_t(FileEncAlg - zeaWinZipAES128 + 1) : 0;
        h.CompMethod = WinZIPAES_CompMethod;
        uint8_t b[TWinZipAESExtraHeader::Size];
        h.Store(b);
        buf.Append(b, sizeof b);
    }
    if ((ZCD.genPurposeFlag & (FlagEncrypted | FlagStrong)) == (FlagEncrypted | FlagStrong)) {
        buf.AppendWord(0x0017);
        buf.AppendWord(8);
        buf.AppendWord(2);
        buf.AppendWord(PKWAREAlgId(FileEncAlg));
        // AesKeyLength returns bytes while the field takes bits: 24 * 8 = 192 for zeaAES192.
        buf.AppendWord(uint16_t(IsStrongAlg(FileEncAlg) ? AesKeyLength(FileEncAlg) * 8 : 0));
        buf.AppendWord(1);
    }
}

// Must equal the bytes the entry will take in the central directory, because AfterEntryAdded sums
// it for the predicted archive size.
int TCentralDirInfo::GetItemSize() const
{
    return TZipCentralDir::Size + int(FullFileNameBytes().size()) + CentralExtraSize() +
           int(FileCommentBytes.size());
}

// The entry's UTF-8 flag decides how its stored bytes are decoded. Slashes come back as
// backslashes, so a name added with forward slashes is returned with the other kind.
QString TCentralDirInfo::GetFullFileName() const
{
    const QByteArray name = FullFileNameBytes();
    QString s = (ZCD.genPurposeFlag & FlagUtf8) ? QString::fromUtf8(name) : codepage::FromAnsi(name);
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return s;
}

QString TCentralDirInfo::GetFileComment() const
{
    return (ZCD.genPurposeFlag & FlagUtf8) ? QString::fromUtf8(FileCommentBytes)
                                           : codepage::FromAnsi(FileCommentBytes);
}

// TCompressZip64 ------------------------------------------------------------------------------------

TCompressZip64::TCompressZip64(QIODevice *aOutStream) : OutStream(aOutStream)
{
    // An archive without entries already has a size: that of the end record and the comment.
    UpdateTotalSize();
}

TCompressZip64::~TCompressZip64() = default;

QString TCompressZip64::Comment() const
{
    return codepage::FromAnsi(FCommentBytes);
}

// The comment is part of the end record, so the predicted total size has to follow its new byte
// length.
void TCompressZip64::SetComment(const QString &comment)
{
    FCommentBytes = codepage::ToAnsi(comment);
    UpdateTotalSize();
}

// Returns true when the handler asks to stop, and false without a handler. Callers turn true into
// BaseError 200.
bool TCompressZip64::Progress(const TOnFileProgressEvent &handler, TProgressPhase phase, int64_t size)
{
    if (!handler)
        return false;
    bool cancel = false;
    handler(phase, size, cancel);
    return cancel;
}

// Flushes first when the data would not fit beside the reserved bytes. It flushes once and then
// appends everything in one piece, so it suits headers, names and descriptors; entry data of
// unknown length goes through loops that split it.
void TCompressZip64::AppendOut(const void *data, int count)
{
    if (count > OutBuffer.FreeSizeReserved())
        OutBuffer.FlushToStream(OutStream);
    OutBuffer.Append(data, count);
}

// Picks the encryptor by EncAlg and returns nullptr for a scheme outside the three families, which
// CompressPath reports as 309. Call it after the local header is staged, because the encryption
// header has to follow that header in OutBuffer.
std::unique_ptr<TZIPFileDataEncryptor> TCompressZip64::MakeEncryptor(uint32_t fileAge)
{
    if (EncAlg == zeaTraditionalPKWARE)
        return std::make_unique<TZIPFileDataEncryptor_PKWARE>(OutBuffer, Password, fileAge);
    if (IsStrongAlg(EncAlg))
        return std::make_unique<TZIPFileDataEncryptor_PKWAREStrong>(OutBuffer, Password, EncAlg,
                                                                    EncMasterSessionKey);
    if (IsWinZipAlg(EncAlg))
        return std::make_unique<TZIPFileDataEncryptor_WinZip>(OutBuffer, Password, EncAlg);
    return nullptr;
}

// Undoes a failed entry: drops its staged bytes, truncates the stream to where the entry began and
// puts the position there, so a later entry can start in the same place. The buffer is cleared
// outside the try block, so the staged bytes are gone even if truncating throws.
void TCompressZip64::CutBack(int64_t offset)
{
    OutBuffer.Clear();
    OutBuffer.ReservedBytes = 0;
    try {
        SetStreamSize(OutStream, offset);
        OutStream->seek(offset);
    } catch (const std::exception &) {
        // The entry's failure is what the caller hears about.
    }
}

bool TCompressZip64::AddStreamAnsi(QIODevice *inStream, const QString &aFileName, bool noCompression,
                                   uint32_t aAttr, uint32_t aFileAge, int aTagFileIndex,
                                   TErrorCode &errorCode)
{
    QByteArray name;
    // An unrepresentable name fails here, before the output is touched.
    if (!codepage::TryToAnsi(aFileName, name)) {
        errorCode.Reset(100, 659);
        errorCode.DbgError = QString::fromLatin1(SNameNotAnsi);
        return false;
    }
    return AddStreamEx(inStream, name, false, noCompression, aAttr, aFileAge, aTagFileIndex, errorCode);
}

bool TCompressZip64::AddStreamUnicode(QIODevice *inStream, const QString &aFileName, bool noCompression,
                                      uint32_t aAttr, uint32_t aFileAge, int aTagFileIndex,
                                      TErrorCode &errorCode)
{
    return AddStreamEx(inStream, aFileName.toUtf8(), true, noCompression, aAttr, aFileAge, aTagFileIndex,
                       errorCode);
}

// Writes a complete entry in three moves: a staged local header with placeholders, the data
// through CompressPath, then a seek back to fill in CRC and compressed size. The inner try begins
// where output may be staged or written, so its handler cuts back; the outer one covers the
// preparation and leaves the stream alone. On success errorCode is 0 with stage 700.
bool TCompressZip64::AddStreamEx(QIODevice *inStream, QByteArray nameBytes, bool utf8, bool noCompression,
                                 uint32_t aAttr, uint32_t aFileAge, int aTagFileIndex, TErrorCode &errorCode)
{
    errorCode.Reset(100, 660);
    if (!PrepareEntryName(nameBytes, 661, errorCode))
        return false;
    int64_t offset = -1;
    try {
        errorCode.Set(303, 662);
        offset = OutStream->pos();
        errorCode.Set(302, 664);
        // The entry takes what is left from the current position, not the whole stream; a position
        // past the end counts as empty.
        int64_t inSize = inStream->size() - inStream->pos();
        if (inSize < 0)
            inSize = 0;
        errorCode.Set(100, 666);

        // An empty input is neither encrypted nor deflated, even with a password set, so its entry
        // has no data bytes.
        const bool encrypt = !Password.isEmpty() && inSize > 0 && EncAlg != zeaNone;
        const uint16_t method =
            (!noCompression && inSize > 0 && FCompressionLevel > 0) ? MethodDeflate : MethodStored;
        // The compressed size must fit the local header too: ZIP64 mode also when the data could grow
        // past 4 GiB through deflate's worst case or the encryption's header and trailer.
        const uint64_t worstData =
            (method == MethodDeflate ? ZipDeflateBound(uint64_t(inSize)) : uint64_t(inSize)) +
            (encrypt ? MaxEncryptionOverhead : 0);
        // This must be decided before compressing, because the 20-byte ZIP64 field cannot be
        // inserted into the header later. That is why the worst case counts here and not the size
        // the data will really have.
        const bool z64 =
            Z64ModeAlways || offset >= int64_t(Max32) || inSize >= int64_t(Max32) || worstData >= Max32;

        TZipFileHeader h;
        h.signature = ZipLocalSig;
        h.extractVersion = z64 ? 45 : (utf8 ? 41 : 20);
        h.compMethod = method;
        h.lastModTime = uint16_t(aFileAge & 0xFFFF);
        h.lastModDate = uint16_t(aFileAge >> 16);
        // A placeholder until the data has been read. In ZIP64 mode the two sizes below also hold
        // Max32, but those stay, as they send readers to the extra field.
        h.crc32 = Max32;
        h.compSize = z64 ? Max32 : 0;
        h.unCompSize = z64 ? Max32 : uint32_t(inSize);
        h.nameLength = uint16_t(nameBytes.size());
        // Four bytes of ID and length plus two 64-bit sizes. SetEncryptionFields adds 11 to this
        // for WinZip AES, so it has to run afterwards.
        h.extraLength = z64 ? 20 : 0;
        TWinZipAESExtraHeader aes;
        // An unknown scheme is refused when its encryptor is made.
        if (encrypt)
            (void)SetEncryptionFields(h, EncAlg, inSize, aes);
        const bool isAes = h.compMethod == MethodWinZipAES;
        // Added after SetEncryptionFields, which assigns genPurposeFlag and would wipe the bit.
        if (utf8)
            h.genPurposeFlag |= FlagUtf8;
        const bool ae2 = isAes && aes.VendorVer == 2;

        try {
            errorCode.Set(303, 668);
            OutBuffer.Clear();
            OutBuffer.ReservedBytes = 0;
            AppendLocalHeader(h, nameBytes, z64, inSize, 0, isAes ? &aes : nullptr);
            // What is put out between here and the later LogicalOutPos counts as compressed size,
            // including the encryption header and trailer.
            const int64_t dataStart = LogicalOutPos();
            uint32_t crc = 0;
            ZlibMemoryManager.FreeAllUsedZlibMem();

            int64_t processed = 0;
            if (inSize > 0) {
                // CompressPath reports into its own record, so its stage numbers replace the
                // entry's just when it fails.
                TErrorCode local;
                if (!CompressPath(method == MethodDeflate, inStream, inSize, aFileAge, encrypt, local,
                                  processed, crc)) {
                    errorCode = local;
                    CutBack(offset);
                    ZlibMemoryManager.FreeAllUsedZlibMem();
                    return false;
                }
            }
            errorCode.Set(100, 670);
            // Catches an input that turned out shorter or longer than announced. The announced
            // size is already in the header, so the entry cannot be kept.
            if (processed != inSize) {
                errorCode.Set(302, 672);
                errorCode.DbgError = SizeMismatch(processed, inSize);
                CutBack(offset);
                ZlibMemoryManager.FreeAllUsedZlibMem();
                return false;
            }
            ZlibMemoryManager.FreeAllUsedZlibMem();
            errorCode.Set(303, 674);
            int64_t end = LogicalOutPos();
            int64_t compSize = end - dataStart;
            if (compSize < 0)
                compSize = 0;
            // Version 2 of the WinZip scheme stores no CRC, since the CRC of a very short plain
            // text would help to guess it; the authentication code does the integrity check there.
            h.crc32 = ae2 ? 0 : crc;
            if (!z64) {
                // Protects the 32-bit field in case the data outgrew the estimate that ruled out
                // ZIP64. The handler below then removes the entry, and BaseError stays 303.
                if (compSize >= int64_t(Max32))
                    throw TZipException("Compressed size does not fit outside ZIP64 mode");
                h.compSize = uint32_t(compSize);
            }
            if (h.genPurposeFlag & FlagDataDescriptor) {
                // The encryption trailer is already in place, so its reserved room is free for the
                // descriptor. compSize was taken before this point and does not count the
                // descriptor, while end is read again to include it in the entry.
                OutBuffer.ReservedBytes = 0;
                TBufferBytes dd(24, 16);
                dd.AppendDWord(ZipDataDescSig);
                dd.AppendDWord(h.crc32);
                if (z64) {
                    dd.AppendInt64(compSize);
                    dd.AppendInt64(inSize);
                } else {
                    dd.AppendDWord(uint32_t(compSize));
                    dd.AppendDWord(uint32_t(inSize));
                }
                AppendOut(dd.GetPByte(0), dd.Count);
                end = LogicalOutPos();
            }

            errorCode.Set(303, 676);
            OutBuffer.FlushToStream(OutStream);
            // Byte 14 of the local header is the CRC, directly followed by the compressed size, so
            // one write of 8 bytes covers both. The buffer had to be flushed before, or its bytes
            // would later land at the patched position. A seek that fails returns with the 303 set
            // above.
            if (!OutStream->seek(offset + 14) || OutStream->pos() != offset + 14) {
                CutBack(offset);
                return false;
            }
            uint8_t patch[8];
            PutLE32(patch, h.crc32);
            PutLE32(patch + 4, h.compSize);
            WriteStreamAll(OutStream, patch, 8);
            if (z64) {
                // The position is now offset + 22, and skipping the name and 20 bytes leads to
                // offset + 42 + nameLength: 30 header bytes, the name, 4 bytes of ID and length
                // and the 8-byte uncompressed size. For a 10-byte name that is offset + 52. It
                // holds because the ZIP64 field comes before the AES one.
                const int64_t slot = OutStream->pos() + h.nameLength + 20;
                if (!OutStream->seek(slot) || OutStream->pos() != slot) {
                    CutBack(offset);
                    return false;
                }
                uint8_t cs[8];
                PutLE64(cs, uint64_t(compSize));
                WriteStreamAll(OutStream, cs, 8);
            }
            // Back to the end, since the next entry takes its offset from the stream position.
            if (!OutStream->seek(end) || OutStream->pos() != end) {
                CutBack(offset);
                return false;
            }

            errorCode.Set(100, 678);
            // The entry joins the central directory after its output is written, so the failures
            // above leave no record behind.
            AddCentralRecord(h, z64, compSize, inSize, offset, end, nameBytes, EncAlg, isAes ? &aes : nullptr,
                             aAttr, aTagFileIndex);
            errorCode.Set(0, 700);
            return true;
        } catch (const std::exception &e) {
            ZipCatchException(errorCode, e);
            CutBack(offset);
            ZlibMemoryManager.FreeAllUsedZlibMem();
            return false;
        }
    } catch (const std::exception &e) {
        ZipCatchException(errorCode, e);
        return false;
    }
}

// Puts the entry's data into OutBuffer and the stream, and its CRC and byte count into crc and
// processed. Deflate goes to DeflateWhole or DeflateChunked depending on size; stored data is
// handled here. The last bytes may still be in OutBuffer on return, and AddStreamEx flushes them.
// A standard exception ends here as an error code, so the caller just has to test for false.
bool TCompressZip64::CompressPath(bool deflate, QIODevice *inStream, int64_t inSize, uint32_t fileAge,
                                  bool encrypt, TErrorCode &ec, int64_t &processed, uint32_t &crc)
{
    const int base = deflate ? 500 : 600;
    ec.Reset(100, base);
    processed = 0;
    InBuffer.Clear();
    try {
        std::unique_ptr<TZIPFileDataEncryptor> enc;
        if (encrypt) {
            ec.Set(303, base + 5);
            enc = MakeEncryptor(fileAge);
            if (!enc) {
                ec.Set(309, base + 6);
                return false;
            }
        }
        if (deflate)
            return inSize <= WholeDeflateMax ? DeflateWhole(inStream, inSize, enc.get(), ec, processed, crc)
                                             : DeflateChunked(inStream, enc.get(), ec, processed, crc);
        ec.Set(100, base + 15);
        if (Progress(OnFileProgress, ppFileStart, 0)) {
            ec.Set(200, base + 16);
            return false;
        }
        const int blockSize = enc ? enc->GetBlockSize() : 1;
        // Keeps room for what EncryptLast appends, so that the final bytes fit without another
        // flush.
        OutBuffer.ReservedBytes = enc ? enc->GetMaxTrailingBytes() : 0;
        // Reads come in multiples of this, so full reads end on cipher block borders. A block size
        // of 16 divides 4096 and gives 4096; one that does not divide it, or is not smaller, is
        // used as the unit itself.
        const int readUnit = (blockSize < 4096 && 4096 % blockSize == 0) ? 4096 : blockSize;
        // Bytes before this point, the local and encryption headers, must go out unencrypted.
        int encStart = OutBuffer.Count;

        // Encrypts the staged bytes and writes them out. Encrypt may take fewer than are pending;
        // the remainder moves to the front and waits for more data. With encStart 60, 4106 pending
        // and 4096 encrypted, 4156 bytes are saved and 10 stay. From then on encStart is 0, the
        // headers being gone.
        auto writeOut = [&](int stage) {
            ec.Set(303, stage);
            const int pending = OutBuffer.Count - encStart;
            const int done = enc ? enc->Encrypt(OutBuffer, encStart, pending) : pending;
            OutBuffer.SaveToStream(OutStream, 0, encStart + done);
            OutBuffer.RemoveFirst(encStart + done);
            encStart = 0;
            ec.Set(100, stage + 1);
        };
        // Closes the encryption over what writeOut left behind, then gives the handler a last
        // chance to cancel.
        auto finish = [&](int stage) {
            ec.Set(303, stage);
            if (enc)
                enc->EncryptLast(OutBuffer, encStart);
            ec.Set(100, stage + 1);
            if (Progress(OnFileProgress, ppFileEnd, processed)) {
                ec.Set(200, stage + 2);
                return false;
            }
            return true;
        };

        for (;;) {
            ec.Set(302, 620);
            // The headers, or a remainder not yet encrypted, may occupy part of the buffer.
            // Without this flush, room could round down to 0, and a read of 0 bytes would look
            // like the end of the input.
            if (OutBuffer.FreeSizeReserved() < readUnit)
                writeOut(622);
            ec.Set(302, 624);
            const int room = (OutBuffer.FreeSizeReserved() / readUnit) * readUnit;
            const int n = OutBuffer.AppendFromStream(inStream, room);
            ec.Set(100, 626);
            if (n <= 0)
                break;
            // The CRC covers the plain bytes just read, so it has to be taken before writeOut
            // encrypts them in the buffer.
            crc = ZipCrc32(crc, OutBuffer.GetPByte(OutBuffer.Count - n), n);
            processed += n;
            if (Progress(OnFileProgress, ppFileProcess, processed)) {
                ec.Set(200, 628);
                return false;
            }
            writeOut(630);
        }
        return finish(650);
    } catch (const std::exception &e) {
        ZipCatchException(ec, e);
        return false;
    }
}

bool TCompressZip64::AddPreCompressedMemAnsi(TBufferZipData *aFirstDataBuf, const QString &aFileName,
                                             uint32_t aFileCRC32, int64_t aUncompressedFileSize,
                                             bool aCompressed, bool aEncrypted, TZipEncAlgorithm aEncAlg,
                                             uint32_t aAttr, uint32_t aFileAge, int aTagFileIndex,
                                             TErrorCode &errorCode)
{
    QByteArray name;
    if (!codepage::TryToAnsi(aFileName, name)) {
        errorCode.Reset(100, 801);
        errorCode.DbgError = QString::fromLatin1(SNameNotAnsi);
        return false;
    }
    return AddPreCompressedMemEx(aFirstDataBuf, name, false, aFileCRC32, aUncompressedFileSize, aCompressed,
                                 aEncrypted, aEncAlg, aAttr, aFileAge, aTagFileIndex, errorCode);
}

bool TCompressZip64::AddPreCompressedMemUnicode(TBufferZipData *aFirstDataBuf, const QString &aFileName,
                                                uint32_t aFileCRC32, int64_t aUncompressedFileSize,
                                                bool aCompressed, bool aEncrypted, TZipEncAlgorithm aEncAlg,
                                                uint32_t aAttr, uint32_t aFileAge, int aTagFileIndex,
                                                TErrorCode &errorCode)
{
    return AddPreCompressedMemEx(aFirstDataBuf, aFileName.toUtf8(), true, aFileCRC32, aUncompressedFileSize,
                                 aCompressed, aEncrypted, aEncAlg, aAttr, aFileAge, aTagFileIndex, errorCode);
}

// Writes an entry whose data is already compressed and, if so marked, encrypted: the blocks are
// copied unchanged, and aEncrypted and aEncAlg merely shape the headers. The sizes are known up
// front, so no seek back is needed. The first pass over the list adds up the sizes and rejects bad
// blocks before anything is written.
bool TCompressZip64::AddPreCompressedMemEx(TBufferZipData *aFirstDataBuf, QByteArray nameBytes, bool utf8,
                                           uint32_t aFileCRC32, int64_t aUncompressedFileSize,
                                           bool aCompressed, bool aEncrypted, TZipEncAlgorithm aEncAlg,
                                           uint32_t aAttr, uint32_t aFileAge, int aTagFileIndex,
                                           TErrorCode &errorCode)
{
    errorCode.Reset(100, 800);
    if (!PrepareEntryName(nameBytes, 802, errorCode))
        return false;
    int64_t offset = -1;
    try {
        errorCode.Set(303, 805);
        offset = OutStream->pos();
        errorCode.Set(100, 810);
        const int64_t unSize = aUncompressedFileSize < 0 ? 0 : aUncompressedFileSize;
        try {
            // Becomes the entry's compressed size, so the blocks must already contain any
            // encryption header and trailer. An empty list gives 0.
            int64_t compSize = 0;
            for (TBufferZipData *b = aFirstDataBuf; b; b = b->Next) {
                if (b->Count > b->SizeX() || b->Count < 0) {
                    errorCode.Set(321, 815);
                    errorCode.DbgError = QStringLiteral("%1 > %2").arg(b->Count).arg(b->SizeX());
                    return false;
                }
                compSize += b->Count;
                if (b->IsLast)
                    break;
            }
            const bool z64 = Z64ModeAlways || offset >= int64_t(Max32) || unSize >= int64_t(Max32) ||
                             compSize >= int64_t(Max32);
            const bool encrypted = aEncrypted && aEncAlg != zeaNone;

            TZipFileHeader h;
            h.signature = ZipLocalSig;
            h.extractVersion = z64 ? 45 : (utf8 ? 41 : 20);
            h.compMethod = aCompressed ? MethodDeflate : MethodStored;
            h.lastModTime = uint16_t(aFileAge & 0xFFFF);
            h.lastModDate = uint16_t(aFileAge >> 16);
            h.compSize = z64 ? Max32 : uint32_t(compSize);
            h.unCompSize = z64 ? Max32 : uint32_t(unSize);
            h.nameLength = uint16_t(nameBytes.size());
            h.extraLength = z64 ? 20 : 0;
            TWinZipAESExtraHeader aes;
            if (encrypted && !SetEncryptionFields(h, aEncAlg, unSize, aes)) {
                errorCode.Set(309, 820);
                return false;
            }
            const bool isAes = h.compMethod == MethodWinZipAES;
            if (utf8)
                h.genPurposeFlag |= FlagUtf8;
            h.crc32 = (isAes && aes.VendorVer == 2) ? 0 : ~aFileCRC32;

            errorCode.Set(303, 825);
            OutBuffer.Clear();
            OutBuffer.ReservedBytes = 0;
            AppendLocalHeader(h, nameBytes, z64, unSize, compSize, isAes ? &aes : nullptr);
            // The blocks go directly to the stream, so the header has to leave the buffer first.
            OutBuffer.FlushToStream(OutStream);

            errorCode.Set(100, 830);
            if (Progress(OnFileProgress, ppFileStart, 0)) {
                errorCode.Set(200, 831);
                CutBack(offset);
                return false;
            }
            for (TBufferZipData *b = aFirstDataBuf; b; b = b->Next) {
                if (b->Count > b->SizeX() || b->Count < 0) {
                    errorCode.Set(321, 835);
                    errorCode.DbgError = QStringLiteral("%1 > %2").arg(b->Count).arg(b->SizeX());
                    CutBack(offset);
                    return false;
                }
                errorCode.Set(303, 840);
                WriteStreamAll(OutStream, b->GetPByte(0), b->Count);
                errorCode.Set(100, 842);
                if (Progress(OnFileProgress, ppFileProcess, b->UncompSize)) {
                    errorCode.Set(200, 843);
                    CutBack(offset);
                    return false;
                }
                // Has to stop at the same block as the summing pass, or the compressed size in the
                // header would not match the data.
                if (b->IsLast)
                    break;
            }
            if (Progress(OnFileProgress, ppFileEnd, unSize)) {
                errorCode.Set(200, 845);
                CutBack(offset);
                return false;
            }
            if (h.genPurposeFlag & FlagDataDescriptor) {
                errorCode.Set(303, 850);
                uint8_t dd[24];
                PutLE32(dd, ZipDataDescSig);
                PutLE32(dd + 4, h.crc32);
                int n;
                // The width follows the choice made for the local header: 4 + 4 + 16 = 24 bytes in
                // ZIP64 mode, 4 + 4 + 8 = 16 otherwise.
                if (z64) {
                    PutLE64(dd + 8, uint64_t(compSize));
                    PutLE64(dd + 16, uint64_t(unSize));
                    n = 24;
                } else {
                    PutLE32(dd + 8, uint32_t(compSize));
                    PutLE32(dd + 12, uint32_t(unSize));
                    n = 16;
                }
                WriteStreamAll(OutStream, dd, n);
            }
            errorCode.Set(303, 855);
            const int64_t end = OutStream->pos();
            errorCode.Set(100, 857);
            AddCentralRecord(h, z64, compSize, unSize, offset, end, nameBytes, aEncAlg,
                             isAes ? &aes : nullptr, aAttr, aTagFileIndex);
            errorCode.Set(0, 860);
            return true;
        } catch (const std::exception &e) {
            ZipCatchException(errorCode, e);
            CutBack(offset);
            return false;
        }
    } catch (const std::exception &e) {
        ZipCatchException(errorCode, e);
        return false;
    }
}

void TCompressZip64::ClearCentralDir()
{
    CentralDir.clear();
    FMaxExtractVersion = 20;
    FCurrCentralDirSize = 0;
    FCurrTotalSize = 0;
    FCurrDataSize = 0;
}

// Adapts a prepared local header to the scheme and returns false for an unknown one. It overwrites
// genPurposeFlag, may replace extractVersion and adds to extraLength, so the base values must be
// set before the call and further flags after it.
bool TCompressZip64::SetEncryptionFields(TZipFileHeader &h, TZipEncAlgorithm alg, int64_t unSize,
                                         TWinZipAESExtraHeader &aes)
{
    if (alg == zeaTraditionalPKWARE) {
        // The CRC of a stream is not known when its encryption starts. With the descriptor bit
        // set, the usual ZIP password check relies on the file time instead, and the CRC follows
        // the data.
        h.genPurposeFlag = FlagEncrypted | FlagDataDescriptor;
    } else if (IsStrongAlg(alg)) {
        h.genPurposeFlag = FlagEncrypted | FlagStrong;
        h.extractVersion = 51;
    } else if (IsWinZipAlg(alg)) {
        h.genPurposeFlag = FlagEncrypted;
        aes.HeaderID = 0x9901;
        aes.DataSize = 7;
        // An input of 19 bytes gets version 2 and one of 20 gets version 1; both entry writers
        // store 0 as the CRC for version 2.
        aes.VendorVer = unSize < 20 ? 2 : 1;
        aes.VendorID = 0x4541;
        aes.EncStrength = uint8_t(alg - zeaWinZipAES128 + 1);
        // Saved before the next line replaces it with 99; readers need it to unpack the decrypted
        // data.
        aes.CompMethod = h.compMethod;
        h.compMethod = MethodWinZipAES;
        h.extraLength += TWinZipAESExtraHeader::Size;
    } else {
        return false;
    }
    return true;
}

// Stages header, name and extra fields in that order. The ZIP64 field must come first, because
// AddStreamEx computes the position of the compressed size from it, and the extra bytes appended
// have to add up to h.extraLength.
void TCompressZip64::AppendLocalHeader(const TZipFileHeader &h, const QByteArray &nameBytes, bool z64,
                                       int64_t unSize, int64_t compSize, const TWinZipAESExtraHeader *aes)
{
    uint8_t hb[TZipFileHeader::Size];
    h.Store(hb);
    AppendOut(hb, sizeof hb);
    AppendOutBytes(nameBytes);
    if (z64) {
        uint8_t x[20];
        PutLE16(x, 0x0001);
        PutLE16(x + 2, 16);
        PutLE64(x + 4, uint64_t(unSize));
        PutLE64(x + 12, uint64_t(compSize));
        AppendOut(x, sizeof x);
    }
    if (aes) {
        uint8_t x[TWinZipAESExtraHeader::Size];
        aes->Store(x);
        AppendOut(x, sizeof x);
    }
}

// Builds the central record from the finished local header and hands it to CentralDir, which owns
// it. In ZIP64 mode both sizes and the offset are marked with Max32 even when small; the true
// values go to the 64-bit members that AppendCentralExtra writes out.
void TCompressZip64::AddCentralRecord(const TZipFileHeader &h, bool z64, int64_t compSize, int64_t unSize,
                                      int64_t offset, int64_t end, const QByteArray &nameBytes,
                                      TZipEncAlgorithm encAlg, const TWinZipAESExtraHeader *aes,
                                      uint32_t aAttr, int aTagFileIndex)
{
    auto info = std::make_unique<TCentralDirInfo>(&FPathsBytes);
    TZipCentralDir &c = info->ZCD;
    c.signature = ZipCentralSig;
    c.versionMadeBy = h.extractVersion;
    c.extractVersion = h.extractVersion;
    c.genPurposeFlag = h.genPurposeFlag;
    c.compMethod = h.compMethod;
    c.lastModTime = h.lastModTime;
    c.lastModDate = h.lastModDate;
    c.crc32 = h.crc32;
    c.compSize = (z64 || compSize >= int64_t(Max32)) ? Max32 : uint32_t(compSize);
    c.unCompSize = (z64 || unSize >= int64_t(Max32)) ? Max32 : uint32_t(unSize);
    c.nameLength = h.nameLength;
    c.externalAttr = aAttr;
    c.relOffsetLH = (z64 || offset >= int64_t(Max32)) ? Max32 : uint32_t(offset);
    info->compSize64 = compSize;
    info->unCompSize64 = unSize;
    info->relOffsetLH64 = offset;
    info->SetFullFileNameBytes(nameBytes);
    info->FileEncAlg = encAlg;
    info->WinZIPAES_VendorVer = aes ? aes->VendorVer : 0;
    info->WinZIPAES_CompMethod = aes ? aes->CompMethod : 0;
    info->TotalFileSize = end - offset;
    info->TagFileIndex = aTagFileIndex;
    // CentralExtraSize decides by the marked sizes, the flags and the method, so those have to be
    // filled in before.
    c.extraLength = uint16_t(info->CentralExtraSize());
    // Stays valid after the move below: ownership passes to CentralDir, but the object keeps its
    // address.
    const TCentralDirInfo &added = *info;
    CentralDir.push_back(std::move(info));
    AfterEntryAdded(added, end);
}

// end is where the next entry or the central directory would start, so it replaces the data size
// and is not added to it. The directory size, by contrast, grows by each item.
void TCompressZip64::AfterEntryAdded(const TCentralDirInfo &info, int64_t end)
{
    FCurrDataSize = end;
    FMaxExtractVersion = std::max(FMaxExtractVersion, info.ZCD.extractVersion);
    FCurrCentralDirSize += info.GetItemSize();
    UpdateTotalSize();
}

// Predicts the final archive length from entries, central directory, the 22-byte end record and
// the comment, plus 56 + 20 = 76 bytes for the ZIP64 end record and its locator when those are
// due. With 100000 data bytes, one 60-byte directory item and no comment the result is 100082.
void TCompressZip64::UpdateTotalSize()
{
    const bool z64End = FCurrDataSize + FCurrCentralDirSize >= int64_t(Max32) || CentralDir.size() >= 65535 ||
                        FMaxExtractVersion >= 62;
    FCurrTotalSize = FCurrDataSize + FCurrCentralDirSize + 22 + FCommentBytes.size() + (z64End ? 76 : 0) +
                     (FMaxExtractVersion > 61 ? 28 : 0);
}

namespace {
// Moves deflate data into the output buffer: whole buffers go to the stream, encrypted in whole blocks
// from the encryption start on (everything before it, the local header and the encryption header, stays
// plain).
class TDeflateSink
{
public:
    // Create it once the local header and the encryptor are in place: the buffer's fill at this
    // moment becomes the start of the bytes to encrypt.
    TDeflateSink(TBufferCustom &out, QIODevice *stream, TZIPFileDataEncryptor *enc, TErrorCode &ec)
        : FOut(out), FStream(stream), FEnc(enc), FEc(ec), FEncStart(out.Count)
    {
        FOut.ReservedBytes = enc ? enc->GetMaxTrailingBytes() : 0;
    }

    // Fills the buffer up to its reserved limit and writes it out when more data arrives, so input
    // of any length passes through in pieces. A buffer that is just full is not written at once,
    // which leaves the last piece staged for Finish.
    void Put(const uint8_t *p, int64_t n, int stage)
    {
        while (n > 0) {
            if (FOut.FreeSizeReserved() <= 0)
                WriteOut(stage);
            const int k = int(std::min<int64_t>(FOut.FreeSizeReserved(), n));
            FOut.Append(p, k);
            p += k;
            n -= k;
        }
    }
    // The encryption's last bytes (padding, authentication code); the rest reaches the stream with the
    // entry's end.
    void Finish(int stage)
    {
        FEc.Set(303, stage);
        // If the data was small enough that WriteOut never ran, FEncStart still points behind the
        // headers, and they stay plain here too.
        if (FEnc)
            FEnc->EncryptLast(FOut, FEncStart);
        FEc.Set(100, stage + 1);
    }

private:
    // FEncStart drops to 0 after the first call, because the headers have left the buffer and what
    // remains at its front is data still to be encrypted.
    void WriteOut(int stage)
    {
        FEc.Set(303, stage);
        const int pending = FOut.Count - FEncStart;
        const int done = FEnc ? FEnc->Encrypt(FOut, FEncStart, pending) : pending;
        FOut.SaveToStream(FStream, 0, FEncStart + done);
        FOut.RemoveFirst(FEncStart + done);
        FEncStart = 0;
        FEc.Set(100, stage + 1);
    }

    TBufferCustom &FOut;
    QIODevice *FStream;
    TZIPFileDataEncryptor *FEnc;
    TErrorCode &FEc;
    int FEncStart;
};
} // namespace

// Small inputs: read whole and deflated in one call.
bool TCompressZip64::DeflateWhole(QIODevice *inStream, int64_t inSize, TZIPFileDataEncryptor *enc,
                                  TErrorCode &ec, int64_t &processed, uint32_t &crc)
{
    ec.Set(100, 593);
    if (Progress(OnFileProgress, ppFileStart, 0)) {
        ec.Set(200, 594);
        return false;
    }
    // An input larger than a chunk holds as many of the pool's buffer slots as its input and output fill
    // while it is in memory, so that all threads together stay within the pool's bound.
    int slotCount = 0;
    // Input and output are counted as equally large and rounded up: 2.5 MiB at 1 MiB per chunk
    // takes 5 slots. The cap at SlotsTotal keeps the wait from asking for more slots than the pool
    // has.
    if (DeflatePool && inSize > TDeflateChunk::ChunkSize) {
        slotCount =
            int(std::min<int64_t>((2 * inSize + TDeflateChunk::ChunkSize - 1) / TDeflateChunk::ChunkSize,
                                  DeflatePool->SlotsTotal()));
        DeflatePool->HelpUntil([&] { return DeflatePool->TryTakeSlots(slotCount); }, false);
    }
    // Runs on each way out, exceptions included, and shrinks the buffer before giving back the
    // slots that account for its memory.
    const auto returnSlots = qScopeGuard([&] {
        if (InBuffer.SizeX() > InBufferSize)
            InBuffer.SetSizeX(InBufferSize);
        if (slotCount > 0)
            DeflatePool->ReturnSlots(slotCount);
    });
    // One byte more than announced tells a stream that grew; the size check of the entry reports it.
    InBuffer.Clear();
    InBuffer.ReservedBytes = 0;
    // The int casts rely on CompressPath sending inputs of at most WholeDeflateMax here.
    InBuffer.RequiredMinSize(int(inSize) + 1);
    ec.Set(302, 595);
    const int got = InBuffer.AppendFromStream(inStream, int(inSize) + 1);
    ec.Set(100, 596);
    processed = got;
    // The rest is read just to count it. True is returned although no output was made, and
    // AddStreamEx then rejects the entry because processed differs from inSize.
    if (got > inSize) {
        ec.Set(302, 595);
        std::vector<uint8_t> rest(64 * 1024);
        for (qint64 n; (n = ReadStream(inStream, rest.data(), qint64(rest.size()))) > 0;)
            processed += n;
        return true;
    }
    crc = ZipCrc32(crc, InBuffer.GetPByte(0), got);
    if (Progress(OnFileProgress, ppFileProcess, processed)) {
        ec.Set(200, 597);
        return false;
    }
    // Sized by the worst-case bound for the bytes actually read, since the single call gets no
    // second buffer. A negative result ends as 504.
    std::vector<uint8_t> out(WholeDeflateBound(uint64_t(got)));
    const int64_t n =
        WholeDeflate(FCompressionLevel, InBuffer.GetPByte(0), uint64_t(got), out.data(), out.size());
    if (n < 0) {
        ec.Set(504, 598);
        return false;
    }
    TDeflateSink sink(OutBuffer, OutStream, enc, ec);
    sink.Put(out.data(), n, 599);
    sink.Finish(576);
    if (Progress(OnFileProgress, ppFileEnd, processed)) {
        ec.Set(200, 578);
        return false;
    }
    return true;
}

// Large inputs: read in 1 MiB chunks, each deflated as a task of the pool while the next are read; the
// output goes through the same encryption and staging as the single-call path, chunk after chunk.
bool TCompressZip64::DeflateChunked(QIODevice *inStream, TZIPFileDataEncryptor *enc, TErrorCode &ec,
                                    int64_t &processed, uint32_t &crc)
{
    constexpr int chunkSize = TDeflateChunk::ChunkSize;
    ec.Set(100, 580);
    if (Progress(OnFileProgress, ppFileStart, 0)) {
        ec.Set(200, 581);
        return false;
    }
    // Used when no shared pool was set. It is declared before pending and so destroyed after it,
    // as the chunks hold the pool's address in SlotPool.
    std::unique_ptr<TTaskPool> ownPool;
    TTaskPool *pool = DeflatePool;
    if (!pool) {
        ownPool = std::make_unique<TTaskPool>(std::clamp(QThread::idealThreadCount(), 1, MaxDeflateThreads));
        pool = ownPool.get();
    }
    TDeflateSink sink(OutBuffer, OutStream, enc, ec);
    const int level = FCompressionLevel;
    // Chunks handed to the pool, in input order; a chunk still queued or running when this returns early
    // is finished by the pool and then freed.
    std::deque<std::shared_ptr<TDeflateChunk>> pending;
    // End of the previous chunk, given to the next as its dictionary so that matches can reach
    // back across the border.
    std::vector<uint8_t> tail;
    bool eof = false;
    const auto frontDone = [&pending] {
        // The acquire load lets the chunk's Result, Out and OutCount be read here once Done is
        // seen as set.
        return !pending.empty() && pending.front()->Done.load(std::memory_order_acquire);
    };
    // Each turn drains finished chunks from the front, then reads and posts a new one if a slot is
    // free, and otherwise waits while helping the pool. Chunks leave from the front alone, since
    // the output must follow the input order even when a later chunk finishes first. The slots
    // limit how many chunks are taken on at once.
    for (;;) {
        while (frontDone()) {
            const std::shared_ptr<TDeflateChunk> chunk = std::move(pending.front());
            pending.pop_front();
            if (chunk->Result < 0) {
                // Failures are negative: -4 becomes 504, the code DeflateWhole reports as well.
                ec.Set(500 - chunk->Result, 588);
                return false;
            }
            sink.Put(chunk->Out.data(), chunk->OutCount, 585);
        }
        if (eof && pending.empty())
            break;
        // Reading the next chunk comes before helping: it keeps the other threads fed.
        if (!eof && pool->TryTakeSlot()) {
            auto chunk = std::make_shared<TDeflateChunk>();
            chunk->SlotPool = pool;
            chunk->In.resize(chunkSize);
            ec.Set(302, 582);
            const qint64 got = ReadStream(inStream, chunk->In.data(), chunkSize);
            ec.Set(100, 583);
            // A short read is taken as the end of the input, so ReadStream is relied on to fill
            // the chunk while data remains.
            if (got < chunkSize)
                eof = true;
            // An input that is an exact multiple of the chunk size ends with an empty read.
            // Nothing is posted then, and the loop goes on to drain what is pending.
            if (got <= 0)
                continue;
            chunk->InCount = int(got);
            chunk->Dict = std::move(tail);
            // The last chunk can be shorter than DictSize, so no more is kept than was read.
            const int keep = std::min<int>(int(got), TDeflateChunk::DictSize);
            tail.assign(chunk->In.begin() + (got - keep), chunk->In.begin() + got);
            // Tail and CRC are taken before PostLeaf; after that the pool works on the chunk, and
            // this thread leaves its data alone until Done is set.
            crc = ZipCrc32(crc, chunk->In.data(), got);
            processed += got;
            pending.push_back(chunk);
            // The task holds its own reference to the chunk and a copy of level, so it does not
            // depend on this call still running.
            pool->PostLeaf([chunk, level] { chunk->Compress(level); });
            if (Progress(OnFileProgress, ppFileProcess, processed)) {
                ec.Set(200, 584);
                return false;
            }
            continue;
        }
        // Either kind of progress ends the wait. After the end of the input a free slot no longer
        // counts, otherwise the wait would return at once and the loop would spin. If another
        // thread takes the slot first, the loop simply waits again.
        pool->HelpUntil([&] { return frontDone() || (!eof && pool->SlotFree()); }, false);
    }
    // Chunks are compressed without being told which is the last, so the block that ends the
    // deflate stream is added here, after the output of all of them.
    sink.Put(TDeflateChunk::FinalBlock, int(sizeof TDeflateChunk::FinalBlock), 585);
    sink.Finish(590);
    if (Progress(OnFileProgress, ppFileEnd, processed)) {
        ec.Set(200, 592);
        return false;
    }
    return true;
}
