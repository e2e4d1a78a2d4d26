// exploreNet: the breadth-first search with a visitor that counts, keeps the
// bounds and the arcs, and notes the first deadlocks; then the shortest
// sequences to those deadlocks and, when every marking is known, the
// components pass.

#include "petri/core/CompiledNet.h"
#include "petri/core/MemoryBudget.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/reach/ArcStore.h"
#include "petri/core/reach/Components.h"
#include "petri/core/reach/MarkingStore.h"
#include "petri/core/reach/Paths.h"
#include "petri/core/reach/Search.h"

#include <algorithm>

namespace petri {

namespace {

using reach::ArcStore;
using reach::MarkingStore;

class Recorder
{
public:
    Recorder(const MarkingStore& store, ArcStore& arcs, const MemoryBudget& budget,
             const AnalysisOptions& options, ReachabilityReport& report)
        : m_store(store), m_arcs(arcs), m_budget(budget), m_options(options), m_report(report)
    {}

    bool proceed(std::uint64_t explored)
    {
        if (m_options.cancel && m_options.cancel->load())
            return false;
        if (m_options.progress)
            m_options.progress(
                {explored, m_store.size(), m_budget.held(), AnalysisPhase::Reachability});
        return true;
    }
    bool taken(std::uint64_t, const std::int32_t* marking)
    {
        std::int64_t sum = 0;
        for (std::size_t p = 0, places = m_report.highest.size(); p < places; ++p)
            sum += marking[p];
        m_report.largestSum = std::max(m_report.largestSum, sum);
        return true;
    }
    void opened(std::size_t t) { m_report.enabledSomewhere[t] = 1; }
    // The bounds are those of the stored markings: a partial report speaks
    // only of markings it counts.
    void discovered(std::uint32_t, std::span<const CompiledNet::Change> changes,
                    const std::int32_t* counts)
    {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const auto p = std::size_t(changes[i].place);
            m_report.highest[p] = std::max(m_report.highest[p], counts[i]);
            m_report.lowest[p] = std::min(m_report.lowest[p], counts[i]);
        }
    }
    void examine(std::uint64_t, std::size_t arcs)
    {
        if (m_arcs.keeping() && !m_arcs.makeRoom(arcs, m_store.size()))
            m_arcs.drop();
    }
    void arc(std::uint64_t, std::uint32_t to, std::size_t)
    {
        if (m_arcs.keeping())
            m_arcs.add(to);
    }
    void finish(std::uint64_t id, std::size_t arcs)
    {
        if (m_arcs.keeping())
            m_arcs.endMarking(arcs);
        m_report.arcs += arcs;
        if (arcs == 0) {
            if (m_report.deadlocks < m_options.deadlockExamples)
                m_deadlocks.push_back(id);
            ++m_report.deadlocks;
        }
        m_report.explored = id + 1;
    }

    const std::vector<std::uint64_t>& deadlocks() const { return m_deadlocks; }

private:
    const MarkingStore& m_store;
    ArcStore& m_arcs;
    const MemoryBudget& m_budget;
    const AnalysisOptions& m_options;
    ReachabilityReport& m_report;
    std::vector<std::uint64_t> m_deadlocks; // the first ones, nearest first
};

// The shortest sequences to the first deadlocks, each while memory allows.
void rebuildPaths(const CompiledNet& net, const MarkingStore& store, const reach::SearchEnd& end,
                  const std::vector<std::uint64_t>& deadlocks, MemoryBudget& budget,
                  ReachabilityReport& report)
{
    auto levelOf = [&end](std::uint64_t id) {
        return std::uint64_t(std::upper_bound(end.levels.begin(), end.levels.end(), id) -
                             end.levels.begin()) -
               1;
    };
    for (const std::uint64_t id : deadlocks) {
        Deadlock found;
        found.marking.resize(net.places());
        store.unpack(store.at(id), found.marking.data());
        const std::uint64_t length = levelOf(id);
        // Held by the report from now on.
        if (!budget.allows(length * 4)) {
            found.firingsKnown = false;
        } else {
            budget.take(length * 4);
            found.firings = reach::shortestFirings(net, store, end.levels, id);
        }
        report.deadlockExamples.push_back(std::move(found));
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
    report.largestSum = 0;
    for (const std::int32_t tokens : first)
        report.largestSum += tokens;
    report.enabledSomewhere.assign(T, 0);

    MarkingStore store(compiled, first, options.stateLimit, budget);
    ArcStore arcs(budget, options.components && options.keepArcs && T <= ArcStore::MostTransitions);
    Recorder recorder(store, arcs, budget, options, report);
    reach::SearchEnd end(budget);
    try {
        reach::searchBreadthFirst(compiled, store, first, recorder, budget, end);
    } catch (const std::bad_alloc&) {
        end.stop = StopReason::MemoryLimit;
        report.memoryRefused = true;
    }
    report.stop = end.stop;
    if (end.stop == StopReason::TokenOverflow) {
        report.overflowTransition = std::int32_t(end.overflowTransition) + 1;
        report.overflowPlace = std::int32_t(end.overflowPlace) + 1;
        report.overflowMarking = end.overflowMarking;
    }
    report.markings = store.size();
    report.bytesPerMarking = store.stride();

    try {
        if (store.usable())
            rebuildPaths(compiled, store, end, recorder.deadlocks(), budget, report);
    } catch (const std::bad_alloc&) {
        report.memoryRefused = true;
    }

    if (report.stop == StopReason::Complete && options.components) {
        reach::Components c;
        try {
            c = reach::findComponents(compiled, store, arcs, budget, [&](std::uint64_t entered) {
                if (options.cancel && options.cancel->load())
                    return false;
                if (options.progress)
                    options.progress(
                        {entered, store.size(), budget.held(), AnalysisPhase::Components});
                return true;
            });
        } catch (const std::bad_alloc&) {
            c = {};
            c.end = reach::Components::End::MemoryLimit;
            report.memoryRefused = true;
        }
        report.componentsStop = c.end == reach::Components::End::Done ? StopReason::Complete
                                : c.end == reach::Components::End::Cancelled
                                    ? StopReason::Cancelled
                                    : StopReason::MemoryLimit;
        if (c.end == reach::Components::End::Done) {
            report.componentsKnown = true;
            report.components = c.count;
            report.terminalComponents = c.terminal;
            report.live = c.live;
            report.reversible = c.count == 1;
            if (c.terminal == 1) {
                report.homeMarkings = c.homeMarkings;
                report.homeExample.resize(P);
                store.unpack(store.at(c.homeFirst), report.homeExample.data());
            }
        }
    }
    report.peakBytes = budget.peak();
    return report;
}

} // namespace petri
