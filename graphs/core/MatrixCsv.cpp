/*
 * Turns CSV bytes into a checked matrix of cell texts and writes such a matrix back. Reading runs
 * in stages that each rely on the one before: the bytes are cut into lines, the lines into cells,
 * a header is told from data, and only then does the number of data rows give N, against which the
 * widths are judged. A Fault found at any stage goes through failure(), which returns a fresh
 * result, so a half-filled matrix never leaves the reader. Cells stay text throughout: they are
 * tested as 32-bit integers but not converted.
 */
#include "graphs/core/MatrixCsv.h"

#include "platform/core/Text.h"
#include "platform/core/Utf8.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace graphs {

namespace {

using platform::counted;

std::string columns(std::size_t n)
{
    return counted(n, "столбец", "столбца", "столбцов");
}

// One line that holds cells. Blank lines make no Row, so a row's index can be lower than its line
// number suggests; messages must use line, not the index.
struct Row
{
    int line = 0;
    std::vector<std::string> cells;
};

// A place and a message without its final full stop, which failure() adds. A column of 0 means the
// fault concerns the whole line and is left out of the text. Otherwise it counts cells, except for
// a UTF-8 fault, where it counts characters.
struct Fault
{
    int line = 0, column = 0;
    std::string text;
};

// Strips spaces and tabs only, and returns a copy, so the result does not depend on the viewed
// bytes.
std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

// The column (counted in characters from 1) of the first byte that is not
// UTF-8, or 0.
int badUtf8Column(std::string_view line)
{
    for (int column = 1; !line.empty(); ++column) {
        const platform::Utf8Char c = platform::decodeUtf8Char(line);
        if (!c.valid)
            return column;
        line.remove_prefix(c.size);
    }
    return 0;
}

// Splits one line into cells; a quoted cell may hold the separator and "".
std::optional<Fault> splitLine(std::string_view line, int number, char separator,
                               std::vector<std::string>& cells)
{
    std::string cell;
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote must be tested before a single one, or its first half would close
            // the cell. The extra step of i passes over the second half.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == separator) {
            // Blanks at the ends are cut from quoted cells too, so " 5 " in quotes reads as 5.
            cells.push_back(trimmed(cell));
            cell.clear();
            // A quote opens a cell only when nothing but blanks came before it; in a"b it is an
            // ordinary character. The wasQuoted test matters after an empty quoted cell, whose
            // text is still empty: a second opening quote there is a fault.
            wasQuoted = false;
        } else if (c == '"' && trimmed(cell).empty() && !wasQuoted) {
            quoted = wasQuoted = true;
            cell.clear();
        } else if (wasQuoted && c != ' ' && c != '\t') {
            return Fault{number, int(cells.size()) + 1, "после закрывающей кавычки стоит текст"};
        } else if (!wasQuoted) {
            cell += c;
        }
    }
    // The line was cut at its break before it came here, so a quoted cell cannot run on to the
    // next line.
    if (quoted)
        return Fault{number, int(cells.size()) + 1, "кавычка не закрыта до конца строки"};
    // The last cell has no separator after it, so it is pushed here. A line that ends in a
    // separator therefore gains an empty last cell.
    cells.push_back(trimmed(cell));
    return std::nullopt;
}

// Lines without their breaks (CR LF, LF or CR alone), line k + 1 at k.
std::vector<std::string_view> splitLines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            lines.push_back(bytes.substr(at));
            return lines;
        }
        lines.push_back(bytes.substr(at, end - at));
        const bool crLf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
        at = end + (crLf ? 2 : 1);
    }
}

// A separator at the end of every line (as some spreadsheets write them)
// makes a last column that is empty in every row, the header included. Such
// columns beyond the N distances are no column: taken as coefficients, they
// would make every coefficient 0 and every median 0. A header that names
// the last column keeps it (a saved matrix whose coefficients were all empty).
void dropTrailingSeparators(std::vector<Row>& rows, std::size_t N)
{
    const std::size_t width = rows.front().cells.size();
    for (const Row& row : rows)
        if (row.cells.size() != width)
            return; // refused below, with the row that differs
    auto lastIsEmpty = [&rows] {
        for (const Row& row : rows)
            if (!row.cells.back().empty())
                return false;
        return true;
    };
    // All rows have the same width here, and one cell leaves each of them per pass, so back() is
    // valid on the next test. Several separators at the line ends go one column at a time.
    while (rows.front().cells.size() > N && lastIsEmpty())
        for (Row& row : rows)
            row.cells.pop_back();
}

// Looks only at the start: -5a counts, a lone sign does not. The header test needs this loose
// form, so that a mistyped number in the first row is reported rather than taken for a heading.
bool beginsWithNumber(const std::string& cell)
{
    std::size_t at = cell.size() > 0 && (cell[0] == '-' || cell[0] == '+') ? 1 : 0;
    return at < cell.size() && cell[at] >= '0' && cell[at] <= '9';
}

bool isInteger(const std::string& cell)
{
    if (!beginsWithNumber(cell))
        return false;
    std::int64_t value = 0;
    const bool negative = cell[0] == '-';
    for (std::size_t at = (cell[0] == '-' || cell[0] == '+') ? 1 : 0; at < cell.size(); ++at) {
        if (cell[at] < '0' || cell[at] > '9')
            return false;
        value = value * 10 + (cell[at] - '0');
        // The limit is tested after each digit, which also keeps value far from overflowing its 64
        // bits however long the cell is. A negative number may go one further: -2147483648 passes,
        // 2147483648 does not.
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0))
            return false;
    }
    return true;
}

CsvReadResult failure(const Fault& fault)
{
    CsvReadResult result;
    result.line = fault.line;
    result.column = fault.column;
    result.error = "Строка " + std::to_string(fault.line) +
                   (fault.column > 0 ? ", столбец " + std::to_string(fault.column) : "") + ": " +
                   fault.text + ".";
    return result;
}

} // namespace

CsvReadResult readMatrixCsv(std::string_view bytes)
{
    if (bytes.size() > CsvSizeLimit)
        return failure({0, 0,
                        "файл занимает " + counted(bytes.size(), "байт", "байта", "байт") +
                            ", больше допустимых " + std::to_string(CsvSizeLimit)});
    // Left in place, the mark would become part of the first cell, and a number there would fail
    // the integer test.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);

    // All lines are checked before any is split, so a bad byte near the end is reported ahead of a
    // quoting fault near the top. Cell texts quoted in later messages are then valid UTF-8.
    const std::vector<std::string_view> lines = splitLines(bytes);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (const int column = badUtf8Column(lines[k]))
            return failure({int(k) + 1, column,
                            "байт не в кодировке UTF-8 (символ " + std::to_string(column) + ")"});
    }

    // Blank lines hold no cells (a row has at least two), wherever they are.
    std::vector<Row> rows;
    char separator = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (trimmed(lines[k]).empty())
            continue;
        // The first line that is not blank settles the separator for the whole file. Once it is a
        // semicolon, a comma is ordinary text.
        if (separator == 0)
            separator = lines[k].find(';') != std::string_view::npos ? ';' : ',';
        Row row{int(k) + 1, {}};
        if (const auto fault = splitLine(lines[k], row.line, separator, row.cells))
            return failure(*fault);
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        return failure({1, 0, "файл пуст"});

    // A header: some text, and no cell that begins with a number.
    bool header = false;
    // One cell that begins with a number makes the row data, whatever the others hold. A first row
    // whose cells are all empty is data as well, not a header.
    for (const std::string& cell : rows[0].cells) {
        if (beginsWithNumber(cell)) {
            header = false;
            break;
        }
        header = header || !cell.empty();
    }
    const std::size_t first = header ? 1 : 0;
    const int N = int(rows.size() - first);
    if (N < CsvMinVertices || N > CsvMaxVertices)
        return failure({rows.back().line, 0,
                        "в файле " + counted(std::uint64_t(N), "строка", "строки", "строк") +
                            " матрицы, а вершин может быть от 2 до 100"});

    // Has to follow the count of N, which tells a surplus column from an empty distance column.
    dropTrailingSeparators(rows, std::size_t(N));
    const std::size_t width = rows[first].cells.size();
    if (width != std::size_t(N) && width != std::size_t(N) + 1)
        return failure({rows[first].line, 0,
                        columns(width) + " при " +
                            counted(std::uint64_t(N), "строке", "строках", "строках") +
                            " матрицы: нужно " + std::to_string(N) + " (расстояния) или " +
                            std::to_string(N + 1) + " (расстояния и коэффициент)"});
    // The header, if present, must have the same width. The column reported is the first one
    // missing or surplus: against a width of 4, a row of 3 cells gives column 4 and a row of 6
    // gives column 5.
    for (const Row& row : rows) {
        if (row.cells.size() != width)
            return failure({row.line, int(std::min(row.cells.size(), width)) + 1,
                            columns(row.cells.size()) + ", а в строке " +
                                std::to_string(rows[first].line) + " их " + std::to_string(width)});
    }

    CsvReadResult result;
    CsvMatrix& matrix = result.matrix;
    matrix.N = N;
    for (std::size_t r = first; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < width; ++c) {
            const std::string& cell = rows[r].cells[c];
            if (!cell.empty() && !isInteger(cell))
                return failure({rows[r].line, int(c) + 1,
                                "«" + cell + "» — не целое число от -2147483648 до 2147483647"});
            (c < std::size_t(N) ? matrix.cells : matrix.coeffs).push_back(cell);
        }
    }
    return result;
}

// Needs N * N entries in matrix.cells. Coefficients are written only when there are exactly N of
// them.
std::string writeMatrixCsv(const CsvMatrix& matrix)
{
    const auto cell = [](const std::string& text) {
        // Text with blanks at its ends is quoted too. Inner quotes are doubled, so a"b is written
        // as "a""b", the form splitLine undoes.
        if (text.find_first_of(";\"\r\n") == std::string::npos && trimmed(text) == text)
            return text;
        std::string quoted = "\"";
        for (const char c : text)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    };
    const bool withCoeffs = matrix.coeffs.size() == std::size_t(matrix.N);
    // The byte-order mark tells spreadsheets that the Cyrillic header is UTF-8.
    std::string text = "\xEF\xBB\xBF";
    for (int j = 0; j < matrix.N; ++j)
        text += (j > 0 ? ";В" : "В") + std::to_string(j + 1);
    // Naming the coefficient column keeps dropTrailingSeparators from removing it on reading when
    // all the coefficients are empty.
    text += withCoeffs ? ";Коэфф-ты\r\n" : "\r\n";
    for (int i = 0; i < matrix.N; ++i) {
        for (int j = 0; j < matrix.N; ++j) {
            if (j > 0)
                text += ';';
            text += cell(matrix.cells[std::size_t(i) * std::size_t(matrix.N) + std::size_t(j)]);
        }
        if (withCoeffs)
            text += ';' + cell(matrix.coeffs[std::size_t(i)]);
        text += "\r\n";
    }
    return text;
}

} // namespace graphs
