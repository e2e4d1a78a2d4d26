#pragma once
// The passes over a complete reachability graph, without its arcs: each
// marking's neighbours are fired again and looked up in the seen set, and
// what a pass keeps per marking is indexed by the set's slot numbers.
// - Reversibility: a backward search from the start, firing transitions in
//   reverse; the net is reversible when it reaches every marking. One bit
//   per slot and a queue.
// - Components (Tarjan's algorithm with an explicit stack), only when the
//   graph is not one component: a transition is live when it is open
//   somewhere in every terminal component, and the home markings are the
//   members of the terminal component when there is only one.

#include "petri/core/MemoryBudget.h"
#include "petri/core/reach/Search.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace petri::reach {

enum class PassEnd
{
    Done,
    MemoryLimit,
    Cancelled,
};

// proceed(done) is asked about every 64k markings; false cancels.
using Proceed = std::function<bool(std::uint64_t done)>;

struct Reversal
{
    PassEnd end = PassEnd::Done;
    bool reversible = false;
};

// How many threads the backward search may share a level among (0: every
// core), and the least level worth sharing.
struct PassThreads
{
    unsigned threads = 0;
    std::uint64_t parallelFrom = 2048;
};

Reversal findReversible(Explored& explored, MemoryBudget& budget, const Proceed& proceed,
                        const PassThreads& threads = {});

struct Components
{
    PassEnd end = PassEnd::Done;
    std::uint64_t count = 0, terminal = 0;
    std::vector<char> live; // per transition
    std::uint64_t homeMarkings = 0;
    // When there is one terminal component: of its markings the nearest to
    // the start, the least of those (as number lists).
    std::vector<std::int32_t> homeExample;
};

// Only after a complete search: every successor is then stored.
Components findComponents(Explored& explored, MemoryBudget& budget, const Proceed& proceed);

} // namespace petri::reach
