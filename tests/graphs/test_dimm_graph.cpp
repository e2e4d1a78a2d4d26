// The calculation workspace: sizes, cleared arrays, and the row pointers into
// the edge state block.

#include "graphs/core/TDimmGraph.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

using graphs::TDimmGraph;

namespace {

// Checks what the constructor of the workspace guarantees: arrays sized from the vertex count and
// zeroed, row pointers aimed into the single edge state block, and an exception for a count below
// one. The compile-time checks at the end pin down that it can be neither copied nor given virtual
// functions.
TEST(DimmGraph, AllocatesEveryArrayForNVertices)
{
    for (const std::int32_t n : {1, 2, 100}) {
        SCOPED_TRACE(n);
        const TDimmGraph graph(n);
        const auto size = static_cast<std::size_t>(n);
        EXPECT_EQ(graph.VertexCount, n);
        EXPECT_EQ(graph.Coeffs.size(), size);
        EXPECT_EQ(graph.Dist, std::vector<std::int32_t>(size * size, 0));
        EXPECT_EQ(graph.EdgeState, std::vector<std::int32_t>(size * size, 0));
        EXPECT_EQ(graph.OuterMedian, std::vector<std::int32_t>(size, 0));
        EXPECT_EQ(graph.InnerMedian, std::vector<std::int32_t>(size, 0));
    }
}

TEST(DimmGraph, EdgeStateRowsPointAtTheRowsOfTheBlock)
{
    TDimmGraph graph(5);
    ASSERT_EQ(graph.EdgeStateRows.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(graph.EdgeStateRows[i], graph.EdgeState.data() + i * 5) << "row " << i;
    // Row 3, column 1 is element 3 * 5 + 1 = 16 of the block, so a write through the row pointer
    // must appear there.
    graph.EdgeStateRows[3][1] = 2;
    EXPECT_EQ(graph.EdgeState[3 * 5 + 1], 2);
}

TEST(DimmGraph, RefusesAnEmptyGraph)
{
    EXPECT_THROW(TDimmGraph(0), std::invalid_argument);
    EXPECT_THROW(TDimmGraph(-3), std::invalid_argument);
}

// A memberwise copy would take over the row pointers as they are, and they would still point into
// the source's block.
static_assert(!std::is_copy_constructible_v<TDimmGraph>);
static_assert(!std::is_copy_assignable_v<TDimmGraph>);
static_assert(!std::is_polymorphic_v<TDimmGraph>);

} // namespace
