#pragma once
// The Russian plural of a count: "1 фишка", "2 фишки", "5 фишек", "21 фишка".
// The sign does not matter: "-1 фишка".

#include <cstdint>
#include <string_view>

namespace petri {

constexpr std::string_view russianPlural(std::int64_t n, std::string_view one, std::string_view few,
                                         std::string_view many)
{
    const std::uint64_t a = n < 0 ? 0u - static_cast<std::uint64_t>(n) : std::uint64_t(n);
    const std::uint64_t last = a % 10, lastTwo = a % 100;
    if (last == 1 && lastTwo != 11)
        return one;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return few;
    return many;
}

} // namespace petri
