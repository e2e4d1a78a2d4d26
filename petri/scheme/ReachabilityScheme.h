#pragma once
// The drawing of a small reachability graph as plain data: node i is marking
// i (written as a tuple inside it), edge k is arc k (labelled with the
// transition's number), laid out by Graphviz (dot, top down; a long chain of
// ranks folded into columns). The start marking is emphasised and deadlocks
// are boxes; every node can be chosen.

#include "layout/Layout.h"
#include "layout/Scene.h"
#include "petri/core/NetAnalysis.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace petri {

// "(1, 0, 2)"
std::string markingTuple(const std::vector<std::int32_t>& marks);

class ReachabilityScheme
{
public:
    // Drawn up to this many markings; larger graphs get no drawing.
    static constexpr std::size_t MarkingLimit = 300;
    // Nor are graphs of more arcs, or whose arcs pass more ranks than this in
    // all (layout::dotWork): Graphviz cannot be interrupted. Within both
    // limits dot takes at most about 0.2 s, and with the spring drawing it is
    // compared with about 0.6 s, where the 300 markings and 13,800 arcs of 2
    // places and 48 transitions took dot alone 11 s.
    static constexpr std::size_t ArcLimit = 2000;
    static constexpr std::size_t WorkLimit = 5000;
    // From this many markings on, dot searches less and draws straight lines.
    static constexpr std::size_t QuickFrom = 100;
    // Width over height the drawing is laid out for: the tab's shape.
    static constexpr double Aspect = 1.6;

    // What Graphviz is given, and how much work it is for dot.
    static layout::Graph layoutGraph(const ReachabilityGraph& graph);
    static std::size_t layoutWork(const ReachabilityGraph& graph);

    // A stop request ends a wait for Graphviz; the nodes are then on the grid.
    explicit ReachabilityScheme(const ReachabilityGraph& graph, std::stop_token stop = {});

    const layout::Scene& scene() const { return m_scene; }
    // Empty when Graphviz laid the graph out; else why the plain grid is shown.
    const std::string& layoutError() const { return m_layoutError; }
    bool isDeadlock(int node) const { return m_deadlock[std::size_t(node)] != 0; }

private:
    void placeOnGrid();

    layout::Scene m_scene;
    std::vector<char> m_deadlock;
    std::string m_layoutError;
};

} // namespace petri
