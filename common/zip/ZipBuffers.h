#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// Growable byte buffers through which the zip writer moves all entry data: input chunks, output staging,
// the buffer in which encryptors append their headers and encrypt in place, and chains of ready
// compressed chunks. Misuse by the calling code raises TZipException with a fixed message; the zip
// operations catch it and report it in their error record.

// An exception of the zip unit. ClassName tells what kind of failure it is ("Exception" for misuse,
// "EWriteError"/"EReadError" for streams, ...), as the error record keeps it.
class TZipException : public std::runtime_error
{
public:
    explicit TZipException(const std::string &msg, const char *className = "Exception")
        : std::runtime_error(msg), FClassName(className)
    {
    }
    const char *ClassName() const { return FClassName; }

private:
    const char *FClassName;
};

inline constexpr const char *SStreamWriteError = "Stream write error";
inline constexpr const char *SStreamReadError = "Stream read error";

[[noreturn]] void RaiseWriteError();
[[noreturn]] void RaiseReadError(const std::string &msg = SStreamReadError);

// Writes all bytes or raises "Stream write error".
void WriteStreamAll(QIODevice *stream, const void *data, qint64 count);
// Reads up to count bytes, looping over short reads; returns what was read (0 at the end).
qint64 ReadStream(QIODevice *stream, void *data, qint64 count);
// Reads exactly count bytes or raises "Stream read error".
void ReadStreamExact(QIODevice *stream, void *data, qint64 count);
// Sets the size of a file, memory buffer or spilling memory stream; false when the device cannot be resized.
bool SetStreamSize(QIODevice *stream, qint64 size);

class TBufferCustom
{
public:
    TBufferCustom() = default;
    virtual ~TBufferCustom() = default;
    TBufferCustom(const TBufferCustom &) = delete;
    TBufferCustom &operator=(const TBufferCustom &) = delete;

    int Count = 0;
    int ReadPos = 0;
    int ReservedBytes = 0;

    virtual int GetSizeX() const = 0;
    virtual void SetSizeX(int size) = 0;
    virtual uint8_t *GetPByte(int index) = 0;
    virtual void RequiredMinSize(int size) = 0;

    int SizeX() const { return GetSizeX(); }
    const uint8_t *GetPByte(int index) const { return const_cast<TBufferCustom *>(this)->GetPByte(index); }

    void Clear();
    int FreeSizeReserved() const { return GetSizeX() - ReservedBytes - Count; }
    void Append(const void *source, int sCount);
    void AppendPad(int aCount, uint8_t aPad);
    void AddCount(int aCount) { Count += aCount; }
    void AppendByte(uint8_t v) { Append(&v, 1); }
    void AppendWord(uint16_t v);
    void AppendDWord(uint32_t v);
    void AppendInt64(int64_t v);
    void AppendBytes(const QByteArray &bytes);
    void AppendPaddingPKCS7(int aOffset, int aBlockSize);
    void AppendPadding(int aOffset, int aBlockSize, uint8_t aPad);
    void AddBufferData(const TBufferCustom &aBuf, int aOffset, int aCount);

    bool Read(void *dest, int dCount);
    bool ReadByte(uint8_t &v) { return Read(&v, 1); }
    bool ReadWord(uint16_t &v);
    bool ReadDWord(uint32_t &v);
    bool ReadInt32(int32_t &v);
    bool ReadInt64(int64_t &v);
    bool ReadBytes(QByteArray &bytes, int count);
    void ReadSkip(int aCount) { ReadPos += aCount; }
    void SetReadPos(int aPos) { ReadPos = aPos; }
    int Remaining() const { return Count - ReadPos; }
    const uint8_t *ReadGetDataPointer(int dCount);
    // ReadGetDataPointer of 1, 2, 4, 4, 8 or bCount bytes into p (nullptr when fewer remain); true when p is
    // set. The pointer addresses the little-endian bytes in the storage, which need not be aligned.
    bool ReadPByte(const uint8_t *&p) { return (p = ReadGetDataPointer(1)) != nullptr; }
    bool ReadPWord(const uint8_t *&p) { return (p = ReadGetDataPointer(2)) != nullptr; }
    bool ReadPDWord(const uint8_t *&p) { return (p = ReadGetDataPointer(4)) != nullptr; }
    bool ReadPInt32(const uint8_t *&p) { return (p = ReadGetDataPointer(4)) != nullptr; }
    bool ReadPInt64(const uint8_t *&p) { return (p = ReadGetDataPointer(8)) != nullptr; }
    bool ReadPBytes(const uint8_t *&p, int bCount) { return (p = ReadGetDataPointer(bCount)) != nullptr; }

    bool SaveToStream(QIODevice *aStream, int aOffset, int aCount) const;
    bool FlushToStream(QIODevice *aStream);
    int AppendFromStream(QIODevice *aStream, int aCount);
    void RemoveFirst(int aCount);
    void RemoveLast(int aCount);

    QByteArray ToByteArray() const;
};

// Leaves new bytes as they are: only the bytes below Count are ever read, and a buffer of some MiB that
// holds a small entry then costs no time to clear and no memory for the pages it never touches.
template <typename T>
struct TUninitializedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = TUninitializedAllocator<U>;
    };
    TUninitializedAllocator() = default;
    template <typename U>
    TUninitializedAllocator(const TUninitializedAllocator<U> &) noexcept
    {
    }
    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

class TBufferBytes : public TBufferCustom
{
public:
    TBufferBytes(int aSize, int aGrowStep);

    std::vector<uint8_t, TUninitializedAllocator<uint8_t>> Data;
    int GrowStep;

    int GetSizeX() const override { return int(Data.size()); }
    void SetSizeX(int size) override;
    uint8_t *GetPByte(int index) override { return Data.data() + index; }
    using TBufferCustom::GetPByte;
    void RequiredMinSize(int size) override;
};

// One chunk of an entry's ready compressed (and maybe encrypted) data; chunks form a chain walked
// along Next up to the one marked IsLast. The chain does not own its links.
class TBufferZipData : public TBufferBytes
{
public:
    TBufferZipData(int aSize, int aGrowStep) : TBufferBytes(aSize, aGrowStep) {}

    int64_t UncompSize = 0;
    bool IsLast = false;
    TBufferZipData *Prev = nullptr;
    TBufferZipData *Next = nullptr;
};
