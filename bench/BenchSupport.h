#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

namespace benchsupport {

// The best and the worst of the timed runs of one measurement, in seconds.
struct TTimes
{
    double Best = std::numeric_limits<double>::max();
    double Worst = 0;

    void Add(double ASeconds)
    {
        Best = std::min(Best, ASeconds);
        Worst = std::max(Worst, ASeconds);
    }
};

// Registers a measurement run AIterations times and shown in milliseconds of wall-clock time.
inline benchmark::internal::Benchmark *RegisterTimed(const char *AName, void (*AFunction)(benchmark::State &),
                                                     int AIterations)
{
    return benchmark::RegisterBenchmark(AName, AFunction)
        ->Iterations(AIterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Runs the registered measurements with the command line's benchmark options.
inline void RunRegistered(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace benchsupport
