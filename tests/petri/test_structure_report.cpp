// The worked nets of the help page, worked out by hand: their classes,
// minimal siphons and traps and linear certificates; the whole text for the
// mutual exclusion example; the wording of limits; and the JSON read back
// by Qt's own parser.

#include "structure_nets.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

namespace {

using namespace structure_nets;
using petri::NetClass;
using petri::Verdict;
using Sets = std::vector<std::vector<std::int32_t>>;

petri::StructureReport structureOf(const std::string& example, std::uint64_t states = 100'000)
{
    const petri::NetDescription d = analysis_nets::example(example);
    const petri::AnalysisNet net = analysis_nets::analysable(d);
    petri::AnalysisOptions options;
    options.stateLimit = states;
    const petri::ExplorationFacts facts =
        petri::factsFromReachability(petri::exploreNet(net, d.Marks, options));
    return petri::analyseStructure(petri::fromAnalysisNet(net), d.Marks, true, {}, &facts);
}

Sets placesOf(const petri::SetEnumeration& e)
{
    Sets s;
    for (const petri::PlaceSet& set : e.sets)
        s.push_back(set.places);
    return s;
}

std::string verdicts(const petri::StructureReport& r)
{
    std::string s;
    for (const petri::ClassAnswer& a : r.classes)
        s += a.holds == Verdict::Yes ? '+' : a.holds == Verdict::No ? '-' : '?';
    return s;
}

struct Worked
{
    const char* name;
    const char* file;
    // Ordinary, pure, state machine, marked graph, free choice, extended,
    // asymmetric, conservative, consistent.
    const char* classes;
    Sets siphons, traps;
    petri::SiphonTrapStatus siphonTrap;
    Verdict bounded;
    std::vector<std::int64_t> certificate; // y when bounded, x when not
};

class HelpPageNets : public testing::TestWithParam<Worked>
{};

TEST_P(HelpPageNets, WorkedByHand)
{
    const Worked& w = GetParam();
    const petri::StructureReport r = structureOf(w.file, 20'000);
    EXPECT_EQ(verdicts(r), w.classes);
    EXPECT_EQ(placesOf(r.siphons), w.siphons);
    EXPECT_EQ(placesOf(r.traps), w.traps);
    EXPECT_EQ(r.siphonTrap.status, w.siphonTrap);
    EXPECT_EQ(r.boundedness.bounded, w.bounded);
    EXPECT_EQ(w.bounded == Verdict::Yes ? r.boundedness.y : r.boundedness.x, w.certificate);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, HelpPageNets,
    testing::Values(
        // Weights 2 and 3; P1 only empties, so it is a siphon with no trap. The
        // least weights with y·C <= 0 are (11, 4, 1.5, 1, 1): doubled, the invariant.
        Worked{"Sample",
               "sample.dbr",
               "-+-----+-",
               Sets{{0}},
               Sets{{2, 3}},
               petri::SiphonTrapStatus::Fails,
               Verdict::Yes,
               {22, 8, 3, 2, 2}},
        Worked{"Mutex",
               "mutex.dbr",
               "++----+++",
               Sets{{0, 1}, {3, 4}, {1, 2, 4}},
               Sets{{0, 1}, {3, 4}, {1, 2, 4}},
               petri::SiphonTrapStatus::Holds,
               Verdict::Yes,
               {1, 2, 1, 1, 2}},
        // The parts run out: P1 is a siphon without a trap, and the net is free choice.
        Worked{"Producer",
               "producer.dbr",
               "++--++++-",
               Sets{{0}, {1, 2}, {3, 4}},
               Sets{{5}, {1, 2}, {3, 4}},
               petri::SiphonTrapStatus::Fails,
               Verdict::Yes,
               {1, 2, 1, 1, 2, 1}},
        // Every finished job adds a token to P7: unbounded by x = transitions 1 and 3.
        Worked{"Deadlock",
               "deadlock.dbr",
               "+-----+--",
               Sets{{0, 1}, {0, 3}, {1, 5}, {2, 3}, {4, 5}},
               Sets{{6}, {0, 3}, {1, 5}, {2, 3}, {4, 5}},
               petri::SiphonTrapStatus::Fails,
               Verdict::No,
               {1, 0, 1, 0}},
        // Transition 1 has no input: no place can be in a siphon.
        Worked{"Endless",
               "endless.dbr",
               "-+-------",
               Sets{},
               Sets{{2}},
               petri::SiphonTrapStatus::Holds,
               Verdict::No,
               {1, 0, 0}},
        // The ordinary arcs alone make a state machine; P1 and P2 never refill.
        Worked{"Inhibitor",
               "inhibitor.dbr",
               "+++-++++-",
               Sets{{0}, {1}},
               Sets{{2}, {3}},
               petri::SiphonTrapStatus::Fails,
               Verdict::Yes,
               {1, 1, 1, 1}}),
    [](const testing::TestParamInfo<Worked>& info) { return info.param.name; });

TEST(StructureText, MutexWorkedByHand)
{
    const std::string expected = R"(Структура сети: 5 позиций, 4 перехода
Начальная разметка (из описания): (1, 0, 1, 1, 0)

Матрицы (строки — позиции, столбцы — переходы)
  Pre — сколько фишек переход забирает из позиции:
       1 2 3 4
    P1 1 0 0 0
    P2 0 1 0 0
    P3 1 0 1 0
    P4 0 0 1 0
    P5 0 0 0 1
  Post — сколько фишек переход кладёт в позицию:
       1 2 3 4
    P1 0 1 0 0
    P2 1 0 0 0
    P3 0 1 0 1
    P4 0 0 0 1
    P5 0 0 1 0
  C = Post − Pre — как срабатывание перехода меняет разметку:
        1  2  3  4
    P1 -1  1  0  0
    P2  1 -1  0  0
    P3 -1  1 -1  1
    P4  0  0 -1  1
    P5  0  0  1 -1
  Ингибиторных дуг нет.

Классы сети
  Ординарная (веса всех дуг равны 1): да
  Чистая (нет петель: ни одна позиция не бывает для перехода и входной, и выходной): да
  Автоматная (у каждого перехода одна входная и одна выходная позиция): нет — переход 1 забирает из 2 позиций: P1, P3
  Маркированный граф (у каждой позиции один входной и один выходной переход): нет — в P3 кладут 2 перехода: 2, 4
  Свободного выбора (позиция, из которой берут несколько переходов, — единственная входная для каждого из них): нет — из P3 забирают переходы 1, 3, но переход 1 забирает из P1, P3
  Расширенного свободного выбора (позиции с общим выходным переходом имеют одни и те же выходные переходы): нет — из P1 забирает переход 1, а из P3 — переходы 1, 3: общий переход есть, а наборы разные
  Несимметричного выбора (у позиций с общим выходным переходом набор выходных переходов одной содержит набор другой): да
  Консервативная (сумма фишек с положительными весами постоянна): да — P1 + 2·P2 + P3 + P4 + 2·P5 не меняется при срабатываниях
  Согласованная (есть T-инвариант, в который входят все переходы): да — x = (1, 1, 1, 1): C·x = 0

Минимальные сифоны (в пустой сифон фишки больше не попадут: всякий переход, который кладёт в него, из него же и забирает)
  Всего: 3.
    1) {P1, P2} — с фишками; содержит ловушку с фишками {P1, P2}
    2) {P4, P5} — с фишками; содержит ловушку с фишками {P4, P5}
    3) {P2, P3, P5} — с фишками; содержит ловушку с фишками {P2, P3, P5}

Минимальные ловушки (ловушка с фишками их не теряет: всякий переход, который забирает из неё, в неё же и кладёт)
  Всего: 3.
    1) {P1, P2} — с фишками
    2) {P4, P5} — с фишками
    3) {P2, P3, P5} — с фишками

Сифоны и ловушки вместе
  Каждый сифон, из которого забирает какой-нибудь переход, содержит ловушку с фишками: такой сифон никогда не опустеет.
  Сеть несимметричного выбора без ингибиторных дуг: этого достаточно, чтобы она была жива.
  Сеть ординарна и без ингибиторных дуг, поэтому тупиков в ней нет: в тупике пустые входные позиции переходов составили бы пустой сифон.

Структурная ограниченность (есть ли y > 0, при котором y·C ≤ 0)
  Да: y = (1, 2, 1, 1, 2), y·C = (0, 0, 0, 0). Сумма y·M не растёт, поэтому сеть ограничена при любой начальной разметке.
  При этой разметке: P1 ≤ 3, P2 ≤ 1, P3 ≤ 3, P4 ≤ 3, P5 ≤ 1

Уравнение состояния M = M0 + C·x (x ≥ 0 — целые числа срабатываний)
  Разметка M достижима, только если уравнение решается. Может ли открыться каждый переход:
    Переход 1: уравнение не мешает: x = 0 (открыт в начальной разметке).
    Переход 2: уравнение не мешает: x = (1, 0, 0, 0).
    Переход 3: уравнение не мешает: x = 0 (открыт в начальной разметке).
    Переход 4: уравнение не мешает: x = (0, 0, 1, 0).

Структура и поведение (по графу достижимости)
  Тупиков нет.
  Мёртвых переходов нет.
)";
    EXPECT_EQ(petri::formatStructureText(structureOf("mutex.dbr")), expected);
}

// The sample's one deadlock: P1 emptied first, and with it the places fed
// only by transition 1; transition 3 waits for a second token in P3.
TEST(StructureText, SampleDeadlockExplained)
{
    const std::string text = petri::formatStructureText(structureOf("sample.dbr"));
    const std::string expected =
        "  Тупиков найдено: 1.\n"
        "    Тупик (0, 0, 1, 54, 0): в тупике пуст сифон {P1}: ни один переход, берущий из "
        "него, больше не откроется.\n"
        "      Вместе с другими пустыми позициями это сифон {P1, P2, P5}: переходы 1, 2, 4 "
        "больше не откроются.\n"
        "      Переход 3 закрыт иначе: в P3 1 фишка, а нужно 2.\n"
        "  Мёртвых переходов нет.\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find("  Сифон {P1} не содержит ловушки с фишками: он может опустеть, и тогда "
                        "переход 1 больше не откроется.\n"),
              std::string::npos);
}

// Two dead transitions, each for its own reason: P3 never holds a token
// (an empty siphon), and P1 + P2 stays 1 while transition 3 needs 2 in P1.
TEST(StructureText, DeadTransitionsExplained)
{
    const petri::NetDescription d = analysis_nets::read(
        "Pos 3,Per 4,In{1,0,0, 0,0,1, 2,0,0, 0,1,0},Out{0,1,0, 0,0,1, 0,2,0, 1,0,0},"
        "Marks{1,0,0}");
    const petri::AnalysisNet net = analysis_nets::analysable(d);
    const petri::ExplorationFacts facts =
        petri::factsFromReachability(petri::exploreNet(net, d.Marks, petri::AnalysisOptions{}));
    const std::string text = petri::formatStructureText(
        petri::analyseStructure(petri::fromAnalysisNet(net), d.Marks, true, {}, &facts));
    const std::string expected =
        "  Мёртвые переходы (не открываются ни в одной достижимой разметке):\n"
        "    Переход 2: сифон {P3} пуст с самого начала, а переход из него забирает.\n"
        "    Переход 3: P-инвариант P1 + P2 всегда равен 1, а чтобы переход открылся, нужно не "
        "меньше 2.\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find("    Переход 3: не откроется никогда: y = (1, 1, 0), y·C ≤ 0, так что y·M "
                        "не больше y·M0 = 1, а для перехода нужно y·M ≥ 2.\n"),
              std::string::npos)
        << text;
}

TEST(StructureText, SaysWhatALimitLeft)
{
    petri::StructureOptions options;
    options.setLimit = 3;
    options.linearPrograms = false;
    const petri::NetDescription ring = choiceRing(3);
    std::string text = petri::formatStructureText(
        petri::analyseStructure(structure_nets::structureOf(ring), ring.Marks, true, options));
    EXPECT_NE(text.find("  Перечисление остановлено: их больше предела (3); ниже первые 3.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Не решено, содержит ли каждый сифон ловушку с фишками: перечислены не "
                        "все сифоны.\n"),
              std::string::npos);

    std::atomic<bool> cancel{true};
    options.cancel = &cancel;
    text = petri::formatStructureText(
        petri::analyseStructure(structure_nets::structureOf(ring), ring.Marks, true, options));
    EXPECT_NE(text.find("\nРасчёт прерван: ниже то, что успели найти.\n"), std::string::npos);
    EXPECT_EQ(text.find("Минимальные сифоны"), std::string::npos);
}

TEST(StructureJson, ReadsBackAsTheReport)
{
    const petri::StructureReport report = structureOf("deadlock.dbr", 2'000);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromStdString(petri::formatStructureJson(report)), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o["places"].toInt(), 7);
    EXPECT_EQ(o["start"].toArray(), QJsonArray({1, 1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(o["pre"].toArray()[0].toArray(), QJsonArray({1, 1, 1}));
    // 16 place-transition pairs with arcs, less the loops of transitions 3 and 4.
    EXPECT_EQ(o["incidence"].toArray().size(), 14);
    const QJsonArray classes = o["classes"].toArray();
    ASSERT_EQ(classes.size(), petri::NetClassCount);
    const QJsonObject pure = classes[1].toObject();
    EXPECT_EQ(pure["class"].toString(), "pure");
    EXPECT_EQ(pure["holds"].toString(), "no");
    EXPECT_EQ(pure["reason"].toObject()["kind"].toString(), "self-loop");
    EXPECT_EQ(pure["reason"].toObject()["place"].toInt(), 2);
    EXPECT_EQ(pure["reason"].toObject()["transition"].toInt(), 3);
    const QJsonObject conservative = classes[7].toObject();
    EXPECT_EQ(conservative["reason"].toObject()["place"].toInt(), 7);
    const QJsonArray siphons = o["siphons"].toObject()["sets"].toArray();
    ASSERT_EQ(siphons.size(), 5);
    EXPECT_EQ(siphons[0].toObject()["places"].toArray(), QJsonArray({1, 2}));
    EXPECT_EQ(siphons[0].toObject()["markedTrap"].toArray(), QJsonArray());
    EXPECT_EQ(siphons[1].toObject()["markedTrap"].toArray(), QJsonArray({1, 4}));
    EXPECT_EQ(o["siphonTrap"].toObject()["failingSiphon"].toInt(), 1);
    const QJsonObject bounded = o["boundedness"].toObject();
    EXPECT_EQ(bounded["bounded"].toString(), "no");
    EXPECT_EQ(bounded["Cx"].toArray(), QJsonArray({0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(o["stateEquation"].toObject()["transitions"].toArray().size(), 4);
    const QJsonObject behaviour = o["behaviour"].toObject();
    EXPECT_FALSE(behaviour["deadKnown"].toBool());
    const QJsonObject first = behaviour["deadlocks"].toArray()[0].toObject();
    EXPECT_EQ(first["emptySiphons"].toArray(), QJsonArray({1}));
    EXPECT_EQ(first["siphonBlocked"].toArray(), QJsonArray({1, 2, 3, 4}));
}

} // namespace
