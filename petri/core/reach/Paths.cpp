/*
 * Walks from a stored marking back to level 0, undoing one firing per step, and returns the
 * transitions in firing order. The stored levels alone guide it, so no parent links are needed.
 */
#include "petri/core/reach/Paths.h"

#include <algorithm>

namespace petri::reach {

std::vector<std::int32_t> shortestFirings(const Explored& explored,
                                          const std::vector<std::int32_t>& marking)
{
    const CompiledNet& net = explored.net;
    const Layout& layout = explored.layout;
    std::vector<std::int32_t> now = marking, before(marking.size()), firings;
    const std::uint8_t* slot = explored.find(now.data());
    // An unstored marking gives an empty list, as does one at level 0.
    if (!slot)
        return firings;
    std::uint64_t level = layout.level(slot);
    firings.reserve(level);
    while (level > 0) {
        bool stepped = false;
        for (std::size_t t = 0; t < net.transitions() && !stepped; ++t) {
            before = now;
            // Undoing the firing is not enough: t must also be open in the marking it came from.
            if (!net.fireBackwards(t, before.data()) || !net.isOpen(t, before.data()))
                continue;
            const std::uint8_t* parent = explored.find(before.data());
            if (parent && layout.level(parent) + 1 == level) {
                firings.push_back(std::int32_t(t) + 1);
                now.swap(before);
                --level;
                stepped = true;
            }
        }
        if (!stepped)
            break; // cannot happen: every marking was found from the level above
    }
    std::reverse(firings.begin(), firings.end());
    return firings;
}

} // namespace petri::reach
