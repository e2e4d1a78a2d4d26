#pragma once
// Shortest firing sequences, rebuilt after a breadth-first search from the
// stored markings alone: a marking's predecessor one level up is found by
// firing each transition backwards and looking the result up. The first
// transition (in number order) that leads one level up is taken, so the
// sequence does not depend on how the search was run.

#include "petri/core/reach/Search.h"

#include <cstdint>
#include <vector>

namespace petri::reach {

// The transitions (from 1, as the panel numbers them) that lead from the
// start to a stored marking.
std::vector<std::int32_t> shortestFirings(const Explored& explored,
                                          const std::vector<std::int32_t>& marking);

} // namespace petri::reach
