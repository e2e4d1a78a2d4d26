#pragma once
// The breadth-first search over the markings of a net, level by level on
// every thread asked for. A level is a list of packed markings in the order
// one thread would have found them; the threads take runs of it, fire what
// is open on the packed records, look each successor up in the seen set and
// hand the new ones to the next level with who found them. Between levels
// the next one is sorted by its finders, stored, and becomes the list. So
// whatever the number of threads, the same markings are found in the same
// order: counts, bounds, the first deadlocks and where a limit stops are
// those of one thread.
//
// A stop at a limit (markings) or at an overflow falls inside a level: that
// level is then gone through again by one thread in order, to stop exactly
// where a search of one marking at a time would have.

#include "petri/core/CompiledNet.h"
#include "petri/core/MemoryBudget.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/reach/Layout.h"
#include "petri/core/reach/StateTable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace petri::reach {

// What the search looks for besides the whole graph.
struct SearchGoal
{
    bool deadlock = false; // stop at the first deadlock found
    // Stop at the first marking where it holds (asked of every marking,
    // from several threads at once).
    std::function<bool(const std::int32_t* marking)> target;
    // Fire only a stubborn set: for a deadlock, or for target when it reads
    // only the places marked here (a fireability counts the places of that
    // transition's arcs). The graph searched is then smaller than the whole.
    bool reduce = false;
    std::vector<char> visiblePlaces;
    // Every stored marking, numbered from 0 in breadth-first order, on the
    // calling thread before it is explored; false ends the search
    // (StopReason::Found). A level is handed over once it is stored.
    std::function<bool(std::uint64_t id, const std::int32_t* marking)> taken;
};

struct SearchSettings
{
    std::uint64_t stateLimit = 10'000'000;
    unsigned threads = 0; // 0: every core
    // Smaller levels are explored by the calling thread alone: waking the
    // others costs more than they save. Tests set 1 to share every level.
    std::uint64_t parallelFrom = 2048;
    std::size_t deadlockExamples = 10;
    const std::atomic<bool>* cancel = nullptr;
    // From the calling thread, about every 64k markings explored.
    std::function<void(const AnalysisProgress&)> progress;
};

// The markings found, kept for the passes after the search.
struct Explored
{
    Explored(const CompiledNet& compiled, const std::vector<std::int32_t>& start,
             MemoryBudget& budget)
        : net(compiled), layout(compiled, start), table(layout), tableHeld(budget)
    {}

    const CompiledNet& net;
    Layout layout;
    StateTable table;
    MemoryCharge tableHeld; // what the table takes of the budget, while it is kept

    // The stored slot of a marking, or nullptr; or its number (after
    // table.numberSlots()), or table.slotCount().
    const std::uint8_t* find(const std::int32_t* marking) const;
    std::uint64_t numberOf(const std::int32_t* marking) const;
};

struct SearchResult
{
    StopReason stop = StopReason::Complete;
    bool refused = false; // the system gave no more memory
    bool usable = true;   // false: the markings stored cannot be trusted
    bool goalMet = false; // stopped at the goal's first witness
    bool reduced = false; // only stubborn sets were fired
    unsigned threads = 1; // that ran
    std::uint64_t markings = 0, explored = 0, arcs = 0, deadlocks = 0;
    std::uint64_t levels = 0; // the deepest level stored, plus one
    std::vector<std::int32_t> lowest, highest;
    std::int64_t largestSum = 0; // the most tokens of one stored marking
    std::vector<char> enabledSomewhere;
    // The first deadlocks (in the order found) and the witness, unpacked.
    std::vector<std::vector<std::int32_t>> deadlockExamples;
    std::vector<std::int32_t> witness;
    std::size_t overflowTransition = 0, overflowPlace = 0; // from 0
    std::vector<std::int32_t> overflowMarking;
};

// Everything it holds is counted in budget; nothing is thrown for want of
// memory.
SearchResult searchBreadthFirst(Explored& explored, const std::vector<std::int32_t>& start,
                                const SearchSettings& settings, const SearchGoal& goal,
                                MemoryBudget& budget);

} // namespace petri::reach
