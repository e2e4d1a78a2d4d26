#include "petri/core/reach/Paths.h"

#include <algorithm>

namespace petri::reach {

std::vector<std::int32_t> shortestFirings(const CompiledNet& net, const MarkingStore& store,
                                          const std::vector<std::uint64_t>& levels,
                                          std::uint64_t id)
{
    auto levelOf = [&levels](std::uint64_t of) {
        return std::uint64_t(std::upper_bound(levels.begin(), levels.end(), of) - levels.begin()) -
               1;
    };
    const std::size_t P = net.places();
    std::vector<std::int32_t> marking(P), before(P), firings;
    std::vector<std::uint8_t> record(store.stride() + 8);
    store.unpack(store.at(id), marking.data());
    firings.reserve(levelOf(id));
    while (id != 0) {
        const std::uint64_t level = levelOf(id);
        bool stepped = false;
        for (std::size_t t = 0; t < net.transitions() && !stepped; ++t) {
            before = marking;
            if (!net.fireBackwards(t, before.data()))
                continue;
            const auto changes = net.changes(t);
            if (!std::all_of(changes.begin(), changes.end(), [&](const CompiledNet::Change& c) {
                    return store.fits(std::size_t(c.place), before[std::size_t(c.place)]);
                }))
                continue;
            if (!net.isOpen(t, before.data()))
                continue;
            store.pack(before.data(), record.data());
            const std::uint32_t parent = store.find(record.data());
            if (parent != MarkingStore::None && levelOf(parent) + 1 == level) {
                firings.push_back(std::int32_t(t) + 1);
                id = parent;
                marking = before;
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
