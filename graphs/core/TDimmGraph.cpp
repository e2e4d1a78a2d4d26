#include "graphs/core/TDimmGraph.h"

#include <cstddef>
#include <stdexcept>

namespace graphs {

TDimmGraph* CurrentGraph = nullptr;

namespace {

std::size_t checkedCount(std::int32_t N)
{
    if (N < 1)
        throw std::invalid_argument("TDimmGraph needs at least one vertex");
    return static_cast<std::size_t>(N);
}

} // namespace

// Coeffs is zeroed too (a vector cannot hold garbage); the median reading
// overwrites every element anyway.
TDimmGraph::TDimmGraph(std::int32_t N)
    : VertexCount(N), Coeffs(checkedCount(N)), Dist(checkedCount(N) * checkedCount(N)),
      EdgeStateRows(checkedCount(N)), EdgeState(Dist.size()), OuterMedian(checkedCount(N)),
      InnerMedian(checkedCount(N))
{
    const std::size_t n = checkedCount(N);
    for (std::size_t i = 0; i < n; ++i)
        EdgeStateRows[i] = EdgeState.data() + i * n;
}

} // namespace graphs
