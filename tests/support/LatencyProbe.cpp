#include "LatencyProbe.h"

#include <algorithm>

namespace testsupport {

TLatencyProbe::TLatencyProbe(int intervalMs) : FIntervalMs(intervalMs)
{
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(intervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TLatencyProbe::Tick);
}

void TLatencyProbe::Start()
{
    FWorstGapMs = 0;
    FTicks = 0;
    FClock.start();
    FLastMs = 0;
    FTimer.start();
}

void TLatencyProbe::Stop()
{
    if (!FTimer.isActive())
        return;
    // The time since the last tick counts too: the work may have ended inside a stall.
    FWorstGapMs = std::max(FWorstGapMs, FClock.elapsed() - FLastMs);
    FTimer.stop();
}

qint64 TLatencyProbe::WorstStallMs() const
{
    return std::max<qint64>(0, FWorstGapMs - FIntervalMs);
}

void TLatencyProbe::Tick()
{
    const qint64 now = FClock.elapsed();
    FWorstGapMs = std::max(FWorstGapMs, now - FLastMs);
    FLastMs = now;
    ++FTicks;
}

} // namespace testsupport
