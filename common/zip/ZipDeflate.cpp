/*
 * Gives the zip code its CRC-32, its output bounds and two ways to deflate: zlib for data that
 * arrives in pieces and libdeflate for an input held whole in memory. A stream passes its memory
 * manager to zlib through the allocation callbacks, so zlib's working memory moves between the
 * manager's used and free lists. The manager must therefore outlive each stream built on it. A
 * stream is constructed, initialised by the call that matches its direction, then given input and
 * output around each run, and ended by hand or by its destructor. Whole-input compression shares
 * nothing between threads, as its compressors are kept per thread.
 */
#include "ZipDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>

#include <algorithm>
#include <cstdlib>
#include <new>

uint32_t ZipCrc32(uint32_t crc, const uint8_t *data, int64_t count)
{
    // zlib's length argument is a 32-bit uInt, so long inputs go through in pieces of at most 1
    // GiB: 2.5 GiB runs as 1, 1 and 0.5. A count of zero or less returns crc unchanged.
    while (count > 0) {
        const uInt n = count > (1 << 30) ? (1u << 30) : uInt(count);
        crc = uint32_t(crc32(crc, data, n));
        data += n;
        count -= n;
    }
    return crc;
}

uint32_t ZipCrc32Combine(uint32_t crc1, uint32_t crc2, int64_t count2)
{
    return uint32_t(crc32_combine64(crc1, crc2, count2));
}

namespace {
struct TCompressorFree
{
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TCompressorFree>;

// libdeflate's level 6 already compresses smaller than zlib's 9 (1.4% on shared libraries of 1-4 MiB,
// 2.9% on smaller files) in a tenth of zlib's time; its higher levels gain well under 1% more for several
// times the time. Lower levels keep their number: libdeflate is never larger than zlib at the same level.
libdeflate_compressor *ThreadCompressor(int level)
{
    // Being per thread, the compressors need no lock. After the clamp the level is the index
    // itself: level 9 uses slot 6, level 0 uses slot 1.
    thread_local std::array<TCompressor, 7> compressors;
    level = std::clamp(level, 1, 6);
    TCompressor &c = compressors[size_t(level)];
    // A failed allocation leaves the slot null, so WholeDeflate returns -1 and the next call at
    // this level tries again.
    if (!c)
        c.reset(libdeflate_alloc_compressor(level));
    return c.get();
}
} // namespace

uint64_t WholeDeflateBound(uint64_t count)
{
    // libdeflate's bound is the same for every level, so no compressor is needed to ask.
    return std::max<uint64_t>(libdeflate_deflate_compress_bound(nullptr, size_t(count)),
                              ZipDeflateBound(count));
}

int64_t WholeDeflate(int level, const uint8_t *in, uint64_t count, uint8_t *out, uint64_t capacity)
{
    libdeflate_compressor *c = ThreadCompressor(level);
    if (!c)
        return -1;
    const size_t n = libdeflate_deflate_compress(c, in, size_t(count), out, size_t(capacity));
    // Nothing written means the output did not fit, which the bound rules out.
    return n == 0 ? -1 : int64_t(n);
}

const uint32_t *ZipCrcTable()
{
    // The table is handed out in place through a cast, which only works while both element types
    // have the same width.
    static_assert(sizeof(z_crc_t) == sizeof(uint32_t));
    return reinterpret_cast<const uint32_t *>(get_crc_table());
}

// For 1 MiB this gives 1048576 + 256 + 64 + 0 + 13 = 1048909 bytes.
uint64_t ZipDeflateBound(uint64_t size)
{
    // compressBound of zlib, computed in 64 bits.
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
}

TZlibMemoryManager::~TZlibMemoryManager()
{
    ClearZlibMem();
}

// The block must be in the list that head belongs to: when it has no Prev, head itself is moved
// on. Clearing both links readies it for PushFront.
void TZlibMemoryManager::Unlink(TZlibMemBlock *&head, TZlibMemBlock *b)
{
    if (b->Prev)
        b->Prev->Next = b->Next;
    else
        head = b->Next;
    if (b->Next)
        b->Next->Prev = b->Prev;
    b->Next = b->Prev = nullptr;
}

void TZlibMemoryManager::PushFront(TZlibMemBlock *&head, TZlibMemBlock *b)
{
    b->Prev = nullptr;
    b->Next = head;
    if (head)
        head->Prev = b;
    head = b;
}

// Only a free block of exactly this size is reused, found by a linear search. A reused block still
// holds its old bytes.
void *TZlibMemoryManager::AllocZlibMem(int64_t size)
{
    TZlibMemBlock *b = PZlibFreeBlocks;
    while (b && b->Size != size)
        b = b->Next;
    if (b) {
        Unlink(PZlibFreeBlocks, b);
    } else {
        // malloc(0) may return null, which would look like a failure here, so at least one byte is
        // requested.
        void *data = std::malloc(size_t(size > 0 ? size : 1));
        if (!data)
            return nullptr;
        b = static_cast<TZlibMemBlock *>(std::malloc(sizeof(TZlibMemBlock)));
        if (!b) {
            std::free(data);
            return nullptr;
        }
        *b = {size, nullptr, nullptr, data};
    }
    PushFront(PZlibUsedBlocks, b);
    return b->Data;
}

// The block is found by its data address; null or an address not in the used list is ignored. The
// memory stays allocated on the free list until ClearZlibMem.
void TZlibMemoryManager::FreeZlibMem(void *data)
{
    TZlibMemBlock *b = PZlibUsedBlocks;
    while (b && b->Data != data)
        b = b->Next;
    if (!b)
        return;
    Unlink(PZlibUsedBlocks, b);
    PushFront(PZlibFreeBlocks, b);
}

// Splices the whole used list in front of the free list, relinking only where they meet. Streams
// must be finished with their memory by then, since the next allocation may hand it out again.
void TZlibMemoryManager::FreeAllUsedZlibMem()
{
    if (!PZlibUsedBlocks)
        return;
    TZlibMemBlock *last = PZlibUsedBlocks;
    while (last->Next)
        last = last->Next;
    last->Next = PZlibFreeBlocks;
    if (PZlibFreeBlocks)
        PZlibFreeBlocks->Prev = last;
    PZlibFreeBlocks = PZlibUsedBlocks;
    PZlibUsedBlocks = nullptr;
}

void TZlibMemoryManager::ClearZlibMem()
{
    // With the used blocks moved over first, one loop releases both lists.
    FreeAllUsedZlibMem();
    while (PZlibFreeBlocks) {
        TZlibMemBlock *b = PZlibFreeBlocks;
        PZlibFreeBlocks = b->Next;
        std::free(b->Data);
        std::free(b);
    }
}

namespace {
voidpf ZAlloc(voidpf opaque, uInt items, uInt size)
{
    // Widening before the multiplication keeps the product from wrapping at 32 bits, as 65536 *
    // 65536 would.
    return static_cast<TZlibMemoryManager *>(opaque)->AllocZlibMem(int64_t(items) * int64_t(size));
}
void ZFree(voidpf opaque, voidpf address)
{
    static_cast<TZlibMemoryManager *>(opaque)->FreeZlibMem(address);
}
} // namespace

TZlibStream::TZlibStream(TZlibMemoryManager &mm, bool deflate)
    : FZ(std::make_unique<z_stream>()), FDeflate(deflate)
{
    FZ->zalloc = ZAlloc;
    FZ->zfree = ZFree;
    FZ->opaque = &mm;
}

TZlibStream::~TZlibStream()
{
    End();
}

int TZlibStream::InitDeflate(int level)
{
    // The negative window bits select raw deflate with a 32 KiB window; 9 is zlib's highest memory
    // level.
    const int r = deflateInit2(FZ.get(), level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    FActive = r == Z_OK;
    return r;
}

int TZlibStream::InitInflate()
{
    const int r = inflateInit2(FZ.get(), -15);
    FActive = r == Z_OK;
    return r;
}

int TZlibStream::Run(bool finish)
{
    if (FDeflate)
        return deflate(FZ.get(), finish ? Z_FINISH : Z_NO_FLUSH);
    return inflate(FZ.get(), Z_NO_FLUSH);
}

int TZlibStream::RunSyncFlush()
{
    return deflate(FZ.get(), Z_SYNC_FLUSH);
}

int TZlibStream::Reset()
{
    return FDeflate ? deflateReset(FZ.get()) : inflateReset(FZ.get());
}

int TZlibStream::SetDictionary(const uint8_t *data, int count)
{
    return deflateSetDictionary(FZ.get(), data, uInt(count));
}

int TZlibStream::End()
{
    if (!FActive)
        return Z_OK;
    // Cleared first, so that the destructor's call after an explicit End does nothing and returns
    // Z_OK.
    FActive = false;
    const int r = FDeflate ? deflateEnd(FZ.get()) : inflateEnd(FZ.get());
    // A deflate ended before its stream was complete answers Z_DATA_ERROR but is freed all the same.
    return r;
}

void TZlibStream::SetInput(const uint8_t *data, int count)
{
    // The cast only satisfies zlib's field type; zlib does not write to the input. The data is not
    // copied, so it must stay in place until AvailIn reaches 0.
    FZ->next_in = const_cast<Bytef *>(data);
    FZ->avail_in = uInt(count);
}

int TZlibStream::AvailIn() const
{
    return int(FZ->avail_in);
}

void TZlibStream::SetOutput(uint8_t *data, int count)
{
    FZ->next_out = data;
    FZ->avail_out = uInt(count);
}

int TZlibStream::AvailOut() const
{
    return int(FZ->avail_out);
}
