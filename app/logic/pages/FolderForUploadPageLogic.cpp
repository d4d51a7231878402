/*
 * Tests the folder holding the prepared update, then the files in it. CheckPreparedFolder yields
 * the trimmed path, and VerifyPreparedFiles checks the listed files under such a path with several
 * threads. Two atomics coordinate them: one hands out file indexes, the other keeps the lowest
 * failing index, which picks the message once the threads are joined.
 */
#include "FolderForUploadPageLogic.h"

#include "FileAdapter.h"
#include "FileUtils.h"
#include "WizardState.h"
#include "update/SrcFiles.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

bool TFolderForUploadPageLogic::InputDiffersFromSettings(const QString &APreparedUpdateFolderText) const
{
    return APreparedUpdateFolderText != State.Settings.PreparedUpdateFolder;
}

void TFolderForUploadPageLogic::UpdateSettings(TSettings &ASettings, const QString &APreparedUpdateFolderText)
{
    ASettings.PreparedUpdateFolder = APreparedUpdateFolderText;
}

bool TFolderForUploadPageLogic::CheckPreparedFolder(const QString &AText, QString &ADir, QString &ErrorDesc)
{
    ADir = AText.trimmed();
    if (ADir.isEmpty()) {
        ErrorDesc = QString::fromLatin1(SFolderNotSpecified);
        return false;
    }
    QString folder = ADir;
    // Slashes are dropped for the existence test only, and a lone "/" stays; ADir and the message
    // keep them.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (!FolderExists(folder)) {
        ErrorDesc = QStringLiteral("Folder \"") + ADir + QStringLiteral("\" is not accessible");
        return false;
    }
    return true;
}

bool TFolderForUploadPageLogic::VerifyPreparedFiles(const TSrcFilesList &AFiles, const QString &ADir,
                                                    QString &ErrorDesc, int AThreads)
{
    const int count = AFiles.Count();
    std::vector<QString> errors(size_t(std::max(count, 0)));
    // The first failing index so far; files after it need not be read any more.
    std::atomic<int> firstFailure{count};
    std::atomic<int> next{0};
    // The prepared folder does not change during the check: each of its folders is listed once.
    const TFileAdapter adapter(ADir, true);
    auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            // A lower index is still read after a failure, because it would take precedence if it
            // failed too.
            if (i > firstFailure.load())
                continue;
            QString error;
            bool ok = false;
            try {
                ok = AFiles.VerifyFile(ADir, i, error, &adapter);
            } catch (const std::exception &e) {
                // A thread must not end by an exception: the failure is reported like any other.
                error = QString::fromLocal8Bit(e.what());
            }
            if (!ok) {
                errors[size_t(i)] = error;
                int seen = firstFailure.load();
                // A failed exchange reloads seen, so with 7 recorded a failure at 3 replaces it,
                // while one at 9 leaves it alone.
                while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
                }
            }
        }
    };
    int threads = AThreads > 0 ? AThreads : int(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0, which becomes 1 here. The calling thread counts as one,
    // so 4 means 3 helpers.
    threads = std::clamp(threads, 1, std::max(count, 1));
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    const int failed = firstFailure.load();
    if (failed < count) {
        ErrorDesc = errors[size_t(failed)];
        return false;
    }
    return true;
}
