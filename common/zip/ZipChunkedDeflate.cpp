#include "ZipChunkedDeflate.h"

#include <future>

TChunkedDeflater::TChunkedDeflater(int level, int threads) : FLevel(level)
{
    for (int i = 0; i < std::max(1, threads); ++i)
        FWorkers.push_back(std::make_unique<TWorker>());
}

TChunkedDeflater::~TChunkedDeflater() = default;

void TChunkedDeflater::Compress(TWorker &w, TJob &job)
{
    job.OutCount = 0;
    if (!w.Z) {
        w.Z = std::make_unique<TZlibStream>(w.Memory, true);
        job.Result = w.Z->InitDeflate(FLevel);
        if (job.Result < 0) {
            w.Z.reset();
            return;
        }
    } else if ((job.Result = w.Z->Reset()) < 0) {
        return;
    }
    if (!job.Dict.empty() && (job.Result = w.Z->SetDictionary(job.Dict.data(), int(job.Dict.size()))) < 0)
        return;
    // Worst case of deflate plus the sync flush's empty stored block; grown further should it not do.
    const size_t want = size_t(ZipDeflateBound(uint64_t(job.InCount)) + 64);
    if (job.Out.size() < want)
        job.Out.resize(want);
    w.Z->SetInput(job.In.data(), job.InCount);
    for (;;) {
        w.Z->SetOutput(job.Out.data() + job.OutCount, int(job.Out.size()) - job.OutCount);
        const int before = w.Z->AvailOut();
        job.Result = w.Z->RunSyncFlush();
        job.OutCount += before - w.Z->AvailOut();
        if (job.Result < 0 && !(job.Result == -5 && w.Z->AvailIn() == 0))
            return;
        if (w.Z->AvailOut() > 0 && w.Z->AvailIn() == 0) {
            job.Result = 0;
            return;
        }
        job.Out.resize(job.Out.size() + 65536);
    }
}

void TChunkedDeflater::Run(std::vector<TJob> &batch, int count)
{
    std::vector<std::future<void>> running;
    for (int j = 1; j < count; ++j)
        running.push_back(std::async(
            std::launch::async, [this, &batch, j] { Compress(*FWorkers[size_t(j)], batch[size_t(j)]); }));
    if (count > 0)
        Compress(*FWorkers[0], batch[0]);
    for (auto &f : running)
        f.get();
}
