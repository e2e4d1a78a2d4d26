// The reachability graph of nets that fit in 512 bytes, with 10^6 to 10^7
// markings, against a plain breadth-first search over
// std::unordered_set<std::vector<int32_t>>; and how fast boundedness is
// decided when the exploration stops early. Memory is what the heap holds at
// its peak during one run, counted by replacing operator new and delete.
//
// Then models of the Model Checking Contest (KORVALA_MCC_MODELS names a
// folder of NAME/model.pnml; without it those are skipped): the same plain
// search, the search on one thread and on every core, and the time to the
// first deadlock with and without stubborn sets.

#include "petri/core/CompiledNet.h"
#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/Pnml.h"
#include "petri/core/reach/Search.h"
#include "tests/support/Nets.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <queue>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

// Our operator new is malloc, so freeing with free is the matching call.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// The exploration allocates from several threads.
std::atomic<std::size_t> g_held{0}, g_peak{0};

// Adds a new block to g_held and raises g_peak if the total is a new high. The size is what malloc
// really set aside, not what was asked for, so that forget can subtract the same figure from the
// pointer alone.
void note(void* p)
{
    if (p) {
        // The atomic += gives the total just after this block was added, so a change by another
        // thread cannot slip in between adding and reading.
        const std::size_t held = g_held += malloc_usable_size(p);
        std::size_t peak = g_peak;
        // A failed exchange reloads peak, and the loop then compares again. With held 120 and peak
        // 100, if another thread stores 150 first, the exchange fails, peak becomes 150 and the
        // loop ends, leaving the higher value in place.
        while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
        }
    }
}

// Has to run before the block is freed: malloc_usable_size may be asked only about a live block.
void forget(void* p)
{
    if (p)
        g_held -= malloc_usable_size(p);
}

} // namespace

void* operator new(std::size_t size)
{
    // malloc(0) may return null, which would be taken for exhausted memory below, while operator
    // new must give a real pointer even for size 0.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    note(p);
    return p;
}
void* operator new[](std::size_t size)
{
    // Goes through the single-object form, so an array is counted exactly once; the array deletes
    // do the same.
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    forget(p);
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    // The size passed in is not needed, because forget asks the allocator.
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    const auto alignment = static_cast<std::size_t>(align);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc requires: 100 bytes
    // at alignment 64 become (100 + 63) / 64 * 64 = 128, and 0 bytes become 64. The aligned array
    // forms are not replaced here; the standard library's defaults call these ones.
    void* p = std::aligned_alloc(alignment, (std::max<std::size_t>(size, 1) + alignment - 1) /
                                                alignment * alignment);
    if (!p)
        throw std::bad_alloc();
    note(p);
    return p;
}
void operator delete(void* p, std::align_val_t) noexcept
{
    // Memory from aligned_alloc is released by plain free, so the alignment plays no part, and the
    // count is taken back first as in the unaligned form.
    forget(p);
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t align) noexcept
{
    operator delete(p, align);
}

namespace {

using testing_support::describe;
using testing_support::ring;

// Producers and consumers in the same places, a buffer of `size` slots.
std::string producerConsumer(int workers, int size)
{
    // Each row is a transition, each column a place. Three sums never change: places 0 and 1 hold
    // `workers` tokens together, places 2 and 3 `size`, places 4 and 5 `workers`. That bounds the
    // markings by (workers + 1)² · (size + 1), which for 30 and 2000 is 31 · 31 · 2001 =
    // 1,922,961.
    return describe(
        6, {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 0}, {0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 1}},
        {{0, 1, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 1}, {0, 0, 0, 0, 1, 0}},
        {workers, 0, 0, size, workers, 0});
}

struct Net
{
    const char* name;
    std::string text;
};

// The position of a net in this table is range(0) of the benchmarks that use it, so reordering the
// entries changes what a given benchmark argument measures.
const std::vector<Net>& nets()
{
    // Built on the first call, which comes from nameNets or nameNetsAndThreads while the
    // benchmarks are being registered, before main.
    static const std::vector<Net> all = {
        {"ring_6_places_50_tokens", ring(6, 50)},
        {"producer_consumer_30_workers_buffer_2000", producerConsumer(30, 2000)},
        {"ring_8_places_30_tokens", ring(8, 30)},
    };
    return all;
}

petri::NetDescription readNet(const std::string& text)
{
    petri::DescriptionBuffer buffer;
    // The nets are fixed in this program, so a text that does not fit the description buffer is a
    // mistake in the table and stops the whole run.
    if (text.size() > petri::DescriptionLimit || !buffer.assign(text))
        std::abort();
    return petri::readDescription(buffer).net;
}

// The plain searches' seen set: whole markings as vectors.
struct MarkingHash
{
    std::size_t operator()(const std::vector<std::int32_t>& v) const
    {
        // Multiplying before each xor makes the order of the places count: where an int hashes to
        // itself, {1, 0} gives 1000003 and {0, 1} gives 1. Without it, markings that only swap
        // tokens between places would collide.
        std::size_t h = 0;
        for (std::int32_t x : v)
            h = h * 1000003u ^ std::hash<std::int32_t>()(x);
        return h;
    }
};
using MarkingSet = std::unordered_set<std::vector<std::int32_t>, MarkingHash>;

// Counts the reachable markings by firing every open transition of every marking found, on one
// thread. It has no limit of its own, so it ends only for a bounded net.
std::uint64_t baseline(const petri::NetDescription& d)
{
    petri::DmManager net(d);
    const auto P = std::size_t(net.PosCount);
    MarkingSet seen;
    // The queue holds pointers into seen, so each marking is stored once. unordered_set keeps its
    // elements in place when it rehashes, so the pointers stay valid as the set grows.
    std::queue<const std::vector<std::int32_t>*> queue;
    queue.push(&*seen.insert(d.Marks).first);
    std::vector<std::int32_t> next(P);
    while (!queue.empty()) {
        // m refers to the element in the set, not to the queue's slot, so it outlives the pop.
        const std::vector<std::int32_t>& m = *queue.front();
        queue.pop();
        for (int t = 0; t < net.PerCount; ++t) {
            // The marking is written back before each transition, because RunPer changes the
            // tokens in net and the next transition must start from m again.
            for (std::size_t p = 0; p < P; ++p)
                net.Poses[p].Tokens = m[p];
            if (!net.IsOpen(t))
                continue;
            net.RunPer(t);
            for (std::size_t p = 0; p < P; ++p)
                next[p] = net.Poses[p].Tokens;
            const auto [at, added] = seen.insert(next);
            // Only a marking not seen before is queued; without this test a cycle in the graph
            // would keep the search going for ever.
            if (added)
                queue.push(&*at);
        }
    }
    return seen.size();
}

// Turns the figures of the last iteration into counters.
void report(benchmark::State& state, std::uint64_t markings, std::size_t peak)
{
    state.counters["markings"] = double(markings);
    // A rate is divided by the time of all iterations together, so the markings of one run are
    // multiplied by their number. One iteration with 2,000,000 markings in 4 seconds gives 500,000
    // per second.
    state.counters["markings/s"] = benchmark::Counter(double(markings) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["bytes/marking"] = double(peak) / double(markings);
}

void BM_Baseline(benchmark::State& state)
{
    const petri::NetDescription d = readNet(nets()[std::size_t(state.range(0))].text);
    std::uint64_t markings = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        // What is held already, such as the description, is subtracted later, and the peak is
        // lowered to that level so that an earlier, larger run does not show through. With 3 MiB
        // held before and a peak of 103 MiB, the run is charged 100 MiB.
        const std::size_t before = g_held;
        g_peak = g_held.load();
        markings = baseline(d);
        peak = g_peak - before;
    }
    report(state, markings, peak);
}

// components: whether liveness, reversibility and home markings are found too.
// range(1): threads, 0 for every core.
void explore(benchmark::State& state, bool components)
{
    const petri::NetDescription d = readNet(nets()[std::size_t(state.range(0))].text);
    // Converted outside the timed loop, so neither the time nor the memory of the conversion
    // counts as exploration.
    const petri::AnalysisNet net = petri::AnalysisNet::fromModel(petri::DmManager(d));
    petri::AnalysisOptions options;
    options.stateLimit = 20'000'000;
    // 4 GiB; the cast comes first because 4 << 30 does not fit an int.
    options.memoryLimit = std::uint64_t(4) << 30;
    options.components = components;
    options.threads = unsigned(state.range(1));
    std::uint64_t markings = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = g_held;
        g_peak = g_held.load();
        const petri::ReachabilityReport r = petri::exploreNet(net, d.Marks, options);
        peak = g_peak - before;
        // A search cut short by a limit would show a good time for only part of the work, so the
        // run is marked as failed.
        if (!r.complete())
            state.SkipWithError("exploration did not finish");
        markings = r.markings;
    }
    report(state, markings, peak);
}

void BM_Explore(benchmark::State& state)
{
    explore(state, false);
}

void BM_ExploreAndComponents(benchmark::State& state)
{
    explore(state, true);
}

// What analyseNet does after an exploration stopped at 1000 markings: the
// invariants and the coverability tree decide boundedness.
struct StoppedNet
{
    const char* name;
    std::string text;
};

const std::vector<StoppedNet>& stoppedNets()
{
    // Each net has far more markings than the limit of 1000 used below. In the first, one place
    // holds 2147483647 tokens and the only transition removes one at a time, which makes 2^31
    // markings; the transfer of 300000 has 300001.
    static const std::vector<StoppedNet> all = {
        {"drain_from_the_top", "Pos 1,Per 1,In{1},Out{0},Marks{2147483647}"},
        {"drain_of_300000", "Pos 1,Per 1,In{1},Out{0},Marks{300000}"},
        {"transfer_of_300000", "Pos 2,Per 1,In{1,0},Out{0,1},Marks{300000,0}"},
        {"leaking_transfer", "Pos 2,Per 2,In{1,0,0,1},Out{0,1,0,0},Marks{300000,0}"},
        // No sum bounds the ring: a tree of every spread of 16 tokens over 6
        // places (analysis_nets::leakyRing).
        {"leaky_ring_6_16",
         "Pos 7,Per 8,In{1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,1"
         ",0,0,0,0,0,0,0,1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,1},Out{0,1,0,0,0,0,0,0,0,1,0,0,0,0,"
         "0,0,0,1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,"
         "0,1},Marks{16,0,0,0,0,0,0}"},
    };
    return all;
}

// Times the whole of analyseNet with an exploration that stops early, so that most of the answer
// has to come from elsewhere. The number of iterations is left to the library, unlike in the other
// benchmarks.
void BM_Boundedness(benchmark::State& state)
{
    const StoppedNet& n = stoppedNets()[std::size_t(state.range(0))];
    state.SetLabel(n.name);
    const petri::NetDescription d = readNet(n.text);
    const petri::AnalysisNet net = petri::AnalysisNet::fromModel(petri::DmManager(d));
    petri::AnalysisOptions options;
    options.stateLimit = 1000;
    for (auto _ : state) {
        const petri::NetReport r = petri::analyseNet(net, d.Marks, true, options);
        // An unfinished coverability tree means the question stayed open, and its time would say
        // nothing about deciding it.
        if (!r.coverability.complete)
            state.SkipWithError("boundedness not decided");
        state.counters["nodes"] = double(r.coverability.nodes);
    }
}

// ---- models of the Model Checking Contest ----

struct Model
{
    const char* name;
    // mccExplore compares its own result with this number and fails the run when they differ, so
    // it has to be exact.
    std::uint64_t markings; // the contest's count
};

// As with nets(), the position in the table is range(0), and model() uses the same index for its
// loaded copies.
const std::vector<Model>& models()
{
    static const std::vector<Model> all = {
        {"Dekker-PT-015", 278'528},         {"SharedMemory-PT-000010", 1'830'519},
        {"Kanban-PT-00005", 2'546'432},     {"Peterson-PT-3", 3'407'946},
        {"Philosophers-PT-000010", 59'049},
    };
    return all;
}

// The model as the analyses' net.
struct ModelNet
{
    petri::AnalysisNet net;
    std::vector<std::int32_t> start;
    // Stays false when the folder is not named or the model was not read; the benchmarks must
    // check it before using net or start.
    bool ok = false;
};

// Reads a model the first time it is asked for and keeps it for the benchmarks that follow, so the
// file is parsed once at most.
const ModelNet& model(std::size_t i)
{
    // Sized once and never grown, so the references handed out stay valid to the end of the
    // program.
    static std::vector<ModelNet> loaded(models().size());
    static std::vector<char> tried(models().size(), 0);
    if (tried[i])
        return loaded[i];
    // Set before the early returns, so that a failure is remembered too and not tried again by
    // each benchmark.
    tried[i] = 1;
    const char* folder = std::getenv("KORVALA_MCC_MODELS");
    if (!folder)
        return loaded[i];
    std::ifstream file(std::string(folder) + "/" + models()[i].name + "/model.pnml",
                       std::ios::binary);
    const std::string xml{std::istreambuf_iterator<char>(file), {}};
    const petri::PnmlNetResult read = petri::readPnmlNet(xml, petri::PnmlAnalysisLimits);
    if (!read.ok())
        return loaded[i];
    ModelNet& m = loaded[i];
    m.start = read.net.marks;
    m.net = petri::analysisNetOf(read.net);
    m.ok = true;
    return m;
}

// The plain search on the model, fired by its compiled net.
std::uint64_t baselineOf(const ModelNet& m)
{
    // Compiled inside the function, so the timed run includes it.
    const petri::CompiledNet net(m.net);
    MarkingSet seen;
    std::queue<const std::vector<std::int32_t>*> queue;
    queue.push(&*seen.insert(m.start).first);
    while (!queue.empty()) {
        const std::vector<std::int32_t>& from = *queue.front();
        queue.pop();
        for (std::size_t t = 0; t < net.transitions(); ++t) {
            if (!net.isOpen(t, from.data()))
                continue;
            // The new marking is made in a copy, because from is an element of the set and its
            // value must not change there. Firing in the copy also spares the write-back that
            // baseline needs before each transition.
            std::vector<std::int32_t> next = from;
            net.fire(t, next.data());
            const auto [at, added] = seen.insert(std::move(next));
            if (added)
                queue.push(&*at);
        }
    }
    return seen.size();
}

void BM_MccBaseline(benchmark::State& state)
{
    // Fetched before the loop, so reading and parsing are not timed, and the loaded net is already
    // part of g_held when the measurement starts.
    const ModelNet& m = model(std::size_t(state.range(0)));
    state.SetLabel(models()[std::size_t(state.range(0))].name);
    if (!m.ok) {
        // A missing model skips only its own benchmark, so the nets above can be measured without
        // the contest's files.
        state.SkipWithError("model not found (KORVALA_MCC_MODELS)");
        return;
    }
    std::uint64_t markings = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = g_held;
        g_peak = g_held.load();
        markings = baselineOf(m);
        peak = g_peak - before;
    }
    report(state, markings, peak);
}

// range(1): threads, 0 for every core. components: whether liveness,
// reversibility and home markings are found too.
void mccExplore(benchmark::State& state, bool components)
{
    const ModelNet& m = model(std::size_t(state.range(0)));
    state.SetLabel(models()[std::size_t(state.range(0))].name);
    if (!m.ok) {
        state.SkipWithError("model not found (KORVALA_MCC_MODELS)");
        return;
    }
    petri::AnalysisOptions options;
    options.stateLimit = 20'000'000;
    options.memoryLimit = std::uint64_t(8) << 30;
    options.components = components;
    options.threads = unsigned(state.range(1));
    std::uint64_t markings = 0, perMarking = 0, threads = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = g_held;
        g_peak = g_held.load();
        const petri::ReachabilityReport r = petri::exploreNet(m.net, m.start, options);
        peak = g_peak - before;
        // A complete search must also agree with the contest's count, so a fast but wrong
        // exploration does not pass as a result.
        if (!r.complete() || r.markings != models()[std::size_t(state.range(0))].markings)
            state.SkipWithError("not the contest's count");
        markings = r.markings;
        perMarking = r.bytesPerMarking;
        threads = r.threads;
    }
    report(state, markings, peak);
    // This is the figure the search itself reports per marking, while bytes/marking from report is
    // the heap's peak shared among the markings and so includes everything else the run allocated.
    state.counters["packed_bytes"] = double(perMarking);
    state.counters["search_threads"] = double(threads);
}

void BM_MccExplore(benchmark::State& state)
{
    mccExplore(state, false);
}

void BM_MccExploreAndComponents(benchmark::State& state)
{
    mccExplore(state, true);
}

// range(1): 1 with stubborn sets. Every core; the time to the first deadlock
// or, where there is none, to the proof.
void BM_MccFirstDeadlock(benchmark::State& state)
{
    const ModelNet& m = model(std::size_t(state.range(0)));
    state.SetLabel(models()[std::size_t(state.range(0))].name);
    if (!m.ok) {
        state.SkipWithError("model not found (KORVALA_MCC_MODELS)");
        return;
    }
    // Compiled once outside the loop, unlike in baselineOf, so the time covers the search alone.
    const petri::CompiledNet compiled(m.net);
    petri::reach::SearchSettings settings;
    settings.stateLimit = 20'000'000;
    petri::reach::SearchGoal goal;
    goal.deadlock = true;
    goal.reduce = state.range(1) != 0;
    std::uint64_t markings = 0, found = 0;
    for (auto _ : state) {
        // Budget and explored set are new in each iteration, so no marking is left over from the
        // one before. The budget is declared first and therefore outlives the set built with it.
        petri::MemoryBudget budget(std::uint64_t(8) << 30);
        petri::reach::Explored explored(compiled, m.start, budget);
        const petri::reach::SearchResult r =
            petri::reach::searchBreadthFirst(explored, m.start, settings, goal, budget);
        // Both outcomes, a deadlock found and the proof that there is none, have to arrive as
        // Complete; goalMet tells them apart. Other stop reasons leave the question open.
        if (r.stop != petri::StopReason::Complete)
            state.SkipWithError("stopped");
        markings = r.markings;
        found = r.goalMet;
    }
    // The markings this search reached, not compared with the contest's count, since it may stop
    // at a deadlock or leave markings out with stubborn sets.
    state.counters["markings"] = double(markings);
    state.counters["deadlock"] = double(found);
}

// Gives each model two runs, with 1 and 0 as range(1). The meaning depends on the benchmark: for
// the explorations one thread and every core, for BM_MccFirstDeadlock with and without stubborn
// sets.
void nameModels(benchmark::internal::Benchmark* b)
{
    for (std::size_t i = 0; i < models().size(); ++i)
        b->Args({std::int64_t(i), 1})->Args({std::int64_t(i), 0});
    b->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}

// Wall time: the search's other threads do not count in the caller's.
void nameNetsAndThreads(benchmark::internal::Benchmark* b)
{
    for (std::size_t i = 0; i < nets().size(); ++i)
        b->Args({std::int64_t(i), 1})->Args({std::int64_t(i), 0});
    b->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}

// The plain search runs on the calling thread alone, so its processor time is a fair measure and
// wall time is not asked for.
void nameNets(benchmark::internal::Benchmark* b)
{
    for (std::size_t i = 0; i < nets().size(); ++i)
        b->Arg(std::int64_t(i));
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_Explore)->Apply(nameNetsAndThreads);
BENCHMARK(BM_ExploreAndComponents)->Apply(nameNetsAndThreads);
BENCHMARK(BM_Baseline)->Apply(nameNets);
// 0 to 4 are the five entries of stoppedNets(); a net added there is measured only when this range
// grows with it.
BENCHMARK(BM_Boundedness)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MccExplore)->Apply(nameModels);
BENCHMARK(BM_MccExploreAndComponents)->Apply(nameModels);
BENCHMARK(BM_MccFirstDeadlock)->Apply(nameModels);
// Also five entries, those of models(). The range is fixed here, while nameModels follows the size
// of the table.
BENCHMARK(BM_MccBaseline)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
