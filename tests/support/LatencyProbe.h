#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace testsupport {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAD_PROBE_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZAD_PROBE_UNDER_ASAN 1
#endif

// The longest any step may keep the window's event loop away. AddressSanitizer makes every allocation of the
// process (Qt's and OpenSSL's included) and all of the tool's own code several times slower, so a step that
// takes 15 ms in the normal build takes 50 to 120 ms there; its limit still catches a call that blocks the
// window, which the normal build's limit is there for.
#ifdef ZAD_PROBE_UNDER_ASAN
inline constexpr qint64 AllowedStallMs = 300;
#else
inline constexpr qint64 AllowedStallMs = 100;
#endif

// Measures how long the event loop of the current thread stays away: a timer ticks every few milliseconds and
// the largest gap between two ticks, less the interval, is the worst stall. Start it before the work under
// test and read WorstStallMs afterwards; the work must run the event loop (a nested loop counts).
//
// A busy machine delays every thread however well the code behaves, so the time the thread spent ready but
// waiting for a processor (the kernel's run delay of the thread) is taken off each gap: what remains is the
// time the code kept the loop away by working or waiting. RawWorstStallMs keeps the plain wall-clock figure.
class TLatencyProbe : public QObject
{
public:
    explicit TLatencyProbe(int intervalMs = 5);
    ~TLatencyProbe() override;

    void Start();
    void Stop();
    // The worst stall seen so far caused by the code, in milliseconds.
    qint64 WorstStallMs() const;
    // The worst wall-clock stall, machine load included.
    qint64 RawWorstStallMs() const;
    // Number of ticks seen; a probe that saw none never ran the event loop.
    int Ticks() const { return FTicks; }

private:
    void Tick();
    void Measure();
    // Nanoseconds this thread has waited for a processor so far; -1 when the kernel does not tell.
    qint64 RunDelayNs() const;

    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLastNs = 0;
    qint64 FLastRunDelayNs = 0;
    qint64 FWorstGapNs = 0;
    qint64 FWorstRawGapNs = 0;
    int FIntervalMs;
    int FTicks = 0;
    int FSchedStat = -1;
};

} // namespace testsupport
