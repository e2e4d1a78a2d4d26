// Structure against behaviour: Commoner's theorem and the siphon-trap
// property against the liveness and deadlocks the exploration finds, on
// seeded random nets of each kind; and the explanations of dead transitions,
// whose certificates are multiplied out here.

#include "structure_nets.h"

#include <gtest/gtest.h>

namespace {

using namespace structure_nets;
using petri::Verdict;

// Both reports belong to the same net and the same starting marks, so a claim in one can be held
// directly against the other.
struct Explored
{
    petri::ReachabilityReport reach;
    petri::StructureReport structure;
};

// Explores the net first, turns the result into facts and hands those to the structural analysis,
// which therefore explains dead transitions and deadlocks the exploration really met. The order
// matters: the facts are built from the finished reachability report.
Explored explore(const petri::NetDescription& d, std::uint64_t states = 20'000)
{
    const petri::AnalysisNet net = analysis_nets::analysable(d);
    petri::AnalysisOptions options;
    // A net with more markings than this gives an incomplete report, so callers ask complete()
    // before they rely on what the exploration did not find.
    options.stateLimit = states;
    Explored e;
    e.reach = petri::exploreNet(net, d.Marks, options);
    const petri::ExplorationFacts facts = petri::factsFromReachability(e.reach);
    e.structure = petri::analyseStructure(petri::fromAnalysisNet(net), d.Marks, true, {}, &facts);
    return e;
}

// One flag per transition. The flags are judged only where componentsKnown holds, which callers
// check themselves; an empty list counts as all live.
bool allLive(const petri::ReachabilityReport& r)
{
    return std::all_of(r.live.begin(), r.live.end(), [](char c) { return c != 0; });
}

// On free choice nets the theorem is an equivalence, so both answers are checked: a live net must
// be claimed live and any other judged net not live. State machines and marked graphs are free
// choice too, so all four generators fall under it.
TEST(Commoner, AgreesWithExploredLivenessOnFreeChoiceNets)
{
    testing_support::SplitMix random(1972);
    int live = 0, notLive = 0;
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        petri::NetDescription d;
        switch (round % 4) {
        case 0:
            d = freeChoiceNet(random, 6, 6);
            feedEveryPlace(random, d);
            break;
        case 1:
            d = extendedFreeChoiceNet(random, 6, 6);
            feedEveryPlace(random, d);
            break;
        case 2:
            d = stateMachineRing(random, 6);
            break;
        default:
            d = markedGraphRing(random, 5);
            break;
        }
        const Explored e = explore(d);
        if (!e.reach.complete() || !e.reach.componentsKnown)
            continue; // unbounded, or too large to judge
        const petri::SiphonTrapReport& s = e.structure.siphonTrap;
        // An undecided search would support neither claim, so it ends the test instead of passing
        // as a third outcome.
        ASSERT_NE(s.status, petri::SiphonTrapStatus::Undecided);
        if (allLive(e.reach)) {
            EXPECT_EQ(s.liveness, petri::LivenessClaim::LiveByCommoner);
            ++live;
        } else {
            EXPECT_EQ(s.liveness, petri::LivenessClaim::NotLiveByCommoner);
            ++notLive;
        }
    }
    // Many rounds are skipped as unbounded or too large, and these floors keep the test from
    // passing on almost nothing: at least 300 of the 1500 nets must be judged, with both outcomes
    // well represented.
    EXPECT_GE(live, 150);
    EXPECT_GE(notLive, 150);
}

// Outside free choice the property still means something for ordinary nets
// without inhibitor arcs: no deadlock, and for asymmetric choice liveness.
TEST(Commoner, SiphonTrapPropertyOnOrdinaryNets)
{
    testing_support::SplitMix random(1973);
    int deadlockFree = 0, asymmetricLive = 0, failedWithDeadlock = 0;
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        petri::NetDescription d = sparseNet(random, 6, 6, false);
        // Makes the net ordinary whatever weights were drawn: 3 becomes 1, and a negative weight,
        // which is an inhibitor arc, becomes 0 and so no arc.
        for (int& v : d.InArcs)
            v = v > 0 ? 1 : 0;
        for (int& v : d.OutArcs)
            v = v > 0 ? 1 : 0;
        // No round is skipped for reaching the limit. A deadlock found before it is still
        // reachable, so it refutes a claim of deadlock freedom even when the exploration is
        // unfinished.
        const Explored e = explore(d, 5'000);
        const petri::SiphonTrapReport& s = e.structure.siphonTrap;
        if (s.deadlockFree) {
            ++deadlockFree;
            EXPECT_EQ(e.reach.deadlocks, 0u);
        }
        // The same theorem read backwards: the property excludes deadlocks, so a net that has one
        // must fail it. The reverse is not asked, since a net may fail the property and still
        // never stop.
        if (e.reach.deadlocks > 0) {
            EXPECT_EQ(s.status, petri::SiphonTrapStatus::Fails);
            ++failedWithDeadlock;
        }
        // For asymmetric choice the property is enough for liveness but is not compared the other
        // way round. Liveness depends on the whole graph, so only a complete exploration with
        // known components can confirm it.
        if (s.liveness == petri::LivenessClaim::LiveAsymmetric) {
            ++asymmetricLive;
            if (e.reach.complete() && e.reach.componentsKnown) {
                EXPECT_TRUE(allLive(e.reach));
            }
        }
    }
    EXPECT_GE(deadlockFree, 150);
    EXPECT_GE(failedWithDeadlock, 100);
    EXPECT_GE(asymmetricLive, 10);
}

// The expected claim together with what prevented one; a row that expects a claim has
// ClaimBlock::None.
struct ClaimCase
{
    const char* name;
    const char* description;
    petri::LivenessClaim liveness;
    petri::ClaimBlock block;
};

class NoClaimWhereTheTheoremIsSilent : public testing::TestWithParam<ClaimCase>
{};

TEST_P(NoClaimWhereTheTheoremIsSilent, SaysWhy)
{
    const ClaimCase& c = GetParam();
    const Explored e = explore(analysis_nets::read(c.description));
    EXPECT_EQ(e.structure.siphonTrap.liveness, c.liveness);
    // Only a positive claim is held against the exploration here; for the other rows the stated
    // block is what counts.
    if (c.liveness == petri::LivenessClaim::LiveByCommoner) {
        EXPECT_TRUE(e.reach.componentsKnown && allLive(e.reach));
    }
    EXPECT_EQ(e.structure.siphonTrap.livenessBlock, c.block);
}

// Arc lists run transition by transition, with one number per place. In the first row In is 1,0,0
// for transition 1 and 0,1,-1 for transition 2, so the -1 is the inhibitor arc from P3.
INSTANTIATE_TEST_SUITE_P(
    Nets, NoClaimWhereTheTheoremIsSilent,
    testing::Values(
        // A loop P1 -> P2 -> P1 whose step back is closed while P3 holds a token:
        // free choice by its ordinary arcs, and not live.
        ClaimCase{"Inhibitor", "Pos 3,Per 2,In{1,0,0,0,1,-1},Out{0,1,0,1,0,0},Marks{1,0,1}",
                  petri::LivenessClaim::None, petri::ClaimBlock::Inhibitors},
        ClaimCase{"FreeChoiceLive", "Pos 2,Per 2,In{1,0,0,1},Out{0,1,1,0},Marks{1,0}",
                  petri::LivenessClaim::LiveByCommoner, petri::ClaimBlock::None},
        // P3 touches no transition: its siphon {P3} is empty and closes nothing.
        ClaimCase{"IsolatedPlace", "Pos 3,Per 2,In{1,0,0,0,1,0},Out{0,1,0,1,0,0},Marks{1,0,0}",
                  petri::LivenessClaim::LiveByCommoner, petri::ClaimBlock::None},
        ClaimCase{"NoTransitions", "Pos 1,Per 0,In{},Out{},Marks{1}", petri::LivenessClaim::None,
                  petri::ClaimBlock::NoTransitions}),
    [](const testing::TestParamInfo<ClaimCase>& info) { return info.param.name; });

// The product y·C, one entry per transition: how much a firing changes the token sum weighted by
// y. With y = (1, 1), a transition that moves one token from P1 to P2 gives -1 + 1 = 0.
std::vector<std::int64_t> timesC(const petri::NetDescription& d, const std::vector<std::int64_t>& y)
{
    std::vector<std::int64_t> out(std::size_t(d.PerCount), 0);
    for (int t = 0; t < d.PerCount; ++t)
        for (int p = 0; p < d.PosCount; ++p)
            out[std::size_t(t)] += y[std::size_t(p)] * incidence(d, p, t);
    return out;
}

TEST(DeadTransitions, EveryExplanationHolds)
{
    testing_support::SplitMix random(404);
    std::map<petri::DeadReasonKind, int> kinds;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d =
            round % 2 ? analysis_nets::randomNet(random) : sparseNet(random, 7, 6, true);
        const Explored e = explore(d, 5'000);
        const petri::StructureReport& r = e.structure;
        // Only a complete exploration can show that a transition is never enabled, so the
        // explanations must be present exactly then.
        EXPECT_EQ(r.deadKnown, e.reach.complete());
        if (!r.deadKnown)
            continue;
        std::size_t dead = 0;
        for (char c : e.reach.enabledSomewhere)
            dead += c == 0;
        ASSERT_EQ(r.dead.size(), dead);
        for (const petri::DeadTransitionExplanation& x : r.dead) {
            // Indices count from zero, while the trace message adds one to match the numbering
            // users see.
            const int t = x.transition;
            SCOPED_TRACE("transition " + std::to_string(t + 1));
            EXPECT_FALSE(e.reach.enabledSomewhere[std::size_t(t)]);
            ++kinds[x.kind];
            // Every transition that puts into a siphon also takes from it, so a siphon without
            // tokens stays that way. The dead transition must take from one of its places, or the
            // siphon would explain nothing. Marks may be negative, hence at most 0 rather than
            // equal to 0.
            if (x.kind == petri::DeadReasonKind::EmptySiphon) {
                const Mask s = maskOf(x.siphon);
                EXPECT_TRUE(isSiphon(d, s));
                for (std::int32_t p : x.siphon)
                    EXPECT_LE(d.Marks[std::size_t(p)], 0);
                EXPECT_NE(preset(d, t) & s, 0u);
            }
            // No firing may raise the weighted sum, so it never exceeds its starting value. If the
            // sum starts at 1 and the transition needs 2, it can never be enabled.
            if (x.kind == petri::DeadReasonKind::Invariant ||
                x.kind == petri::DeadReasonKind::NonIncreasing) {
                const std::vector<std::int64_t> yC = timesC(d, x.y);
                for (std::int64_t v : yC)
                    EXPECT_LE(v, 0);
                // The two kinds share one argument and differ only here: an invariant keeps the
                // sum constant under every transition, while the other kind has at least one that
                // lowers it.
                const bool invariant =
                    std::all_of(yC.begin(), yC.end(), [](std::int64_t v) { return v == 0; });
                EXPECT_EQ(invariant, x.kind == petri::DeadReasonKind::Invariant);
                std::int64_t start = 0;
                for (int p = 0; p < d.PosCount; ++p)
                    start += x.y[std::size_t(p)] * d.Marks[std::size_t(p)];
                EXPECT_EQ(x.yStart, start);
                EXPECT_GT(x.yNeeded, x.yStart);
            }
        }
    }
    // Guards against a run in which hardly any certificates were produced; the two weighted-sum
    // kinds are counted together.
    EXPECT_GE(kinds[petri::DeadReasonKind::EmptySiphon], 50);
    EXPECT_GE(kinds[petri::DeadReasonKind::Invariant] + kinds[petri::DeadReasonKind::NonIncreasing],
              20);
}

// The inhibitor example of the help page ends with three urgent and three
// ordinary jobs done: the urgent queue is an empty siphon, and the ordinary
// work stops at its inhibitor arc from the place of ordinary jobs done.
TEST(Deadlocks, InhibitorExampleByHand)
{
    const Explored e = explore(analysis_nets::example("inhibitor.dbr"));
    const petri::StructureReport& r = e.structure;
    ASSERT_EQ(r.deadlocks.size(), 1u);
    const petri::DeadlockExplanation& d = r.deadlocks[0];
    // Place 0 is empty and forms the siphon that blocks transition 1. Transition 0 is stopped
    // differently: its inhibitor arc closes at 3 tokens and place 3 holds exactly 3.
    EXPECT_EQ(d.marking, (std::vector<std::int32_t>{0, 1, 3, 3}));
    EXPECT_EQ(d.largestEmpty, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(d.siphonBlocked, (std::vector<std::int32_t>{1}));
    ASSERT_EQ(d.otherwise.size(), 1u);
    EXPECT_EQ(d.otherwise[0].transition, 0);
    EXPECT_EQ(d.otherwise[0].place, 3);
    EXPECT_EQ(d.otherwise[0].tokens, 3);
    EXPECT_EQ(d.otherwise[0].needed, 3);
    EXPECT_TRUE(d.otherwise[0].inhibitor);
    // Both transitions stop in the end, but each was enabled somewhere on the way, so neither is
    // dead.
    EXPECT_TRUE(r.dead.empty());
    EXPECT_EQ(r.siphonTrap.livenessBlock, petri::ClaimBlock::Inhibitors);
}

} // namespace
