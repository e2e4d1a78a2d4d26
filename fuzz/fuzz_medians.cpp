// The medians over a small matrix read from the input: byte 0 gives N (1 to
// 12), byte 1 how values are read, then N coefficients and the cells row by
// row (missing bytes read as 0). Every sum must equal the exact one cut to 32
// bits, and the lines must keep their layout and name the right vertex.

#include "graphs/core/Medians.h"
#include "graphs/core/TDimmGraph.h"
#include "platform/core/IntText.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fuzzing::Bytes;
using fuzzing::require;

std::int32_t cut(std::uint64_t exact)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(exact));
}

std::uint64_t product(std::int32_t a, std::int32_t b)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(a) * b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::int32_t n = 1 + data[0] % 12;
    const bool wide = data[1] & 1;
    Bytes bytes(data + 2, size - 2);
    graphs::TDimmGraph graph(n);
    for (auto& w : graph.Coeffs)
        w = (wide ? bytes.next32() : static_cast<std::int8_t>(bytes.next()));
    for (auto& d : graph.Dist)
        d = (wide ? bytes.next32() : static_cast<std::int8_t>(bytes.next()));
    const std::vector<std::int32_t> coeffs = graph.Coeffs;
    const std::vector<std::int32_t> dist = graph.Dist;

    const std::vector<std::string> lines = graphs::MedianLines(graph);

    const auto size_n = static_cast<std::size_t>(n);
    require(lines.size() == 3 * size_n + 8, "not 3N + 8 lines");
    std::size_t minimum = 0;
    std::vector<std::int32_t> combined(size_n);
    for (std::size_t j = 0; j < size_n; ++j) {
        std::uint64_t outer = 0, inner = 0;
        for (std::size_t k = 0; k < size_n; ++k) {
            outer += product(coeffs[k], dist[k * size_n + j]);
            inner += product(coeffs[k], dist[j * size_n + k]);
        }
        combined[j] = cut(outer + inner);
        require(lines[2 + j] == platform::intText(cut(outer)), "wrong outer median");
        require(lines[size_n + 4 + j] == platform::intText(cut(inner)), "wrong inner median");
        require(lines[2 * size_n + 6 + j] == platform::intText(combined[j]),
                "wrong combined median");
        require(graph.OuterMedian[j] == combined[j],
                "OuterMedian does not hold the combined median");
        if (combined[j] < combined[minimum])
            minimum = j;
    }
    for (const std::size_t blank : {std::size_t{0}, size_n + 2, 2 * size_n + 4, 3 * size_n + 6})
        require(lines[blank] == "    ", "a separator line is not four blanks");
    require(lines[3 * size_n + 7] == "Минимум по медиане точка: " +
                                         platform::intText(static_cast<std::int32_t>(minimum + 1)),
            "wrong minimum vertex");
    return 0;
}
