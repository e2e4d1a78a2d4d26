// Conditions on markings, written as text or read from the contest's property
// files. Each accepted text is checked against a C++ expression of the same
// meaning on random markings and random sets of open transitions (fixed
// seed), so the parse tree itself is never compared; each refused text names
// its fault and the character it is at.

#include "petri/core/query/Query.h"

#include "tests/support/SplitMix.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using petri::query::Condition;
using petri::query::NetNames;
using petri::query::parseCondition;

// Open transitions as the test decides them, not by any firing rule.
struct FakeNet
{
    // Indexed from zero, while conditions number transitions from one: fireable(4) in a text is
    // checked against open[3].
    std::vector<bool> open;
    std::size_t transitions() const { return open.size(); }
    // The marking is ignored, so any set of open transitions can be paired with any token counts,
    // including pairs that no real net would produce.
    bool isOpen(std::size_t t, const std::int32_t*) const { return open[t]; }
};

// The id lists stay empty, so with these names a text can reach a place or transition only by name
// or number. Zero transitions is a valid request and leaves transitionNames empty.
NetNames descriptionNames(int places, int transitions)
{
    NetNames names;
    for (int p = 1; p <= places; ++p)
        names.placeNames.push_back("P" + std::to_string(p));
    for (int t = 1; t <= transitions; ++t)
        names.transitionNames.push_back(std::to_string(t));
    return names;
}

// Five places and four transitions with PNML names and ids: names repeat,
// one id looks like another place's name.
NetNames pnmlNames()
{
    // Names and ids are parallel lists: entry i of both belongs to place i or transition i. The
    // fifth place is named P1, so that text must mean index 4 and not index 0, while P2 and P3 are
    // nobody's name and fall back to the numbers of the two places called Fork.
    NetNames names;
    names.placeNames = {"Think_1", "Fork", "Fork", "Счёт", "P1"};
    names.placeIds = {"think1", "fork_a", "fork_b", "count", "p-5"};
    names.transitionNames = {"Take", "Put", "Take", "Конец"};
    names.transitionIds = {"t_take1", "t_put", "t_take2", "end"};
    return names;
}

using Marking = std::array<std::int64_t, 5>;
using Meaning = std::function<bool(const Marking&, const std::vector<bool>&)>;

// One row of the table of valid texts: the text, the names it is parsed with, and the same
// condition written in C++ as the reference answer.
struct Accepted
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // ASCII letters, digits or underscores.
    const char* name;
    const char* text;
    bool pnml; // the names of pnmlNames(), else P1..P5 and 1..4
    // Takes zero-based indexes and 64-bit counts. The width matters: with P1 and P2 both near
    // 2147483647, (P1 + P2) * 2 is about 8.6 billion, which a 32-bit sum could not hold.
    Meaning meaning;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Accepted& a, std::ostream* os)
{
    *os << a.name;
}

// A row earns its place by telling two readings apart on some marking. For "P1 = 0 or P2 = 1 and
// P3 = 2" the marking 0, 0, 0 gives true when "and" binds first, but false if "or" did. For "not
// P1 > 0 and P2 > 0" the marking 1, 0 gives false, but true if "not" covered the whole line.
std::vector<Accepted> accepted()
{
    return {
        {"TheIssuesExample", "P1 + P3 >= 2 and not fireable(4)", false,
         [](const Marking& m, const auto& open) { return m[0] + m[2] >= 2 && !open[3]; }},
        {"OrBindsLooserThanAnd", "P1 = 0 or P2 = 1 and P3 = 2", false,
         [](const Marking& m, const auto&) { return m[0] == 0 || (m[1] == 1 && m[2] == 2); }},
        {"NotBindsTightest", "not P1 > 0 and P2 > 0", false,
         [](const Marking& m, const auto&) { return !(m[0] > 0) && m[1] > 0; }},
        {"BracketsGroupConditions", "(P1 = 0 or P2 = 1) and P3 = 2", false,
         [](const Marking& m, const auto&) { return (m[0] == 0 || m[1] == 1) && m[2] == 2; }},
        {"BracketsGroupSums", "(P1 + P2) * 2 <= 3*P3 - 1", false,
         [](const Marking& m, const auto&) { return (m[0] + m[1]) * 2 <= 3 * m[2] - 1; }},
        {"BracketsInsideBrackets", "((P1 + P2)) >= 3 and ((P4 < 2))", false,
         [](const Marking& m, const auto&) { return m[0] + m[1] >= 3 && m[3] < 2; }},
        {"CoefficientOfABracket", "2*(P1 - P2) = -4 + P5", false,
         [](const Marking& m, const auto&) { return 2 * (m[0] - m[1]) == -4 + m[4]; }},
        {"EveryRelation", "P1 < 3 && P2 <= 3 && P3 == 3 && P4 != 3 && P5 >= 1 && P1 > 0", false,
         [](const Marking& m, const auto&) {
             // The signs && and == stand in for "and" and "=" here. P1 is bounded twice, so only
             // the counts 1 and 2 pass for it.
             return m[0] < 3 && m[1] <= 3 && m[2] == 3 && m[3] != 3 && m[4] >= 1 && m[0] > 0;
         }},
        {"RelationsAsSymbols", "P1 ≤ 2 and P2 ≥ 1 and P3 ≠ 0 and P4 <> 1", false,
         [](const Marking& m, const auto&) {
             return m[0] <= 2 && m[1] >= 1 && m[2] != 0 && m[3] != 1;
         }},
        {"RussianWords", "не (P1 = 1 или P2 = 1) и открыт(2) и НЕ ЛОЖЬ и Истина", false,
         [](const Marking& m, const auto& open) { return !(m[0] == 1 || m[1] == 1) && open[1]; }},
        {"FireableOfSeveral", "fireable(1, T3, \"4\")", false,
         [](const Marking&, const auto& open) { return open[0] || open[2] || open[3]; }},
        {"Deadlock", "deadlock or тупик and P1 = 0", false,
         [](const Marking&, const auto& open) {
             // Both words mean the same thing, so the text has the shape A or (A and B), which
             // equals A. P1 therefore drops out of the expected result.
             return !open[0] && !open[1] && !open[2] && !open[3];
         }},
        {"APlaceTwiceAddsUp", "P2 + P2 - P2 >= P2", false,
         [](const Marking& m, const auto&) { return m[1] >= m[1]; }},
        {"ConstantsOnly", "2 + 2 = 4 and 1 > 2 or true", false,
         [](const Marking&, const auto&) { return true; }},
        {"CaseOfKeywordsAndNumbers", "p2 >= 1 AND Not FIREABLE(t1)", false,
         [](const Marking& m, const auto& open) { return m[1] >= 1 && !open[0]; }},
        // PNML names: ids first, then names, then P<n>; quotes for anything.
        {"ByIdAndByName", "think1 + Think_1 >= 2 and \"Счёт\" = 0", true,
         [](const Marking& m, const auto&) { return m[0] + m[0] >= 2 && m[3] == 0; }},
        {"ANameThatLooksLikeANumberForm", "P1 = 1", true,
         [](const Marking& m, const auto&) { return m[4] == 1; }},
        {"NumberFormForASharedName", "P2 + P3 >= 1 and fork_a = 0", true,
         [](const Marking& m, const auto&) { return m[1] + m[2] >= 1 && m[1] == 0; }},
        {"QuotedIdWithADash", "\"p-5\" > 0", true,
         [](const Marking& m, const auto&) { return m[4] > 0; }},
        {"TransitionsByIdNameAndNumber", "fireable(t_put) or открыт(Конец) or fireable(3)", true,
         [](const Marking&, const auto& open) { return open[1] || open[3] || open[2]; }},
    };
}

// An empty fixture: it only ties the parameter type to the tests and gives the suite its name.
class QueryAccepted : public testing::TestWithParam<Accepted>
{};

// Parses once, then compares the parsed condition with the row's C++ meaning on 2000 random
// states. Only truth values are compared, so the parser may reorder or simplify its tree freely as
// long as the answers stay the same.
TEST_P(QueryAccepted, MeansWhatItSays)
{
    const Accepted& a = GetParam();
    // Both name sets describe five places and four transitions, so the marking and the net built
    // below fit either one.
    const NetNames names = a.pnml ? pnmlNames() : descriptionNames(5, 4);
    const petri::query::ParsedCondition parsed = parseCondition(a.text, names);
    // Has to stop the test, since after a refusal there is no meaningful condition to evaluate.
    // The parser's own message is printed as the reason.
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // Created inside the test, so each row sees the same sequence whichever other tests run, and a
    // reported round number can be reproduced.
    testing_support::SplitMix random(20261225);
    for (int round = 0; round < 2000; ++round) {
        // The same counts are kept twice: 64-bit for the C++ meaning, 32-bit for the evaluator,
        // which takes a pointer to 32-bit values.
        Marking m{};
        std::vector<std::int32_t> marking(5);
        for (std::size_t p = 0; p < 5; ++p) {
            // Mostly small counts, so that equalities come true now and then.
            const std::int64_t tokens =
                random.percent(12) ? random.between(0, 2147483647) : random.between(0, 4);
            m[p] = tokens;
            // Loses nothing, because the largest count asked for above is the largest 32-bit
            // signed value.
            marking[p] = std::int32_t(tokens);
        }
        // Built afresh each round; reusing it would let push_back grow the list past four
        // transitions.
        FakeNet net;
        for (int t = 0; t < 4; ++t)
            net.open.push_back(random.percent(50));
        // The evaluator gets a bare pointer with no length, so the vector must cover each place
        // the names can resolve to. ASSERT ends the row at its first mismatch instead of reporting
        // up to 2000 of them.
        ASSERT_EQ(petri::query::holds(parsed.condition, net, marking.data()),
                  a.meaning(m, net.open))
            << "round " << round;
    }
}

// The last argument replaces the default numeric suffixes with the row names, so a single text can
// be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Texts, QueryAccepted, testing::ValuesIn(accepted()),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest counts with the largest coefficients do not overflow.
TEST(QueryArithmetic, LargeCountsAndCoefficients)
{
    const NetNames names = descriptionNames(3, 0);
    // The coefficient is 2^53 and a count comes close to 2^31, so one product is near 2^84, far
    // beyond the 2^63 where signed 64-bit arithmetic ends. The comparison has to be right all the
    // same.
    const auto parsed =
        parseCondition("9007199254740992*P1 + 9007199254740992*P2 > 9007199254740992*P3", names);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // No transitions are needed, since the condition reads only places.
    const FakeNet net;
    // With c for the coefficient and h for the count, this asks whether 2ch > ch, which is true. A
    // sum that wrapped around could come out on the wrong side.
    const std::int32_t high[] = {2147483647, 2147483647, 2147483647};
    // The smallest 32-bit value is written as a subtraction because the literal 2147483648 does
    // not fit an int. The left side is a large negative number and the right side a large positive
    // one, so the answer must be false.
    const std::int32_t low[] = {-2147483647 - 1, 0, 2147483647};
    EXPECT_TRUE(petri::query::holds(parsed.condition, net, high));
    EXPECT_FALSE(petri::query::holds(parsed.condition, net, low));
}

// Terms of one place become one, in place order; those that cancel go; a sum
// past the limit leaves the expression as it was. Worked out by hand.
TEST(QueryArithmetic, TermsOfOnePlaceAreAddedOnce)
{
    using Linear = petri::query::Linear;
    using Terms = std::vector<std::pair<std::int32_t, std::int64_t>>;
    // Builds the expression term by term in the order given, without merging, so that repeated and
    // unsorted places reach mergeTerms as they are.
    const auto of = [](const Terms& terms) {
        Linear linear;
        for (const auto& [place, coefficient] : terms)
            linear.terms.push_back({place, coefficient});
        // An arbitrary nonzero value, checked after each case to show that merging terms leaves
        // the constant alone.
        linear.constant = 7;
        return linear;
    };
    // Copies the terms into plain pairs, which GoogleTest can compare and print without any
    // operators on Term.
    const auto terms = [](const Linear& linear) {
        Terms out;
        for (const Linear::Term& t : linear.terms)
            out.emplace_back(t.place, t.coefficient);
        return out;
    };
    const struct
    {
        const char* name;
        Terms in;
        // The limit is inclusive and holds for running sums too: with 10, the terms 6 and 4 merge
        // into 10, but 6 and 5 are refused, even when a following -5 would bring the total back to
        // 6.
        std::int64_t largest;
        bool ok;
        // When ok is false this repeats the input in its original order, because a refused merge
        // must not leave the terms half sorted or half added.
        Terms out;
    } cases[] = {
        {"none", {}, 10, true, {}},
        {"sorted by place", {{2, 1}, {0, 3}, {1, -1}}, 10, true, {{0, 3}, {1, -1}, {2, 1}}},
        {"one place added", {{1, 2}, {0, 1}, {1, 3}}, 10, true, {{0, 1}, {1, 5}}},
        {"cancelled terms go", {{0, 1}, {1, 4}, {0, -1}}, 10, true, {{1, 4}}},
        {"a sum at the limit", {{0, 6}, {0, 4}}, 10, true, {{0, 10}}},
        {"a sum past the limit", {{0, 6}, {0, 5}}, 10, false, {{0, 6}, {0, 5}}},
        {"a step past the limit", {{0, 6}, {0, 5}, {0, -5}}, 10, false, {{0, 6}, {0, 5}, {0, -5}}},
    };
    // EXPECT rather than ASSERT, with the case name in each message, so one wrong row does not
    // hide the rest.
    for (const auto& c : cases) {
        // A fresh expression for each case, since mergeTerms changes its argument in place.
        Linear linear = of(c.in);
        EXPECT_EQ(petri::query::mergeTerms(linear, c.largest), c.ok) << c.name;
        EXPECT_EQ(terms(linear), c.out) << c.name;
        EXPECT_EQ(linear.constant, 7) << c.name;
    }
}

// One row of the table of invalid texts. All of them are parsed with places P1 to P5 and
// transitions 1 to 4, so P6 and fireable(5) are just out of range.
struct Refused
{
    const char* name;
    const char* text;
    const char* message; // a part of it
    // Counted from one, in characters. A text that ends too early names the position just past its
    // end: "P1 + P2" has seven characters and reports 8. A blank text reports 1.
    std::size_t at;      // the character it names
};

void PrintTo(const Refused& r, std::ostream* os)
{
    *os << r.name;
}

// In "не P1 >= 1 и Ё" the last letter is character 14 but starts at byte 17, so a byte count would
// fail that row. A bad byte is reported at its own position, not at the start of the word or
// number it interrupts: 14 in the row where the number begins at 7.
std::vector<Refused> refused()
{
    // The literal with \xC5 before digits is split in two on purpose. A hex escape takes in all
    // hex digits that follow it, so joined together the digits 740993 would become part of the
    // escape.
    return {
        {"Empty", "   ", "Условие пусто", 1},
        {"NoRelation", "P1 + P2", "Условие обрывается: ожидался знак сравнения", 8},
        {"RelationMissingBeforeAnd", "P1 and P2 = 0",
         "Ожидался знак сравнения (<, <=, =, !=, >=, >), а написано «and» (символ 4)", 4},
        {"NothingAfterTheRelation", "P1 >=", "Условие обрывается: ожидалось число или позиция", 6},
        {"UnknownPlace", "P1 + Q7 >= 1", "Нет позиции «Q7» (символ 6)", 6},
        {"PlaceNumberTooLarge", "P6 > 0", "Нет позиции «P6»", 1},
        {"TransitionNumberTooLarge", "fireable(5)",
         "Нет перехода с номером 5: переходы в сети от 1 до 4", 10},
        {"TransitionZero", "fireable(0)", "Нет перехода с номером 0", 10},
        {"FireableWithoutBrackets", "fireable 2", "Ожидалась «(» после fireable", 10},
        {"FireableNotClosed", "fireable(1, 2",
         "Условие обрывается: ожидалась «,» или «)», закрывающая скобку из символа 9", 14},
        {"BracketNotClosed", "(P1 >= 1 and P2 = 0",
         "Условие обрывается: ожидалась «)», закрывающая скобку из символа 1", 20},
        {"SumBracketNotClosed", "(P1 + P2 >= 1", "закрывающая скобку из символа 1", 14},
        {"TrailingText", "P1 >= 1 P2",
         "Ожидались and, or или конец условия, а написано «P2» (символ 9)", 9},
        {"UnknownSign", "P1 # 2", "Непонятный знак «#» (символ 4)", 4},
        {"PositionsCountCharactersNotBytes", "не P1 >= 1 и Ё", "Нет позиции «Ё» (символ 14)", 14},
        {"QuoteNotClosed", "\"P1 >= 1", "Кавычка не закрыта (символ 1)", 1},
        {"NameStartingWithADigit", "1a >= 0", "пишется в кавычках", 1},
        {"NumberTooLarge", "P1 >= 99999999999999999", "слишком велико", 7},
        {"AndWithNothingAfter", "P1 >= 1 and", "Условие обрывается: ожидалось условие", 12},
        {"TwoRelations", "P1 < P2 < P3", "Ожидались and, or или конец условия, а написано «<»", 9},
        {"BadUtf8", "P1 >= \xff", "UTF-8 (символ 7)", 7},
        // Found by fuzz_query: a number ran on over a byte that is no character.
        {"NumberRunsIntoABadByte",
         "P1 != 0719925\xC5"
         "740993",
         "UTF-8 (символ 14)", 14},
        {"NameRunsIntoABadByte", "Fork\xC5 >= 1", "UTF-8 (символ 5)", 5},
        {"BadByteInQuotes", "P1 + \"Сч\xB0т\" >= 1", "UTF-8 (символ 9)", 9},
    };
}

class QueryRefused : public testing::TestWithParam<Refused>
{};

// Checks the wording and the position separately, because several rows quote only a part of the
// message that leaves the position out.
TEST_P(QueryRefused, NamesTheFaultAndWhereItIs)
{
    const Refused& r = GetParam();
    const auto parsed = parseCondition(r.text, descriptionNames(5, 4));
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error.find(r.message), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.errorAt, r.at) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(Texts, QueryRefused, testing::ValuesIn(refused()),
                         [](const auto& info) { return std::string(info.param.name); });

// Complements the accepted rows, where the same places are reached as P2, P3 or fork_a. An
// ambiguous name must be refused rather than settled by taking the first match, and the message
// lists the numbers the user can write instead.
TEST(QueryNames, ASharedNameAsksForAnIdOrNumber)
{
    const auto place = parseCondition("Fork >= 1", pnmlNames());
    ASSERT_FALSE(place.ok());
    EXPECT_NE(place.error.find("Имя «Fork» носят несколько позиций (P2, P3) (символ 1)"),
              std::string::npos)
        << place.error;
    // Transitions follow the same rule: Take is the name of indexes 0 and 2, reported as T1 and
    // T3.
    const auto transition = parseCondition("fireable(Take)", pnmlNames());
    ASSERT_FALSE(transition.ok());
    EXPECT_NE(transition.error.find("несколько переходов (T1, T3)"), std::string::npos)
        << transition.error;
}

// Depth is limited for brackets and for chains of "not" alike. One hundred brackets still parse
// and 150 do not; depths in between are not tried here.
TEST(QueryNames, NestingHasALimit)
{
    const NetNames names = descriptionNames(1, 0);
    std::string deep(100, '(');
    deep += "P1 >= 1" + std::string(100, ')');
    EXPECT_TRUE(parseCondition(deep, names).ok());
    std::string deeper(150, '(');
    deeper += "P1 >= 1" + std::string(150, ')');
    const auto parsed = parseCondition(deeper, names);
    EXPECT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error.find("вложено глубже 100 уровней"), std::string::npos) << parsed.error;
    // Nests without a single bracket, so a limit that counted only brackets would let these 500
    // levels through.
    std::string nots;
    for (int k = 0; k < 500; ++k)
        nots += "not ";
    EXPECT_FALSE(parseCondition(nots + "P1 >= 1", names).ok());
}

// Checks which parts of a state a condition depends on. Results are zero-based, sorted and free of
// repeats: fireable(4, 2) and fireable(2) together give 1 and 3, and P3 gives 2.
TEST(QueryVisible, PlacesAndTransitionsRead)
{
    const auto parsed = parseCondition("P3 + P1 - P1 >= 2 or fireable(4, 2) and not fireable(2)",
                                       descriptionNames(5, 4));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const petri::query::Visible visible = petri::query::visibleOf(parsed.condition);
    EXPECT_EQ(visible.places, std::vector<std::int32_t>({2})); // P1 - P1 reads nothing
    EXPECT_EQ(visible.transitions, std::vector<std::int32_t>({1, 3}));
    // Stays false when transitions are listed one by one, however many there are.
    EXPECT_FALSE(visible.allTransitions);
    // Deadlock depends on each transition of the net being closed, and this is expressed by the
    // flag.
    EXPECT_TRUE(
        petri::query::visibleOf(parseCondition("deadlock", descriptionNames(1, 2)).condition)
            .allTransitions);
}

} // namespace

namespace {

std::string propertySet(const std::string& properties)
{
    return "<?xml version=\"1.0\"?>\n<property-set xmlns=\"http://mcc.lip6.fr/\">\n" + properties +
           "</property-set>\n";
}

std::string property(const std::string& id, const std::string& formula)
{
    return "  <property>\n    <id>" + id +
           "</id>\n    <description>Automatically generated</description>\n    <formula>" +
           formula + "</formula>\n  </property>\n";
}

// Covers the three kinds of question in one file: reachability, invariant and place bound. Places
// and transitions are given by their PNML ids, and the two conditions are then compared with C++
// expressions on random states.
TEST(MccProperties, ReadsEachKindOfFormula)
{
    const std::string xml = propertySet(
        property("M-RC-00", "<exists-path><finally><integer-le><tokens-count><place>fork_a</place>"
                            "<place>count</place></tokens-count><integer-constant>3"
                            "</integer-constant></integer-le></finally></exists-path>") +
        property("M-RF-01",
                 "<all-paths><globally><negation><conjunction><is-fireable><transition>t_put"
                 "</transition><transition>end</transition></is-fireable><disjunction>"
                 "<is-fireable><transition>t_take1</transition></is-fireable><integer-le>"
                 "<integer-constant>2</integer-constant><tokens-count><place>think1</place>"
                 "</tokens-count></integer-le></disjunction></conjunction></negation></globally>"
                 "</all-paths>") +
        property("M-UB-02", "<place-bound><place>p-5</place><place>fork_b</place><place>p-5"
                            "</place></place-bound>") +
        property("M-UB-03", "<place-bound/>"));
    const petri::query::MccProperties read = petri::query::readMccProperties(xml, pnmlNames());
    ASSERT_TRUE(read.ok()) << read.error;
    // Has to stop the test on a wrong count, as the questions are indexed right after it.
    ASSERT_EQ(read.questions.size(), 4u);
    using Kind = petri::query::Question::Kind;
    EXPECT_EQ(read.questions[0].id, "M-RC-00");
    EXPECT_EQ(read.questions[0].kind, Kind::Reachable);
    EXPECT_EQ(read.questions[1].kind, Kind::Invariant);
    EXPECT_EQ(read.questions[2].kind, Kind::Bound);
    // The file lists p-5, fork_b, p-5, that is indexes 4, 2, 4; the result is sorted and the
    // repeat is gone.
    EXPECT_EQ(read.questions[2].places, std::vector<std::int32_t>({2, 4})); // a set
    // A bound over no places is accepted as a question with an empty list, not treated as an
    // error.
    EXPECT_TRUE(read.questions[3].places.empty());

    // Counts stay between 0 and 4, close to the constants 3 and 2 in the formulas, so both
    // outcomes of each comparison come up.
    testing_support::SplitMix random(25);
    for (int round = 0; round < 500; ++round) {
        std::vector<std::int32_t> m(5);
        for (auto& tokens : m)
            tokens = random.between(0, 4);
        FakeNet net;
        for (int t = 0; t < 4; ++t)
            net.open.push_back(random.percent(50));
        const auto& o = net.open;
        // Several places in one tokens-count are added together: fork_a is index 1 and count is
        // index 3.
        EXPECT_EQ(petri::query::holds(read.questions[0].condition, net, m.data()),
                  m[1] + m[3] <= 3);
        // Several transitions in one is-fireable mean that at least one is open. The invariant's
        // condition is the formula inside <globally> as written, with its own negation and no
        // extra one added for the search.
        EXPECT_EQ(petri::query::holds(read.questions[1].condition, net, m.data()),
                  !((o[1] || o[3]) && (o[0] || 2 <= m[0])));
    }
}

// One row of the table of property files that must be refused as a whole.
struct BadProperties
{
    const char* name;
    // An owning string, unlike its neighbours, because most rows are put together at run time and
    // a pointer would outlive the temporary.
    std::string xml;
    const char* message;
};

void PrintTo(const BadProperties& b, std::ostream* os)
{
    *os << b.name;
}

// Each row is meant to fail for one reason, so the parts around the fault are kept well formed.
// The row without an id writes its XML by hand, since the property helper always adds one.
std::vector<BadProperties> badProperties()
{
    // Opening and closing tags of a valid reachability formula, so that the error comes from what
    // is placed between them.
    const std::string ef = "<exists-path><finally>";
    const std::string end = "</finally></exists-path>";
    return {
        {"UnknownPlace",
         propertySet(property("X", ef +
                                       "<integer-le><tokens-count><place>nowhere</place>"
                                       "</tokens-count><integer-constant>1</integer-constant>"
                                       "</integer-le>" +
                                       end)),
         "В свойстве «X» нет в сети позиции «nowhere» (строка 6)"},
        {"UnknownTransition",
         propertySet(
             property("X", ef + "<is-fireable><transition>t9</transition></is-fireable>" + end)),
         "нет в сети перехода «t9»"},
        {"NotReachability",
         propertySet(property("X", "<all-paths><next><true/></next></all-paths>")),
         "после <all-paths> ожидался <globally>"},
        {"UnknownOperator",
         propertySet(property("X", ef +
                                       "<integer-lt><integer-constant>1</integer-constant>"
                                       "<integer-constant>2</integer-constant></integer-lt>" +
                                       end)),
         "элемент <integer-lt> (строка 6) там, где нужно условие"},
        {"OneSideOfAComparison",
         propertySet(property("X", ef +
                                       "<integer-le><integer-constant>1</integer-constant>"
                                       "</integer-le>" +
                                       end)),
         "должно быть два числа, а их 1"},
        {"NegativeConstant",
         propertySet(property("X", ef +
                                       "<integer-le><integer-constant>-1</integer-constant>"
                                       "<integer-constant>2</integer-constant></integer-le>" +
                                       end)),
         "число «-1»"},
        {"NoId", propertySet("<property><formula><place-bound/></formula></property>"),
         "нет идентификатора"},
        {"NotAPropertySet", "<?xml version=\"1.0\"?><pnml/>", "корневой элемент — «pnml»"},
        {"Malformed", "<property-set><property>", "не является правильным XML"},
        {"Doctype", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><property-set/>",
         "<!DOCTYPE>"},
    };
}

class MccPropertiesRefused : public testing::TestWithParam<BadProperties>
{};

// The names are those of pnmlNames(), so "nowhere" and "t9" match no id or name in it.
TEST_P(MccPropertiesRefused, SayWhatIsWrong)
{
    const petri::query::MccProperties read =
        petri::query::readMccProperties(GetParam().xml, pnmlNames());
    ASSERT_FALSE(read.ok());
    // A refused file yields no questions at all, so a caller cannot go on with part of a list.
    EXPECT_TRUE(read.questions.empty());
    EXPECT_NE(read.error.find(GetParam().message), std::string::npos) << read.error;
}

// The row names become test names here too, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Files, MccPropertiesRefused, testing::ValuesIn(badProperties()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
