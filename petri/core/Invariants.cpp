// Minimal non-negative invariants by Farkas' elimination: start from the
// identity beside the incidence matrix, cancel one column at a time by
// positive combinations of pairs, and keep only rows of minimal support, so
// that what is left are the minimal-support semiflows, each in its smallest
// integer weights. All arithmetic is checked 64-bit.

#include "petri/core/NetAnalysis.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

namespace petri {

namespace {

struct Row
{
    std::vector<std::int64_t> values; // constraints first, then the weights
    std::vector<std::uint64_t> support;
};

bool subset(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] & ~b[i])
            return false;
    return true;
}

std::int64_t magnitude(std::int64_t v)
{
    return v < 0 ? -v : v; // entries never reach the lowest value: they are checked below it
}

// Rows: one per variable, constraint coefficients given column-wise by
// coefficient(variable, constraint). The answers are weight vectors.
InvariantStatus solve(std::size_t variables, std::size_t constraints,
                      const std::function<std::int64_t(std::size_t, std::size_t)>& coefficient,
                      const AnalysisOptions& options, std::vector<std::vector<std::int64_t>>& out)
{
    constexpr std::int64_t Limit = std::numeric_limits<std::int64_t>::max() / 2;
    const std::size_t words = (variables + 63) / 64;
    std::vector<Row> rows(variables);
    for (std::size_t v = 0; v < variables; ++v) {
        rows[v].values.assign(constraints + variables, 0);
        for (std::size_t c = 0; c < constraints; ++c)
            rows[v].values[c] = coefficient(v, c);
        rows[v].values[constraints + v] = 1;
        rows[v].support.assign(words, 0);
        rows[v].support[v / 64] |= std::uint64_t(1) << (v % 64);
    }
    for (std::size_t c = 0; c < constraints; ++c) {
        if (options.cancel && options.cancel->load())
            return InvariantStatus::Cancelled;
        std::vector<Row> next;
        std::vector<const Row*> positive, negative;
        for (const Row& r : rows) {
            if (r.values[c] == 0)
                next.push_back(r);
            else
                (r.values[c] > 0 ? positive : negative).push_back(&r);
        }
        for (const Row* a : positive)
            for (const Row* b : negative) {
                const std::int64_t ka = -b->values[c], kb = a->values[c];
                Row r;
                r.values.resize(a->values.size());
                std::int64_t divisor = 0;
                for (std::size_t i = 0; i < r.values.size(); ++i) {
                    std::int64_t x = 0, y = 0, sum = 0;
                    if (__builtin_mul_overflow(ka, a->values[i], &x) ||
                        __builtin_mul_overflow(kb, b->values[i], &y) ||
                        __builtin_add_overflow(x, y, &sum) || sum > Limit || sum < -Limit)
                        return InvariantStatus::Overflow;
                    r.values[i] = sum;
                    divisor = std::gcd(divisor, magnitude(sum));
                }
                if (divisor > 1)
                    for (std::int64_t& x : r.values)
                        x /= divisor;
                r.support.resize(words);
                for (std::size_t i = 0; i < words; ++i)
                    r.support[i] = a->support[i] | b->support[i];
                next.push_back(std::move(r));
                if (next.size() > options.invariantRowLimit)
                    return InvariantStatus::TooMany;
            }
        // Only minimal supports stay; of equal supports the first.
        std::vector<std::size_t> order(next.size());
        std::iota(order.begin(), order.end(), 0);
        auto count = [](const Row& r) {
            std::size_t n = 0;
            for (std::uint64_t w : r.support)
                n += std::size_t(__builtin_popcountll(w));
            return n;
        };
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return count(next[x]) < count(next[y]);
        });
        std::vector<Row> kept;
        for (std::size_t k : order) {
            bool minimal = true;
            for (const Row& r : kept)
                if (subset(r.support, next[k].support)) {
                    minimal = false;
                    break;
                }
            if (minimal)
                kept.push_back(std::move(next[k]));
        }
        rows = std::move(kept);
    }
    for (const Row& r : rows)
        out.emplace_back(r.values.begin() + std::ptrdiff_t(constraints), r.values.end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if ((a[i] != 0) != (b[i] != 0))
                return a[i] != 0;
        return a < b;
    });
    return InvariantStatus::Found;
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
    report.pStatus = solve(
        P, T, [&](std::size_t p, std::size_t t) { return incidence(net, int(p), int(t)); }, options,
        weights);
    report.placeCovered.assign(P, 0);
    if (report.pStatus == InvariantStatus::Found)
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
    report.tStatus = solve(
        T, P, [&](std::size_t t, std::size_t p) { return incidence(net, int(p), int(t)); }, options,
        weights);
    report.transitionCovered.assign(T, 0);
    if (report.tStatus == InvariantStatus::Found)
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
