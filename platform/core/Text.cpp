/*
 * Chooses a noun's form from the last two digits of its count and builds texts from numbers.
 * counted and countedSigned both rely on plural, which maps the answer of pluralForm to one of the
 * caller's three words.
 */
#include "platform/core/Text.h"

namespace platform {

PluralForm pluralForm(std::uint64_t n)
{
    const std::uint64_t last = n % 10, lastTwo = n % 100;
    // This test must come first: 11 and 112 end in 1 and 2 but take Many, while 21 passes it and
    // takes One.
    if (lastTwo >= 11 && lastTwo <= 14)
        return PluralForm::Many;
    if (last == 1)
        return PluralForm::One;
    if (last >= 2 && last <= 4)
        return PluralForm::Few;
    return PluralForm::Many;
}

std::string_view plural(std::uint64_t n, std::string_view one, std::string_view few,
                        std::string_view many)
{
    switch (pluralForm(n)) {
    case PluralForm::One:
        return one;
    case PluralForm::Few:
        return few;
    case PluralForm::Many:
        break;
    }
    return many;
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view few,
                    std::string_view many)
{
    return std::to_string(n) + ' ' + std::string(plural(n, one, few, many));
}

std::string countedSigned(std::int64_t n, std::string_view one, std::string_view few,
                          std::string_view many)
{
    // The number keeps its sign while the noun follows the size, so -3 takes the same form as 3.
    return std::to_string(n) + ' ' + std::string(plural(magnitude(n), one, few, many));
}

std::string markingText(std::span<const std::int32_t> marks)
{
    std::string text = "(";
    for (std::size_t p = 0; p < marks.size(); ++p) {
        if (p > 0)
            text += ", ";
        text += std::to_string(marks[p]);
    }
    text += ')';
    return text;
}

} // namespace platform
