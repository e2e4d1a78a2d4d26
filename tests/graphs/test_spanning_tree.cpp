// The spanning tree lines for hand-worked matrices: ties and order, the
// smallest value passed over, forests, loops on the diagonal and how they
// block joins, the wrapping total; and the strict reading of the cells.

#include "graph_fixture.h"
#include "kruskal_oracle.h"

#include "graphs/core/Kruskal.h"
#include "graphs/core/MatrixReading.h"
#include "platform/core/Error.h"
#include "platform/core/IntText.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

using fixture::graphOf;
using graphs::SpanningTreeLines;

namespace {

// A matrix, row after row, and the two lines expected for it.
struct TreeCase
{
    const char* name;
    std::vector<std::int32_t> rows;
    // The kept edges in the order they are taken, each as a blank and then (column,row) counted
    // from 1. It is empty when no edge is kept.
    std::string edges;
    // Only the number, as text; totalLine puts the fixed words before it.
    std::string total;
};

void PrintTo(const TreeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each matrix goes through three tests: the hand-worked lines, the agreement with a second
// calculation, and the marks left in EdgeState.
class SpanningTree : public testing::TestWithParam<TreeCase>
{};

std::string totalLine(const std::string& number)
{
    return "Минимальн путь покрытия -" + number;
}

TEST_P(SpanningTree, WritesTheKeptEdgesAndTheirTotal)
{
    const TreeCase& c = GetParam();
    auto graph = graphOf(c.rows);
    EXPECT_EQ(SpanningTreeLines(*graph), (std::vector<std::string>{c.edges, totalLine(c.total)}));
}

TEST_P(SpanningTree, AgreesWithTheStepByStepCalculation)
{
    auto graph = graphOf(GetParam().rows);
    // The second calculation needs its own graph, because each leaves its marks in EdgeState and
    // the two sets are compared afterwards.
    auto literal = graphOf(GetParam().rows);
    EXPECT_EQ(SpanningTreeLines(*graph), oracle::literalSpanningTreeLines(*literal));
    EXPECT_EQ(graph->EdgeState, literal->EdgeState);
}

TEST_P(SpanningTree, MarksExactlyTheKeptEdgesSymmetrically)
{
    auto graph = graphOf(GetParam().rows);
    const std::size_t n = static_cast<std::size_t>(graph->VertexCount);
    std::vector<std::int32_t> expected(graph->EdgeState.size(), 0);
    // The expected marks are rebuilt from the printed edges, so this checks that the text and
    // EdgeState tell the same story. The column comes first in each pair.
    for (const auto& [column, row] : fixture::edgesOf(SpanningTreeLines(*graph).front())) {
        const auto c = static_cast<std::size_t>(column - 1);
        const auto r = static_cast<std::size_t>(row - 1);
        // An edge marks its cell and the mirror; for a loop such as (1,1) both are the same
        // diagonal cell.
        expected[r * n + c] = expected[c * n + r] = 1;
    }
    EXPECT_EQ(graph->EdgeState, expected);
}

// The smallest value in the matrix is passed over, which is how zeros normally mean no edge; with
// all cells at 4 nothing is left to take. In LongerEdgeAfterShorter 2 and 4 are taken and 9 is
// refused, as its ends are already joined, so the total is 6. In SecondLoopInTheTreeRejected the
// join of 1 and the loop of 4 make 5, and the loop of 5 is refused. TotalWraps adds 2 and
// 2147483647, one past INT_MAX by two steps, giving -2147483647.
INSTANTIATE_TEST_SUITE_P(
    Matrices, SpanningTree,
    testing::Values(
        TreeCase{"WorkedExample", {0, 1, 3, 1, 0, 2, 3, 2, 0}, " (2,1) (3,2)", "3"},
        // The pair's smaller cell is the one below the diagonal: column vertex first.
        TreeCase{"UnequalPairTakesTheSmallerCell", {0, 7, 5, 0}, " (1,2)", "5"},
        TreeCase{"AllCellsZero", {0, 0, 0, 0, 0, 0, 0, 0, 0}, "", "0"},
        TreeCase{"AllCellsEqualDiagonalIncluded", {4, 4, 4, 4}, "", "0"},
        TreeCase{"SingleVertex", {5}, "", "0"},
        TreeCase{"EqualWeightsInRowMajorOrder", {0, 1, 1, 1, 0, 1, 1, 1, 0}, " (2,1) (3,1)", "2"},
        TreeCase{"LongerEdgeAfterShorter", {0, 9, 2, 9, 0, 4, 2, 4, 0}, " (3,1) (3,2)", "6"},
        TreeCase{"ForestOfTwoTrees",
                 {0, 3, 0, 0, 3, 0, 0, 0, 0, 0, 0, 5, 0, 0, 5, 0},
                 " (2,1) (4,3)",
                 "8"},
        TreeCase{"IsolatedVertex", {0, 2, 0, 2, 0, 0, 0, 0, 0}, " (2,1)", "2"},
        // -1 is passed over; the zeros become weights: vertex 1's diagonal is a
        // loop, and the empty cell below it joins vertex 2 to that loop's tree.
        TreeCase{"NegativeMakesZeroAWeight", {0, -1, 0, 0}, " (1,1) (1,2)", "0"},
        TreeCase{
            "NegativePairNeverTaken", {0, -5, 0, -5, 0, 0, 0, 0, 0}, " (1,1) (2,2) (1,3)", "0"},
        TreeCase{"NegativeWeightCounts", {-9, 3, -2, 0}, " (1,2) (2,2)", "-2"},
        TreeCase{"DiagonalLoop", {0, 0, 0, 4}, " (2,2)", "4"},
        TreeCase{"SecondLoopInTheTreeRejected", {5, 1, 0, 4}, " (2,1) (2,2)", "5"},
        TreeCase{"JoinAtTheLoopVertexKept", {1, 0, 0, 0, 0, 0, 2, 0, 0}, " (1,1) (1,3)", "3"},
        TreeCase{"JoinFromTheOtherSideOfALoopRejected", {1, 0, 2, 0, 0, 0, 0, 0, 0}, " (1,1)", "1"},
        TreeCase{
            "JoinAwayFromTheLoopVertexRejected", {0, 2, 0, 0, 1, 0, 3, 0, 0}, " (2,2) (2,1)", "3"},
        TreeCase{"JoinOfTwoLoopedTreesRejected", {1, 0, 0, 0, 0, 0, 2, 0, 1}, " (1,1) (3,3)", "2"},
        TreeCase{
            "TotalWraps", {0, INT_MAX, 0, INT_MAX, 0, 2, 0, 2, 0}, " (3,2) (2,1)", "-2147483647"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 2 x 2 matrix through the program's strict reading of the cells.
std::vector<std::int32_t> readStrictly(const std::vector<std::string>& cells)
{
    graphs::TDimmGraph graph(2);
    graphs::readDistances(
        graph, [&](int i, int j) { return cells[std::size_t(i * 2 + j)]; },
        graphs::CellReading::Strict);
    // Only the distances are handed on; the callers build a new graph from them with graphOf.
    return graph.Dist;
}

TEST(SpanningTreeCells, HexadecimalCellsAreWeights)
{
    auto graph = graphOf(readStrictly({"0", "$10", "0x10", "0"}));
    // Both spellings mean 16, and the two mirrored cells make one edge, so the total is 16 and not
    // 32.
    EXPECT_EQ(SpanningTreeLines(*graph), (std::vector<std::string>{" (2,1)", totalLine("16")}));
}

TEST(SpanningTreeCells, EmptyCellsAreZero)
{
    auto graph = graphOf(readStrictly({"", "3", "", ""}));
    EXPECT_EQ(graph->Dist, (std::vector<std::int32_t>{0, 3, 0, 0}));
    // Only the cell above the diagonal is filled. Its empty mirror reads as 0, the smallest value,
    // and is passed over, so it does not undercut the 3.
    EXPECT_EQ(SpanningTreeLines(*graph), (std::vector<std::string>{" (2,1)", totalLine("3")}));
}

struct BadCell
{
    const char* name;
    std::string text;
};

void PrintTo(const BadCell& c, std::ostream* os)
{
    *os << c.name;
}

class SpanningTreeBadCell : public testing::TestWithParam<BadCell>
{};

TEST_P(SpanningTreeBadCell, IsRefusedWithTheConversionError)
{
    try {
        // The bad text sits in cell (0,1) among good numbers, so the error can come only from it.
        readStrictly({"0", GetParam().text, "1", "0"});
        FAIL() << "no error for '" << GetParam().text << "'";
    } catch (const platform::Error& error) {
        // The reading throws before any tree is calculated, and its message quotes the cell's text
        // unchanged.
        EXPECT_EQ(std::string(error.what()),
                  "'" + GetParam().text + "' is not a valid integer value");
    }
}

// Each of these texts would pass the lenient reading, as 0, 1 and 0; a tree built on such guesses
// is what the strict reading prevents.
INSTANTIATE_TEST_SUITE_P(Texts, SpanningTreeBadCell,
                         testing::Values(BadCell{"Letters", "abc"}, BadCell{"Fraction", "1.5"},
                                         BadCell{"OnlyBlanks", "   "}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
