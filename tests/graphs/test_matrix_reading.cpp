// How the graph window's cells become numbers: the distances read leniently
// (medians) or strictly (spanning tree), empty cells as 0 in both, the
// coefficients, the number a cell shows and the mirror auto-fill. Expected
// values are worked out by hand.

#include "graphs/core/MatrixReading.h"
#include "graphs/core/TDimmGraph.h"
#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using graphs::CellReading;
using graphs::readCoefficients;
using graphs::readDistances;

namespace {

// A 2 x 2 matrix whose cell (0,1) holds `text`, the others plain numbers.
std::vector<std::int32_t> readWith(const std::string& text, CellReading reading)
{
    // Each call gets a graph of its own, so no value can linger from an earlier reading.
    graphs::TDimmGraph graph(2);
    const std::vector<std::string> cells{"4", text, "6", "7"};
    // The callback is asked for row i and column j, which lie at i * 2 + j in the list; the text
    // under test is at index 1.
    readDistances(
        graph, [&](int i, int j) { return cells[std::size_t(i * 2 + j)]; }, reading);
    return graph.Dist;
}

// One cell text and what each of the two readings makes of it.
struct CellCase
{
    const char* name;
    std::string text;
    // The number at the start of the text, cut to 32 bits, or 0 when the text does not start with
    // one.
    std::int32_t lenient;
    std::optional<std::int32_t> strict; // nothing: the strict reading refuses it
};

void PrintTo(const CellCase& c, std::ostream* os)
{
    *os << c.name;
}

// Both tests below run for each case, so one table row pins the lenient and the strict result of
// the same text.
class CellText : public testing::TestWithParam<CellCase>
{};

// The neighbours 4, 6 and 7 are compared too, which shows that an odd text changes no cell but its
// own.
TEST_P(CellText, ReadsLenientlyAsAtolWould)
{
    const CellCase& c = GetParam();
    EXPECT_EQ(readWith(c.text, CellReading::Lenient),
              (std::vector<std::int32_t>{4, c.lenient, 6, 7}));
}

TEST_P(CellText, ReadsStrictlyOrRefusesWithTheCellsText)
{
    const CellCase& c = GetParam();
    if (c.strict) {
        EXPECT_EQ(readWith(c.text, CellReading::Strict),
                  (std::vector<std::int32_t>{4, *c.strict, 6, 7}));
        // An accepted text must not reach the block below, which counts a reading without an error
        // as a failure.
        return;
    }
    try {
        readWith(c.text, CellReading::Strict);
        ADD_FAILURE() << "no error for '" << c.text << "'";
    } catch (const platform::Error& error) {
        // The message quotes the text as it was given: three blanks appear as three blanks between
        // the quotes.
        EXPECT_EQ(std::string(error.what()), "'" + c.text + "' is not a valid integer value");
    }
}

// The strict reading takes leading blanks and hexadecimal after $ or 0x, but refuses anything
// after the number, even a blank. The lenient one stops at the first character that is no digit,
// so "0x10" is 0. Past 32 bits it wraps: 99999999999 less 23 * 4294967296 is 1215752191. An empty
// cell is 0 in both, yet a cell of blanks is refused by the strict one.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellText,
    testing::Values(CellCase{"Empty", "", 0, 0}, CellCase{"Plain", "12", 12, 12},
                    CellCase{"Negative", "-3", -3, -3}, CellCase{"LeadingBlank", " 5", 5, 5},
                    CellCase{"LeadingZeros", "007", 7, 7},
                    CellCase{"TrailingLetters", "12abc", 12, std::nullopt},
                    CellCase{"Letters", "abc", 0, std::nullopt},
                    CellCase{"Fraction", "1.5", 1, std::nullopt},
                    CellCase{"OnlyBlanks", "   ", 0, std::nullopt},
                    CellCase{"TrailingBlank", "5 ", 5, std::nullopt},
                    CellCase{"DollarHex", "$1F", 0, 31}, CellCase{"ZeroXHex", "0x10", 0, 16},
                    CellCase{"HexAllBits", "$FFFFFFFF", 0, -1},
                    CellCase{"MaxInt", "2147483647", INT_MAX, INT_MAX},
                    CellCase{"PastMaxWrapsOrIsRefused", "2147483648", INT_MIN, std::nullopt},
                    CellCase{"ElevenNines", "99999999999", 1215752191, std::nullopt},
                    CellCase{"Cyrillic", "\xD0\x96", 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatrixCells, RowIsTheFirstIndexAndColumnTheSecond)
{
    graphs::TDimmGraph graph(3);
    // Each value spells its own place, tens for the row and units for the column. Swapped indexes
    // would give 11, 21, 31 as the first row.
    readDistances(
        graph, [](int i, int j) { return std::to_string(10 * (i + 1) + (j + 1)); },
        CellReading::Strict);
    EXPECT_EQ(graph.Dist, (std::vector<std::int32_t>{11, 12, 13, 21, 22, 23, 31, 32, 33}));
}

TEST(MatrixCells, EmptyCellsAreZeroInBothReadings)
{
    for (const CellReading reading : {CellReading::Lenient, CellReading::Strict}) {
        // Names the reading in a failure message, since both passes of the loop share the same
        // check.
        SCOPED_TRACE(reading == CellReading::Strict ? "strict" : "lenient");
        graphs::TDimmGraph graph(2);
        const std::vector<std::string> cells{"", "3", "", ""};
        readDistances(
            graph, [&](int i, int j) { return cells[std::size_t(i * 2 + j)]; }, reading);
        EXPECT_EQ(graph.Dist, (std::vector<std::int32_t>{0, 3, 0, 0}));
    }
}

TEST(MatrixCells, StrictReadingStopsAtTheFirstBadCellInRowOrder)
{
    graphs::TDimmGraph graph(2);
    const std::vector<std::string> cells{"1", "x", "y", "2"};
    // Records which cells the reading asks for, and in what order.
    std::vector<std::string> asked;
    try {
        readDistances(
            graph,
            [&](int i, int j) {
                asked.push_back(std::to_string(i) + std::to_string(j));
                return cells[std::size_t(i * 2 + j)];
            },
            CellReading::Strict);
        // FAIL leaves the test at once, so the list of asked cells is checked only after the
        // expected error.
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_STREQ(error.what(), "'x' is not a valid integer value");
    }
    // "y" in cell (1,0) is bad as well, but the reading must end at "x" and not ask for it. This
    // is why the user is told of the first bad cell.
    EXPECT_EQ(asked, (std::vector<std::string>{"00", "01"}));
}

// Coefficients have no strict mode here: "3x" gives 3, and "$5" gives 0 because the lenient
// reading knows no hexadecimal.
TEST(MatrixCells, CoefficientsReadLenientlyWithEmptyAsZero)
{
    graphs::TDimmGraph graph(5);
    const std::vector<std::string> texts{"2", "", "3x", "-4", "$5"};
    readCoefficients(graph, [&](int i) { return texts[std::size_t(i)]; });
    EXPECT_EQ(graph.Coeffs, (std::vector<std::int32_t>{2, 0, 3, -4, 0}));
}

// A cell, the cell mirrored across the diagonal, and the text the mirror should receive.
struct MirrorCase
{
    const char* name;
    std::string cell;
    std::string mirror;
    // Nothing means that the mirror is to be left as it is.
    std::optional<std::string> filled;
};

void PrintTo(const MirrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class MirrorRule : public testing::TestWithParam<MirrorCase>
{};

// The mirror is filled only when it reads as 0 and the cell does not. What goes in is the cell's
// number written afresh, so "007" fills the mirror with "7".
TEST_P(MirrorRule, FillsAZeroMirrorWithTheCellsNumber)
{
    const MirrorCase& c = GetParam();
    EXPECT_EQ(graphs::mirrorFill(c.cell, c.mirror), c.filled);
}

// Both sides are judged by their lenient numbers, not by being empty. A mirror of "abc" counts as
// 0 and is overwritten, while -1 is a number and stays. "$10" reads as 0 and fills nothing;
// 2147483648 wraps to a negative number, which is not 0 and so is copied in its wrapped form.
INSTANTIATE_TEST_SUITE_P(
    Cells, MirrorRule,
    testing::Values(MirrorCase{"EmptyMirror", "5", "", "5"},
                    MirrorCase{"ZeroMirror", "5", "0", "5"},
                    MirrorCase{"MirrorOfLettersIsZero", "5", "abc", "5"},
                    MirrorCase{"NumberNotText", "007", "", "7"},
                    MirrorCase{"LenientNumber", "12abc", "", "12"},
                    MirrorCase{"Negative", "-3", "", "-3"},
                    MirrorCase{"MirrorHoldsANumber", "5", "4", std::nullopt},
                    MirrorCase{"MirrorHoldsANegative", "5", "-1", std::nullopt},
                    MirrorCase{"ZeroCell", "0", "", std::nullopt},
                    MirrorCase{"EmptyCell", "", "", std::nullopt},
                    MirrorCase{"HexCellIsZero", "$10", "", std::nullopt},
                    MirrorCase{"WrappedCell", "2147483648", "", "-2147483648"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CellNumber, IsTheLenientValueWithEmptyAsZero)
{
    EXPECT_EQ(graphs::cellNumber(""), 0);
    EXPECT_EQ(graphs::cellNumber("  -8"), -8);
    EXPECT_EQ(graphs::cellNumber("9z"), 9);
    EXPECT_EQ(graphs::cellNumber("x9"), 0);
    // 4294967297 is 2^32 + 1, so only the 1 is left after the cut to 32 bits.
    EXPECT_EQ(graphs::cellNumber("4294967297"), 1);
}

} // namespace
