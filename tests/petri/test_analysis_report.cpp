// The report's two spellings: the Russian text written out by hand for a
// worked example, and the JSON read back by Qt's own parser.

#include "analysis_nets.h"
#include "support/ReportText.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using testing_support::withoutStorage;

using namespace analysis_nets;

// The marking analysed is the description's own Marks, so each net explored here starts from the
// counts written in its file or text.
petri::NetReport analyse(const petri::NetDescription& d, petri::AnalysisOptions options = {})
{
    return petri::analyseNet(analysable(d), d.Marks, true, options);
}

// The three markings follow from the invariants. P2 + P3 + P5 = 1 puts the token in one of three
// places, and P1 + P2 = 1 with P4 + P5 = 1 then fix the rest: (1, 0, 1, 1, 0), (0, 1, 0, 1, 0) and
// (1, 0, 0, 0, 1). Four live transitions over four arcs means one arc for each.
TEST(ReportText, MutexWorkedByHand)
{
    // The raw string starts right after its parenthesis and ends with a line break, and the
    // comparison is exact, so any change of wording, spacing or order in the report must be made
    // here too.
    const std::string expected = R"(Сеть: 5 позиций, 4 перехода
Начальная разметка (из описания): (1, 0, 1, 1, 0)

Граф достижимости
  Построен полностью.
  Достижимых разметок: 3
  Дуг (срабатываний): 4
  Тупиков: 0
  Границы позиций: P1 ≤ 1, P2 ≤ 1, P3 ≤ 1, P4 ≤ 1, P5 ≤ 1
  Сеть безопасна: ни в одной позиции не бывает больше одной фишки.
  Мёртвые переходы (не открыты ни в одной разметке): нет
  Живые переходы (могут сработать снова из любой достижимой разметки): 1, 2, 3, 4
  Компонент сильной связности: 1, из них заключительных: 1
  Сеть обратима: начальная разметка достижима из любой достижимой.
  Домашних разметок (достижимых из любой): 3, например (1, 0, 1, 1, 0)

P-инварианты (минимальные неотрицательные)
  P1 + P2 = 1 в каждой достижимой разметке
  P2 + P3 + P5 = 1 в каждой достижимой разметке
  P4 + P5 = 1 в каждой достижимой разметке
  Сеть покрыта P-инвариантами, поэтому она ограничена.

T-инварианты (минимальные неотрицательные)
  T1 + T2
  T3 + T4
  (Tn — переход n; столько срабатываний каждого перехода возвращают сеть в ту же разметку.)
)";
    // The storage line depends on the run, its peak and thread count above all, so it is taken out
    // before the comparison.
    EXPECT_EQ(withoutStorage(petri::formatReportText(analyse(example("mutex.dbr")))), expected);
}

// The storage line's peak is the whole process's where the system told it,
// else the exploration's own count; the rest of the line is the table's.
TEST(ReportText, StoragePeakIsTheProcesssWhenKnown)
{
    // The analysis supplies a complete report; the storage figures are then overwritten, because
    // measured ones could not be written down in advance.
    petri::NetReport report = analyse(example("mutex.dbr"));
    report.reachability.bytesPerMarking = 3;
    report.reachability.peakBytes = 1 << 20;
    report.reachability.threads = 2;
    const struct
    {
        // 0 stands for a peak the system did not tell, and the line falls back on the
        // exploration's 1 << 20 bytes, 1.0 МиБ. The other row's 5 << 19 is 2621440 bytes, 2.5 МиБ.
        std::uint64_t process;
        const char* line;
    } rows[] = {
        {std::uint64_t(5) << 19,
         "  Хранение: 3 байта на разметку, пик памяти 2.5 МиБ, потоков: 2\n"},
        {0, "  Хранение: 3 байта на разметку, пик памяти 1.0 МиБ, потоков: 2\n"},
    };
    for (const auto& row : rows) {
        report.processPeakBytes = row.process;
        const std::string text = petri::formatReportText(report);
        EXPECT_NE(text.find(row.line), std::string::npos) << text;
    }
}

TEST(ReportText, WhatALimitLeavesAndWhatOmegaSays)
{
    petri::AnalysisOptions options;
    options.stateLimit = 2000;
    const std::string text = petri::formatReportText(analyse(example("deadlock.dbr"), options));
    // The deadlock's line is matched in two pieces, before and after its firings, so the test does
    // not fix which shortest sequence is found, only that it has two firings.
    for (const char* line :
         {"  Построение остановлено: достигнут предел числа разметок (2000).\n",
          "    1) (0, 0, 0, 1, 0, 1, 0) — после срабатываний переходов ",
          "(кратчайшая последовательность, 2 срабатывания)\n",
          "(каждый найденный тупик — настоящий)\n", "(нижние оценки границ): P1 ≥ 1,",
          "  Сеть не ограничена. Неограниченные позиции (ω): P7\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Liveness is a statement about every reachable marking, so an exploration that stopped early
    // cannot make it.
    EXPECT_EQ(text.find("Живые переходы"), std::string::npos);

    const std::string inhibitor = petri::formatReportText(analyse(example("inhibitor.dbr")));
    EXPECT_EQ(inhibitor.find("Граф покрытия"), std::string::npos); // complete: not needed
    // Three markings are too few for this net, so the same analysis now stops early and has to say
    // what inhibitor arcs mean for it. Coverability rests on extra tokens never closing a
    // transition, which such arcs break.
    options.stateLimit = 3;
    const std::string stopped = petri::formatReportText(analyse(example("inhibitor.dbr"), options));
    EXPECT_NE(stopped.find("  В сети есть ингибиторные дуги"), std::string::npos);

    const std::string weighted = petri::formatReportText(
        analyse(read("Pos 3,Per 2,In{2,-5,0,0,-1,1},Out{0,0,1,2,0,0},Marks{3,4,2}")));
    // The first transition turns 2 tokens of P1 into 1 of P3 and the second turns them back, so P1
    // + 2·P3 keeps its initial 3 + 2·2 = 7.
    EXPECT_NE(weighted.find("  P1 + 2·P3 = 7 в каждой достижимой разметке\n"), std::string::npos);
    // The entries -5 and -1 only test P2 and move nothing, so it keeps its 4 tokens.
    EXPECT_NE(weighted.find("  P2 = 4 в каждой достижимой разметке\n"), std::string::npos);
}

TEST(ReportJson, ReadsBackAsTheReport)
{
    const petri::NetDescription d = example("producer.dbr");
    const petri::NetReport report = analyse(d);
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(petri::formatReportJson(report)), &error);
    // Stops the test here, since lookups in an unparsed document would only give defaults such as
    // 0 and false.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o["places"].toInt(), 6);
    const QJsonObject r = o["reachability"].toObject();
    EXPECT_EQ(r["stop"].toString(), "complete");
    EXPECT_EQ(r["markings"].toInteger(), 33);
    EXPECT_EQ(r["arcs"].toInteger(), 46);
    EXPECT_EQ(r["deadlocks"].toInteger(), 1);
    const QJsonObject first = r["deadlockExamples"].toArray()[0].toObject();
    EXPECT_EQ(first["marking"].toArray(), QJsonArray({0, 0, 2, 1, 0, 6}));
    EXPECT_EQ(first["firings"].toArray().size(), 18);
    // Nothing can fire in the reachable deadlock, so no transition is live and the initial marking
    // cannot be reached again from there.
    EXPECT_EQ(r["live"].toArray(), QJsonArray({false, false, false}));
    EXPECT_EQ(r["reversible"].toBool(), false);
    const QJsonObject inv = o["invariants"].toObject();
    EXPECT_EQ(inv["coveredByP"].toBool(), true);
    // The sizes must agree before the loop, which uses the JSON's index on the report's own
    // vector.
    ASSERT_EQ(inv["p"].toArray().size(), qsizetype(report.invariants.p.size()));
    for (qsizetype i = 0; i < inv["p"].toArray().size(); ++i) {
        const QJsonObject y = inv["p"].toArray()[i].toObject();
        EXPECT_EQ(y["constant"].toInteger(), report.invariants.p[std::size_t(i)].constant);
        // One weight for each of the six places, zeros included.
        EXPECT_EQ(y["weights"].toArray().size(), 6);
    }
    EXPECT_FALSE(o.contains("coverability")); // complete: the tree was not needed
}

} // namespace

namespace {

// A report whose one deadlock is reached after `length` firings of
// transitions 1, 2, …, 7, 1, 2, … in turn.
petri::NetReport oneLongSequence(std::size_t length)
{
    petri::NetReport report;
    report.places = report.transitions = 7;
    report.reachability.ran = true;
    report.reachability.deadlocks = 1;
    petri::Deadlock deadlock;
    deadlock.marking = {0};
    for (std::size_t k = 0; k < length; ++k)
        deadlock.firings.push_back(std::int32_t(k % 7 + 1));
    report.reachability.deadlockExamples.push_back(deadlock);
    return report;
}

std::string firingsOf(const std::string& text)
{
    const std::string head = "после срабатываний переходов ";
    const std::size_t from = text.find(head);
    // If the opening phrase is missing, this search starts at npos and finds nothing either; both
    // results are checked before the subtraction below.
    const std::size_t to = text.find(" (кратчайшая", from);
    if (from == std::string::npos || to == std::string::npos)
        return "(no sequence)";
    return text.substr(from + head.size(), to - from - head.size());
}

struct ShortenedCase
{
    const char* name;
    // The number of firings in the sequence, and the limit handed to formatReportText.
    std::size_t length, longest;
    std::string firings; // "" : every one of them, written out here
};

class ReportTextSequences : public testing::TestWithParam<ShortenedCase>
{};

TEST_P(ReportTextSequences, LongOnesKeepTheirEndsAndSayHowManyLieBetween)
{
    const ShortenedCase& c = GetParam();
    const petri::NetReport report = oneLongSequence(c.length);
    std::string whole;
    for (std::size_t k = 0; k < c.length; ++k)
        whole += (k ? ", " : "") + std::to_string(k % 7 + 1);
    const std::string text = petri::formatReportText(report, c.longest);
    EXPECT_EQ(firingsOf(text), c.firings.empty() ? whole : c.firings);
    // The count in brackets stays that of the whole sequence even when the middle is left out.
    EXPECT_NE(text.find("(кратчайшая последовательность, " + std::to_string(c.length)),
              std::string::npos);
    // Saving and the command-line tool write the whole sequence.
    EXPECT_EQ(firingsOf(petri::formatReportText(report)), whole);
}

// Five firings are kept at each end: 101 leaves out 91, and the last five, k = 96 to 100, give 6,
// 7, 1, 2, 3. A sequence exactly as long as the limit is written whole. The lengths also bring out
// the three Russian plural forms, after 91, 992 and 8 999 990, and the grouping of digits.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ReportTextSequences,
    testing::Values(
        ShortenedCase{"AtTheLimit", 100, 100, ""},
        ShortenedCase{"OneOver", 101, 100, "1, 2, 3, 4, 5, … 91 срабатывание …, 6, 7, 1, 2, 3"},
        ShortenedCase{"Thousand", 1002, 100, "1, 2, 3, 4, 5, … 992 срабатывания …, 4, 5, 6, 7, 1"},
        ShortenedCase{"Millions", 9000000, 100,
                      "1, 2, 3, 4, 5, … 8 999 990 срабатываний …, 5, 6, 7, 1, 2"},
        // Never fewer than the ten firings it would keep.
        ShortenedCase{"TinyLimit", 10, 0, ""},
        ShortenedCase{"TinyLimitOver", 12, 0, "1, 2, 3, 4, 5, … 2 срабатывания …, 1, 2, 3, 4, 5"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
