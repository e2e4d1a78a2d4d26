// Boundedness when the exploration stops: the P-invariants decide what they
// weigh, the coverability tree the rest, within its node, time and memory
// limits; a stopped tree claims only its omegas. The tree against a plain
// textbook Karp-Miller tree (support/SimpleCoverability.h) on random nets,
// and the nets of the reports where it was slow or wrong.

#include "analysis_nets.h"
#include "support/SimpleCoverability.h"
#include "support/SimpleExplorer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cstdint>
#include <string>

namespace {

using namespace analysis_nets;
using petri::StopReason;

petri::NetReport analyse(const std::string& text, petri::AnalysisOptions options = {})
{
    const petri::NetDescription d = read(text);
    return petri::analyseNet(analysable(d), d.Marks, true, options);
}

petri::AnalysisOptions stopsAt(std::uint64_t markings)
{
    petri::AnalysisOptions options;
    options.stateLimit = markings;
    return options;
}

QJsonObject coverabilityJson(const petri::NetReport& report)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(petri::formatReportJson(report)))
        .object()["coverability"]
        .toObject();
}

// The same omegas and, for the other places, the same bounds as the textbook
// tree; and those bounds are the exploration's where it finishes.
TEST(AgainstTheTextbookTree, RandomNets)
{
    testing_support::SplitMix random(1721);
    int omegas = 0, bounded = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = randomNet(random, false);
        const testing_support::SimpleCover oracle = testing_support::coverSimply(d, 20000);
        if (oracle.capped)
            continue;
        const petri::CoverabilityReport c = petri::coverNet(analysable(d), d.Marks, {});
        ASSERT_TRUE(c.complete);
        ASSERT_EQ(c.unbounded, oracle.omega);
        for (std::size_t p = 0; p < oracle.omega.size(); ++p) {
            if (!oracle.omega[p]) {
                EXPECT_EQ(c.bounds[p], oracle.most[p]) << "place " << p + 1;
            }
        }
        const bool any = std::find(c.unbounded.begin(), c.unbounded.end(), 1) != c.unbounded.end();
        (any ? omegas : bounded) += 1;
        if (!any) {
            const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 5000);
            ASSERT_FALSE(g.capped || g.overflow);
            for (std::size_t p = 0; p < g.highest.size(); ++p)
                EXPECT_EQ(c.bounds[p], g.highest[p]);
        }
    }
    EXPECT_GT(omegas, 100);
    EXPECT_GT(bounded, 100);
}

// A count that passes 2^31 - 1 on its way to omega is omega; one that passes
// it in a bounded-looking place stops the tree, which then claims nothing.
TEST(Overflow, OmegaFirstThenUndecided)
{
    const petri::NetReport omega = analyse("Pos 1,Per 1,In{0},Out{3},Marks{2147483645}");
    EXPECT_EQ(omega.reachability.stop, StopReason::TokenOverflow);
    ASSERT_TRUE(omega.coverability.ran);
    EXPECT_TRUE(omega.coverability.complete);
    EXPECT_EQ(omega.coverability.unbounded, std::vector<char>{1});
    EXPECT_NE(petri::formatReportText(omega).find(
                  "  Сеть не ограничена. Неограниченные позиции (ω): P1\n"),
              std::string::npos);

    // Transition 1 turns the token of place 1 into ten in place 2, which then
    // pass the top; transition 2 turns one of place 2 back into one of place
    // 1, so every weighting of the places grows by one firing or the other.
    const petri::NetReport stopped =
        analyse("Pos 2,Per 2,In{1,0,0,1},Out{0,10,1,0},Marks{1,2147483640}");
    const petri::CoverabilityReport& c = stopped.coverability;
    EXPECT_FALSE(c.complete);
    EXPECT_EQ(c.stop, StopReason::TokenOverflow);
    EXPECT_EQ(c.unbounded, (std::vector<char>{0, 0}));
    const std::string text = petri::formatReportText(stopped);
    EXPECT_NE(text.find("  Ограниченность позиций: P1 — не определено (переполнение), P2 — не "
                        "определено (переполнение)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("ограничен:"), std::string::npos) << "nothing is claimed bounded";
    EXPECT_EQ(coverabilityJson(stopped)["boundedness"].toArray(),
              QJsonArray({"undecided", "undecided"}));
}

struct DecidedCase
{
    const char* name;
    std::string net;
    std::uint64_t stateLimit;
    std::vector<std::int64_t> bounds; // every place bounded
    std::vector<std::string> sums;    // the sums that never grow, as the report writes them
};

class Decided : public testing::TestWithParam<DecidedCase>
{};

// Long chains are not walked: a drain or a transfer is bounded by a sum of
// tokens that no firing raises, a P-invariant or not, before any tree.
TEST_P(Decided, AtOnceBySums)
{
    const DecidedCase& k = GetParam();
    const petri::NetReport report = analyse(k.net, stopsAt(k.stateLimit));
    ASSERT_FALSE(report.reachability.complete());
    const petri::CoverabilityReport& c = report.coverability;
    ASSERT_TRUE(c.ran);
    EXPECT_TRUE(c.complete);
    EXPECT_TRUE(c.byInvariants);
    EXPECT_EQ(c.nodes, 0u);
    EXPECT_EQ(c.unbounded, std::vector<char>(k.bounds.size(), 0));
    EXPECT_EQ(c.bounds, k.bounds);
    const std::string text = petri::formatReportText(report);
    for (const std::string& sum : k.sums)
        EXPECT_NE(text.find(sum), std::string::npos) << sum << "\n" << text;
    EXPECT_EQ(coverabilityJson(report)["boundedness"].toArray(),
              QJsonArray::fromStringList(QStringList(qsizetype(k.bounds.size()), "bounded")));
}

INSTANTIATE_TEST_SUITE_P(
    Nets, Decided,
    testing::Values(
        DecidedCase{"drain_from_the_top",
                    "Pos 1,Per 1,In{1},Out{0},Marks{2147483647}",
                    1000,
                    {2147483647},
                    {"которых не увеличивает ни одно срабатывание: P1 ≤ 2147483647\n"}},
        DecidedCase{"drain_of_300000",
                    "Pos 1,Per 1,In{1},Out{0},Marks{300000}",
                    1000,
                    {300000},
                    {"P1 ≤ 300000"}},
        DecidedCase{"transfer",
                    "Pos 2,Per 1,In{1,0},Out{0,1},Marks{300000,0}",
                    1000,
                    {300000, 300000},
                    {"(оценки сверху по P-инвариантам): P1 ≤ 300000, P2 ≤ 300000"}},
        // 2·P1 + P2 = 600000: P1 at most 300000, P2 at most 600000.
        DecidedCase{"doubling_transfer",
                    "Pos 2,Per 1,In{1,0},Out{0,2},Marks{300000,0}",
                    10,
                    {300000, 600000},
                    {}},
        // A transfer whose second place leaks: P1 + P2 only falls.
        DecidedCase{"leaking_transfer",
                    "Pos 2,Per 2,In{1,0,0,1},Out{0,1,0,0},Marks{300000,0}",
                    1000,
                    {300000, 300000},
                    {"  Суммы фишек, которых не увеличивает ни одно срабатывание: P1 + P2 ≤ "
                     "300000\n",
                     "(оценки сверху по P-инвариантам и этим суммам): P1 ≤ 300000, P2 ≤ 300000\n"}},
        // 22·P1 + 8·P2 + 3·P3 + 2·P4 + 2·P5 = 111 bounds the sample's places
        // by 111/22, 111/8, 111/3, 111/2 and 111/2.
        DecidedCase{"sample",
                    "Pos 5,Per 4,In{1,0,0,0,0,0,1,0,2,0,0,0,2,0,0,0,0,0,0,3},"
                    "Out{0,2,0,0,3,0,0,4,0,0,0,0,0,3,0,0,0,0,3,0},Marks{2,5,5,6,0}",
                    50,
                    {5, 13, 37, 55, 55},
                    {"P1 ≤ 5, P2 ≤ 13, P3 ≤ 37, P4 ≤ 55, P5 ≤ 55\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every sum the report names is one no firing raises, equals its constant in
// the start and is no invariant; no marking reached passes it.
TEST(Sums, NeverGrowOnRandomNets)
{
    testing_support::SplitMix random(1722);
    int named = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = randomNet(random);
        const petri::NetReport report = petri::analyseNet(analysable(d), d.Marks, true, stopsAt(3));
        const auto P = std::size_t(d.PosCount);
        for (const petri::Invariant& y : report.coverability.nonIncreasing) {
            ++named;
            std::int64_t atStart = 0;
            for (std::size_t p = 0; p < P; ++p)
                atStart += y.weights[p] * d.Marks[p];
            EXPECT_EQ(atStart, y.constant);
            bool falls = false;
            for (std::size_t t = 0; t < std::size_t(d.PerCount); ++t) {
                std::int64_t change = 0;
                for (std::size_t p = 0; p < P; ++p)
                    change += y.weights[p] * (std::max(d.OutArcs[t * P + p], 0) -
                                              std::max(d.InArcs[t * P + p], 0));
                EXPECT_LE(change, 0) << "transition " << t + 1;
                falls = falls || change < 0;
            }
            EXPECT_TRUE(falls) << "an invariant, listed as a sum";
            const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 500);
            for (const auto& m : g.markings) {
                std::int64_t sum = 0;
                for (std::size_t p = 0; p < P; ++p)
                    sum += y.weights[p] * m[p];
                EXPECT_LE(sum, y.constant);
            }
        }
        for (std::size_t p = 0; p < report.coverability.invariantBound.size(); ++p) {
            const std::int64_t b = report.coverability.invariantBound[p];
            if (b >= 0) {
                const testing_support::SimpleGraph g =
                    testing_support::exploreSimply(d, d.Marks, 500);
                EXPECT_LE(g.highest[p], b) << "place " << p + 1;
            }
        }
    }
    EXPECT_GT(named, 50);
}

// The tree on its own drops a successor that an ancestor covers: a drain
// ends at its first step instead of being walked to the bottom.
TEST(Tree, ADrainEndsAtItsFirstStep)
{
    for (const char* text :
         {"Pos 1,Per 1,In{1},Out{0},Marks{2147483647}", "Pos 1,Per 1,In{1},Out{0},Marks{300000}"}) {
        const petri::NetDescription d = read(text);
        const petri::CoverabilityReport c = petri::coverNet(analysable(d), d.Marks, {});
        EXPECT_TRUE(c.complete) << text;
        EXPECT_EQ(c.nodes, 1u) << text;
        EXPECT_EQ(c.bounds, std::vector<std::int64_t>{d.Marks[0]}) << text;
    }
}

// A count that may start below zero still has the bound the invariant gives:
// P1 + P2 = 3 with P2 from -2 gives P1 <= 5, and P2 <= 3 as P1 never goes
// below 0.
TEST(InvariantBounds, CountsBelowZero)
{
    const petri::NetDescription d{2, 2, {1, 0, 0, 1}, {0, 1, 1, 0}, {5, -2}};
    petri::AnalysisOptions options = stopsAt(1);
    const petri::NetReport report = petri::analyseNet(analysable(d), d.Marks, false, options);
    const petri::CoverabilityReport& c = report.coverability;
    EXPECT_TRUE(c.byInvariants);
    EXPECT_EQ(c.invariantBound, (std::vector<std::int64_t>{5, 3}));
    // The exploration reaches both: P2 holds 3 once P1 is empty.
    const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 100);
    EXPECT_EQ(g.highest, (std::vector<std::int32_t>{5, 3}));
}

// With inhibitor arcs no tree is built, but the invariants still bound what
// they weigh: inhibitor.dbr has P1 + P3 = 3 and P2 + P4 = 4.
TEST(InvariantBounds, WithInhibitorArcs)
{
    const petri::NetReport report = analyse(
        "Pos 4,Per 2,In{-1,1,0,-3,1,0,0,0},Out{0,0,0,1,0,0,1,0},Marks{3,4,0,0}", stopsAt(3));
    const petri::CoverabilityReport& c = report.coverability;
    EXPECT_TRUE(c.inhibitors);
    EXPECT_TRUE(c.byInvariants);
    EXPECT_EQ(c.invariantBound, (std::vector<std::int64_t>{3, 4, 3, 4}));
    EXPECT_NE(petri::formatReportText(report).find(
                  "об ограниченности судят граф достижимости и P-инварианты.\n"
                  "  Сеть ограничена (оценки сверху по P-инвариантам): P1 ≤ 3, P2 ≤ 4, P3 ≤ 3, "
                  "P4 ≤ 4\n"),
              std::string::npos);

    // Place 3 only collects: no invariant weighs it, and it stays undecided.
    const petri::NetReport partly =
        analyse("Pos 3,Per 2,In{1,0,-1,0,1,0},Out{0,1,1,1,0,0},Marks{2,0,0}", stopsAt(2));
    EXPECT_FALSE(partly.coverability.byInvariants);
    EXPECT_EQ(partly.coverability.invariantBound, (std::vector<std::int64_t>{2, 2, -1}));
    EXPECT_EQ(coverabilityJson(partly)["boundedness"].toArray(),
              QJsonArray({"bounded", "bounded", "undecided"}));
}

struct StopCase
{
    const char* name;
    std::uint64_t nodeLimit, milliseconds;
    StopReason stop;
    const char* undecided;
};

class Stopped : public testing::TestWithParam<StopCase>
{};

// Once every place has an omega the tree is done: nothing more can be
// learnt. This net (from a batch of random ones) ran to its node limit, 200000
// nodes, with all four places unbounded after its first dozen.
TEST(Tree, DoneWhenEveryPlaceIsOmega)
{
    const petri::NetDescription d = read(
        "Pos 4,Per 21,In{0,0,1,0,1,0,0,2,0,0,0,1,0,0,0,0,0,0,1,0,2,1,1,2,0,2,0,0,1,1,2,0,1,0,0,1,"
        "1,1,0,0,0,0,1,1,2,0,2,1,1,1,1,0,2,0,0,1,0,0,0,0,1,0,0,0,1,1,0,0,0,1,1,0,2,1,0,0,1,1,0,1,"
        "1,0,0,0},Out{0,0,2,2,2,0,1,2,0,1,1,0,0,0,0,0,1,0,1,0,2,0,2,2,0,0,0,1,1,0,0,2,0,1,1,1,0,"
        "0,0,0,1,1,1,0,0,2,1,1,1,1,1,2,0,2,1,2,2,0,0,0,0,0,1,1,1,0,1,1,0,2,2,0,1,1,1,2,0,2,0,1,2,"
        "0,2,2},Marks{3,0,3,3}");
    const petri::CoverabilityReport c = petri::coverNet(analysable(d), d.Marks, {});
    EXPECT_TRUE(c.complete);
    EXPECT_EQ(c.unbounded, std::vector<char>(4, 1));
    EXPECT_LT(c.nodes, 100u);
}

// Each limit of the tree stops it with its own reason, and every place
// without an omega or a bound of its own is left undecided for that reason.
// The net: analysis_nets::leakyRing, a tree of 11628 nodes.
TEST_P(Stopped, ClaimsOnlyWhatItProved)
{
    const StopCase& k = GetParam();
    petri::AnalysisOptions options = stopsAt(10);
    options.coverabilityNodeLimit = k.nodeLimit;
    options.coverabilityMilliseconds = k.milliseconds;
    const petri::NetReport report = analyse(leakyRing(6, 14), options);
    const petri::CoverabilityReport& c = report.coverability;
    EXPECT_FALSE(c.complete);
    EXPECT_EQ(c.stop, k.stop);
    EXPECT_EQ(c.unbounded, std::vector<char>(7, 0));
    const std::string text = petri::formatReportText(report);
    // The generator's empty switch is kept as it is: an invariant bounds it.
    EXPECT_NE(text.find(std::string("P6 — ") + k.undecided + ", P7 ≤ 0 (оценка сверху)\n"),
              std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(Limits, Stopped,
                         testing::Values(StopCase{"nodes", 10, 20000, StopReason::StateLimit,
                                                  "не определено (предел вершин)"},
                                         // No time at all: the first look at the clock stops it.
                                         StopCase{"time", 1000000, 0, StopReason::TimeLimit,
                                                  "не определено (истекло время)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Stopped, TimeLimitIsNamedAndAGenerousOneFinishes)
{
    petri::AnalysisOptions options = stopsAt(10);
    options.coverabilityMilliseconds = 0;
    const std::string text = petri::formatReportText(analyse(leakyRing(6, 14), options));
    EXPECT_NE(text.find("  Построение остановлено: истекло отведённое время (0 с).\n"),
              std::string::npos);
    const petri::NetReport whole = analyse(leakyRing(6, 14), stopsAt(10));
    EXPECT_TRUE(whole.coverability.complete);
    EXPECT_EQ(whole.coverability.bounds, (std::vector<std::int64_t>{14, 14, 14, 14, 14, 14, 0}));
}

// A cancel in the tree stops it and the analysis, with progress on the way.
TEST(Stopped, CancelWithProgress)
{
    std::atomic<bool> cancel{false};
    int progress = 0;
    petri::AnalysisOptions options = stopsAt(10);
    options.cancel = &cancel;
    options.progress = [&](const petri::AnalysisProgress& p) {
        if (p.phase == petri::AnalysisPhase::Coverability) {
            ++progress;
            cancel = true;
        }
    };
    const petri::NetReport report = analyse(leakyRing(6, 14), options);
    EXPECT_GE(progress, 1);
    EXPECT_EQ(report.coverability.stop, StopReason::Cancelled);
    EXPECT_TRUE(report.cancelled());
    EXPECT_NE(petri::formatReportText(report).find("P1 — не определено (прервано)"),
              std::string::npos);
}

} // namespace
