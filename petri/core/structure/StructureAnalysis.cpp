// The order of the structure questions: the cheap ones first, so that a
// cancel or a limit in the siphon search still leaves the classes and the
// matrices; the explanations last, since they use everything before them.

#include "petri/core/structure/StructureParts.h"

#include <algorithm>

namespace petri {

// Dead transitions come from a finished exploration alone: in a partial one, a transition not yet
// seen open may still open in a marking further on. When nothing ran, the facts stay empty and
// deadKnown false.
ExplorationFacts factsFromReachability(const ReachabilityReport& reachability)
{
    ExplorationFacts f;
    if (!reachability.ran)
        return f;
    for (const Deadlock& d : reachability.deadlockExamples)
        f.deadlocks.push_back(d.marking);
    f.deadlockCount = reachability.deadlocks;
    f.deadKnown = reachability.complete();
    if (f.deadKnown)
        for (std::size_t t = 0; t < reachability.enabledSomewhere.size(); ++t)
            if (!reachability.enabledSomewhere[t])
                f.deadTransitions.push_back(std::int32_t(t));
    return f;
}

StructureReport analyseStructure(const StructureNet& net, const std::vector<std::int32_t>& start,
                                 bool startIsInitial, const StructureOptions& options,
                                 const ExplorationFacts* facts)
{
    using namespace structure;
    StructureReport report;
    report.net = net;
    // Later steps index the start by place, so it gets exactly one entry per place: with 4 places
    // a start of {1, 2} becomes {1, 2, 0, 0}, and entries past the last place are dropped.
    report.start.assign(std::size_t(net.places), 0);
    std::copy_n(start.begin(), std::min(start.size(), report.start.size()), report.start.begin());
    report.startIsInitial = startIsInitial;
    auto cancelled = [&] { return options.cancel && options.cancel->load(); };
    auto tell = [&](StructurePhase phase, std::uint64_t found, std::uint64_t nodes,
                    std::uint64_t bytes) {
        if (options.progress)
            options.progress({phase, found, nodes, bytes});
    };
    SolverLimits solver;
    solver.time = options.solverTime;
    solver.memoryLimit = options.memoryLimit;
    solver.cancel = options.cancel;

    tell(StructurePhase::Classes, 0, 0, 0);
    report.classes = classifyArcs(net);
    // StructureReport::answer indexes classes by the NetClass value, so these two must land at 7
    // and 8, in this order. That is why an undecided answer is pushed even when the linear
    // programs are off.
    for (const NetClass c : {NetClass::Conservative, NetClass::Consistent}) {
        ClassAnswer undecided;
        undecided.netClass = c;
        undecided.reason.kind = ClassReasonKind::Undecided;
        report.classes.push_back(!options.linearPrograms       ? undecided
                                 : c == NetClass::Conservative ? checkConservative(net, solver)
                                                               : checkConsistent(net, solver));
    }

    EnumerationLimits limits;
    limits.count = options.setLimit;
    limits.memory = options.memoryLimit;
    limits.time = options.enumerationTime;
    limits.cancel = options.cancel;
    for (const SetKind kind : {SetKind::Siphon, SetKind::Trap}) {
        if (cancelled() || !options.sets)
            break;
        const StructurePhase phase =
            kind == SetKind::Siphon ? StructurePhase::Siphons : StructurePhase::Traps;
        tell(phase, 0, 0, 0);
        // The callback holds this round's phase by reference, so it is set anew for each kind and
        // must not be called after the round ends.
        limits.progress = [&](std::uint64_t found, std::uint64_t nodes, std::uint64_t bytes) {
            tell(phase, found, nodes, bytes);
        };
        (kind == SetKind::Siphon ? report.siphons : report.traps) =
            enumerateMinimalSets(net, kind, report.start, limits);
    }
    // The largest trap is computed inside each siphon, not looked up among the minimal traps, so a
    // trap search that stopped early does no harm. Traps are closed under union, so if any trap
    // inside is marked, the largest one is. For siphon {0, 2} with largest trap {2} and start {1,
    // 0, 0}, the siphon is marked but markedTrap stays empty.
    for (PlaceSet& s : report.siphons.sets) {
        std::vector<char> inside(std::size_t(net.places), 0);
        for (std::int32_t p : s.places)
            inside[std::size_t(p)] = 1;
        std::vector<std::int32_t> trap = largestSetIn(net, SetKind::Trap, inside);
        if (marks(trap, report.start))
            s.markedTrap = std::move(trap);
    }
    // Judged only after the loop above has filled markedTrap; with no siphon search the status
    // stays Undecided.
    if (report.siphons.ran)
        report.siphonTrap = judgeSiphonTrap(report);

    if (!cancelled() && options.linearPrograms) {
        tell(StructurePhase::LinearPrograms, 0, 0, 0);
        report.boundedness = checkBoundedness(net, report.start, solver);
        const auto began = std::chrono::steady_clock::now();
        report.opensComplete = true;
        for (int t = 0; t < net.transitions; ++t) {
            // Tested between transitions, so the last one begun may run past equationTime. After a
            // break, opens covers only the first transitions, still indexed by transition.
            if (cancelled() || std::chrono::steady_clock::now() - began >= options.equationTime) {
                report.opensComplete = false;
                break;
            }
            report.opens.push_back(stateEquationOpens(net, report.start, t, solver));
        }
    }

    // A cancel before this point leaves factsGiven false even though facts were passed.
    if (facts && !cancelled()) {
        tell(StructurePhase::Behaviour, 0, 0, 0);
        report.factsGiven = true;
        report.deadlockCount = facts->deadlockCount;
        for (const auto& m : facts->deadlocks) {
            std::vector<std::int32_t> marking(std::size_t(net.places), 0);
            std::copy_n(m.begin(), std::min(m.size(), marking.size()), marking.begin());
            // The explanation reads the report built so far, so the siphons must already be in it.
            report.deadlocks.push_back(explainDeadlock(report, marking));
        }
        report.deadKnown = facts->deadKnown;
        for (std::int32_t t : facts->deadTransitions)
            if (t >= 0 && t < net.transitions)
                report.dead.push_back(explainDead(report, t));
    }
    report.cancelled = cancelled();
    return report;
}

StructureReport analyseStructure(const AnalysisNet& net, const NetReport& report,
                                 const StructureOptions& options)
{
    // Passing no facts keeps factsGiven false, which tells "nothing was explored" from "explored,
    // no deadlock found".
    if (!report.reachability.ran)
        return analyseStructure(fromAnalysisNet(net), report.start, report.startIsInitial, options);
    const ExplorationFacts facts = factsFromReachability(report.reachability);
    return analyseStructure(fromAnalysisNet(net), report.start, report.startIsInitial, options,
                            &facts);
}

} // namespace petri
