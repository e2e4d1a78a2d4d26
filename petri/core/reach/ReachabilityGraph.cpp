// listReachabilityGraph: the whole graph of a small net, for its drawing.

#include "petri/core/CompiledNet.h"
#include "petri/core/NetAnalysis.h"

#include <algorithm>
#include <map>
#include <new>

namespace petri {

namespace {

void listGraph(const AnalysisNet& net, const std::vector<std::int32_t>& start, std::size_t limit,
               ReachabilityGraph& graph)
{
    // A few hundred markings at most: a map of plain vectors is plenty, and
    // being unlike the packed store it needs none of its care.
    const CompiledNet compiled(net);
    std::vector<std::int32_t> first(compiled.places(), 0);
    std::copy_n(start.begin(), std::min(start.size(), first.size()), first.begin());
    std::map<std::vector<std::int32_t>, std::uint32_t> ids{{first, 0}};
    graph.markings.push_back(std::move(first));
    if (limit == 0) {
        graph.stop = StopReason::StateLimit;
        return;
    }
    for (std::size_t i = 0; i < graph.markings.size(); ++i) {
        for (std::size_t t = 0; t < compiled.transitions(); ++t) {
            if (!compiled.isOpen(t, graph.markings[i].data()))
                continue;
            std::vector<std::int32_t> next = graph.markings[i];
            if (!compiled.fire(t, next.data())) {
                graph.stop = StopReason::TokenOverflow;
                return;
            }
            auto [at, added] = ids.try_emplace(std::move(next), std::uint32_t(ids.size()));
            if (added) {
                if (graph.markings.size() >= limit) {
                    graph.stop = StopReason::StateLimit;
                    return;
                }
                graph.markings.push_back(at->first);
            }
            graph.arcs.push_back({std::uint32_t(i), at->second, std::int32_t(t) + 1});
        }
    }
}

} // namespace

// Small as it is, a graph may still not fit: that is its memory limit.
ReachabilityGraph listReachabilityGraph(const AnalysisNet& net,
                                        const std::vector<std::int32_t>& start, std::size_t limit)
{
    ReachabilityGraph graph;
    try {
        listGraph(net, start, limit, graph);
    } catch (const std::bad_alloc&) {
        graph = {};
        graph.stop = StopReason::MemoryLimit;
    }
    return graph;
}

} // namespace petri
