// P- and T-invariants checked by their definition (y'C = 0, y >= 0, minimal
// support, smallest weights), against brute force over small weights, in
// every reachable marking, and on textbook nets worked by hand; and the
// coverability tree against exploration.

#include "analysis_nets.h"
#include "support/SimpleExplorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

namespace {

using namespace analysis_nets;
using Weights = std::vector<std::int64_t>;

petri::InvariantsReport invariants(const petri::NetDescription& d)
{
    return petri::findInvariants(analysable(d), d.Marks, {});
}

std::set<Weights> weightsOf(const std::vector<petri::Invariant>& found)
{
    std::set<Weights> s;
    for (const auto& inv : found)
        s.insert(inv.weights);
    return s;
}

// C[p][t] = out - in over the non-negative input entries.
std::int64_t incidence(const petri::NetDescription& d, int p, int t)
{
    const std::int64_t b = d.InArcs[std::size_t(t * d.PosCount + p)];
    const std::int64_t c = d.OutArcs[std::size_t(t * d.PosCount + p)];
    return c - (b > 0 ? b : 0);
}

// Rank over the integers modulo a large prime: the rank over the rationals
// for matrices this small, except with negligible chance.
int rankModPrime(std::vector<std::vector<std::int64_t>> m)
{
    constexpr std::int64_t prime = 1'000'000'007;
    auto power = [&](std::int64_t a, std::int64_t e) {
        std::int64_t r = 1;
        a %= prime;
        for (; e > 0; e >>= 1, a = a * a % prime)
            if (e & 1)
                r = r * a % prime;
        return r;
    };
    for (auto& row : m)
        for (auto& x : row)
            x = ((x % prime) + prime) % prime;
    int rank = 0;
    const std::size_t cols = m.empty() ? 0 : m[0].size();
    for (std::size_t c = 0; c < cols && std::size_t(rank) < m.size(); ++c) {
        std::size_t pivot = std::size_t(rank);
        while (pivot < m.size() && m[pivot][c] == 0)
            ++pivot;
        if (pivot == m.size())
            continue;
        std::swap(m[pivot], m[std::size_t(rank)]);
        const std::int64_t inverse = power(m[std::size_t(rank)][c], prime - 2);
        for (std::size_t r = 0; r < m.size(); ++r)
            if (r != std::size_t(rank) && m[r][c] != 0) {
                const std::int64_t f = m[r][c] * inverse % prime;
                for (std::size_t k = 0; k < cols; ++k)
                    m[r][k] = ((m[r][k] - f * m[std::size_t(rank)][k]) % prime + prime) % prime;
            }
        ++rank;
    }
    return rank;
}

// A semiflow has minimal support exactly when the rows (P) or columns (T) of
// C on its support leave a solution space of dimension one.
bool minimalSupport(const petri::NetDescription& d, const Weights& w, bool places)
{
    std::vector<std::vector<std::int64_t>> rows;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] == 0)
            continue;
        std::vector<std::int64_t> row;
        const int other = places ? d.PerCount : d.PosCount;
        for (int j = 0; j < other; ++j)
            row.push_back(places ? incidence(d, int(i), j) : incidence(d, j, int(i)));
        rows.push_back(row);
    }
    return rankModPrime(rows) == int(rows.size()) - 1;
}

bool isSemiflow(const petri::NetDescription& d, const Weights& w, bool places)
{
    if (std::all_of(w.begin(), w.end(), [](std::int64_t x) { return x == 0; }) ||
        std::any_of(w.begin(), w.end(), [](std::int64_t x) { return x < 0; }))
        return false;
    const int outer = places ? d.PerCount : d.PosCount;
    for (int j = 0; j < outer; ++j) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < w.size(); ++i)
            sum += w[i] * (places ? incidence(d, int(i), j) : incidence(d, j, int(i)));
        if (sum != 0)
            return false;
    }
    return true;
}

std::int64_t gcdOf(const Weights& w)
{
    std::int64_t g = 0;
    for (std::int64_t x : w)
        g = std::gcd(g, x);
    return g;
}

TEST(Invariants, MutexWorkedByHand)
{
    const petri::InvariantsReport r = invariants(example("mutex.dbr"));
    ASSERT_EQ(r.pStatus, petri::InvariantStatus::Found);
    EXPECT_EQ(weightsOf(r.p),
              (std::set<Weights>{{1, 1, 0, 0, 0}, {0, 0, 0, 1, 1}, {0, 1, 1, 0, 1}}));
    for (const auto& inv : r.p)
        EXPECT_EQ(inv.constant, 1);
    EXPECT_TRUE(r.coveredByP());
    EXPECT_EQ(weightsOf(r.t), (std::set<Weights>{{1, 1, 0, 0}, {0, 0, 1, 1}}));
}

TEST(Invariants, ProducerConsumerAndPhilosophers)
{
    const petri::InvariantsReport buffer = invariants(read(producerConsumer(40)));
    EXPECT_EQ(weightsOf(buffer.p),
              (std::set<Weights>{{1, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 1}}));
    std::set<std::int64_t> constants;
    for (const auto& inv : buffer.p)
        constants.insert(inv.constant);
    EXPECT_EQ(constants, (std::set<std::int64_t>{1, 40}));
    EXPECT_EQ(weightsOf(buffer.t), (std::set<Weights>{{1, 1, 1, 1}}));

    const int n = 4;
    const petri::InvariantsReport dining = invariants(read(philosophers(n)));
    const std::set<Weights> found = weightsOf(dining.p);
    for (int i = 0; i < n; ++i) {
        Weights thinkOrEat(3 * n, 0), fork(3 * n, 0);
        thinkOrEat[std::size_t(i)] = thinkOrEat[std::size_t(n + i)] = 1;
        // Fork i is held by philosopher i or by philosopher i - 1.
        fork[std::size_t(2 * n + i)] = fork[std::size_t(n + i)] = 1;
        fork[std::size_t(n + (i + n - 1) % n)] = 1;
        EXPECT_TRUE(found.count(thinkOrEat)) << "philosopher " << i;
        EXPECT_TRUE(found.count(fork)) << "fork " << i;
    }
    EXPECT_TRUE(dining.coveredByP());
    EXPECT_EQ(dining.t.size(), std::size_t(n));
}

// Inhibitor entries move no token, so they leave the incidence matrix alone.
TEST(Invariants, WeightsAndInhibitorEntries)
{
    const petri::InvariantsReport r =
        invariants(read("Pos 3,Per 2,In{2,-5,0,0,-1,1},Out{0,0,1,2,0,0},Marks{3,4,2}"));
    EXPECT_EQ(weightsOf(r.p), (std::set<Weights>{{1, 0, 2}, {0, 1, 0}}));
    for (const auto& inv : r.p)
        EXPECT_EQ(inv.constant, inv.weights[0] == 1 ? 7 : 4);
}

// Weights of 10^6 per step: four places still fit, five pass 64 bits.
TEST(Invariants, OverflowIsReportedNotWrapped)
{
    const std::string fits = "Pos 4,Per 3,In{1,0,0,0,0,1,0,0,0,0,1,0},"
                             "Out{0,1000000,0,0,0,0,1000000,0,0,0,0,1000000},Marks{0,0,0,1}";
    const petri::InvariantsReport ok = invariants(read(fits));
    ASSERT_EQ(ok.pStatus, petri::InvariantStatus::Found);
    EXPECT_EQ(weightsOf(ok.p),
              (std::set<Weights>{{1'000'000'000'000'000'000, 1'000'000'000'000, 1'000'000, 1}}));
    const std::string passes = "Pos 5,Per 4,In{1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0},"
                               "Out{0,1000000,0,0,0,0,0,1000000,0,0,0,0,0,1000000,0,"
                               "0,0,0,0,1000000},Marks{0,0,0,0,1}";
    EXPECT_EQ(invariants(read(passes)).pStatus, petri::InvariantStatus::Overflow);
}

TEST(Invariants, RandomNetsByDefinitionAndBruteForce)
{
    testing_support::SplitMix random(61);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = randomNet(random);
        const petri::InvariantsReport r = invariants(d);
        ASSERT_EQ(r.pStatus, petri::InvariantStatus::Found);
        ASSERT_EQ(r.tStatus, petri::InvariantStatus::Found);
        for (bool places : {true, false}) {
            const auto& found = places ? r.p : r.t;
            const std::set<Weights> set = weightsOf(found);
            EXPECT_EQ(set.size(), found.size());
            for (const auto& inv : found) {
                EXPECT_TRUE(isSemiflow(d, inv.weights, places));
                EXPECT_TRUE(minimalSupport(d, inv.weights, places));
                EXPECT_EQ(gcdOf(inv.weights), 1);
            }
            // Every minimal-support semiflow with weights up to 3 is listed.
            const std::size_t size = places ? std::size_t(d.PosCount) : std::size_t(d.PerCount);
            Weights w(size, 0);
            std::size_t total = 1;
            for (std::size_t i = 0; i < size; ++i)
                total *= 4;
            for (std::size_t code = 1; code < total; ++code) {
                for (std::size_t i = 0, c = code; i < size; ++i, c /= 4)
                    w[i] = std::int64_t(c % 4);
                if (gcdOf(w) == 1 && isSemiflow(d, w, places) && minimalSupport(d, w, places)) {
                    EXPECT_TRUE(set.count(w));
                }
            }
        }
        // A P-invariant's sum is the same in every reachable marking.
        const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 500);
        if (g.overflow)
            continue;
        for (const auto& inv : r.p)
            for (const auto& m : g.markings) {
                std::int64_t sum = 0;
                for (std::size_t p = 0; p < m.size(); ++p)
                    sum += inv.weights[p] * m[p];
                EXPECT_EQ(sum, inv.constant);
            }
    }
}

petri::CoverabilityReport cover(const petri::NetDescription& d)
{
    return petri::coverNet(analysable(d), d.Marks, {});
}

TEST(Coverability, UnboundedPlacesOfTheExamples)
{
    const petri::CoverabilityReport endless = cover(example("endless.dbr"));
    ASSERT_TRUE(endless.complete);
    EXPECT_EQ(endless.unbounded, std::vector<char>(3, 1));

    const petri::CoverabilityReport deadlock = cover(example("deadlock.dbr"));
    ASSERT_TRUE(deadlock.complete);
    EXPECT_EQ(deadlock.unbounded, (std::vector<char>{0, 0, 0, 0, 0, 0, 1}));

    const petri::CoverabilityReport mutex = cover(example("mutex.dbr"));
    ASSERT_TRUE(mutex.complete);
    EXPECT_EQ(mutex.unbounded, std::vector<char>(5, 0));
    EXPECT_EQ(mutex.bounds, (std::vector<std::int64_t>{1, 1, 1, 1, 1}));

    const petri::CoverabilityReport inhibitor = cover(example("inhibitor.dbr"));
    EXPECT_TRUE(inhibitor.inhibitors);
    EXPECT_FALSE(inhibitor.complete);
}

// Bounded by the tree exactly when the exploration ends, with the same bounds.
TEST(Coverability, AgreesWithExplorationOnRandomNets)
{
    testing_support::SplitMix random(1661);
    int bounded = 0, unbounded = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = randomNet(random, false);
        const petri::CoverabilityReport c = cover(d);
        ASSERT_TRUE(c.complete);
        const bool omega =
            std::any_of(c.unbounded.begin(), c.unbounded.end(), [](char u) { return u != 0; });
        const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 3000);
        EXPECT_EQ(omega, g.capped || g.overflow);
        if (omega) {
            ++unbounded;
            continue;
        }
        ++bounded;
        for (std::size_t p = 0; p < g.highest.size(); ++p)
            EXPECT_EQ(c.bounds[p], g.highest[p]);
    }
    EXPECT_GT(bounded, 50);
    EXPECT_GT(unbounded, 50);
}

} // namespace
