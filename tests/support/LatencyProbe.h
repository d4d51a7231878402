#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace testsupport {

// Measures how long the event loop of the current thread stays away: a timer ticks every few milliseconds and
// the largest gap between two ticks, less the interval, is the worst stall. Start it before the work under
// test and read WorstStallMs afterwards; the work must run the event loop (a nested loop counts).
class TLatencyProbe : public QObject
{
public:
    explicit TLatencyProbe(int intervalMs = 5);

    void Start();
    void Stop();
    // The worst stall seen so far, in milliseconds.
    qint64 WorstStallMs() const;
    // Number of ticks seen; a probe that saw none never ran the event loop.
    int Ticks() const { return FTicks; }

private:
    void Tick();

    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLastMs = 0;
    qint64 FWorstGapMs = 0;
    int FIntervalMs;
    int FTicks = 0;
};

} // namespace testsupport
