// The breadth-first search on several threads against the same search on
// one, every level shared out, on seeded random nets: the same counts,
// bounds, first deadlocks, shortest sequences and stops. Both are held
// against the lister of small graphs (a map of plain vectors in the same
// breadth-first order), and the stubborn-set search against the full one on
// every deadlock and condition answer. Reversibility by the backward search
// against the components pass.

#include "analysis_nets.h"
#include "petri/core/CompiledNet.h"
#include "petri/core/MemoryBudget.h"
#include "petri/core/reach/Components.h"
#include "petri/core/reach/Paths.h"
#include "petri/core/reach/Search.h"
#include "tests/support/Nets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <string>

namespace {

using namespace analysis_nets;
using petri::StopReason;
using Marking = std::vector<std::int32_t>;

struct Searched
{
    petri::reach::SearchResult result;
    std::vector<std::vector<std::int32_t>> firings; // to each deadlock example, then the witness
};

Searched search(const petri::AnalysisNet& net, const Marking& start, unsigned threads,
                std::uint64_t stateLimit = 10'000'000, const petri::reach::SearchGoal& goal = {},
                std::uint64_t parallelFrom = 1)
{
    const petri::CompiledNet compiled(net);
    petri::MemoryBudget budget(std::uint64_t(1) << 30);
    petri::reach::Explored explored(compiled, start, budget);
    petri::reach::SearchSettings settings;
    settings.threads = threads;
    settings.parallelFrom = parallelFrom;
    settings.stateLimit = stateLimit;
    settings.deadlockExamples = 4;
    Searched run{petri::reach::searchBreadthFirst(explored, start, settings, goal, budget), {}};
    for (const Marking& m : run.result.deadlockExamples)
        run.firings.push_back(petri::reach::shortestFirings(explored, m));
    if (run.result.goalMet)
        run.firings.push_back(petri::reach::shortestFirings(explored, run.result.witness));
    return run;
}

// Larger than the shared random nets, so that levels hold dozens of markings.
petri::NetDescription widerNet(testing_support::SplitMix& random)
{
    petri::NetDescription d;
    d.PosCount = random.between(2, 7);
    d.PerCount = random.between(2, 7);
    for (int i = 0; i < d.PosCount * d.PerCount; ++i) {
        const int kind = random.between(0, 9);
        d.InArcs.push_back(kind < 6 ? 0 : kind < 9 ? random.between(1, 2) : random.between(-4, -1));
        d.OutArcs.push_back(random.percent(35) ? random.between(1, 2) : 0);
    }
    for (int p = 0; p < d.PosCount; ++p)
        d.Marks.push_back(random.between(0, 4));
    return d;
}

// Tokens travel a ring of places a step a firing, so that the markings lie
// on many small levels. A
// pump, when asked for, turns a ring token into `pump` tokens of a last
// place, which starts empty (its field widens inside a level) or a few
// pumps under the 32-bit top (it overflows inside one).
petri::NetDescription deepNet(testing_support::SplitMix& random, int pump, bool nearTop)
{
    const int ring = random.between(3, 5), places = ring + (pump ? 1 : 0);
    const auto row = std::vector<int>(std::size_t(places), 0);
    std::vector<std::vector<int>> in, out;
    for (int i = 0; i < ring; ++i) {
        in.push_back(row);
        out.push_back(row);
        in.back()[std::size_t(i)] = 1;
        out.back()[std::size_t((i + 1) % ring)] = 1;
    }
    // Beside it a token moves or goes, perhaps while another place is
    // empty: no net grows without bound.
    for (int extra = random.between(0, 2); extra > 0; --extra) {
        in.push_back(row);
        out.push_back(row);
        const auto from = std::size_t(random.between(0, ring - 1)),
                   to = std::size_t(random.between(0, ring - 1)),
                   empty = std::size_t(random.between(0, ring - 1));
        in.back()[from] = random.between(1, 2);
        if (random.percent(60))
            out.back()[to] = 1;
        if (empty != from && random.percent(40))
            in.back()[empty] = -1;
    }
    std::vector<int> marks(std::size_t(places), 0);
    marks[0] = random.between(3, 8);
    for (int p = 1; p < ring; ++p)
        marks[std::size_t(p)] = random.between(0, 1);
    if (pump) {
        in.push_back(row);
        out.push_back(row);
        in.back()[0] = 1;
        out.back()[std::size_t(ring)] = pump;
        if (nearTop)
            marks[std::size_t(ring)] =
                2147483647 - pump * random.between(1, 3) - random.between(0, pump - 1);
    }
    return read(describe(places, in, out, marks));
}

// The lister's graph with each marking's distance from the start.
struct Listed
{
    petri::ReachabilityGraph graph;
    std::vector<std::uint64_t> distance;
    std::vector<char> deadlock;
};

Listed list(const petri::NetDescription& d, std::size_t limit)
{
    Listed l{petri::listReachabilityGraph(analysable(d), d.Marks, limit), {}, {}};
    const std::size_t n = l.graph.markings.size();
    l.distance.assign(n, std::numeric_limits<std::uint64_t>::max());
    l.deadlock.assign(n, 1);
    std::vector<std::vector<std::uint32_t>> next(n);
    for (const petri::ReachabilityArc& a : l.graph.arcs) {
        next[a.from].push_back(a.to);
        l.deadlock[a.from] = 0;
    }
    std::deque<std::uint32_t> queue{0};
    l.distance[0] = 0;
    while (!queue.empty()) {
        const std::uint32_t v = queue.front();
        queue.pop_front();
        for (const std::uint32_t w : next[v])
            if (l.distance[w] == std::numeric_limits<std::uint64_t>::max()) {
                l.distance[w] = l.distance[v] + 1;
                queue.push_back(w);
            }
    }
    return l;
}

// The sequence fires on the panel's own model and ends in the marking.
void expectLeadsTo(const petri::NetDescription& d, const std::vector<std::int32_t>& firings,
                   const Marking& marking)
{
    petri::DmManager model(d);
    for (const std::int32_t t : firings) {
        ASSERT_TRUE(model.IsOpen(t - 1)) << "transition " << t << " is closed on the way";
        model.RunPer(t - 1);
    }
    Marking reached;
    for (const auto& pos : model.Poses)
        reached.push_back(pos.Tokens);
    EXPECT_EQ(reached, marking);
}

void expectSame(const Searched& one, const Searched& many)
{
    const petri::reach::SearchResult &a = one.result, &b = many.result;
    EXPECT_EQ(b.stop, a.stop);
    EXPECT_EQ(b.markings, a.markings);
    EXPECT_EQ(b.explored, a.explored);
    EXPECT_EQ(b.arcs, a.arcs);
    EXPECT_EQ(b.deadlocks, a.deadlocks);
    EXPECT_EQ(b.levels, a.levels);
    EXPECT_EQ(b.lowest, a.lowest);
    EXPECT_EQ(b.highest, a.highest);
    EXPECT_EQ(b.largestSum, a.largestSum);
    EXPECT_EQ(b.enabledSomewhere, a.enabledSomewhere);
    EXPECT_EQ(b.deadlockExamples, a.deadlockExamples);
    EXPECT_EQ(b.overflowMarking, a.overflowMarking);
    EXPECT_EQ(b.overflowTransition, a.overflowTransition);
    EXPECT_EQ(b.goalMet, a.goalMet);
    EXPECT_EQ(b.witness, a.witness);
    EXPECT_EQ(many.firings, one.firings);
}

class Threads : public testing::TestWithParam<unsigned>
{};

// Complete searches, and searches stopped by a limit inside a level.
TEST_P(Threads, SameAsOneThread)
{
    testing_support::SplitMix random(2025);
    int complete = 0, limited = 0;
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = widerNet(random);
        const petri::AnalysisNet net = analysable(d);
        const Listed l = list(d, 3000);
        if (!l.graph.complete() || l.graph.markings.size() < 10)
            continue;
        const Searched one = search(net, d.Marks, 1), many = search(net, d.Marks, GetParam());
        ASSERT_EQ(one.result.stop, StopReason::Complete);
        expectSame(one, many);
        ++complete;
        // The oracle: as many markings, the first deadlocks in its order, each
        // at its distance.
        EXPECT_EQ(many.result.markings, l.graph.markings.size());
        std::vector<Marking> firstDeadlocks;
        for (std::size_t i = 0; i < l.graph.markings.size() && firstDeadlocks.size() < 4; ++i)
            if (l.deadlock[i])
                firstDeadlocks.push_back(l.graph.markings[i]);
        EXPECT_EQ(many.result.deadlockExamples, firstDeadlocks);
        std::int64_t largestSum = 0;
        for (const Marking& m : l.graph.markings) {
            std::int64_t sum = 0;
            for (const std::int32_t tokens : m)
                sum += tokens;
            largestSum = std::max(largestSum, sum);
        }
        EXPECT_EQ(many.result.largestSum, largestSum);
        for (std::size_t k = 0; k < firstDeadlocks.size(); ++k) {
            const auto at =
                std::find(l.graph.markings.begin(), l.graph.markings.end(), firstDeadlocks[k]) -
                l.graph.markings.begin();
            EXPECT_EQ(many.firings[k].size(), l.distance[std::size_t(at)]);
        }

        const auto limit = std::uint64_t(random.between(1, int(l.graph.markings.size()) - 1));
        const Searched cutOne = search(net, d.Marks, 1, limit),
                       cutMany = search(net, d.Marks, GetParam(), limit);
        ASSERT_EQ(cutOne.result.stop, StopReason::StateLimit);
        EXPECT_EQ(cutOne.result.markings, limit);
        expectSame(cutOne, cutMany);
        ++limited;
    }
    EXPECT_GT(complete, 100);
    EXPECT_GT(limited, 100);
}

INSTANTIATE_TEST_SUITE_P(Several, Threads, testing::Values(2u, 3u, 8u),
                         [](const auto& info) { return std::to_string(info.param) + "_threads"; });

// The goal's taken sees every marking once, numbered in the lister's order,
// whatever the threads; a false from it ends the search right there.
TEST(Threads, TakenSeesEveryMarkingInOrder)
{
    testing_support::SplitMix random(4242);
    int rounds = 0;
    for (int round = 0; round < 800; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = widerNet(random);
        const Listed l = list(d, 3000);
        if (!l.graph.complete() || l.graph.markings.size() < 10)
            continue;
        ++rounds;
        const auto stopAt = std::uint64_t(random.between(0, int(l.graph.markings.size()) - 1));
        for (const unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            for (const bool stopping : {false, true}) {
                std::vector<std::uint64_t> ids;
                std::vector<Marking> seen;
                petri::reach::SearchGoal goal;
                goal.taken = [&](std::uint64_t id, const std::int32_t* m) {
                    ids.push_back(id);
                    seen.emplace_back(m, m + d.PosCount);
                    return !(stopping && id == stopAt);
                };
                const Searched run = search(analysable(d), d.Marks, threads, 10'000'000, goal);
                const std::size_t expected = stopping ? stopAt + 1 : l.graph.markings.size();
                EXPECT_EQ(run.result.stop, stopping ? StopReason::Found : StopReason::Complete);
                ASSERT_EQ(seen.size(), expected);
                for (std::size_t k = 0; k < expected; ++k) {
                    EXPECT_EQ(ids[k], k);
                    EXPECT_EQ(seen[k], l.graph.markings[k]);
                }
            }
        }
    }
    EXPECT_GT(rounds, 40);
}

// A count that leaves 32 bits stops every run at the same firing, and a
// field widened inside a level is packed again on every thread alike.
TEST(Threads, OverflowAndWideningInsideALevel)
{
    struct Case
    {
        const char* name;
        std::string net;
    };
    const Case cases[] = {
        {"overflow", "Pos 4,Per 2,In{1,0,0,0,0,0,1,0},Out{0,7,0,0,0,0,0,1},"
                     "Marks{5,2147483630,5,0}"},
        {"widening", "Pos 4,Per 2,In{1,0,0,0,0,0,1,0},Out{0,300,0,0,0,0,0,70000},"
                     "Marks{4,0,4,0}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const petri::NetDescription d = read(c.net);
        const Searched one = search(analysable(d), d.Marks, 1);
        for (const unsigned threads : {2u, 5u})
            expectSame(one, search(analysable(d), d.Marks, threads));
    }
}

// Many small levels, explored by one thread storing each new marking as it
// finds it, against every level shared among threads and against levels
// shared only from a few markings on: the same counts, bounds, witnesses
// and their sequences, the same order to taken, the same stops, with a
// limit, a widening or an overflow inside a level.
TEST(Threads, DeepNetsAsOneThread)
{
    struct Kind
    {
        const char* name;
        int pumpLow, pumpHigh; // the pump's tokens, 0 for none
        bool nearTop;
        StopReason stop;
    };
    const Kind kinds[] = {
        {"ring", 0, 0, false, StopReason::Complete},
        {"widening", 200, 100000, false, StopReason::Complete},
        {"overflow", 1000, 100000, true, StopReason::TokenOverflow},
    };
    testing_support::SplitMix random(9090);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        int deep = 0, stopped = 0;
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const int pump = kind.pumpHigh ? random.between(kind.pumpLow, kind.pumpHigh) : 0;
            const petri::NetDescription d = deepNet(random, pump, kind.nearTop);
            const petri::AnalysisNet net = analysable(d);
            const auto mixedFrom = std::uint64_t(random.between(2, 6));
            const Searched one = search(net, d.Marks, 1), many = search(net, d.Marks, 3),
                           mixed = search(net, d.Marks, 3, 10'000'000, {}, mixedFrom);
            expectSame(one, many);
            expectSame(one, mixed);
            if (one.result.stop != kind.stop)
                continue;
            ++stopped;
            deep += one.result.levels >= 15;
            if (kind.stop == StopReason::Complete) {
                // The oracle: the lister's count and first deadlocks.
                const Listed l = list(d, 100000);
                ASSERT_TRUE(l.graph.complete());
                EXPECT_EQ(one.result.markings, l.graph.markings.size());
                std::vector<Marking> firstDeadlocks;
                for (std::size_t i = 0; i < l.graph.markings.size() && firstDeadlocks.size() < 4;
                     ++i)
                    if (l.deadlock[i])
                        firstDeadlocks.push_back(l.graph.markings[i]);
                EXPECT_EQ(one.result.deadlockExamples, firstDeadlocks);
            }
            if (one.result.markings < 2)
                continue;
            const auto limit = std::uint64_t(random.between(1, int(one.result.markings) - 1));
            const Searched cutOne = search(net, d.Marks, 1, limit);
            EXPECT_EQ(cutOne.result.stop, StopReason::StateLimit);
            EXPECT_EQ(cutOne.result.markings, limit);
            expectSame(cutOne, search(net, d.Marks, 3, limit));
            expectSame(cutOne, search(net, d.Marks, 3, limit, {}, mixedFrom));

            // The first marking with half the start's ring tokens in one place,
            // and the first deadlock.
            petri::reach::SearchGoal goal;
            const std::int32_t half = d.Marks[0] / 2 + 1;
            const auto ring = std::size_t(d.PosCount - (pump ? 1 : 0));
            goal.target = [=](const std::int32_t* m) {
                return std::any_of(m + 1, m + ring, [&](std::int32_t k) { return k >= half; });
            };
            expectSame(search(net, d.Marks, 1, 10'000'000, goal),
                       search(net, d.Marks, 3, 10'000'000, goal, mixedFrom));
            goal = {};
            goal.deadlock = true;
            expectSame(search(net, d.Marks, 1, 10'000'000, goal),
                       search(net, d.Marks, 3, 10'000'000, goal));

            std::vector<Marking> taken[2];
            for (const unsigned threads : {1u, 3u}) {
                std::vector<Marking>& seen = taken[threads == 1 ? 0 : 1];
                goal = {};
                goal.taken = [&](std::uint64_t id, const std::int32_t* m) {
                    EXPECT_EQ(id, seen.size());
                    seen.emplace_back(m, m + d.PosCount);
                    return true;
                };
                search(net, d.Marks, threads, 10'000'000, goal, mixedFrom);
            }
            EXPECT_EQ(taken[0], taken[1]);
        }
        EXPECT_GT(stopped, 40);
        if (kind.stop == StopReason::Complete) {
            EXPECT_GT(deep, 30);
        }
    }
}

// 200 tokens go from a through b to c: the one deadlock, all of them in c,
// is 400 firings away, past the levels a byte holds. Shortest sequences and
// every count stay right as the levels grow wider in the middle of the search.
TEST(Threads, LevelsPastAByte)
{
    const petri::NetDescription d =
        read(describe(3, {{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {200, 0, 0}));
    const petri::AnalysisNet net = analysable(d);
    const Listed l = list(d, 100000);
    ASSERT_TRUE(l.graph.complete());
    petri::reach::SearchGoal deadlock;
    deadlock.deadlock = true;
    petri::reach::SearchGoal deep;
    deep.target = [](const std::int32_t* m) { return m[2] >= 150 && m[1] == 7; };
    const Marking end{0, 0, 200};
    for (const std::uint64_t from : {std::uint64_t(1), std::uint64_t(40)}) {
        SCOPED_TRACE("shared from " + std::to_string(from));
        const Searched one = search(net, d.Marks, 1),
                       many = search(net, d.Marks, 3, 10'000'000, {}, from);
        expectSame(one, many);
        EXPECT_EQ(one.result.markings, l.graph.markings.size());
        EXPECT_EQ(one.result.levels, 402u); // the deepest level and one
        ASSERT_EQ(many.result.deadlockExamples, std::vector<Marking>{end});
        EXPECT_EQ(many.firings[0].size(), 400u);
        expectLeadsTo(d, many.firings[0], end);

        const Searched found = search(net, d.Marks, 3, 10'000'000, deep, from);
        expectSame(search(net, d.Marks, 1, 10'000'000, deep), found);
        ASSERT_TRUE(found.result.goalMet);
        const auto at =
            std::find(l.graph.markings.begin(), l.graph.markings.end(), found.result.witness) -
            l.graph.markings.begin();
        EXPECT_EQ(found.firings[0].size(), l.distance[std::size_t(at)]);
        EXPECT_GT(found.firings[0].size(), 255u);
        expectLeadsTo(d, found.firings[0], found.result.witness);
        expectSame(search(net, d.Marks, 1, 10'000'000, deadlock),
                   search(net, d.Marks, 3, 10'000'000, deadlock, from));
        // A limit a few levels after the levels grew.
        const std::uint64_t limit = l.graph.markings.size() - 300;
        expectSame(search(net, d.Marks, 1, limit), search(net, d.Marks, 3, limit, {}, from));
    }
}

// Each answer of the reduced search is the full search's, with a sequence
// as short; it never stores more markings.
TEST(Stubborn, SameDeadlockAnswers)
{
    testing_support::SplitMix random(77);
    int found = 0, none = 0, smaller = 0;
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = widerNet(random);
        const Listed l = list(d, 3000);
        if (!l.graph.complete())
            continue;
        const petri::AnalysisNet net = analysable(d);
        petri::reach::SearchGoal goal;
        goal.deadlock = true;
        const Searched full = search(net, d.Marks, 1, 10'000'000, goal);
        goal.reduce = true;
        const Searched reduced = search(net, d.Marks, 3, 10'000'000, goal);
        EXPECT_TRUE(reduced.result.reduced);
        const bool exists = std::find(l.deadlock.begin(), l.deadlock.end(), 1) != l.deadlock.end();
        ASSERT_EQ(full.result.goalMet, exists);
        ASSERT_EQ(reduced.result.goalMet, exists);
        EXPECT_LE(reduced.result.markings, full.result.markings);
        smaller += reduced.result.markings < full.result.markings;
        if (!exists) {
            ++none;
            continue;
        }
        ++found;
        ASSERT_EQ(reduced.firings.back().size(), full.firings.back().size());
        expectLeadsTo(d, reduced.firings.back(), reduced.result.witness);
        petri::DmManager model(d);
        for (std::size_t p = 0; p < reduced.result.witness.size(); ++p)
            model.Poses[p].Tokens = reduced.result.witness[p];
        for (int t = 0; t < model.PerCount; ++t)
            EXPECT_FALSE(model.IsOpen(t)) << "transition " << t + 1;
    }
    EXPECT_GT(found, 200);
    EXPECT_GT(none, 40);
    EXPECT_GT(smaller, 30);
}

// Worked by hand: t1 and t2 share P1, and t2 waits for P2 to empty, which
// only t4 does. A set that stopped at t2, closed, would fire t1 and t3 round
// and round and never see the deadlock t4, t2 leads to.
TEST(Stubborn, AClosedTransitionBringsWhatOpensIt)
{
    struct Case
    {
        const char* name;
        std::string net;
        std::size_t shortest; // firings to the nearest deadlock
    };
    const Case cases[] = {
        {"inhibitor",
         "Pos 3,Per 4,In{1,0,0,1,-1,0,0,0,1,0,1,0},Out{0,0,1,0,0,0,1,0,0,0,0,0},"
         "Marks{1,1,0}",
         2},
        // The same with an ordinary arc: t2 needs a token that only t4 brings.
        {"input",
         "Pos 4,Per 4,In{1,0,0,0,1,0,0,1,0,0,1,0,0,1,0,0},"
         "Out{0,0,1,0,0,0,0,0,1,0,0,0,0,0,0,1},Marks{1,1,0,0}",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const petri::NetDescription d = read(c.net);
        petri::reach::SearchGoal goal;
        goal.deadlock = true;
        goal.reduce = true;
        const Searched reduced = search(analysable(d), d.Marks, 1, 10'000'000, goal);
        ASSERT_TRUE(reduced.result.goalMet);
        EXPECT_EQ(reduced.firings.back().size(), c.shortest);
    }
}

// "M(p) + M(q) >= k": the reduced search sees only what changes p and q.
TEST(Stubborn, SameConditionAnswers)
{
    testing_support::SplitMix random(78);
    int found = 0, none = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = widerNet(random);
        const Listed l = list(d, 3000);
        if (!l.graph.complete())
            continue;
        const auto p = std::size_t(random.between(0, d.PosCount - 1)),
                   q = std::size_t(random.between(0, d.PosCount - 1));
        const std::int32_t k = random.between(1, 8);
        auto holds = [=](const std::int32_t* m) { return m[p] + (p == q ? 0 : m[q]) >= k; };
        std::uint64_t nearest = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t i = 0; i < l.graph.markings.size(); ++i)
            if (holds(l.graph.markings[i].data()))
                nearest = std::min(nearest, l.distance[i]);
        petri::reach::SearchGoal goal;
        goal.target = holds;
        goal.visiblePlaces.assign(std::size_t(d.PosCount), 0);
        goal.visiblePlaces[p] = goal.visiblePlaces[q] = 1;
        const petri::AnalysisNet net = analysable(d);
        const Searched full = search(net, d.Marks, 2, 10'000'000, goal);
        goal.reduce = true;
        const Searched reduced = search(net, d.Marks, 2, 10'000'000, goal);
        const bool exists = nearest != std::numeric_limits<std::uint64_t>::max();
        ASSERT_EQ(full.result.goalMet, exists);
        ASSERT_EQ(reduced.result.goalMet, exists);
        EXPECT_LE(reduced.result.markings, full.result.markings);
        if (!exists) {
            ++none;
            continue;
        }
        ++found;
        EXPECT_TRUE(holds(reduced.result.witness.data()));
        expectLeadsTo(d, reduced.firings.back(), reduced.result.witness);
        EXPECT_EQ(full.firings.back().size(), nearest);
        EXPECT_EQ(reduced.firings.back().size(), nearest);
    }
    EXPECT_GT(found, 50);
    EXPECT_GT(none, 50);
}

// Reversible exactly when the components pass finds one component.
TEST(Reversibility, BackwardSearchAgreesWithTheComponents)
{
    testing_support::SplitMix random(31);
    int reversible = 0, notReversible = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = widerNet(random);
        const petri::AnalysisNet net = analysable(d);
        const petri::CompiledNet compiled(net);
        petri::MemoryBudget budget(std::uint64_t(1) << 30);
        petri::reach::Explored explored(compiled, d.Marks, budget);
        petri::reach::SearchSettings settings;
        settings.stateLimit = 3000;
        const petri::reach::SearchResult r =
            petri::reach::searchBreadthFirst(explored, d.Marks, settings, {}, budget);
        if (r.stop != StopReason::Complete)
            continue;
        const auto always = [](std::uint64_t) { return true; };
        const petri::reach::Reversal back = petri::reach::findReversible(explored, budget, always);
        // Every level shared among three threads, however small.
        const petri::reach::Reversal shared =
            petri::reach::findReversible(explored, budget, always, {3, 1});
        const petri::reach::Components c = petri::reach::findComponents(explored, budget, always);
        ASSERT_EQ(back.end, petri::reach::PassEnd::Done);
        ASSERT_EQ(shared.end, petri::reach::PassEnd::Done);
        ASSERT_EQ(c.end, petri::reach::PassEnd::Done);
        EXPECT_EQ(back.reversible, c.count == 1);
        EXPECT_EQ(shared.reversible, c.count == 1);
        (back.reversible ? reversible : notReversible)++;
    }
    EXPECT_GT(reversible, 30);
    EXPECT_GT(notReversible, 80);
}

// Levels of thousands of markings, so that several threads do share them:
// a ring of 50,388 markings (one component), and the same ring with a way
// out of it that never comes back.
TEST(Reversibility, SharedLevelsReachWhatOneThreadReaches)
{
    const int n = 8, k = 12;
    std::vector<std::vector<int>> in(std::size_t(n + 1), std::vector<int>(std::size_t(n + 1), 0)),
        out = in;
    for (int i = 0; i < n; ++i) {
        in[std::size_t(i)][std::size_t(i)] = 1;
        out[std::size_t(i)][std::size_t((i + 1) % n)] = 1;
    }
    in[std::size_t(n)][0] = 1; // the way out: from P1 to P9
    out[std::size_t(n)][std::size_t(n)] = 1;
    std::vector<int> marks(std::size_t(n + 1), 0);
    marks[0] = k;
    for (const bool wayOut : {false, true}) {
        SCOPED_TRACE(wayOut ? "with a way out" : "a ring");
        const auto rows = std::size_t(wayOut ? n + 1 : n);
        const petri::NetDescription d = read(
            testing_support::describe(n + 1, {in.begin(), in.begin() + std::ptrdiff_t(rows)},
                                      {out.begin(), out.begin() + std::ptrdiff_t(rows)}, marks));
        const petri::AnalysisNet net = analysable(d);
        const petri::CompiledNet compiled(net);
        petri::MemoryBudget budget(std::uint64_t(1) << 30);
        petri::reach::Explored explored(compiled, d.Marks, budget);
        const petri::reach::SearchResult r =
            petri::reach::searchBreadthFirst(explored, d.Marks, {}, {}, budget);
        ASSERT_EQ(r.stop, StopReason::Complete);
        const auto always = [](std::uint64_t) { return true; };
        const auto one = petri::reach::findReversible(explored, budget, always, {1, 1});
        const auto four = petri::reach::findReversible(explored, budget, always, {4, 1});
        ASSERT_EQ(one.end, petri::reach::PassEnd::Done);
        ASSERT_EQ(four.end, petri::reach::PassEnd::Done);
        EXPECT_EQ(one.reversible, !wayOut);
        EXPECT_EQ(four.reversible, !wayOut);
    }
}

// Worked by hand: t1 moves the token of P1 to P2, t2 would move one back but
// needs two in P2. Fired backwards from the start, t2 gives (0, 1), which is
// stored, yet t2 is closed there: the start is never reached again.
TEST(Reversibility, APredecessorMustOpenTheTransition)
{
    const petri::NetDescription d = read("Pos 2,Per 2,In{1,0,0,2},Out{0,1,1,1},Marks{1,0}");
    const petri::ReachabilityReport r = petri::exploreNet(analysable(d), d.Marks, {});
    ASSERT_TRUE(r.complete());
    EXPECT_EQ(r.markings, 2u);
    ASSERT_TRUE(r.componentsKnown);
    EXPECT_FALSE(r.reversible);
    EXPECT_EQ(r.components, 2u);
}

} // namespace
