// Fill colours of matrix cells by value: the ten table colours, 1000 more per
// full ten, the cut to 24 bits with readable text beyond the colour range, and
// the one colour of negative values.

#include "graphs/core/CellColors.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

using graphs::CellColors;
using graphs::cellFill;

namespace {

TEST(CellColorTable, HoldsTheTenNamedColours)
{
    // clWhite, clSkyBlue, clMoneyGreen, clGreen, clLime, clOlive, clTeal,
    // clYellow, clAqua, clBlue.
    EXPECT_EQ(CellColors,
              (std::array<std::uint32_t, 10>{0xFFFFFF, 0xF0CAA6, 0xC0DCC0, 0x008000, 0x00FF00,
                                             0x008080, 0x808000, 0x00FFFF, 0xFFFF00, 0xFF0000}));
}

TEST(CellColorTable, SingleDigitsTakeTheTableColourWithBlackText)
{
    for (std::int32_t v = 0; v < 10; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(cellFill(v).colorRef, CellColors[static_cast<std::size_t>(v)]);
        EXPECT_FALSE(cellFill(v).lightText);
    }
}

struct FillCase
{
    const char* name;
    std::int32_t value;
    std::uint32_t colorRef;
    bool lightText;
};

void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

class CellFillByValue : public testing::TestWithParam<FillCase>
{};

TEST_P(CellFillByValue, GivesColourAndTextShade)
{
    const graphs::CellFill fill = cellFill(GetParam().value);
    EXPECT_EQ(fill.colorRef, GetParam().colorRef) << std::hex << fill.colorRef;
    EXPECT_EQ(fill.lightText, GetParam().lightText);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CellFillByValue,
    testing::Values(FillCase{"ThirteenIsGreenPlus1000", 13, 0x0083E8, false},
                    FillCase{"ElevenStaysInRange", 11, 0xF0CE8E, false},
                    FillCase{"NineteenStaysInRange", 19, 0xFF03E8, false},
                    // White plus 1000 leaves the colour range: cut to 24 bits, dark, white text.
                    FillCase{"TenCutTo24Bits", 10, 0x0003E7, true},
                    FillCase{"TwentyCutTo24Bits", 20, 0x0007CF, true},
                    FillCase{"CutButLightKeepsBlackText", 650, 0x00FDE7, false},
                    FillCase{"CutJustLightEnough", 999, 0x0082B8, false},
                    FillCase{"LargeValueCut", 1000000000, 0x76E7FF, false},
                    // The thousands wrap below zero and the table colour lifts them back.
                    FillCase{"MaxIntWrapsIntoRange", INT_MAX, 0x00FCDF, false},
                    FillCase{"WrappedNegativeCut", 21474840, 0x00015F, true},
                    FillCase{"MinusOneLightRed", -1, 0xC0C0FF, false},
                    FillCase{"MinusThirteenLightRed", -13, 0xC0C0FF, false},
                    FillCase{"MinIntLightRed", INT_MIN, 0xC0C0FF, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
