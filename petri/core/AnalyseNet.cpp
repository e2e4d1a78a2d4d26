// analyseNet: the passes in their order, one memory budget for all of them,
// and what the P-invariants and the sums that never grow decide about
// boundedness before the coverability tree is asked.

#include "petri/core/MemoryBudget.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/ProcessMemory.h"

#include <algorithm>
#include <limits>
#include <new>

namespace petri {

namespace {

// The most tokens place p can hold when y·M never exceeds y·M0 (y >= 0, y_p
// > 0), or -1. Counts never fall below min(start, 0): a firing only takes
// from a place holding at least what it takes. So y_p·M(p) <= y·M0 - the sum
// over q != p of y_q·min(M0_q, 0).
std::int64_t boundOf(const Invariant& y, std::size_t p, const std::vector<std::int32_t>& start)
{
    __extension__ typedef __int128 Wide;
    if (!y.constantKnown || y.weights[p] <= 0)
        return -1;
    Wide room = y.constant;
    for (std::size_t q = 0; q < start.size(); ++q)
        if (q != p)
            room -= Wide(y.weights[q]) * std::min<std::int32_t>(start[q], 0);
    Wide most = room / y.weights[p];
    if (most * y.weights[p] > room) // floor, also below 0
        --most;
    return most < 0 || most > std::numeric_limits<std::int64_t>::max() ? -1 : std::int64_t(most);
}

// Lowers each place's bound to what the sums give; returns, per place, the
// sum that gave its bound, or -1.
std::vector<std::ptrdiff_t> lowerBounds(const std::vector<Invariant>& sums,
                                        const std::vector<std::int32_t>& start,
                                        std::vector<std::int64_t>& bound)
{
    std::vector<std::ptrdiff_t> from(start.size(), -1);
    for (std::size_t k = 0; k < sums.size(); ++k)
        for (std::size_t p = 0; p < start.size(); ++p) {
            const std::int64_t b = boundOf(sums[k], p, start);
            if (b >= 0 && (bound[p] < 0 || b < bound[p])) {
                bound[p] = b;
                from[p] = std::ptrdiff_t(k);
            }
        }
    return from;
}

// The net with one place more per transition, which each of its firings
// fills by one token. A P-invariant of it, cut to the net's own places, is a
// weighted sum of tokens that no firing raises (y·C <= 0): what it loses goes
// to the added places. Such sums bound what they weigh as invariants do,
// and also the drains and transfers whose tokens leak away.
AnalysisNet withLeakPlaces(const AnalysisNet& net)
{
    AnalysisNet wide;
    const auto P = std::size_t(std::max(net.places, 0)),
               T = std::size_t(std::max(net.transitions, 0));
    wide.places = std::int32_t(P + T);
    wide.transitions = std::int32_t(T);
    wide.firstArc.reserve(T + 1);
    wide.arcs.reserve(net.arcs.size() + T);
    for (std::size_t t = 0; t < T; ++t) {
        wide.firstArc.push_back(std::uint32_t(wide.arcs.size()));
        const std::span<const AnalysisNet::Arc> arcs = net.arcsOf(t);
        wide.arcs.insert(wide.arcs.end(), arcs.begin(), arcs.end());
        wide.arcs.push_back({std::int32_t(P + t), 0, 0, 1});
    }
    wide.firstArc.push_back(std::uint32_t(wide.arcs.size()));
    return wide;
}

// The sums that never grow and are not constant: their weights on the net's
// places, y·M0 as their constant.
std::vector<Invariant> nonIncreasingSums(const AnalysisNet& net,
                                         const std::vector<std::int32_t>& start,
                                         const AnalysisOptions& options)
{
    std::vector<std::int32_t> wideStart(start);
    wideStart.resize(std::size_t(net.places) + std::size_t(net.transitions), 0);
    const InvariantsReport wide = findInvariants(withLeakPlaces(net), wideStart, options);
    std::vector<Invariant> sums;
    for (const Invariant& y : wide.p) {
        const auto own = y.weights.begin() + net.places;
        if (std::all_of(own, y.weights.end(), [](std::int64_t w) { return w == 0; }))
            continue; // an invariant: the report lists it already
        Invariant sum = y;
        sum.weights.resize(std::size_t(net.places));
        sums.push_back(std::move(sum));
    }
    return sums;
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
    report.named = net.named;
    if (net.named) {
        report.placeNames = net.placeNames;
        report.transitionNames = net.transitionNames;
    }
    MemoryBudget budget(options.memoryLimit);
    restartProcessPeak();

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
        // What decides boundedness at once comes first: the invariants, then
        // the sums that never grow, then the tree for the places left.
        CoverabilityReport& c = report.coverability;
        std::vector<std::int64_t> byInvariants(report.start.size(), -1);
        lowerBounds(report.invariants.p, report.start, byInvariants);
        auto all = [&byInvariants] {
            return std::all_of(byInvariants.begin(), byInvariants.end(),
                               [](std::int64_t b) { return b >= 0; });
        };
        std::vector<Invariant> sums;
        if (!all()) {
            try {
                sums = nonIncreasingSums(net, report.start, options);
            } catch (const std::bad_alloc&) {
                sums.clear();
            }
        }
        const std::vector<std::ptrdiff_t> from = lowerBounds(sums, report.start, byInvariants);
        if (options.cancel && options.cancel->load()) {
            c = {};
            c.ran = true;
            c.inhibitors = net.hasInhibitors();
            c.stop = StopReason::Cancelled;
        } else if (all()) {
            c = {};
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
        // The sums a bound came from, each once, in the order found.
        for (std::size_t k = 0; k < sums.size(); ++k)
            if (std::find(from.begin(), from.end(), std::ptrdiff_t(k)) != from.end())
                c.nonIncreasing.push_back(sums[k]);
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
