#include "petri/core/reach/Components.h"

#include <algorithm>

namespace petri::reach {

std::uint64_t componentsBytes(std::uint64_t n)
{
    // index, low, a frame and a member per marking, and two bits.
    return n * (4 + 4 + 8 + 4) + n / 4 + 64;
}

namespace {

struct Frame
{
    std::uint32_t node;
    std::uint32_t next; // the next arc, or the next transition, to try
};

} // namespace

Components findComponents(const CompiledNet& net, MarkingStore& store, ArcStore& arcs,
                          MemoryBudget& budget,
                          const std::function<bool(std::uint64_t entered)>& proceed)
{
    Components result;
    const std::uint64_t n = store.size();
    const std::size_t T = net.transitions(), P = net.places();
    // With the arcs kept, each is read back instead of fired and looked up
    // again; the table is no longer needed then.
    const bool kept = arcs.complete(n);
    MemoryCharge held(budget);
    std::vector<std::uint64_t> offsets;
    if (kept) {
        store.dropTable();
        if (!held.hold((n + 1) * 8)) {
            result.end = Components::End::MemoryLimit;
            return result;
        }
        offsets = arcs.takeOffsets();
    }
    if (!held.hold(held.bytes() + componentsBytes(n))) {
        result.end = Components::End::MemoryLimit;
        return result;
    }

    constexpr std::uint32_t Done = MarkingStore::None;
    std::vector<std::uint32_t> index(n, 0), low(n, 0);
    std::vector<bool> onStack(n, false), leaves(n, false);
    std::vector<Frame> frames;
    std::vector<std::uint32_t> members;
    frames.reserve(n); // as componentsBytes counts them: never moved, never doubled
    members.reserve(n);
    std::vector<std::int32_t> marking(P), next(P);
    std::vector<std::uint8_t> record(store.stride() + 8), scratch(store.stride() + 8);
    std::vector<char> labels(T);
    std::vector<char> live(T, 1);
    std::uint32_t counter = 0;
    std::uint64_t cached = Done;
    std::uint64_t components = 0, terminal = 0, homeSize = 0, homeFirst = 0;

    auto look = [&](std::uint64_t v) {
        if (cached != v) {
            copyRecord(record.data(), store.at(v), store.stride());
            store.unpack(record.data(), marking.data());
            cached = v;
        }
    };
    // Every successor is stored already, so its fields fit.
    auto successor = [&](std::size_t t) {
        next = marking;
        net.fire(t, next.data());
        copyRecord(scratch.data(), record.data(), store.stride());
        for (const CompiledNet::Change& c : net.changes(t))
            store.putField(scratch.data(), std::size_t(c.place), next[std::size_t(c.place)]);
        return store.find(scratch.data());
    };
    auto enter = [&](std::uint32_t v) {
        index[v] = low[v] = ++counter;
        onStack[v] = true;
        members.push_back(v);
        frames.push_back({v, 0});
    };

    bool cancelled = false;
    enter(0);
    while (!frames.empty()) {
        const std::uint32_t v = frames.back().node;
        std::uint32_t w = Done;
        if (kept) {
            const std::uint64_t arc = offsets[v] + frames.back().next;
            if (arc < offsets[v + 1]) {
                ++frames.back().next;
                w = arcs.target(arc);
            }
        } else {
            look(v);
            std::size_t t = frames.back().next;
            while (t < T && !net.isOpen(t, marking.data()))
                ++t;
            if (t < T) {
                frames.back().next = std::uint32_t(t + 1);
                w = successor(t);
            }
        }
        if (w != Done) {
            if (index[w] == 0) {
                enter(w);
                if ((counter & 0xFFFF) == 0 && !proceed(counter)) {
                    cancelled = true;
                    break;
                }
            } else if (onStack[w]) {
                low[v] = std::min(low[v], index[w]);
            } else {
                leaves[v] = true;
            }
            continue;
        }
        frames.pop_back();
        if (low[v] == index[v]) {
            const auto first = std::size_t(std::find(members.rbegin(), members.rend(), v).base() -
                                           members.begin()) -
                               1;
            bool closed = true;
            for (std::size_t k = first; k < members.size(); ++k)
                closed = closed && !leaves[members[k]];
            if (closed) {
                std::fill(labels.begin(), labels.end(), 0);
                std::uint32_t smallest = Done;
                for (std::size_t k = first; k < members.size(); ++k) {
                    const std::uint32_t m = members[k];
                    smallest = std::min(smallest, m);
                    look(m);
                    for (std::size_t u = 0; u < T; ++u)
                        if (net.isOpen(u, marking.data()))
                            labels[u] = 1;
                }
                for (std::size_t u = 0; u < T; ++u)
                    live[u] = char(live[u] && labels[u]);
                if (terminal++ == 0) {
                    homeSize = members.size() - first;
                    homeFirst = smallest;
                }
            }
            for (std::size_t k = first; k < members.size(); ++k) {
                onStack[members[k]] = false;
                index[members[k]] = Done;
                low[members[k]] = std::uint32_t(components);
            }
            members.resize(first);
            ++components;
            if (!frames.empty())
                leaves[frames.back().node] = true;
        } else if (!frames.empty()) {
            const std::uint32_t u = frames.back().node;
            low[u] = std::min(low[u], low[v]);
        }
    }
    if (cancelled) {
        result.end = Components::End::Cancelled;
        return result;
    }
    result.count = components;
    result.terminal = terminal;
    result.live = std::move(live);
    if (terminal == 1) {
        result.homeMarkings = homeSize;
        result.homeFirst = homeFirst;
    }
    return result;
}

} // namespace petri::reach
