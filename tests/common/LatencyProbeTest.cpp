#include "LatencyProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The probe is what tells a blocking call from a responsive one in the network and dialog tests, so it must
// see a call that keeps the loop away, whatever the load of the machine.
TEST(LatencyProbe, SeesACallThatBlocksTheLoopAndNotALoopThatRuns)
{
    testsupport::TLatencyProbe probe;
    probe.Start();
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    probe.Stop();
    EXPECT_GT(probe.Ticks(), 5);
    EXPECT_LT(probe.WorstStallMs(), 100);

    probe.Start();
    QTimer::singleShot(10, [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    probe.Stop();
    EXPECT_GE(probe.WorstStallMs(), 250);
    EXPECT_GE(probe.RawWorstStallMs(), probe.WorstStallMs());
}

} // namespace
