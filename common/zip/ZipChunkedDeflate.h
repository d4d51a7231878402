#pragma once

#include "ZipDeflate.h"

#include <atomic>
#include <cstdint>
#include <vector>

class TTaskPool;

// Deflate of large inputs in independent 1 MiB chunks that any thread may compress. Each chunk is
// compressed with the 32 KiB of input before it as preset dictionary and ends with a sync flush, so that
// the chunks joined in order, followed by an empty final block, form one raw deflate stream. The output
// depends only on the input and the level, never on the number of threads or the order they run in.
struct TDeflateChunk
{
    static constexpr int ChunkSize = 1 << 20;
    static constexpr int DictSize = 32768;
    // The final empty block (fixed Huffman codes, end of block only) that closes the joined stream.
    static constexpr uint8_t FinalBlock[2] = {0x03, 0x00};

    TDeflateChunk() = default;
    // Gives the pool's buffer slot back, when it took one.
    ~TDeflateChunk();
    TDeflateChunk(const TDeflateChunk &) = delete;
    TDeflateChunk &operator=(const TDeflateChunk &) = delete;

    std::vector<uint8_t> In; // the chunk's input; freed once compressed
    int InCount = 0;
    std::vector<uint8_t> Dict; // the input just before the chunk (empty for the first); freed with In
    std::vector<uint8_t> Out;  // the chunk's deflate data
    int OutCount = 0;
    int Result = 0; // zlib's result: negative on failure
    std::atomic<bool> Done{false};
    TTaskPool *SlotPool = nullptr;

    // Compresses the chunk on the calling thread (with a deflate state kept per thread), then sets Done.
    void Compress(int level);
};
