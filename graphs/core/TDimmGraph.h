#pragma once
// The graph calculations. The graph window reads its grids into a TDimmGraph,
// points CurrentGraph at it while a calculation runs, and appends the lines the
// calculation returns (MedianLines, SpanningTreeLines) to its log. The cell
// colours of the matrix grid come from cellFill (CellColors.h). Nothing here
// knows about widgets.

#include <cstdint>
#include <vector>

namespace graphs {

// The workspace of one calculation for N vertices, numbered from 0.
class TDimmGraph
{
public:
    explicit TDimmGraph(std::int32_t N); // N >= 1, else std::invalid_argument

    TDimmGraph(const TDimmGraph&) = delete; // EdgeStateRows points into this object
    TDimmGraph& operator=(const TDimmGraph&) = delete;

    std::int32_t VertexCount;
    std::vector<std::int32_t> Coeffs;         // N, filled by the median reading
    std::vector<std::int32_t> Dist;           // N*N row-major: Dist[i*N+j], row i, column j
    std::vector<std::int32_t*> EdgeStateRows; // N pointers, row i of EdgeState
    std::vector<std::int32_t> EdgeState;      // N*N, 0 none, 1 in the tree, 2 under test
    std::vector<std::int32_t> OuterMedian;    // N, later the combined median
    std::vector<std::int32_t> InnerMedian;    // N
};

// The workspace of the calculation now running, or null between calculations.
extern TDimmGraph* CurrentGraph;

} // namespace graphs
