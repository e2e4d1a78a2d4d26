// The spanning tree over a small matrix read from the input: byte 0 gives N
// (1 to 12), byte 1 how cells are read, the rest the cells row by row (missing
// bytes read as 0). The real calculation must write the same lines and leave
// the same symmetric edge states as the step-by-step one, whose walk must end.

#include "graphs/core/Kruskal.h"
#include "graphs/core/TDimmGraph.h"
#include "tests/graphs/kruskal_oracle.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using fuzzing::Bytes;
using fuzzing::require;

void fill(graphs::TDimmGraph& graph, std::uint8_t mode, Bytes& bytes)
{
    const auto n = static_cast<std::size_t>(graph.VertexCount);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            std::int32_t& cell = graph.Dist[i * n + j];
            switch (mode) {
            case 0: // any sign, many ties
                cell = static_cast<std::int8_t>(bytes.next());
                break;
            case 1: // -1, 0, 1, 2: loops and zero weights everywhere
                cell = bytes.next() % 4 - 1;
                break;
            case 2: // the whole range
                cell = bytes.next32();
                break;
            default: // symmetric, zero diagonal, non-negative
                if (j > i)
                    cell = graph.Dist[j * n + i] = bytes.next();
                break;
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::int32_t n = 1 + data[0] % 12;
    Bytes bytes(data + 2, size - 2);
    graphs::TDimmGraph graph(n);
    fill(graph, data[1] % 4, bytes);
    graphs::TDimmGraph literal(n);
    literal.Dist = graph.Dist;

    const auto lines = graphs::SpanningTreeLines(graph);
    const auto expected = oracle::literalSpanningTreeLines(literal); // throws if a walk runs on
    require(lines == expected, "the lines differ from the step-by-step calculation");
    require(graph.EdgeState == literal.EdgeState, "the edge states differ");
    const auto size_n = static_cast<std::size_t>(n);
    for (std::size_t r = 0; r < size_n; ++r)
        for (std::size_t c = 0; c < size_n; ++c) {
            require(graph.EdgeState[r * size_n + c] == graph.EdgeState[c * size_n + r],
                    "the edge states are not symmetric");
            require(graph.EdgeState[r * size_n + c] == 0 || graph.EdgeState[r * size_n + c] == 1,
                    "an edge state other than 0 or 1 is left");
        }
    return 0;
}
