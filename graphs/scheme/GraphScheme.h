#pragma once
// The drawing of the graph window's graph as plain data. Vertices 1..N carry
// their coefficients; each non-zero matrix entry is an edge with its weight,
// one undirected edge where the two entries of a pair are equal and an arrow
// per entry where they differ (the diagonal is not drawn). Positions come from
// Graphviz neato with edge lengths from the weights, or without lengths when
// a weight is zero or negative. The results of "Медианы" and "Краскала" are
// laid over the drawing without moving it.
//
// The layout may be left to a worker thread: GraphScheme(input, Unplaced)
// sets the vertices on a plain grid at once, graph() is what Graphviz is
// given, and place() puts its result in, results shown or not.

#include "layout/Scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace graphs {

struct GraphInput
{
    int N = 0;
    std::vector<std::int32_t> dist;   // N*N, row-major: dist[i*N+j]
    std::vector<std::int32_t> coeffs; // N
};

class GraphScheme
{
public:
    explicit GraphScheme(const GraphInput& input);
    struct Unplaced
    {};
    GraphScheme(const GraphInput& input, Unplaced);

    // What Graphviz lays out; place() takes its result (or its refusal).
    layout::Graph graph() const;
    void place(const layout::Result& laid);
    bool isPlaced() const { return m_placed; }

    // Edges kept by the spanning tree (edgeState N*N, 1 = kept) and its total.
    void showSpanningTree(const std::vector<std::int32_t>& edgeState, std::int32_t total);
    // Each vertex's combined median, the minimum one highlighted.
    void showMedians(const std::vector<std::int32_t>& combined);
    void clearResults();

    const layout::Scene& scene() const { return m_scene; }
    const GraphInput& input() const { return m_input; }
    // Which engine placed the vertices: "neato" with lengths, "neato" without
    // ("plain"), or "grid" when Graphviz was not available.
    const std::string& placement() const { return m_placement; }

private:
    void placeOnGrid();
    void routeEdges();
    static void markTree(layout::SceneEdge& edge, bool inTree);
    void writeNotes(const std::vector<std::int32_t>* combined);

    GraphInput m_input;
    layout::Scene m_scene;
    std::string m_placement;
    std::vector<double> m_lengths; // by edge, for neato; empty: its own
    bool m_placed = false;
};

} // namespace graphs
