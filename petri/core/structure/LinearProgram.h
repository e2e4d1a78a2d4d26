#pragma once
// A linear or integer program handed to GLPK, the only file that sees GLPK.
// The solver is silent (nothing reaches stdout), keeps to the given time and
// memory, stops on a cancel, and its errors come back as Failed instead of
// ending the process. Its answers are floating point: callers check every
// solution exactly before they believe it.

#include "petri/core/structure/Structure.h"

#include <limits>
#include <utility>
#include <vector>

namespace petri::structure {

class LinearProgram
{
public:
    static constexpr double Infinity = std::numeric_limits<double>::infinity();

    // Returns the column's index; bounds may be infinite.
    int addColumn(double low, double high, double cost, bool integer = true);
    void addRow(const std::vector<std::pair<int, double>>& terms, double low, double high);

    struct Result
    {
        SolverStatus status = SolverStatus::Failed;
        bool feasible = false;      // with status Solved: a solution was found
        std::vector<double> values; // per column, when feasible
    };
    // Minimises the cost; integer columns make it an integer program.
    Result solve(const SolverLimits& limits) const;
    // Every positive multiple of a solution is one too (rows of integers,
    // bounds 0, 1 or none): the relaxation's answer, brought to integers by
    // its common denominator, then serves, and the integer search is only
    // the fallback. That search can take long on such cones.
    void setScalable() { m_scalable = true; }

private:
    bool satisfied(const std::vector<double>& values) const;

    struct Column
    {
        double low, high, cost;
        bool integer;
    };
    struct Row
    {
        double low, high;
    };
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    // GLPK's triplets, 1-based, slot 0 unused.
    std::vector<int> m_rowIndex{0}, m_columnIndex{0};
    std::vector<double> m_values{0.0};
    bool m_scalable = false;
};

// Rounds a solver value to the integer it stands for, or fails.
bool integral(double v, std::int64_t& out);

} // namespace petri::structure
