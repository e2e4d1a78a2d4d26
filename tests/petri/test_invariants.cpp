// P- and T-invariants checked by their definition (y'C = 0, y >= 0, minimal
// support, smallest weights), against brute force over small weights, in
// every reachable marking, and on textbook nets worked by hand; and the
// coverability tree against exploration.

#include "analysis_nets.h"
#include "support/SimpleExplorer.h"

#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <set>
#include <string>

namespace {

using namespace analysis_nets;
using Weights = std::vector<std::int64_t>;

// Both halves of the report come from one call with default options. The tests of limits and
// cancelling call petri::findInvariants themselves, because they need options of their own.
petri::InvariantsReport invariants(const petri::NetDescription& d)
{
    return petri::findInvariants(analysable(d), d.Marks, {});
}

// A set makes the comparison independent of the order in which invariants are listed. It also
// folds duplicates, so a test that must notice a vector listed twice has to compare the sizes as
// well.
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
    // Arcs are stored transition by transition, PosCount entries for each, so place p of
    // transition t is at t * PosCount + p. An inhibitor entry such as -5 is negative and counts as
    // 0 in the return below.
    const std::int64_t b = d.InArcs[std::size_t(t * d.PosCount + p)];
    const std::int64_t c = d.OutArcs[std::size_t(t * d.PosCount + p)];
    return c - (b > 0 ? b : 0);
}

// Rank over the integers modulo a large prime: the rank over the rationals
// for matrices this small, except with negligible chance.
int rankModPrime(std::vector<std::vector<std::int64_t>> m)
{
    // Residues stay below about 10^9, so a product of two is below about 10^18 and fits in 64
    // bits. A much larger prime would overflow the products in power and in the elimination.
    constexpr std::int64_t prime = 1'000'000'007;
    // Square and multiply: r collects the factors for the set bits of e while a is squared for
    // each bit, so an exponent near 10^9 takes about 30 rounds.
    auto power = [&](std::int64_t a, std::int64_t e) {
        std::int64_t r = 1;
        a %= prime;
        for (; e > 0; e >>= 1, a = a * a % prime)
            if (e & 1)
                r = r * a % prime;
        return r;
    };
    // In C++ the remainder keeps the sign of the dividend, so -2 would stay -2. Adding the prime
    // gives 1'000'000'005, and the zero tests below can then rely on entries in 0..prime - 1.
    for (auto& row : m)
        for (auto& x : row)
            x = ((x % prime) + prime) % prime;
    int rank = 0;
    const std::size_t cols = m.empty() ? 0 : m[0].size();
    for (std::size_t c = 0; c < cols && std::size_t(rank) < m.size(); ++c) {
        // Rows above rank already hold the pivots of earlier columns, so the search starts at
        // rank.
        std::size_t pivot = std::size_t(rank);
        while (pivot < m.size() && m[pivot][c] == 0)
            ++pivot;
        // A column with no pivot adds nothing to the rank; the same row is tried again with the
        // next column.
        if (pivot == m.size())
            continue;
        std::swap(m[pivot], m[std::size_t(rank)]);
        // By Fermat's little theorem a^(prime - 2) is the inverse of a modulo the prime. That
        // needs a nonzero pivot, which the search above has just ensured.
        const std::int64_t inverse = power(m[std::size_t(rank)][c], prime - 2);
        for (std::size_t r = 0; r < m.size(); ++r)
            if (r != std::size_t(rank) && m[r][c] != 0) {
                // f is taken before the inner loop because that loop overwrites m[r][c] with 0
                // when k reaches c.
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
    // One row per nonzero weight, so n rows of rank n - 1 leave one solution up to scale. For {1,
    // 1, 0, 0, 0} in the mutex net the two rows are opposite, rank 1 = 2 - 1. The sum {1, 1, 0, 1,
    // 1} of two invariants has four rows of rank 2 at most and is refused. The test looks at the
    // support alone; that w solves the equations is for isSemiflow to check.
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
    // A zero vector gives no rows and rank 0, which differs from -1, so it is not taken as
    // minimal.
    return rankModPrime(rows) == int(rows.size()) - 1;
}

bool isSemiflow(const petri::NetDescription& d, const Weights& w, bool places)
{
    // The zero vector solves every equation and would pass the sums below, so it has to be refused
    // first, together with vectors that have a negative weight.
    if (std::all_of(w.begin(), w.end(), [](std::int64_t x) { return x == 0; }) ||
        std::any_of(w.begin(), w.end(), [](std::int64_t x) { return x < 0; }))
        return false;
    // There is one equation per transition for a P-semiflow and one per place for a T-semiflow.
    // The weights run over the other index.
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
    // gcd(0, x) is x, so 0 is the neutral start. A zero vector ends with 0, which also fails the
    // tests for a gcd of 1.
    std::int64_t g = 0;
    for (std::int64_t x : w)
        g = std::gcd(g, x);
    return g;
}

TEST(Invariants, MutexWorkedByHand)
{
    const petri::InvariantsReport r = invariants(example("mutex.dbr"));
    ASSERT_EQ(r.pStatus, petri::InvariantStatus::Found);
    // Each of the five places has a positive weight in at least one of the three vectors, which is
    // why the net is expected to be covered. With the constant 1 checked below, the places of one
    // vector share a single token.
    EXPECT_EQ(weightsOf(r.p),
              (std::set<Weights>{{1, 1, 0, 0, 0}, {0, 0, 0, 1, 1}, {0, 1, 1, 0, 1}}));
    for (const auto& inv : r.p)
        EXPECT_EQ(inv.constant, 1);
    EXPECT_TRUE(r.coveredByP());
    // Firing transitions 1 and 2 once each, or 3 and 4 once each, brings the marking back.
    EXPECT_EQ(weightsOf(r.t), (std::set<Weights>{{1, 1, 0, 0}, {0, 0, 1, 1}}));
}

TEST(Invariants, ProducerConsumerAndPhilosophers)
{
    const petri::InvariantsReport buffer = invariants(read(producerConsumer(40)));
    EXPECT_EQ(weightsOf(buffer.p),
              (std::set<Weights>{{1, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 1}}));
    // Three invariants but two distinct constants, so two of them share a value. The set does not
    // tell which vector belongs to 40.
    std::set<std::int64_t> constants;
    for (const auto& inv : buffer.p)
        constants.insert(inv.constant);
    EXPECT_EQ(constants, (std::set<std::int64_t>{1, 40}));
    EXPECT_EQ(weightsOf(buffer.t), (std::set<Weights>{{1, 1, 1, 1}}));

    const int n = 4;
    const petri::InvariantsReport dining = invariants(read(philosophers(n)));
    // The P-invariants are checked by lookup, so further ones in the list would not fail this
    // test. For the T-invariants it is the number that is checked.
    const std::set<Weights> found = weightsOf(dining.p);
    for (int i = 0; i < n; ++i) {
        // The vector has three blocks of n: thinking at i, eating at n + i, forks at 2n + i. A
        // philosopher either thinks or eats, so those two places share a token.
        Weights thinkOrEat(3 * n, 0), fork(3 * n, 0);
        thinkOrEat[std::size_t(i)] = thinkOrEat[std::size_t(n + i)] = 1;
        // Fork i is held by philosopher i or by philosopher i - 1.
        fork[std::size_t(2 * n + i)] = fork[std::size_t(n + i)] = 1;
        // Adding n - 1 instead of subtracting 1 keeps the index from going negative at i = 0. With
        // n = 4, fork 0 gets its ones at 8, 4 and 7.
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
    // Transition 1 changes P1 by -2 and P3 by +1, transition 2 changes them by +2 and -1, so
    // weights 1 and 2 cancel: -2 + 2 = 0 and 2 - 2 = 0. P2 has nothing but inhibitor entries, its
    // row of C is zero, and it is an invariant by itself.
    EXPECT_EQ(weightsOf(r.p), (std::set<Weights>{{1, 0, 2}, {0, 1, 0}}));
    // From the marking {3, 4, 2}: 1 * 3 + 2 * 2 = 7 for the first vector and 4 for P2 alone.
    for (const auto& inv : r.p)
        EXPECT_EQ(inv.constant, inv.weights[0] == 1 ? 7 : 4);
}

// Weights of 10^6 per step: four places still fit, five pass 64 bits.
TEST(Invariants, OverflowIsReportedNotWrapped)
{
    // Transition k takes one token from place k and puts 10^6 into the next, so each weight is
    // 10^6 times the following one. Starting from 1 at the last place, the first of four gets
    // 10^18, below the 64-bit limit of about 9.2 * 10^18.
    const std::string fits = "Pos 4,Per 3,In{1,0,0,0,0,1,0,0,0,0,1,0},"
                             "Out{0,1000000,0,0,0,0,1000000,0,0,0,0,1000000},Marks{0,0,0,1}";
    const petri::InvariantsReport ok = invariants(read(fits));
    ASSERT_EQ(ok.pStatus, petri::InvariantStatus::Found);
    EXPECT_EQ(weightsOf(ok.p),
              (std::set<Weights>{{1'000'000'000'000'000'000, 1'000'000'000'000, 1'000'000, 1}}));
    // The same chain with one more place needs 10^24 for the first weight, which no 64-bit integer
    // holds.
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
            // Equal sizes mean that no vector is listed twice, which the set alone would hide.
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
            // Four choices, 0 to 3, for each weight make 4^size codes: 1024 for a net of five
            // places. Larger nets from randomNet would make this loop grow fast.
            for (std::size_t i = 0; i < size; ++i)
                total *= 4;
            // Code 0 is the zero vector, so the count starts at 1.
            for (std::size_t code = 1; code < total; ++code) {
                // The base-4 digits of the code are the weights, lowest digit first. With two
                // weights, code 6 gives (2, 1).
                for (std::size_t i = 0, c = code; i < size; ++i, c /= 4)
                    w[i] = std::int64_t(c % 4);
                // The gcd test drops multiples: (2, 2) is a semiflow whenever (1, 1) is, but the
                // smallest form is the one expected in the list. It also comes first because it is
                // the cheapest of the three.
                if (gcdOf(w) == 1 && isSemiflow(d, w, places) && minimalSupport(d, w, places)) {
                    EXPECT_TRUE(set.count(w));
                }
            }
        }
        // A P-invariant's sum is the same in every reachable marking.
        const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 500);
        // An overflow alone drops the round. An exploration that merely hit its cap is still used,
        // because the sum has to hold in each reachable marking and not just over a full set of
        // them.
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

// ---- Large weights: an oracle of its own by supports and exact kernels ----

using Big = boost::multiprecision::cpp_int;

Big determinant(const std::vector<std::vector<Big>>& m)
{
    const std::size_t n = m.size();
    // The empty matrix must give 1, not 0: it is the end of the recursion, and a 1 x 1 matrix is
    // its entry times this value.
    if (n == 0)
        return 1;
    Big sum = 0;
    // Expansion along the first row, with a minor that leaves out row 0 and column c. The cost
    // grows like a factorial, which is acceptable because the nets given to it have at most five
    // places and five transitions, so the minors are 4 x 4 at most.
    for (std::size_t c = 0; c < n; ++c) {
        if (m[0][c] == 0)
            continue;
        std::vector<std::vector<Big>> minor;
        for (std::size_t r = 1; r < n; ++r) {
            std::vector<Big> row;
            for (std::size_t k = 0; k < n; ++k)
                if (k != c)
                    row.push_back(m[r][k]);
            minor.push_back(row);
        }
        const Big term = m[0][c] * determinant(minor);
        if (c % 2 == 0)
            sum += term;
        else
            sum -= term;
    }
    return sum;
}

int exactRank(std::vector<std::vector<Big>> m)
{
    // Fraction-free elimination (Bareiss): every entry stays a minor.
    const std::size_t rows = m.size(), cols = rows ? m[0].size() : 0;
    std::size_t rank = 0;
    // The divisor is the pivot of the step before, so the first step divides by 1.
    Big previous = 1;
    for (std::size_t c = 0; c < cols && rank < rows; ++c) {
        std::size_t pivot = rank;
        while (pivot < rows && m[pivot][c] == 0)
            ++pivot;
        if (pivot == rows)
            continue;
        std::swap(m[pivot], m[rank]);
        for (std::size_t r = rank + 1; r < rows; ++r) {
            // The division is exact, a property of this elimination that holds only while previous
            // is the preceding pivot. For rows {2, 3} and {4, 5} the entry becomes (2 * 5 - 4 * 3)
            // / 1 = -2, the determinant. Column c is left out here because m[r][c] is still needed
            // as a factor.
            for (std::size_t k = c + 1; k < cols; ++k)
                m[r][k] = (m[rank][c] * m[r][k] - m[r][c] * m[rank][k]) / previous;
            // Cleared after the loop, since the loop reads this entry for each k.
            m[r][c] = 0;
        }
        previous = m[rank][c];
        ++rank;
    }
    return int(rank);
}

// Every minimal-support semiflow, found without elimination: a support S has
// one exactly when the kernel of C restricted to S is one-dimensional and its
// vector has one sign on all of S. The vector is the generalised cross
// product of n - 1 independent constraint rows. Weights as 128-bit numbers.
std::set<std::vector<Big>> semiflowsBySupports(const petri::NetDescription& d, bool places)
{
    // For P the unknowns are places and the equations transitions; for T it is the other way
    // round. The rest of the function does not depend on which.
    const int variables = places ? d.PosCount : d.PerCount;
    const int constraints = places ? d.PerCount : d.PosCount;
    std::set<std::vector<Big>> found;
    // Each nonzero mask is one candidate support: mask 5 means variables 0 and 2. The shift needs
    // fewer than 32 variables, and the time doubles with each one more.
    for (unsigned mask = 1; mask < (1u << variables); ++mask) {
        std::vector<int> support;
        for (int v = 0; v < variables; ++v)
            if (mask & (1u << v))
                support.push_back(v);
        const std::size_t n = support.size();
        std::vector<std::vector<Big>> a; // constraints x support
        for (int c = 0; c < constraints; ++c) {
            std::vector<Big> row;
            for (int v : support)
                row.push_back(places ? incidence(d, v, c) : incidence(d, c, v));
            a.push_back(row);
        }
        // Kernel dimension 0 means no solution on this support besides zero. Dimension 2 or more
        // means solutions that are not multiples of each other, so the support is not minimal.
        if (int(n) - exactRank(a) != 1)
            continue;
        std::vector<Big> kernel(n, 0);
        // One variable with rank 0 has zero coefficients throughout, so any weight solves the
        // equations and 1 is the smallest.
        if (n == 1) {
            kernel[0] = 1;
        } else {
            // n - 1 independent rows span the constraints.
            for (unsigned pick = 0; pick < (1u << constraints); ++pick) {
                if (std::size_t(__builtin_popcount(pick)) != n - 1)
                    continue;
                std::vector<std::vector<Big>> rows;
                for (int c = 0; c < constraints; ++c)
                    if (pick & (1u << c))
                        rows.push_back(a[std::size_t(c)]);
                // Dependent rows would make each of the minors 0. The kernel would come out as the
                // zero vector, fail both sign tests, and a real semiflow would be lost.
                if (exactRank(rows) != int(n) - 1)
                    continue;
                // Entry j is the minor without column j, with alternating sign. For n = 2 and the
                // row (a, b) this gives (b, -a), and a * b - b * a = 0; the row (-1, 1) gives (1,
                // 1).
                for (std::size_t j = 0; j < n; ++j) {
                    std::vector<std::vector<Big>> minor;
                    for (const auto& r : rows) {
                        std::vector<Big> m;
                        for (std::size_t k = 0; k < n; ++k)
                            if (k != j)
                                m.push_back(r[k]);
                        minor.push_back(m);
                    }
                    kernel[j] = determinant(minor);
                    if (j % 2 == 1)
                        kernel[j] = -kernel[j];
                }
                // One independent choice is enough: the kernel is a line, so another choice could
                // change the scale or the sign but not the direction.
                break;
            }
        }
        // The comparison is strict on purpose. A zero entry means that the solution lives on a
        // smaller support, and the mask of that support finds it.
        const bool positive =
            std::all_of(kernel.begin(), kernel.end(), [](const Big& x) { return x > 0; });
        // The sign of the cross product depends on the rows picked, so an all-negative vector is
        // as good as a positive one and is turned round below.
        const bool negative =
            std::all_of(kernel.begin(), kernel.end(), [](const Big& x) { return x < 0; });
        if (!positive && !negative)
            continue;
        // No entry is 0 at this point, so g ends positive and the division is exact. It reduces
        // the minors, which may share a factor, to the smallest weights.
        Big g = 0;
        for (const Big& x : kernel)
            g = boost::multiprecision::gcd(g, Big(abs(x)));
        // The kernel is indexed by position in the support; this puts each weight back at its
        // variable and leaves 0 elsewhere, the layout the report uses.
        std::vector<Big> weights(std::size_t(variables), 0);
        for (std::size_t j = 0; j < n; ++j)
            weights[std::size_t(support[j])] = (negative ? -kernel[j] : kernel[j]) / g;
        found.insert(weights);
    }
    return found;
}

std::string showBig(const std::vector<Big>& w)
{
    std::string s;
    for (const Big& x : w)
        s += x.str() + " ";
    return s;
}

// Whatever fits in 64 bits is listed, and only what does not fit is overflow.
void expectSameAsSupports(const petri::NetDescription& d, const petri::InvariantsReport& r)
{
    for (bool places : {true, false}) {
        SCOPED_TRACE(places ? "P" : "T");
        const std::set<std::vector<Big>> expected = semiflowsBySupports(d, places);
        std::set<std::vector<Big>> fitting, listed;
        // One vector that does not fit is enough to expect Overflow, even though the others must
        // still be listed.
        bool tooWide = false;
        for (const auto& w : expected) {
            const bool fits = std::all_of(w.begin(), w.end(), [](const Big& x) {
                return x <= Big(std::numeric_limits<std::int64_t>::max());
            });
            (fits ? fitting : listed).insert(w);
            tooWide |= !fits;
        }
        // Until here the set has served as a place for the vectors that are too wide. It must be
        // emptied before the report's own vectors go in, or the sizes below would not match.
        listed.clear();
        for (const auto& inv : places ? r.p : r.t)
            listed.insert(std::vector<Big>(inv.weights.begin(), inv.weights.end()));
        EXPECT_EQ(places ? r.pStatus : r.tStatus,
                  tooWide ? petri::InvariantStatus::Overflow : petri::InvariantStatus::Found);
        // Equal sizes together with the lookup of each fitting vector make the two sets equal, so
        // an extra vector in the report fails as well as a missing one.
        EXPECT_EQ(listed.size(), fitting.size());
        for (const auto& w : fitting)
            EXPECT_TRUE(listed.count(w)) << showBig(w);
    }
}

// The net: one minimal P-invariant, largest weight 5,725,967,710,
// which the elimination passes on its way in 64 bits.
TEST(InvariantsWide, FitInTheAnswerThoughNotOnTheWay)
{
    // Transition 1 asks for y1 + y3 = 524236 * y2 and transition 2 for 65535 * y1 = 999 * y3. The
    // smallest whole solution is (87285294, 11089, 5725967710): the first and last add up to
    // 5813253004, which is 524236 * 11089.
    const petri::NetDescription d =
        read("Pos 3, Per 2, In {0,524236,0, 1,0,999}, Out {1,0,1, 65536,0,0}, Marks {0,0,0}");
    const petri::InvariantsReport r = invariants(d);
    ASSERT_EQ(r.pStatus, petri::InvariantStatus::Found);
    ASSERT_EQ(r.p.size(), 1u);
    const Weights& y = r.p[0].weights;
    EXPECT_EQ(*std::max_element(y.begin(), y.end()), 5'725'967'710);
    EXPECT_TRUE(isSemiflow(d, y, true));
    EXPECT_EQ(gcdOf(y), 1);
    EXPECT_TRUE(r.coveredByP());
    expectSameAsSupports(d, r);
}

TEST(InvariantsWide, RandomNetsWithLargeWeightsAgreeWithTheSupportOracle)
{
    testing_support::SplitMix random(2021);
    int wide = 0;
    for (int round = 0; round < 1500; ++round) {
        petri::NetDescription d;
        // Five places and five transitions at most keep the oracle affordable: up to 31 supports,
        // each with up to 32 choices of rows.
        d.PosCount = random.between(1, 5);
        d.PerCount = random.between(1, 5);
        // About a third of the arcs get a weight from 2^10 up to 2^20 - 1, the rest stay small.
        // Products of a few large ones are what takes the answers past 32 and sometimes 64 bits.
        const auto weight = [&] {
            return random.percent(30) ? random.between(1 << 10, (1 << 20) - 1)
                                      : random.between(1, 3);
        };
        for (int k = 0; k < d.PosCount * d.PerCount; ++k) {
            d.InArcs.push_back(random.percent(55) ? 0 : weight());
            d.OutArcs.push_back(random.percent(55) ? 0 : weight());
        }
        // The marking does not enter y'C = 0, and the constants are not compared here, so any
        // marking would do.
        d.Marks.assign(std::size_t(d.PosCount), 1);
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::InvariantsReport r = invariants(d);
        expectSameAsSupports(d, r);
        for (const auto& inv : r.p)
            wide += *std::max_element(inv.weights.begin(), inv.weights.end()) > (1LL << 32);
        // A failed EXPECT does not leave the loop by itself. Stopping here keeps the first bad
        // round from being buried under later ones.
        if (testing::Test::HasFailure())
            break;
    }
    // The nets do reach weights past 32 bits.
    EXPECT_GT(wide, 5);
}

// ---- Limits: rows, memory, cancel, progress ----

// Transitions 1 and 2 move a token around P1 -> P2 -> P1; transitions 3..22
// take from P3 and 23..42 put into it, so P3 alone makes 400 T-invariants.
petri::NetDescription cycleBesideABlowUp()
{
    petri::NetDescription d;
    d.PosCount = 3;
    d.PerCount = 42;
    d.InArcs.assign(3 * 42, 0);
    d.OutArcs.assign(3 * 42, 0);
    // Indices are written as t * 3 + p, both from 0, so the pair of arcs here is P1 -> transition
    // 1 -> P2 and the next pair leads back.
    d.InArcs[0 * 3 + 0] = 1;
    d.OutArcs[0 * 3 + 1] = 1;
    d.InArcs[1 * 3 + 1] = 1;
    d.OutArcs[1 * 3 + 0] = 1;
    for (int t = 2; t < 22; ++t)
        d.InArcs[std::size_t(t * 3 + 2)] = 1;
    for (int t = 22; t < 42; ++t)
        d.OutArcs[std::size_t(t * 3 + 2)] = 1;
    d.Marks = {1, 0, 0};
    return d;
}

TEST(InvariantLimits, EachLimitStopsAndSaysWhatWasFinal)
{
    const petri::NetDescription d = cycleBesideABlowUp();
    // The T-invariant of the token's round trip, which does not touch P3 and so cannot be held up
    // by it.
    Weights cycle(42, 0);
    cycle[0] = cycle[1] = 1;
    struct Case
    {
        const char* name;
        std::size_t rows;
        std::uint64_t bytes;
        petri::InvariantStatus status;
    };
    // The row limit of 100 is below the 400 pairs that P3 makes. For the memory case, 400 vectors
    // of 42 weights at 8 bytes would be 134,400 bytes, more than the 65,536 allowed. Each case has
    // one limit in reach, so the status tells which one stopped the search.
    for (const Case& c :
         {Case{"complete", 20'000, std::uint64_t(1) << 30, petri::InvariantStatus::Found},
          Case{"rows", 100, std::uint64_t(1) << 30, petri::InvariantStatus::TooMany},
          Case{"memory", 20'000, 64 * 1024, petri::InvariantStatus::MemoryLimit}}) {
        SCOPED_TRACE(c.name);
        petri::AnalysisOptions options;
        options.invariantRowLimit = c.rows;
        options.memoryLimit = c.bytes;
        const petri::InvariantsReport r = petri::findInvariants(analysable(d), d.Marks, options);
        // The P half must finish in all three cases: a limit reached by the T half may not spoil
        // the status of the other.
        EXPECT_EQ(r.pStatus, petri::InvariantStatus::Found);
        ASSERT_EQ(r.tStatus, c.status);
        // The T half has one equation per place, hence 3; the P half would have one per
        // transition.
        EXPECT_EQ(r.tProgress.constraints, 3u);
        if (c.status == petri::InvariantStatus::Found) {
            // The cycle, and one pair of a taker and a giver of P3 each.
            EXPECT_EQ(r.t.size(), 1u + 20u * 20u);
            EXPECT_EQ(r.tProgress.constraintsDone, 3u);
            continue;
        }
        // Stopped on P3: the cycle was already final, nothing else was.
        EXPECT_EQ(r.tProgress.constraintsDone, 2u);
        EXPECT_EQ(weightsOf(r.t), std::set<Weights>{cycle});
        // The peak may stand slightly above the limit: up to 1024 bytes, or one row, is accepted.
        if (c.status == petri::InvariantStatus::MemoryLimit)
            EXPECT_LE(r.tProgress.peakBytes, c.bytes + 1024);
        else
            EXPECT_LE(r.tProgress.peakRows, c.rows + 1);
        EXPECT_FALSE(r.coveredByP() && r.tStatus == petri::InvariantStatus::Found);

        // The text is checked on a report filled in by hand with the sizes and the invariants, so
        // no other analysis has to run.
        petri::NetReport report;
        report.places = d.PosCount;
        report.transitions = d.PerCount;
        report.invariants = r;
        const std::string text = petri::formatReportText(report);
        // The row limit is printed as it is. The memory limit of 65,536 bytes is 0.0625 MiB, which
        // shows as 0.1 with one decimal.
        EXPECT_NE(text.find(c.status == petri::InvariantStatus::TooMany
                                ? "промежуточных векторов стало больше 100."
                                : "промежуточные векторы заняли бы больше 0.1 МиБ."),
                  std::string::npos)
            << text;
        // The reader must be told how far the search got and that the list may be incomplete, and
        // still see the cycle that was final, written without its weights of 1.
        EXPECT_NE(text.find("Учтено уравнений: 2 из 3 (по одному на позицию).\n"
                            "  Уже найденные минимальные инварианты (список может быть неполным):\n"
                            "  T1 + T2\n"),
                  std::string::npos)
            << text;
    }
}

TEST(InvariantLimits, CancelAndProgress)
{
    const petri::NetDescription d = cycleBesideABlowUp();
    // The options hold a pointer to this flag, so it has to outlive both searches below.
    std::atomic<bool> cancel{false};
    std::vector<petri::AnalysisProgress> seen;
    petri::AnalysisOptions options;
    options.cancel = &cancel;
    options.progress = [&](const petri::AnalysisProgress& p) {
        seen.push_back(p);
        // Cancelled as the P-invariants finish their first transition.
        if (p.explored == 1)
            cancel = true;
    };
    const petri::InvariantsReport r = petri::findInvariants(analysable(d), d.Marks, options);
    EXPECT_EQ(r.pStatus, petri::InvariantStatus::Cancelled);
    // The T half is reported as cancelled too, although the flag was set during the P half.
    EXPECT_EQ(r.tStatus, petri::InvariantStatus::Cancelled);
    EXPECT_EQ(r.pProgress.constraintsDone, 1u);
    EXPECT_EQ(r.pProgress.constraints, 42u);
    // Two reports for 42 transitions: the search ends soon after the flag is set instead of
    // running through the remaining equations.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].phase, petri::AnalysisPhase::Invariants);
    // Transition 1 moves a token from P1 to P2, so those two places must be joined to cancel it,
    // while P3 is not touched and stays as it is.
    EXPECT_EQ(seen[1].found, 2u); // P1 + P2, and P3
    EXPECT_GT(seen[1].bytes, 0u);

    // Cancelled before it starts: nothing is claimed.
    const petri::InvariantsReport none = petri::findInvariants(analysable(d), d.Marks, options);
    // The flag is still set from the first run, since nothing clears it in between. A caller that
    // reuses its options has to reset it.
    EXPECT_EQ(none.pStatus, petri::InvariantStatus::Cancelled);
    EXPECT_TRUE(none.p.empty() && none.t.empty());
    EXPECT_FALSE(none.coveredByP());
}

// The net of one place and 120 transitions, half taking a token and
// half giving one: 60 x 60 T-invariants, each a taker with a giver.
TEST(InvariantLimits, OnePlaceAndManyTransitions)
{
    // Even transitions take one token and odd ones give one, so the input list reads 1,0,1,0 and
    // the output list 0,1,0,1.
    std::string in, out;
    for (int t = 0; t < 120; ++t) {
        in += std::string(t ? "," : "") + (t % 2 == 0 ? "1" : "0");
        out += std::string(t ? "," : "") + (t % 2 == 0 ? "0" : "1");
    }
    const petri::NetDescription d = read("Pos 1,Per 120,In{" + in + "},Out{" + out + "},Marks{3}");
    const petri::InvariantsReport all = invariants(d);
    ASSERT_EQ(all.tStatus, petri::InvariantStatus::Found);
    ASSERT_EQ(all.t.size(), 3600u);
    // A weight sum of 1 on each side, with no negative weights, means one taker and one giver
    // fired once.
    for (const auto& x : all.t) {
        int takers = 0, givers = 0;
        for (int t = 0; t < 120; ++t)
            (t % 2 == 0 ? takers : givers) += int(x.weights[std::size_t(t)]);
        EXPECT_EQ(takers, 1);
        EXPECT_EQ(givers, 1);
    }
    petri::AnalysisOptions options;
    options.invariantRowLimit = 1000;
    const petri::InvariantsReport capped = petri::findInvariants(analysable(d), d.Marks, options);
    EXPECT_EQ(capped.tStatus, petri::InvariantStatus::TooMany);
    // The single place is the single equation. Until it is done no vector is final, so nothing may
    // be listed, unlike the net above, whose cycle is independent of the place that blows up.
    EXPECT_TRUE(capped.t.empty());
    EXPECT_EQ(capped.tProgress.constraintsDone, 0u);
}

petri::CoverabilityReport cover(const petri::NetDescription& d)
{
    return petri::coverNet(analysable(d), d.Marks, {});
}

// unbounded holds one flag per place. Besides the flags, mutex.dbr is checked for its exact
// bounds, which make sense for a net without unbounded places.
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
    // The tree relies on extra tokens never disabling a transition. An inhibitor arc breaks that,
    // so such a net must be marked and not reported as complete.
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
        // The cap of 3000 stands in for infinity: a net that reaches it is taken as unbounded. If
        // randomNet came to draw bounded nets larger than that, the comparison below would fail
        // and the cap would have to grow.
        const testing_support::SimpleGraph g = testing_support::exploreSimply(d, d.Marks, 3000);
        EXPECT_EQ(omega, g.capped || g.overflow);
        // A net with an unbounded place has no finite highest marking to compare, so it is counted
        // and left.
        if (omega) {
            ++unbounded;
            continue;
        }
        ++bounded;
        for (std::size_t p = 0; p < g.highest.size(); ++p)
            EXPECT_EQ(c.bounds[p], g.highest[p]);
    }
    // Without these two counts the test could pass on nets of one kind alone and say nothing about
    // the other.
    EXPECT_GT(bounded, 50);
    EXPECT_GT(unbounded, 50);
}

} // namespace
