// A history on disk and played back: the text and CSV of a worked example,
// every kind of trace file read back (and refused with the line that is
// wrong), a saved history replaying to the same marking and counts, and a
// replay that stops at the first closed transition, saying why.

#include "petri/core/Trace.h"
#include "support/SampleNet.h"
#include "support/SplitMix.h"
#include "token_game.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using petri::NetDescription;
using petri::Trace;
using petri::TraceStep;
using testing_support::Game;
using Kind = petri::GameHistory::Kind;

namespace {

using Ints = std::vector<std::int32_t>;

using testing_support::SampleNet;

// Transition 1 takes P1's token (transition 2 needs it) and puts one into P2
// (transition 3 must find it empty); transition 2 takes P1's token too.
const NetDescription Rivals{2, 4, {1, 0, 1, 0, 0, -1, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, {1, 0}};

// Leaves five rows: the build and four commands. Indices here start at 0, while the files number
// transitions from 1, so RunPer(0) is written as transition 1. The jump is needed because the
// first firing takes P1's only token and transition 2 needs one. The same game is returned so that
// calls can be chained.
Game& workedExample(Game& game)
{
    game.net.RunPer(0);
    game.jump({1, 0});
    game.net.RunPer(1);
    game.reset();
    return game;
}

// Firing transition 1 turns 1 0 into 0 1: transition 2 loses its token and transition 3 finds P2
// occupied. Transition 1 is now closed as well, but the list leaves out the one that fired. A row
// that closed nothing ends after its marking, without a trailing tab.
TEST(HistoryFile, TextOfAWorkedExample)
{
    Game game(Rivals);
    EXPECT_EQ(petri::historyText(workedExample(game).history),
              "# Korvala: история сети Петри, 2 позиции, 4 перехода\n"
              "# шаг, событие, разметка после него, какие переходы он закрыл\n"
              "0\tСоздать из описания\t1 0\n"
              "1\tПереход 1\t0 1\tзакрыл переходы 2, 3\n"
              "2\tПерейти к этой разметке\t1 0\n"
              "3\tПереход 2\t0 0\tзакрыл переход 1\n"
              "4\tНачальное состояние\t1 0\n");
}

// Unlike the text form, each row keeps all its columns, empty where nothing applies. The closed
// transitions are separated by spaces, so they fit in one field without quoting. The leading bytes
// are the UTF-8 mark that helps spreadsheets recognise the encoding.
TEST(HistoryFile, CsvOfAWorkedExampleWithAByteOrderMark)
{
    Game game(Rivals);
    EXPECT_EQ(petri::historyCsv(workedExample(game).history), "\xEF\xBB\xBF"
                                                              "шаг,событие,переход,P1,P2,закрыл\n"
                                                              "0,Создать из описания,,1,0,\n"
                                                              "1,Переход 1,1,0,1,2 3\n"
                                                              "2,Перейти к этой разметке,,1,0,\n"
                                                              "3,Переход 2,2,0,0,1\n"
                                                              "4,Начальное состояние,,1,0,\n");
}

// With no positions there are no marking columns either, so the last CSV column follows the
// transition directly.
TEST(HistoryFile, AnEmptyHistoryIsOnlyItsHeading)
{
    petri::GameHistory none;
    EXPECT_EQ(petri::historyText(none),
              "# Korvala: история сети Петри, 0 позиций, 0 переходов\n"
              "# шаг, событие, разметка после него, какие переходы он закрыл\n");
    EXPECT_EQ(petri::historyCsv(none), "\xEF\xBB\xBFшаг,событие,переход,закрыл\n");
}

// A plain copy of the TraceStep fields under test, which lets the expected rows be written as
// literals. The transition counts from 0 and is -1 for rows that fire nothing.
struct Written
{
    Kind kind;
    int transition;
    Ints tokens;
    std::int64_t number;
};

std::vector<Written> written(const Trace& trace)
{
    std::vector<Written> result;
    for (const TraceStep& step : trace)
        result.push_back({step.kind, step.transition, step.tokens, step.number});
    return result;
}

// EXPECT_EQ on vectors of Written needs this. It must stay in the namespace of Written to be found
// by argument-dependent lookup.
bool operator==(const Written& a, const Written& b)
{
    return a.kind == b.kind && a.transition == b.transition && a.tokens == b.tokens &&
           a.number == b.number;
}

// GoogleTest calls this when a comparison fails. It gives the number of tokens entries, not their
// values, so two rows that differ only in a count print alike.
void PrintTo(const Written& w, std::ostream* os)
{
    *os << "{kind " << int(w.kind) << ", t " << w.transition << ", " << w.tokens.size()
        << " tokens, #" << w.number << "}";
}

// The bytes of a trace file and the steps they must give.
struct ReadCase
{
    const char* name;
    std::string bytes;
    std::vector<Written> expected;
};

// Without this GoogleTest would print the parameter as raw bytes; the case name is enough to
// identify it.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadTrace : public testing::TestWithParam<ReadCase>
{};

// Success is asserted first so that a refusal shows the reader's own message instead of a
// difference between lists.
TEST_P(ReadTrace, Reads)
{
    const petri::TraceRead read = petri::readTrace(GetParam().bytes);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(written(read.trace), GetParam().expected);
}

// A bare number takes its place in the trace as its step number, counting across lines: the first
// case gives 1 to 6. Rows that carry a step number keep it, so 7, 8 and 9 are not recounted. In
// CSV the transition column outranks the event text: "Переход 1" with 3 in the column gives index
// 2. Without that column the event text supplies the number, and an empty step falls back to the
// place in the trace.
const ReadCase readCases[] = {
    {"numbers_any_way_apart",
     "1 2, 3;4\n\n# a comment\n 2\t3 \n",
     {{Kind::Firing, 0, {}, 1},
      {Kind::Firing, 1, {}, 2},
      {Kind::Firing, 2, {}, 3},
      {Kind::Firing, 3, {}, 4},
      {Kind::Firing, 1, {}, 5},
      {Kind::Firing, 2, {}, 6}}},
    {"empty", "", {}},
    {"only_comments", "# nothing\r\n#\r\n", {}},
    {"text_rows",
     "# Korvala\n0\tСоздать из описания\t1 0\n7\tПереход 3\t-2 2147483647\tзакрыл переход 1\n"
     "8\tПерейти к этой разметке\t-2147483648 5\n9\tНачальное состояние\t1 0\n",
     {{Kind::Build, -1, {1, 0}, 0},
      {Kind::Firing, 2, {-2, INT32_MAX}, 7},
      {Kind::Jump, -1, {INT32_MIN, 5}, 8},
      {Kind::Reset, -1, {1, 0}, 9}}},
    {"text_rows_with_crlf",
     "1\tПереход 2\t3\r\n2\tПереход 1\t4\r\n",
     {{Kind::Firing, 1, {3}, 1}, {Kind::Firing, 0, {4}, 2}}},
    {"csv_with_a_byte_order_mark",
     "\xEF\xBB\xBFшаг,событие,переход,P1,P2,закрыл\n0,Создать из описания,,1,0,\n"
     "1,Переход 1,1,0,1,2 3\n2,Перейти к этой разметке,,1,0,\n",
     {{Kind::Build, -1, {1, 0}, 0}, {Kind::Firing, 0, {0, 1}, 1}, {Kind::Jump, -1, {1, 0}, 2}}},
    {"csv_semicolons_and_cr_line_ends",
     "шаг;событие;переход;P1\r1;Переход 2;2;5\r\r2;Начальное состояние;;7\r",
     {{Kind::Firing, 1, {5}, 1}, {Kind::Reset, -1, {7}, 2}}},
    {"csv_number_column_wins", "шаг,событие,переход\n4,Переход 1,3\n", {{Kind::Firing, 2, {}, 4}}},
    {"csv_without_markings_or_steps", "шаг,событие\n,Переход 2\n", {{Kind::Firing, 1, {}, 1}}},
};

// The case name becomes part of the test name, so it must be unique and use only ASCII letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ReadTrace, testing::ValuesIn(readCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A malformed file and the exact message it must produce, line number included.
struct RefusalCase
{
    const char* name;
    std::string bytes;
    std::string error;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefuseTrace : public testing::TestWithParam<RefusalCase>
{};

TEST_P(RefuseTrace, SaysWhichLineAndWhy)
{
    const petri::TraceRead read = petri::readTrace(GetParam().bytes);
    EXPECT_EQ(read.error, GetParam().error);
    // Steps read before the bad line may remain in the trace, but only if ok() reports the
    // failure.
    EXPECT_TRUE(read.trace.empty() || !read.ok());
}

const RefusalCase refusalCases[] = {
    {"a_word", "1 x 3", "строка 1: «x» — не номер перехода"},
    {"transition_zero", "0", "строка 1: «0» — не номер перехода"},
    {"negative_on_line_3", "\n\n-2", "строка 3: «-2» — не номер перехода"},
    {"too_long_a_number", "99999999999999999999999",
     "строка 1: «99999999999999999999999» — не номер перехода"},
    {"above_32_bits", "2147483648", "строка 1: «2147483648» — не номер перехода"},
    {"a_plus_sign", "+3", "строка 1: «+3» — не номер перехода"},
    {"long_junk_is_cut", std::string(50, 'x'),
     "строка 1: «" + std::string(40, 'x') + "…» — не номер перехода"},
    // 39 bytes of "x", then "ж" across the cut: the whole letter goes.
    {"cut_between_characters", std::string(39, 'x') + "жжж",
     "строка 1: «" + std::string(39, 'x') + "…» — не номер перехода"},
    {"text_row_with_a_bad_count", "3\tПерейти к этой разметке\t1 x",
     "строка 1: «x» — не число фишек"},
    {"text_row_count_above_32_bits", "3\tПерейти к этой разметке\t2147483648",
     "строка 1: «2147483648» — не число фишек"},
    {"an_unknown_text_event", "3\tПрыжок\t1", "строка 1: «Прыжок» — не номер перехода"},
    {"csv_without_events", "шаг,что\n1,2\n", "строка 1: нет столбца «событие»"},
    {"csv_unknown_event", "шаг,событие\n1,Прыжок\n", "строка 2: событие «Прыжок» не из истории"},
    {"csv_bad_transition", "шаг,событие,переход\n\n1,Переход 1,abc\n",
     "строка 3: «abc» — не номер перехода"},
    {"csv_bad_count", "шаг,событие,переход,P1\n1,Переход 1,1,5x\n",
     "строка 2: «5x» — не число фишек"},
    {"csv_event_transition_zero", "шаг,событие\n1,Переход 0\n",
     "строка 2: событие «Переход 0» не из истории"},
};

INSTANTIATE_TEST_SUITE_P(Files, RefuseTrace, testing::ValuesIn(refusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// done counts the steps carried out before the end or the first refusal, why is empty when the
// trace finished, and tokens is the marking left in the net.
struct ReplayCase
{
    const char* name;
    std::string trace;
    std::size_t done;
    bool finished;
    std::string why;
    Ints tokens;
};

void PrintTo(const ReplayCase& c, std::ostream* os)
{
    *os << c.name;
}

class Replay : public testing::TestWithParam<ReplayCase>
{};

TEST_P(Replay, OnTheSampleNet)
{
    const ReplayCase& c = GetParam();
    // Each case starts from a newly built net, so the expected markings do not depend on the other
    // cases.
    Game game(SampleNet);
    const petri::TraceRead read = petri::readTrace(c.trace);
    ASSERT_TRUE(read.ok()) << read.error;
    const petri::ReplayResult result = petri::replayTrace(game.net, read.trace, game.actions());
    EXPECT_EQ(result.done, c.done);
    EXPECT_EQ(result.finished, c.finished);
    EXPECT_EQ(result.why, c.why);
    EXPECT_EQ(game.now().tokens, c.tokens);
    // Row 0 of the history is the build, so the last step number equals the number of replayed
    // steps. A refused step must add no row.
    EXPECT_EQ(game.history.lastStep(), std::int64_t(c.done)) << "one row per step carried out";
}

// The net starts at 2 5 5 6 0. Transition 1 takes one token from P1, so in "1 1 1 2" it fires
// twice and the third attempt is refused: done is 2, and the final 2 is not tried. Messages use
// the number stored in the trace, which is why the second row of several_reasons is called step 1.
// All the reasons are listed, not just the first. A reset row may have an empty marking, and a
// build row changes nothing and is not counted.
const ReplayCase replayCases[] = {
    {"whole", "1 2 3", 3, true, "", {1, 6, 7, 7, 3}},
    {"stops_at_the_first_closed",
     "1 1 1 2",
     2,
     false,
     "Шаг 3, переход 1: Закрыт: в P1 0 фишек, нужно 1",
     {0, 9, 5, 6, 6}},
    {"several_reasons",
     "0\tПерейти к этой разметке\t0 0 0 1 0\n1\tПереход 2\t0 0 0 0 0\n",
     1,
     false,
     "Шаг 1, переход 2: Закрыт: в P2 0 фишек, нужно 1; Закрыт: в P4 1 фишка, нужно 2",
     {0, 0, 0, 1, 0}},
    {"no_such_transition",
     "2 5 1",
     1,
     false,
     "Шаг 2, переход 5: в сети нет такого перехода",
     {2, 4, 9, 4, 0}},
    {"a_marking_of_another_net",
     "4\tПерейти к этой разметке\t1 2 3\n",
     0,
     false,
     "Шаг 4, разметка на 3 позиции, а в сети 5 позиций",
     {2, 5, 5, 6, 0}},
    {"reset_and_jump",
     "1\n0\tНачальное состояние\t\n0\tПерейти к этой разметке\t9 9 9 9 0\n4",
     3,
     false,
     "Шаг 4, переход 4: Закрыт: в P5 0 фишек, нужно 3",
     {9, 9, 9, 9, 0}},
    {"the_build_row_is_no_step",
     "0\tСоздать из описания\t7 7 7 7 7\n",
     0,
     true,
     "",
     {2, 5, 5, 6, 0}},
};

INSTANTIATE_TEST_SUITE_P(Traces, Replay, testing::ValuesIn(replayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A random game (open firings, sweeps, jumps, resets and steps back), saved,
// read back and replayed on the net as built: the same rows, markings and counts.
TEST(HistoryFile, ASavedHistoryReplaysToTheSameMarkingAndCounts)
{
    // The third net adds an inhibitor of weight 2 and a weight of INT32_MIN, whose negation does
    // not fit in 32 bits.
    const NetDescription nets[] = {
        SampleNet,
        Rivals,
        {3, 3, {1, -2, 0, 0, 1, -1, INT32_MIN, 0, 0}, {0, 1, 1, 1, 1, 0, 2, 3, 0}, {3, 0, 1}},
    };
    // One generator serves all six games, so the text and CSV rounds for a net play different
    // games. The fixed seed keeps them repeatable.
    testing_support::SplitMix random(9001);
    for (const NetDescription& description : nets) {
        for (const bool csv : {false, true}) {
            Game game(description);
            for (int command = 0; command < 400; ++command) {
                const int what = random.between(0, 99);
                // Collected anew for each command, since the previous one may have changed the
                // marking.
                std::vector<int> open;
                for (int t = 0; t < game.net.PerCount; ++t)
                    if (game.net.IsOpen(t))
                        open.push_back(t);
                // Of 100 equally likely values, 50 fire an open transition, 20 sweep, 10 jump, 5
                // reset and 15 step back. When nothing is open, the first 50 fall through to the
                // sweep. A step back with no earlier row does nothing.
                if (what < 50 && !open.empty())
                    game.net.RunPer(open[std::size_t(random.between(0, int(open.size()) - 1))]);
                else if (what < 70)
                    game.sweep();
                else if (what < 80) {
                    // The range includes -1, so negative counts must survive saving and reading
                    // too.
                    Ints marks;
                    for (int p = 0; p < game.net.PosCount; ++p)
                        marks.push_back(random.between(-1, 6));
                    game.jump(marks);
                } else if (what < 85)
                    game.reset();
                else if (game.history.canStepBack())
                    game.goTo(game.history.position() - 1);
            }
            const petri::GameHistory& h = game.history;
            // The loop below uses step numbers as indices into the trace, and replaying needs the
            // history from the build onwards. Both fail if early rows have been dropped.
            ASSERT_EQ(h.firstStep(), 0);
            const std::string bytes = csv ? petri::historyCsv(h) : petri::historyText(h);
            const petri::TraceRead read = petri::readTrace(bytes);
            ASSERT_TRUE(read.ok()) << read.error;
            ASSERT_EQ(read.trace.size(), std::size_t(h.size()));
            for (std::int64_t step = 0; step <= h.lastStep(); ++step) {
                const TraceStep& row = read.trace[std::size_t(step)];
                EXPECT_EQ(row.number, step);
                EXPECT_EQ(row.kind, h.kind(step));
                EXPECT_EQ(row.transition, h.transition(step));
                EXPECT_EQ(row.tokens, h.stateAt(step).tokens);
            }

            // The replay needs a second game from the same description, because the first one has
            // already moved on.
            Game again(description);
            const petri::ReplayResult result =
                petri::replayTrace(again.net, read.trace, again.actions());
            EXPECT_TRUE(result.finished) << result.why;
            // The build row is in the file but is not a step, so done is one less than the number
            // of rows.
            EXPECT_EQ(result.done, std::size_t(h.lastStep()));
            // Compared with the last row, not with game.now(), because the random game may have
            // ended on a step back and stand at an earlier row.
            EXPECT_EQ(again.now(), h.stateAt(h.lastStep()));
            // Equal end states could hide a different route, so the complete texts are compared,
            // including which transitions each step closed.
            EXPECT_EQ(petri::historyText(again.history), petri::historyText(h));
        }
    }
}

} // namespace
