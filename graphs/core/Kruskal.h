#pragma once
// Spanning tree by Kruskal's method. Every cell of the distance matrix whose
// value is not the smallest one present is a candidate edge from its row
// vertex to its column vertex; candidates are taken by ascending value, equal
// values in row-major order. A candidate is kept unless the cycle test (a walk
// over the kept edges and the candidate that never steps straight back) comes
// back to the candidate's column vertex. EdgeState records the kept edges,
// symmetrically.

#include "graphs/core/TDimmGraph.h"

#include <string>
#include <vector>

namespace graphs {

// Dist already read, EdgeState all 0. Returns the two log lines, UTF-8: the
// kept edges as " (c,r)" pieces (column vertex first, numbered from 1; empty
// when none) and "Минимальн путь покрытия -" followed by the wrapping total.
std::vector<std::string> SpanningTreeLines(TDimmGraph& graph);

} // namespace graphs
