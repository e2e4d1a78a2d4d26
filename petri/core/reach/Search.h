#pragma once
// The breadth-first search over the markings of a net. The store is the
// queue: markings are numbered as they are found, so each level is a range of
// ids. The loop only fires, stores and tells a visitor what it saw, as
// Boost's breadth_first_search and Spot's reachiter do; what is made of it
// (counts, bounds, kept arcs, deadlocks) is the visitor's. Its hooks:
//
//   bool proceed(std::uint64_t explored)  about every 64k markings; false cancels
//   void opened(std::size_t t)            t is open in the marking being examined
//   void reached(std::size_t p, std::int32_t tokens)  and leaves tokens in place p
//                                         (told for each place it changes)
//   void examine(std::uint64_t id, std::size_t arcs)     id's arcs are about to be stored
//   void arc(std::uint64_t from, std::uint32_t to, std::size_t t)
//   void finish(std::uint64_t id, std::size_t arcs)      all of id's successors are stored
//
// opened and reached may come more than once for one firing: a widened
// field makes the search fire a group of markings again.

#include "petri/core/CompiledNet.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/reach/MarkingStore.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace petri::reach {

struct SearchEnd
{
    StopReason stop = StopReason::Complete;
    // The first id of each breadth-first level, then one past the last.
    std::vector<std::uint64_t> levels{0};
    // An overflow: the transition and place (from 0) and the marking it fired in.
    std::size_t overflowTransition = 0, overflowPlace = 0;
    std::vector<std::int32_t> overflowMarking;
};

template <class Visitor>
SearchEnd searchBreadthFirst(const CompiledNet& net, MarkingStore& store,
                             const std::vector<std::int32_t>& start, Visitor& visitor)
{
    SearchEnd end;
    const std::size_t P = net.places(), T = net.transitions();
    std::vector<std::uint8_t> record(store.stride() + 8), scratch(store.stride() + 8);
    auto stopOn = [&end](MarkingStore::Insert result) {
        end.stop = result == MarkingStore::Insert::StateLimit ? StopReason::StateLimit
                                                              : StopReason::MemoryLimit;
    };
    auto finishLevels = [&end, &store] {
        if (end.levels.back() != store.size())
            end.levels.push_back(store.size());
    };

    store.pack(start.data(), scratch.data());
    std::uint32_t id = 0;
    const MarkingStore::Insert first = store.insert(scratch.data(), store.hash(scratch.data()), id);
    if (first != MarkingStore::Insert::New) {
        stopOn(first);
        return end;
    }
    end.levels = {0, 1};

    // Leaves t's successor of the marking (stored as `from`) packed in
    // scratch, widening fields as needed; false when the search must stop.
    std::vector<std::int32_t> marking(P), counts(net.mostChanges());
    auto successor = [&](std::size_t t, std::uint64_t from) {
        std::size_t place = 0;
        if (!net.fireChanges(t, marking.data(), counts.data(), &place)) {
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
                if (!store.widen(p, counts[i])) {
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
            visitor.reached(p, counts[i]);
            ++i;
        }
        return true;
    };

    // A group of markings of one level: all their successors first, their
    // slots fetched together, so that the table's cache misses overlap
    // instead of following one another. Storing them in order numbers the
    // markings as one at a time would.
    constexpr std::uint64_t Group = 8;
    std::vector<std::uint8_t> batch;
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint32_t> fired;
    std::size_t opened[Group];
    std::uint64_t nextReport = 0;
    for (std::uint64_t i = 0; i < store.size();) {
        if (i == end.levels.back())
            end.levels.push_back(store.size());
        if (i >= nextReport) {
            nextReport = i + 0x10000;
            if (!visitor.proceed(i)) {
                end.stop = StopReason::Cancelled;
                finishLevels();
                return end;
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
                for (std::size_t t = 0; t < T; ++t) {
                    if (!net.isOpen(t, marking.data()))
                        continue;
                    visitor.opened(t);
                    if (!successor(t, j)) {
                        finishLevels();
                        return end;
                    }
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
                if (result != MarkingStore::Insert::Old && result != MarkingStore::Insert::New) {
                    stopOn(result);
                    finishLevels();
                    return end;
                }
                visitor.arc(j, id, fired[k]);
            }
            visitor.finish(j, opened[j - i]);
        }
        i = last;
    }
    finishLevels();
    return end;
}

} // namespace petri::reach
