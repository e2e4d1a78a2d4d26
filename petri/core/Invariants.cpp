// Minimal non-negative invariants by Farkas' elimination: start from the
// identity beside the incidence matrix, cancel one constraint at a time by
// positive combinations of pairs, and keep only rows of minimal support, so
// that what is left are the minimal-support semiflows, each in its smallest
// integer weights.
//
// Every row is divided by the gcd of its entries as soon as it is made, and
// rows are kept in 128 bits: the rows of the elimination are themselves
// minimal semiflows of the constraints done so far, so they stay close to the
// size of the answers, but their products need the room (and, rarely, more:
// such a step is done exactly and brought back to 128 bits). Only an answer
// whose weights pass 64 bits is an overflow of the result.
//
// The rows are what grows (they can be exponential in number), so they are
// what the options' limits count: rows at once, their bytes, cancel.

#include "petri/core/NetAnalysis.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

namespace petri {

namespace {

// The compilers we build with have 128-bit integers as an extension.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UWide;
using BigInt = boost::multiprecision::cpp_int;

struct Row
{
    std::vector<Wide> values; // constraints first, then the weights
    std::vector<std::uint64_t> support;
};

bool subset(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] & ~b[i])
            return false;
    return true;
}

std::size_t bitCount(const std::vector<std::uint64_t>& support)
{
    std::size_t n = 0;
    for (std::uint64_t w : support)
        n += std::size_t(__builtin_popcountll(w));
    return n;
}

// The lowest value is never stored (every sum is checked against it), so the
// magnitude always fits.
UWide magnitude(Wide v)
{
    return v < 0 ? static_cast<UWide>(-v) : static_cast<UWide>(v);
}

UWide gcd(UWide a, UWide b)
{
    while (b != 0) {
        const UWide r = a % b;
        a = b;
        b = r;
    }
    return a;
}

class Elimination
{
public:
    Elimination(std::size_t variables, std::size_t constraints, const AnalysisOptions& options)
        : m_variables(variables), m_constraints(constraints), m_options(options),
          m_words((variables + 63) / 64),
          m_rowBytes(sizeof(Row) + (constraints + variables) * sizeof(Wide) +
                     m_words * sizeof(std::uint64_t))
    {}

    InvariantStatus solve(const std::function<std::int64_t(std::size_t, std::size_t)>& coefficient,
                          std::vector<std::vector<std::int64_t>>& out, InvariantProgress& progress);

private:
    bool cancelled() const { return m_options.cancel && m_options.cancel->load(); }
    bool overBudget(std::size_t rowsHeld);
    std::size_t pickConstraint(const std::vector<char>& done) const;
    InvariantStatus combine(const Row& a, const Row& b, std::size_t c, Row& r) const;
    InvariantStatus eliminate(std::size_t c);
    void keepMinimal(std::vector<Row>& next);
    void report(std::size_t done);

    std::size_t m_variables, m_constraints;
    const AnalysisOptions& m_options;
    std::size_t m_words, m_rowBytes;
    std::vector<Row> m_rows;
    std::uint64_t m_peakRows = 0, m_peakBytes = 0;
    InvariantStatus m_budget = InvariantStatus::Found; // why overBudget said so
};

bool Elimination::overBudget(std::size_t rowsHeld)
{
    const std::uint64_t bytes = std::uint64_t(rowsHeld) * m_rowBytes;
    m_peakRows = std::max<std::uint64_t>(m_peakRows, rowsHeld);
    m_peakBytes = std::max(m_peakBytes, bytes);
    if (rowsHeld > m_options.invariantRowLimit)
        m_budget = InvariantStatus::TooMany;
    else if (bytes > m_options.memoryLimit)
        m_budget = InvariantStatus::MemoryLimit;
    else
        return false;
    return true;
}

// The constraint that adds the fewest rows next (positive times negative
// rows, less the rows it removes): the order does not change the answers, but
// a bad one multiplies the rows on the way.
std::size_t Elimination::pickConstraint(const std::vector<char>& done) const
{
    std::size_t best = m_constraints;
    long double bestGrowth = 0;
    for (std::size_t c = 0; c < m_constraints; ++c) {
        if (done[c])
            continue;
        std::size_t positive = 0, negative = 0;
        for (const Row& r : m_rows) {
            positive += r.values[c] > 0;
            negative += r.values[c] < 0;
        }
        const long double growth = (long double)positive * (long double)negative -
                                   (long double)positive - (long double)negative;
        if (best == m_constraints || growth < bestGrowth) {
            best = c;
            bestGrowth = growth;
        }
    }
    return best;
}

InvariantStatus Elimination::combine(const Row& a, const Row& b, std::size_t c, Row& r) const
{
    // a[c] > 0 > b[c]: -b[c] a + a[c] b cancels c, in lowest terms.
    Wide ka = -b.values[c], kb = a.values[c];
    const auto common = static_cast<Wide>(gcd(magnitude(ka), magnitude(kb)));
    ka /= common;
    kb /= common;
    r.values.resize(a.values.size());
    UWide divisor = 0;
    bool wide = false;
    for (std::size_t i = 0; i < r.values.size() && !wide; ++i) {
        Wide x = 0, y = 0, sum = 0;
        wide = __builtin_mul_overflow(ka, a.values[i], &x) ||
               __builtin_mul_overflow(kb, b.values[i], &y) || __builtin_add_overflow(x, y, &sum) ||
               sum == std::numeric_limits<Wide>::min();
        r.values[i] = sum;
        divisor = gcd(divisor, magnitude(sum));
    }
    if (wide) {
        // The products passed 128 bits; the row in lowest terms may not.
        std::vector<BigInt> exact(r.values.size());
        BigInt common128 = 0;
        for (std::size_t i = 0; i < exact.size(); ++i) {
            exact[i] = BigInt(ka) * BigInt(a.values[i]) + BigInt(kb) * BigInt(b.values[i]);
            common128 = boost::multiprecision::gcd(common128, BigInt(abs(exact[i])));
        }
        const BigInt largest(std::numeric_limits<Wide>::max());
        for (std::size_t i = 0; i < exact.size(); ++i) {
            const BigInt x = exact[i] / common128;
            if (abs(x) > largest)
                return InvariantStatus::IntermediateOverflow;
            r.values[i] = static_cast<Wide>(x);
        }
    } else if (divisor > 1) {
        for (Wide& x : r.values)
            x /= static_cast<Wide>(divisor);
    }
    r.support.resize(m_words);
    for (std::size_t i = 0; i < m_words; ++i)
        r.support[i] = a.support[i] | b.support[i];
    return InvariantStatus::Found;
}

InvariantStatus Elimination::eliminate(std::size_t c)
{
    std::vector<Row> next;
    std::vector<const Row*> positive, negative;
    for (const Row& r : m_rows) {
        if (r.values[c] == 0)
            next.push_back(r);
        else
            (r.values[c] > 0 ? positive : negative).push_back(&r);
    }
    std::size_t made = 0;
    for (const Row* a : positive)
        for (const Row* b : negative) {
            if (++made % 1024 == 0 && cancelled())
                return InvariantStatus::Cancelled;
            Row r;
            if (const InvariantStatus why = combine(*a, *b, c, r); why != InvariantStatus::Found)
                return why;
            next.push_back(std::move(r));
            if (overBudget(m_rows.size() + next.size()))
                return m_budget;
        }
    if (!positive.empty() && !negative.empty())
        keepMinimal(next);
    if (cancelled())
        return InvariantStatus::Cancelled;
    m_rows = std::move(next);
    return InvariantStatus::Found;
}

// Only minimal supports stay; of equal supports the first.
void Elimination::keepMinimal(std::vector<Row>& next)
{
    std::vector<std::size_t> order(next.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::size_t> counts(next.size());
    for (std::size_t k = 0; k < next.size(); ++k)
        counts[k] = bitCount(next[k].support);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return counts[x] < counts[y]; });
    std::vector<Row> kept;
    for (std::size_t k : order) {
        if (kept.size() % 256 == 0 && cancelled())
            return; // the caller sees the flag and drops this step
        bool minimal = true;
        for (const Row& r : kept)
            if (subset(r.support, next[k].support)) {
                minimal = false;
                break;
            }
        if (minimal)
            kept.push_back(std::move(next[k]));
    }
    next = std::move(kept);
}

void Elimination::report(std::size_t done)
{
    if (m_options.progress)
        m_options.progress({std::uint64_t(done), std::uint64_t(m_rows.size()),
                            std::uint64_t(m_rows.size()) * m_rowBytes, AnalysisPhase::Invariants});
}

InvariantStatus
Elimination::solve(const std::function<std::int64_t(std::size_t, std::size_t)>& coefficient,
                   std::vector<std::vector<std::int64_t>>& out, InvariantProgress& progress)
{
    progress.constraints = m_constraints;
    progress.rowLimit = m_options.invariantRowLimit;
    progress.memoryLimit = m_options.memoryLimit;
    InvariantStatus status = InvariantStatus::Found;
    if (overBudget(m_variables)) {
        status = m_budget;
    } else {
        m_rows.resize(m_variables);
        for (std::size_t v = 0; v < m_variables; ++v) {
            Row& r = m_rows[v];
            r.values.assign(m_constraints + m_variables, 0);
            for (std::size_t c = 0; c < m_constraints; ++c)
                r.values[c] = coefficient(v, c);
            r.values[m_constraints + v] = 1;
            r.support.assign(m_words, 0);
            r.support[v / 64] |= std::uint64_t(1) << (v % 64);
        }
    }
    std::vector<char> done(m_constraints, 0);
    for (std::size_t step = 0; status == InvariantStatus::Found && step < m_constraints; ++step) {
        if (cancelled()) {
            status = InvariantStatus::Cancelled;
            break;
        }
        const std::size_t c = pickConstraint(done);
        status = eliminate(c);
        if (status != InvariantStatus::Found)
            break;
        done[c] = 1;
        progress.constraintsDone = step + 1;
        report(step + 1);
    }

    // The rows held are minimal semiflows of the constraints done; those that
    // meet the others as well are minimal answers, even after a stop.
    constexpr Wide Largest = std::numeric_limits<std::int64_t>::max();
    for (const Row& r : m_rows) {
        bool final = true;
        for (std::size_t c = 0; c < m_constraints && final; ++c)
            final = r.values[c] == 0;
        if (!final)
            continue;
        const auto weights = r.values.begin() + std::ptrdiff_t(m_constraints);
        if (std::any_of(weights, r.values.end(), [](Wide w) { return w > Largest; })) {
            if (status == InvariantStatus::Found)
                status = InvariantStatus::Overflow;
            continue;
        }
        out.emplace_back(weights, r.values.end());
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if ((a[i] != 0) != (b[i] != 0))
                return a[i] != 0;
        return a < b;
    });
    progress.peakRows = m_peakRows;
    progress.peakBytes = m_peakBytes;
    m_rows.clear();
    m_rows.shrink_to_fit();
    return status;
}

std::int64_t incidence(const AnalysisNet& net, int p, int t)
{
    const std::int64_t b = net.inArc(t, p), c = net.outArc(t, p);
    return std::max<std::int64_t>(c, 0) - std::max<std::int64_t>(b, 0);
}

} // namespace

bool InvariantsReport::coveredByP() const
{
    return ran && pStatus == InvariantStatus::Found &&
           std::all_of(placeCovered.begin(), placeCovered.end(), [](char c) { return c != 0; });
}

InvariantsReport findInvariants(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                                const AnalysisOptions& options)
{
    InvariantsReport report;
    report.ran = true;
    const auto P = std::size_t(net.places), T = std::size_t(net.transitions);
    if (options.progress)
        options.progress({0, 0, 0, AnalysisPhase::Invariants});

    std::vector<std::vector<std::int64_t>> weights;
    report.pStatus =
        Elimination(P, T, options)
            .solve([&](std::size_t p, std::size_t t) { return incidence(net, int(p), int(t)); },
                   weights, report.pProgress);
    // Covering is only claimed from a complete list (coveredByP).
    report.placeCovered.assign(P, 0);
    for (auto& w : weights) {
        Invariant inv;
        inv.weights = std::move(w);
        std::int64_t sum = 0;
        inv.constantKnown = true;
        for (std::size_t p = 0; p < P; ++p) {
            std::int64_t term = 0;
            const std::int64_t tokens = p < start.size() ? start[p] : 0;
            if (__builtin_mul_overflow(inv.weights[p], tokens, &term) ||
                __builtin_add_overflow(sum, term, &sum))
                inv.constantKnown = false;
            if (inv.weights[p] != 0)
                report.placeCovered[p] = 1;
        }
        inv.constant = inv.constantKnown ? sum : 0;
        report.p.push_back(std::move(inv));
    }

    weights.clear();
    if (report.pStatus == InvariantStatus::Cancelled) {
        report.tStatus = InvariantStatus::Cancelled;
        report.tProgress.constraints = P;
        return report;
    }
    report.tStatus =
        Elimination(T, P, options)
            .solve([&](std::size_t t, std::size_t p) { return incidence(net, int(p), int(t)); },
                   weights, report.tProgress);
    report.transitionCovered.assign(T, 0);
    for (auto& w : weights) {
        Invariant inv;
        inv.weights = std::move(w);
        for (std::size_t t = 0; t < T; ++t)
            if (inv.weights[t] != 0)
                report.transitionCovered[t] = 1;
        report.t.push_back(std::move(inv));
    }
    return report;
}

} // namespace petri
