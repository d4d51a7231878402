/*
 * Checks an object that watches a folder, with or without its subfolders, and calls an event when
 * something changes there. Setting a root and an event starts the watch; a subtree is then walked
 * in slices while the event loop runs, so the tests wait for the walk to end before they count
 * watches. The fixture gives each test its own temporary tree and a counter that the event raises.
 * Tests make a real change on disk and let the event loop run until the counter moves.
 */
#include "ShellCtrls/ShellChangeNotifier.h"

#include "LatencyProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An upper limit for a slow machine: a wait ends as soon as its condition holds.
constexpr int WaitMs = 5000;

// Appending creates a missing file and keeps the content of an existing one. With no data, 0 bytes
// written equals the size 0, so creating the file counts as success. The file is closed on return,
// which puts the data on disk before the caller waits.
bool Touch(const QString &APath, const QByteArray &AData = QByteArray())
{
    QFile file(APath);
    return file.open(QIODevice::Append) && file.write(AData) == AData.size();
}

class ShellChangeNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // With the root this makes four folders, the number that the subtree tests count from.
        ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("a/b/c")));
    }

    QString Sub(const char *ARelative) const
    {
        return FDir.path() + QLatin1Char('/') + QLatin1String(ARelative);
    }

    // Waits for a report after the change.
    bool Reported(const std::function<bool()> &AChange)
    {
        // Reset before the change, so that a report counted earlier cannot pass for this one.
        FChanges = 0;
        if (!AChange())
            return false;
        return QTest::qWaitFor([this] { return FChanges > 0; }, WaitMs);
    }

    TChangeEvent Counter()
    {
        // The event holds a pointer to the fixture. Notifiers are locals of the test bodies and
        // are gone before the fixture is.
        return [this] { ++FChanges; };
    }

    QTemporaryDir FDir;
    int FChanges = 0;
};

TEST_F(ShellChangeNotifierTest, ReportsAChangeInTheFolder)
{
    TShellChangeNotifier notifier;
    notifier.SetOptions(FDir.path(), false, Counter());
    ASSERT_TRUE(notifier.Active());
    EXPECT_EQ(notifier.WatchedCount(), 1);
    EXPECT_FALSE(notifier.Walking());
    EXPECT_TRUE(Reported([this] { return Touch(Sub("new.txt")); }));
    EXPECT_TRUE(Reported([this] { return QFile::rename(Sub("new.txt"), Sub("renamed.txt")); }));
    EXPECT_TRUE(Reported([this] { return QDir(FDir.path()).mkdir(QStringLiteral("made")); }));
    EXPECT_TRUE(Reported([this] { return QFile::remove(Sub("renamed.txt")); }));
    // Without the subtree, deeper changes are not watched at all.
    FChanges = 0;
    ASSERT_TRUE(Touch(Sub("a/b/deep.txt")));
    // There is no condition to wait for when nothing should happen, so the event loop simply runs
    // for a while to let a wrong report arrive.
    QTest::qWait(200);
    EXPECT_EQ(FChanges, 0);
}

TEST_F(ShellChangeNotifierTest, WatchesNothingWithoutEventOrRoot)
{
    TShellChangeNotifier notifier;
    EXPECT_TRUE(notifier.WatchSubTree());
    EXPECT_EQ(notifier.NotifyFilters(), nfFileNameChange | nfDirNameChange);
    // A root without an event, or an event without a root, watches nothing. The second of the two
    // starts the watch, whichever it is.
    notifier.SetRoot(FDir.path());
    EXPECT_FALSE(notifier.Active());
    EXPECT_EQ(notifier.WatchedCount(), 0);
    notifier.SetRoot(QString());
    notifier.SetOnChange(Counter());
    EXPECT_FALSE(notifier.Active());
    notifier.SetRoot(FDir.path());
    EXPECT_TRUE(notifier.Active());
    // The subtree is on by default and its walk may still be going on, so the exact number is not
    // known yet.
    EXPECT_GT(notifier.WatchedCount(), 0);
    notifier.SetOnChange(TChangeEvent());
    EXPECT_FALSE(notifier.Active());
    EXPECT_EQ(notifier.WatchedCount(), 0);
    // The desktop is no folder, and a missing folder cannot be watched.
    notifier.SetOptions(QStringLiteral("rfDesktop"), false, Counter());
    EXPECT_EQ(notifier.WatchedCount(), 0);
    notifier.SetOptions(Sub("missing"), false, Counter());
    EXPECT_EQ(notifier.WatchedCount(), 0);
    notifier.SetOptions(QStringLiteral("rfMyComputer"), false, Counter());
    EXPECT_EQ(notifier.WatchedCount(), 1);
}

TEST_F(ShellChangeNotifierTest, SameOptionsKeepTheWatch)
{
    TShellChangeNotifier notifier;
    notifier.SetOptions(FDir.path(), true, Counter());
    ASSERT_TRUE(QTest::qWaitFor([&notifier] { return !notifier.Walking(); }, WaitMs));
    const int watched = notifier.WatchedCount();
    // The root, a, a/b and a/b/c.
    EXPECT_EQ(watched, 4);
    int second = 0;
    notifier.SetOptions(FDir.path(), true, [&second] { ++second; });
    // No new walk: the watch stayed, only the event is new.
    EXPECT_FALSE(notifier.Walking());
    EXPECT_EQ(notifier.WatchedCount(), watched);
    ASSERT_TRUE(Touch(Sub("a/x.txt")));
    EXPECT_TRUE(QTest::qWaitFor([&second] { return second > 0; }, WaitMs));
    // The new event replaced the old one, so the first counter must not have moved.
    EXPECT_EQ(FChanges, 0);
    // Another subtree flag starts again.
    notifier.SetOptions(FDir.path(), false, Counter());
    EXPECT_EQ(notifier.WatchedCount(), 1);
}

TEST_F(ShellChangeNotifierTest, SubTreeFollowsNewFolders)
{
    TShellChangeNotifier notifier;
    notifier.SetOptions(FDir.path(), true, Counter());
    ASSERT_TRUE(QTest::qWaitFor([&notifier] { return !notifier.Walking(); }, WaitMs));
    EXPECT_TRUE(Reported([this] { return Touch(Sub("a/b/c/deep.txt")); }));
    // A folder made later, with a folder inside, is watched once its parent has reported it.
    EXPECT_TRUE(Reported([this] { return QDir(FDir.path()).mkpath(QStringLiteral("a/n1/n2")); }));
    // Four folders and the two new ones. n2 may exist before n1 is watched, and then no report
    // would come for it, so a new folder has to be searched as well as watched.
    ASSERT_TRUE(
        QTest::qWaitFor([&notifier] { return notifier.WatchedCount() == 6 && !notifier.Walking(); }, WaitMs));
    EXPECT_TRUE(Reported([this] { return Touch(Sub("a/n1/n2/later.txt")); }));
    // A removed folder leaves the watch.
    EXPECT_TRUE(Reported([this] { return QDir(Sub("a/n1")).removeRecursively(); }));
    EXPECT_TRUE(QTest::qWaitFor([&notifier] { return notifier.WatchedCount() == 4; }, WaitMs));
}

TEST_F(ShellChangeNotifierTest, WriteFilterWatchesTheFiles)
{
    ASSERT_TRUE(Touch(Sub("a/data.bin"), "1"));
    TShellChangeNotifier notifier;
    // Set before the root, so that the walk already knows that files need watches of their own.
    notifier.SetNotifyFilters(nfWriteChange);
    notifier.SetOptions(Sub("a"), false, Counter());
    ASSERT_TRUE(QTest::qWaitFor([&notifier] { return !notifier.Walking(); }, WaitMs));
    // The folder itself and its one file; the subfolder only with the subtree.
    EXPECT_EQ(notifier.WatchedCount(), 2);
    // Appending changes no name in the folder, so this report depends on the watch on the file.
    EXPECT_TRUE(Reported([this] { return Touch(Sub("a/data.bin"), "more"); }));
}

TEST_F(ShellChangeNotifierTest, BigTreeIsWalkedInSlicesUpToTheLimit)
{
    // 40 x 40 folders below the root, walked with a limit of 1000 watches.
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 40; ++j)
            ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("big/%1/%2").arg(i).arg(j)));
    }
    TShellChangeNotifier notifier;
    // The tree has 1641 folders, so the walk has to stop at the limit. It is set first because the
    // walk starts in SetOptions.
    notifier.SetMaxWatches(1000);
    testsupport::TLatencyProbe probe;
    // Started before SetOptions, so that the time spent in the call itself is measured along with
    // the slices.
    probe.Start();
    notifier.SetOptions(Sub("big"), true, Counter());
    ASSERT_TRUE(notifier.Walking());
    ASSERT_TRUE(QTest::qWaitFor([&notifier] { return !notifier.Walking(); }, 20000));
    probe.Stop();
    EXPECT_EQ(notifier.WatchedCount(), 1000);
    EXPECT_GT(probe.Ticks(), 0);
    EXPECT_LT(probe.WorstStallMs(), testsupport::AllowedStallMs);
    // Without a limit every folder is watched.
    notifier.SetMaxWatches(TShellChangeNotifier::DefaultMaxWatches);
    // Setting the same options again would keep the old watch and its 1000 entries. Turning the
    // subtree off and on forces a new walk under the new limit.
    notifier.SetOptions(Sub("big"), false, Counter());
    notifier.SetOptions(Sub("big"), true, Counter());
    ASSERT_TRUE(QTest::qWaitFor([&notifier] { return !notifier.Walking(); }, 20000));
    // The root, its 40 folders and the 40 in each of them: 1641.
    EXPECT_EQ(notifier.WatchedCount(), 1 + 40 + 40 * 40);
}

} // namespace
