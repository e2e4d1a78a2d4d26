// The token game's history: one row per change, rows dropped after a step
// back, bounded memory, and above all that going to any row gives back the
// marking and firing counts the net had there, byte for byte, after random
// sequences of firings, sweeps, jumps, resets and steps.

#include "petri/core/DmManager.h"
#include "petri/core/GameHistory.h"
#include "support/SampleNet.h"
#include "support/SplitMix.h"
#include "token_game.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

using petri::DmManager;
using petri::GameHistory;
using petri::NetDescription;
using Kind = petri::GameHistory::Kind;
using State = petri::GameHistory::State;
using testing_support::Game;

namespace {

using Ints = std::vector<std::int32_t>;

using testing_support::SampleNet;

// One place, one transition without input: the token count is the firing count.
const NetDescription Counter{1, 1, {0}, {1}, {0}};

// Two empty vectors count as equal before memcmp is reached, because data() of an empty vector may
// be null and memcmp must not be given a null pointer even for zero bytes.
bool sameBytes(const State& a, const State& b)
{
    const auto same = [](const Ints& x, const Ints& y) {
        return x.size() == y.size() &&
               (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
    };
    return same(a.tokens, b.tokens) && same(a.counts, b.counts);
}

// Eight rows come out of four calls: the build row 0, one firing, four firings from the single
// sweep, then one row each for the jump and the reset. The expected markings follow from row to
// row, so a wrong entry early in the history shows up in each later one.
TEST(GameHistory, OneRowPerChangeOfTheSampleNet)
{
    Game game(SampleNet);
    game.net.RunPer(0);          // ">>" of transition 1
    game.sweep();                // F8: transitions 1 to 4
    game.jump({0, 0, 1, 54, 0}); // "Перейти к этой разметке"
    game.reset();                // "Начальное состояние"
    const GameHistory& h = game.history;
    ASSERT_EQ(h.firstStep(), 0);
    ASSERT_EQ(h.lastStep(), 7);
    EXPECT_EQ(h.position(), 7);
    const Kind kinds[] = {Kind::Build,  Kind::Firing, Kind::Firing, Kind::Firing,
                          Kind::Firing, Kind::Firing, Kind::Jump,   Kind::Reset};
    // The history numbers transitions from 0 and gives -1 for rows that are no firing, while the
    // comments here count from 1.
    const int transitions[] = {-1, 0, 0, 1, 2, 3, -1, -1};
    for (std::int64_t step = 0; step <= 7; ++step) {
        EXPECT_EQ(h.kind(step), kinds[step]) << step;
        EXPECT_EQ(h.transition(step), transitions[step]) << step;
    }
    // Marking 1, 7, 5, 6, 3 after transition 1 (a worked example of the
    // firing rule), then the sweep on from there.
    EXPECT_EQ(h.stateAt(0), (State{{2, 5, 5, 6, 0}, {0, 0, 0, 0}}));
    EXPECT_EQ(h.stateAt(1), (State{{1, 7, 5, 6, 3}, {1, 0, 0, 0}}));
    EXPECT_EQ(h.stateAt(2), (State{{0, 9, 5, 6, 6}, {2, 0, 0, 0}}));
    // Transition index 1 takes one token from P2 and two from P4 and puts four into P3: 9, 5, 6
    // become 8, 9, 4.
    EXPECT_EQ(h.stateAt(3), (State{{0, 8, 9, 4, 6}, {2, 1, 0, 0}}));
    EXPECT_EQ(h.stateAt(4), (State{{0, 8, 7, 7, 6}, {2, 1, 1, 0}}));
    EXPECT_EQ(h.stateAt(5), (State{{0, 8, 7, 10, 3}, {2, 1, 1, 1}}));
    // A jump replaces the tokens but leaves the firing counts as they were, so {2, 1, 1, 1}
    // carries over from row 5. The reset in row 7 puts both back.
    EXPECT_EQ(h.stateAt(6), (State{{0, 0, 1, 54, 0}, {2, 1, 1, 1}}));
    EXPECT_EQ(h.stateAt(7), (State{{2, 5, 5, 6, 0}, {0, 0, 0, 0}}));
    // Transition 1 closes only itself when it takes P1's last token.
    EXPECT_EQ(h.disabledAt(2), std::vector<int>{});
    EXPECT_EQ(h.disabledAt(1), std::vector<int>{});
    EXPECT_EQ(h.disabledAt(6), std::vector<int>{}) << "a jump is no firing";
}

TEST(GameHistory, AFiringSaysWhichOtherTransitionsItClosed)
{
    // Transition 1 takes P1's only token, which transition 2 needs, and puts
    // one into P2, which transition 3 must find empty.
    Game game(NetDescription{2, 3, {1, 0, 1, 0, 0, -1}, {0, 1, 0, 0, 0, 0}, {1, 0}});
    game.net.RunPer(0);
    // The marking goes from {1, 0} to {0, 1}. Index 1 now lacks its token and index 2 finds P2
    // occupied. Index 0 has closed as well, but the transition that fired is left out of its own
    // list.
    EXPECT_EQ(game.history.disabledAt(1), (std::vector<int>{1, 2}));
    EXPECT_EQ(game.history.disabledAt(0), std::vector<int>{}) << "the build row";
}

// Stepping back only moves the position; the later rows stay reachable until something new is
// recorded. That change then becomes the row right after the position, and the old rows behind it
// are gone.
TEST(GameHistory, ANewChangeAfterAStepBackDropsTheRowsAfterIt)
{
    Game game(Counter);
    for (int i = 0; i < 10; ++i)
        game.net.RunPer(0);
    game.goTo(4);
    EXPECT_TRUE(game.history.canStepBack());
    EXPECT_TRUE(game.history.canStepForward());
    EXPECT_EQ(game.now(), (State{{4}, {4}}));
    // Rows 5 to 10 are replaced by one new row 5, so the last step falls from 10 to 5.
    game.net.RunPer(0);
    EXPECT_EQ(game.history.lastStep(), 5);
    EXPECT_FALSE(game.history.canStepForward());
    EXPECT_EQ(game.history.stateAt(5), (State{{5}, {5}}));

    game.goTo(2);
    // The jump lands on row 3 and takes its firing count from row 2, which was current, hence
    // {100} beside {2}.
    game.jump({100});
    EXPECT_EQ(game.history.lastStep(), 3);
    EXPECT_EQ(game.history.kind(3), Kind::Jump);
    EXPECT_EQ(game.history.stateAt(3), (State{{100}, {2}}));
    game.goTo(0);
    EXPECT_FALSE(game.history.canStepBack());
    // The net already stands at its initial state here, yet the reset is still recorded as a row
    // of its own.
    game.reset();
    EXPECT_EQ(game.history.lastStep(), 1);
    EXPECT_EQ(game.history.kind(1), Kind::Reset);
}

// A start discards the earlier rows and takes the net as it stands, not its initial marking: after
// one firing, row 0 holds one token and a count of 1. After a clear, recording is ignored until
// the next start.
TEST(GameHistory, StartAndClear)
{
    Game game(Counter);
    game.net.RunPer(0);
    game.history.start(game.net); // a new build
    EXPECT_EQ(game.history.size(), 1);
    EXPECT_EQ(game.history.kind(0), Kind::Build);
    EXPECT_EQ(game.history.stateAt(0), (State{{1}, {1}}));
    game.history.clear(); // the net is gone
    EXPECT_TRUE(game.history.empty());
    EXPECT_FALSE(game.history.contains(0));
    EXPECT_FALSE(game.history.canStepBack());
    game.history.recordJump(game.net);
    EXPECT_TRUE(game.history.empty()) << "no rows without a start";
}

// In this net the step number, the token count and the firing count are all equal, so each kept
// row can be checked against its own number. Steps keep their numbers when older rows are dropped;
// only firstStep() moves up.
TEST(GameHistory, KeepsAtLeastItsCapacityAndTheStatesStayRight)
{
    Game game(Counter);
    const std::int64_t firings = GameHistory::Capacity + 1000;
    for (std::int64_t i = 0; i < firings; ++i)
        game.net.RunPer(0);
    const GameHistory& h = game.history;
    EXPECT_EQ(h.lastStep(), firings);
    EXPECT_GE(h.size(), GameHistory::Capacity);
    EXPECT_GE(GameHistory::Capacity, 100'000);
    // The size may run past the capacity by up to two checkpoint spans, since old rows are not
    // dropped one by one.
    EXPECT_LE(h.size(), GameHistory::Capacity + 2 * GameHistory::CheckpointEvery);
    EXPECT_GT(h.firstStep(), 0);
    const std::int64_t first = h.firstStep();
    EXPECT_EQ(h.stateAt(first), (State{{std::int32_t(first)}, {std::int32_t(first)}}));
    EXPECT_EQ(h.stateAt(first + 1), (State{{std::int32_t(first + 1)}, {std::int32_t(first + 1)}}));
    EXPECT_EQ(h.disabledAt(first), std::vector<int>{}) << "what came before it is gone";
    // The oldest kept row is the end of the way back even though its number is above 0.
    game.goTo(first);
    EXPECT_FALSE(h.canStepBack());
    EXPECT_EQ(game.now(), (State{{std::int32_t(first)}, {std::int32_t(first)}}));
    // Memory: a checkpoint every CheckpointEvery rows, not one per row.
    EXPECT_LE(h.checkpointNumbers(),
              std::size_t(2 * (h.size() / GameHistory::CheckpointEvery + 2)));
}

// About a thousand rows are far below the row capacity, so here only the budget for checkpoint
// numbers can push rows out. One state of this net is 301 numbers, 300 token counts and one firing
// count, so fewer than 100 whole states fit into 30,000.
TEST(GameHistory, ManyJumpsStayWithinTheCheckpointBudget)
{
    const NetDescription wide{300, 1, Ints(300, 0), Ints(300, 1), Ints(300, 0)};
    Game game(wide, GameHistory::Limits{GameHistory::Capacity, 30'000});
    for (int i = 0; i < 500; ++i) {
        game.jump(Ints(300, i));
        game.net.RunPer(0);
        // The budget may be exceeded by one state at most, which is where the 301 comes from.
        ASSERT_LE(game.history.checkpointNumbers(), std::size_t(30'000 + 301));
    }
    const GameHistory& h = game.history;
    EXPECT_EQ(h.lastStep(), 1000);
    EXPECT_LT(h.size(), 1000) << "older rows went";
    EXPECT_GT(h.size(), 100);
    EXPECT_EQ(h.stateAt(h.lastStep()).tokens, Ints(300, 500));
    // The last round jumps to 499 everywhere after 499 earlier firings, giving step 999; its
    // firing then adds one token to each place for step 1000.
    EXPECT_EQ(h.stateAt(h.lastStep() - 1), (State{Ints(300, 499), {499}}));
}

TEST(GameHistory, SmallCapacityTrimsWholeCheckpointSpans)
{
    Game game(Counter, GameHistory::Limits{200, GameHistory::CheckpointBudget});
    for (int i = 0; i < 1000; ++i) {
        game.net.RunPer(0);
        // After firing number i + 1 there are i + 2 rows, counting the build row. Until 200 is
        // reached none may be missing, and from then on at least 200 must remain.
        ASSERT_GE(game.history.size(), std::min<std::int64_t>(i + 2, 200));
        ASSERT_LE(game.history.size(), 200 + 2 * GameHistory::CheckpointEvery);
    }
    const std::int64_t first = game.history.firstStep();
    EXPECT_EQ(first % GameHistory::CheckpointEvery, 0) << "rows go a checkpoint span at a time";
    EXPECT_EQ(game.history.stateAt(first).tokens, Ints{std::int32_t(first)});
}

// Random commands run against the history while the test keeps its own list of states, kinds and
// fired transitions. That list is indexed by step number and is never cut at the front, so indices
// still match after the history has dropped its oldest rows.
TEST(GameHistory, StepsGiveBackTheSameStateByteForByteAfterRandomCommands)
{
    // In the third net the first transition adds 2147483647 to a place that starts with
    // 2147483647, and the sum wraps to -2.
    const NetDescription nets[] = {
        SampleNet,
        // Inhibitor arcs, a self-loop and the lowest entry.
        {3,
         4,
         {1, -2, 0, 0, 1, -1, 2, 0, INT32_MIN, 0, 0, 0},
         {0, 1, 1, 1, 1, 0, 0, 0, 2, 3, 0, 0},
         {3, 0, 1}},
        // Counts near the top, so tokens wrap.
        {2, 2, {0, 1, 1, 0}, {INT32_MAX, 0, 0, 2}, {INT32_MAX, 1}},
    };
    // The fixed seed makes each run issue the same commands, so the command number in the trace is
    // enough to find a failure again.
    testing_support::SplitMix random(424242);
    bool trimmed = false;
    for (const NetDescription& description : nets) {
        Game game(description, GameHistory::Limits{300, GameHistory::CheckpointBudget});
        GameHistory& h = game.history;
        // The oracle: the state the net had right after each step, kept by
        // the test as the steps were made.
        std::vector<State> after{game.now()};
        std::vector<Kind> kinds{Kind::Build};
        std::vector<int> fired{-1};
        for (int command = 0; command < 6000; ++command) {
            const std::int64_t position = h.position();
            const std::int64_t last = h.lastStep();
            const std::int64_t first = h.firstStep();
            const int what = random.between(0, 99);
            // One command in a thousand goes to a random kept row, whatever was drawn for it. It
            // counts as stepping, so the checks below expect no row to be added or dropped.
            const bool anywhere = random.between(0, 999) == 0;
            const bool stepping = what >= 70 || anywhere;
            if (anywhere) {
                // Anywhere, as a click on a row does.
                game.goTo(h.firstStep() + random.between(0, std::int32_t(h.size() - 1)));
            } else if (what < 35) {
                game.net.RunPer(random.between(0, game.net.PerCount - 1));
            } else if (what < 60) {
                game.sweep();
            } else if (what < 66) {
                // Jumps also set negative counts and counts within 3 of the maximum, so later
                // firings start from extreme values.
                Ints marks;
                for (int p = 0; p < game.net.PosCount; ++p)
                    marks.push_back(random.percent(10) ? INT32_MAX - random.between(0, 3)
                                                       : random.between(-2, 9));
                game.jump(marks);
            } else if (what < 70) {
                game.reset();
            } else if (what < 85) {
                // Most steps back are short, but a few reach up to 200 rows. The target is held at
                // the oldest kept row, which may be the current one.
                const int back = random.percent(97) ? random.between(1, 3) : random.between(1, 200);
                game.goTo(std::max(h.firstStep(), position - back));
            } else {
                game.goTo(std::min(last, position + random.between(1, 5)));
            }
            SCOPED_TRACE("command " + std::to_string(command));
            // The last step alone would not tell whether something happened: a firing made at
            // position 4 of 5 replaces row 5 and leaves the last step at 5, while the position
            // moves on.
            if (h.position() == position && h.lastStep() == last) {
                // A sweep that found nothing open, or a step to where it was.
                ASSERT_TRUE(sameBytes(game.now(), after[std::size_t(position)]));
            } else if (stepping) {
                ASSERT_EQ(h.lastStep(), last) << "a step keeps every row";
                ASSERT_TRUE(sameBytes(game.now(), after[std::size_t(h.position())]));
            } else {
                // The rows after the old position went; one row per change since.
                ASSERT_EQ(std::int64_t(after.size()) - 1, last);
                // The oracle is cut back to the row the change was made from, just as the history
                // drops the rows after its position.
                after.resize(std::size_t(position) + 1);
                kinds.resize(after.size());
                fired.resize(after.size());
                const State now = game.now();
                ASSERT_EQ(h.lastStep(), h.position());
                // A sweep may fire several; rebuild them from the model alone.
                for (std::int64_t step = position + 1; step <= h.lastStep(); ++step) {
                    kinds.push_back(h.kind(step));
                    fired.push_back(h.transition(step));
                    if (h.kind(step) == Kind::Firing) {
                        // The states inside a sweep are never seen from outside, so each is
                        // rebuilt on a fresh net loaded with the previous oracle state. The
                        // history supplies only which transition fired; the comparison with the
                        // live net after the loop would expose a wrong one.
                        DmManager replay(description);
                        replay.RunCounts = after.back().counts;
                        for (std::size_t p = 0; p < after.back().tokens.size(); ++p)
                            replay.Poses[p].Tokens = after.back().tokens[p];
                        replay.RunPer(h.transition(step));
                        State next;
                        for (const auto& pos : replay.Poses)
                            next.tokens.push_back(pos.Tokens);
                        next.counts = replay.RunCounts;
                        after.push_back(next);
                    } else {
                        // A jump or reset adds a single row, so the state the net has now is that
                        // row's state.
                        after.push_back(now);
                    }
                }
                ASSERT_TRUE(sameBytes(after.back(), now));
                if (what >= 60 && what < 70 && !anywhere) {
                    ASSERT_EQ(h.lastStep(), position + 1) << "a jump or reset is one row";
                }
            }
            if (h.firstStep() != first) {
                ASSERT_GE(h.size(), 300) << "old rows go only while the capacity is kept";
            }
            // Reading back each kept row is too much work for every command, so it is done at
            // command 0 and every 97th one after it.
            if (command % 97 == 0) {
                for (std::int64_t step = h.firstStep(); step <= h.lastStep(); ++step) {
                    ASSERT_TRUE(sameBytes(h.stateAt(step), after[std::size_t(step)]))
                        << "step " << step;
                    ASSERT_EQ(h.kind(step), kinds[std::size_t(step)]);
                    ASSERT_EQ(h.transition(step), fired[std::size_t(step)]);
                }
            }
        }
        // Every firing row's closed transitions, from the oracle's states.
        for (std::int64_t step = h.firstStep() + 1; step <= h.lastStep(); ++step) {
            if (kinds[std::size_t(step)] != Kind::Firing)
                continue;
            // Whether a transition is open is asked of a fresh net given only the tokens,
            // independently of anything the history has stored.
            const auto openOn = [&](const State& state) {
                DmManager net(description);
                for (std::size_t p = 0; p < state.tokens.size(); ++p)
                    net.Poses[p].Tokens = state.tokens[p];
                std::vector<bool> open;
                for (int t = 0; t < net.PerCount; ++t)
                    open.push_back(net.IsOpen(t));
                return open;
            };
            const std::vector<bool> before = openOn(after[std::size_t(step - 1)]);
            const std::vector<bool> then = openOn(after[std::size_t(step)]);
            // The list is built in ascending order and compared as a whole, so disabledAt() must
            // return its transitions in that order too.
            std::vector<int> closed;
            for (int t = 0; t < int(before.size()); ++t)
                if (t != fired[std::size_t(step)] && before[std::size_t(t)] &&
                    !then[std::size_t(t)])
                    closed.push_back(t);
            ASSERT_EQ(h.disabledAt(step), closed) << "step " << step;
        }
        // forEachRow walks the same states.
        std::int64_t walked = h.firstStep();
        // The counter starts at the oldest row and must end one past the last, which shows that no
        // row was skipped or visited twice.
        h.forEachRow([&](std::int64_t step, Kind kind, int t, const DmManager& net) {
            EXPECT_EQ(step, walked++);
            EXPECT_EQ(kind, kinds[std::size_t(step)]);
            EXPECT_EQ(t, fired[std::size_t(step)]);
            State state;
            for (const auto& pos : net.Poses)
                state.tokens.push_back(pos.Tokens);
            state.counts = net.RunCounts;
            EXPECT_TRUE(sameBytes(state, after[std::size_t(step)])) << "step " << step;
        });
        EXPECT_EQ(walked, h.lastStep() + 1);
        trimmed = trimmed || h.firstStep() > 0;
    }
    // Without this the test could pass with no row ever dropped, leaving the states after trimming
    // unchecked.
    EXPECT_TRUE(trimmed) << "the oldest rows went at least once";
}

} // namespace
