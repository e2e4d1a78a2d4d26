// Sweep rate of the net model alone, the baseline for the continuous run.
// The start-up sample would stop after 20 sweeps, so transition 1 needs no
// token here (its input row is all zeros): every sweep then fires all four
// transitions, as a never-ending run does.

#include "petri/core/DmManager.h"

#include <benchmark/benchmark.h>

namespace {

petri::NetDescription neverEndingSample()
{
    return {5,
            4,
            {0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 3},
            {0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0},
            {2, 5, 5, 6, 0}};
}

void BM_ModelSweep_NeverEndingSample(benchmark::State& state)
{
    petri::DmManager net(neverEndingSample());
    petri::CurrentNet = &net;
    for (auto _ : state) {
        const bool anyOpen = net.TestPers(petri::CycleStep);
        net.ShowMarks();
        benchmark::DoNotOptimize(anyOpen);
        benchmark::ClobberMemory();
    }
    petri::CurrentNet = nullptr;
    if (net.RunCounts[3] != net.RunCounts[0])
        state.SkipWithError("a transition stopped firing");
    state.counters["sweeps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelSweep_NeverEndingSample);

} // namespace

BENCHMARK_MAIN();
