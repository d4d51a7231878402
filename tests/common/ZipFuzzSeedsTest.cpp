// Makes the seeds of the fuzz target zip_selftest: one archive per scheme and method. Run with
// ZAD_WRITE_FUZZ_SEEDS=<folder> to write them (fuzz/corpus/zip_selftest holds the committed ones).
#include "../../fuzz/ZipSelfTestInput.h"

#include "ZipTestUtil.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ziptest;

// Builds eight archives, four algorithms each deflated and stored, and puts every one through
// zipfuzz::TestInput before it may be written as a seed.
TEST(ZipFuzzSeeds, EverySeedPassesTheSelfTest)
{
    // When the variable is not set this stays empty, and the test checks the archives without
    // writing files.
    const QString target = qEnvironmentVariable("ZAD_WRITE_FUZZ_SEEDS");
    const TZipEncAlgorithm algs[] = {zeaNone, zeaTraditionalPKWARE, zeaAES128, zeaWinZipAES256};
    int n = 0;
    for (TZipEncAlgorithm alg : algs)
        for (bool store : {false, true}) {
            QByteArray bytes;
            QBuffer out(&bytes);
            out.open(QIODevice::ReadWrite);
            TCompressZip64 zip(&out);
            zip.EncAlg = alg;
            zip.Password = alg == zeaNone ? QString() : QString("pw");
            zip.SetCompressionLevel(9);
            // Size and content both depend on n, from 300 bytes for seed 0 to 580 for seed 7.
            QByteArray data = SampleData(300 + 40 * n, n);
            QBuffer in(&data);
            in.open(QIODevice::ReadOnly);
            TErrorCode ec;
            ASSERT_TRUE(zip.AddStreamUnicode(&in, "seed.txt", store, 0x20, 0x5A2B6A5B, 0, ec));
            ASSERT_TRUE(zip.SaveCentralDir(ec));
            const TCentralDirInfo &info = *zip.CentralDir[0];
            // The sizes come from the directory entry, so the entry must be added before the input
            // can be put together.
            const QByteArray input = zipfuzz::MakeInput(alg == zeaNone ? 0 : 1, uint32_t(info.compSize64),
                                                        uint32_t(info.unCompSize64), bytes);
            const TErrorCode tested = zipfuzz::TestInput(reinterpret_cast<const uint8_t *>(input.constData()),
                                                         size_t(input.size()));
            EXPECT_EQ(tested.BaseError, 0) << n << " " << tested.ExtError;
            if (!target.isEmpty()) {
                // The number follows the loop order, so seed2 is the deflated traditional archive.
                // Reordering the algorithms would put other content under the same names.
                QFile f(QDir(target).filePath(QString("seed%1.bin").arg(n)));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(input);
            }
            ++n;
        }
}
