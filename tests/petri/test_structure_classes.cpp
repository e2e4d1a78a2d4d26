// Net classes against their textbook definitions, written here another way
// (over transition presets where the code reads place postsets), on nets
// generated to be of each class and on random ones; every "no" names a
// violation that really is in the net, and every witness is multiplied out.
// Conservative and consistent are checked against the exact Farkas
// elimination of the invariants.

#include "structure_nets.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace structure_nets;
using petri::NetClass;
using petri::Verdict;

// Size of a set of places or transitions. The builtin takes an unsigned int, so a wider Mask would
// lose its upper bits here.
int bits(Mask m)
{
    return __builtin_popcount(m);
}

// Only weights above 1 break the class. An absent arc is 0 and an inhibitor arc is negative, so
// neither counts against it.
bool ordinary(const petri::NetDescription& d)
{
    for (int t = 0; t < d.PerCount; ++t)
        for (int p = 0; p < d.PosCount; ++p)
            if ((in(d, t, p) > 1) || out(d, t, p) > 1)
                return false;
    return true;
}

// Expected answer for each class. The state machine, marked graph and choice classes start from
// ord because they are defined for ordinary nets only, whereas a net with heavier arcs may still
// be pure.
std::map<NetClass, bool> byDefinition(const petri::NetDescription& d)
{
    const bool ord = ordinary(d);
    bool pure = true, sm = ord, mg = ord, fc = ord, efc = ord, ac = ord;
    for (int t = 0; t < d.PerCount; ++t) {
        pure = pure && !(preset(d, t) & postset(d, t));
        // Exactly one on each side: a transition with no input or no output place fails just as
        // one with two does.
        sm = sm && bits(preset(d, t)) == 1 && bits(postset(d, t)) == 1;
        for (int u = 0; u < d.PerCount; ++u) {
            const Mask a = preset(d, t), b = preset(d, u);
            // Only different transitions that share an input place matter. Without the t == u
            // test, a single transition taking from P1 and P2 would break free choice although it
            // competes with nobody.
            if (t == u || !(a & b))
                continue;
            // Free choice: transitions sharing an input place have it as their only one.
            fc = fc && a == b && bits(a) == 1;
            // Equal presets of any size are enough here: two transitions that both take from P1
            // and P2 pass this but fail free choice, where the shared place must be the only one.
            efc = efc && a == b;
        }
    }
    for (int p = 0; p < d.PosCount; ++p) {
        // A place that touches no transition has zero givers and zero takers, so it fails too.
        mg = mg && bits(givers(d, p)) == 1 && bits(takers(d, p)) == 1;
        for (int q = 0; q < d.PosCount; ++q) {
            const Mask a = takers(d, p), b = takers(d, q);
            // Places with a common taker must have nested taker sets. Takers {1, 2} and {2} pass;
            // {1, 2} and {2, 3} do not. A place compared with itself passes trivially, so p == q
            // needs no exception.
            if (a & b)
                ac = ac && ((a & ~b) == 0 || (b & ~a) == 0);
        }
    }
    const petri::InvariantsReport inv =
        petri::findInvariants(analysis_nets::analysable(d), d.Marks, {});
    // If every transition lies in some T-invariant, the sum of those invariants weighs all of
    // them, which is what consistent asks. all_of also accepts an empty list, so the result below
    // requires the status Found as well.
    const bool coveredT = std::all_of(inv.transitionCovered.begin(), inv.transitionCovered.end(),
                                      [](char c) { return c != 0; });
    return {{NetClass::Ordinary, ord},
            {NetClass::Pure, pure},
            {NetClass::StateMachine, sm},
            {NetClass::MarkedGraph, mg},
            {NetClass::FreeChoice, fc},
            {NetClass::ExtendedFreeChoice, efc},
            {NetClass::AsymmetricChoice, ac},
            {NetClass::Conservative, inv.coveredByP()},
            {NetClass::Consistent, inv.tStatus == petri::InvariantStatus::Found && coveredT}};
}

Mask transitionsOf(const std::vector<std::int32_t>& ts)
{
    return maskOf(ts); // the same bits, counted over transitions
}

// The reason names something that is in the net and breaks the class.
void expectTrueReason(const petri::NetDescription& d, const petri::ClassAnswer& a)
{
    const petri::ClassReason& r = a.reason;
    // Which fields of the reason carry meaning depends on its kind; each case below uses only
    // those that belong to it.
    const int t = r.transition, p = r.place;
    switch (r.kind) {
    case petri::ClassReasonKind::NotOrdinary:
        EXPECT_FALSE(ordinary(d));
        break;
    case petri::ClassReasonKind::InputWeight:
        // The reported weight must be the arc's own weight, not merely some number above 1.
        EXPECT_TRUE(r.weight > 1 && in(d, t, p) == r.weight);
        break;
    case petri::ClassReasonKind::OutputWeight:
        EXPECT_TRUE(r.weight > 1 && out(d, t, p) == r.weight);
        break;
    case petri::ClassReasonKind::SelfLoop:
        EXPECT_TRUE(in(d, t, p) > 0 && out(d, t, p) > 0);
        break;
    case petri::ClassReasonKind::TransitionInputs:
        // The listed places must be the whole preset, and an empty one is a violation as well,
        // hence != 1 rather than > 1. The next three cases follow the same pattern.
        EXPECT_TRUE(maskOf(r.places) == preset(d, t) && bits(preset(d, t)) != 1);
        break;
    case petri::ClassReasonKind::TransitionOutputs:
        EXPECT_TRUE(maskOf(r.places) == postset(d, t) && bits(postset(d, t)) != 1);
        break;
    case petri::ClassReasonKind::PlaceInputs:
        EXPECT_TRUE(transitionsOf(r.transitions) == givers(d, p) && bits(givers(d, p)) != 1);
        break;
    case petri::ClassReasonKind::PlaceOutputs:
        EXPECT_TRUE(transitionsOf(r.transitions) == takers(d, p) && bits(takers(d, p)) != 1);
        break;
    case petri::ClassReasonKind::SharedPlace:
        // Three facts make the violation: several transitions take from p, t is one of them, and p
        // is not the only input of t. The shift binds tighter than &, so the middle test reads bit
        // t of the takers.
        EXPECT_TRUE(transitionsOf(r.transitions) == takers(d, p) && bits(takers(d, p)) > 1 &&
                    (takers(d, p) >> t & 1) && maskOf(r.places) == preset(d, t) &&
                    preset(d, t) != (Mask(1) << p));
        break;
    case petri::ClassReasonKind::PostsetsOverlap: {
        const Mask x = takers(d, p), y = takers(d, r.otherPlace);
        EXPECT_TRUE(transitionsOf(r.transitions) == x);
        EXPECT_TRUE(transitionsOf(r.otherTransitions) == y);
        EXPECT_NE(x & y, 0u);
        // Two classes give this reason with different strictness. Takers {1, 2} against {2}
        // already break extended free choice, because the sets differ, but asymmetric choice
        // breaks only when each set has a transition the other lacks.
        if (a.netClass == NetClass::ExtendedFreeChoice)
            EXPECT_NE(x, y);
        else
            EXPECT_TRUE((x & ~y) && (y & ~x));
        break;
    }
    case petri::ClassReasonKind::PlaceUncovered: {
        // C·x >= 0 with (C·x)[p] > 0: no P-invariant y >= 0 can weigh p.
        ASSERT_EQ(r.certificate.size(), std::size_t(d.PerCount));
        // For an invariant y >= 0, y·C = 0 makes y·(C·x) zero, yet with these signs it is at least
        // y[p]. So y[p] must be 0, whatever the signs in the certificate x.
        for (int q = 0; q < d.PosCount; ++q) {
            std::int64_t sum = 0;
            for (int u = 0; u < d.PerCount; ++u)
                sum += incidence(d, q, u) * r.certificate[std::size_t(u)];
            EXPECT_GE(sum, q == p ? 1 : 0) << "P" << q + 1;
        }
        break;
    }
    case petri::ClassReasonKind::TransitionUncovered: {
        // The mirror image, with one weight per place: y·C >= 0 and at least 1 at t. A T-invariant
        // x >= 0 has C·x = 0, so y·C·x is 0 and at least x[t], which forces x[t] to 0. The size is
        // asserted first because the loops index by it.
        ASSERT_EQ(r.certificate.size(), std::size_t(d.PosCount));
        for (int u = 0; u < d.PerCount; ++u) {
            std::int64_t sum = 0;
            for (int q = 0; q < d.PosCount; ++q)
                sum += r.certificate[std::size_t(q)] * incidence(d, q, u);
            EXPECT_GE(sum, u == t ? 1 : 0) << "transition " << u + 1;
        }
        break;
    }
    // A no must always carry a checkable reason. The switch has no default, so a new kind needs
    // its own case here or it would pass unchecked.
    case petri::ClassReasonKind::None:
    case petri::ClassReasonKind::Undecided:
        ADD_FAILURE() << "a no without a reason";
        break;
    }
}

// Of the classes, only conservative and consistent have their yes checked by a witness here; for
// the others the comparison with the definition has to do.
void expectWitness(const petri::NetDescription& d, const petri::ClassAnswer& a)
{
    if (a.netClass == NetClass::Conservative) {
        ASSERT_EQ(a.witness.size(), std::size_t(d.PosCount));
        // Every place needs a positive weight: a weight of 0 would still give an invariant but
        // leave that place out of the sum.
        for (std::int64_t y : a.witness)
            EXPECT_GE(y, 1);
        for (int t = 0; t < d.PerCount; ++t) {
            std::int64_t sum = 0;
            for (int p = 0; p < d.PosCount; ++p)
                sum += a.witness[std::size_t(p)] * incidence(d, p, t);
            EXPECT_EQ(sum, 0) << "transition " << t + 1;
        }
    }
    // Read as firing counts: each transition fires at least once, and together the firings change
    // no place, so C·x must be 0 in every row.
    if (a.netClass == NetClass::Consistent) {
        ASSERT_EQ(a.witness.size(), std::size_t(d.PerCount));
        for (std::int64_t x : a.witness)
            EXPECT_GE(x, 1);
        for (int p = 0; p < d.PosCount; ++p) {
            std::int64_t sum = 0;
            for (int t = 0; t < d.PerCount; ++t)
                sum += incidence(d, p, t) * a.witness[std::size_t(t)];
            EXPECT_EQ(sum, 0) << "P" << p + 1;
        }
    }
}

// Unlike an analysis fed with exploration facts, this one gets none, so the classes are decided
// without exploring any markings.
petri::StructureReport classify(const petri::NetDescription& d)
{
    petri::StructureOptions o;
    o.sets = false;
    return petri::analyseStructure(structureOf(d), d.Marks, true, o);
}

TEST(NetClasses, GeneratedNetsOfEachClassAgreeWithTheDefinitions)
{
    testing_support::SplitMix random(1989);
    std::map<NetClass, int> yes, no;
    for (int round = 0; round < 1200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        petri::NetDescription d;
        switch (round % 6) {
        case 0:
            d = stateMachineNet(random, 6, 6);
            break;
        case 1:
            d = markedGraphNet(random, 6, 6);
            break;
        case 2:
            d = freeChoiceNet(random, 7, 6);
            break;
        case 3:
            d = extendedFreeChoiceNet(random, 7, 6);
            break;
        // Takes two of the six rounds, 4 and 5, and only the latter passes true to the generator.
        default:
            d = sparseNet(random, 7, 6, round % 6 == 5);
            // About half of these nets get their positive weights cut to 1, so that ordinary nets
            // outside the generated classes turn up too. Negative weights stay as they are, so
            // inhibitor arcs survive.
            if (random.percent(50))
                for (auto* arcs : {&d.InArcs, &d.OutArcs})
                    for (int& v : *arcs)
                        v = v > 0 ? 1 : v;
            break;
        }
        const std::map<NetClass, bool> expected = byDefinition(d);
        // Each generator makes nets of its class.
        const NetClass generated[] = {NetClass::StateMachine, NetClass::MarkedGraph,
                                      NetClass::FreeChoice, NetClass::ExtendedFreeChoice};
        // The array has four entries, one per class generator; rounds 4 and 5 promise no class and
        // must not index it.
        if (round % 6 < 4) {
            EXPECT_TRUE(expected.at(generated[round % 6]));
        }
        const petri::StructureReport r = classify(d);
        ASSERT_EQ(r.classes.size(), std::size_t(petri::NetClassCount));
        for (const petri::ClassAnswer& a : r.classes) {
            SCOPED_TRACE("class " + std::to_string(int(a.netClass)));
            ASSERT_NE(a.holds, Verdict::Unknown);
            EXPECT_EQ(a.holds == Verdict::Yes, expected.at(a.netClass));
            // Agreeing with the definition is not enough: a no must name a real violation and a
            // yes must bring a valid witness where its class has one.
            if (a.holds == Verdict::No)
                expectTrueReason(d, a);
            else
                expectWitness(d, a);
            (a.holds == Verdict::Yes ? yes : no)[a.netClass]++;
        }
    }
    // Each class must be both met and missed at least 40 times in the 1200 rounds. The cast relies
    // on the enumerators running from 0 without gaps; a class that never came up reads as 0 and
    // fails.
    for (int c = 0; c < petri::NetClassCount; ++c) {
        EXPECT_GE(yes[NetClass(c)], 40) << "class " << c;
        EXPECT_GE(no[NetClass(c)], 40) << "class " << c;
    }
}

struct Wording
{
    const char* name;
    const char* description;
    NetClass netClass;
    const char* line; // the class's whole line in the text
};

class ClassReasonInWords : public testing::TestWithParam<Wording>
{};

TEST_P(ClassReasonInWords, NamesTheFirstViolation)
{
    const Wording& w = GetParam();
    const petri::NetDescription d = analysis_nets::read(w.description);
    const std::string text = petri::formatStructureText(classify(d));
    // The indent and both line breaks are part of the search, so the whole line must match; extra
    // words at its end would fail the test.
    EXPECT_NE(text.find(std::string("\n  ") + w.line + "\n"), std::string::npos) << text;
}

// Where several things break a class, the first is named. In the Drain row transition 2 empties P2
// for nothing and transition 1 takes from P1, which nobody refills; neither is in a T-invariant,
// and transition 1 is reported. SharedPlace and UnequalPostsets use one net to show two classes
// wording the same conflict differently. In CrossingPostsets the input rows 1,0 then 1,1 then 0,1
// give P1 the takers 1, 2 and P2 the takers 2, 3.
INSTANTIATE_TEST_SUITE_P(
    Classes, ClassReasonInWords,
    testing::Values(
        Wording{"Weight", "Pos 2,Per 1,In{1,0},Out{0,3},Marks{1,0}", NetClass::Ordinary,
                "Ординарная (веса всех дуг равны 1): нет — дуга из перехода 1 в P2 имеет вес 3"},
        Wording{"SelfLoop", "Pos 2,Per 2,In{1,0,0,1},Out{0,1,0,1},Marks{1,0}", NetClass::Pure,
                "Чистая (нет петель: ни одна позиция не бывает для перехода и входной, и "
                "выходной): нет — переход 2 и забирает из P2, и кладёт в неё"},
        Wording{"TwoInputs", "Pos 2,Per 1,In{1,1},Out{1,0},Marks{1,1}", NetClass::StateMachine,
                "Автоматная (у каждого перехода одна входная и одна выходная позиция): нет — "
                "переход 1 забирает из 2 позиций: P1, P2"},
        Wording{"NoGiver", "Pos 2,Per 1,In{1,0},Out{0,1},Marks{1,0}", NetClass::MarkedGraph,
                "Маркированный граф (у каждой позиции один входной и один выходной переход): "
                "нет — в P1 не кладёт ни один переход"},
        Wording{"SharedPlace", "Pos 2,Per 2,In{1,0,1,1},Out{0,1,1,0},Marks{1,1}",
                NetClass::FreeChoice,
                "Свободного выбора (позиция, из которой берут несколько переходов, — "
                "единственная входная для каждого из них): нет — из P1 забирают переходы 1, 2, "
                "но переход 2 забирает из P1, P2"},
        Wording{"UnequalPostsets", "Pos 2,Per 2,In{1,0,1,1},Out{0,1,1,0},Marks{1,1}",
                NetClass::ExtendedFreeChoice,
                "Расширенного свободного выбора (позиции с общим выходным переходом имеют одни "
                "и те же выходные переходы): нет — из P1 забирают переходы 1, 2, а из P2 — "
                "переход 2: общий переход есть, а наборы разные"},
        Wording{"CrossingPostsets", "Pos 2,Per 3,In{1,0,1,1,0,1},Out{0,1,1,0,1,0},Marks{1,1}",
                NetClass::AsymmetricChoice,
                "Несимметричного выбора (у позиций с общим выходным переходом набор выходных "
                "переходов одной содержит набор другой): нет — из P1 забирают переходы 1, 2, а "
                "из P2 — переходы 2, 3: общий переход есть, но ни один набор не содержит другой"},
        Wording{"Source", "Pos 2,Per 2,In{0,0,1,0},Out{1,0,0,1},Marks{0,0}", NetClass::Conservative,
                "Консервативная (сумма фишек с положительными весами постоянна): нет — P1 не "
                "входит ни в один P-инвариант"},
        Wording{"Drain", "Pos 2,Per 2,In{1,0,0,1},Out{0,1,0,0},Marks{1,0}", NetClass::Consistent,
                "Согласованная (есть T-инвариант, в который входят все переходы): нет — "
                "переход 1 не входит ни в один T-инвариант"}),
    [](const testing::TestParamInfo<Wording>& info) { return info.param.name; });

} // namespace
