// Random matrices. Symmetric ones with a zero diagonal and non-negative
// weights must give a minimum spanning forest, checked by an independent
// union-find; any matrix at all (negative values, loops, one-sided cells) must
// give exactly the lines and edge states of the step-by-step calculation.

#include "graph_fixture.h"
#include "kruskal_oracle.h"

#include "graphs/core/Kruskal.h"
#include "platform/core/IntText.h"
#include "platform/core/Wrap32.h"

#include "tests/support/SplitMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

using graphs::SpanningTreeLines;
using graphs::TDimmGraph;

namespace {

using Rng = testing_support::SplitMix;

// Checks SpanningTreeLines on seeded random matrices in two ways. For symmetric input,
// minimumSpanningForest works out the edge count and weight with DisjointSets, and the edges
// parsed from the first output line are replayed through a second DisjointSets. For arbitrary
// input, fillAny fills one graph, its cells are copied to a second, and expectSameAsStepByStep
// compares the lines and the EdgeState of both calculations. The seeds are constants and all draws
// of a test come from one generator, so adding or reordering a draw changes every matrix after it.
class DisjointSets
{
public:
    explicit DisjointSets(std::size_t count) : parent_(count)
    {
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    }
    std::size_t find(std::size_t v)
    {
        // A root is its own parent. Each step also points v at its grandparent, which shortens the
        // path for later calls without needing recursion.
        while (parent_[v] != v)
            v = parent_[v] = parent_[parent_[v]];
        return v;
    }
    bool join(std::size_t a, std::size_t b) // false when already together
    {
        a = find(a);
        b = find(b);
        // Equal roots mean that a path between a and b already exists, so an edge between them
        // would close a cycle.
        if (a == b)
            return false;
        parent_[a] = b;
        return true;
    }

private:
    std::vector<std::size_t> parent_;
};

struct Forest
{
    std::size_t edges = 0;
    // Summed with wrapAdd because two weights near INT_MAX already exceed 32 bits, and plain
    // signed overflow is undefined.
    std::int32_t weight = 0;
};

// Kruskal over the positive cells above the diagonal.
Forest minimumSpanningForest(const TDimmGraph& graph)
{
    const auto n = static_cast<std::size_t>(graph.VertexCount);
    std::vector<std::tuple<std::int32_t, std::size_t, std::size_t>> edges;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (graph.Dist[i * n + j] > 0)
                edges.emplace_back(graph.Dist[i * n + j], i, j);
    // Tuples sort by weight first, then by i and j. Ties may be taken in a different order than in
    // the tested code, but every minimum forest has the same total, so only count and weight are
    // compared.
    std::sort(edges.begin(), edges.end());
    DisjointSets sets(n);
    Forest forest;
    for (const auto& [weight, i, j] : edges)
        if (sets.join(i, j)) {
            ++forest.edges;
            forest.weight = platform::wrapAdd(forest.weight, weight);
        }
    return forest;
}

struct SymmetricShape
{
    std::int32_t maxWeight;  // weights 1..maxWeight
    std::int32_t emptyShare; // percent of pairs left empty
};

TEST(SpanningTreeRandom, SymmetricMatrixGivesAMinimumSpanningForest)
{
    // Small ranges force many ties: with {1, 0} each pair weighs 1, so any spanning tree is
    // minimal and weighs n - 1. High empty shares can leave the graph in several components, and
    // the INT_MAX shapes make the sum wrap.
    const SymmetricShape shapes[] = {{1, 0},       {3, 0},       {3, 30},     {50, 0},
                                     {50, 90},     {10000, 0},   {10000, 30}, {1000000, 90},
                                     {INT_MAX, 0}, {INT_MAX, 60}};
    Rng rng(2024);
    for (int round = 0; round < 40; ++round) {
        for (const SymmetricShape& shape : shapes) {
            const std::int32_t n = rng.between(2, 100);
            SCOPED_TRACE("round " + std::to_string(round) + ", N " + std::to_string(n) +
                         ", weights 1.." + std::to_string(shape.maxWeight) + ", empty " +
                         std::to_string(shape.emptyShare) + "%");
            TDimmGraph graph(n);
            const auto size = static_cast<std::size_t>(n);
            for (std::size_t i = 0; i < size; ++i)
                for (std::size_t j = i + 1; j < size; ++j)
                    graph.Dist[i * size + j] = graph.Dist[j * size + i] =
                        rng.percent(shape.emptyShare) ? 0 : rng.between(1, shape.maxWeight);
            const Forest expected = minimumSpanningForest(graph);

            const std::vector<std::string> lines = SpanningTreeLines(graph);
            ASSERT_EQ(lines.size(), 2u);
            DisjointSets sets(size);
            std::int32_t weight = 0;
            const auto edges = fixture::edgesOf(lines[0]);
            for (const auto& [column, row] : edges) {
                // The printed pairs count vertices from 1 and name the column first, so (2,1) is
                // the cell at row 0, column 1.
                const auto c = static_cast<std::size_t>(column - 1);
                const auto r = static_cast<std::size_t>(row - 1);
                ASSERT_GT(graph.Dist[r * size + c], 0) << "(" << column << "," << row << ")";
                ASSERT_TRUE(sets.join(r, c)) << "(" << column << "," << row << ") closes a cycle";
                weight = platform::wrapAdd(weight, graph.Dist[r * size + c]);
            }
            // No edge closed a cycle, so reaching the reference edge count shows that the edges
            // span every component.
            EXPECT_EQ(edges.size(), expected.edges);
            EXPECT_EQ(weight, expected.weight);
            EXPECT_EQ(lines[1], "Минимальн путь покрытия -" + platform::intText(expected.weight));
        }
    }
}

struct AnyShape
{
    const char* name;
    std::int32_t low, high; // cell values low..high
    std::int32_t emptyShare;
    bool symmetric;
};

void fillAny(TDimmGraph& graph, const AnyShape& shape, Rng& rng)
{
    const auto n = static_cast<std::size_t>(graph.VertexCount);
    // The symmetric case starts at j = i, so the diagonal is filled too and loops occur in both
    // kinds of matrix.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = shape.symmetric ? i : 0; j < n; ++j) {
            const std::int32_t value =
                rng.percent(shape.emptyShare) ? 0 : rng.between(shape.low, shape.high);
            graph.Dist[i * n + j] = value;
            if (shape.symmetric)
                graph.Dist[j * n + i] = value;
        }
}

// The cells are copied before either calculation runs, so nothing one of them writes into its own
// graph can reach the other.
void expectSameAsStepByStep(std::int32_t n, const AnyShape& shape, Rng& rng)
{
    TDimmGraph graph(n);
    fillAny(graph, shape, rng);
    TDimmGraph literal(n);
    literal.Dist = graph.Dist;
    const std::vector<std::string> lines = SpanningTreeLines(graph);
    std::vector<std::string> expected;
    // A failed ASSERT here returns from this helper only, and the caller's loop goes on with the
    // next shape.
    ASSERT_NO_THROW(expected = oracle::literalSpanningTreeLines(literal));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(graph.EdgeState, literal.EdgeState);
}

const AnyShape anyShapes[] = {
    {"SignedFewValues", -2, 3, 20, false},  {"SignedFewValuesSymmetric", -2, 3, 20, true},
    {"ZeroOrOne", 0, 1, 50, false},         {"NegativeOnly", -3, -1, 40, false},
    {"ManyValues", -1000, 1000, 10, false}, {"WholeRange", INT_MIN, INT_MAX, 30, false},
    {"MostlyEmpty", -1, 5, 90, true},
};

TEST(SpanningTreeRandom, SmallMatrixMatchesTheStepByStepCalculation)
{
    Rng rng(7);
    for (int round = 0; round < 150; ++round)
        for (const AnyShape& shape : anyShapes) {
            // N may be 1, where the diagonal cell is the whole matrix.
            const std::int32_t n = rng.between(1, 16);
            SCOPED_TRACE(std::string(shape.name) + ", round " + std::to_string(round) + ", N " +
                         std::to_string(n));
            expectSameAsStepByStep(n, shape, rng);
        }
}

TEST(SpanningTreeRandom, LargeMatrixMatchesTheStepByStepCalculation)
{
    Rng rng(11);
    for (const std::int32_t n : {40, 100})
        for (const AnyShape& shape : anyShapes) {
            SCOPED_TRACE(std::string(shape.name) + ", N " + std::to_string(n));
            expectSameAsStepByStep(n, shape, rng);
        }
}

} // namespace
