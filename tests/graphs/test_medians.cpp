// The median lines: outer sums over a vertex's column, inner sums over its
// row, both weighted by the other end's coefficient; the combined sums and the
// lowest-numbered vertex among the smallest; wrapping; lenient cell reading.

#include "graph_fixture.h"

#include "graphs/core/MatrixReading.h"
#include "graphs/core/Medians.h"
#include "platform/core/IntText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using fixture::graphOf;
using graphs::MedianLines;

namespace {

using Numbers = std::vector<std::int32_t>;

// Lays out the whole expected listing from hand-worked sums, so that a test compares titles,
// blanks, order and numbers in one step. For N vertices it has 3 * N + 8 lines.
std::vector<std::string> block(const Numbers& outer, const Numbers& inner, const Numbers& combined,
                               std::int32_t minimumVertex)
{
    // A line of four blanks comes before each title, the first one included; it is not an empty
    // string.
    std::vector<std::string> lines{"    ", "Внешняя медиана"};
    for (std::int32_t v : outer)
        lines.push_back(platform::intText(v));
    lines.insert(lines.end(), {"    ", "Внутренняя медиана"});
    for (std::int32_t v : inner)
        lines.push_back(platform::intText(v));
    lines.insert(lines.end(), {"    ", "Результирующая медиана"});
    for (std::int32_t v : combined)
        lines.push_back(platform::intText(v));
    lines.insert(lines.end(),
                 {"    ", "Минимум по медиане точка: " + platform::intText(minimumVertex)});
    return lines;
}

// One graph with its sums worked out by hand. The rows hold N * N distances and every other list
// holds N numbers.
struct MedianCase
{
    const char* name;
    Numbers rows;
    Numbers coeffs;
    // The combined sum of a vertex is its outer plus its inner sum, wrapped to 32 bits.
    Numbers outer, inner, combined;
    // Counted from 1, as in the printed line.
    std::int32_t minimumVertex;
};

void PrintTo(const MedianCase& c, std::ostream* os)
{
    *os << c.name;
}

class Medians : public testing::TestWithParam<MedianCase>
{};

TEST_P(Medians, WritesEverySumAndTheMinimum)
{
    const MedianCase& c = GetParam();
    auto graph = graphOf(c.rows);
    graph->Coeffs = c.coeffs;
    // This call also stores the sums in the graph, so the two checks below must come after it.
    EXPECT_EQ(MedianLines(*graph), block(c.outer, c.inner, c.combined, c.minimumVertex));
    // After the call OuterMedian holds the combined sums, not the outer ones, which appear only in
    // the lines. Code that reads this field as the outer median would be wrong by the inner sum.
    EXPECT_EQ(graph->OuterMedian, c.combined);
    EXPECT_EQ(graph->InnerMedian, c.inner);
}

// In TwoVertices the coefficients are 2 and 3. Vertex 1 has the outer sum 1 * 3 = 3 and the inner
// sum 5 * 3 = 15, together 18; vertex 2 has 5 * 2 = 10 and 1 * 2 = 2, together 12, and wins. In
// ProductsAndSumsWrap, INT_MAX * 2 becomes -2 and INT_MAX * 3 becomes 2147483645; adding 3 to the
// latter gives INT_MIN, which makes vertex 1 the smallest.
INSTANTIATE_TEST_SUITE_P(
    Graphs, Medians,
    testing::Values(
        // d(0,1) = 5, d(1,0) = 1: the two sums of a vertex differ.
        MedianCase{"TwoVertices", {0, 5, 1, 0}, {2, 3}, {3, 10}, {15, 2}, {18, 12}, 2},
        MedianCase{"ThreeVertices",
                   {0, 1, 3, 1, 0, 2, 3, 2, 0},
                   {1, 1, 1},
                   {4, 3, 5},
                   {4, 3, 5},
                   {8, 6, 10},
                   2},
        MedianCase{"EmptyMatrix",
                   Numbers(16, 0),
                   {1, 1, 1, 1},
                   {0, 0, 0, 0},
                   {0, 0, 0, 0},
                   {0, 0, 0, 0},
                   1},
        MedianCase{"TieNamesTheLowerVertex",
                   {0, 1, 5, 1, 1, 0, 1, 1, 5, 1, 0, 1, 1, 1, 1, 0},
                   {1, 1, 1, 1},
                   {7, 3, 7, 3},
                   {7, 3, 7, 3},
                   {14, 6, 14, 6},
                   2},
        MedianCase{"LastVertexSmallest",
                   {0, 5, 5, 5, 0, 5, 5, 5, 0},
                   {0, 0, 1},
                   {5, 5, 0},
                   {5, 5, 0},
                   {10, 10, 0},
                   3},
        MedianCase{"NegativeDistances", {0, -4, 2, 0}, {1, 1}, {2, -4}, {-4, 2}, {-2, -2}, 1},
        MedianCase{"DiagonalCountsInBothSums", {4, 0, 0, 0}, {3, 1}, {12, 0}, {12, 0}, {24, 0}, 2},
        MedianCase{"ProductsAndSumsWrap",
                   {0, INT_MAX, 1, 0},
                   {2, 3},
                   {3, -2},
                   {2147483645, 2},
                   {INT_MIN, 0},
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MedianLayout, HasThreeLinesPerVertexAndEightMore)
{
    for (const std::int32_t n : {1, 2, 7, 100}) {
        SCOPED_TRACE("N " + std::to_string(n));
        // No distances are set, and the last line is expected to name vertex 1, the lowest number,
        // as a tie does.
        graphs::TDimmGraph graph(n);
        const auto lines = MedianLines(graph);
        // The offset after k complete lists of n sums; the number added to it counts the title and
        // blank lines passed. For n = 7 the third section starts at 2 * 7 + 4 = 18.
        const auto at = [n](std::int32_t k) { return static_cast<std::size_t>(k * n); };
        // A listing of the wrong length must end the test here, because the lines below index into
        // it without a check.
        ASSERT_EQ(lines.size(), at(3) + 8);
        EXPECT_EQ(lines[0], "    ");
        EXPECT_EQ(lines[1], "Внешняя медиана");
        EXPECT_EQ(lines[at(1) + 2], "    ");
        EXPECT_EQ(lines[at(1) + 3], "Внутренняя медиана");
        EXPECT_EQ(lines[at(2) + 4], "    ");
        EXPECT_EQ(lines[at(2) + 5], "Результирующая медиана");
        EXPECT_EQ(lines[at(3) + 6], "    ");
        EXPECT_EQ(lines[at(3) + 7], "Минимум по медиане точка: 1");
    }
}

TEST(MedianDiagonal, AddsValueTimesCoefficientToBothSumsOfItsVertex)
{
    const Numbers rows{0, 1, 3, 1, 0, 2, 3, 2, 0};
    const Numbers coeffs{2, 5, 7};
    auto plain = graphOf(rows);
    plain->Coeffs = coeffs;
    // The lines are dropped: the call is made for the sums it leaves in the graph, the baseline
    // for the differences below.
    MedianLines(*plain);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("vertex " + std::to_string(k + 1));
        Numbers withLoop = rows;
        // Only the diagonal cell of vertex k changes, from 0 to 11, so any difference from the
        // baseline comes from that loop. For k = 1 the coefficient is 5: the inner sum grows by 55
        // and the combined one by 110.
        withLoop[k * 3 + k] = 11;
        auto graph = graphOf(withLoop);
        graph->Coeffs = coeffs;
        MedianLines(*graph);
        for (std::size_t j = 0; j < 3; ++j) {
            // Once to the inner sum, once to the outer: twice to the combined one.
            const std::int32_t added = j == k ? 11 * coeffs[k] : 0;
            EXPECT_EQ(graph->InnerMedian[j] - plain->InnerMedian[j], added);
            EXPECT_EQ(graph->OuterMedian[j] - plain->OuterMedian[j], 2 * added);
        }
    }
}

// The cells as the window hands them over, through the program's reading.
TEST(MedianCells, ReadLenientlyWithAnEmptyCoefficientAsZero)
{
    const std::vector<std::string> cells{"0", "12abc", "abc", " 7", "0", "-3", "", "", ""};
    const std::vector<std::string> coeffs{"1", "1", ""};
    graphs::TDimmGraph graph(3);
    graphs::readDistances(
        graph, [&](int i, int j) { return cells[std::size_t(i * 3 + j)]; },
        graphs::CellReading::Lenient);
    graphs::readCoefficients(graph, [&](int i) { return coeffs[std::size_t(i)]; });
    EXPECT_EQ(graph.Dist, (Numbers{0, 12, 0, 7, 0, -3, 0, 0, 0}));
    EXPECT_EQ(graph.Coeffs, (Numbers{1, 1, 0}));
    // The -3 in row 2 counts fully in vertex 3's outer sum, weighted by vertex 2's coefficient 1.
    // It drops out of vertex 2's inner sum, where the weight is vertex 3's empty coefficient, read
    // as 0.
    EXPECT_EQ(MedianLines(graph), block({7, 12, -3}, {12, 7, 0}, {19, 19, -3}, 3));
}

// Wrapping sums equal exact sums cut to 32 bits.
TEST(MedianWrapping, MatchesExactArithmeticModulo32Bits)
{
    const std::int32_t n = 100;
    graphs::TDimmGraph graph(n);
    // A fixed start gives the same numbers in every run, so a failure can be repeated. The type is
    // unsigned because its overflow is defined to wrap.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Seen as signed, the values spread over negative and positive numbers, which makes the
        // products overflow 32 bits.
        return static_cast<std::int32_t>(seed);
    };
    for (auto& d : graph.Dist)
        d = next();
    for (auto& w : graph.Coeffs)
        w = next();
    // Copies taken before the call, so the expected sums rest on the input alone.
    const Numbers dist = graph.Dist;
    const Numbers coeffs = graph.Coeffs;
    MedianLines(graph);
    for (std::int32_t j = 0; j < n; ++j) {
        // The sums are unsigned because a hundred products of up to 2^62 can pass the signed
        // 64-bit range, which would be undefined. Wrapping at 2^64 leaves the low 32 bits exact,
        // and only those are compared.
        std::uint64_t outer = 0, inner = 0;
        for (std::int32_t k = 0; k < n; ++k) {
            // One factor is widened before the multiplication; a product of two 32-bit numbers
            // then fits in 64 bits.
            outer +=
                static_cast<std::uint64_t>(static_cast<std::int64_t>(coeffs[k]) * dist[k * n + j]);
            inner +=
                static_cast<std::uint64_t>(static_cast<std::int64_t>(coeffs[k]) * dist[j * n + k]);
        }
        EXPECT_EQ(graph.InnerMedian[j],
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(inner)));
        EXPECT_EQ(graph.OuterMedian[j],
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(outer + inner)));
    }
}

} // namespace
