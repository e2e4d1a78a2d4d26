// The graph window's matrix files: what a CSV file gives (N, the cells, the
// coefficients), the faults that refuse it with their line and column, and
// that a saved matrix reads back to the same cells.

#include "graphs/core/MatrixCsv.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::string>;

// One accepted file with the matrix it must give. The cells are N * N texts, row after row; the
// coefficients are N texts, or an empty list when the file has no such column.
struct Good
{
    // GoogleTest builds the test's name from this, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::string file;
    int N;
    Cells cells;
    // An empty list and a list of empty texts mean different things: no coefficient column, or a
    // column whose cells are blank.
    Cells coeffs;
};

// GoogleTest finds this through the argument's namespace and prints the name in its reports in
// place of the raw bytes of the struct.
void PrintTo(const Good& g, std::ostream* os)
{
    *os << g.name;
}

class CsvReads : public testing::TestWithParam<Good>
{};

TEST_P(CsvReads, ToTheCellsWritten)
{
    const Good& good = GetParam();
    const graphs::CsvReadResult read = graphs::readMatrixCsv(good.file);
    // The comparisons below make sense only for an accepted file, so a refusal ends the test here
    // and shows its message.
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.matrix.N, good.N);
    // Cells are compared as text, not as numbers: "+0" must keep its sign and an empty cell must
    // not turn into "0".
    EXPECT_EQ(read.matrix.cells, good.cells);
    EXPECT_EQ(read.matrix.coeffs, good.coeffs);
}

// The number of data rows decides what a last column is. "0;5;2" over "1;0;3" is two rows of three
// columns, so N is 2 and the third column holds coefficients; "0;;" in a file of three rows is a
// row of distances. The byte-order mark is a literal of its own because a hex escape takes in
// every hex digit after it: written together, \xBF would swallow the 0 of the first cell.
const Good goods[] = {
    {"CommaNoHeader", "0,5\n1,0\n", 2, {"0", "5", "1", "0"}, {}},
    {"SemicolonHeaderCoefficients",
     "В1;В2;Коэфф-ты\r\n0;5;2\r\n1;0;3\r\n",
     2,
     {"0", "5", "1", "0"},
     {"2", "3"}},
    {"ByteOrderMarkAndTrailingEmptyLines",
     "\xEF\xBB\xBF"
     "0;1\n1;0\n\n\n",
     2,
     {"0", "1", "1", "0"},
     {}},
    {"EmptyCellsAndBlanks",
     " 0 , ,\n, 0,\t\n,,0\n",
     3,
     {"0", "", "", "", "0", "", "", "", "0"},
     {}},
    {"QuotedCellsAndNegatives", "\"0\";\"-3\"\n\" 4 \";+0\n", 2, {"0", "-3", "4", "+0"}, {}},
    // With both in the first row the semicolon separates; the comma is then text.
    {"HeaderOfWordsWithCommas", "\"a,b\";c\n1;2\n3;4\n", 2, {"1", "2", "3", "4"}, {}},
    {"SmallestAndLargestInteger",
     "-2147483648,2147483647\n0,0\n",
     2,
     {"-2147483648", "2147483647", "0", "0"},
     {}},
    {"BlankLinesFirstAndBetween", "\n \t\n0;5\n\n1;0\n", 2, {"0", "5", "1", "0"}, {}},
    {"CarriageReturnsAlone", "В1;В2\r0;5\r1;0\r", 2, {"0", "5", "1", "0"}, {}},
    {"EveryLineEndMixed", "0;5\r\n\r1;0\n", 2, {"0", "5", "1", "0"}, {}},
    // A separator ending every line is no column of empty coefficients.
    {"TrailingSeparators", "0,5,\n1,0,\n", 2, {"0", "5", "1", "0"}, {}},
    {"TrailingSeparatorsUnderAHeader", "В1;В2;\n0;5;\n1;0;\n", 2, {"0", "5", "1", "0"}, {}},
    {"TrailingSeparatorsAfterCoefficients",
     "0;5;2;\n1;0;3;\n",
     2,
     {"0", "5", "1", "0"},
     {"2", "3"}},
    {"TwoTrailingSeparators", "0;5;;\n1;0;;\n", 2, {"0", "5", "1", "0"}, {}},
    // ... but a header that names it keeps it, and distances are never dropped.
    {"NamedEmptyCoefficients", "В1;В2;Коэфф-ты\n0;5;\n1;0;\n", 2, {"0", "5", "1", "0"}, {"", ""}},
    {"EmptyLastDistanceColumn", "0;;\n1;0;\n;;\n", 3, {"0", "", "", "1", "0", "", "", "", ""}, {}},
};

INSTANTIATE_TEST_SUITE_P(Files, CsvReads, testing::ValuesIn(goods),
                         [](const auto& info) { return std::string(info.param.name); });

struct Bad
{
    const char* name;
    std::string file;
    // Both count from 1, and the column counts cells: "abc" in "1;abc" is column 2. NotUtf8
    // differs, expecting 3 for the bad byte's place in the line "1;\xE9t\xE9".
    int line, column; // column 0: the whole line
    // A piece looked for anywhere in the error, so the rest of the wording may change without
    // breaking the case.
    const char* message;
};

void PrintTo(const Bad& b, std::ostream* os)
{
    *os << b.name;
}

class CsvRefuses : public testing::TestWithParam<Bad>
{};

TEST_P(CsvRefuses, NamingTheLineAndColumn)
{
    const Bad& bad = GetParam();
    const graphs::CsvReadResult read = graphs::readMatrixCsv(bad.file);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.line, bad.line) << read.error;
    EXPECT_EQ(read.column, bad.column) << read.error;
    EXPECT_NE(read.error.find(bad.message), std::string::npos) << read.error;
    const std::string where = "Строка " + std::to_string(bad.line);
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the line. "Строка 1" also begins "Строка 10"; the comparison of read.line above tells
    // those apart.
    EXPECT_EQ(read.error.rfind(where, 0), 0u) << read.error;
    // A refusal must leave no half-filled matrix behind, even when the earlier lines were good.
    EXPECT_EQ(read.matrix.N, 0);
    EXPECT_TRUE(read.matrix.cells.empty());
}

// Builds a file of n rows and n columns with 0 on the diagonal and 1 elsewhere: rows(2) is
// "0;1\n1;0\n".
std::string rows(int n)
{
    std::string file;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            file += (j ? ";" : "") + std::to_string(i == j ? 0 : 1);
        file += "\n";
    }
    return file;
}

// The first row sets the width. A short row is reported at its first missing cell and a long one
// at its first extra cell: "1;0;5;6" under "0;1" gives column 3. Four columns over two rows fit
// neither N nor N + 1, which is a fault of the whole line.
const Bad bads[] = {
    {"NotAnInteger", "0;5\n1;abc\n", 2, 2, "«abc»"},
    {"Fraction", "В1;В2\n0;5\n1,5;0\n", 3, 1, "«1,5»"},
    {"OutOfRange", "0,2147483648\n0,0\n", 1, 2, "«2147483648»"},
    {"ShortRow", "0;1;2\n1;0;2\n2;1\n", 3, 3, "2 столбца,"},
    {"LongRow", "0;1\n1;0;5;6\n", 2, 3, "4 столбца,"},
    {"WidthFitsNoCount", "0;1;2;3\n1;0;2;3\n", 1, 0, "4 столбца при 2 строках"},
    {"OneVertex", "0\n", 1, 0, "от 2 до 100"},
    {"TooManyVertices", rows(101), 101, 0, "101 строка "},
    {"OpenQuote", "0;\"5\n1;0\n", 1, 2, "кавычка"},
    {"TextAfterQuote", "0;\"5\"x\n1;0\n", 1, 2, "кавычки"},
    {"NotUtf8", "0;1\n1;\xE9t\xE9\n", 2, 3, "UTF-8"},
    {"Empty", "\n\n", 1, 0, "пуст"},
    {"BlanksOnly", " \r\n\t\r", 1, 0, "пуст"},
    // Line numbers are those of the file, blank lines and lone CRs counted.
    {"AfterABlankLine", "\n0;1\nx;0\n", 3, 1, "«x»"},
    {"AfterCarriageReturns", "0;1\r1;abc\r", 2, 2, "«abc»"},
    {"TrailingSeparatorOnSomeLines", "0;5;\n1;0\n", 2, 3, "2 столбца,"},
    {"ValuesAfterAnEmptyColumn", "0;5;;7\n1;0;;8\n", 1, 0, "4 столбца при 2 строках"},
};

INSTANTIATE_TEST_SUITE_P(Files, CsvRefuses, testing::ValuesIn(bads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CsvWrite, ReadsBackToTheSameCells)
{
    graphs::CsvMatrix matrix{3, {"0", "7", "", "-1", "0", "12", "", " 3", "0"}, {"1", "", "5"}};
    // The text " 3" is quoted for its leading blank, while an empty cell is written as nothing
    // between its separators, so the second row ends in a bare semicolon.
    const std::string file = graphs::writeMatrixCsv(matrix);
    // UTF-8 with a byte-order mark, so that a spreadsheet reads the header.
    EXPECT_EQ(file, "\xEF\xBB\xBF"
                    "В1;В2;В3;Коэфф-ты\r\n0;7;;1\r\n-1;0;12;\r\n;\" 3\";0;5\r\n");
    const graphs::CsvReadResult read = graphs::readMatrixCsv(file);
    ASSERT_TRUE(read.ok()) << read.error;
    matrix.cells[7] = "3"; // blanks around a number are not kept
    EXPECT_EQ(read.matrix.cells, matrix.cells);
    EXPECT_EQ(read.matrix.coeffs, matrix.coeffs);
}

TEST(CsvWrite, TheLargestMatrixReadsBack)
{
    graphs::CsvMatrix matrix{100, {}, {}};
    // The values run from -400 to 596, and since 997 is prime no two of the 100 rows begin with
    // the same number. A row or column that moved would therefore show.
    for (int k = 0; k < 100 * 100; ++k)
        matrix.cells.push_back(std::to_string(k % 997 - 400));
    for (int k = 0; k < 100; ++k)
        matrix.coeffs.push_back(std::to_string(k));
    const graphs::CsvReadResult read = graphs::readMatrixCsv(graphs::writeMatrixCsv(matrix));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.matrix.cells, matrix.cells);
    EXPECT_EQ(read.matrix.coeffs, matrix.coeffs);
}

} // namespace
