// analyseNet: the passes in their order, one memory budget for all of them,
// and what the P-invariants decide about boundedness before the coverability
// tree is asked.

#include "petri/core/MemoryBudget.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/ProcessMemory.h"

#include <algorithm>
#include <limits>
#include <new>

namespace petri {

namespace {

// Counts never fall below min(start, 0): a firing only takes from a place
// holding at least what it takes. So y·M = y·M0 with y >= 0 gives, for a
// place p that y weighs, y_p·M(p) <= y·M0 - sum over q != p of y_q·min(M0_q, 0).
std::vector<std::int64_t> boundsFromInvariants(const InvariantsReport& invariants,
                                               const std::vector<std::int32_t>& start)
{
    __extension__ typedef __int128 Wide;
    std::vector<std::int64_t> bound(start.size(), -1);
    for (const Invariant& y : invariants.p) {
        if (!y.constantKnown || y.weights.size() != start.size())
            continue;
        Wide low = 0; // sum of y_q·min(M0_q, 0)
        for (std::size_t q = 0; q < start.size(); ++q)
            low += Wide(y.weights[q]) * std::min<std::int32_t>(start[q], 0);
        for (std::size_t p = 0; p < start.size(); ++p) {
            if (y.weights[p] <= 0)
                continue;
            const Wide own = Wide(y.weights[p]) * std::min<std::int32_t>(start[p], 0);
            const Wide room = Wide(y.constant) - (low - own);
            // Floor division: the room is never below y_p·min(M0_p, 0).
            Wide most = room / y.weights[p];
            if (most * y.weights[p] > room)
                --most;
            if (most < 0 || most > std::numeric_limits<std::int64_t>::max())
                continue;
            const auto b = std::int64_t(most);
            if (bound[p] < 0 || b < bound[p])
                bound[p] = b;
        }
    }
    return bound;
}

void stopForMemory(ReachabilityReport& r, const AnalysisOptions& options)
{
    r.ran = true;
    r.stop = StopReason::MemoryLimit;
    r.memoryRefused = true;
    r.memoryLimit = options.memoryLimit;
}

} // namespace

bool NetReport::cancelled() const
{
    return reachability.stop == StopReason::Cancelled ||
           reachability.componentsStop == StopReason::Cancelled ||
           coverability.stop == StopReason::Cancelled ||
           invariants.pStatus == InvariantStatus::Cancelled ||
           invariants.tStatus == InvariantStatus::Cancelled;
}

NetReport analyseNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                     bool startIsInitial, const AnalysisOptions& options)
{
    NetReport report;
    report.places = net.places;
    report.transitions = net.transitions;
    report.start.assign(std::size_t(std::max(net.places, 0)), 0);
    std::copy_n(start.begin(), std::min(start.size(), report.start.size()), report.start.begin());
    report.startIsInitial = startIsInitial;
    MemoryBudget budget(options.memoryLimit);

    // A cancel ends the analysis: the passes after it are not started. Each
    // pass reports a failed allocation itself as its memory limit; these
    // catches are for what is left over.
    try {
        if (options.reachability)
            report.reachability = exploreNet(net, report.start, options, &budget);
    } catch (const std::bad_alloc&) {
        stopForMemory(report.reachability, options);
    }
    const bool bounds = options.coverability && !report.reachability.complete();
    if ((options.invariants || bounds) && !report.cancelled()) {
        try {
            report.invariants = findInvariants(net, report.start, options);
        } catch (const std::bad_alloc&) {
            report.invariants = {};
            report.invariants.ran = true;
            report.invariants.pStatus = report.invariants.tStatus = InvariantStatus::MemoryLimit;
        }
    }
    if (bounds && !report.cancelled()) {
        const std::vector<std::int64_t> byInvariants =
            boundsFromInvariants(report.invariants, report.start);
        const bool all = std::all_of(byInvariants.begin(), byInvariants.end(),
                                     [](std::int64_t b) { return b >= 0; });
        CoverabilityReport& c = report.coverability;
        if (all) {
            c.ran = c.byInvariants = c.complete = true;
            c.inhibitors = net.hasInhibitors();
            c.unbounded.assign(byInvariants.size(), 0);
            c.bounds = byInvariants;
        } else {
            try {
                c = coverNet(net, report.start, options, &budget);
            } catch (const std::bad_alloc&) {
                c = {};
                c.ran = true;
                c.inhibitors = net.hasInhibitors();
                c.stop = StopReason::MemoryLimit;
                c.memoryRefused = true;
            }
        }
        c.invariantBound = byInvariants;
        c.nodeLimit = options.coverabilityNodeLimit;
        c.milliseconds = options.coverabilityMilliseconds;
        c.memoryLimit = options.memoryLimit;
    }
    if (!options.invariants)
        report.invariants = {};
    report.peakBytes = budget.peak();
    report.processPeakBytes = processPeakBytes();
    return report;
}

} // namespace petri
