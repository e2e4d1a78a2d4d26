// Why a transition is closed: the sentences for worked examples, the firing
// rule itself as the oracle on random nets and markings (every broken entry is
// named, with the marking's and the arc's own numbers), conflicts between open
// transitions and the transitions a firing closes.

#include "petri/core/DmManager.h"
#include "petri/core/WhyClosed.h"
#include "support/SampleNet.h"
#include "support/SplitMix.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>
#include <vector>

using petri::Block;
using petri::BlockKind;
using petri::DmManager;
using petri::NetDescription;

namespace {

using Ints = std::vector<std::int32_t>;

// One transition over the given places: its input row and the marking.
DmManager oneTransition(const Ints& in, const Ints& marks)
{
    // The place count comes from the input row alone, so `marks` must be as long as `in`. The
    // output row is all zeros: firing here would only take tokens.
    const auto places = std::int32_t(in.size());
    return DmManager(NetDescription{places, 1, in, Ints(in.size(), 0), marks});
}

using testing_support::SampleNet;

// Rows are filled by position: name, input row, marking, sentence. A positive entry b holds when
// the count is at least b, zero always holds, and a negative one holds when b <= count < -b.
struct ExplainCase
{
    const char* name;
    Ints in, marks;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as raw bytes.
void PrintTo(const ExplainCase& c, std::ostream* os)
{
    *os << c.name;
}

class Explain : public testing::TestWithParam<ExplainCase>
{};

TEST_P(Explain, SaysWhyInExactNumbers)
{
    const ExplainCase& c = GetParam();
    const DmManager net = oneTransition(c.in, c.marks);
    EXPECT_EQ(petri::explainTransition(net, 0), c.expected);
    // Ties the words to the firing rule: the text must be exactly the open sentence when IsOpen
    // says so, and anything else when it does not. A wrong expectation in the table therefore
    // fails here even if explainTransition agrees with it.
    EXPECT_EQ(net.IsOpen(0), c.expected == "Открыт");
}

// Entry -2 shows both edges of an inhibitor: counts -2 to 1 leave it open, 2 reaches the threshold
// and -3 falls under the floor. The floor is named in the sentence only when the count is below
// it. Places are numbered from 1 in the text, so index 3 reads as P4.
const ExplainCase explainCases[] = {
    {"open", {1, 0, -2}, {1, 0, 1}, "Открыт"},
    {"no_input_arcs", {0, 0}, {0, -7}, "Открыт"},
    {"no_places", {}, {}, "Открыт"},
    {"too_few_tokens", {0, 3}, {0, 1}, "Закрыт: в P2 1 фишка, нужно 3"},
    {"inhibitor",
     {0, 0, 0, -2},
     {0, 0, 0, 5},
     "Закрыт ингибиторной дугой: в P4 5 фишек, допускается меньше 2"},
    {"inhibitor_at_its_threshold",
     {-2},
     {2},
     "Закрыт ингибиторной дугой: в P1 2 фишки, допускается меньше 2"},
    {"several_in_place_order",
     {0, 3, 0, -2, 4},
     {0, 1, 0, 5, 0},
     "Закрыт: в P2 1 фишка, нужно 3; Закрыт ингибиторной дугой: в P4 5 фишек, допускается "
     "меньше 2; Закрыт: в P5 0 фишек, нужно 4"},
    // A count made negative by firing a closed transition.
    {"negative_count_within_an_inhibitor", {-2}, {-2}, "Открыт"},
    {"negative_count_below_an_inhibitor",
     {-2},
     {-3},
     "Закрыт ингибиторной дугой: в P1 -3 фишки, допускается не меньше -2 и меньше 2"},
    {"negative_count_on_an_ordinary_arc", {3}, {-5}, "Закрыт: в P1 -5 фишек, нужно 3"},
    // -(-2147483648) wraps to itself, and every count is at least that.
    {"lowest_inhibitor_entry",
     {INT32_MIN},
     {0},
     "Закрыт ингибиторной дугой: в P1 0 фишек, а дуга с весом -2147483648 не допускает ни "
     "одного числа фишек"},
    {"lowest_inhibitor_entry_lowest_count",
     {INT32_MIN},
     {INT32_MIN},
     "Закрыт ингибиторной дугой: в P1 -2147483648 фишек, а дуга с весом -2147483648 не "
     "допускает ни одного числа фишек"},
    {"largest_weight",
     {INT32_MAX},
     {INT32_MAX - 1},
     "Закрыт: в P1 2147483646 фишек, нужно 2147483647"},
    {"largest_inhibitor",
     {-INT32_MAX},
     {INT32_MAX},
     "Закрыт ингибиторной дугой: в P1 2147483647 фишек, допускается меньше 2147483647"},
    {"largest_inhibitor_lowest_count",
     {-INT32_MAX},
     {INT32_MIN},
     "Закрыт ингибиторной дугой: в P1 -2147483648 фишек, допускается не меньше -2147483647 и "
     "меньше 2147483647"},
};

// The lambda turns each row's name into part of the test's name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, Explain, testing::ValuesIn(explainCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the name Explain with the fixture because the parameterised suite is
// registered with its prefix, as WorkedExamples/Explain.
TEST(Explain, SampleNetAsBuiltAndAtItsDeadlock)
{
    DmManager net(SampleNet);
    EXPECT_EQ(petri::explainTransition(net, 0), "Открыт");
    EXPECT_EQ(petri::explainTransition(net, 3), "Закрыт: в P5 0 фишек, нужно 3");
    // Tokens are written straight into Poses without a firing, so the sentences below must be
    // worked out from the current counts, not from anything kept since construction. Only the
    // first pair spells its type: it gives the list its element type, which bare braces could not.
    for (const auto& [p, tokens] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 54}, {4, 0}})
        net.Poses[std::size_t(p)].Tokens = tokens;
    // With a single reason the separator must not appear, neither before nor after it.
    EXPECT_EQ(petri::explainTransition(net, 2, "\n"), "Закрыт: в P3 1 фишка, нужно 2");
    EXPECT_EQ(petri::explainTransition(net, 1), "Закрыт: в P2 0 фишек, нужно 1");
}

TEST(Explain, SeparatorJoinsSeveralReasons)
{
    const DmManager net = oneTransition({1, 1}, {0, 0});
    EXPECT_EQ(petri::explainTransition(net, 0, "\n"),
              "Закрыт: в P1 0 фишек, нужно 1\nЗакрыт: в P2 0 фишек, нужно 1");
}

// The last two digits decide first: 11 to 14 take "фишек". Otherwise a last digit of 1 takes
// "фишка", 2 to 4 take "фишки" and the rest "фишек". So 111 goes by its 11, while 101 and 21 go by
// their 1. Negative counts follow their size, and the size of INT32_MIN, 2147483648, does not fit
// in 32 bits.
TEST(Explain, TheNounFollowsTheCountAndItsSizeBelowZero)
{
    const struct
    {
        std::int32_t tokens;
        std::string_view word;
    } cases[] = {{0, "фишек"},    {1, "фишка"},         {2, "фишки"},        {4, "фишки"},
                 {5, "фишек"},    {11, "фишек"},        {12, "фишек"},       {14, "фишек"},
                 {21, "фишка"},   {22, "фишки"},        {101, "фишка"},      {111, "фишек"},
                 {1004, "фишки"}, {-1, "фишка"},        {-3, "фишки"},       {-11, "фишек"},
                 {-21, "фишка"},  {INT32_MIN, "фишек"}, {INT32_MAX, "фишек"}};
    for (const auto& c : cases) {
        // The block is made by hand, so no net is needed and the count need not really be too low:
        // 1004 tokens would satisfy an entry of 3, yet the wording can still be checked.
        const std::string text = petri::reasonText({BlockKind::TooFewTokens, 0, c.tokens, 3});
        EXPECT_EQ(text, "Закрыт: в P1 " + std::to_string(c.tokens) + " " + std::string(c.word) +
                            ", нужно 3");
    }
}

// Entries and counts drawn mostly from the edges of the rule.
std::int32_t edgy(testing_support::SplitMix& random, bool entry)
{
    // Zero stands three times among twelve so that enough arcs are absent for some transitions to
    // stay open. With only edge values nearly every transition would be closed.
    static const std::int32_t entries[] = {0,  0,  0,  1,         2,         3,
                                           -1, -2, -3, INT32_MIN, INT32_MAX, -INT32_MAX};
    static const std::int32_t counts[] = {
        0, 1, 2, 3, 5, -1, -2, -3, -4, INT32_MIN, INT32_MAX, INT32_MAX - 1, INT32_MIN + 1};
    // About three draws in ten ignore the tables and take a small number instead, which also
    // brings in values the tables lack, such as an entry of 4 or -4.
    if (random.percent(30))
        return random.between(-4, 4);
    return entry ? entries[random.between(0, int(std::size(entries)) - 1)]
                 : counts[random.between(0, int(std::size(counts)) - 1)];
}

// Collects numbers in reading order with their signs, the place's number included: "в P2 1 фишка,
// нужно 3" gives 2, 1, 3. A hyphen directly before a digit counts as a minus.
std::vector<long long> numbersIn(const std::string& text)
{
    std::vector<long long> numbers;
    // Static, so the pattern is compiled once and not for each of the many sentences.
    static const std::regex number("-?[0-9]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoll(it->str()));
    return numbers;
}

TEST(Explain, EveryBrokenEntryAndNoOtherOnRandomNets)
{
    // The fixed seed draws the same nets on every run, so the round named in a failure can be
    // reproduced. Changing the order or number of draws changes all the nets after it.
    testing_support::SplitMix random(20240523);
    for (int round = 0; round < 3000; ++round) {
        NetDescription description;
        description.PosCount = random.between(1, 5);
        description.PerCount = random.between(1, 4);
        const int P = description.PosCount;
        // Arcs are stored transition by transition: the entry of transition t on place p is at t *
        // P + p. The checks below index the description in the same way.
        for (int k = 0; k < P * description.PerCount; ++k) {
            description.InArcs.push_back(edgy(random, true));
            description.OutArcs.push_back(random.between(0, 2));
        }
        for (int p = 0; p < P; ++p)
            description.Marks.push_back(edgy(random, false));
        const DmManager net(description);

        for (int t = 0; t < net.PerCount; ++t) {
            SCOPED_TRACE("round " + std::to_string(round) + ", transition " + std::to_string(t));
            const std::vector<Block> blocks = petri::blocksOf(net, t);
            EXPECT_EQ(blocks.empty(), net.IsOpen(t));
            EXPECT_EQ(petri::explainTransition(net, t) == "Открыт", net.IsOpen(t));
            // A cursor over the blocks, moved on only when a block matches the place in hand. This
            // demands place order and one block per broken entry.
            std::size_t next = 0;
            for (int p = 0; p < P; ++p) {
                const std::int32_t entry = description.InArcs[std::size_t(t * P + p)];
                const std::int32_t tokens = description.Marks[std::size_t(p)];
                // The rule on this entry alone decides whether it is named.
                const bool broken = !oneTransition({entry}, {tokens}).IsOpen(0);
                const bool named = next < blocks.size() && blocks[next].place == p;
                // ASSERT rather than EXPECT: after one mismatch the cursor is out of step and
                // every later comparison would fail for no reason of its own.
                ASSERT_EQ(named, broken)
                    << "P" << p + 1 << ": entry " << entry << ", tokens " << tokens;
                if (!named)
                    continue;
                const Block& block = blocks[next++];
                EXPECT_EQ(block.tokens, tokens);
                EXPECT_EQ(block.entry, entry);
                // The kind, and the numbers the sentence gives, in 64 bits.
                const long long b = entry, n = tokens;
                std::vector<long long> expected{p + 1, n};
                // A zero entry never gets this far, since it is never broken. For entry -2, a
                // count of 5 expects the place, 5 and 2, while a count of -3 expects the place,
                // -3, -2 and 2.
                if (b > 0) {
                    EXPECT_EQ(block.kind, BlockKind::TooFewTokens);
                    EXPECT_LT(n, b);
                    expected.push_back(b);
                } else if (b == INT32_MIN) {
                    EXPECT_EQ(block.kind, BlockKind::InhibitorNeverHolds);
                    expected.push_back(b);
                } else if (n >= -b) {
                    EXPECT_EQ(block.kind, BlockKind::InhibitorReached);
                    expected.push_back(-b);
                } else {
                    EXPECT_EQ(block.kind, BlockKind::BelowInhibitorFloor);
                    EXPECT_LT(n, b);
                    expected.push_back(b);
                    expected.push_back(-b);
                }
                EXPECT_EQ(numbersIn(petri::reasonText(block)), expected)
                    << petri::reasonText(block);
            }
            // Catches what the loop cannot: a block for a sound entry, a repeated one or one out
            // of order leaves the cursor short of the end.
            EXPECT_EQ(next, blocks.size()) << "a block for no broken entry";
        }
    }
}

// `expected` holds the sentences in the order conflictsIn reports them; an empty list means no
// conflict at all.
struct ConflictCase
{
    const char* name;
    NetDescription net;
    std::vector<std::string> expected;
};

void PrintTo(const ConflictCase& c, std::ostream* os)
{
    *os << c.name;
}

class Conflicts : public testing::TestWithParam<ConflictCase>
{};

TEST_P(Conflicts, WorkedExamples)
{
    const DmManager net(GetParam().net);
    std::vector<std::string> texts;
    for (const petri::Conflict& conflict : petri::conflictsIn(net))
        texts.push_back(petri::conflictText(conflict));
    // Whole lists are compared, so a missing, extra or reordered conflict fails too.
    EXPECT_EQ(texts, GetParam().expected);
}

// Nets read as places, transitions, input rows, output rows, marking. Two open transitions
// conflict on a place that holds less than the sum of their positive entries: 4 tokens against 2 +
// 3 is a conflict, 2 against 1 + 1 is not. Results go by pair, then by place. Two entries of
// 2147483647 add up to 4294967294, which would wrap to -2 in 32 bits and hide the conflict.
const ConflictCase conflictCases[] = {
    {"one_token_two_takers",
     {1, 2, {1, 1}, {0, 0}, {1}},
     {"Конфликт переходов 1 и 2: в P1 1 фишка, а им нужно 1 и 1"}},
    {"enough_for_both", {1, 2, {1, 1}, {0, 0}, {2}}, {}},
    {"heavier_arcs",
     {1, 2, {2, 3}, {0, 0}, {4}},
     {"Конфликт переходов 1 и 2: в P1 4 фишки, а им нужно 2 и 3"}},
    {"a_closed_taker_is_no_rival", {1, 2, {1, 5}, {0, 0}, {1}}, {}},
    {"inhibitor_arcs_take_nothing", {1, 2, {-5, 1}, {0, 0}, {1}}, {}},
    {"three_takers_every_pair",
     {2, 3, {1, 0, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0}, {1, 5}},
     {"Конфликт переходов 1 и 2: в P1 1 фишка, а им нужно 1 и 1",
      "Конфликт переходов 1 и 3: в P1 1 фишка, а им нужно 1 и 1",
      "Конфликт переходов 2 и 3: в P1 1 фишка, а им нужно 1 и 1"}},
    {"two_places_of_one_pair",
     {2, 2, {1, 2, 1, 2}, {0, 0, 0, 0}, {1, 3}},
     {"Конфликт переходов 1 и 2: в P1 1 фишка, а им нужно 1 и 1",
      "Конфликт переходов 1 и 2: в P2 3 фишки, а им нужно 2 и 2"}},
    {"largest_weights_do_not_wrap",
     {1, 2, {INT32_MAX, INT32_MAX}, {0, 0}, {INT32_MAX}},
     {"Конфликт переходов 1 и 2: в P1 2147483647 фишек, а им нужно 2147483647 и 2147483647"}},
    {"sample_net_as_built", SampleNet, {}},
};

INSTANTIATE_TEST_SUITE_P(Examples, Conflicts, testing::ValuesIn(conflictCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fires `first` on one place alone, then asks whether `second` is still open.
bool secondStillOpen(std::int32_t tokens, std::int32_t first, std::int32_t second)
{
    // Both outputs are zero, so nothing flows back. The first transition must be open on `tokens`,
    // or the answer means nothing. With 4 tokens and entries 2 and 3, firing leaves 2 and the
    // second is closed.
    DmManager net(NetDescription{1, 2, {first, second}, {0, 0}, {tokens}});
    net.RunPer(0);
    return net.IsOpen(1);
}

TEST(Conflicts, ExactlyThePlacesThatCannotFeedBothOnRandomNets)
{
    testing_support::SplitMix random(77);
    for (int round = 0; round < 2000; ++round) {
        const int P = random.between(1, 4), T = random.between(2, 4);
        NetDescription description{P, T, {}, {}, {}};
        for (int k = 0; k < P * T; ++k) {
            description.InArcs.push_back(random.percent(20) ? -random.between(1, 3)
                                                            : random.between(0, 3));
            description.OutArcs.push_back(random.between(0, 2));
        }
        for (int p = 0; p < P; ++p)
            description.Marks.push_back(random.between(0, 6));
        const DmManager net(description);
        const std::vector<petri::Conflict> conflicts = petri::conflictsIn(net);
        std::size_t next = 0;
        // Pairs with a < b, then places, repeat the order in which conflictsIn must report, so one
        // cursor is enough.
        for (int a = 0; a < T; ++a)
            for (int b = a + 1; b < T; ++b)
                for (int p = 0; p < P; ++p) {
                    const std::int32_t x = description.InArcs[std::size_t(a * P + p)];
                    const std::int32_t y = description.InArcs[std::size_t(b * P + p)];
                    // A conflict reported for a pair skipped here is never matched; it holds the
                    // cursor back and fails a later check.
                    if (!net.IsOpen(a) || !net.IsOpen(b) || x <= 0 || y <= 0)
                        continue;
                    // Both are open in the full net, so this place alone lets the first one fire.
                    // Trying one order is enough: tokens - x < y and tokens - y < x say the same.
                    // Output arcs are left out, so a token handed back does not prevent a
                    // conflict.
                    const bool expected = !secondStillOpen(description.Marks[std::size_t(p)], x, y);
                    const bool reported = next < conflicts.size() && conflicts[next].first == a &&
                                          conflicts[next].second == b && conflicts[next].place == p;
                    ASSERT_EQ(reported, expected)
                        << "round " << round << ": " << a << ", " << b << " on P" << p + 1;
                    next += reported;
                }
        EXPECT_EQ(next, conflicts.size()) << "round " << round;
    }
}

TEST(DisabledBy, OrdinaryAndInhibitorArcsAndTheNetUntouched)
{
    // Transition 1 takes P1's only token (transition 2 needs it) and puts one
    // into P2, which transition 3 must find empty; transition 4 stays open.
    const NetDescription description{
        2, 4, {1, 0, 1, 0, 0, -1, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, {1, 0}};
    const DmManager net(description);
    // Results count transitions from 0. Firing the first takes P1 from 1 to 0 and P2 from 0 to 1,
    // which reaches the threshold of the -1 entry.
    EXPECT_EQ(petri::disabledBy(net, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(petri::disabledBy(net, 3), std::vector<int>{});
    // It closes itself as well, which is not news.
    EXPECT_EQ(petri::disabledBy(net, 1), (std::vector<int>{0}));
    // The question must leave no trace: tokens and run counters still stand as built after three
    // calls.
    EXPECT_EQ(net.Poses[0].Tokens, 1);
    EXPECT_EQ(net.Poses[1].Tokens, 0);
    EXPECT_EQ(net.RunCounts, (Ints{0, 0, 0, 0}));
}

} // namespace
