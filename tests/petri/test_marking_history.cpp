// The marking kept for the plot: a step per change of the firing total or, by
// a jump, of the marking; a fresh start on reset, the last 10 000 steps, and
// the CSV written from them.

#include "petri/core/DmManager.h"
#include "petri/scheme/MarkingHistory.h"

#include <gtest/gtest.h>

namespace {

// One place, one transition without input: every firing adds a token.
petri::NetDescription counter()
{
    petri::NetDescription net;
    net.PosCount = 1;
    net.PerCount = 1;
    net.InArcs = {0};
    net.OutArcs = {1};
    net.Marks = {0};
    return net;
}

} // namespace

TEST(MarkingHistory, AStepOnlyWhenTheFiringTotalMoves)
{
    petri::DmManager net(counter());
    petri::MarkingHistory history;
    // start itself stores step 0 with the current marking, so the list has one entry before
    // anything is recorded.
    history.start(&net);
    ASSERT_EQ(history.steps().size(), 1u);
    EXPECT_EQ(history.steps()[0].tokens, std::vector<std::int32_t>{0});

    EXPECT_FALSE(history.record(net, false)) << "nothing fired";
    // Two firings between two calls of record make one step, not two: its number is 1 while its
    // firing total is 2.
    net.RunPer(0);
    net.RunPer(0);
    EXPECT_TRUE(history.record(net, false));
    ASSERT_EQ(history.steps().size(), 2u);
    EXPECT_EQ(history.steps()[1].number, 1);
    EXPECT_EQ(history.steps()[1].firings, 2);
    EXPECT_EQ(history.steps()[1].tokens, std::vector<std::int32_t>{2});
    EXPECT_FALSE(history.sampled());
}

TEST(MarkingHistory, ResetStartsAgain)
{
    petri::DmManager net(counter());
    petri::MarkingHistory history;
    history.start(&net);
    net.RunPer(0);
    // The second argument is what sampled() reports afterwards, and it stays set until the history
    // starts again.
    history.record(net, true);
    EXPECT_TRUE(history.sampled());

    net.resetTo({5});
    // record returns true although the list has not grown: the old steps are gone and the reset
    // marking {5} is the new step 0.
    EXPECT_TRUE(history.record(net, false));
    ASSERT_EQ(history.steps().size(), 1u);
    EXPECT_EQ(history.steps()[0].number, 0);
    EXPECT_EQ(history.steps()[0].tokens, std::vector<std::int32_t>{5});
    EXPECT_FALSE(history.sampled()) << "the note goes with the old steps";
}

TEST(MarkingHistory, KeepsTheLastTenThousandSteps)
{
    petri::DmManager net(counter());
    petri::MarkingHistory history;
    history.start(&net);
    // With step 0 from start this makes 10,051 steps, 51 more than the history holds.
    const int firings = int(petri::MarkingHistory::Capacity) + 50;
    // Recording after each firing gives each its own step; firing several times before one call
    // would merge them.
    for (int i = 0; i < firings; ++i) {
        net.RunPer(0);
        history.record(net, false);
    }
    ASSERT_EQ(history.steps().size(), petri::MarkingHistory::Capacity);
    // Steps 0..10050 were made; 51 of them dropped from the front.
    EXPECT_EQ(history.steps().front().number, 51);
    // Steps keep their numbers when older ones are dropped, so the last number still equals the
    // firings, and so does the token count, as each firing adds one.
    EXPECT_EQ(history.steps().back().number, firings);
    EXPECT_EQ(history.steps().back().tokens[0], firings);
}

TEST(MarkingHistory, AnotherNetStartsAgain)
{
    petri::DmManager one(counter());
    petri::NetDescription twoPlaces = counter();
    // The arc lists hold one entry per place and transition and the marking one per place, so all
    // three have to grow with PosCount.
    twoPlaces.PosCount = 2;
    twoPlaces.InArcs = {0, 0};
    twoPlaces.OutArcs = {1, 2};
    twoPlaces.Marks = {0, 0};
    petri::DmManager two(twoPlaces);
    petri::MarkingHistory history;
    history.start(&one);
    two.RunPer(0);
    // The history was started on the other net. Rather than append a marking of a different width,
    // record starts again, and step 0 is the marking after the firing: {1, 2}.
    EXPECT_TRUE(history.record(two, false));
    EXPECT_EQ(history.placeCount(), 2);
    ASSERT_EQ(history.steps().size(), 1u);
    EXPECT_EQ(history.steps()[0].tokens, (std::vector<std::int32_t>{1, 2}));

    // A null net empties the history, including its number of places.
    history.start(nullptr);
    EXPECT_TRUE(history.steps().empty());
    EXPECT_EQ(history.placeCount(), 0);
}

TEST(MarkingHistory, WrappedCountsStillMoveTheTotal)
{
    petri::DmManager net(counter());
    // The count is put at its limit by hand, so that one firing is enough to pass it.
    net.RunCounts[0] = INT32_MAX;
    petri::MarkingHistory history;
    history.start(&net);
    net.RunPer(0); // the count wraps to INT32_MIN
    EXPECT_TRUE(history.record(net, false));
    // The total is kept in 64 bits and goes from 2147483647 to 2147483648, where the net's own
    // count has turned negative.
    EXPECT_EQ(history.steps().back().firings, std::int64_t(INT32_MAX) + 1);
}

TEST(MarkingHistory, Csv)
{
    petri::NetDescription description = counter();
    description.PosCount = 2;
    description.InArcs = {0, 0};
    description.OutArcs = {1, 3};
    // The negative count is written as it stands. One firing adds 1 and 3, so the rows read 4,-1
    // and then 5,2.
    description.Marks = {4, -1};
    petri::DmManager net(description);
    petri::MarkingHistory history;
    history.start(&net);
    net.RunPer(0);
    history.record(net, false);
    EXPECT_EQ(history.csv(), "шаг,срабатываний,P1,P2\n"
                             "0,0,4,-1\n"
                             "1,1,5,2\n");
}

TEST(MarkingHistory, AJumpIsAPointOfItsOwnAndItsCsvShowsIt)
{
    petri::DmManager net(counter());
    petri::MarkingHistory history;
    history.start(&net);
    net.RunPer(0);
    net.RunPer(0);
    history.record(net, false);
    // The jump gives the row 2,2,7: the step number moves on while the firing total stays at 2.
    // The next firing continues from there with 3,3,8.
    net.setMarking({7}); // "Перейти к этой разметке": no firing
    EXPECT_TRUE(history.record(net, false));
    EXPECT_FALSE(history.record(net, false)) << "nothing changed since";
    net.RunPer(0);
    history.record(net, false);
    EXPECT_EQ(history.csv(), "шаг,срабатываний,P1\n"
                             "0,0,0\n"
                             "1,2,2\n"
                             "2,2,7\n"
                             "3,3,8\n");
}

TEST(MarkingHistory, AJumpBeforeAnyFiringKeepsTheStart)
{
    petri::DmManager net(counter());
    petri::MarkingHistory history;
    history.start(&net);
    net.setMarking({7});
    // The total is 0 before and after, so the changed marking alone must be enough for a new step,
    // and step 0 must survive it.
    EXPECT_TRUE(history.record(net, false));
    EXPECT_EQ(history.csv(), "шаг,срабатываний,P1\n"
                             "0,0,0\n"
                             "1,0,7\n");
}

TEST(MarkingHistory, AResetAfterAJumpStartsAgain)
{
    petri::DmManager net(counter());
    petri::MarkingHistory history;
    history.start(&net);
    net.setMarking({7});
    history.record(net, false);
    // Setting the marking and resetting both leave the total at 0, but the first adds a step and
    // the second must leave a single one.
    net.resetTo({0}); // the counts were 0 already: only the marking tells
    EXPECT_TRUE(history.record(net, false));
    ASSERT_EQ(history.steps().size(), 1u);
    EXPECT_EQ(history.steps()[0].tokens, std::vector<std::int32_t>{0});
}
