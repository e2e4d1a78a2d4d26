// The Karp-Miller coverability tree: a count that has grown over an ancestor
// that it covers can grow without end, and becomes omega. Sound only because
// more tokens never close an ordinary arc; an inhibitor arc breaks that, so
// nets with one are left to the bounded exploration.

#include "petri/core/CompiledNet.h"
#include "petri/core/NetAnalysis.h"

#include <algorithm>
#include <limits>
#include <set>

namespace petri {

namespace {

constexpr std::int64_t Omega = CompiledNet::Omega;

} // namespace

CoverabilityReport coverNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                            const AnalysisOptions& options)
{
    CoverabilityReport report;
    report.ran = true;
    report.inhibitors = net.hasInhibitors();
    if (report.inhibitors)
        return report;

    const CompiledNet compiled(net);
    const std::size_t P = compiled.places(), T = compiled.transitions();
    std::vector<std::int64_t> nodes; // P counts per node
    std::vector<std::uint64_t> parent;
    std::set<std::vector<std::int64_t>> seen;

    std::vector<std::int64_t> root(P, 0);
    for (std::size_t p = 0; p < P && p < start.size(); ++p)
        root[p] = start[p];
    nodes = root;
    parent.push_back(std::numeric_limits<std::uint64_t>::max());
    seen.insert(root);

    report.unbounded.assign(P, 0);
    report.bounds = root;
    std::vector<std::int64_t> next(P);
    std::uint64_t expanded = 0;
    report.complete = true;
    // Breadth first, so that the ancestor paths every new node is compared
    // along stay short.
    for (std::uint64_t id = 0; id < parent.size() && report.complete; ++id) {
        if ((++expanded & 0xFFF) == 0) {
            if (options.cancel && options.cancel->load()) {
                report.complete = false;
                report.stop = StopReason::Cancelled;
                break;
            }
            if (options.progress)
                options.progress(
                    {expanded, parent.size(), nodes.size() * 8, AnalysisPhase::Coverability});
        }
        for (std::size_t t = 0; t < T && report.complete; ++t) {
            const std::int64_t* m = nodes.data() + id * P;
            if (!compiled.isOpenWithOmega(t, m))
                continue;
            std::copy_n(m, P, next.begin());
            if (!compiled.fireWithOmega(t, next.data())) {
                report.complete = false;
                report.stop = StopReason::TokenOverflow;
                break;
            }
            // Accelerate against every ancestor it strictly covers, until stable.
            for (bool changed = true; changed;) {
                changed = false;
                for (std::uint64_t a = id; a != std::numeric_limits<std::uint64_t>::max();
                     a = parent[a]) {
                    const std::int64_t* old = nodes.data() + a * P;
                    bool covers = true, strictly = false;
                    for (std::size_t p = 0; p < P && covers; ++p) {
                        covers = next[p] == Omega || (old[p] != Omega && old[p] <= next[p]);
                        strictly = strictly || old[p] != next[p];
                    }
                    if (!covers || !strictly)
                        continue;
                    for (std::size_t p = 0; p < P; ++p)
                        if (next[p] != Omega && old[p] < next[p]) {
                            next[p] = Omega;
                            changed = true;
                        }
                }
            }
            if (!seen.insert(next).second)
                continue;
            if (parent.size() >= options.coverabilityNodeLimit) {
                report.complete = false;
                report.stop = StopReason::StateLimit;
                break;
            }
            parent.push_back(id);
            nodes.insert(nodes.end(), next.begin(), next.end());
            for (std::size_t p = 0; p < P; ++p) {
                if (next[p] == Omega)
                    report.unbounded[p] = 1;
                else
                    report.bounds[p] = std::max(report.bounds[p], next[p]);
            }
        }
    }
    report.nodes = parent.size();
    return report;
}

} // namespace petri
