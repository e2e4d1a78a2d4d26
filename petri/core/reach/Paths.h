#pragma once
// Shortest firing sequences, rebuilt after a breadth-first search from the
// store alone: a marking's predecessor one level up is found by firing each
// transition backwards and looking the result up.

#include "petri/core/CompiledNet.h"
#include "petri/core/reach/MarkingStore.h"

#include <cstdint>
#include <vector>

namespace petri::reach {

// The transitions (from 1, as the panel numbers them) that lead from the
// start to marking id; levels as the search left them.
std::vector<std::int32_t> shortestFirings(const CompiledNet& net, const MarkingStore& store,
                                          const std::vector<std::uint64_t>& levels,
                                          std::uint64_t id);

} // namespace petri::reach
