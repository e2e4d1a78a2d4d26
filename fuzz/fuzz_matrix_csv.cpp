// The CSV matrix reader on arbitrary bytes: it never crashes, and a file it
// accepts has a vertex count in range, cells that are integers or empty, and
// writes back to a file that reads to the same cells.

#include "graphs/core/MatrixCsv.h"
#include "platform/core/IntText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const graphs::CsvReadResult read =
        graphs::readMatrixCsv(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read.ok()) {
        check(read.line >= 0 && read.column >= 0 && read.matrix.cells.empty());
        return 0;
    }
    const graphs::CsvMatrix& m = read.matrix;
    check(m.N >= graphs::CsvMinVertices && m.N <= graphs::CsvMaxVertices);
    check(m.cells.size() == std::size_t(m.N) * std::size_t(m.N));
    check(m.coeffs.empty() || m.coeffs.size() == std::size_t(m.N));
    for (const auto* part : {&m.cells, &m.coeffs})
        for (const std::string& cell : *part)
            check(cell.empty() || platform::tryStrictInt(cell).has_value());

    const graphs::CsvReadResult again = graphs::readMatrixCsv(graphs::writeMatrixCsv(m));
    check(again.ok() && again.matrix.N == m.N && again.matrix.cells == m.cells &&
          again.matrix.coeffs == m.coeffs);
    return 0;
}
