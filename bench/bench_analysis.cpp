// The reachability graph of nets that fit in 512 bytes, with 10^6 to 10^7
// markings, against a plain breadth-first search over
// std::unordered_set<std::vector<int32_t>>; and how fast boundedness is
// decided when the exploration stops early. Memory is what the heap holds at
// its peak during one run, counted by replacing operator new and delete.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
#include "petri/core/NetAnalysis.h"
#include "tests/support/Nets.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <queue>
#include <string>
#include <unordered_set>
#include <vector>

// Our operator new is malloc, so freeing with free is the matching call.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::size_t g_held = 0, g_peak = 0;

void note(void* p)
{
    if (p) {
        g_held += malloc_usable_size(p);
        g_peak = std::max(g_peak, g_held);
    }
}

void forget(void* p)
{
    if (p)
        g_held -= malloc_usable_size(p);
}

} // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    note(p);
    return p;
}
void* operator new[](std::size_t size)
{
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
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    const auto alignment = static_cast<std::size_t>(align);
    void* p = std::aligned_alloc(alignment, (std::max<std::size_t>(size, 1) + alignment - 1) /
                                                alignment * alignment);
    if (!p)
        throw std::bad_alloc();
    note(p);
    return p;
}
void operator delete(void* p, std::align_val_t) noexcept
{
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

const std::vector<Net>& nets()
{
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
    if (text.size() > petri::DescriptionLimit || !buffer.assign(text))
        std::abort();
    return petri::readDescription(buffer).net;
}

std::uint64_t baseline(const petri::NetDescription& d)
{
    petri::DmManager net(d);
    const auto P = std::size_t(net.PosCount);
    std::unordered_set<std::vector<std::int32_t>, decltype([](const std::vector<std::int32_t>& v) {
                           std::size_t h = 0;
                           for (std::int32_t x : v)
                               h = h * 1000003u ^ std::hash<std::int32_t>()(x);
                           return h;
                       })>
        seen;
    std::queue<const std::vector<std::int32_t>*> queue;
    queue.push(&*seen.insert(d.Marks).first);
    std::vector<std::int32_t> next(P);
    while (!queue.empty()) {
        const std::vector<std::int32_t>& m = *queue.front();
        queue.pop();
        for (int t = 0; t < net.PerCount; ++t) {
            for (std::size_t p = 0; p < P; ++p)
                net.Poses[p].Tokens = m[p];
            if (!net.IsOpen(t))
                continue;
            net.RunPer(t);
            for (std::size_t p = 0; p < P; ++p)
                next[p] = net.Poses[p].Tokens;
            const auto [at, added] = seen.insert(next);
            if (added)
                queue.push(&*at);
        }
    }
    return seen.size();
}

void report(benchmark::State& state, std::uint64_t markings, std::size_t peak)
{
    state.counters["markings"] = double(markings);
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
        const std::size_t before = g_held;
        g_peak = g_held;
        markings = baseline(d);
        peak = g_peak - before;
    }
    report(state, markings, peak);
}

// components: whether liveness, reversibility and home markings are found too.
void explore(benchmark::State& state, bool components)
{
    const petri::NetDescription d = readNet(nets()[std::size_t(state.range(0))].text);
    const petri::AnalysisNet net = petri::AnalysisNet::fromModel(petri::DmManager(d));
    petri::AnalysisOptions options;
    options.stateLimit = 20'000'000;
    options.memoryLimit = std::uint64_t(4) << 30;
    options.components = components;
    std::uint64_t markings = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = g_held;
        g_peak = g_held;
        const petri::ReachabilityReport r = petri::exploreNet(net, d.Marks, options);
        peak = g_peak - before;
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
        if (!r.coverability.complete)
            state.SkipWithError("boundedness not decided");
        state.counters["nodes"] = double(r.coverability.nodes);
    }
}

void nameNets(benchmark::internal::Benchmark* b)
{
    for (std::size_t i = 0; i < nets().size(); ++i)
        b->Arg(std::int64_t(i));
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_Explore)->Apply(nameNets);
BENCHMARK(BM_ExploreAndComponents)->Apply(nameNets);
BENCHMARK(BM_Baseline)->Apply(nameNets);
BENCHMARK(BM_Boundedness)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
