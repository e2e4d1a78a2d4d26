/*
 * Fills a TDimmGraph from cell texts supplied by callbacks, and works out what a cell's mirror
 * should show. The workspace must already have the size of the grid, since its VertexCount sets
 * the loops.
 */
#include "graphs/core/MatrixReading.h"

#include "platform/core/IntText.h"

namespace graphs {

void readDistances(TDimmGraph& graph, const MatrixCell& cell, CellReading reading)
{
    const int N = graph.VertexCount;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const std::string text = cell(i, j);
            // Tested before parsing, so a blank cell is no error in a strict reading either. The 0
            // is the one a new workspace starts with.
            if (text.empty())
                continue; // an empty cell stays 0
            graph.Dist[std::size_t(i) * std::size_t(N) + std::size_t(j)] =
                reading == CellReading::Strict ? platform::strictInt(text)
                                               : platform::lenientInt(text);
        }
    }
}

void readCoefficients(TDimmGraph& graph, const CoeffCell& coeff)
{
    for (int i = 0; i < graph.VertexCount; ++i)
        graph.Coeffs[std::size_t(i)] = platform::lenientInt(coeff(i));
}

std::int32_t cellNumber(const std::string& text)
{
    return platform::lenientInt(text);
}

std::optional<std::string> mirrorFill(const std::string& cellText, const std::string& mirrorText)
{
    // The mirror's text is made from the number, not copied: 5abc reads as 5 and gives 5.
    const std::int32_t v = cellNumber(cellText);
    if (v == 0 || cellNumber(mirrorText) != 0)
        return std::nullopt;
    return platform::intText(v);
}

} // namespace graphs
