#pragma once

#include "ZipDeflate.h"

#include <cstdint>
#include <memory>
#include <vector>

// Deflate of large inputs in independent 1 MiB chunks on several threads. Each chunk is compressed with
// the 32 KiB before it as preset dictionary and ends with a sync flush, so that the chunks joined in
// order, followed by an empty final block, form one raw deflate stream. The output depends only on the
// input and the level, never on the number of threads.
class TChunkedDeflater
{
public:
    static constexpr int ChunkSize = 1 << 20;
    static constexpr int DictSize = 32768;
    // The final empty block (fixed Huffman codes, end of block only) that closes the joined stream.
    static constexpr uint8_t FinalBlock[2] = {0x03, 0x00};

    TChunkedDeflater(int level, int threads);
    ~TChunkedDeflater();

    int Threads() const { return int(FWorkers.size()); }

    struct TJob
    {
        std::vector<uint8_t> In;
        int InCount = 0;
        std::vector<uint8_t> Dict;
        std::vector<uint8_t> Out;
        int OutCount = 0;
        int Result = 0;
    };

    // Compresses jobs [0, count) of the batch in parallel (job j on worker j); returns when all are done.
    void Run(std::vector<TJob> &batch, int count);

private:
    struct TWorker
    {
        TZlibMemoryManager Memory;
        std::unique_ptr<TZlibStream> Z;
    };
    void Compress(TWorker &w, TJob &job);

    int FLevel;
    std::vector<std::unique_ptr<TWorker>> FWorkers;
};
