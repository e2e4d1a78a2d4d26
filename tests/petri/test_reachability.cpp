// The breadth-first exploration against closed forms, hand-worked examples
// and a second explorer written differently (support/SimpleExplorer.h).

#include "analysis_nets.h"
#include "support/SimpleExplorer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <set>

namespace {

using namespace analysis_nets;
using petri::StopReason;

std::uint64_t choose(std::uint64_t n, std::uint64_t k)
{
    std::uint64_t r = 1;
    for (std::uint64_t i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

petri::ReachabilityReport explore(const petri::NetDescription& d,
                                  petri::AnalysisOptions options = {})
{
    return petri::exploreNet(analysable(d), d.Marks, options);
}

// Every listed deadlock is reached by its firing sequence on the panel's model.
void expectSequenceLeadsThere(const petri::NetDescription& d, const petri::Deadlock& deadlock)
{
    petri::DmManager net(d);
    for (std::int32_t t : deadlock.firings) {
        ASSERT_GE(t, 1);
        ASSERT_TRUE(net.IsOpen(t - 1)) << "transition " << t << " is closed on the way";
        net.RunPer(t - 1);
    }
    std::vector<std::int32_t> reached;
    for (const auto& pos : net.Poses)
        reached.push_back(pos.Tokens);
    EXPECT_EQ(reached, deadlock.marking);
    for (int t = 0; t < net.PerCount; ++t)
        EXPECT_FALSE(net.IsOpen(t));
}

struct RingCase
{
    const char* name;
    int n, k;
};

class Ring : public testing::TestWithParam<RingCase>
{};

TEST_P(Ring, MatchesTheClosedForms)
{
    const auto [name, n, k] = GetParam();
    const petri::NetDescription d = read(ring(n, k));
    const petri::ReachabilityReport r = explore(d);
    ASSERT_EQ(r.stop, StopReason::Complete);
    EXPECT_EQ(r.markings, choose(std::uint64_t(n + k - 1), std::uint64_t(k)));
    // Place i is non-empty in C(n+k-2, k-1) markings, and then transition i is open.
    EXPECT_EQ(r.arcs, std::uint64_t(n) * choose(std::uint64_t(n + k - 2), std::uint64_t(k - 1)));
    EXPECT_EQ(r.deadlocks, 0u);
    for (int p = 0; p < n; ++p) {
        EXPECT_EQ(r.highest[std::size_t(p)], k);
        EXPECT_EQ(r.lowest[std::size_t(p)], n == 1 ? k : 0);
    }
    ASSERT_TRUE(r.componentsKnown);
    EXPECT_EQ(r.components, 1u);
    EXPECT_TRUE(r.reversible);
    EXPECT_EQ(r.homeMarkings, r.markings);
    EXPECT_EQ(r.live, std::vector<char>(std::size_t(n), 1));
}

INSTANTIATE_TEST_SUITE_P(
    Closed, Ring,
    testing::Values(RingCase{"one_place_self_loop", 1, 5}, RingCase{"two_places_wide", 2, 300},
                    RingCase{"three_places", 3, 4}, RingCase{"five_places", 5, 10},
                    RingCase{"eight_places", 8, 6}, RingCase{"ten_places", 10, 10},
                    RingCase{"counts_past_two_bytes", 2, 70000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Examples, MutexHasThreeMarkingsAndIsLiveAndReversible)
{
    const petri::NetDescription d = example("mutex.dbr");
    const petri::ReachabilityReport r = explore(d);
    ASSERT_TRUE(r.complete());
    EXPECT_EQ(r.markings, 3u);
    EXPECT_EQ(r.arcs, 4u);
    EXPECT_EQ(r.deadlocks, 0u);
    EXPECT_EQ(r.highest, (std::vector<std::int32_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(r.live, std::vector<char>(4, 1));
    EXPECT_TRUE(r.reversible);
    EXPECT_EQ(r.homeMarkings, 3u);
}

// Items a (P1), in the buffer b (P2, at most 2), consumer busy c, used d:
// a+b+c+d = 6 gives 18 markings with c = 0 and 15 with c = 1; the one
// deadlock has everything used, after 6 rounds of three firings.
TEST(Examples, ProducerCountsWorkedByHand)
{
    const petri::NetDescription d = example("producer.dbr");
    const petri::ReachabilityReport r = explore(d);
    ASSERT_TRUE(r.complete());
    EXPECT_EQ(r.markings, 33u);
    EXPECT_EQ(r.arcs, 46u);
    ASSERT_EQ(r.deadlocks, 1u);
    ASSERT_EQ(r.deadlockExamples.size(), 1u);
    EXPECT_EQ(r.deadlockExamples[0].marking, (std::vector<std::int32_t>{0, 0, 2, 1, 0, 6}));
    EXPECT_EQ(r.deadlockExamples[0].firings.size(), 18u);
    expectSequenceLeadsThere(d, r.deadlockExamples[0]);
    EXPECT_EQ(r.highest, (std::vector<std::int32_t>{6, 2, 2, 1, 1, 6}));
    EXPECT_EQ(r.enabledSomewhere, std::vector<char>(3, 1));
    EXPECT_EQ(r.live, std::vector<char>(3, 0));
    EXPECT_FALSE(r.reversible);
    EXPECT_EQ(r.homeMarkings, 1u);
    EXPECT_EQ(r.homeExample, (std::vector<std::int32_t>{0, 0, 2, 1, 0, 6}));
}

// The start's token goes to A or to B, which then pass it between them: the
// home markings are those two, one firing away each, and the example is the
// least of them, (0, 0, 1).
TEST(Examples, HomeExampleIsTheNearestThenTheLeast)
{
    const petri::NetDescription d{3,
                                  4,
                                  {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
                                  {0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0},
                                  {1, 0, 0}};
    const petri::ReachabilityReport r = explore(d);
    ASSERT_TRUE(r.complete());
    EXPECT_EQ(r.markings, 3u);
    EXPECT_FALSE(r.reversible);
    EXPECT_EQ(r.homeMarkings, 2u);
    EXPECT_EQ(r.homeExample, (std::vector<std::int32_t>{0, 0, 1}));
    EXPECT_EQ(r.live, (std::vector<char>{0, 0, 1, 1}));
}

// Transition 2 empties place 1 into place 3; only then the inhibitor lets
// transition 1 move place 2 into place 4, until place 4 holds 3.
TEST(Examples, InhibitorWaitsForAnEmptyPlace)
{
    const petri::NetDescription d = example("inhibitor.dbr");
    const petri::ReachabilityReport r = explore(d);
    ASSERT_TRUE(r.complete());
    EXPECT_EQ(r.markings, 7u);
    EXPECT_EQ(r.arcs, 6u);
    ASSERT_EQ(r.deadlockExamples.size(), 1u);
    EXPECT_EQ(r.deadlockExamples[0].marking, (std::vector<std::int32_t>{0, 1, 3, 3}));
    EXPECT_EQ(r.deadlockExamples[0].firings, (std::vector<std::int32_t>{2, 2, 2, 1, 1, 1}));
}

// The sweeps of the sample end in 0, 0, 1, 54, 0 with nothing open.
TEST(Examples, SampleReachesTheDeadlockTheSweepsEndIn)
{
    const petri::NetDescription d = example("sample.dbr");
    const petri::ReachabilityReport r = explore(d);
    ASSERT_TRUE(r.complete());
    testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 100000);
    ASSERT_FALSE(g.capped);
    EXPECT_EQ(r.markings, g.markings.size());
    EXPECT_EQ(r.deadlocks, g.deadlocks.size());
    EXPECT_TRUE(g.deadlocks.count({0, 0, 1, 54, 0}));
    for (const petri::Deadlock& deadlock : r.deadlockExamples)
        expectSequenceLeadsThere(d, deadlock);
}

// Place 7 counts finished rounds, so the graph is infinite; the deadlock of
// both sides holding one resource is two firings away.
TEST(Examples, DeadlockFoundBeforeTheLimit)
{
    const petri::NetDescription d = example("deadlock.dbr");
    petri::AnalysisOptions options;
    options.stateLimit = 2000;
    const petri::ReachabilityReport r = explore(d, options);
    EXPECT_EQ(r.stop, StopReason::StateLimit);
    EXPECT_EQ(r.markings, 2000u);
    EXPECT_LT(r.explored, r.markings);
    ASSERT_GE(r.deadlockExamples.size(), 1u);
    EXPECT_EQ(r.deadlockExamples[0].marking, (std::vector<std::int32_t>{0, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(r.deadlockExamples[0].firings.size(), 2u);
    for (const petri::Deadlock& deadlock : r.deadlockExamples)
        expectSequenceLeadsThere(d, deadlock);
    EXPECT_FALSE(r.componentsKnown);
}

TEST(Textbook, PhilosophersAndProducerConsumer)
{
    // Independent sets of a cycle of 4: the Lucas number 7.
    const petri::ReachabilityReport dining = explore(read(philosophers(4)));
    ASSERT_TRUE(dining.complete());
    EXPECT_EQ(dining.markings, 7u);
    EXPECT_EQ(dining.deadlocks, 0u);
    EXPECT_TRUE(dining.reversible);
    EXPECT_EQ(dining.live, std::vector<char>(8, 1));

    const petri::ReachabilityReport buffer = explore(read(producerConsumer(40)));
    ASSERT_TRUE(buffer.complete());
    EXPECT_EQ(buffer.markings, 4u * 41u);
    EXPECT_EQ(buffer.highest[3], 40);
    EXPECT_TRUE(buffer.reversible);
}

// Same count, arcs, deadlocks, bounds, dead and live transitions,
// reversibility and home markings as the definitions give.
TEST(AgainstSimpleExplorer, RandomSmallNets)
{
    testing_support::SplitMix random(16);
    int compared = 0;
    for (int round = 0; round < 600; ++round) {
        const petri::NetDescription d = randomNet(random);
        testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 400);
        if (g.capped || g.overflow)
            continue;
        testing_support::judge(d, d.Marks, g);
        ++compared;
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::ReachabilityReport r = explore(d);
        ASSERT_TRUE(r.complete()) << "stopped (" << int(r.stop) << ") at " << r.markings << " of "
                                  << g.markings.size();
        EXPECT_EQ(r.markings, g.markings.size());
        EXPECT_EQ(r.arcs, g.arcs);
        EXPECT_EQ(r.deadlocks, g.deadlocks.size());
        EXPECT_EQ(r.highest, g.highest);
        EXPECT_EQ(r.lowest, g.lowest);
        EXPECT_EQ(r.enabledSomewhere, g.enabledSomewhere);
        ASSERT_TRUE(r.componentsKnown);
        EXPECT_EQ(r.live, g.live);
        EXPECT_EQ(r.reversible, g.reversible);
        EXPECT_EQ(r.homeMarkings, g.homeMarkings);
        petri::AnalysisOptions firingAgain;
        firingAgain.keepArcs = false;
        const petri::ReachabilityReport again = explore(d, firingAgain);
        EXPECT_EQ(again.live, g.live);
        EXPECT_EQ(again.reversible, g.reversible);
        EXPECT_EQ(again.homeMarkings, g.homeMarkings);
        EXPECT_EQ(again.components, r.components);
        if (g.homeMarkings > 0) {
            EXPECT_EQ(r.homeExample, g.homeExample);
        }
        std::uint64_t previous = 0;
        for (const petri::Deadlock& deadlock : r.deadlockExamples) {
            EXPECT_TRUE(g.deadlocks.count(deadlock.marking));
            EXPECT_EQ(deadlock.firings.size(), g.distance[deadlock.marking]);
            EXPECT_GE(deadlock.firings.size(), previous); // the nearest come first
            previous = deadlock.firings.size();
            expectSequenceLeadsThere(d, deadlock);
        }
    }
    EXPECT_GT(compared, 300);
}

// Stopped early, what it reports is still true: markings and deadlocks exist,
// counts seen are lower bounds.
TEST(AgainstSimpleExplorer, WhatALimitLeavesIsTrue)
{
    testing_support::SplitMix random(1616);
    int stopped = 0;
    for (int round = 0; round < 2000; ++round) {
        const petri::NetDescription d = randomNet(random);
        const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 1000);
        if (g.capped || g.overflow || g.markings.size() < 8)
            continue;
        petri::AnalysisOptions options;
        options.stateLimit = g.markings.size() / 2;
        const petri::ReachabilityReport r = explore(d, options);
        ASSERT_EQ(r.stop, StopReason::StateLimit);
        ++stopped;
        EXPECT_EQ(r.markings, options.stateLimit);
        EXPECT_LE(r.deadlocks, g.deadlocks.size());
        for (const petri::Deadlock& deadlock : r.deadlockExamples)
            EXPECT_TRUE(g.deadlocks.count(deadlock.marking));
        for (std::size_t p = 0; p < g.highest.size(); ++p)
            EXPECT_LE(r.highest[p], g.highest[p]);
        for (std::size_t t = 0; t < g.enabledSomewhere.size(); ++t)
            EXPECT_LE(r.enabledSomewhere[t], g.enabledSomewhere[t]);
    }
    EXPECT_GT(stopped, 20);
}

struct OverflowCase
{
    const char* name;
    std::string text;
    std::uint64_t markings;
    std::int32_t transition, place;
};

class Overflow : public testing::TestWithParam<OverflowCase>
{};

// A count that would pass 2^31 - 1 ends the exploration; it never wraps.
TEST_P(Overflow, StopsInsteadOfWrapping)
{
    const OverflowCase& c = GetParam();
    const petri::ReachabilityReport r = explore(read(c.text));
    EXPECT_EQ(r.stop, StopReason::TokenOverflow);
    EXPECT_EQ(r.markings, c.markings);
    EXPECT_EQ(r.overflowTransition, c.transition);
    EXPECT_EQ(r.overflowPlace, c.place);
    for (std::int32_t low : r.lowest)
        EXPECT_GE(low, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, Overflow,
    testing::Values(
        OverflowCase{"first_firing", "Pos 1,Per 1,In{0},Out{1000},Marks{2147483000}", 1, 1, 1},
        OverflowCase{"reaches_the_top_then_passes", "Pos 1,Per 1,In{0},Out{5},Marks{2147483642}", 2,
                     1, 1},
        OverflowCase{"second_place", "Pos 2,Per 2,In{1,0,0,0},Out{1,0,0,7},Marks{1,2147483634}", 2,
                     2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The inhibitor rule on counts below zero: a threshold of 2 holds from -2 to 1.
TEST(NegativeCounts, InhibitorHoldsFromMinusThreshold)
{
    // The reader takes no negative mark; the panel's current marking can hold one.
    const petri::ReachabilityReport open = explore({1, 1, {-2}, {1}, {-2}});
    ASSERT_TRUE(open.complete());
    EXPECT_EQ(open.markings, 5u); // -2 .. 2
    EXPECT_EQ(open.lowest[0], -2);
    EXPECT_EQ(open.highest[0], 2);
    const petri::ReachabilityReport closed = explore({1, 1, {-2}, {1}, {-3}});
    EXPECT_EQ(closed.markings, 1u);
    EXPECT_EQ(closed.deadlocks, 1u);
    ASSERT_EQ(closed.deadlockExamples.size(), 1u);
    EXPECT_TRUE(closed.deadlockExamples[0].firings.empty());
}

// No places: every transition is always open and leads back to the one
// marking. No transitions: the start is the only marking and a deadlock.
TEST(Degenerate, NoPlacesOrNoTransitions)
{
    const petri::ReachabilityReport loops = explore({0, 3, {}, {}, {}});
    ASSERT_TRUE(loops.complete());
    EXPECT_EQ(loops.markings, 1u);
    EXPECT_EQ(loops.arcs, 3u);
    EXPECT_EQ(loops.deadlocks, 0u);
    EXPECT_EQ(loops.live, std::vector<char>(3, 1));
    EXPECT_TRUE(loops.reversible);

    const petri::ReachabilityReport still = explore({2, 0, {}, {}, {1, 2}});
    ASSERT_TRUE(still.complete());
    EXPECT_EQ(still.markings, 1u);
    ASSERT_EQ(still.deadlockExamples.size(), 1u);
    EXPECT_EQ(still.deadlockExamples[0].marking, (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(still.deadlockExamples[0].firings.empty());
    EXPECT_EQ(still.homeMarkings, 1u);
    EXPECT_EQ(still.bytesPerMarking, 0u); // nothing changes, nothing is stored
}

// A count growing past one and two bytes repacks every stored marking.
TEST(Packing, WidensAsCountsGrow)
{
    const petri::ReachabilityReport r =
        explore(read("Pos 2,Per 1,In{-70000,0},Out{1,0},Marks{0,9}"));
    ASSERT_TRUE(r.complete());
    EXPECT_EQ(r.markings, 70001u);
    EXPECT_EQ(r.bytesPerMarking, 3u); // place 2 never changes and takes no byte
    ASSERT_EQ(r.deadlockExamples.size(), 1u);
    EXPECT_EQ(r.deadlockExamples[0].marking, (std::vector<std::int32_t>{70000, 9}));
    EXPECT_EQ(r.deadlockExamples[0].firings.size(), 70000u);
}

TEST(Limits, MemoryCancelAndProgress)
{
    const petri::NetDescription d = read(ring(8, 20)); // 888030 markings
    petri::AnalysisOptions options;
    options.memoryLimit = 2 << 20;
    const petri::ReachabilityReport small = explore(d, options);
    EXPECT_EQ(small.stop, StopReason::MemoryLimit);
    EXPECT_LT(small.markings, 888030u);
    EXPECT_LE(small.peakBytes, options.memoryLimit);

    std::atomic<bool> cancel{false};
    int calls = 0;
    petri::AnalysisOptions cancelling;
    cancelling.cancel = &cancel;
    cancelling.progress = [&](const petri::AnalysisProgress& p) {
        ++calls;
        EXPECT_LE(p.explored, p.found);
        if (p.explored >= 200000)
            cancel = true;
    };
    const petri::ReachabilityReport stopped = explore(d, cancelling);
    EXPECT_EQ(stopped.stop, StopReason::Cancelled);
    EXPECT_GE(calls, 4);
    EXPECT_LT(stopped.explored, 888030u);
}

// A cancel while the components are worked out leaves the graph complete but
// the report cancelled, with or without the kept arcs.
class CancelInComponents : public testing::TestWithParam<bool>
{};

TEST_P(CancelInComponents, IsReportedAsCancelled)
{
    const petri::NetDescription d = read(ring(8, 20)); // 888030 markings
    std::atomic<bool> cancel{false};
    std::vector<petri::AnalysisPhase> phases;
    petri::AnalysisOptions options;
    options.keepArcs = GetParam();
    options.cancel = &cancel;
    options.progress = [&](const petri::AnalysisProgress& p) {
        if (phases.empty() || phases.back() != p.phase)
            phases.push_back(p.phase);
        if (p.phase == petri::AnalysisPhase::Components)
            cancel = true;
    };
    const petri::NetReport report = petri::analyseNet(analysable(d), d.Marks, true, options);
    EXPECT_EQ(phases, (std::vector<petri::AnalysisPhase>{petri::AnalysisPhase::Reachability,
                                                         petri::AnalysisPhase::Components}));
    const petri::ReachabilityReport& r = report.reachability;
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(r.markings, 888030u);
    EXPECT_FALSE(r.componentsKnown);
    EXPECT_EQ(r.componentsStop, StopReason::Cancelled);
    EXPECT_TRUE(report.cancelled());

    // Left alone, the same pass finishes and nothing reads as cancelled.
    cancel = false;
    options.progress = nullptr;
    const petri::NetReport whole = petri::analyseNet(analysable(d), d.Marks, true, options);
    EXPECT_TRUE(whole.reachability.componentsKnown);
    EXPECT_EQ(whole.reachability.componentsStop, StopReason::Complete);
    EXPECT_FALSE(whole.cancelled());
}

INSTANTIATE_TEST_SUITE_P(Arcs, CancelInComponents, testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "kept_arcs" : "fired_again");
                         });

} // namespace
