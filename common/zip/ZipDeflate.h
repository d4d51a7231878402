#pragma once

#include <cstdint>
#include <memory>

// The zip unit's small door to its deflate libraries: zlib for raw deflate and inflate streams (window
// bits -15, no zlib wrapper), CRC-32 and the block-recycling allocator that serves zlib's allocation
// callbacks; libdeflate for inputs held whole in memory, which it compresses several times faster than
// zlib and a little smaller.

struct z_stream_s;

uint32_t ZipCrc32(uint32_t crc, const uint8_t *data, int64_t count);
// The CRC-32 of two pieces joined, from the CRC-32 of each and the length of the second.
uint32_t ZipCrc32Combine(uint32_t crc1, uint32_t crc2, int64_t count2);
// Standard CRC-32 table (reflected polynomial 0xEDB88320).
const uint32_t *ZipCrcTable();
// Largest raw-deflate output for an input of the given size.
uint64_t ZipDeflateBound(uint64_t size);

// Raw deflate of a whole input in one call, at the given level (1-9, as zlib counts). The output is one
// complete raw deflate stream that depends only on the input and the level. Out must hold
// WholeDeflateBound(count) bytes; returns the bytes written, or -1 when the library could not be used (out of
// memory). One compressor per thread and level is kept for the thread's lifetime.
uint64_t WholeDeflateBound(uint64_t count);
int64_t WholeDeflate(int level, const uint8_t *in, uint64_t count, uint8_t *out, uint64_t capacity);

inline constexpr int Z_OK_ = 0;
inline constexpr int Z_STREAM_END_ = 1;

// Recycles the blocks zlib asks for: a freed block goes to a free list and is handed out again for a
// request of exactly its size, so that deflate and inflate state is allocated once per writer.
class TZlibMemoryManager
{
public:
    TZlibMemoryManager() = default;
    ~TZlibMemoryManager();
    TZlibMemoryManager(const TZlibMemoryManager &) = delete;
    TZlibMemoryManager &operator=(const TZlibMemoryManager &) = delete;

    struct TZlibMemBlock
    {
        int64_t Size;
        TZlibMemBlock *Next;
        TZlibMemBlock *Prev;
        void *Data;
    };

    void *AllocZlibMem(int64_t size);
    void FreeZlibMem(void *data);
    void FreeAllUsedZlibMem();
    void ClearZlibMem();

    TZlibMemBlock *PZlibFreeBlocks = nullptr;
    TZlibMemBlock *PZlibUsedBlocks = nullptr;

private:
    static void Unlink(TZlibMemBlock *&head, TZlibMemBlock *b);
    static void PushFront(TZlibMemBlock *&head, TZlibMemBlock *b);
};

// One raw deflate or inflate run. Results are zlib's codes (negative on errors).
class TZlibStream
{
public:
    TZlibStream(TZlibMemoryManager &mm, bool deflate);
    ~TZlibStream();
    TZlibStream(const TZlibStream &) = delete;
    TZlibStream &operator=(const TZlibStream &) = delete;

    int InitDeflate(int level);
    int InitInflate();
    // Runs deflate (finish: Z_FINISH, else Z_NO_FLUSH) or inflate (Z_NO_FLUSH).
    int Run(bool finish);
    // Deflate with Z_SYNC_FLUSH: all output so far, ended on a byte boundary by an empty stored block.
    int RunSyncFlush();
    // deflateReset, keeping the allocated state.
    int Reset();
    int SetDictionary(const uint8_t *data, int count);
    int End();

    void SetInput(const uint8_t *data, int count);
    int AvailIn() const;
    void SetOutput(uint8_t *data, int count);
    int AvailOut() const;

private:
    std::unique_ptr<z_stream_s> FZ;
    bool FDeflate;
    bool FActive = false;
};
