/*
 * Moves bytes between growable buffers and Qt devices and converts little-endian numbers. An
 * append makes room through RequiredMinSize, writes at position Count and then raises Count; a
 * read advances ReadPos toward Count and leaves the bytes in place. SizeX is the allocated storage
 * and Count its filled part. Stream failures and misuse raise TZipException, while the typed reads
 * report missing bytes with false or nullptr.
 */
#include "ZipBuffers.h"

#include "LimitedSizeMemStream.h"

#include <QBuffer>
#include <QFileDevice>

#include <cstring>

void RaiseWriteError()
{
    throw TZipException(SStreamWriteError, "EWriteError");
}

void RaiseReadError(const std::string &msg)
{
    throw TZipException(msg, "EReadError");
}

void WriteStreamAll(QIODevice *stream, const void *data, qint64 count)
{
    if (count <= 0)
        return;
    // A short write counts as a failure; it is not continued.
    if (stream->write(static_cast<const char *>(data), count) != count)
        RaiseWriteError();
}

// A return below count means the device delivered 0 bytes before the request was filled; a
// negative read result raises instead.
qint64 ReadStream(QIODevice *stream, void *data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const qint64 n = stream->read(static_cast<char *>(data) + done, count - done);
        if (n < 0)
            RaiseReadError();
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void ReadStreamExact(QIODevice *stream, void *data, qint64 count)
{
    if (count > 0 && ReadStream(stream, data, count) != count)
        RaiseReadError();
}

bool SetStreamSize(QIODevice *stream, qint64 size)
{
    if (auto *file = qobject_cast<QFileDevice *>(stream))
        return file->resize(size);
    if (auto *spilling = qobject_cast<TLimitedSizeMemStream *>(stream))
        return spilling->SetSize(size);
    if (auto *buffer = qobject_cast<QBuffer *>(stream)) {
        // Resizing the byte array behind the device does not move the device position, so one
        // beyond the new end is pulled back to it.
        const qint64 pos = buffer->pos();
        buffer->buffer().resize(size);
        if (pos > size)
            buffer->seek(size);
        return true;
    }
    return false;
}

namespace {
[[noreturn]] void Raise(const char *msg)
{
    throw TZipException(msg);
}
} // namespace

void TBufferCustom::Clear()
{
    Count = 0;
    ReadPos = 0;
}

void TBufferCustom::Append(const void *source, int sCount)
{
    if (sCount <= 0)
        return;
    // Growth may move the storage, so the target address is taken after this call. For the same
    // reason a source inside this buffer has to go through AddBufferData.
    RequiredMinSize(Count + sCount);
    std::memcpy(GetPByte(Count), source, size_t(sCount));
    Count += sCount;
}

void TBufferCustom::AppendPad(int aCount, uint8_t aPad)
{
    if (aCount <= 0)
        return;
    RequiredMinSize(Count + aCount);
    std::memset(GetPByte(Count), aPad, size_t(aCount));
    Count += aCount;
}

void TBufferCustom::AppendWord(uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Append(b, 2);
}

void TBufferCustom::AppendDWord(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Append(b, 4);
}

void TBufferCustom::AppendInt64(int64_t v)
{
    // The low half goes first, which keeps the eight bytes little-endian.
    AppendDWord(uint32_t(uint64_t(v)));
    AppendDWord(uint32_t(uint64_t(v) >> 32));
}

void TBufferCustom::AppendBytes(const QByteArray &bytes)
{
    Append(bytes.constData(), int(bytes.size()));
}

// Adds at least one byte, so the last byte tells how many to strip. Bytes before aOffset, such as
// a header, do not count: with offset 4 and block 16, a Count of 21 gets 15 bytes of value 15, and
// a Count of 20 gets a full block of 16. As n is stored in one byte, the block size must not
// exceed 255.
void TBufferCustom::AppendPaddingPKCS7(int aOffset, int aBlockSize)
{
    if (aOffset < 0)
        Raise("AppendPaddingPKCS7 - AOffset < 0");
    if (Count < aOffset)
        Raise("AppendPaddingPKCS7 - Count < AOffset");
    if (aBlockSize <= 0)
        Raise("AppendPaddingPKCS7 - ABlockSize <= 0");
    const int n = aBlockSize - ((Count - aOffset) % aBlockSize);
    AppendPad(n, uint8_t(n));
}

void TBufferCustom::AppendPadding(int aOffset, int aBlockSize, uint8_t aPad)
{
    if (aOffset < 0)
        Raise("AppendPadding - AOffset < 0");
    if (Count < aOffset)
        Raise("AppendPadding - Count < AOffset");
    if (aBlockSize <= 0)
        Raise("AppendPadding - ABlockSize <= 0");
    // Data that already fills its blocks gives n equal to aBlockSize and gets no padding: 32 bytes
    // with block 16 add nothing, 35 add 13.
    const int n = aBlockSize - ((Count - aOffset) % aBlockSize);
    if (n < aBlockSize)
        AppendPad(n, aPad);
}

void TBufferCustom::AddBufferData(const TBufferCustom &aBuf, int aOffset, int aCount)
{
    if (aCount <= 0)
        return;
    if (aOffset < 0)
        Raise("AddBufferData - AOffset < 0");
    if (aBuf.Count > aBuf.SizeX())
        Raise("AddBufferData - ABuf.Count > ABuf.Size");
    // The sum is formed in 64 bits, so a large offset cannot wrap around and pass the check.
    if (int64_t(aOffset) + aCount > aBuf.Count)
        Raise("AddBufferData - AOffset + ACount > ABuf.Count");
    if (&aBuf == this) {
        // Appending from itself: the storage may move while growing.
        RequiredMinSize(Count + aCount);
        std::memmove(GetPByte(Count), GetPByte(aOffset), size_t(aCount));
        Count += aCount;
        return;
    }
    Append(aBuf.GetPByte(aOffset), aCount);
}

// Copies the full dCount or nothing; on false ReadPos has not moved, so the caller can retry after
// more data was appended.
bool TBufferCustom::Read(void *dest, int dCount)
{
    if (dCount < 0 || ReadPos < 0 || int64_t(ReadPos) + dCount > Count)
        return false;
    if (dCount > 0)
        std::memcpy(dest, GetPByte(ReadPos), size_t(dCount));
    ReadPos += dCount;
    return true;
}

bool TBufferCustom::ReadWord(uint16_t &v)
{
    uint8_t b[2];
    if (!Read(b, 2))
        return false;
    v = uint16_t(b[0] | (b[1] << 8));
    return true;
}

bool TBufferCustom::ReadDWord(uint32_t &v)
{
    uint8_t b[4];
    if (!Read(b, 4))
        return false;
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

bool TBufferCustom::ReadInt32(int32_t &v)
{
    uint32_t u;
    if (!ReadDWord(u))
        return false;
    v = int32_t(u);
    return true;
}

bool TBufferCustom::ReadInt64(int64_t &v)
{
    uint32_t lo, hi;
    // Checking for eight bytes first keeps the low half from being consumed when the high half is
    // missing.
    if (Remaining() < 8 || !ReadDWord(lo) || !ReadDWord(hi))
        return false;
    v = int64_t((uint64_t(hi) << 32) | lo);
    return true;
}

bool TBufferCustom::ReadBytes(QByteArray &bytes, int count)
{
    bytes.resize(count < 0 ? 0 : count);
    if (count <= 0)
        return true;
    return Read(bytes.data(), count);
}

// Returns an address inside the storage without copying. It holds until the buffer grows or is
// resized, and RemoveFirst shifts other bytes under it.
const uint8_t *TBufferCustom::ReadGetDataPointer(int dCount)
{
    if (dCount < 0 || ReadPos < 0 || int64_t(ReadPos) + dCount > Count)
        return nullptr;
    const uint8_t *p = GetPByte(ReadPos);
    ReadPos += dCount;
    return p;
}

bool TBufferCustom::SaveToStream(QIODevice *aStream, int aOffset, int aCount) const
{
    if (int64_t(aOffset) + aCount > Count)
        Raise("SaveToStream - AOffset + ACount > Count");
    if (Count > SizeX())
        Raise("SaveToStream - Count > Size");
    if (aOffset < 0)
        Raise("SaveToStream - AOffset < 0");
    if (aCount > 0)
        WriteStreamAll(aStream, GetPByte(aOffset), aCount);
    return true;
}

bool TBufferCustom::FlushToStream(QIODevice *aStream)
{
    // The counters are reset after the write, so a write that raises leaves the content in the
    // buffer.
    SaveToStream(aStream, 0, Count);
    Count = 0;
    ReadPos = 0;
    return true;
}

int TBufferCustom::AppendFromStream(QIODevice *aStream, int aCount)
{
    if (aCount <= 0)
        return 0;
    // Callers ask at most FreeSizeReserved; the capacity is still made sure here.
    RequiredMinSize(Count + aCount);
    // The device reads straight into the storage, and Count grows by what actually arrived, which
    // may be 0 at the end of the stream.
    const qint64 n = ReadStream(aStream, GetPByte(Count), aCount);
    Count += int(n);
    return int(n);
}

void TBufferCustom::RemoveFirst(int aCount)
{
    if (aCount <= 0)
        return;
    if (Count > SizeX())
        Raise("RemoveFirst - Count > Size");
    if (aCount > Count)
        Raise("RemoveFirst - ACount > Count");
    // The ranges may overlap, hence memmove. Removing 4 of 10 bytes shifts bytes 4 to 9 to the
    // front and leaves Count at 6. ReadPos restarts at 0 because old positions no longer match.
    if (Count > aCount)
        std::memmove(GetPByte(0), GetPByte(aCount), size_t(Count - aCount));
    Count -= aCount;
    ReadPos = 0;
}

void TBufferCustom::RemoveLast(int aCount)
{
    if (aCount <= 0)
        return;
    if (Count > SizeX())
        Raise("RemoveLast - Count > Size");
    if (aCount > Count)
        Raise("RemoveLast - ACount > Count");
    Count -= aCount;
    ReadPos = 0;
}

QByteArray TBufferCustom::ToByteArray() const
{
    if (Count <= 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(GetPByte(0)), Count);
}

TBufferBytes::TBufferBytes(int aSize, int aGrowStep) : GrowStep(aGrowStep)
{
    Data.resize(size_t(aSize < 0 ? 0 : aSize));
}

void TBufferBytes::SetSizeX(int size)
{
    Count = 0;
    ReadPos = 0;
    // Swapping with a new vector releases the old storage, whereas a smaller resize would keep its
    // capacity. The content is lost.
    decltype(Data)(size_t(size < 0 ? 0 : size)).swap(Data);
}

void TBufferBytes::RequiredMinSize(int size)
{
    if (size < 0)
        throw TZipException("RequiredMinSize - ASize < 0");
    if (size_t(size) <= Data.size())
        return;
    const int64_t step = GrowStep > 0 ? GrowStep : 1;
    // Rounds up to the next multiple of the step above size: with step 256, a size of 257 gives
    // 512 and a size of 512 gives 768. The 64-bit arithmetic lets the limit be checked before the
    // result is cast back; Count and SizeX are int.
    const int64_t newSize = step * (size / step + 1);
    if (newSize > INT32_MAX)
        throw TZipException("RequiredMinSize - ASize too large");
    Data.resize(size_t(newSize));
}
