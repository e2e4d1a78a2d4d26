// The graph calculations on N = 100 dense matrices. BM_SpanningTree and
// BM_BoostKruskal take the same symmetric matrix (weights 1..<arg>, zero
// diagonal) and both build their graph inside the timed loop, so their ratio
// compares whole calculations.

#include "graphs/core/Kruskal.h"
#include "graphs/core/Medians.h"
#include "graphs/core/TDimmGraph.h"

#include "tests/support/SplitMix.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/kruskal_min_spanning_tree.hpp>

#include <cstdint>
#include <iterator>
#include <vector>

namespace {

// Order of the matrices in all three benchmarks: 100 vertices give 100 * 99 / 2 = 4950 undirected
// edges.
constexpr std::int32_t N = 100;

using Rng = testing_support::SplitMix;

// Seeding with maxWeight makes the matrix a pure function of its argument, so two benchmarks run
// with the same argument get identical weights. maxWeight must be positive, because it is the
// divisor of the remainder below.
std::vector<std::int32_t> denseMatrix(std::int32_t maxWeight)
{
    Rng rng(static_cast<std::uint64_t>(maxWeight));
    std::vector<std::int32_t> dist(N * N, 0);
    // Only cells above the diagonal draw a number, and each draw is mirrored, which keeps the
    // matrix symmetric and the diagonal 0. With maxWeight 50 a remainder of 0 to 49 becomes a
    // weight of 1 to 50.
    for (std::int32_t i = 0; i < N; ++i)
        for (std::int32_t j = i + 1; j < N; ++j)
            dist[i * N + j] = dist[j * N + i] =
                1 + static_cast<std::int32_t>(rng.next() % static_cast<std::uint32_t>(maxWeight));
    return dist;
}

void BM_SpanningTree(benchmark::State& state)
{
    const std::vector<std::int32_t> dist = denseMatrix(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        // A new graph each time, since the calculation leaves its edge states in the graph it is
        // given. Copying the N * N distances is therefore part of the measured time.
        graphs::TDimmGraph graph(N);
        graph.Dist = dist;
        auto lines = graphs::SpanningTreeLines(graph);
        benchmark::DoNotOptimize(lines);
    }
}
// With 50 the 4950 edges share at most 50 weights, so ties are certain; 10000 leaves far fewer of
// them.
BENCHMARK(BM_SpanningTree)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BoostKruskal(benchmark::State& state)
{
    using Graph =
        boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                              boost::property<boost::edge_weight_t, int>>;
    using Edge = boost::graph_traits<Graph>::edge_descriptor;
    const std::vector<std::int32_t> dist = denseMatrix(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        Graph graph(N);
        // The upper triangle alone adds each undirected edge once; the whole matrix would add
        // parallel edges.
        for (std::int32_t i = 0; i < N; ++i)
            for (std::int32_t j = i + 1; j < N; ++j)
                if (dist[i * N + j] > 0)
                    boost::add_edge(i, j, dist[i * N + j], graph);
        std::vector<Edge> tree;
        // A spanning tree of N vertices has N - 1 = 99 edges, so the vector does not grow while it
        // is filled.
        tree.reserve(N);
        boost::kruskal_minimum_spanning_tree(graph, std::back_inserter(tree));
        const auto weight = boost::get(boost::edge_weight, graph);
        std::int64_t total = 0;
        for (const Edge& e : tree)
            total += weight[e];
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BoostKruskal)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Medians(benchmark::State& state)
{
    const std::vector<std::int32_t> dist = denseMatrix(10000);
    std::vector<std::int32_t> coeffs(N);
    // Coefficients cycle through 1 to 7: k = 6 gives 7 and k = 7 gives 1 again.
    for (std::int32_t k = 0; k < N; ++k)
        coeffs[k] = 1 + k % 7;
    for (auto _ : state) {
        graphs::TDimmGraph graph(N);
        graph.Dist = dist;
        graph.Coeffs = coeffs;
        auto lines = graphs::MedianLines(graph);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_Medians)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
