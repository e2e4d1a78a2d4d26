// The linear answers: every certificate multiplied out here, the state
// equation against the markings an exploration reaches and against brute
// force over small firing counts, worked examples by hand, and the solver
// kept quiet and within its memory.

#include "structure_nets.h"
#include "support/SimpleExplorer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using namespace structure_nets;
using petri::Verdict;
using Vector = std::vector<std::int64_t>;

petri::StructureOptions linearOnly()
{
    petri::StructureOptions o;
    o.sets = false;
    return o;
}

Vector timesC(const petri::NetDescription& d, const Vector& y) // y·C, per transition
{
    Vector out(std::size_t(d.PerCount), 0);
    for (int t = 0; t < d.PerCount; ++t)
        for (int p = 0; p < d.PosCount; ++p)
            out[std::size_t(t)] += y[std::size_t(p)] * incidence(d, p, t);
    return out;
}

Vector cTimes(const petri::NetDescription& d, const Vector& x) // C·x, per place
{
    Vector out(std::size_t(d.PosCount), 0);
    for (int p = 0; p < d.PosCount; ++p)
        for (int t = 0; t < d.PerCount; ++t)
            out[std::size_t(p)] += incidence(d, p, t) * x[std::size_t(t)];
    return out;
}

std::int64_t dot(const Vector& y, const std::vector<std::int32_t>& m)
{
    std::int64_t s = 0;
    for (std::size_t i = 0; i < y.size(); ++i)
        s += y[i] * m[i];
    return s;
}

// Nets with inhibitor arcs, weights and, one in ten, negative start counts.
petri::NetDescription mixedNet(testing_support::SplitMix& random, int round)
{
    return round % 3 == 0 ? analysis_nets::randomNet(random)
                          : sparseNet(random, 6, 5, round % 3 == 1);
}

// A transition's column of C, read sparse from its arcs, against the dense
// matrices of the description: every non-zero entry, in place order, and no
// other. Loops (take and put back) cancel; inhibitor arcs move nothing.
TEST(Incidence, SparseColumnsMatchTheDenseMatrices)
{
    testing_support::SplitMix random(44);
    for (int round = 0; round < 300; ++round) {
        const petri::NetDescription d = mixedNet(random, round);
        const petri::StructureNet net = structureOf(d);
        for (int t = 0; t < d.PerCount; ++t) {
            std::vector<std::pair<std::int32_t, std::int64_t>> dense, sparse;
            for (int p = 0; p < d.PosCount; ++p)
                if (incidence(d, p, t) != 0)
                    dense.emplace_back(p, incidence(d, p, t));
            for (const petri::StructureArc& a : net.changes(t))
                sparse.emplace_back(a.place, a.weight);
            ASSERT_EQ(sparse, dense) << "round " << round << ", transition " << t + 1;
        }
    }
}

TEST(Boundedness, EveryCertificateMultipliesOut)
{
    testing_support::SplitMix random(31);
    int bounded = 0, unbounded = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = mixedNet(random, round);
        const petri::BoundednessReport b =
            petri::analyseStructure(structureOf(d), d.Marks, true, linearOnly()).boundedness;
        ASSERT_NE(b.bounded, Verdict::Unknown);
        if (b.bounded == Verdict::Yes) {
            ++bounded;
            for (std::int64_t v : b.y)
                EXPECT_GE(v, 1);
            EXPECT_EQ(timesC(d, b.y), b.yC);
            for (std::int64_t v : b.yC)
                EXPECT_LE(v, 0);
            const bool nonNegative =
                std::all_of(d.Marks.begin(), d.Marks.end(), [](std::int32_t m) { return m >= 0; });
            EXPECT_EQ(b.bounds.empty(), !nonNegative);
            const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 400);
            EXPECT_FALSE(g.capped) << "a structurally bounded net went past 400 markings";
            for (const auto& m : g.markings) {
                EXPECT_LE(dot(b.y, m), dot(b.y, d.Marks));
                for (std::size_t p = 0; p < b.bounds.size(); ++p)
                    EXPECT_LE(m[p], b.bounds[p]);
            }
        } else {
            ++unbounded;
            for (std::int64_t v : b.x)
                EXPECT_GE(v, 0);
            EXPECT_EQ(cTimes(d, b.x), b.Cx);
            EXPECT_TRUE(
                std::all_of(b.Cx.begin(), b.Cx.end(), [](std::int64_t v) { return v >= 0; }));
            EXPECT_TRUE(
                std::any_of(b.Cx.begin(), b.Cx.end(), [](std::int64_t v) { return v > 0; }));
        }
    }
    EXPECT_GT(bounded, 40);
    EXPECT_GT(unbounded, 40);
}

void expectAnswerChecks(const petri::NetDescription& d, const std::vector<std::int32_t>& target,
                        const petri::StateEquationAnswer& a)
{
    ASSERT_EQ(a.status, petri::SolverStatus::Solved);
    if (a.allows == Verdict::Yes) {
        for (std::int64_t v : a.x)
            EXPECT_GE(v, 0);
        const Vector change = cTimes(d, a.x);
        for (int p = 0; p < d.PosCount; ++p)
            EXPECT_EQ(d.Marks[std::size_t(p)] + change[std::size_t(p)], target[std::size_t(p)]);
    } else if (a.allows == Verdict::No && !a.integerGap) {
        // y·C <= 0, so y·M <= y·M0 for all that the equation allows.
        for (std::int64_t v : timesC(d, a.y))
            EXPECT_LE(v, 0);
        EXPECT_EQ(a.yStart, dot(a.y, d.Marks));
        EXPECT_EQ(a.yNeeded, dot(a.y, target));
        EXPECT_GT(a.yNeeded, a.yStart);
    }
}

// Firing counts 0..4 each: enough to find a solution of these small nets
// when one exists that small.
bool smallSolution(const petri::NetDescription& d, const std::vector<std::int32_t>& target)
{
    Vector x(std::size_t(d.PerCount), 0);
    while (true) {
        const Vector change = cTimes(d, x);
        bool hit = true;
        for (int p = 0; p < d.PosCount; ++p)
            hit = hit && d.Marks[std::size_t(p)] + change[std::size_t(p)] == target[std::size_t(p)];
        if (hit)
            return true;
        std::size_t i = 0;
        while (i < x.size() && x[i] == 4)
            x[i++] = 0;
        if (i == x.size())
            return false;
        ++x[i];
    }
}

TEST(StateEquation, ReachableMarkingsAreAllowed)
{
    testing_support::SplitMix random(8);
    int checked = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = mixedNet(random, round);
        const petri::StructureNet net = structureOf(d);
        const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 200);
        int taken = 0;
        for (const auto& m : g.markings) {
            if (taken++ == 20)
                break;
            const petri::StateEquationAnswer a = petri::stateEquationAllows(net, d.Marks, m);
            EXPECT_EQ(a.allows, Verdict::Yes);
            expectAnswerChecks(d, m, a);
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(StateEquation, RuledOutMarkingsAgainstBruteForce)
{
    testing_support::SplitMix random(9);
    int allowed = 0, certified = 0, gaps = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        petri::NetDescription d = sparseNet(random, 4, 4, true);
        const petri::StructureNet net = structureOf(d);
        std::vector<std::int32_t> target(std::size_t(d.PosCount));
        for (auto& m : target)
            m = random.between(0, 3);
        const petri::StateEquationAnswer a = petri::stateEquationAllows(net, d.Marks, target);
        expectAnswerChecks(d, target, a);
        const bool small = smallSolution(d, target);
        if (small) {
            EXPECT_EQ(a.allows, Verdict::Yes);
        }
        if (a.allows == Verdict::Yes)
            ++allowed;
        else if (a.integerGap)
            ++gaps;
        else
            ++certified;
    }
    EXPECT_GT(allowed, 40);
    EXPECT_GT(certified, 40);
    EXPECT_GT(gaps, 0);
}

struct Worked
{
    const char* name;
    const char* description;
    std::vector<std::int32_t> target;
    Verdict allows;
    bool integerGap;
    Vector certificate; // x or y
};

class StateEquationByHand : public testing::TestWithParam<Worked>
{};

TEST_P(StateEquationByHand, AnswersWithItsCertificate)
{
    const Worked& w = GetParam();
    const petri::NetDescription d = analysis_nets::read(w.description);
    const petri::StateEquationAnswer a =
        petri::stateEquationAllows(structureOf(d), d.Marks, w.target);
    expectAnswerChecks(d, w.target, a);
    EXPECT_EQ(a.allows, w.allows);
    EXPECT_EQ(a.integerGap, w.integerGap);
    EXPECT_EQ(w.allows == Verdict::Yes ? a.x : a.y, w.certificate);
}

// One place, one transition taking two tokens, three at the start.
constexpr const char* TakesTwo = "Pos 1,Per 1,In{2},Out{0},Marks{3}";
// The mutual exclusion example: x counts entries and exits of process 1, 2.
constexpr const char* Mutex = "Pos 5,Per 4,In{1,0,1,0,0,0,1,0,0,0,0,0,1,1,0,0,0,0,0,1},"
                              "Out{0,1,0,0,0,1,0,1,0,0,0,0,0,0,1,0,0,1,1,0},Marks{1,0,1,1,0}";

INSTANTIATE_TEST_SUITE_P(
    Nets, StateEquationByHand,
    testing::Values(
        Worked{"FireOnce", TakesTwo, {1}, Verdict::Yes, false, {1}},
        Worked{"HalfAFiring", TakesTwo, {2}, Verdict::No, true, {}},
        Worked{"TokensFromNowhere", TakesTwo, {5}, Verdict::No, false, {1}},
        Worked{"BothInTheSection", Mutex, {0, 1, 0, 0, 1}, Verdict::No, false, {0, 1, 1, 0, 1}},
        Worked{"SecondProcessInside", Mutex, {1, 0, 0, 0, 1}, Verdict::Yes, false, {0, 0, 1, 0}}),
    [](const testing::TestParamInfo<Worked>& info) { return info.param.name; });

// The window a transition asks for, computed here from the description.
struct Window
{
    Vector low, high;
    std::vector<char> hasHigh;
};

Window windowFor(const petri::NetDescription& d, int t)
{
    Window w;
    for (int p = 0; p < d.PosCount; ++p) {
        std::int64_t low = std::min(d.Marks[std::size_t(p)], 0);
        const int b = in(d, t, p);
        if (b != 0)
            low = std::max<std::int64_t>(low, b); // b > 0: needs b; b < 0: b <= tokens
        w.low.push_back(low);
        w.high.push_back(b < 0 ? -std::int64_t(b) - 1 : 0);
        w.hasHigh.push_back(b < 0);
    }
    return w;
}

TEST(StateEquation, OpensOnlyWhatCanOpen)
{
    testing_support::SplitMix random(12);
    int dead = 0, certified = 0, open = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = mixedNet(random, round);
        const petri::StructureReport r =
            petri::analyseStructure(structureOf(d), d.Marks, true, linearOnly());
        ASSERT_TRUE(r.opensComplete);
        ASSERT_EQ(r.opens.size(), std::size_t(d.PerCount));
        const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 300);
        for (int t = 0; t < d.PerCount; ++t) {
            SCOPED_TRACE("transition " + std::to_string(t + 1));
            const petri::StateEquationAnswer& a = r.opens[std::size_t(t)];
            ASSERT_EQ(a.status, petri::SolverStatus::Solved);
            const Window w = windowFor(d, t);
            if (a.allows == Verdict::Yes) {
                ++open;
                const Vector change = cTimes(d, a.x);
                for (int p = 0; p < d.PosCount; ++p) {
                    const std::int64_t m = d.Marks[std::size_t(p)] + change[std::size_t(p)];
                    EXPECT_GE(m, w.low[std::size_t(p)]);
                    if (w.hasHigh[std::size_t(p)]) {
                        EXPECT_LE(m, w.high[std::size_t(p)]);
                    }
                }
                continue;
            }
            // A "never" must hold in the exploration.
            EXPECT_FALSE(g.enabledSomewhere[std::size_t(t)]);
            ++dead;
            if (a.integerGap)
                continue;
            ++certified;
            for (std::int64_t v : timesC(d, a.y))
                EXPECT_LE(v, 0);
            EXPECT_EQ(a.yStart, dot(a.y, d.Marks));
            std::int64_t least = 0; // the smallest y·M in the window
            for (int p = 0; p < d.PosCount; ++p) {
                const std::int64_t y = a.y[std::size_t(p)];
                if (y < 0) {
                    ASSERT_TRUE(w.hasHigh[std::size_t(p)]);
                }
                least += y * (y > 0 ? w.low[std::size_t(p)] : w.high[std::size_t(p)]);
            }
            EXPECT_GE(least, a.yNeeded);
            EXPECT_GT(a.yNeeded, a.yStart);
        }
    }
    EXPECT_GT(dead, 40);
    EXPECT_GT(certified, 40);
    EXPECT_GT(open, 200);
}

// 300 places and transitions with arcs at random: more than a megabyte for GLPK.
petri::NetDescription bigNet()
{
    testing_support::SplitMix random(5);
    petri::NetDescription big = empty(300, 300);
    for (int t = 0; t < 300; ++t)
        for (int p = 0; p < 300; ++p) {
            setIn(big, t, p, random.percent(50) ? 1 : 0);
            setOut(big, t, p, random.percent(50) ? 1 : 0);
        }
    return big;
}

petri::StateEquationAnswer pastItsMemory()
{
    const petri::NetDescription big = bigNet();
    petri::SolverLimits tight;
    tight.memoryLimit = std::uint64_t(1) << 20;
    return petri::stateEquationAllows(structureOf(big), big.Marks, big.Marks, tight);
}

// The batch tool's output must stay its own: GLPK prints nothing, not even
// when it stops on an error.
TEST(Solver, PrintsNothing)
{
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    dup2(fileno(sink), 1);
    struct Restore
    {
        int saved;
        ~Restore()
        {
            std::fflush(stdout);
            dup2(saved, 1);
            close(saved);
        }
    };
    {
        Restore restore{saved};
        const petri::NetDescription d = analysis_nets::example("deadlock.dbr");
        const petri::StructureReport r = petri::analyseStructure(structureOf(d), d.Marks, true, {});
        EXPECT_EQ(r.boundedness.bounded, Verdict::No);
        petri::stateEquationAllows(r.net, d.Marks, {0, 0, 0, 0, 0, 0, 9});
        EXPECT_EQ(pastItsMemory().status, petri::SolverStatus::Failed);
    }
    std::fseek(sink, 0, SEEK_END);
    EXPECT_EQ(std::ftell(sink), 0L);
    std::fclose(sink);
}

// Past its memory GLPK stops with an error; that must come back as an
// answer, and the next program must be solved as usual.
TEST(Solver, MemoryLimitIsAnAnswer)
{
    const petri::StateEquationAnswer a = pastItsMemory();
    EXPECT_EQ(a.allows, Verdict::Unknown);
    EXPECT_EQ(a.status, petri::SolverStatus::Failed);

    const petri::NetDescription d = analysis_nets::read(TakesTwo);
    EXPECT_EQ(petri::stateEquationAllows(structureOf(d), d.Marks, {1}).allows, Verdict::Yes);
}

} // namespace
