// Time of the signature check of a descriptor (reading it and judging every signature block) for 10, 100
// and 1000 blocks. The goal is time linear in the number of blocks; Google Benchmark prints the fitted
// complexity after each family ("BigO").
//   - OneKey: every block is a valid signature by one listed key (one ID): all are duplicates.
//   - SameModulusKeys: every block is a valid signature by its own listed key, all keys sharing one
//     modulus: every block needs a signature check, and all but the first count as the same signer.
// Run: cmake -DZAD_BENCH=ON ... && build/bench/bench_signature_check
#include "SameModulusKey.h"
#include "signature/DescriptorSignature.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "update/Descriptor.h"
#include "update/UpdateHash.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxBlocks = 1000;

const QByteArray kBody = "QX update descriptor ver #1.00\r\n[INFO]\r\nName=Bench\r\n[END]\r\n\r\n"
                         "[CREATEDIR]\r\nName=.\\bin\r\n[END]\r\n";

struct TFixture
{
    TScKey Base;
    std::vector<std::unique_ptr<TScKey>> SameModulus; // kMaxBlocks keys
    TUpdateVerifyKeys Keys;
    std::vector<QByteArray> OneKeyBlocks;
    std::vector<QByteArray> SameModulusBlocks;
    bool Ok = false;
};

QByteArray SignedBlock(const TScKey &key, const QByteArray &hash)
{
    QByteArray signature;
    QString error;
    if (!key.SignHash(hash, signature, error))
        return {};
    return BuildSignatureBlock(key.KeyID(), signature, QDateTime(QDate(2026, 12, 17), QTime(12, 0)));
}

bool Build(TFixture &out)
{
    QString error;
    if (!out.Base.Generate(2048, error) ||
        !testsupport::MakeSameModulusKeys(out.Base, kMaxBlocks, out.SameModulus))
        return false;
    if (!out.Keys.AddKey(QString::fromLatin1(out.Base.ExportOpenSshPublicLine("base").toBase64()),
                         QStringLiteral("base"), error))
        return false;
    for (const auto &key : out.SameModulus)
        if (!out.Keys.AddKey(QString::fromLatin1(key->ExportOpenSshPublicLine("same").toBase64()),
                             QStringLiteral("same"), error))
            return false;
    out.Keys.DownloadError.clear();
    const QByteArray hash = CalcUpdateHash(kBody);
    const QByteArray one = SignedBlock(out.Base, hash);
    for (int i = 0; i < kMaxBlocks; ++i) {
        out.OneKeyBlocks.push_back(one);
        out.SameModulusBlocks.push_back(SignedBlock(*out.SameModulus[size_t(i)], hash));
    }
    return true;
}

TFixture &Fixture()
{
    static TFixture f;
    static const bool built = (f.Ok = Build(f));
    (void)built;
    return f;
}

QByteArray Descriptor(const std::vector<QByteArray> &blocks, int count)
{
    QByteArray text = kBody;
    for (int i = 0; i < count; ++i)
        text += blocks[size_t(i)];
    return text;
}

void Run(benchmark::State &state, const std::vector<QByteArray> &blocks, int expectedValid)
{
    TFixture &f = Fixture();
    if (!f.Ok) {
        state.SkipWithError("could not make the keys");
        return;
    }
    const int count = int(state.range(0));
    const QByteArray text = Descriptor(blocks, count);
    for (auto _ : state) {
        TUpdateDescriptor d;
        QString error;
        if (!d.RefreshInfo(text, &f.Keys, nullptr, error) || d.ValidSignaturesCount() != expectedValid) {
            state.SkipWithError("unexpected check result");
            return;
        }
        benchmark::DoNotOptimize(d.Signatures.data());
    }
    state.SetComplexityN(count);
    // Seconds per block: the figure that stays flat when the time is linear.
    state.counters["per_block"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OneKey(benchmark::State &state)
{
    Run(state, Fixture().OneKeyBlocks, 0);
}

void BM_SameModulusKeys(benchmark::State &state)
{
    Run(state, Fixture().SameModulusBlocks, 1);
}

BENCHMARK(BM_OneKey)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_SameModulusKeys)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
