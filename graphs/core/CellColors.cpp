/*
 * Turns a cell's number into a fill colour and chooses black or white text to suit it.
 */
#include "graphs/core/CellColors.h"

#include "platform/core/Wrap32.h"

#include <cstddef>

namespace graphs {

namespace {

// Luminance 0.299 R + 0.587 G + 0.114 B below 128, in exact integer form.
bool isDark(std::uint32_t colorRef)
{
    const std::uint32_t red = colorRef & 0xFF;
    const std::uint32_t green = (colorRef >> 8) & 0xFF;
    const std::uint32_t blue = (colorRef >> 16) & 0xFF;
    return 299 * red + 587 * green + 114 * blue < 128000;
}

} // namespace

CellFill cellFill(std::int32_t value)
{
    // Must come first: a negative remainder would index outside the table.
    if (value < 0)
        return {NegativeCellColor, false};
    const auto base = static_cast<std::int32_t>(CellColors[static_cast<std::size_t>(value % 10)]);
    const std::int32_t color = platform::wrapAdd(base, platform::wrapMul(value / 10, 1000));
    if (color >= 0 && color <= 0xFFFFFF)
        return {static_cast<std::uint32_t>(color), false};
    // For 10, 0xFFFFFF + 1000 is cut to 0x0003E7: red 231, green 3, weighted sum 70830, so dark
    // with white text.
    const std::uint32_t fill = static_cast<std::uint32_t>(color) & 0xFFFFFF;
    return {fill, isDark(fill)};
}

} // namespace graphs
