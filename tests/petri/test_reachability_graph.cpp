// The explicit reachability graph the report window draws: counts against
// closed forms and mutex.dbr worked by hand, every arc checked against the
// panel's own model (DmManager::IsOpen, RunPer) on random nets with inhibitor
// arcs, breadth-first order against the oracle's distances, and the limits.

#include "analysis_nets.h"
#include "support/SimpleExplorer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <tuple>

namespace {

using namespace analysis_nets;
using petri::StopReason;
using Marking = std::vector<std::int32_t>;

std::uint64_t choose(std::uint64_t n, std::uint64_t k)
{
    std::uint64_t r = 1;
    for (std::uint64_t i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

petri::ReachabilityGraph listGraph(const petri::NetDescription& d, std::size_t limit = 300)
{
    return petri::listReachabilityGraph(analysable(d), d.Marks, limit);
}

// mutex.dbr: the start 1,0,1,1,0 opens 1 (process one enters) and 3 (process
// two enters); 2 and 4 lead back.
TEST(ReachabilityGraph, MutexWorkedByHand)
{
    const petri::ReachabilityGraph g = listGraph(example("mutex.dbr"));
    ASSERT_EQ(g.stop, StopReason::Complete);
    EXPECT_EQ(g.markings,
              (std::vector<Marking>{{1, 0, 1, 1, 0}, {0, 1, 0, 1, 0}, {1, 0, 0, 0, 1}}));
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::int32_t>> arcs;
    for (const petri::ReachabilityArc& a : g.arcs)
        arcs.emplace_back(a.from, a.to, a.transition);
    EXPECT_EQ(arcs, (decltype(arcs){{0, 1, 1}, {0, 2, 3}, {1, 0, 2}, {2, 0, 4}}));
}

struct RingCase
{
    const char* name;
    int n, k;
};

class RingGraph : public testing::TestWithParam<RingCase>
{};

TEST_P(RingGraph, MatchesTheClosedForms)
{
    const auto [name, n, k] = GetParam();
    const petri::ReachabilityGraph g = listGraph(read(ring(n, k)));
    ASSERT_EQ(g.stop, StopReason::Complete);
    EXPECT_EQ(g.markings.size(), choose(std::uint64_t(n + k - 1), std::uint64_t(k)));
    EXPECT_EQ(g.arcs.size(),
              std::uint64_t(n) * choose(std::uint64_t(n + k - 2), std::uint64_t(k - 1)));
    // Each marking once; the tokens stay k.
    EXPECT_EQ(std::set<Marking>(g.markings.begin(), g.markings.end()).size(), g.markings.size());
    for (const Marking& m : g.markings) {
        std::int64_t sum = 0;
        for (std::int32_t tokens : m)
            sum += tokens;
        EXPECT_EQ(sum, k);
    }
}

INSTANTIATE_TEST_SUITE_P(Rings, RingGraph,
                         testing::Values(RingCase{"one_place_loop", 1, 5},
                                         RingCase{"three_two", 3, 2}, RingCase{"four_three", 4, 3},
                                         RingCase{"five_four", 5, 4},
                                         RingCase{"six_five_252", 6, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Random nets with inhibitor arcs and negative marks: the same markings as
// the depth-first oracle, each arc is exactly one firing on the panel's
// model, every firing is an arc, and the order is breadth first.
TEST(ReachabilityGraph, EveryArcIsAFiringOfThePanelsModel)
{
    testing_support::SplitMix random(1617);
    int compared = 0;
    for (int round = 0; round < 500; ++round) {
        const petri::NetDescription d = randomNet(random);
        testing_support::SimpleGraph oracle = testing_support::exploreSimply(d, d.Marks, 200);
        if (oracle.capped || oracle.overflow)
            continue;
        testing_support::judge(d, d.Marks, oracle);
        const petri::ReachabilityGraph g = listGraph(d);
        ASSERT_EQ(g.stop, StopReason::Complete) << "round " << round;
        ASSERT_EQ(std::set<Marking>(g.markings.begin(), g.markings.end()), oracle.markings)
            << "round " << round;
        ASSERT_EQ(g.markings.size(), oracle.markings.size());
        EXPECT_EQ(g.arcs.size(), oracle.arcs) << "round " << round;
        ASSERT_EQ(g.markings.front(), d.Marks);
        for (std::size_t i = 1; i < g.markings.size(); ++i)
            EXPECT_LE(oracle.distance[g.markings[i - 1]], oracle.distance[g.markings[i]])
                << "round " << round << ", marking " << i;

        petri::DmManager net(d);
        auto load = [&](const Marking& m) {
            for (std::size_t p = 0; p < m.size(); ++p)
                net.Poses[p].Tokens = m[p];
        };
        std::set<std::pair<std::uint32_t, std::int32_t>> fired;
        for (const petri::ReachabilityArc& a : g.arcs) {
            ASSERT_LT(a.from, g.markings.size());
            ASSERT_LT(a.to, g.markings.size());
            ASSERT_GE(a.transition, 1);
            ASSERT_LE(a.transition, d.PerCount);
            EXPECT_TRUE(fired.insert({a.from, a.transition}).second) << "an arc twice";
            load(g.markings[a.from]);
            ASSERT_TRUE(net.IsOpen(a.transition - 1)) << "round " << round;
            net.RunPer(a.transition - 1);
            Marking reached;
            for (const auto& pos : net.Poses)
                reached.push_back(pos.Tokens);
            EXPECT_EQ(reached, g.markings[a.to]) << "round " << round;
        }
        ++compared;
    }
    EXPECT_GT(compared, 250);
}

struct LimitCase
{
    const char* name;
    const char* net;
    std::size_t limit;
    StopReason stop;
    std::size_t markings; // listed when it stopped
};

class GraphLimit : public testing::TestWithParam<LimitCase>
{};

TEST_P(GraphLimit, SaysWhenTheGraphIsLarger)
{
    const LimitCase& c = GetParam();
    const petri::ReachabilityGraph g = listGraph(read(c.net), c.limit);
    EXPECT_EQ(g.stop, c.stop);
    EXPECT_EQ(g.complete(), c.stop == StopReason::Complete);
    EXPECT_EQ(g.markings.size(), c.markings);
}

// ring(4, 3) has 20 markings.
const std::string ring43 = ring(4, 3);

INSTANTIATE_TEST_SUITE_P(
    Limits, GraphLimit,
    testing::Values(LimitCase{"exactly_the_limit", ring43.c_str(), 20, StopReason::Complete, 20},
                    LimitCase{"one_over", ring43.c_str(), 19, StopReason::StateLimit, 19},
                    LimitCase{"zero", ring43.c_str(), 0, StopReason::StateLimit, 1},
                    LimitCase{"unbounded", "Pos 1,Per 1,In{0},Out{1},Marks{0}", 300,
                              StopReason::StateLimit, 300},
                    // 2147483642 + 5 is the top; one more firing would pass it.
                    LimitCase{"overflow_not_wrapped", "Pos 1,Per 1,In{0},Out{5},Marks{2147483642}",
                              300, StopReason::TokenOverflow, 2},
                    // Inhibitor: 1 adds a token while place 1 holds fewer than 3.
                    LimitCase{"inhibitor_stops_the_growth", "Pos 1,Per 1,In{-3},Out{1},Marks{0}",
                              300, StopReason::Complete, 4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
