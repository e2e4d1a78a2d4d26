// The drawing's edits on a net: places and transitions added and removed
// with the later ones renumbered, arcs added and weighed, tokens changed,
// the 512-byte refusal, and every example read, written and read again to
// the same net and the same text. Expected nets are worked out by hand from
// the matrices; texts are checked by the reader, which knows nothing of the
// edits.

#include "petri/core/DescriptionReader.h"
#include "petri/core/NetEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using petri::ArcKind;
using petri::ArcRef;
using petri::NetDescription;

namespace {

using Rows = std::vector<std::vector<std::int32_t>>;

// Each row is one transition with one number per place, and the rows are laid end to end, so
// transition t and place p meet at t * places + p. The transitions are counted from the input
// rows; the output rows must match them in number and length, which isn't checked here. A negative
// input entry is an inhibitor arc.
NetDescription net(int places, const Rows& in, const Rows& out, std::vector<std::int32_t> marks)
{
    NetDescription d;
    d.PosCount = places;
    d.PerCount = int(in.size());
    for (const auto& row : in)
        d.InArcs.insert(d.InArcs.end(), row.begin(), row.end());
    for (const auto& row : out)
        d.OutArcs.insert(d.OutArcs.end(), row.begin(), row.end());
    d.Marks = std::move(marks);
    return d;
}

// The sample of the main window: 5 places, 4 transitions.
NetDescription sample()
{
    // Read by rows, transition 1 takes 1 from P1 and gives 2 to P2 and 3 to P5. There are ten
    // arcs, five in each matrix. The expected nets, arc counts and messages below are worked out
    // from these numbers, so a change here means working them all out again.
    return net(5, {{1, 0, 0, 0, 0}, {0, 1, 0, 2, 0}, {0, 0, 2, 0, 0}, {0, 0, 0, 0, 3}},
               {{0, 2, 0, 0, 3}, {0, 0, 4, 0, 0}, {0, 0, 0, 3, 0}, {0, 0, 0, 3, 0}},
               {2, 5, 5, 6, 0});
}

// Taken by value because the reader wants a span of writable characters: it gets a copy and the
// caller's text stays as it was. A failed read is recorded by EXPECT, and the caller still gets
// whatever net the result holds.
NetDescription readText(std::string text)
{
    const petri::ReadResult read =
        petri::readDescriptionText(std::span<char>(text.data(), text.size()));
    EXPECT_TRUE(read.ok()) << text;
    return read.net;
}

// Compared member by member, so that a failure tells which part of the net differs.
void expectSameNet(const NetDescription& a, const NetDescription& b)
{
    EXPECT_EQ(a.PosCount, b.PosCount);
    EXPECT_EQ(a.PerCount, b.PerCount);
    EXPECT_EQ(a.InArcs, b.InArcs);
    EXPECT_EQ(a.OutArcs, b.OutArcs);
    EXPECT_EQ(a.Marks, b.Marks);
}

} // namespace

// From the empty template, node by node, to a net of one place feeding one
// transition that gives it back: every step's text reads to the step's net.
TEST(NetEdit, AWholeNetFromNothing)
{
    // Zero counts and empty lists are a valid description, so editing can start from nothing.
    const NetDescription empty = readText("Pos 0,\r\n\r\nPer 0,\r\n\r\nIn {},\r\n\r\nOut {},\r\n"
                                          "\r\nMarks {}\r\n");
    petri::NetEditResult step = petri::addPlace(empty);
    ASSERT_TRUE(step.done);
    EXPECT_EQ(step.said, "Добавлена позиция P1");
    // For each node of the new net, placeFrom gives its index in the old one, and -1 marks a node
    // that wasn't there.
    EXPECT_EQ(step.placeFrom, std::vector<int>{-1});
    step = petri::addTransition(step.net);
    EXPECT_EQ(step.said, "Добавлен переход 1");
    // Adding a transition leaves the places alone, so P1 maps to itself and only the transition is
    // new.
    EXPECT_EQ(step.placeFrom, std::vector<int>{0});
    EXPECT_EQ(step.transitionFrom, std::vector<int>{-1});
    // An ArcRef gives its kind, then the place, then the transition, both counted from 0, while
    // the messages count from 1.
    step = petri::addArc(step.net, {ArcKind::Input, 0, 0});
    EXPECT_EQ(step.said, "Добавлена дуга из P1 в переход 1, вес 1");
    // The way back is an entry of the other matrix, so it stands beside the input arc instead of
    // adding to its weight.
    step = petri::addArc(step.net, {ArcKind::Output, 0, 0});
    EXPECT_EQ(step.said, "Добавлена дуга из перехода 1 в P1, вес 1");
    step = petri::changeTokens(step.net, 0, +1);
    EXPECT_EQ(step.said, "В P1 теперь 1 фишка");
    expectSameNet(step.net, net(1, {{1}}, {{1}}, {1}));
    const petri::EditedText text = petri::editedText(step.net);
    ASSERT_TRUE(text.ok());
    expectSameNet(readText(text.text), step.net);
}

// One removal from sample() and all it must lead to: the net, where each remaining node came from,
// and the message.
struct RemoveCase
{
    const char* name;
    std::vector<int> places, transitions;
    std::vector<ArcRef> arcs;
    NetDescription expected;
    // One entry per node that stays, holding its old index. With P2 removed, 0, 2, 3, 4 says that
    // the new P2 was P3. Nodes that were removed don't appear.
    std::vector<int> placeFrom, transitionFrom;
    // An arc is counted once even if both its ends go. Transition 1 has 3 arcs and P5 has 2, but
    // the one between them is shared, so removing both takes 3 + 2 - 1 = 4.
    std::string said;
};

class NetEditRemove : public testing::TestWithParam<RemoveCase>
{};

TEST_P(NetEditRemove, LaterNodesMoveDownAndSaySo)
{
    const RemoveCase& c = GetParam();
    const petri::NetEditResult result =
        petri::removeParts(sample(), c.places, c.transitions, c.arcs);
    EXPECT_TRUE(result.done);
    expectSameNet(result.net, c.expected);
    EXPECT_EQ(result.placeFrom, c.placeFrom);
    EXPECT_EQ(result.transitionFrom, c.transitionFrom);
    EXPECT_EQ(result.said, c.said);
    // The text is written from the edited net and read back, so a removal that left counts and
    // matrices out of step would show here too.
    expectSameNet(readText(petri::editedText(result.net).text), c.expected);
}

// Neighbours that move by the same step are named as a range: without P2, P3–P5 become P2–P4.
// Without P2 and P4, P3 moves by one and P5 by two, so each is named apart. The 5 arcs lost there
// are 2 of P2 and 3 of P4. With transitions 2 and 4 removed they are 3 and 2.
INSTANTIATE_TEST_SUITE_P(
    Sample, NetEditRemove,
    testing::Values(
        // P2 had an input arc of transition 2 and an output arc of transition 1.
        RemoveCase{"SecondPlace",
                   {1},
                   {},
                   {},
                   net(4, {{1, 0, 0, 0}, {0, 0, 2, 0}, {0, 2, 0, 0}, {0, 0, 0, 3}},
                       {{0, 0, 0, 3}, {0, 4, 0, 0}, {0, 0, 3, 0}, {0, 0, 3, 0}}, {2, 5, 6, 0}),
                   {0, 2, 3, 4},
                   {0, 1, 2, 3},
                   "Удалено: P2 и 2 дуги. Номера сдвинулись: P3–P5 → P2–P4"},
        RemoveCase{"TwoPlacesApart",
                   {1, 3},
                   {},
                   {},
                   net(3, {{1, 0, 0}, {0, 0, 0}, {0, 2, 0}, {0, 0, 3}},
                       {{0, 0, 3}, {0, 4, 0}, {0, 0, 0}, {0, 0, 0}}, {2, 5, 0}),
                   {0, 2, 4},
                   {0, 1, 2, 3},
                   "Удалено: P2, P4 и 5 дуг. Номера сдвинулись: P3 → P2, P5 → P3"},
        RemoveCase{"FirstTransitionAndLastPlace",
                   {4},
                   {0},
                   {},
                   net(4, {{0, 1, 0, 2}, {0, 0, 2, 0}, {0, 0, 0, 0}},
                       {{0, 0, 4, 0}, {0, 0, 0, 3}, {0, 0, 0, 3}}, {2, 5, 5, 6}),
                   {0, 1, 2, 3},
                   {1, 2, 3},
                   "Удалено: P5, переход 1 и 4 дуги. Номера сдвинулись: переходы 2–4 → 1–3"},
        RemoveCase{"TwoTransitionsApart",
                   {},
                   {1, 3},
                   {},
                   net(5, {{1, 0, 0, 0, 0}, {0, 0, 2, 0, 0}}, {{0, 2, 0, 0, 3}, {0, 0, 0, 3, 0}},
                       {2, 5, 5, 6, 0}),
                   {0, 1, 2, 3, 4},
                   {0, 2},
                   "Удалено: переходы 2, 4 и 5 дуг. Номера сдвинулись: переход 3 → 2"},
        // Arcs alone: no node moves. The arc of a removed node is not counted twice.
        RemoveCase{"ArcsAlone",
                   {},
                   {},
                   {{ArcKind::Output, 4, 0}, {ArcKind::Input, 3, 1}},
                   net(5, {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 2, 0, 0}, {0, 0, 0, 0, 3}},
                       {{0, 2, 0, 0, 0}, {0, 0, 4, 0, 0}, {0, 0, 0, 3, 0}, {0, 0, 0, 3, 0}},
                       {2, 5, 5, 6, 0}),
                   {0, 1, 2, 3, 4},
                   {0, 1, 2, 3},
                   "Удалено: 2 дуги"},
        RemoveCase{"ArcOfARemovedNode",
                   {0},
                   {},
                   {{ArcKind::Input, 0, 0}},
                   net(4, {{0, 0, 0, 0}, {1, 0, 2, 0}, {0, 2, 0, 0}, {0, 0, 0, 3}},
                       {{2, 0, 0, 3}, {0, 4, 0, 0}, {0, 0, 3, 0}, {0, 0, 3, 0}}, {5, 5, 6, 0}),
                   {1, 2, 3, 4},
                   {0, 1, 2, 3},
                   "Удалено: P1 и 1 дуга. Номера сдвинулись: P2–P5 → P1–P4"}),
    [](const testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

TEST(NetEdit, NothingToRemoveChangesNothing)
{
    const petri::NetEditResult result = petri::removeParts(sample(), {}, {}, {});
    // done is false when nothing was edited, yet the result still carries the whole net, so a
    // caller may take result.net either way.
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.said, "Удалять нечего: ничего не выбрано");
    expectSameNet(result.net, sample());
}

// One edit of one arc of sample(), with both matrix entries expected afterwards, since an edit of
// one kind must leave the other as it was.
struct ArcCase
{
    const char* name;
    // 0: addArc, 1: changeArcWeight by `by`, 2: setArcWeight to `by`
    int operation;
    ArcRef arc;
    // 64-bit so that a case can ask for 2147483648, one more than a weight can be. Only
    // setArcWeight() gets it whole; changeArcWeight() takes an int, and addArc() doesn't use it.
    std::int64_t by;
    // False for a refusal and also for an edit that would change nothing, such as setting the
    // weight the arc already has.
    bool done;
    std::int32_t in, out; // entries of the arc's pair afterwards
    std::string said;
};

class NetEditArcs : public testing::TestWithParam<ArcCase>
{};

// On the sample: transition 2 takes 2 from P4 and gives 4 to P3.
TEST_P(NetEditArcs, WeightsAndKinds)
{
    const ArcCase& c = GetParam();
    const NetDescription before = sample();
    const petri::NetEditResult result = c.operation == 0 ? petri::addArc(before, c.arc)
                                        : c.operation == 1
                                            ? petri::changeArcWeight(before, c.arc, int(c.by))
                                            : petri::setArcWeight(before, c.arc, c.by);
    EXPECT_EQ(result.done, c.done);
    EXPECT_EQ(result.said, c.said);
    // 5 is the number of places in sample(): place 3 and transition 1 meet at 1 * 5 + 3 = 8, where
    // the input entry is 2. The case with place 5, which doesn't exist, lands on 0 * 5 + 5 = 5.
    // That is P1 with transition 2, zero in both matrices, so a write made without a range check
    // would show there.
    const std::size_t at = std::size_t(c.arc.transition) * 5 + std::size_t(c.arc.place);
    EXPECT_EQ(result.net.InArcs[at], c.in);
    EXPECT_EQ(result.net.OutArcs[at], c.out);
    // Nothing else moved.
    NetDescription rest = result.net;
    NetDescription original = before;
    // The pair under test is blanked in both nets, so the comparison that follows covers every
    // other entry, the counts and the marks.
    rest.InArcs[at] = original.InArcs[at] = 0;
    rest.OutArcs[at] = original.OutArcs[at] = 0;
    expectSameNet(rest, original);
}

// An inhibitor arc is kept as a negative number in the input entry: threshold 1 is stored as -1.
// An input and an inhibitor arc would need the same entry, so the second is refused, while an
// output arc has an entry of its own and can join either. A weight of 1 less 1 leaves 0, which is
// no arc, so the message speaks of a removal. A refused edit leaves the old weight, as the 4 stays
// when 2147483648 is asked for.
INSTANTIATE_TEST_SUITE_P(
    Sample, NetEditArcs,
    testing::Values(
        ArcCase{"NewInput",
                0,
                {ArcKind::Input, 0, 1},
                0,
                true,
                1,
                0,
                "Добавлена дуга из P1 в переход 2, вес 1"},
        ArcCase{"OneMoreOnTheSameKind",
                0,
                {ArcKind::Input, 3, 1},
                0,
                true,
                3,
                0,
                "Вес дуги из P4 в переход 2 теперь 3"},
        ArcCase{"OutputBesideAnInput",
                0,
                {ArcKind::Output, 3, 1},
                0,
                true,
                2,
                1,
                "Добавлена дуга из перехода 2 в P4, вес 1"},
        ArcCase{"NewInhibitor",
                0,
                {ArcKind::Inhibitor, 0, 1},
                0,
                true,
                -1,
                0,
                "Добавлена ингибиторная дуга из P1 в переход 2, порог 1"},
        ArcCase{"InhibitorWhereAnInputIs",
                0,
                {ArcKind::Inhibitor, 3, 1},
                0,
                false,
                2,
                0,
                "Из P4 в переход 2 уже идёт обычная дуга: ингибиторной между ними в описании "
                "нет места"},
        ArcCase{"LessWeight",
                1,
                {ArcKind::Output, 2, 1},
                -1,
                true,
                0,
                3,
                "Вес дуги из перехода 2 в P3 теперь 3"},
        ArcCase{"DownToNothingRemoves",
                1,
                {ArcKind::Input, 1, 1},
                -1,
                true,
                0,
                0,
                "Удалена дуга из P2 в переход 2"},
        ArcCase{"LessOfNoArc", 1, {ArcKind::Input, 0, 1}, -1, false, 0, 0, "Такой дуги в сети нет"},
        ArcCase{"SetWeight",
                2,
                {ArcKind::Input, 3, 1},
                7,
                true,
                7,
                0,
                "Вес дуги из P4 в переход 2 теперь 7"},
        ArcCase{"SetTheSameWeight",
                2,
                {ArcKind::Input, 3, 1},
                2,
                false,
                2,
                0,
                "Вес дуги из P4 в переход 2 уже 2"},
        ArcCase{"SetTheLargest",
                2,
                {ArcKind::Output, 2, 1},
                2147483647,
                true,
                0,
                2147483647,
                "Вес дуги из перехода 2 в P3 теперь 2147483647"},
        ArcCase{"PastTheLargest",
                2,
                {ArcKind::Output, 2, 1},
                2147483648,
                false,
                0,
                4,
                "Вес дуги не может быть больше 2147483647"},
        ArcCase{"NoSuchPlace", 0, {ArcKind::Input, 5, 0}, 0, false, 0, 0, "Такой дуги в сети нет"}),
    [](const testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

TEST(NetEdit, ArcsListedByTransitionThenPlace)
{
    // The -2 in the first row is an inhibitor arc from P2. Zero entries give no arc, and where a
    // place has both an input and an output arc with one transition, the input comes first.
    const std::vector<ArcRef> arcs = petri::arcsOf(net(2, {{1, -2}, {0, 0}}, {{1, 0}, {0, 3}}, {}));
    const std::vector<ArcRef> expected{{ArcKind::Input, 0, 0},
                                       {ArcKind::Output, 0, 0},
                                       {ArcKind::Inhibitor, 1, 0},
                                       {ArcKind::Output, 1, 1}};
    EXPECT_EQ(arcs, expected);
    // The weight of an inhibitor arc is its threshold without the sign: -2 is stored and 2 is
    // given.
    EXPECT_EQ(petri::arcWeight(net(2, {{1, -2}}, {{1, 0}}, {}), {ArcKind::Inhibitor, 1, 0}), 2);
    EXPECT_EQ(petri::arcName({ArcKind::Inhibitor, 1, 0}), "ингибиторная дуга из P2 в переход 1");
    EXPECT_EQ(petri::arcName({ArcKind::Output, 1, 0}), "дуга из перехода 1 в P2");
}

// One change to the tokens of one place in sample(), and the count expected there afterwards.
struct TokenCase
{
    const char* name;
    int place;
    // Chooses the call: true sets the count to value, false adds value to it.
    bool set;
    // Wide enough to hold 2147483648, so that the upper limit can be tested. It is narrowed to int
    // for changeTokens(), so cases with set false must stay within int.
    std::int64_t value;
    bool done;
    std::int32_t after;
    std::string said;
};

class NetEditTokens : public testing::TestWithParam<TokenCase>
{};

// On the sample: P1 holds 2 tokens, P5 none.
TEST_P(NetEditTokens, NeverBelowNothing)
{
    const TokenCase& c = GetParam();
    const petri::NetEditResult result = c.set
                                            ? petri::setTokens(sample(), c.place, c.value)
                                            : petri::changeTokens(sample(), c.place, int(c.value));
    EXPECT_EQ(result.done, c.done);
    EXPECT_EQ(result.said, c.said);
    // Checked for refusals as well: the place must then hold what it held before. The place is
    // used as an index unchecked, so a case must name one of the five.
    EXPECT_EQ(result.net.Marks[std::size_t(c.place)], c.after);
}

// The counts are chosen for the Russian endings too: 1 фишка, 3 фишки, and 11 фишек although 11
// ends in 1. Setting the count a place already has isn't an edit, so done is false there.
INSTANTIATE_TEST_SUITE_P(
    Sample, NetEditTokens,
    testing::Values(TokenCase{"OneMore", 0, false, 1, true, 3, "В P1 теперь 3 фишки"},
                    TokenCase{"OneLess", 0, false, -1, true, 1, "В P1 теперь 1 фишка"},
                    TokenCase{"NoneToTake", 4, false, -1, false, 0, "В P5 нет фишек"},
                    TokenCase{"SetMany", 4, true, 11, true, 11, "В P5 теперь 11 фишек"},
                    TokenCase{"SetTheSame", 0, true, 2, false, 2, "В P1 и так 2 фишки"},
                    TokenCase{"SetBelowNothing", 0, true, -1, false, 2,
                              "Фишек в позиции не может быть меньше нуля"},
                    TokenCase{"SetPastTheLargest", 0, true, 2147483648, false, 2,
                              "Фишек в позиции не может быть больше 2147483647"}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

// A description may give a place fewer than no tokens; "+" still adds one
// there, and "−" has none to take.
TEST(NetEdit, CountsBelowNothingTakeATokenButGiveNone)
{
    // The last mark is the smallest 32-bit number: taking one from it would overflow, so that
    // refusal guards the arithmetic as well as the rule.
    const NetDescription below = net(3, {{0, 0, 0}}, {{0, 0, 0}}, {-5, -1, INT32_MIN});
    // Each case starts again from the same net, so their order doesn't matter. -5 + 1 gives -4 and
    // -1 + 1 gives 0. The noun follows the number without its sign, so -4 takes the ending of 4.
    const struct
    {
        int place, by;
        bool done;
        std::int32_t after;
        const char* said;
    } cases[] = {
        {0, 1, true, -4, "В P1 теперь -4 фишки"},
        {1, 1, true, 0, "В P2 теперь 0 фишек"},
        {2, 1, true, INT32_MIN + 1, "В P3 теперь -2147483647 фишек"},
        {0, -1, false, -5, "В P1 нет фишек"},
        {2, -1, false, INT32_MIN, "В P3 нет фишек"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const petri::NetEditResult result = petri::changeTokens(below, c.place, c.by);
        EXPECT_EQ(result.done, c.done);
        EXPECT_EQ(result.said, c.said);
        EXPECT_EQ(result.net.Marks[std::size_t(c.place)], c.after);
        // Negative counts must also survive writing and reading. The first two cases still have
        // INT32_MIN in P3, so the smallest number goes through the text as well.
        if (result.done)
            expectSameNet(readText(petri::editedText(result.net).text), result.net);
    }
}

// 10 places and digits that do not repeat: 10 transitions fit in 512 bytes,
// 12 do not even in the shortest text, and the refusal names its bytes.
NetDescription tangled(int transitions)
{
    NetDescription d;
    d.PosCount = 10;
    d.PerCount = transitions;
    // 7 and 3 share no factor with 10, so each row holds all ten digits once: 0, 7, 4, 1, 8, 5, 2,
    // 9, 6, 3 for the inputs and 1, 4, 7, 0, 3, 6, 9, 2, 5, 8 for the outputs. Every entry is a
    // single digit, so the length of the text depends on the number of transitions: 200 entries
    // for 10 of them, 240 for 12.
    for (int k = 0; k < 10 * transitions; ++k) {
        d.InArcs.push_back((k * 7) % 10);
        d.OutArcs.push_back((k * 3 + 1) % 10);
    }
    d.Marks.assign(10, 1);
    return d;
}

TEST(NetEdit, PastTheLimitIsRefusedWithItsSize)
{
    const petri::EditedText fits = petri::editedText(tangled(10));
    ASSERT_TRUE(fits.ok()) << fits.refusal;
    ASSERT_LE(fits.text.size(), petri::DescriptionLimit);
    // Being short enough isn't sufficient: a text squeezed to fit must still read back to the same
    // net.
    expectSameNet(readText(fits.text), tangled(10));

    const petri::EditedText past = petri::editedText(tangled(12));
    ASSERT_FALSE(past.ok());
    // A refused text is still returned in full, because its length is the figure the refusal
    // names.
    EXPECT_GT(past.text.size(), petri::DescriptionLimit);
    EXPECT_EQ(past.refusal, "Правка не сделана: описание заняло бы " +
                                std::to_string(past.text.size()) +
                                " байт, а допустимо не больше 512");
    EXPECT_EQ(petri::budgetText(312), "312 из 512 байт");
    EXPECT_EQ(petri::budgetText(1), "1 из 512 байт");

    // With LF line breaks the same text is a byte shorter per line.
    const petri::EditedText crlf = petri::editedText(sample());
    // The second argument asks for LF instead of CRLF.
    const petri::EditedText lf = petri::editedText(sample(), true);
    EXPECT_EQ(lf.text.find('\r'), std::string::npos);
    // Each line break of the CRLF text loses its '\r', so adding the number of breaks to the LF
    // size must give the CRLF size exactly.
    EXPECT_EQ(lf.text.size() + std::size_t(std::count(crlf.text.begin(), crlf.text.end(), '\n')),
              crlf.text.size());
    expectSameNet(readText(lf.text), sample());
}

// The parameter is a file name within the examples folder.
class NetEditExamples : public testing::TestWithParam<const char*>
{};

// Text, net, text: the example as its file gives it reads to a net, the
// net's edited text reads to the same net, and writing that net again gives
// the same text byte for byte.
TEST_P(NetEditExamples, TextNetTextRoundTrip)
{
    // Binary, so that the line breaks reach the reader just as the file has them.
    std::ifstream in(fs::path(KORVALA_EXAMPLES_DIR) / GetParam(), std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that is missing or can't be opened gives no bytes, and the test stops here rather
    // than at a puzzling read error.
    ASSERT_FALSE(bytes.empty());
    const NetDescription fromFile = readText(bytes);
    for (const bool lf : {false, true}) {
        const petri::EditedText text = petri::editedText(fromFile, lf);
        ASSERT_TRUE(text.ok());
        const NetDescription again = readText(text.text);
        expectSameNet(again, fromFile);
        // Compared with the text just written and not with the file, whose spacing may differ.
        // What must hold is that writing settles at once: a second pass changes nothing.
        EXPECT_EQ(petri::editedText(again, lf).text, text.text);
    }
    // An edit and its opposite give the net back.
    const petri::NetEditResult added = petri::addPlace(fromFile);
    // A new place goes last, so its index is the new count less one: 5 places become 6 and index 5
    // is removed. It has no arcs and nothing comes after it, so no other node is renumbered.
    const petri::NetEditResult removed =
        petri::removeParts(added.net, {added.net.PosCount - 1}, {}, {});
    expectSameNet(removed.net, fromFile);
}

INSTANTIATE_TEST_SUITE_P(Files, NetEditExamples,
                         testing::Values("sample.dbr", "inhibitor.dbr", "endless.dbr",
                                         "producer.dbr", "mutex.dbr", "deadlock.dbr"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Cut at the dot, which GoogleTest doesn't accept in a test name:
                             // "sample.dbr" becomes "sample".
                             return name.substr(0, name.find('.'));
                         });

TEST(NetEdit, CountsStopWhereTheReaderStops)
{
    // With no places the matrices have no entries whatever the number of transitions, so setting
    // PerCount alone gives a consistent net.
    NetDescription many;
    many.PerCount = petri::CountLimit;
    const petri::NetEditResult result = petri::addTransition(many);
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.said, "Переходов уже 512: больше описание не допускает");
    // The refused net comes back with its count unchanged, not one past the limit.
    EXPECT_EQ(result.net.PerCount, petri::CountLimit);
}
