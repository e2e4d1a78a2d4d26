#pragma once
// How the graph window's grids become numbers, apart from the widgets: the
// window hands over a function that gives a cell's text, and these fill the
// workspace. An empty cell is 0. The median command reads leniently (atol);
// the spanning tree command strictly, so a cell that is not an integer throws
// platform::Error and ends it before anything is logged.

#include "graphs/core/TDimmGraph.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace graphs {

enum class CellReading
{
    Lenient,
    Strict
};

// cell(i, j): the text of the matrix entry in row i, column j (both from 0).
using MatrixCell = std::function<std::string(int i, int j)>;
// coeff(i): the text of vertex i's coefficient.
using CoeffCell = std::function<std::string(int i)>;

void readDistances(TDimmGraph& graph, const MatrixCell& cell, CellReading reading);
void readCoefficients(TDimmGraph& graph, const CoeffCell& coeff);

// The value a cell's text shows (lenient, empty 0): its colour and the mirror.
std::int32_t cellNumber(const std::string& text);

// The mirror auto-fill: when a cell holds a non-zero number and its mirror
// across the diagonal reads as 0, the mirror takes that number's text.
// Returns the text the mirror should get, or nothing when it stays.
std::optional<std::string> mirrorFill(const std::string& cellText, const std::string& mirrorText);

} // namespace graphs
