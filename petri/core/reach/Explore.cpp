// exploreNet: the breadth-first search, then the shortest sequences to the
// first deadlocks and, when every marking is known, reversibility by a
// backward search and, when the graph is not one component, the components.

#include "petri/core/CompiledNet.h"
#include "petri/core/MemoryBudget.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/reach/Components.h"
#include "petri/core/reach/Paths.h"
#include "petri/core/reach/Search.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>

namespace petri {

namespace {

// The shortest sequences to the first deadlocks, each while memory allows.
void rebuildPaths(const reach::Explored& explored,
                  const std::vector<std::vector<std::int32_t>>& deadlocks, MemoryBudget& budget,
                  ReachabilityReport& report)
{
    for (const std::vector<std::int32_t>& marking : deadlocks) {
        Deadlock found;
        found.marking = marking;
        const std::uint8_t* slot = explored.find(marking.data());
        const std::uint64_t length = slot ? explored.layout.level(slot) : 0;
        // Held by the report from now on.
        if (!budget.allows(length * 4)) {
            found.firingsKnown = false;
        } else {
            budget.take(length * 4);
            found.firings = reach::shortestFirings(explored, marking);
        }
        report.deadlockExamples.push_back(std::move(found));
    }
}

StopReason stopOf(reach::PassEnd end)
{
    return end == reach::PassEnd::Done        ? StopReason::Complete
           : end == reach::PassEnd::Cancelled ? StopReason::Cancelled
                                              : StopReason::MemoryLimit;
}

void findComponents(reach::Explored& explored, const std::vector<std::int32_t>& start,
                    MemoryBudget& budget, const AnalysisOptions& options,
                    ReachabilityReport& report)
{
    const reach::Proceed proceed = [&](std::uint64_t done) {
        if (options.cancel && options.cancel->load())
            return false;
        if (options.progress)
            options.progress({done, report.markings, budget.held(), AnalysisPhase::Components});
        return true;
    };
    reach::PassThreads threads;
    threads.threads = options.threads;
    const reach::Reversal reversal = reach::findReversible(explored, budget, proceed, threads);
    report.componentsStop = stopOf(reversal.end);
    if (reversal.end != reach::PassEnd::Done)
        return;
    if (reversal.reversible) {
        // One component: every transition open somewhere opens again from anywhere.
        report.componentsKnown = true;
        report.components = report.terminalComponents = 1;
        report.live = report.enabledSomewhere;
        report.reversible = true;
        report.homeMarkings = report.markings;
        report.homeExample = start;
        return;
    }
    const reach::Components c = reach::findComponents(explored, budget, proceed);
    report.componentsStop = stopOf(c.end);
    if (c.end != reach::PassEnd::Done)
        return;
    report.componentsKnown = true;
    report.components = c.count;
    report.terminalComponents = c.terminal;
    report.live = c.live;
    report.reversible = false;
    if (c.terminal == 1) {
        report.homeMarkings = c.homeMarkings;
        report.homeExample = c.homeExample;
    }
}

} // namespace

ReachabilityReport exploreNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                              const AnalysisOptions& options, MemoryBudget* shared)
{
    ReachabilityReport report;
    MemoryBudget own(options.memoryLimit);
    MemoryBudget& budget = shared ? *shared : own;
    const CompiledNet compiled(net);
    const std::size_t P = compiled.places(), T = compiled.transitions();
    std::vector<std::int32_t> first(P, 0);
    std::copy_n(start.begin(), std::min(start.size(), P), first.begin());

    report.ran = true;
    report.stateLimit = options.stateLimit;
    report.memoryLimit = options.memoryLimit;
    report.lowest = first;
    report.highest = first;
    report.enabledSomewhere.assign(T, 0);

    reach::Explored explored(compiled, first, budget);
    reach::SearchSettings settings;
    settings.stateLimit = options.stateLimit;
    settings.threads = options.threads;
    settings.deadlockExamples = options.deadlockExamples;
    settings.cancel = options.cancel;
    settings.progress = options.progress;
    const reach::SearchResult r =
        reach::searchBreadthFirst(explored, first, settings, reach::SearchGoal{}, budget);
    report.stop = r.stop;
    report.memoryRefused = r.refused;
    report.threads = r.threads;
    if (r.stop == StopReason::TokenOverflow) {
        report.overflowTransition = std::int32_t(r.overflowTransition) + 1;
        report.overflowPlace = std::int32_t(r.overflowPlace) + 1;
        report.overflowMarking = r.overflowMarking;
    }
    report.markings = r.markings;
    report.explored = r.explored;
    report.arcs = r.arcs;
    report.deadlocks = r.deadlocks;
    report.lowest = r.lowest.empty() ? first : r.lowest;
    report.highest = r.highest.empty() ? first : r.highest;
    report.largestSum = r.largestSum;
    if (!r.enabledSomewhere.empty())
        report.enabledSomewhere = r.enabledSomewhere;
    report.bytesPerMarking = explored.layout.keyBytes();

    try {
        if (r.usable)
            rebuildPaths(explored, r.deadlockExamples, budget, report);
    } catch (const std::bad_alloc&) {
        report.memoryRefused = true;
    }

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // What the search's threads freed stays in their own arenas, where the
    // passes below, on this thread, do not reuse it: given back first, it is
    // not counted twice in the process's peak (Peterson-PT-3: 351 -> 314 MiB).
    // Not under a sanitizer, which has its own allocator: there this first
    // call into glibc's sets it up, and two analyses setting it up at once
    // leave it inconsistent, which glibc finds when their threads end.
    malloc_trim(0);
#endif
    if (report.stop == StopReason::Complete && options.components && r.usable) {
        try {
            findComponents(explored, first, budget, options, report);
        } catch (const std::bad_alloc&) {
            report.componentsKnown = false;
            report.componentsStop = StopReason::MemoryLimit;
            report.memoryRefused = true;
        }
    }
    report.peakBytes = budget.peak();
    return report;
}

} // namespace petri
