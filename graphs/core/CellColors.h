#pragma once
// Fill colours of the matrix grid's cells, as colour integers 0x00BBGGRR (red
// in the low byte). A non-negative value v takes CellColors[v mod 10] plus
// 1000 for each full ten, in wrapping 32-bit arithmetic.

#include <array>
#include <cstdint>

namespace graphs {

inline constexpr std::array<std::uint32_t, 10> CellColors = {
    0xFFFFFF, // clWhite
    0xF0CAA6, // clSkyBlue
    0xC0DCC0, // clMoneyGreen
    0x008000, // clGreen
    0x00FF00, // clLime
    0x008080, // clOlive
    0x808000, // clTeal
    0x00FFFF, // clYellow
    0xFFFF00, // clAqua
    0xFF0000, // clBlue
};

// Negative values: one light red, so that they stand out and stay readable.
inline constexpr std::uint32_t NegativeCellColor = 0xC0C0FF;

struct CellFill
{
    std::uint32_t colorRef;
    bool lightText; // draw the text white, not black
};

// value: the cell's text read leniently. A colour integer beyond 0xFFFFFF (or
// negative after wrapping) is cut to its low 24 bits, and the text turns white
// when that fill is dark.
CellFill cellFill(std::int32_t value);

} // namespace graphs
