/*
 * Builds the scene for a reachability graph in two steps over the same data. The constructor fills
 * the nodes and edges with what they show, then has Graphviz lay out the graph from layoutGraph
 * and copies the centres and the size back. When no layout comes back, the reason is kept and the
 * nodes go on a grid instead. Both steps walk the graph in the same order and must agree on node
 * sizes, shapes and the arcs left out.
 */
#include "petri/scheme/ReachabilityScheme.h"

#include "platform/core/Text.h"

#include <algorithm>
#include <cmath>

namespace petri {

namespace {

constexpr double NodeHeight = 24;
constexpr double CharWidth = 6; // the 9-point digits the view paints, with room

// The floor of 36 holds for texts of up to 3 characters (6 * 3 + 16 = 34); "(1, 0, 2)" has 9 and
// gets 6 * 9 + 16 = 70.
double nodeWidth(const std::string& text)
{
    return std::max(36.0, CharWidth * double(text.size()) + 16);
}

// Takes every marking for a deadlock until an arc leaves it; an arc back to the same marking
// counts too.
std::vector<char> deadlocks(const ReachabilityGraph& graph)
{
    std::vector<char> deadlock(graph.markings.size(), 1);
    for (const ReachabilityArc& arc : graph.arcs)
        if (arc.from < deadlock.size())
            deadlock[arc.from] = 0;
    return deadlock;
}

} // namespace

std::string markingTuple(const std::vector<std::int32_t>& marks)
{
    return platform::markingText(marks);
}

ReachabilityScheme::ReachabilityScheme(const ReachabilityGraph& graph, std::stop_token stop)
    : m_deadlock(deadlocks(graph))
{
    const std::size_t count = graph.markings.size();
    for (std::size_t i = 0; i < count; ++i) {
        layout::SceneNode node;
        node.index = int(i);
        node.text = markingTuple(graph.markings[i]);
        node.width = nodeWidth(node.text);
        node.height = NodeHeight;
        node.style.shape = m_deadlock[i] ? layout::Shape::Box : layout::Shape::Ellipse;
        node.style.fill = i == 0 ? layout::Fill::Amber : layout::Fill::White;
        node.style.emphasis = i == 0;
        node.clickable = true;
        node.focusable = true;
        node.accessibleName = std::string("Разметка ").append(std::to_string(i + 1)) + ": " +
                              node.text + (i == 0 ? ", начальная" : "") +
                              (m_deadlock[i] ? ", тупик" : "");
        m_scene.nodes.push_back(std::move(node));
    }
    // Skips the same arcs as layoutGraph, so edge k here stays edge k of the layout. The bounds
    // also keep placeOnGrid from looking up a node that is not there.
    for (const ReachabilityArc& arc : graph.arcs) {
        if (arc.from >= count || arc.to >= count)
            continue;
        layout::SceneEdge edge;
        edge.from = int(arc.from);
        edge.to = int(arc.to);
        edge.head = layout::Head::Arrow;
        edge.label = std::to_string(arc.transition);
        edge.accessibleName = std::string("Переход ").append(edge.label) +
                              std::string(": из разметки ").append(std::to_string(arc.from + 1)) +
                              std::string(" в разметку ").append(std::to_string(arc.to + 1));
        m_scene.edges.push_back(std::move(edge));
    }

    const layout::Result result = layout::computeLayout(layoutGraph(graph), "dot", stop);
    if (result.ok) {
        // Node i of the result is marking i, because layoutGraph adds one node per marking in this
        // order.
        for (std::size_t i = 0; i < count; ++i)
            m_scene.nodes[i].centre = result.nodes[i].centre;
        layout::placeEdges(result, m_scene.edges);
        m_scene.width = result.width;
        m_scene.height = result.height;
    } else {
        m_layoutError = result.error;
        placeOnGrid();
    }
}

// Needs only the graph, so layoutWork can use it before a drawing exists. Widths, heights and
// shapes must match the constructor's, or the routes would end off the painted outlines.
layout::Graph ReachabilityScheme::layoutGraph(const ReachabilityGraph& graph)
{
    const std::size_t count = graph.markings.size();
    const std::vector<char> deadlock = deadlocks(graph);
    layout::Graph laid;
    laid.quick = count >= QuickFrom;
    laid.aspect = Aspect;
    laid.breadthRanks = true;
    for (std::size_t i = 0; i < count; ++i)
        laid.nodes.push_back({nodeWidth(markingTuple(graph.markings[i])), NodeHeight,
                              deadlock[i] ? layout::Shape::Box : layout::Shape::Ellipse});
    for (const ReachabilityArc& arc : graph.arcs)
        if (arc.from < count && arc.to < count)
            laid.edges.push_back({int(arc.from), int(arc.to), std::to_string(arc.transition), 0});
    return laid;
}

std::size_t ReachabilityScheme::layoutWork(const ReachabilityGraph& graph)
{
    return layout::dotWork(layoutGraph(graph));
}

// With 5 markings there are ceil(sqrt(5)) = 3 columns, and marking 4 lands in column 4 % 3 = 1 of
// row 4 / 3 = 1.
void ReachabilityScheme::placeOnGrid()
{
    // Rows of markings in breadth-first order, straight arcs.
    const auto columns = std::size_t(std::ceil(std::sqrt(double(m_scene.nodes.size()))));
    double widest = 36;
    for (const layout::SceneNode& node : m_scene.nodes)
        widest = std::max(widest, node.width);
    // If the widest node is 70, the pitch is 100 and the first centres lie at x = 50 and 150, so
    // neighbours keep at least 30 between them.
    const double pitchX = widest + 30, pitchY = 60;
    for (std::size_t i = 0; i < m_scene.nodes.size(); ++i)
        m_scene.nodes[i].centre = {pitchX / 2 + pitchX * double(i % columns),
                                   pitchY / 2 +
                                       pitchY * double(i / std::max<std::size_t>(columns, 1))};
    for (layout::SceneEdge& edge : m_scene.edges) {
        const layout::Point a = m_scene.nodes[std::size_t(edge.from)].centre;
        const layout::Point b = m_scene.nodes[std::size_t(edge.to)].centre;
        // With both ends doubled, a cubic Bézier through these control points is a straight
        // segment.
        edge.points = {a, a, b, b};
        edge.labelAt = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
    const std::size_t rows =
        (m_scene.nodes.size() + columns - 1) / std::max<std::size_t>(columns, 1);
    m_scene.width = pitchX * double(columns);
    m_scene.height = pitchY * double(rows);
}

} // namespace petri
