#pragma once
// The strongly connected components of a complete reachability graph
// (Tarjan's algorithm with an explicit stack), and what they decide: a
// transition is live when it is open somewhere in every terminal component,
// the net is reversible when there is one component, and the home markings
// are the members of the terminal component when there is only one.

#include "petri/core/CompiledNet.h"
#include "petri/core/MemoryBudget.h"
#include "petri/core/reach/ArcStore.h"
#include "petri/core/reach/MarkingStore.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace petri::reach {

struct Components
{
    enum class End
    {
        Done,
        MemoryLimit,
        Cancelled,
    };
    End end = End::Done;
    std::uint64_t count = 0, terminal = 0;
    std::vector<char> live; // per transition
    std::uint64_t homeMarkings = 0;
    std::uint64_t homeFirst = 0; // the lowest id among them
};

// What the pass holds for n markings, besides the store and the arcs.
std::uint64_t componentsBytes(std::uint64_t markings);

// Successors are read from arcs when it holds every marking's (the store's
// table is then freed), else fired again and looked up. proceed(entered) is
// asked about every 64k markings; false cancels.
Components findComponents(const CompiledNet& net, MarkingStore& store, ArcStore& arcs,
                          MemoryBudget& budget,
                          const std::function<bool(std::uint64_t entered)>& proceed);

} // namespace petri::reach
