// Sweep rate of the net model alone, the baseline for the continuous run.
// The start-up sample would stop after 20 sweeps, so transition 1 needs no
// token here (its input row is all zeros): every sweep then fires all four
// transitions, as a never-ending run does.
//
// The history's cost: the same sweeps through a view that keeps what the
// panel keeps, without and with the history recording every firing (the
// ratio of the two is what F9 pays for it), and going back in a history of
// 100 000 rows.

#include "petri/core/DmManager.h"
#include "petri/core/GameHistory.h"

#include <benchmark/benchmark.h>

#include <vector>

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

// What the panel does with the model's display writes between two screen
// updates, and the history it tells of every firing.
class PanelLikeView : public petri::NetView
{
public:
    PanelLikeView(const petri::DmManager& net, petri::GameHistory* history)
        : m_net(net), m_history(history), m_open(std::size_t(net.PerCount)),
          m_dirty(std::size_t(net.PerCount)), m_counts(std::size_t(net.PerCount)),
          m_marks(std::size_t(net.PosCount))
    {}
    void setPerOpen(int t, bool open) override
    {
        m_open[std::size_t(t)] = open;
        m_dirty[std::size_t(t)] = 1;
        m_anyDirty = true;
    }
    void setRunCount(int t, std::int32_t count) override
    {
        m_counts[std::size_t(t)] = count;
        m_dirty[std::size_t(t)] = 1;
        m_anyDirty = true;
        if (m_history)
            m_history->recordFiring(m_net, t);
    }
    void showMarks(const std::vector<petri::DmPos>& poses) override
    {
        for (std::size_t p = 0; p < poses.size() && p < m_marks.size(); ++p)
            m_marks[p] = poses[p].Tokens;
        m_marksDirty = true;
    }
    void noOpenTransitions() override {}

private:
    const petri::DmManager& m_net;
    petri::GameHistory* m_history;
    std::vector<char> m_open, m_dirty;
    std::vector<std::int32_t> m_counts, m_marks;
    bool m_anyDirty = false, m_marksDirty = false;
};

void sweepThroughThePanel(benchmark::State& state, bool recording)
{
    petri::DmManager net(neverEndingSample());
    petri::GameHistory history;
    history.start(net);
    PanelLikeView view(net, recording ? &history : nullptr);
    net.setView(&view);
    petri::CurrentNet = &net;
    for (auto _ : state) {
        const bool anyOpen = net.TestPers(petri::CycleStep);
        net.ShowMarks();
        benchmark::DoNotOptimize(anyOpen);
        benchmark::ClobberMemory();
    }
    petri::CurrentNet = nullptr;
    if (recording && history.lastStep() != 4 * std::int64_t(state.iterations()))
        state.SkipWithError("a firing was not recorded");
    state.counters["sweeps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PanelSweep_WithoutHistory(benchmark::State& state)
{
    sweepThroughThePanel(state, false);
}
BENCHMARK(BM_PanelSweep_WithoutHistory);

void BM_PanelSweep_RecordingHistory(benchmark::State& state)
{
    sweepThroughThePanel(state, true);
}
BENCHMARK(BM_PanelSweep_RecordingHistory);

// A history of 100 000 firings of the never-ending sample.
struct LongHistory
{
    static constexpr std::int64_t Rows = 100'000;
    petri::DmManager net{neverEndingSample()};
    petri::GameHistory history;

    LongHistory()
    {
        PanelLikeView view(net, &history);
        net.setView(&view);
        history.start(net);
        while (history.lastStep() < Rows)
            net.RunPer(int(history.lastStep() % 4));
        net.setView(nullptr);
    }
};

// One "Шаг назад" at the end of the history, and back to its end again.
void BM_History_StepBackAtTheEnd(benchmark::State& state)
{
    LongHistory h;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.history.goTo(h.history.lastStep() - 1));
        h.history.goTo(h.history.lastStep());
    }
}
BENCHMARK(BM_History_StepBackAtTheEnd)->Unit(benchmark::kMicrosecond);

// Choosing the first row from the last: back over all 100 000 rows at once.
void BM_History_BackOverAllRows(benchmark::State& state)
{
    LongHistory h;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.history.goTo(h.history.firstStep()));
        h.history.goTo(h.history.lastStep());
    }
}
BENCHMARK(BM_History_BackOverAllRows)->Unit(benchmark::kMicrosecond);

// "Шаг назад" 100 000 times, from the last row to the first.
void BM_History_StepBackThroughAllRows(benchmark::State& state)
{
    LongHistory h;
    for (auto _ : state) {
        h.history.goTo(h.history.lastStep());
        while (h.history.canStepBack())
            benchmark::DoNotOptimize(h.history.goTo(h.history.position() - 1));
    }
    state.counters["per step"] =
        benchmark::Counter(double(state.iterations()) * double(LongHistory::Rows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_History_StepBackThroughAllRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
