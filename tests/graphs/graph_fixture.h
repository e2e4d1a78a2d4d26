#pragma once
// Workspaces for tests: a square matrix given row by row, as the window would
// have read it from the grid.

#include "graphs/core/TDimmGraph.h"
#include "platform/core/IntText.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

inline std::unique_ptr<graphs::TDimmGraph> graphOf(const std::vector<std::int32_t>& rows)
{
    const auto n = static_cast<std::int32_t>(std::lround(std::sqrt(rows.size())));
    if (static_cast<std::size_t>(n) * static_cast<std::size_t>(n) != rows.size())
        throw std::invalid_argument("the matrix is not square");
    auto graph = std::make_unique<graphs::TDimmGraph>(n);
    graph->Dist = rows;
    return graph;
}

// The " (c,r)" pieces of a spanning tree's edge line, as (column vertex, row
// vertex) numbered from 1.
inline std::vector<std::pair<std::int32_t, std::int32_t>> edgesOf(const std::string& line)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    for (std::size_t open = line.find('('); open != std::string::npos;
         open = line.find('(', open + 1)) {
        const std::size_t comma = line.find(',', open);
        const std::size_t close = line.find(')', comma);
        edges.emplace_back(platform::strictInt(line.substr(open + 1, comma - open - 1)),
                           platform::strictInt(line.substr(comma + 1, close - comma - 1)));
    }
    return edges;
}

} // namespace fixture
