// Random small nets: the packed breadth-first explorer and the plain
// depth-first one of the tests agree on the markings, arcs, deadlocks,
// bounds and liveness, and every P-invariant holds in every reachable marking.
// When the exploration stops, the coverability tree agrees with the plain
// textbook one, and no bound a P-invariant gives is below a count reached.

#include "FuzzInput.h"
#include "petri/core/NetAnalysis.h"
#include "tests/support/SimpleCoverability.h"
#include "tests/support/SimpleExplorer.h"

#include <cstddef>
#include <cstdint>

namespace {

// Bytes are used in a fixed order: the two sizes, an in/out pair for each matrix entry, then one
// byte per place. As missing bytes read as 0, every input gives a net; an empty one gives one
// place and one transition with no arcs and a count of 0.
petri::NetDescription netFrom(fuzzing::Bytes& bytes)
{
    petri::NetDescription d;
    d.PosCount = 1 + bytes.next() % 5;
    d.PerCount = 1 + bytes.next() % 5;
    const auto entries = std::size_t(d.PosCount * d.PerCount);
    for (std::size_t i = 0; i < entries; ++i) {
        // Separate declarators are evaluated left to right, so in always takes the earlier byte.
        const std::uint8_t in = bytes.next(), out = bytes.next();
        // Mostly no arc; small weights; inhibitor thresholds 1 to 3.
        d.InArcs.push_back(in < 128 ? 0 : in < 224 ? 1 + in % 2 : -(1 + in % 3));
        d.OutArcs.push_back(out < 140 ? 0 : 1 + out % 3);
    }
    for (int p = 0; p < d.PosCount; ++p) {
        const std::uint8_t m = bytes.next();
        // Bytes from 240 up give a negative count, 240 being -1 and 241 being -2; the others give
        // 0 to 4.
        d.Marks.push_back(m >= 240 ? -(1 + m % 2) : m % 5);
    }
    return d;
}

} // namespace

// Runs the plain explorer and the analyser on the same net and compares their results. A failed
// check aborts the process, which the fuzzer reports together with the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::Bytes bytes(data, size);
    const petri::NetDescription d = netFrom(bytes);
    testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 300);
    const petri::AnalysisNet net = petri::AnalysisNet::fromModel(petri::DmManager(d));
    petri::AnalysisOptions options;
    // The same limit as the plain explorer's above, so that both are expected to finish or stop on
    // the same nets.
    options.stateLimit = 300;
    options.coverabilityNodeLimit = 2000;
    const petri::NetReport report = petri::analyseNet(net, d.Marks, true, options);
    const petri::ReachabilityReport& r = report.reachability;

    if (g.overflow || g.capped) {
        // If the plain explorer only hit its cap, the analyser must not have finished either;
        // after an overflow either outcome passes.
        fuzzing::require(!r.complete() || g.overflow, "finished where the plain explorer did not");
    } else {
        testing_support::judge(d, d.Marks, g);
        fuzzing::require(r.complete(), "stopped where the plain explorer finished");
        fuzzing::require(r.markings == g.markings.size(), "marking count");
        fuzzing::require(r.arcs == g.arcs, "arc count");
        fuzzing::require(r.deadlocks == g.deadlocks.size(), "deadlock count");
        fuzzing::require(r.highest == g.highest && r.lowest == g.lowest, "bounds");
        fuzzing::require(r.enabledSomewhere == g.enabledSomewhere, "dead transitions");
        fuzzing::require(r.live == g.live, "liveness");
        fuzzing::require(r.reversible == g.reversible, "reversibility");
        fuzzing::require(r.homeMarkings == g.homeMarkings, "home markings");
        // An example must be a deadlock the plain explorer also found, and its firing sequence
        // must be as long as the distance recorded there. The distance is looked up only once the
        // marking is known to be in the set.
        for (const petri::Deadlock& deadlock : r.deadlockExamples)
            fuzzing::require(g.deadlocks.count(deadlock.marking) &&
                                 deadlock.firings.size() == g.distance[deadlock.marking],
                             "deadlock sequence");
    }
    // Also checked when the exploration was capped, since an invariant has to hold in each marking
    // reached so far. With weights 1 and 2, the marking (3, 1) gives 3 + 2 = 5, which must equal
    // the constant.
    if (!g.overflow && report.invariants.pStatus == petri::InvariantStatus::Found)
        for (const petri::Invariant& y : report.invariants.p)
            for (const auto& m : g.markings) {
                std::int64_t sum = 0;
                for (std::size_t p = 0; p < m.size(); ++p)
                    sum += y.weights[p] * m[p];
                fuzzing::require(sum == y.constant, "P-invariant broken");
            }
    const petri::CoverabilityReport& c = report.coverability;
    if (c.ran) {
        // A negative bound passes as no bound at all. The highest counts of a partial exploration
        // are still reached counts, so a valid bound cannot lie below them.
        for (std::size_t p = 0; p < c.invariantBound.size(); ++p)
            fuzzing::require(c.invariantBound[p] < 0 || c.invariantBound[p] >= g.highest[p],
                             "an invariant's bound below a reached count");
        // Compared only when the tree is complete, the net has no inhibitors and the result did
        // not come from invariants. The plain tree gets the same limit of 2000 nodes, and is
        // ignored if it was capped.
        if (c.complete && !c.inhibitors && !c.byInvariants) {
            const testing_support::SimpleCover oracle = testing_support::coverSimply(d, 2000);
            if (!oracle.capped) {
                fuzzing::require(c.unbounded == oracle.omega, "omega places");
                // Finite bounds must match exactly; omega places are skipped, having been compared
                // in the line above.
                for (std::size_t p = 0; p < oracle.omega.size(); ++p)
                    fuzzing::require(oracle.omega[p] || c.bounds[p] == oracle.most[p],
                                     "coverability bound");
            }
        }
    }
    // The texts are discarded: the calls are here so that a crash while formatting any report also
    // stops the fuzzer.
    petri::formatReportText(report);
    petri::formatReportJson(report);
    return 0;
}
