#pragma once
// Numbers inside the program's Russian texts: a count with its noun in the
// form Russian grammar gives it ("1 позиция", "2 позиции", "5 позиций"), and
// a tuple of token counts such as a marking, "(2, 0, 1)".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Which form of a noun follows a count: as after 1 (and 21, 101), as after 2
// to 4 (and 22, 103), or as after 5 and every other count (11 to 14 too).
enum class PluralForm
{
    One,
    Few,
    Many
};

PluralForm pluralForm(std::uint64_t n);

// The noun's form for n, given its forms after 1, 2 and 5 in the case the
// sentence needs: ("позиция", "позиции", "позиций"), or in the genitive after
// "из", ("позиции", "позиций", "позиций").
std::string_view plural(std::uint64_t n, std::string_view one, std::string_view few,
                        std::string_view many);

// n in decimal, a space, then the noun's form for n.
std::string counted(std::uint64_t n, std::string_view one, std::string_view few,
                    std::string_view many);

// The size of n, whole for the most negative n too.
constexpr std::uint64_t magnitude(std::int64_t n)
{
    return n < 0 ? 0u - std::uint64_t(n) : std::uint64_t(n);
}

// A count that may be below zero, the noun as after its size: "-3 фишки".
std::string countedSigned(std::int64_t n, std::string_view one, std::string_view few,
                          std::string_view many);

// "(2, 0, 1)"; "()" for no places.
std::string markingText(std::span<const std::int32_t> marks);

} // namespace platform
