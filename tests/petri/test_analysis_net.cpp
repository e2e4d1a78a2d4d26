// The analysis net of a model read from PNML against the net of the same
// description: every example and random nets are exported, read back as a
// model and analysed; arcs, marking and every figure of the report agree.
// A model's own arcs (an ordinary arc beside an inhibitor, which no
// description holds) are worked out by hand.

#include "analysis_nets.h"

#include "petri/core/NetAnalysis.h"
#include "petri/core/Pnml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using analysis_nets::example;
using analysis_nets::randomNet;

// Gives the net as it comes back after being written to PNML and read again. The checks are EXPECT
// because gtest's ASSERT can only return from a void function, so a failed write or read is
// recorded with its error text and the conversion still runs on what was read.
petri::AnalysisNet throughPnml(const petri::NetDescription& d)
{
    const petri::PnmlWriteResult written = petri::writePnml(d, "n");
    EXPECT_TRUE(written.ok()) << written.error;
    petri::PnmlNetResult read = petri::readPnmlNet(written.xml, petri::PnmlAnalysisLimits);
    EXPECT_TRUE(read.ok()) << read.error;
    return petri::analysisNetOf(std::move(read.net));
}

// The net as the description's matrices say, entry by entry.
void expectSameArcs(const petri::AnalysisNet& net, const petri::NetDescription& d)
{
    // Both sizes must match before the loops, since the indices below are built from the
    // description's counts. A mismatch leaves this helper only; the caller goes on.
    ASSERT_EQ(net.places, d.PosCount);
    ASSERT_EQ(net.transitions, d.PerCount);
    for (int t = 0; t < d.PerCount; ++t)
        for (int p = 0; p < d.PosCount; ++p) {
            // One row per transition: with 3 places, transition 1 and place 2 land on entry 1 * 3
            // + 2 = 5.
            const std::size_t at = std::size_t(t * d.PosCount + p);
            EXPECT_EQ(net.inArc(t, p), d.InArcs[at]) << "t" << t << " p" << p;
            // A negative output entry counts as no arc, so -2 in the matrix must read as 0 in the
            // net. Input entries above are compared with their sign, as a negative one is an
            // inhibitor.
            EXPECT_EQ(net.outArc(t, p), std::max(d.OutArcs[at], 0)) << "t" << t << " p" << p;
        }
}

// Lists are compared position by position, so both analyses must find the same things in the same
// order. Each list's size is asserted before its loop, which keeps the index inside both; a
// mismatch there skips the figures after it.
void expectSameReport(const petri::NetReport& a, const petri::NetReport& b)
{
    const petri::ReachabilityReport &x = a.reachability, &y = b.reachability;
    EXPECT_EQ(x.stop, y.stop);
    EXPECT_EQ(x.markings, y.markings);
    EXPECT_EQ(x.arcs, y.arcs);
    EXPECT_EQ(x.deadlocks, y.deadlocks);
    ASSERT_EQ(x.deadlockExamples.size(), y.deadlockExamples.size());
    for (std::size_t i = 0; i < x.deadlockExamples.size(); ++i) {
        EXPECT_EQ(x.deadlockExamples[i].marking, y.deadlockExamples[i].marking);
        EXPECT_EQ(x.deadlockExamples[i].firings, y.deadlockExamples[i].firings);
    }
    EXPECT_EQ(x.lowest, y.lowest);
    EXPECT_EQ(x.highest, y.highest);
    EXPECT_EQ(x.enabledSomewhere, y.enabledSomewhere);
    EXPECT_EQ(x.componentsKnown, y.componentsKnown);
    EXPECT_EQ(x.live, y.live);
    EXPECT_EQ(x.components, y.components);
    EXPECT_EQ(x.reversible, y.reversible);
    EXPECT_EQ(x.homeMarkings, y.homeMarkings);
    EXPECT_EQ(x.homeExample, y.homeExample);
    EXPECT_EQ(a.coverability.ran, b.coverability.ran);
    EXPECT_EQ(a.coverability.unbounded, b.coverability.unbounded);
    EXPECT_EQ(a.coverability.bounds, b.coverability.bounds);
    ASSERT_EQ(a.invariants.p.size(), b.invariants.p.size());
    for (std::size_t i = 0; i < a.invariants.p.size(); ++i)
        EXPECT_EQ(a.invariants.p[i].weights, b.invariants.p[i].weights);
    ASSERT_EQ(a.invariants.t.size(), b.invariants.t.size());
    for (std::size_t i = 0; i < a.invariants.t.size(); ++i)
        EXPECT_EQ(a.invariants.t[i].weights, b.invariants.t[i].weights);
}

// Builds the net along both routes and holds each against the matrices before comparing the
// reports, so a wrong arc shows up as such and not only as a differing figure.
void expectSameNet(const petri::NetDescription& d)
{
    const petri::AnalysisNet model = throughPnml(d);
    const petri::AnalysisNet own = petri::AnalysisNet::fromDescription(d);
    expectSameArcs(model, d);
    expectSameArcs(own, d);
    EXPECT_EQ(model.marks, d.Marks);
    EXPECT_TRUE(model.named);
    EXPECT_FALSE(own.named);
    ASSERT_EQ(own.placeNames.size(), std::size_t(d.PosCount));
    // A net without places has no last name, and back() on an empty vector is undefined. The
    // numbering starts at 1: with 3 places the last is P3.
    if (d.PosCount > 0) {
        EXPECT_EQ(own.placeNames.back(), "P" + std::to_string(d.PosCount));
    }
    petri::AnalysisOptions options;
    // Bounds the exploration of nets with very many markings. Both runs get the same limit, so
    // they must agree on where they stop too.
    options.stateLimit = 20000;
    // Both runs start from the description's marks, so a marking misread from PNML is caught only
    // by the comparison of marks above.
    expectSameReport(petri::analyseNet(model, d.Marks, true, options),
                     petri::analyseNet(own, d.Marks, true, options));
}

TEST(AnalysisNetOfAModel, EveryExampleAsItsDescription)
{
    for (const char* name : {"sample.dbr", "deadlock.dbr", "endless.dbr", "inhibitor.dbr",
                             "mutex.dbr", "producer.dbr"}) {
        SCOPED_TRACE(name);
        expectSameNet(example(name));
    }
}

TEST(AnalysisNetOfAModel, RandomNetsAsTheirDescriptions)
{
    // The seed is fixed and one generator serves all rounds, so a round number in a failure names
    // the same net on each run, but that net depends on the draws of the rounds before it.
    testing_support::SplitMix random(2509);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A model's marking is never negative.
        expectSameNet(randomNet(random, true, false));
    }
}

// open while p holds at least 1 token and fewer than 3; each firing moves one to q.
TEST(AnalysisNetOfAModel, AnOrdinaryArcBesideAnInhibitor)
{
    // The arc from p to t has no inscription and so weighs 1, and q has no initial marking and so
    // starts empty; only p's tokens vary.
    const auto file = [](int tokens) {
        return "<?xml version=\"1.0\"?><pnml xmlns=\"http://www.pnml.org/version-2009/grammar/"
               "pnml\"><net id=\"n\" type=\"http://www.pnml.org/version-2009/grammar/ptnet\">"
               "<page id=\"g\"><place id=\"p\"><initialMarking><text>" +
               std::to_string(tokens) +
               "</text></initialMarking></place><place id=\"q\"/><transition id=\"t\"/>"
               "<arc id=\"in\" source=\"p\" target=\"t\"/><arc id=\"h\" source=\"p\" "
               "target=\"t\"><inscription><text>3</text></inscription><type "
               "value=\"inhibitor\"/></arc><arc id=\"out\" source=\"t\" target=\"q\"/>"
               "</page></net></pnml>";
    };
    // With 3 tokens the inhibitor blocks t at once: one marking, already dead. With 2 the net goes
    // (2,0), (1,1), (0,2) and stops for want of a token: three markings. With 0 it cannot start.
    const struct
    {
        int tokens;
        std::uint64_t markings;
        std::vector<std::int32_t> deadlock;
    } cases[] = {{3, 1, {3, 0}}, {2, 3, {0, 2}}, {0, 1, {0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tokens);
        petri::PnmlNetResult read = petri::readPnmlNet(file(c.tokens), petri::PnmlAnalysisLimits);
        ASSERT_TRUE(read.ok()) << read.error;
        const petri::AnalysisNet net = petri::analysisNetOf(std::move(read.net));
        // The file has three arcs, but the two from p to t share one entry, which carries both the
        // weight 1 and the inhibitor as -3. The other entry is the arc to q.
        ASSERT_EQ(net.arcs.size(), 2u);
        EXPECT_EQ(net.arcs[0].in, 1);
        EXPECT_EQ(net.arcs[0].inhibitor, -3);
        // Starts from the marks read out of the file, so the expected counts also check the
        // initial marking.
        const petri::NetReport report = petri::analyseNet(net, net.marks, true, {});
        ASSERT_TRUE(report.reachability.complete());
        EXPECT_EQ(report.reachability.markings, c.markings);
        ASSERT_EQ(report.reachability.deadlockExamples.size(), 1u);
        EXPECT_EQ(report.reachability.deadlockExamples[0].marking, c.deadlock);
        // Karp-Miller does not hold with an inhibitor arc, and says so.
        EXPECT_FALSE(report.coverability.ran && !report.coverability.inhibitors);
    }
}

} // namespace
