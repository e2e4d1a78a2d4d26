// Layout time (target under 300 ms) of the largest nets the reader accepts:
// 512 transitions without places, and 10 places with 12 transitions joined to
// every place both ways with weights; then the whole drawing of such nets
// (layout plus the scene), and the graph drawing of 100 vertices.

#include "graphs/scheme/GraphScheme.h"
#include "layout/Layout.h"
#include "petri/core/DmManager.h"
#include "petri/scheme/NetScheme.h"
#include "support/SplitMix.h"

#include <benchmark/benchmark.h>

namespace {

layout::Graph netGraph(int places, int transitions)
{
    layout::Graph graph;
    graph.leftToRight = true;
    graph.nodes.assign(std::size_t(places), {30, 30, layout::Shape::Ellipse});
    graph.nodes.insert(graph.nodes.end(), std::size_t(transitions), {10, 34, layout::Shape::Box});
    for (int t = 0; t < transitions; ++t)
        for (int p = 0; p < places; ++p) {
            graph.edges.push_back({p, places + t, "2", 0});
            graph.edges.push_back({places + t, p, "3", 0});
        }
    return graph;
}

petri::NetDescription netDescription(int places, int transitions)
{
    petri::NetDescription net;
    net.PosCount = places;
    net.PerCount = transitions;
    net.InArcs.assign(std::size_t(places * transitions), 2);
    net.OutArcs.assign(std::size_t(places * transitions), 3);
    net.Marks.assign(std::size_t(places), 7);
    return net;
}

void BM_Layout_TransitionsOnly(benchmark::State& state)
{
    const layout::Graph graph = netGraph(0, 512);
    for (auto _ : state)
        benchmark::DoNotOptimize(layout::computeLayout(graph, "dot"));
}
BENCHMARK(BM_Layout_TransitionsOnly)->Unit(benchmark::kMillisecond);

void BM_Layout_FullyConnected(benchmark::State& state)
{
    const layout::Graph graph = netGraph(10, 12);
    for (auto _ : state)
        benchmark::DoNotOptimize(layout::computeLayout(graph, "dot"));
}
BENCHMARK(BM_Layout_FullyConnected)->Unit(benchmark::kMillisecond);

void BM_NetScheme(benchmark::State& state)
{
    const petri::DmManager net(netDescription(int(state.range(0)), int(state.range(1))));
    for (auto _ : state)
        benchmark::DoNotOptimize(petri::NetScheme(net));
}
BENCHMARK(BM_NetScheme)->Args({0, 512})->Args({10, 12})->Unit(benchmark::kMillisecond);

void BM_GraphScheme(benchmark::State& state)
{
    // A symmetric 100-vertex distance matrix, every pair joined.
    const int N = int(state.range(0));
    testing_support::SplitMix random(15);
    graphs::GraphInput input;
    input.N = N;
    input.dist.assign(std::size_t(N * N), 0);
    input.coeffs.assign(std::size_t(N), 1);
    for (int i = 0; i < N; ++i)
        for (int j = i + 1; j < N; ++j)
            input.dist[std::size_t(i * N + j)] = input.dist[std::size_t(j * N + i)] =
                random.between(1, 100);
    for (auto _ : state)
        benchmark::DoNotOptimize(graphs::GraphScheme(input));
}
BENCHMARK(BM_GraphScheme)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
