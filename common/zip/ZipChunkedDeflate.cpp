#include "ZipChunkedDeflate.h"

#include "TaskPool.h"

#include <memory>
#include <new>

namespace {
// One deflate state per thread and level, reset for each chunk: the state of level 9 takes about
// 400 KiB, far too much to set up again for every chunk.
struct TThreadDeflater
{
    TZlibMemoryManager Memory; // before Z: the stream gives its blocks back when it ends
    std::unique_ptr<TZlibStream> Z;
    int Level = -1;
};

int PrepareStream(TThreadDeflater &t, int level)
{
    if (t.Z && t.Level == level)
        return t.Z->Reset();
    t.Z = std::make_unique<TZlibStream>(t.Memory, true);
    t.Level = level;
    const int r = t.Z->InitDeflate(level);
    if (r < 0)
        t.Z.reset();
    return r;
}
} // namespace

TDeflateChunk::~TDeflateChunk()
{
    if (SlotPool)
        SlotPool->ReturnSlot();
}

void TDeflateChunk::Compress(int level)
{
    thread_local TThreadDeflater t;
    OutCount = 0;
    try {
        Result = PrepareStream(t, level);
        if (Result >= 0 && !Dict.empty())
            Result = t.Z->SetDictionary(Dict.data(), int(Dict.size()));
        if (Result >= 0) {
            // Worst case of deflate plus the sync flush's empty stored block; grown further should it not do.
            Out.resize(size_t(ZipDeflateBound(uint64_t(InCount)) + 64));
            t.Z->SetInput(In.data(), InCount);
            for (;;) {
                t.Z->SetOutput(Out.data() + OutCount, int(Out.size()) - OutCount);
                const int before = t.Z->AvailOut();
                Result = t.Z->RunSyncFlush();
                OutCount += before - t.Z->AvailOut();
                if (Result < 0 && !(Result == -5 && t.Z->AvailIn() == 0))
                    break;
                if (t.Z->AvailOut() > 0 && t.Z->AvailIn() == 0) {
                    Result = 0;
                    break;
                }
                Out.resize(Out.size() + 65536);
            }
        }
        // Only the compressed data waits for its turn to be written.
        std::vector<uint8_t>().swap(In);
        std::vector<uint8_t>().swap(Dict);
        if (Result >= 0) {
            Out.resize(size_t(OutCount));
            Out.shrink_to_fit();
        }
    } catch (const std::bad_alloc &) {
        Result = -4; // Z_MEM_ERROR
    }
    Done.store(true, std::memory_order_release);
}
