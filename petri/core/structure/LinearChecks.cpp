// The linear questions. Each answer carries a certificate that is checked
// here in exact integer arithmetic before it is reported; a solver answer that
// does not check out becomes Unknown. The alternatives come from Farkas'
// lemma: when no positive invariant covers a place, some combination of
// firings raises that place and lowers none, and so on.

#include "petri/core/structure/LinearProgram.h"
#include "petri/core/structure/StructureParts.h"

#include <algorithm>

namespace petri::structure {

namespace {

using Vector = std::vector<std::int64_t>;
using Terms = std::vector<std::vector<std::pair<std::int32_t, std::int64_t>>>;

// The non-zero entries of C, by transition (place, C[p][t]) and by place.
struct Incidence
{
    Terms byTransition, byPlace;
};

// One pass fills both views, so they are transposes of each other: a program whose rows come from
// one view can have its certificate checked against the other. Each line of byPlace comes out in
// increasing transition order.
Incidence incidenceOf(const StructureNet& net)
{
    Incidence c;
    c.byTransition.resize(std::size_t(net.transitions));
    c.byPlace.resize(std::size_t(net.places));
    for (int t = 0; t < net.transitions; ++t)
        for (const StructureArc& a : net.changes(t)) {
            c.byTransition[std::size_t(t)].push_back({a.place, a.weight});
            c.byPlace[std::size_t(a.place)].push_back({t, a.weight});
        }
    return c;
}

// Sums are formed in Wide and tested here before they are narrowed; a wrapped value could
// otherwise pass a sign test and confirm a false certificate.
bool fits(Wide v)
{
    return v >= Wide(INT64_MIN) && v <= Wide(INT64_MAX);
}

// sum over terms of weights[index] * coefficient, for every line.
bool products(const Terms& lines, const Vector& weights, Vector& out)
{
    // A line without terms gives 0. For the line (0, 2), (3, -1) and weights 3 at index 0 and 5 at
    // index 3 the result is 6 - 5 = 1. False means a sum left the 64-bit range; out is then only
    // partly filled and must not be used.
    out.assign(lines.size(), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Wide sum = 0;
        for (const auto& [j, c] : lines[i])
            sum += Wide(weights[std::size_t(j)]) * c;
        if (!fits(sum))
            return false;
        out[i] = std::int64_t(sum);
    }
    return true;
}

bool readIntegers(const std::vector<double>& values, std::size_t first, std::size_t count,
                  Vector& out)
{
    // Reads the slice of count values from first on, and gives up at the first one that integral()
    // does not accept, so out counts only when this returns true.
    out.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (!integral(values[first + i], out[i]))
            return false;
    return true;
}

// Free integer columns as a difference of two non-negative ones, so that the
// smallest certificate is asked for.
struct FreeColumns
{
    int plus = 0, minus = 0;
};

// The plus columns come first as one run, then the minus columns as another, so entry i is the
// pair plus + i and minus + i. With count 3 in an empty program, plus is 0 and minus is 3, and
// entry 1 uses columns 1 and 4. Cost 1 on both halves makes a pair cost the absolute value of its
// entry.
FreeColumns addFree(LinearProgram& lp, std::size_t count)
{
    FreeColumns f;
    f.plus = lp.addColumn(0, LinearProgram::Infinity, 1);
    for (std::size_t i = 1; i < count; ++i)
        lp.addColumn(0, LinearProgram::Infinity, 1);
    f.minus = lp.addColumn(0, LinearProgram::Infinity, 1);
    for (std::size_t i = 1; i < count; ++i)
        lp.addColumn(0, LinearProgram::Infinity, 1);
    return f;
}

bool readFree(const std::vector<double>& values, const FreeColumns& f, std::size_t count,
              Vector& out)
{
    Vector plus, minus;
    if (!readIntegers(values, std::size_t(f.plus), count, plus) ||
        !readIntegers(values, std::size_t(f.minus), count, minus))
        return false;
    // A pair of 0 and 2 reads back as -2.
    out.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = plus[i] - minus[i];
    return true;
}

// A positive invariant over `variables`, constraint by constraint given by
// `constraints` (variable, coefficient); when there is none, the first
// variable no non-negative invariant covers, with the Farkas certificate
// over the constraints (`columns` gives the same entries variable by variable).
ClassAnswer cover(NetClass netClass, std::size_t variables, const Terms& constraints,
                  const Terms& columns, ClassReasonKind uncovered, const SolverLimits& limits)
{
    // Works in three steps: look for an invariant with every weight at least 1; failing that, find
    // the variables that no invariant can cover; then prove it for one of them. Verdicts Yes and
    // No are set only after an exact check, and the other ways out give Unknown.
    ClassAnswer answer;
    answer.netClass = netClass;
    auto unknown = [&](SolverStatus) {
        answer.holds = Verdict::Unknown;
        answer.reason.kind = ClassReasonKind::Undecided;
        return answer;
    };
    {
        // A linear program cannot ask for w > 0, so it asks for w >= 1. Nothing is lost, as the
        // rows are all equal to 0 and a multiple of a solution is a solution: (1/2, 1) becomes (1,
        // 2).
        LinearProgram lp;
        lp.setScalable();
        for (std::size_t v = 0; v < variables; ++v)
            lp.addColumn(1, LinearProgram::Infinity, 1);
        for (const auto& line : constraints) {
            std::vector<std::pair<int, double>> terms;
            for (const auto& [v, c] : line)
                terms.push_back({v, double(c)});
            lp.addRow(terms, 0, 0);
        }
        const LinearProgram::Result r = lp.solve(limits);
        if (r.status != SolverStatus::Solved)
            return unknown(r.status);
        if (r.feasible) {
            // The order of these tests matters: w and check are filled by the first two, and the
            // later ones read them only if both succeeded. Rounding to integers may break an
            // equation, which the last test notices.
            Vector w, check;
            if (!readIntegers(r.values, 0, variables, w) || !products(constraints, w, check) ||
                std::any_of(w.begin(), w.end(), [](std::int64_t x) { return x < 1; }) ||
                std::any_of(check.begin(), check.end(), [](std::int64_t x) { return x != 0; }))
                return unknown(SolverStatus::Failed);
            answer.holds = Verdict::Yes;
            answer.witness = std::move(w);
            return answer;
        }
    }
    // Which variables some non-negative invariant covers: z <= w, z <= 1,
    // maximise the z; the cone scales, so a covered variable reaches 1.
    std::vector<std::size_t> candidates;
    {
        // Columns 0 to variables - 1 are the w and the next ones the z, so with 3 variables the z
        // of variable 1 is column 4. Setting everything to 0 satisfies the rows, so an infeasible
        // answer here can only be a solver's error and becomes Unknown.
        LinearProgram lp;
        for (std::size_t v = 0; v < variables; ++v)
            lp.addColumn(0, LinearProgram::Infinity, 0, false);
        for (std::size_t v = 0; v < variables; ++v)
            lp.addColumn(0, 1, -1, false);
        for (const auto& line : constraints) {
            std::vector<std::pair<int, double>> terms;
            for (const auto& [v, c] : line)
                terms.push_back({v, double(c)});
            lp.addRow(terms, 0, 0);
        }
        for (std::size_t v = 0; v < variables; ++v)
            lp.addRow({{int(variables + v), 1.0}, {int(v), -1.0}}, -LinearProgram::Infinity, 0);
        const LinearProgram::Result r = lp.solve(limits);
        if (r.status != SolverStatus::Solved || !r.feasible)
            return unknown(r.status);
        // Invariants can be added up, so at the optimum all coverable z are 1 together and the
        // others 0; 0.5 tells them apart despite rounding. The list is only a hint, since each
        // candidate still needs its own certificate below.
        for (std::size_t v = 0; v < variables; ++v)
            if (r.values[variables + v] < 0.5)
                candidates.push_back(v);
    }
    // Certificate for a variable v: u over the constraints with
    // u·column(w) >= 0 for every w and u·column(v) >= 1.
    for (std::size_t v : candidates) {
        // Why such a u is a proof: for a non-negative invariant z, summing the constraints with
        // weights u gives 0, and the same sum taken by variable is at least z[v]. So z[v] must be
        // 0. The entries of u may have either sign, because the constraints are equations.
        LinearProgram lp;
        lp.setScalable();
        const FreeColumns u = addFree(lp, constraints.size());
        for (std::size_t w = 0; w < variables; ++w) {
            std::vector<std::pair<int, double>> terms;
            for (const auto& [c, value] : columns[w]) {
                terms.push_back({u.plus + c, double(value)});
                terms.push_back({u.minus + c, -double(value)});
            }
            lp.addRow(terms, w == v ? 1.0 : 0.0, LinearProgram::Infinity);
        }
        const LinearProgram::Result r = lp.solve(limits);
        if (r.status != SolverStatus::Solved)
            return unknown(r.status);
        // A candidate without a usable certificate is passed over and the next one tried, whereas
        // a solver that did not finish ends the search above.
        Vector cert, check;
        if (!r.feasible || !readFree(r.values, u, constraints.size(), cert) ||
            !products(columns, cert, check))
            continue;
        bool ok = check[v] >= 1;
        for (std::int64_t x : check)
            ok = ok && x >= 0;
        if (!ok)
            continue;
        answer.holds = Verdict::No;
        // v is a place number when cover() was asked about places and a transition number
        // otherwise, so the caller's reason kind also chooses the field.
        answer.reason.kind = uncovered;
        (uncovered == ClassReasonKind::PlaceUncovered ? answer.reason.place
                                                      : answer.reason.transition) = std::int32_t(v);
        answer.reason.certificate = std::move(cert);
        return answer;
    }
    // Reached when there was no candidate or none could be proved uncovered.
    return unknown(SolverStatus::Failed);
}

// A marking shorter than the net counts as 0 in the places it lacks.
std::int64_t startAt(const std::vector<std::int32_t>& start, std::size_t p)
{
    return p < start.size() ? start[p] : 0;
}

} // namespace

// Conservative: some y > 0 with y·C = 0, a weighted token sum that never
// changes (Murata 1989).
ClassAnswer checkConservative(const StructureNet& net, const SolverLimits& limits)
{
    // The weights sit on places, and each transition gives one equation: its firing must leave the
    // weighted sum unchanged.
    const Incidence c = incidenceOf(net);
    return cover(NetClass::Conservative, std::size_t(net.places), c.byTransition, c.byPlace,
                 ClassReasonKind::PlaceUncovered, limits);
}

// Consistent: some x > 0 with C·x = 0, firings of every transition that lead
// back to the marking they start from (Murata 1989).
ClassAnswer checkConsistent(const StructureNet& net, const SolverLimits& limits)
{
    // The same search with the roles swapped: the weights are firing counts, and each place gives
    // one equation.
    const Incidence c = incidenceOf(net);
    return cover(NetClass::Consistent, std::size_t(net.transitions), c.byPlace, c.byTransition,
                 ClassReasonKind::TransitionUncovered, limits);
}

// Looks for y >= 1 with y·C <= 0, and failing that for x >= 0 with C·x >= 0 and not zero. Both
// cannot exist, as y·C·x would be at most 0 and also above 0. The verdict does not depend on
// start, which only serves the bounds: No speaks of growth from a start with enough tokens, not
// necessarily from this one.
BoundednessReport checkBoundedness(const StructureNet& net, const std::vector<std::int32_t>& start,
                                   const SolverLimits& limits)
{
    BoundednessReport b;
    b.ran = true;
    const Incidence c = incidenceOf(net);
    const auto P = std::size_t(net.places), T = std::size_t(net.transitions);
    {
        LinearProgram lp;
        lp.setScalable();
        for (std::size_t p = 0; p < P; ++p)
            lp.addColumn(1, LinearProgram::Infinity, 1);
        for (const auto& line : c.byTransition) {
            std::vector<std::pair<int, double>> terms;
            for (const auto& [p, v] : line)
                terms.push_back({p, double(v)});
            lp.addRow(terms, -LinearProgram::Infinity, 0);
        }
        const LinearProgram::Result r = lp.solve(limits);
        b.status = r.status;
        if (r.status != SolverStatus::Solved)
            return b;
        if (r.feasible) {
            Vector y, yC;
            if (readIntegers(r.values, 0, P, y) && products(c.byTransition, y, yC) &&
                std::all_of(y.begin(), y.end(), [](std::int64_t v) { return v >= 1; }) &&
                std::all_of(yC.begin(), yC.end(), [](std::int64_t v) { return v <= 0; })) {
                b.bounded = Verdict::Yes;
                // y·M <= y·M0 and M >= 0 give y[p]·M(p) <= y·M0.
                bool nonNegative = true;
                // With y = (1, 2) and M0 = (3, 1) the total is 5, which bounds the places by 5 and
                // by 5 / 2 = 2. Dropping the other places' terms needs counts that are not
                // negative, so a negative start leaves bounds empty.
                Wide total = 0;
                for (std::size_t p = 0; p < P; ++p) {
                    nonNegative = nonNegative && startAt(start, p) >= 0;
                    total += Wide(y[p]) * startAt(start, p);
                }
                if (nonNegative)
                    for (std::size_t p = 0; p < P; ++p) {
                        const Wide bound = total / y[p];
                        // y[p] is at least 1 here, so the division is defined; a bound past the
                        // 64-bit range is given as INT64_MAX.
                        b.bounds.push_back(fits(bound) ? std::int64_t(bound) : INT64_MAX);
                    }
                b.y = std::move(y);
                b.yC = std::move(yC);
            } else {
                b.status = SolverStatus::Failed;
            }
            return b;
        }
    }
    LinearProgram lp;
    lp.setScalable();
    for (std::size_t t = 0; t < T; ++t)
        lp.addColumn(0, LinearProgram::Infinity, 1);
    // columnSum[t] is what one firing of t adds to the token count of the whole net: 1 if it takes
    // one token and puts two. With each place's row at least 0, asking for a total of at least 1
    // makes some place grow without saying which.
    std::vector<double> columnSum(T, 0.0);
    for (const auto& line : c.byPlace) {
        std::vector<std::pair<int, double>> terms;
        for (const auto& [t, v] : line) {
            terms.push_back({t, double(v)});
            columnSum[std::size_t(t)] += double(v);
        }
        lp.addRow(terms, 0, LinearProgram::Infinity);
    }
    std::vector<std::pair<int, double>> total;
    for (std::size_t t = 0; t < T; ++t)
        total.push_back({int(t), columnSum[t]});
    lp.addRow(total, 1, LinearProgram::Infinity);
    const LinearProgram::Result r = lp.solve(limits);
    b.status = r.status;
    if (r.status != SolverStatus::Solved)
        return b;
    // If the solver finds neither y nor x, or x fails the exact test, no verdict is given and the
    // status becomes Failed.
    Vector x, Cx;
    if (r.feasible && readIntegers(r.values, 0, T, x) && products(c.byPlace, x, Cx) &&
        std::all_of(x.begin(), x.end(), [](std::int64_t v) { return v >= 0; }) &&
        std::all_of(Cx.begin(), Cx.end(), [](std::int64_t v) { return v >= 0; }) &&
        std::any_of(Cx.begin(), Cx.end(), [](std::int64_t v) { return v > 0; })) {
        b.bounded = Verdict::No;
        b.x = std::move(x);
        b.Cx = std::move(Cx);
    } else {
        b.status = SolverStatus::Failed;
    }
    return b;
}

namespace {

// Bounds on M = M0 + C·x, place by place; high may be absent.
struct Window
{
    // One entry per place in all three vectors. high needs an entry even where hasHigh is 0,
    // because the check of y in solveWindow() reads it before its loop stops.
    std::vector<std::int64_t> low, high;
    std::vector<char> hasHigh;
};

// x >= 0 with low <= M0 + C·x <= high; if none, y with y·C <= 0 whose
// y·M0 is below what every marking in the window has.
StateEquationAnswer solveWindow(const StructureNet& net, const std::vector<std::int32_t>& start,
                                const Window& window, const SolverLimits& limits)
{
    StateEquationAnswer a;
    const Incidence c = incidenceOf(net);
    const auto P = std::size_t(net.places), T = std::size_t(net.transitions);
    {
        // Not marked scalable, unlike the other programs with integer answers: a multiple of x may
        // leave the window.
        LinearProgram lp;
        for (std::size_t t = 0; t < T; ++t)
            lp.addColumn(0, LinearProgram::Infinity, 1);
        for (std::size_t p = 0; p < P; ++p) {
            std::vector<std::pair<int, double>> terms;
            for (const auto& [t, v] : c.byPlace[p])
                terms.push_back({t, double(v)});
            // M0 is moved to the other side, so the row bounds C·x alone: from 3 tokens, a window
            // of 1 to 5 becomes -2 to 2.
            const double m0 = double(startAt(start, p));
            lp.addRow(terms, double(window.low[p]) - m0,
                      window.hasHigh[p] ? double(window.high[p]) - m0 : LinearProgram::Infinity);
        }
        const LinearProgram::Result r = lp.solve(limits);
        a.status = r.status;
        if (r.status != SolverStatus::Solved)
            return a;
        if (r.feasible) {
            Vector x, Cx;
            bool ok = readIntegers(r.values, 0, T, x) && products(c.byPlace, x, Cx) &&
                      std::all_of(x.begin(), x.end(), [](std::int64_t v) { return v >= 0; });
            for (std::size_t p = 0; ok && p < P; ++p) {
                const Wide m = Wide(startAt(start, p)) + Cx[p];
                ok = m >= window.low[p] && (!window.hasHigh[p] || m <= window.high[p]);
            }
            if (!ok) {
                a.status = SolverStatus::Failed;
                return a;
            }
            // Yes means only that the equation has a solution; no order in which the firings of x
            // could really happen is claimed.
            a.allows = Verdict::Yes;
            a.x = std::move(x);
            return a;
        }
    }
    // y = y+ - y-, the minus part only where the window has a top.
    LinearProgram lp;
    lp.setScalable();
    const FreeColumns y = addFree(lp, P);
    for (std::size_t t = 0; t < T; ++t) {
        std::vector<std::pair<int, double>> terms;
        for (const auto& [p, v] : c.byTransition[t]) {
            terms.push_back({y.plus + p, double(v)});
            terms.push_back({y.minus + p, -double(v)});
        }
        lp.addRow(terms, -LinearProgram::Infinity, 0);
    }
    // The row asks that the least y·M in the window exceed y·M0 by at least 1. A positive weight
    // is least at low, a negative one at high. Without a top a negative weight would have no least
    // value, so its minus column is held at 0.
    std::vector<std::pair<int, double>> gap;
    for (std::size_t p = 0; p < P; ++p) {
        const double m0 = double(startAt(start, p));
        gap.push_back({y.plus + int(p), double(window.low[p]) - m0});
        if (window.hasHigh[p])
            gap.push_back({y.minus + int(p), m0 - double(window.high[p])});
        else
            lp.addRow({{y.minus + int(p), 1.0}}, 0, 0);
    }
    lp.addRow(gap, 1, LinearProgram::Infinity);
    const LinearProgram::Result r = lp.solve(limits);
    a.status = r.status;
    if (r.status != SolverStatus::Solved)
        return a;
    if (!r.feasible) {
        // Rational solutions exist (else Farkas would give a y), integer ones do not.
        a.allows = Verdict::No;
        // No y goes with this No, so a reader must test integerGap before indexing y, as
        // explainDead() does.
        a.integerGap = true;
        return a;
    }
    Vector yv, yC;
    bool ok = readFree(r.values, y, P, yv) && products(c.byTransition, yv, yC) &&
              std::all_of(yC.begin(), yC.end(), [](std::int64_t v) { return v <= 0; });
    // atStart is the most y·M can ever be, as no firing raises it; needed is the least it is in
    // the window. With 5 tokens, a top of 2 and y = -1 they are -5 and -2, so the window is out of
    // reach. When needed is not above atStart, nothing is proved.
    Wide atStart = 0, needed = 0;
    for (std::size_t p = 0; ok && p < P; ++p) {
        atStart += Wide(yv[p]) * startAt(start, p);
        if (yv[p] > 0)
            needed += Wide(yv[p]) * window.low[p];
        else if (yv[p] < 0) {
            ok = window.hasHigh[p] != 0;
            needed += Wide(yv[p]) * window.high[p];
        }
    }
    if (!ok || !fits(atStart) || !fits(needed) || needed <= atStart) {
        a.status = SolverStatus::Failed;
        return a;
    }
    a.allows = Verdict::No;
    a.y = std::move(yv);
    a.yStart = std::int64_t(atStart);
    a.yNeeded = std::int64_t(needed);
    return a;
}

} // namespace

} // namespace petri::structure

namespace petri {

StateEquationAnswer stateEquationAllows(const StructureNet& net,
                                        const std::vector<std::int32_t>& start,
                                        const std::vector<std::int32_t>& marking,
                                        const SolverLimits& limits)
{
    structure::Window w;
    const auto P = std::size_t(net.places);
    w.hasHigh.assign(P, 1);
    // Low and high are both the wanted count, so the window holds just this marking; places the
    // marking lacks must end at 0.
    for (std::size_t p = 0; p < P; ++p) {
        const std::int64_t m = p < marking.size() ? marking[p] : 0;
        w.low.push_back(m);
        w.high.push_back(m);
    }
    return structure::solveWindow(net, start, w, limits);
}

StateEquationAnswer stateEquationOpens(const StructureNet& net,
                                       const std::vector<std::int32_t>& start,
                                       std::int32_t transition, const SolverLimits& limits)
{
    // Counts never fall below min(M0, 0): a place that starts at or above
    // zero stays there, and one below it cannot be taken from.
    structure::Window w;
    const auto P = std::size_t(net.places);
    w.hasHigh.assign(P, 0);
    w.high.assign(P, 0);
    // A start of 4 gives a low of 0, a start of -2 gives -2.
    for (std::size_t p = 0; p < P; ++p)
        w.low.push_back(std::min<std::int64_t>(structure::startAt(start, p), 0));
    for (const StructureArc& a : net.pre[std::size_t(transition)])
        w.low[std::size_t(a.place)] = std::max(w.low[std::size_t(a.place)], a.weight);
    // An inhibitor of weight 3 leaves the transition open from -3 to 2 tokens. max keeps a
    // stricter low set before: if the same place is also an input of weight 2, the window is just
    // 2.
    for (const StructureArc& a : net.inhibitors[std::size_t(transition)]) {
        const auto p = std::size_t(a.place);
        w.low[p] = std::max(w.low[p], -a.weight);
        w.high[p] = a.weight - 1;
        w.hasHigh[p] = 1;
    }
    return structure::solveWindow(net, start, w, limits);
}

} // namespace petri
