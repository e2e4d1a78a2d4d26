// GLPK reports errors by calling a hook and then aborting; the hook jumps back
// here instead, and the solver's memory is released with its environment.
// Nothing with a destructor lives between the jump and its target.

#include "petri/core/structure/LinearProgram.h"

#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <numeric>

namespace petri::structure {

// The returned index is 0-based and is what addRow's terms and the solution's values use; the
// shift to GLPK's 1-based numbering happens in addRow.
int LinearProgram::addColumn(double low, double high, double cost, bool integer)
{
    m_columns.push_back({low, high, cost, integer});
    return int(m_columns.size()) - 1;
}

// Appends one constraint, low <= sum of value * column <= high. A column may appear at most once
// in terms, since glp_load_matrix treats a repeated row and column pair as an error.
void LinearProgram::addRow(const std::vector<std::pair<int, double>>& terms, double low,
                           double high)
{
    m_rows.push_back({low, high});
    for (const auto& [column, value] : terms) {
        if (value == 0)
            continue;
        // The row is already in m_rows, so its size is this row's 1-based number: the first row
        // gets 1.
        m_rowIndex.push_back(int(m_rows.size()));
        m_columnIndex.push_back(column + 1);
        m_values.push_back(value);
    }
}

namespace {

// Picks GLPK's bound type from which ends are finite: (0, inf) gives GLP_LO, (2, 2) gives GLP_FX,
// (-inf, inf) gives GLP_FR. Equal ends need their own type because GLP_DB expects low below high.
int boundKind(double low, double high)
{
    const bool hasLow = std::isfinite(low), hasHigh = std::isfinite(high);
    if (hasLow && hasHigh)
        return low == high ? GLP_FX : GLP_DB;
    return hasLow ? GLP_LO : hasHigh ? GLP_UP : GLP_FR;
}

// Carries one GLPK run as plain numbers and borrowed pointers, so that runGlpk needs no vectors of
// its own. The arrays belong to solve and must outlive the run; ia, ja and ar are read from slot
// 1.
struct Call
{
    // In.
    int rows = 0, columns = 0, entries = 0;
    const double *rowLow = nullptr, *rowHigh = nullptr;
    const double *colLow = nullptr, *colHigh = nullptr, *cost = nullptr;
    const char* integer = nullptr;
    const int *ia = nullptr, *ja = nullptr;
    const double* ar = nullptr;
    bool anyInteger = false;
    int timeMs = 0, memoryMb = 1;
    const std::atomic<bool>* cancel = nullptr;
    // Out.
    int lpRc = 0, lpStatus = 0, mipRc = 0, mipStatus = 0;
    double* values = nullptr;
};

extern "C" void jumpBack(void* info)
{
    // The value 1 makes setjmp in runGlpk return a second time, now nonzero, which takes its error
    // branch.
    std::longjmp(*static_cast<std::jmp_buf*>(info), 1);
}

// Swallows every line GLPK writes, its error messages too.
extern "C" int silence(void*, const char*)
{
    // Nonzero tells GLPK that the text has been dealt with, so it prints nothing itself.
    return 1;
}

// glp_intopt calls this during its search. Terminating makes it return GLP_ESTOP, which solve
// reports as Cancelled unless an integer solution had already been found.
extern "C" void watchCancel(glp_tree* tree, void* info)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(info);
    if (cancel && cancel->load())
        glp_ios_terminate(tree);
}

// false: GLPK stopped on an error.
bool runGlpk(Call& call)
{
    std::jmp_buf jump;
    if (setjmp(jump)) {
        // The hook points at the local jump buffer, so it must be cleared before this function
        // returns on either path.
        glp_error_hook(nullptr, nullptr);
        glp_free_env();
        return false;
    }
    glp_term_out(GLP_OFF);
    glp_term_hook(silence, nullptr);
    // Installed before the memory limit and the problem object, so that running out of the allowed
    // memory also comes back through the jump.
    glp_error_hook(jumpBack, &jump);
    glp_mem_limit(call.memoryMb);
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, GLP_MIN);
    if (call.rows > 0)
        glp_add_rows(lp, call.rows);
    if (call.columns > 0)
        glp_add_cols(lp, call.columns);
    // GLPK counts rows and columns from 1. An infinite end is passed as 0, which GLPK ignores
    // because the bound type says that end is absent.
    for (int i = 0; i < call.rows; ++i)
        glp_set_row_bnds(lp, i + 1, boundKind(call.rowLow[i], call.rowHigh[i]),
                         std::isfinite(call.rowLow[i]) ? call.rowLow[i] : 0.0,
                         std::isfinite(call.rowHigh[i]) ? call.rowHigh[i] : 0.0);
    for (int j = 0; j < call.columns; ++j) {
        glp_set_col_bnds(lp, j + 1, boundKind(call.colLow[j], call.colHigh[j]),
                         std::isfinite(call.colLow[j]) ? call.colLow[j] : 0.0,
                         std::isfinite(call.colHigh[j]) ? call.colHigh[j] : 0.0);
        glp_set_obj_coef(lp, j + 1, call.cost[j]);
        if (call.integer[j])
            glp_set_col_kind(lp, j + 1, GLP_IV);
    }
    if (call.entries > 0)
        glp_load_matrix(lp, call.entries, call.ia, call.ja, call.ar);
    // The relaxation first, then the integer search from its basis: the MIP
    // presolver can spend unbounded time on unbounded integer columns.
    glp_scale_prob(lp, GLP_SF_AUTO);
    glp_smcp simplex;
    glp_init_smcp(&simplex);
    simplex.msg_lev = GLP_MSG_OFF;
    simplex.tm_lim = call.timeMs;
    call.lpRc = glp_simplex(lp, &simplex);
    call.lpStatus = glp_get_status(lp);
    // Without its presolver glp_intopt needs an optimal basis of the relaxation, so any other
    // outcome skips the search and leaves the mip fields as they were.
    if (call.lpRc == 0 && call.lpStatus == GLP_OPT) {
        if (call.anyInteger) {
            glp_iocp parm;
            glp_init_iocp(&parm);
            parm.msg_lev = GLP_MSG_OFF;
            parm.tm_lim = call.timeMs;
            parm.cb_func = watchCancel;
            parm.cb_info = const_cast<std::atomic<bool>*>(call.cancel);
            call.mipRc = glp_intopt(lp, &parm);
            call.mipStatus = glp_mip_status(lp);
            // GLP_FEAS is an integer solution not proven best, for instance when time ran out; its
            // values are kept as well.
            if (call.mipStatus == GLP_OPT || call.mipStatus == GLP_FEAS)
                for (int j = 0; j < call.columns; ++j)
                    call.values[j] = glp_mip_col_val(lp, j + 1);
        } else {
            for (int j = 0; j < call.columns; ++j)
                call.values[j] = glp_get_col_prim(lp, j + 1);
        }
    }
    glp_delete_prob(lp);
    glp_error_hook(nullptr, nullptr);
    glp_free_env();
    return true;
}

// p/q close to r with q <= limit, by continued fractions; false if none is
// within a rounding error.
bool fraction(double r, std::int64_t limit, std::int64_t& p, std::int64_t& q)
{
    // h1/k1 is the latest convergent and h0/k0 the one before. For r = 0.75 the terms 0, 1, 3 give
    // 0/1, 1/1 and 3/4, and the last one is returned.
    std::int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double x = r;
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(x);
        // Keeps the cast to a 64-bit integer in range.
        if (std::fabs(a) > 1e12)
            return false;
        const auto ai = std::int64_t(a);
        const std::int64_t h2 = ai * h1 + h0, k2 = ai * k1 + k0;
        if (k2 > limit)
            return false;
        h0 = h1;
        h1 = h2;
        k0 = k1;
        k1 = k2;
        if (std::fabs(r - double(h1) / double(k1)) < 1e-9) {
            p = h1;
            q = k1;
            return true;
        }
        // The expansion has ended without a match; going on would divide by a remainder that is
        // zero or only rounding noise.
        if (x - a < 1e-12)
            return false;
        x = 1.0 / (x - a);
    }
    return false;
}

// The vector as the smallest integer multiple of itself, if it is rational
// with small denominators.
bool toIntegers(std::vector<double>& values)
{
    // Dividing by the largest magnitude brings each entry into [-1, 1]. For {0.5, 0.75} the
    // fractions are 2/3 and 1/1, the common denominator is 3 and the result is {2, 3}. The input
    // is changed only on success.
    double largest = 0;
    for (double v : values)
        largest = std::max(largest, std::fabs(v));
    if (largest == 0)
        return true;
    std::vector<std::int64_t> p(values.size()), q(values.size());
    std::int64_t common = 1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!fraction(values[i] / largest, 1'000'000, p[i], q[i]))
            return false;
        common = std::lcm(common, q[i]);
        // The previous common is at most 1e12 and q at most 1e6, so the lcm stays within 1e18 and
        // fits 64 bits before this check.
        if (common > 1'000'000'000'000)
            return false;
    }
    std::int64_t divisor = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        p[i] *= common / q[i];
        divisor = std::gcd(divisor, p[i] < 0 ? -p[i] : p[i]);
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = double(p[i] / divisor);
    return true;
}

} // namespace

// Integer values against every bound and row, exactly; the coefficients of
// a scalable program are integers.
bool LinearProgram::satisfied(const std::vector<double>& values) const
{
    // Two values accepted by integral can multiply to about 8.1e31, far beyond 64 bits.
    __extension__ typedef __int128 Wide;
    // Scaling up can push a value past a finite upper bound, so the columns are checked as well as
    // the rows.
    for (std::size_t j = 0; j < m_columns.size(); ++j)
        if (values[j] < m_columns[j].low || values[j] > m_columns[j].high)
            return false;
    std::vector<Wide> activity(m_rows.size(), 0);
    for (std::size_t k = 1; k < m_values.size(); ++k) {
        std::int64_t a = 0, x = 0;
        if (!integral(m_values[k], a) || !integral(values[std::size_t(m_columnIndex[k] - 1)], x))
            return false;
        activity[std::size_t(m_rowIndex[k] - 1)] += Wide(a) * x;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // Row bounds are integers or infinite; compared as long double they stay exact.
        const long double v = static_cast<long double>(activity[i]);
        if (v < static_cast<long double>(m_rows[i].low) ||
            v > static_cast<long double>(m_rows[i].high))
            return false;
    }
    return true;
}

LinearProgram::Result LinearProgram::solve(const SolverLimits& limits) const
{
    Result result;
    if (limits.cancel && limits.cancel->load()) {
        result.status = SolverStatus::Cancelled;
        return result;
    }
    std::vector<double> rowLow, rowHigh, colLow, colHigh, cost;
    std::vector<char> integer;
    for (const Row& r : m_rows) {
        rowLow.push_back(r.low);
        rowHigh.push_back(r.high);
    }
    bool anyInteger = false;
    for (const Column& c : m_columns) {
        colLow.push_back(c.low);
        colHigh.push_back(c.high);
        cost.push_back(c.cost);
        integer.push_back(c.integer ? 1 : 0);
        anyInteger = anyInteger || c.integer;
    }
    result.values.assign(m_columns.size(), 0.0);
    // With no columns every row sums to 0, so the program is feasible exactly when each row's
    // range contains 0.
    if (m_columns.empty()) {
        result.status = SolverStatus::Solved;
        result.feasible = std::all_of(m_rows.begin(), m_rows.end(),
                                      [](const Row& r) { return r.low <= 0 && 0 <= r.high; });
        return result;
    }
    if (m_rows.empty()) {
        // Nothing to ask GLPK: each column goes to its cheaper bound.
        for (std::size_t j = 0; j < m_columns.size(); ++j) {
            const Column& c = m_columns[j];
            // A column without cost takes the value nearest 0 that its bounds allow.
            const double v = c.cost > 0   ? c.low
                             : c.cost < 0 ? c.high
                                          : std::clamp(0.0, c.low, c.high);
            // The cost falls without limit here, so there is no optimum to return and the status
            // stays at its default, Failed.
            if (!std::isfinite(v)) {
                result.values.clear();
                return result;
            }
            result.values[j] = v;
        }
        result.status = SolverStatus::Solved;
        result.feasible = true;
        return result;
    }

    Call call;
    call.rows = int(m_rows.size());
    call.columns = int(m_columns.size());
    // Slot 0 is a placeholder and is not counted.
    call.entries = int(m_values.size()) - 1;
    call.rowLow = rowLow.data();
    call.rowHigh = rowHigh.data();
    call.colLow = colLow.data();
    call.colHigh = colHigh.data();
    call.cost = cost.data();
    call.integer = integer.data();
    call.ia = m_rowIndex.data();
    call.ja = m_columnIndex.data();
    call.ar = m_values.data();
    call.anyInteger = anyInteger;
    call.timeMs = int(std::clamp<std::int64_t>(limits.time.count(), 1, 1'000'000'000));
    // Bytes to megabytes; a limit below one megabyte shifts down to 0 and is raised to 1, the
    // smallest GLPK accepts.
    call.memoryMb = int(std::clamp<std::uint64_t>(limits.memoryLimit >> 20, 1, 1u << 30));
    call.cancel = limits.cancel;
    call.values = result.values.data();
    if (m_scalable && anyInteger) {
        // Only the relaxation is solved in this first run; glp_simplex ignores the integer column
        // kinds.
        call.anyInteger = false;
        if (!runGlpk(call)) {
            result.values.clear();
            return result;
        }
        // If even the relaxation has no solution, the integer program has none either.
        if (call.lpRc == 0 && call.lpStatus == GLP_NOFEAS) {
            result.status = SolverStatus::Solved;
            result.values.clear();
            return result;
        }
        // toIntegers may already have rewritten the values when satisfied rejects them. That does
        // no harm: the second run writes into the same array, and it is cleared if no solution is
        // found.
        if (call.lpRc == 0 && call.lpStatus == GLP_OPT && toIntegers(result.values) &&
            satisfied(result.values)) {
            result.status = SolverStatus::Solved;
            result.feasible = true;
            return result;
        }
        call.anyInteger = true;
    }
    if (!runGlpk(call)) {
        result.values.clear();
        return result;
    }

    const bool relaxed = call.lpRc == 0 && call.lpStatus == GLP_OPT;
    // Solved with feasible left false means proven to have no solution, unlike Failed, which says
    // nothing about the program.
    if (call.lpRc == 0 && call.lpStatus == GLP_NOFEAS) {
        result.status = SolverStatus::Solved;
    } else if (relaxed && !anyInteger) {
        result.status = SolverStatus::Solved;
        result.feasible = true;
    } else if (relaxed && (call.mipStatus == GLP_OPT || call.mipStatus == GLP_FEAS)) {
        // A solution found before the time ran out serves as well as the best.
        result.status = SolverStatus::Solved;
        result.feasible = true;
    } else if (relaxed && call.mipRc == 0 && call.mipStatus == GLP_NOFEAS) {
        result.status = SolverStatus::Solved;
    } else if (call.lpRc == GLP_ETMLIM || call.mipRc == GLP_ETMLIM) {
        result.status = SolverStatus::TimeLimit;
    } else if (call.mipRc == GLP_ESTOP) {
        result.status = SolverStatus::Cancelled;
    } else {
        // An unbounded relaxation, among other outcomes, ends here.
        result.status = SolverStatus::Failed;
    }
    if (!result.feasible)
        result.values.clear();
    return result;
}

bool integral(double v, std::int64_t& out)
{
    // Below 9.0e15 a double still represents every integer exactly, so rounding loses nothing.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e15)
        return false;
    const double r = std::nearbyint(v);
    // 2.9999999 is taken as 3, while 2.99 is refused and out is left untouched.
    if (std::fabs(v - r) > 1e-6)
        return false;
    out = std::int64_t(r);
    return true;
}

} // namespace petri::structure
