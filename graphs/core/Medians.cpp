/*
 * Computes weighted row and column sums for the vertices, adds the two, and formats the log with
 * the vertex of the smallest total. The sums build up in the workspace itself, so a second run on
 * the same TDimmGraph would add to the first; each run needs a fresh one.
 */
#include "graphs/core/Medians.h"

#include "platform/core/IntText.h"
#include "platform/core/Wrap32.h"

#include <cstddef>

namespace graphs {

namespace {

const std::string Blanks = "    ";

} // namespace

std::vector<std::string> MedianLines(TDimmGraph& graph)
{
    using platform::wrapAdd;
    using platform::wrapMul;

    const auto n = static_cast<std::size_t>(graph.VertexCount);
    const std::int32_t* dist = graph.Dist.data();
    const std::int32_t* coeffs = graph.Coeffs.data();
    std::int32_t* inner = graph.InnerMedian.data();
    std::int32_t* outer = graph.OuterMedian.data();

    // With coefficients 1, 2 and rows (0, 3), (5, 0), the inner sums are 1*0 + 2*3 = 6 and 1*5 +
    // 2*0 = 5, the outer ones 10 and 3. The totals 16 and 8 make vertex 2 the minimum.
    for (std::size_t j = 0; j < n; ++j) {
        std::int32_t sum = inner[j];
        for (std::size_t k = 0; k < n; ++k)
            sum = wrapAdd(sum, wrapMul(coeffs[k], dist[j * n + k]));
        inner[j] = sum;
    }
    // Row by row rather than column by column: wrapping sums do not depend on
    // the order of their terms, and this way the matrix is read in memory order.
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < n; ++j)
            outer[j] = wrapAdd(outer[j], wrapMul(coeffs[k], dist[k * n + j]));

    std::vector<std::string> lines;
    // Three headings and the closing minimum line, each after a blank one, make the 8.
    lines.reserve(3 * n + 8);
    lines.push_back(Blanks);
    lines.emplace_back("Внешняя медиана");
    for (std::size_t j = 0; j < n; ++j)
        lines.push_back(platform::intText(outer[j]));
    lines.push_back(Blanks);
    lines.emplace_back("Внутренняя медиана");
    for (std::size_t j = 0; j < n; ++j)
        lines.push_back(platform::intText(inner[j]));
    lines.push_back(Blanks);
    lines.emplace_back("Результирующая медиана");
    std::size_t m = 0;
    for (std::size_t j = 0; j < n; ++j) {
        outer[j] = wrapAdd(outer[j], inner[j]);
        lines.push_back(platform::intText(outer[j]));
        // Here m is at most j, so outer[m] already holds its total. The strict comparison keeps
        // the earlier vertex on a tie.
        if (outer[j] < outer[m])
            m = j;
    }
    lines.push_back(Blanks);
    lines.push_back("Минимум по медиане точка: " +
                    platform::intText(static_cast<std::int32_t>(m + 1)));
    return lines;
}

} // namespace graphs
