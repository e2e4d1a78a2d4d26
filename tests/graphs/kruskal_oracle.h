#pragma once
// The spanning tree calculation written out step by step, exactly as designed:
// the value list, the row-major scan of every value, and the cycle walk over
// the whole edge state matrix through CurrentGraph, WalkStart and WalkStarted.
// It is slow on purpose; tests and fuzz targets compare the real calculation
// with it. A walk longer than any walk over a forest could be throws instead
// of recursing until the stack runs out.

#include "graphs/core/TDimmGraph.h"
#include "platform/core/IntText.h"
#include "platform/core/Wrap32.h"

#include <cstdint>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace oracle {

struct WalkDidNotEnd : std::runtime_error
{
    WalkDidNotEnd() : std::runtime_error("the cycle walk did not end") {}
};

class LiteralSpanningTree
{
public:
    explicit LiteralSpanningTree(graphs::TDimmGraph& graph) : graph_(graph) {}

    std::vector<std::string> lines()
    {
        const CurrentGraphScope scope(graph_);
        const std::int32_t N = graph_.VertexCount;
        const std::set<std::int32_t> values(graph_.Dist.begin(), graph_.Dist.end());
        std::int32_t TreeWeight = 0;
        std::string edgeText;
        for (auto w = std::next(values.begin()); w != values.end(); ++w) {
            for (std::int32_t k = 0; k < N * N; ++k) {
                if (graph_.Dist[static_cast<std::size_t>(k)] != *w)
                    continue;
                const std::int32_t c = k % N;
                const std::int32_t r = k / N;
                WalkStart = c;
                WalkStarted = false;
                std::int32_t** state = graphs::CurrentGraph->EdgeStateRows.data();
                if (state[r][c] == 1)
                    continue;
                state[r][c] = state[c][r] = 2;
                steps_ = 0;
                if (HasCycle(c, c)) {
                    state[r][c] = state[c][r] = 0;
                    continue;
                }
                state[r][c] = state[c][r] = 1;
                edgeText += " (" + platform::intText(c + 1) + "," + platform::intText(r + 1) + ")";
                TreeWeight = platform::wrapAdd(TreeWeight, *w);
            }
        }
        return {edgeText, "Минимальн путь покрытия -" + platform::intText(TreeWeight)};
    }

private:
    struct CurrentGraphScope
    {
        explicit CurrentGraphScope(graphs::TDimmGraph& graph) { graphs::CurrentGraph = &graph; }
        ~CurrentGraphScope() { graphs::CurrentGraph = nullptr; }
    };

    bool HasCycle(std::int32_t v, std::int32_t prev)
    {
        // Over a forest with at most one loop per tree a walk passes each
        // directed edge at most twice.
        if (++steps_ > 64 * static_cast<std::int64_t>(graph_.VertexCount) + 64)
            throw WalkDidNotEnd();
        if (v == WalkStart && WalkStarted)
            return true;
        WalkStarted = true;
        const graphs::TDimmGraph& g = *graphs::CurrentGraph;
        for (std::int32_t u = 0; u < g.VertexCount; ++u)
            if (g.EdgeStateRows[u][v] != 0 && u != prev)
                if (HasCycle(u, v))
                    return true;
        return false;
    }

    graphs::TDimmGraph& graph_;
    std::int32_t WalkStart = 0;
    bool WalkStarted = false;
    std::int64_t steps_ = 0;
};

inline std::vector<std::string> literalSpanningTreeLines(graphs::TDimmGraph& graph)
{
    return LiteralSpanningTree(graph).lines();
}

} // namespace oracle
