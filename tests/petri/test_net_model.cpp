// The net model: which transitions are open, what firing does to the marking
// and the counters, the order of a sweep, and what the display is told.

#include "petri/core/DmManager.h"
#include "support/SampleNet.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using petri::DmManager;
using petri::NetDescription;

namespace {

using Ints = std::vector<std::int32_t>;

// Records what the panel and the marks grid would show.
class FakeView : public petri::NetView
{
public:
    // This and runCounts grow to the highest transition reported so far, so their length also
    // shows which transitions the net has spoken of.
    std::vector<bool> open;
    Ints runCounts;
    Ints shownMarks;
    int noOpenBoxes = 0;
    // Both setters append here, so a test can check how tests and firings interleave, which the
    // separate vectors cannot show. Numbers in the entries count from 0.
    std::vector<std::string> events; // "open 0", "closed 3", "count 0 = 1", ...

    void setPerOpen(int t, bool isOpen) override
    {
        // A report may come for any index first. Growing to t + 1 keeps the write in range and
        // leaves the skipped entries false.
        if (open.size() <= static_cast<std::size_t>(t))
            open.resize(static_cast<std::size_t>(t) + 1);
        open[static_cast<std::size_t>(t)] = isOpen;
        events.push_back((isOpen ? "open " : "closed ") + std::to_string(t));
    }
    void setRunCount(int t, std::int32_t count) override
    {
        if (runCounts.size() <= static_cast<std::size_t>(t))
            runCounts.resize(static_cast<std::size_t>(t) + 1);
        runCounts[static_cast<std::size_t>(t)] = count;
        events.push_back("count " + std::to_string(t) + " = " + std::to_string(count));
    }
    void showMarks(const std::vector<petri::DmPos>& poses) override
    {
        shownMarks.clear();
        for (const auto& pos : poses)
            shownMarks.push_back(pos.Tokens);
    }
    void noOpenTransitions() override { ++noOpenBoxes; }
};

Ints tokens(const DmManager& net)
{
    Ints result;
    for (const auto& pos : net.Poses)
        result.push_back(pos.Tokens);
    return result;
}

// Reads the flags stored by the last TestPers or reset. It does not work out openness afresh, so
// after a firing the flags may differ from what IsOpen would answer.
std::vector<bool> openFlags(const DmManager& net)
{
    std::vector<bool> result;
    for (const auto& per : net.Pers)
        result.push_back(per.Open);
    return result;
}

using testing_support::SampleNet;

// A net that is CurrentNet for the test's length, as the panel makes it.
class ModelTest : public testing::Test
{
protected:
    // CycleStep takes its net from CurrentNet and not from an argument, so the pointer must be set
    // before the first sweep.
    void build(const NetDescription& description)
    {
        net = std::make_unique<DmManager>(description, &view);
        petri::CurrentNet = net.get();
    }
    // Runs before the fixture's members are destroyed, so CurrentNet does not outlive the net it
    // points at.
    void TearDown() override { petri::CurrentNet = nullptr; }

    // One full step: TestPers calls CycleStep for each transition it finds open, then the marks
    // are published. ShowMarks runs even when nothing was open, so shownMarks matches the net
    // after the last sweep too.
    bool sweep()
    {
        const bool any = net->TestPers(petri::CycleStep);
        net->ShowMarks();
        return any;
    }

    // Declared before net because the net keeps a pointer to it: members are destroyed in reverse
    // order, so the view outlives the net.
    FakeView view;
    std::unique_ptr<DmManager> net;
};

class SampleModel : public ModelTest
{
protected:
    void SetUp() override { build(SampleNet); }
};

TEST_F(SampleModel, ConstructionCopiesEverythingAndShowsNothing)
{
    EXPECT_EQ(net->PosCount, 5);
    EXPECT_EQ(net->PerCount, 4);
    EXPECT_EQ(net->InArcs, SampleNet.InArcs);
    EXPECT_EQ(net->OutArcs, SampleNet.OutArcs);
    EXPECT_EQ(tokens(*net), SampleNet.Marks);
    EXPECT_EQ(net->RunCounts, Ints(4, 0));
    EXPECT_EQ(openFlags(*net), std::vector<bool>(4, false));
    ASSERT_EQ(net->InRows.size(), 4u);
    ASSERT_EQ(net->OutRows.size(), 4u);
    // The arc arrays hold one row per transition and one entry per place. With 5 places, row t
    // starts at t * 5, so the last row starts at 15. The row pointers must aim into the net's own
    // arrays, not into SampleNet's.
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(net->InRows[t], net->InArcs.data() + t * 5);
        EXPECT_EQ(net->OutRows[t], net->OutArcs.data() + t * 5);
    }
    EXPECT_TRUE(view.events.empty());
    EXPECT_TRUE(view.shownMarks.empty());
}

// Transition 4 needs 3 tokens in place 5, which starts with 0. TestPers without a callback sets
// flags and tells the view, but moves no tokens.
TEST_F(SampleModel, AfterBuildingTransitionsOneToThreeAreOpen)
{
    EXPECT_TRUE(net->TestPers());
    EXPECT_EQ(openFlags(*net), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(view.open, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(tokens(*net), SampleNet.Marks);
    EXPECT_EQ(view.noOpenBoxes, 0);
    net->ShowMarks();
    EXPECT_EQ(view.shownMarks, SampleNet.Marks);
}

TEST_F(SampleModel, SweepFiresEachOpenTransitionBeforeTestingTheNext)
{
    ASSERT_TRUE(sweep());
    // Transition 4 is open only because transition 1 has just filled place 5.
    EXPECT_EQ(view.events,
              (std::vector<std::string>{"open 0", "count 0 = 1", "open 1", "count 1 = 1", "open 2",
                                        "count 2 = 1", "open 3", "count 3 = 1"}));
}

struct SweepCase
{
    const char* name;
    int sweeps;
    Ints marking;
    Ints counts;
    std::vector<bool> open; // as the last sweep tested them
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the bytes of the struct.
void PrintTo(const SweepCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampleSweeps : public SampleModel, public testing::WithParamInterface<SweepCase>
{};

TEST_P(SampleSweeps, LeaveTheMarkingAndCounts)
{
    // Every sweep up to the given number must find something open. Stopping at the first that does
    // not keeps the later comparisons meaningful.
    for (int i = 0; i < GetParam().sweeps; ++i)
        ASSERT_TRUE(sweep());
    EXPECT_EQ(tokens(*net), GetParam().marking);
    EXPECT_EQ(view.shownMarks, GetParam().marking);
    EXPECT_EQ(net->RunCounts, GetParam().counts);
    EXPECT_EQ(view.runCounts, GetParam().counts);
    EXPECT_EQ(openFlags(*net), GetParam().open);
}

// The marking starts as 2, 5, 5, 6, 0. In the first sweep it becomes 1, 7, 5, 6, 3, then 1, 6, 9,
// 4, 3, then 1, 6, 7, 7, 3, then 1, 6, 7, 10, 0. By the third, place 1 is empty, so transition 1
// stays closed, place 5 gets nothing and transition 4 stays closed as well.
INSTANTIATE_TEST_SUITE_P(
    Sample, SampleSweeps,
    testing::Values(
        SweepCase{"First", 1, {1, 6, 7, 10, 0}, {1, 1, 1, 1}, {true, true, true, true}},
        SweepCase{"Second", 2, {0, 7, 9, 14, 0}, {2, 2, 2, 2}, {true, true, true, true}},
        SweepCase{"Third", 3, {0, 6, 11, 15, 0}, {2, 3, 3, 2}, {false, true, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleModel, SweepsEndAtTheTwentyFirst)
{
    int sweeps = 0;
    while (sweep()) {
        ++sweeps;
        // Stops the test if the net fails to run dry, instead of looping for ever.
        ASSERT_LT(sweeps, 1000);
    }
    // Transition 2 empties place 2 in the ninth sweep, leaving 0, 0, 23, 21, 0. From then on
    // transition 3 alone fires, taking 2 from place 3 and giving 3 to place 4: eleven more sweeps
    // leave 1 and 21 + 33 = 54.
    EXPECT_EQ(sweeps, 20);
    EXPECT_EQ(tokens(*net), (Ints{0, 0, 1, 54, 0}));
    EXPECT_EQ(net->RunCounts, (Ints{2, 9, 20, 2}));
    // Reported once, by the twenty-first sweep, which found nothing open and ended the loop.
    EXPECT_EQ(view.noOpenBoxes, 1);
    EXPECT_EQ(openFlags(*net), std::vector<bool>(4, false));
}

// Transition 1 takes 1 from place 1 and gives 2 to place 2 and 3 to place 5. Those 3 are just what
// transition 4 needs.
TEST_F(SampleModel, FiringTransitionOneAloneOpensAllFour)
{
    net->RunPer(0);
    EXPECT_EQ(tokens(*net), (Ints{1, 7, 5, 6, 3}));
    EXPECT_EQ(net->RunCounts, (Ints{1, 0, 0, 0}));
    EXPECT_EQ(view.events, (std::vector<std::string>{"count 0 = 1"}));
    // Firing neither tests nor publishes.
    EXPECT_EQ(openFlags(*net), std::vector<bool>(4, false));
    EXPECT_TRUE(view.shownMarks.empty());

    EXPECT_TRUE(net->TestPers());
    EXPECT_EQ(openFlags(*net), std::vector<bool>(4, true));
}

// RunPer does not check openness; that is left to the caller. Place 5 goes from 0 to -3, and
// transition 4 still adds its 3 to place 4.
TEST_F(SampleModel, FiringAClosedTransitionTakesTokensAllTheSame)
{
    net->RunPer(3);
    EXPECT_EQ(tokens(*net), (Ints{2, 5, 5, 9, -3}));
    net->TestPers();
    EXPECT_EQ(openFlags(*net), (std::vector<bool>{true, true, true, false}));
}

TEST_F(SampleModel, ResetStartsOverFromTheInitialMarking)
{
    for (int i = 0; i < 5; ++i)
        sweep();
    ASSERT_NE(tokens(*net), SampleNet.Marks);
    // Clears what the five sweeps recorded, so the checks below see just what the reset reports.
    // Assigning in place keeps the net's pointer to the view good.
    view = FakeView{};
    net->resetTo(SampleNet.Marks);
    EXPECT_EQ(tokens(*net), SampleNet.Marks);
    EXPECT_EQ(net->RunCounts, (Ints{0, 0, 0, 0}));
    // The rows and the marks grid are told, as after building.
    EXPECT_EQ(view.runCounts, (Ints{0, 0, 0, 0}));
    EXPECT_EQ(view.shownMarks, SampleNet.Marks);
    // The reset itself tests the transitions again, without firing them: no TestPers call comes
    // between it and this check.
    EXPECT_EQ(view.open, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(openFlags(*net), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(view.noOpenBoxes, 0);
    ASSERT_TRUE(sweep());
    EXPECT_EQ(tokens(*net), (Ints{1, 6, 7, 10, 0}));
    EXPECT_EQ(net->RunCounts, (Ints{1, 1, 1, 1}));
}

// Three sweeps leave 0, 6, 11, 15, 0, so two new marks give 7, 8, 11, 15, 0. The counters are
// cleared in full, however short the list is.
TEST_F(SampleModel, ResetWithFewerMarksLeavesTheOtherPlaces)
{
    for (int i = 0; i < 3; ++i)
        sweep();
    const Ints before = tokens(*net);
    net->resetTo({7, 8});
    EXPECT_EQ(tokens(*net), (Ints{7, 8, before[2], before[3], before[4]}));
    EXPECT_EQ(net->RunCounts, (Ints{0, 0, 0, 0}));
}

// Each transition of the sample has an input arc, so an all-zero marking closes all four, and the
// reset reports this without waiting for the next sweep.
TEST_F(ModelTest, ResetToAMarkingWithNothingOpenTellsTheView)
{
    build(SampleNet);
    net->resetTo({0, 0, 0, 0, 0});
    EXPECT_EQ(view.noOpenBoxes, 1);
    EXPECT_EQ(openFlags(*net), (std::vector<bool>{false, false, false, false}));
}

TEST_F(ModelTest, TransitionTestedClosedStaysClosedForTheSweep)
{
    // Transition 2 fills place 2, which transition 1 needed, and empties its
    // own place 1: the sweep leaves both flags as they were tested.
    build(NetDescription{2, 2, {0, 1, 1, 0}, {0, 0, 0, 1}, {1, 0}});
    // From 1, 0: transition 1 finds place 2 empty and is tested closed, then transition 2 fires
    // and leaves 0, 1.
    ASSERT_TRUE(sweep());
    EXPECT_EQ(tokens(*net), (Ints{0, 1}));
    EXPECT_EQ(openFlags(*net), (std::vector<bool>{false, true}));
    EXPECT_EQ(net->RunCounts, (Ints{0, 1}));
    // Testing again without firing reads the new marking, and both flags turn over.
    ASSERT_TRUE(net->TestPers());
    EXPECT_EQ(openFlags(*net), (std::vector<bool>{true, false}));
}

// One place and one transition joined by a single input entry: positive for an ordinary arc with
// that weight, negative for an inhibitor arc, 0 for no arc.
struct ArcCase
{
    const char* name;
    std::int32_t entry;
    std::int32_t tokens;
    bool open;
};

void PrintTo(const ArcCase& c, std::ostream* os)
{
    *os << c.name;
}

class InputArc : public ModelTest, public testing::WithParamInterface<ArcCase>
{};

TEST_P(InputArc, OpensTheTransitionByItsTokens)
{
    build(NetDescription{1, 1, {GetParam().entry}, {0}, {GetParam().tokens}});
    // IsOpen answers from the marking and neither stores the flag nor tells the view. TestPers,
    // called further down, does both.
    EXPECT_EQ(net->IsOpen(0), GetParam().open);
    EXPECT_FALSE(net->Pers[0].Open); // asking changes nothing
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(net->TestPers(), GetParam().open);
    EXPECT_EQ(net->Pers[0].Open, GetParam().open);
    EXPECT_EQ(view.open, std::vector<bool>{GetParam().open});
    EXPECT_EQ(view.noOpenBoxes, GetParam().open ? 0 : 1);
}

// With entry -2, token counts -2, 0 and 1 open the transition, while 2 and -3 close it: an
// inhibitor arc has a lower limit as well as its threshold. INT_MIN has no positive counterpart in
// 32 bits, so it is closed even at 0 tokens. Entry 0 puts no condition on the place, so -7 tokens
// do not matter.
INSTANTIATE_TEST_SUITE_P(Entries, InputArc,
                         testing::Values(ArcCase{"InhibitorNoTokens", -2, 0, true},
                                         ArcCase{"InhibitorOneToken", -2, 1, true},
                                         ArcCase{"InhibitorTwoTokens", -2, 2, false},
                                         ArcCase{"InhibitorMinusTwoTokens", -2, -2, true},
                                         ArcCase{"InhibitorMinusThreeTokens", -2, -3, false},
                                         ArcCase{"InhibitorOfLowestValueNeverHolds", INT_MIN, 0,
                                                 false},
                                         ArcCase{"WeightTwoOneToken", 2, 1, false},
                                         ArcCase{"WeightTwoTwoTokens", 2, 2, true},
                                         ArcCase{"NoArcNegativeTokens", 0, -7, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Place 1 goes 5 - 2 + 1 = 4. Place 2 gains 4 and loses nothing, because the -1 is a condition and
// not a weight. Place 3 has no arc and keeps 7.
TEST_F(ModelTest, FiringTakesOnlyByOrdinaryArcsAndAddsByOutputArcs)
{
    build(NetDescription{3, 1, {2, -1, 0}, {1, 4, 0}, {5, 0, 7}});
    net->RunPer(0);
    EXPECT_EQ(tokens(*net), (Ints{4, 4, 7}));
}

// Overflow of signed addition is undefined in C++, so firing has to do its sums in a way that
// wraps: INT_MAX + 1 gives INT_MIN in place 1 and INT_MIN - 1 gives INT_MAX in place 2. The run
// counter follows the same rule.
TEST_F(ModelTest, TokensAndCountsWrap)
{
    build(NetDescription{2, 1, {0, 1}, {1, 0}, {INT_MAX, INT_MIN}});
    net->RunCounts[0] = INT_MAX;
    net->RunPer(0);
    EXPECT_EQ(tokens(*net), (Ints{INT_MIN, INT_MAX}));
    EXPECT_EQ(net->RunCounts[0], INT_MIN);
    EXPECT_EQ(view.runCounts, Ints{INT_MIN});
}

TEST_F(ModelTest, PlacesWithoutTransitionsAreNeverOpen)
{
    build(NetDescription{2, 0, {}, {}, {3, 4}});
    EXPECT_FALSE(net->TestPers());
    EXPECT_FALSE(sweep());
    // One report for the bare TestPers and one for the sweep: each evaluation that finds nothing
    // tells the view.
    EXPECT_EQ(view.noOpenBoxes, 2);
    EXPECT_EQ(view.shownMarks, (Ints{3, 4}));
}

// With no places there is no arc that could close a transition, so such a net does not run dry.
// The loop is therefore bounded by a number, not by the result of sweep().
TEST_F(ModelTest, TransitionsWithoutPlacesAreAlwaysOpen)
{
    build(NetDescription{0, 3, {}, {}, {}});
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(sweep());
    EXPECT_EQ(net->RunCounts, (Ints{100, 100, 100}));
    EXPECT_EQ(view.noOpenBoxes, 0);
    EXPECT_TRUE(view.shownMarks.empty());
}

TEST_F(ModelTest, TemplateNetHasNothingOpen)
{
    build(NetDescription{});
    EXPECT_FALSE(net->TestPers());
    EXPECT_EQ(view.noOpenBoxes, 1);
    EXPECT_TRUE(view.events.empty());
}

TEST_F(ModelTest, MoreTransitionsThanPlacesKeepTheirOwnCounters)
{
    // Transition t (from 0) takes t tokens from place 1 and gives nothing back.
    build(NetDescription{2, 5, {0, 0, 1, 0, 2, 0, 3, 0, 4, 0}, Ints(10, 0), {6, 0}});
    // Place 1 goes from 6 to 5, 3 and 0, so transition 4 finds too little. In the second sweep
    // transition 0 alone is open, as it needs nothing.
    ASSERT_TRUE(sweep());
    ASSERT_TRUE(sweep());
    EXPECT_EQ(tokens(*net), (Ints{0, 0}));
    EXPECT_EQ(net->RunCounts, (Ints{2, 1, 1, 1, 0}));
    // One entry shorter than RunCounts, because transition 4 did not fire and its count was not
    // reported.
    EXPECT_EQ(view.runCounts, (Ints{2, 1, 1, 1}));

    std::fill(net->RunCounts.begin(), net->RunCounts.end(), 0);
    net->Poses[0].Tokens = 6;
    ASSERT_TRUE(sweep());
    EXPECT_EQ(net->RunCounts, (Ints{1, 1, 1, 1, 0}));
}

// The two counts set the array sizes, 2 * 2 arcs and 2 marks, whatever the description supplies.
TEST_F(ModelTest, ShortArraysArePaddedWithZeros)
{
    build(NetDescription{2, 2, {1}, {}, {4}});
    EXPECT_EQ(net->InArcs, (Ints{1, 0, 0, 0}));
    EXPECT_EQ(net->OutArcs, Ints(4, 0));
    EXPECT_EQ(tokens(*net), (Ints{4, 0}));
}

// The view is optional. Even the last evaluation, which finds nothing open and would report it,
// must work without one and still return false to end the loop.
TEST(ModelWithoutView, RunsAndReportsWithNobodyToTell)
{
    DmManager net(SampleNet);
    petri::CurrentNet = &net;
    int sweeps = 0;
    while (net.TestPers(petri::CycleStep)) {
        net.ShowMarks();
        ++sweeps;
    }
    petri::CurrentNet = nullptr;
    EXPECT_EQ(sweeps, 20);
    EXPECT_EQ(tokens(net), (Ints{0, 0, 1, 54, 0}));
}

// CycleStep is a free function that reaches its net through CurrentNet. When that is null it does
// nothing, even though a net exists.
TEST(CycleStepTest, FiresOnTheCurrentNetAndOnNothingWithoutOne)
{
    DmManager net(SampleNet);
    petri::CurrentNet = nullptr;
    petri::CycleStep(0);
    EXPECT_EQ(tokens(net), SampleNet.Marks);
    EXPECT_EQ(net.RunCounts, (Ints{0, 0, 0, 0}));

    petri::CurrentNet = &net;
    petri::CycleStep(0);
    petri::CurrentNet = nullptr;
    EXPECT_EQ(tokens(net), (Ints{1, 7, 5, 6, 3}));
    EXPECT_EQ(net.RunCounts, (Ints{1, 0, 0, 0}));
}

TEST(ModelCopy, OwnsItsRowsAndMarking)
{
    FakeView view;
    DmManager original(SampleNet, &view);
    DmManager copy(original);
    // A plain member-wise copy would leave the rows aimed at the original's arrays, so copying has
    // to build them again.
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(copy.InRows[t], copy.InArcs.data() + t * 5);
        EXPECT_EQ(copy.OutRows[t], copy.OutArcs.data() + t * 5);
    }
    copy.RunPer(0);
    copy.InArcs[0] = 9;
    EXPECT_EQ(tokens(original), SampleNet.Marks);
    EXPECT_EQ(original.InArcs[0], 1);

    DmManager assigned(NetDescription{1, 1, {1}, {1}, {1}});
    // The target had one row of one entry and now needs four rows of five, so assignment too must
    // rebuild the rows. The marking copied is the current one, after the firing, not the initial
    // one.
    assigned = copy;
    EXPECT_EQ(assigned.InRows[3], assigned.InArcs.data() + 15);
    EXPECT_EQ(tokens(assigned), (Ints{1, 7, 5, 6, 3}));
}

TEST(ModelMove, KeepsRowsValidAndEmptiesTheSource)
{
    DmManager source(SampleNet);
    // Noted before the move, to check that the arc array changes hands without being copied. That
    // is why the row pointers may be carried over as they are.
    const std::int32_t* rows = source.InArcs.data();
    DmManager moved(std::move(source));
    EXPECT_EQ(moved.InRows[1], rows + 5);
    EXPECT_EQ(moved.InArcs.data(), rows);
    // The source must not keep its old count: its rows are gone, and with 0 transitions TestPers
    // has nothing to walk through.
    EXPECT_EQ(source.PerCount, 0); // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(source.TestPers());
    EXPECT_TRUE(moved.TestPers());
}

} // namespace
