#pragma once
// The breadth-first search over the markings of a net. The store is the
// queue: markings are numbered as they are found, so each level is a range of
// ids. The loop only fires, stores and tells a visitor what it saw, as
// Boost's breadth_first_search and Spot's reachiter do; what is made of it
// (counts, bounds, kept arcs, deadlocks) is the visitor's. Its hooks:
//
//   bool proceed(std::uint64_t explored)          about every 64k markings; false cancels
//   bool taken(std::uint64_t id, const std::int32_t* marking)  id is taken from the queue,
//                                                  in breadth-first order; false ends the
//                                                  search (StopReason::Found)
//   void opened(std::size_t t)                    t is open in the marking examined
//   void examine(std::uint64_t id, std::size_t arcs)   id's arcs are about to be stored
//   void arc(std::uint64_t from, std::uint32_t to, std::size_t t)
//   void discovered(std::uint32_t id, std::span<const CompiledNet::Change> changes,
//                   const std::int32_t* counts)    a new marking: its parent's but for
//                                                  these counts in these places
//   void finish(std::uint64_t id, std::size_t arcs)    all of id's successors are stored
//
// taken and opened may come more than once for one marking: a widened field
// makes the search fire a group of markings again.

#include "petri/core/CompiledNet.h"
#include "petri/core/MemoryBudget.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/reach/MarkingStore.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace petri::reach {

struct SearchEnd
{
    explicit SearchEnd(MemoryBudget& budget) : levelsHeld(budget) {}

    StopReason stop = StopReason::Complete;
    // The first id of each breadth-first level; right also when the search
    // was cut short by an exception.
    std::vector<std::uint64_t> levels{0};
    MemoryCharge levelsHeld; // what levels take of the budget
    // An overflow: the transition and place (from 0) and the marking it fired in.
    std::size_t overflowTransition = 0, overflowPlace = 0;
    std::vector<std::int32_t> overflowMarking;
};

// Everything the search holds besides the store is counted in budget.
template <class Visitor>
void searchBreadthFirst(const CompiledNet& net, MarkingStore& store,
                        const std::vector<std::int32_t>& start, Visitor& visitor,
                        MemoryBudget& budget, SearchEnd& end)
{
    // A group of markings of one level: all their successors first, their
    // slots fetched together, so that the table's cache misses overlap
    // instead of following one another. Storing them in order numbers the
    // markings as one at a time would.
    constexpr std::uint64_t Group = 8;
    const std::size_t P = net.places(), T = net.transitions(), C = net.mostChanges();
    MemoryCharge buffers(budget);
    MemoryCharge& levels = end.levelsHeld;
    // The buffers for one group, for the store's stride now.
    auto room = [&] {
        const std::uint64_t stride = store.stride() + 8, arcs = Group * T;
        return buffers.hold((arcs + 3) * stride + arcs * (8 + 4 + 4 * C) + (P + C) * 4);
    };
    auto stopOn = [&end](MarkingStore::Insert result) {
        end.stop = result == MarkingStore::Insert::StateLimit ? StopReason::StateLimit
                                                              : StopReason::MemoryLimit;
    };
    // Levels are as many as the longest shortest path: a long chain makes
    // them many. Both buffers are held while they move.
    auto newLevel = [&] {
        if (end.levels.size() == end.levels.capacity()) {
            const std::uint64_t size = end.levels.capacity() * 8;
            if (!levels.hold(size * 3))
                return false;
            end.levels.reserve(end.levels.capacity() * 2);
            levels.hold(size * 2);
        }
        end.levels.push_back(store.size());
        return true;
    };
    end.levels.reserve(64);
    levels.hold(64 * 8);
    if (!room()) {
        end.stop = StopReason::MemoryLimit;
        return;
    }

    std::vector<std::uint8_t> record(store.stride() + 8), scratch(store.stride() + 8);
    store.pack(start.data(), scratch.data());
    std::uint32_t id = 0;
    const MarkingStore::Insert first = store.insert(scratch.data(), store.hash(scratch.data()), id);
    if (first != MarkingStore::Insert::New) {
        stopOn(first);
        return;
    }
    newLevel();

    // Leaves t's successor of the marking (stored as `from`) packed in
    // scratch and the counts it changes in counts, widening fields as
    // needed; false when the search must stop.
    std::vector<std::int32_t> marking(P);
    auto successor = [&](std::size_t t, std::uint64_t from, std::int32_t* counts) {
        std::size_t place = 0;
        if (!net.fireChanges(t, marking.data(), counts, &place)) {
            end.stop = StopReason::TokenOverflow;
            end.overflowTransition = t;
            end.overflowPlace = place;
            end.overflowMarking = marking;
            return false;
        }
        // A field too narrow widens the store; the record is then made
        // again in the new layout.
        const auto changes = net.changes(t);
        copyRecord(scratch.data(), record.data(), store.stride());
        for (std::size_t i = 0; i < changes.size();) {
            const auto p = std::size_t(changes[i].place);
            if (!store.fits(p, counts[i])) {
                if (!store.widen(p, counts[i]) || !room()) {
                    end.stop = StopReason::MemoryLimit;
                    return false;
                }
                record.resize(store.stride() + 8);
                scratch.resize(store.stride() + 8);
                copyRecord(record.data(), store.at(from), store.stride());
                copyRecord(scratch.data(), record.data(), store.stride());
                i = 0;
                continue;
            }
            store.putField(scratch.data(), p, counts[i]);
            ++i;
        }
        return true;
    };

    std::vector<std::uint8_t> batch;
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint32_t> fired;
    std::vector<std::int32_t> changed(Group * T * C);
    std::size_t opened[Group];
    std::uint64_t nextReport = 0;
    for (std::uint64_t i = 0; i < store.size();) {
        if (i == end.levels.back() && !newLevel()) {
            end.stop = StopReason::MemoryLimit;
            return;
        }
        if (i >= nextReport) {
            nextReport = i + 0x10000;
            if (!visitor.proceed(i)) {
                end.stop = StopReason::Cancelled;
                return;
            }
        }
        const std::uint64_t last = std::min({i + Group, store.size(), end.levels.back()});
        std::size_t arcs = 0;
        for (bool again = true; again;) {
            again = false;
            arcs = 0;
            const std::size_t stride = store.stride();
            batch.resize((Group * T + 1) * (stride + 8));
            hashes.resize(Group * T);
            fired.resize(Group * T);
            for (std::uint64_t j = i; j < last && !again; ++j) {
                const std::size_t before = arcs;
                copyRecord(record.data(), store.at(j), stride);
                store.unpack(record.data(), marking.data());
                if (!visitor.taken(j, marking.data())) {
                    end.stop = StopReason::Found;
                    return;
                }
                for (std::size_t t = 0; t < T; ++t) {
                    if (!net.isOpen(t, marking.data()))
                        continue;
                    visitor.opened(t);
                    if (!successor(t, j, changed.data() + arcs * C))
                        return;
                    if (store.stride() != stride) { // widened: the batch is in the old layout
                        again = true;
                        break;
                    }
                    copyRecord(batch.data() + arcs * stride, scratch.data(), stride);
                    hashes[arcs] = store.hash(scratch.data());
                    fired[arcs] = std::uint32_t(t);
                    store.prefetch(hashes[arcs]);
                    ++arcs;
                }
                opened[j - i] = arcs - before;
            }
        }
        std::size_t k = 0;
        for (std::uint64_t j = i; j < last; ++j) {
            visitor.examine(j, opened[j - i]);
            for (std::size_t n = 0; n < opened[j - i]; ++n, ++k) {
                const MarkingStore::Insert result =
                    store.insert(batch.data() + k * store.stride(), hashes[k], id);
                if (result == MarkingStore::Insert::New)
                    visitor.discovered(id, net.changes(fired[k]), changed.data() + k * C);
                else if (result != MarkingStore::Insert::Old) {
                    stopOn(result);
                    return;
                }
                visitor.arc(j, id, fired[k]);
            }
            visitor.finish(j, opened[j - i]);
        }
        i = last;
    }
}

} // namespace petri::reach
