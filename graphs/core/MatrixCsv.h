#pragma once
// The graph window's matrix as a CSV file, apart from the widgets.
//
// A file holds N rows of N distances, row i being the row of vertex i + 1, and
// may end every row with one more column: the vertex's coefficient. The first
// row may be a header (none of its cells begins with a number). Cells are
// separated by semicolons or commas (whichever the first row uses; a semicolon
// wins when it has both), may be quoted with "", and hold an integer or
// nothing. A separator that ends every line, the header's too, ends the row:
// it adds no empty column of coefficients. UTF-8, with or without a
// byte-order mark; lines end in CR LF, LF or CR, and blank lines are skipped.
// A file is read whole or not at all: the first fault is reported with its
// line and column and nothing is taken.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace graphs {

inline constexpr int CsvMinVertices = 2;
inline constexpr int CsvMaxVertices = 100;
inline constexpr std::size_t CsvSizeLimit = 1024 * 1024;

struct CsvMatrix
{
    int N = 0;
    std::vector<std::string> cells;  // N x N, row-major, cell (i, j) = cells[i * N + j]
    std::vector<std::string> coeffs; // N, or empty when the file has no coefficient column
};

struct CsvReadResult
{
    CsvMatrix matrix;
    std::string error; // UTF-8, names the line and column; empty on success
    int line = 0, column = 0;
    bool ok() const { return error.empty(); }
};

CsvReadResult readMatrixCsv(std::string_view bytes);

// Writes UTF-8 with a byte-order mark: a header row ("В1".."ВN" and
// "Коэфф-ты" over the coefficients), then the rows, with semicolons and CR LF;
// cells that hold a semicolon, a quote or a line break are quoted. The cells
// are written as they are.
std::string writeMatrixCsv(const CsvMatrix& matrix);

} // namespace graphs
