// A report of an exploration cut short speaks only of the markings it
// counts: its bounds are those of the stored markings and its open
// transitions are open in one of them. The oracle is the lister of small
// graphs, which finds the markings in the same breadth-first order with a
// map of plain vectors, and the panel's model for the open test.

#include "analysis_nets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace analysis_nets;
using petri::StopReason;
using Marking = std::vector<std::int32_t>;

struct Seen
{
    Marking lowest, highest;
    std::vector<char> open;
};

// Bounds over the first n markings, and the transitions open in them.
Seen firstMarkings(const petri::NetDescription& d, std::size_t n)
{
    const petri::ReachabilityGraph g = petri::listReachabilityGraph(analysable(d), d.Marks, n);
    Seen s{d.Marks, d.Marks, std::vector<char>(std::size_t(d.PerCount), 0)};
    petri::DmManager model(d);
    for (std::size_t i = 0; i < std::min(n, g.markings.size()); ++i) {
        const Marking& m = g.markings[i];
        for (std::size_t p = 0; p < m.size(); ++p) {
            s.lowest[p] = std::min(s.lowest[p], m[p]);
            s.highest[p] = std::max(s.highest[p], m[p]);
            model.Poses[p].Tokens = m[p];
        }
        for (int t = 0; t < model.PerCount; ++t)
            s.open[std::size_t(t)] = char(s.open[std::size_t(t)] || model.IsOpen(t));
    }
    return s;
}

void expectOnlyTheStoredMarkings(const petri::NetDescription& d, std::uint64_t stateLimit)
{
    petri::AnalysisOptions options;
    options.stateLimit = stateLimit;
    const petri::ReachabilityReport r = petri::exploreNet(analysable(d), d.Marks, options);
    ASSERT_FALSE(r.complete());
    const Seen stored = firstMarkings(d, r.markings);
    EXPECT_EQ(r.highest, stored.highest);
    EXPECT_EQ(r.lowest, stored.lowest);
    // Open in a stored marking, and at least in every explored one.
    const Seen explored = firstMarkings(d, r.explored);
    for (std::size_t t = 0; t < r.enabledSomewhere.size(); ++t) {
        EXPECT_LE(r.enabledSomewhere[t], stored.open[t]) << "transition " << t + 1;
        EXPECT_GE(r.enabledSomewhere[t], explored.open[t]) << "transition " << t + 1;
    }
}

struct PartialCase
{
    const char* name;
    std::string net;
    std::uint64_t stateLimit;
};

class Partial : public testing::TestWithParam<PartialCase>
{};

TEST_P(Partial, BoundsOfTheStoredMarkingsOnly)
{
    expectOnlyTheStoredMarkings(read(GetParam().net), GetParam().stateLimit);
}

const std::string sample = "Pos 5,Per 4,In{1,0,0,0,0,0,1,0,2,0,0,0,2,0,0,0,0,0,0,3},"
                           "Out{0,2,0,0,3,0,0,4,0,0,0,0,0,3,0,0,0,0,3,0},Marks{2,5,5,6,0}";

INSTANTIATE_TEST_SUITE_P(
    Limits, Partial,
    testing::Values(PartialCase{"sample_one", sample, 1}, PartialCase{"sample_two", sample, 2},
                    PartialCase{"sample_mid_group", sample, 13},
                    PartialCase{"sample_fifty", sample, 50},
                    PartialCase{"ring_of_five", ring(5, 10), 300},
                    // The firing that would overflow is never stored.
                    PartialCase{"overflow",
                                "Pos 2,Per 2,In{1,0,0,0},Out{1,0,0,7},Marks{1,2147483634}",
                                10'000'000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Partial, RandomNetsAndLimits)
{
    testing_support::SplitMix random(1714);
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = randomNet(random);
        const petri::ReachabilityGraph whole =
            petri::listReachabilityGraph(analysable(d), d.Marks, 2000);
        if (whole.markings.size() < 4)
            continue;
        expectOnlyTheStoredMarkings(
            d, std::uint64_t(random.between(1, int(whole.markings.size()) - 1)));
        ++compared;
    }
    EXPECT_GT(compared, 150);
}

// The sample stopped after its first marking: P2 holds 5 there, and the 7 of
// its successor is not claimed; the text says whose numbers these are.
TEST(Partial, SampleStoppedAtOnceSaysSo)
{
    petri::AnalysisOptions options;
    options.stateLimit = 1;
    const petri::NetDescription d = read(sample);
    const std::string text =
        petri::formatReportText(petri::analyseNet(analysable(d), d.Marks, true, options));
    EXPECT_NE(text.find("  Что уже известно (только по найденным разметкам):\n"
                        "  Найдено разметок: 1 (всего их не меньше), из них 0 просмотрено со "
                        "всеми срабатываниями\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Наибольшие числа фишек в найденных разметках (нижние оценки границ): "
                        "P1 ≥ 2, P2 ≥ 5, P3 ≥ 5, P4 ≥ 6, P5 ≥ 0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Переходы, открытые в найденных разметках (не мёртвые): 1, 2, 3\n"),
              std::string::npos)
        << text;
}

} // namespace
