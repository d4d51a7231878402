/*
 * Writes the directory that closes a zip archive and splits the last entry off into an archive of
 * its own. SaveCentralDir emits one record per item of CentralDir, then zip64 records where
 * needed, then the end record. Both split methods use it to close the archive of the earlier
 * entries, and then either keep the last entry as the sole item at offset 0 or, if it was the only
 * one, empty the list. They differ in which stream stays the output: one switches to the new
 * stream, the other keeps the current one.
 */
#include "ZipWriter.h"

#include <algorithm>

namespace {
const char *const SCommentTooLong = "Archive comment longer than 65535 bytes";
}

bool TCompressZip64::SaveCentralDir(TErrorCode &errorCode)
{
    errorCode.Reset(100, 900);
    FMaxExtractVersion = 20;
    try {
        OutBuffer.Clear();
        OutBuffer.ReservedBytes = 0;
        // The end record stores the comment length in 16 bits. The check runs before directory
        // bytes are appended.
        if (FCommentBytes.size() > 0xFFFF)
            throw TZipException(SCommentTooLong);
        errorCode.Set(303, 901);
        const int64_t dirOffset = LogicalOutPos();
        TBufferBytes rec(256, 256);
        for (const auto &info : CentralDir) {
            rec.Clear();
            // The three lengths must be set before Store, because the fixed header precedes the
            // parts they describe. CentralExtraSize has to match what AppendCentralExtra appends,
            // or a reader loses its place in the directory.
            info->ZCD.extraLength = uint16_t(info->CentralExtraSize());
            const QByteArray name = info->FullFileNameBytes();
            info->ZCD.nameLength = uint16_t(name.size());
            info->ZCD.commentLength = uint16_t(info->FileCommentBytes.size());
            // Reserves the fixed header so that Store can fill it in place; name, extra field and
            // comment follow in the order the zip format demands.
            rec.AppendPad(TZipCentralDir::Size, 0);
            info->ZCD.Store(rec.GetPByte(0));
            rec.AppendBytes(name);
            info->AppendCentralExtra(rec);
            rec.AppendBytes(info->FileCommentBytes);
            AppendOut(rec.GetPByte(0), rec.Count);
            FMaxExtractVersion = std::max(FMaxExtractVersion, info->ZCD.extractVersion);
        }
        const int64_t dirEnd = LogicalOutPos();
        const int64_t dirSize = dirEnd - dirOffset;
        const int64_t count = int64_t(CentralDir.size());
        // Zip64 records are needed when the directory ends at or beyond Max32, when the count
        // exceeds 65534 (0xFFFF in the 16-bit field is the marker for zip64), or when the version
        // calls for the longer form of the record.
        if (dirEnd >= int64_t(Max32) || count > 65534 || FMaxExtractVersion > 61) {
            FMaxExtractVersion = std::max<uint16_t>(FMaxExtractVersion, 45);
            const bool v2 = FMaxExtractVersion > 61;
            rec.Clear();
            rec.AppendDWord(Zip64EndSig);
            // The size leaves out the signature and the size field itself: 2+2+4+4+8+8+8+8 = 44.
            // The longer form adds 2+8+8+10 = 28, which makes 72. A field added below must be
            // counted here.
            rec.AppendInt64(v2 ? 72 : 44);
            rec.AppendWord(FMaxExtractVersion);
            rec.AppendWord(FMaxExtractVersion);
            rec.AppendDWord(0);
            rec.AppendDWord(0);
            rec.AppendInt64(count);
            rec.AppendInt64(count);
            rec.AppendInt64(dirSize);
            rec.AppendInt64(dirOffset);
            if (v2) {
                // Method 0 means stored, so the compressed and the original size of the directory
                // are the same number.
                rec.AppendWord(0);
                rec.AppendInt64(dirSize);
                rec.AppendInt64(dirSize);
                rec.AppendPad(10, 0);
            }
            // The locator sits directly before the end record, where readers look for it, and
            // points back to the zip64 record, which starts at dirEnd.
            rec.AppendDWord(Zip64LocatorSig);
            rec.AppendDWord(0);
            rec.AppendInt64(dirEnd);
            rec.AppendDWord(1);
            AppendOut(rec.GetPByte(0), rec.Count);
        }
        rec.Clear();
        // Without the marker a count of 70000 would be cut to 4464.
        const uint16_t entries = count > 65534 ? 0xFFFF : uint16_t(count);
        rec.AppendDWord(ZipEndSig);
        rec.AppendWord(0);
        rec.AppendWord(0);
        rec.AppendWord(entries);
        rec.AppendWord(entries);
        rec.AppendDWord(dirSize >= int64_t(Max32) ? Max32 : uint32_t(dirSize));
        rec.AppendDWord(dirOffset >= int64_t(Max32) ? Max32 : uint32_t(dirOffset));
        rec.AppendWord(uint16_t(FCommentBytes.size()));
        rec.AppendBytes(FCommentBytes);
        AppendOut(rec.GetPByte(0), rec.Count);
        // The split methods switch OutStream after this returns, so buffered bytes must reach the
        // current stream first.
        OutBuffer.FlushToStream(OutStream);
        errorCode.Set(0, 905);
        return true;
    } catch (const std::exception &e) {
        ZipCatchException(errorCode, e);
        errorCode.BaseError = 303;
        // Drops what is still buffered, so a failed directory does not leak into later output.
        // Bytes already passed to the stream remain there.
        OutBuffer.Clear();
        return false;
    }
}

bool TCompressZip64::GetIsDirectory(int index) const
{
    if (index < 0 || index >= FilesCount())
        return false;
    const TZipCentralDir &c = CentralDir[size_t(index)]->ZCD;
    // The high byte of versionMadeBy is the host system, and attribute bit 0x10 means directory on
    // host 0 (MS-DOS). So 0x0014 with that bit counts as a directory, while 0x0314, made on Unix,
    // does not.
    return (c.versionMadeBy & 0xFF) >= 20 && (c.versionMadeBy >> 8) == 0 && (c.externalAttr & 0x10) != 0;
}

int TCompressZip64::GetTagFileIndex(int index) const
{
    if (index < 0 || index >= FilesCount())
        return -1;
    return CentralDir[size_t(index)]->TagFileIndex;
}

void TCompressZip64::RemoveCentralDirItem(int index)
{
    if (index < 0 || index >= FilesCount())
        return;
    CentralDir.erase(CentralDir.begin() + index);
}

void TCompressZip64::UpdateCentralDirRuntimeInfo()
{
    FMaxExtractVersion = 20;
    FCurrCentralDirSize = 0;
    FCurrDataSize = 0;
    for (const auto &info : CentralDir) {
        FMaxExtractVersion = std::max(FMaxExtractVersion, info->ZCD.extractVersion);
        FCurrCentralDirSize += info->GetItemSize();
    }
    // The data size is taken from the end of the last item, which requires CentralDir to stay in
    // stream order.
    if (!CentralDir.empty())
        FCurrDataSize = CentralDir.back()->relOffsetLH64 + CentralDir.back()->TotalFileSize;
    UpdateTotalSize();
}

void TCompressZip64::SetCentralDirCapacity(int aCapacity)
{
    if (aCapacity > 0 && size_t(aCapacity) > CentralDir.capacity())
        CentralDir.reserve(size_t(aCapacity));
    FPathsBytes.SetCapacity(aCapacity);
}

namespace {
// The caller must have moved last out of dir, since clear destroys what is still in it. Both
// copies of the offset become 0 because the entry now starts its stream.
void MakeOnlyRecord(std::vector<std::unique_ptr<TCentralDirInfo>> &dir, std::unique_ptr<TCentralDirInfo> last)
{
    dir.clear();
    last->relOffsetLH64 = 0;
    last->ZCD.relOffsetLH = 0;
    dir.push_back(std::move(last));
}

void PassNested(TErrorCode &errorCode, const TErrorCode &nested, int extBase)
{
    errorCode.BaseError = nested.BaseError;
    errorCode.DbgError = nested.DbgError;
    errorCode.ExceptMsg = nested.ExceptMsg;
    errorCode.ExceptCls = nested.ExceptCls;
    // Keeps the last two digits of the nested code: base 100500 with a nested 901 gives 100501,
    // which shows both the calling place and the inner step.
    errorCode.ExtError = extBase + nested.ExtError % 100;
}
} // namespace

bool TCompressZip64::MoveLastFileToNewStream(QIODevice *newOutStream, TErrorCode &errorCode)
{
    errorCode.Reset(100, 1000);
    if (CentralDir.empty())
        return false;
    try {
        // With a single entry no bytes move: the old stream gets its directory and the writer
        // continues with an empty list on the new stream.
        if (CentralDir.size() == 1) {
            TErrorCode nested;
            if (!SaveCentralDir(nested)) {
                PassNested(errorCode, nested, 100500);
                return false;
            }
            CentralDir.clear();
            OutStream = newOutStream;
            UpdateCentralDirRuntimeInfo();
            errorCode.Reset(0, 1010);
            return true;
        }
        errorCode.Set(303, 1001);
        // The last entry is taken to span from l to the current position p; with l 3000 and p
        // 5000, 2000 bytes are copied. Hence OutStream must stand at the end of the entry data,
        // and offsets must count from the start of the stream.
        const int64_t p = OutStream->pos();
        const int64_t l = CentralDir.back()->relOffsetLH64;
        // A target that cannot take the size fails here, while the old stream is still unchanged.
        if (!SetStreamSize(newOutStream, p - l > 0 ? p - l : 0) || !newOutStream->seek(0))
            throw TZipException(SStreamWriteError, "EWriteError");
        if (!OutStream->seek(l))
            throw TZipException(SStreamReadError, "EReadError");
        std::vector<char> chunk(1 << 20);
        for (int64_t left = p - l; left > 0;) {
            const int64_t n = std::min<int64_t>(left, int64_t(chunk.size()));
            ReadStreamExact(OutStream, chunk.data(), n);
            WriteStreamAll(newOutStream, chunk.data(), n);
            left -= n;
        }
        // Cutting comes after the complete copy. The directory of the earlier entries is then
        // written at l, where the last entry began.
        SetStreamSize(OutStream, l);
        OutStream->seek(l);
        std::unique_ptr<TCentralDirInfo> last = std::move(CentralDir.back());
        CentralDir.pop_back();
        TErrorCode nested;
        if (!SaveCentralDir(nested)) {
            PassNested(errorCode, nested, 101500);
            return false;
        }
        // Read before the move, because last is null afterwards.
        const uint16_t version = last->ZCD.extractVersion;
        MakeOnlyRecord(CentralDir, std::move(last));
        FMaxExtractVersion = version;
        FCurrCentralDirSize = CentralDir.back()->GetItemSize();
        FCurrDataSize = newOutStream->pos();
        OutStream = newOutStream;
        UpdateTotalSize();
        errorCode.Reset(0, 1020);
        return true;
    } catch (const std::exception &e) {
        ZipCatchException(errorCode, e);
        errorCode.BaseError = 303;
        return false;
    }
}

// Copies no entry data. The stream for the first files must already hold the earlier entries and
// stand at their end, and OutStream must hold just the last entry from position 0. With a single
// entry, its directory goes to firstFilesStream and OutStream is emptied.
bool TCompressZip64::LeaveOnlyLastFile(QIODevice *firstFilesStream, TErrorCode &errorCode)
{
    errorCode.Reset(100, 1100);
    if (CentralDir.empty())
        return false;
    QIODevice *const saved = OutStream;
    try {
        if (CentralDir.size() == 1) {
            OutStream = firstFilesStream;
            TErrorCode nested;
            const bool ok = SaveCentralDir(nested);
            // Put back before the result is examined, so the failure path leaves the writer on its
            // own stream too; the catch block does the same for exceptions.
            OutStream = saved;
            if (!ok) {
                PassNested(errorCode, nested, 110500);
                return false;
            }
            CentralDir.clear();
            SetStreamSize(OutStream, 0);
            OutStream->seek(0);
            UpdateCentralDirRuntimeInfo();
            errorCode.Reset(0, 1110);
            return true;
        }
        std::unique_ptr<TCentralDirInfo> last = std::move(CentralDir.back());
        CentralDir.pop_back();
        OutStream = firstFilesStream;
        TErrorCode nested;
        const bool ok = SaveCentralDir(nested);
        OutStream = saved;
        if (!ok) {
            // Returning the item restores the list, so the writer still knows the entry after a
            // failure.
            CentralDir.push_back(std::move(last));
            PassNested(errorCode, nested, 111500);
            return false;
        }
        const uint16_t version = last->ZCD.extractVersion;
        MakeOnlyRecord(CentralDir, std::move(last));
        FMaxExtractVersion = version;
        FCurrCentralDirSize = CentralDir.back()->GetItemSize();
        // The end of the stream is both the place for the next entry and, with one entry starting
        // at 0, the data size.
        OutStream->seek(OutStream->size());
        FCurrDataSize = OutStream->pos();
        UpdateTotalSize();
        errorCode.Reset(0, 1120);
        return true;
    } catch (const std::exception &e) {
        OutStream = saved;
        ZipCatchException(errorCode, e);
        errorCode.BaseError = 303;
        return false;
    }
}
