#pragma once
// Weighted medians of a graph: for every vertex the outer sum (its column,
// weighted by the row vertices' coefficients), the inner sum (its row, weighted
// by the column vertices' coefficients), their total, and the vertex with the
// smallest total (the lowest number among equals). Products and sums wrap as
// 32-bit two's complement.

#include "graphs/core/TDimmGraph.h"

#include <string>
#include <vector>

namespace graphs {

// Dist and Coeffs already read. Adds the sums into InnerMedian and OuterMedian
// (OuterMedian ends holding the combined median) and returns the 3N + 8 log
// lines, UTF-8.
std::vector<std::string> MedianLines(TDimmGraph& graph);

} // namespace graphs
