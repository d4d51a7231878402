/*
 * Turns the ticks of a repeating timer into the longest time its event loop was kept away. Start
 * clears the figures and takes the baselines for wall clock and run delay; from then on each Tick
 * has Measure compare the present with the previous measurement and move the baselines on. Stop
 * closes the last gap, and the two stall getters subtract the interval from the maxima, which stay
 * readable after Stop.
 */
#include "LatencyProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

TLatencyProbe::TLatencyProbe(int intervalMs) : FIntervalMs(intervalMs)
{
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(intervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TLatencyProbe::Tick);
    // "<cpu time> <run delay> <slices>" of the calling thread, the one whose event loop is probed.
    FSchedStat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
}

TLatencyProbe::~TLatencyProbe()
{
    if (FSchedStat >= 0)
        ::close(FSchedStat);
}

// Reading at offset 0 each time gives fresh figures through the one descriptor. The first number
// is parsed only to find where the second starts: "5000 1200 7" gives 1200.
qint64 TLatencyProbe::RunDelayNs() const
{
    if (FSchedStat < 0)
        return -1;
    char text[128];
    const ssize_t n = ::pread(FSchedStat, text, sizeof(text) - 1, 0);
    if (n <= 0)
        return -1;
    text[n] = 0;
    char *end = nullptr;
    std::strtoll(text, &end, 10);
    if (end == text)
        return -1;
    return std::strtoll(end, nullptr, 10);
}

void TLatencyProbe::Start()
{
    FWorstGapNs = 0;
    FWorstRawGapNs = 0;
    FTicks = 0;
    FClock.start();
    FLastNs = 0;
    FLastRunDelayNs = RunDelayNs();
    FTimer.start();
}

void TLatencyProbe::Stop()
{
    if (!FTimer.isActive())
        return;
    // The time since the last tick counts too: the work may have ended inside a stall.
    Measure();
    FTimer.stop();
}

qint64 TLatencyProbe::WorstStallMs() const
{
    return std::max<qint64>(0, FWorstGapNs / 1000000 - FIntervalMs);
}

qint64 TLatencyProbe::RawWorstStallMs() const
{
    return std::max<qint64>(0, FWorstRawGapNs / 1000000 - FIntervalMs);
}

void TLatencyProbe::Measure()
{
    const qint64 now = FClock.nsecsElapsed();
    const qint64 runDelay = RunDelayNs();
    const qint64 gap = now - FLastNs;
    qint64 ownGap = gap;
    // With a 5 ms interval, a gap of 40 ms during which the run delay grew by 30 ms counts as 10
    // ms here, a stall of 5 ms, while the raw stall is 35 ms. If either reading is missing, the
    // full gap counts.
    if (runDelay >= 0 && FLastRunDelayNs >= 0)
        ownGap = std::max<qint64>(0, gap - (runDelay - FLastRunDelayNs));
    FWorstRawGapNs = std::max(FWorstRawGapNs, gap);
    FWorstGapNs = std::max(FWorstGapNs, ownGap);
    FLastNs = now;
    FLastRunDelayNs = runDelay;
}

void TLatencyProbe::Tick()
{
    Measure();
    ++FTicks;
}

} // namespace testsupport
