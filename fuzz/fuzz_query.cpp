// The condition reader of "Найти разметку" and korvala-batch query on any
// text: it never crashes or runs away; a refusal is UTF-8 and names a
// character of the text (or the one after it); an accepted condition names
// only places and transitions the net has, and deciding it on extreme
// markings stays within its arithmetic.

#include "FuzzInput.h"

#include "petri/core/query/Query.h"
#include "platform/core/Utf8.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Net
{
    std::vector<bool> open;
    std::size_t transitions() const { return open.size(); }
    bool isOpen(std::size_t t, const std::int32_t*) const
    {
        fuzzing::require(t < open.size(), "a transition the net does not have");
        return open[t];
    }
};

std::size_t characters(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const petri::query::NetNames names{
        {"P1", "Fork", "Fork", "Счёт", "x.y"},
        {"p1", "f_a", "f_b", "count", "p-5"},
        {"1", "Take", "Take"},
        {"t1", "take_a", "take_b"},
    };
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const petri::query::ParsedCondition parsed = petri::query::parseCondition(text, names);
    if (!parsed.ok()) {
        fuzzing::require(platform::validUtf8(parsed.error) == parsed.error, "a message not UTF-8");
        fuzzing::require(parsed.errorAt >= 1 && parsed.errorAt <= characters(text) + 1,
                         "a refusal at no character of the text");
        return 0;
    }
    const petri::query::Visible visible = petri::query::visibleOf(parsed.condition);
    for (const std::int32_t p : visible.places)
        fuzzing::require(p >= 0 && p < 5, "a place the net does not have");
    constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min(),
                           high = std::numeric_limits<std::int32_t>::max();
    const std::int32_t markings[][5] = {{0, 0, 0, 0, 0},
                                        {high, high, high, high, high},
                                        {low, low, low, low, low},
                                        {1, 2, 3, 4, 5},
                                        {high, low, 0, high, low}};
    for (const auto& marking : markings)
        for (const bool open : {false, true})
            petri::query::holds(parsed.condition, Net{{open, !open, open}}, marking);
    return 0;
}
