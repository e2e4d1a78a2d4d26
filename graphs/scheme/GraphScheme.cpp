/*
 * Builds a drawable scene from a distance matrix and lays calculation results over it. The
 * constructor makes nodes, edges and wished lengths, sets the vertices on a grid and routes the
 * edges, so the scene can be shown before any layout has run. place() later moves the vertices and
 * routes again, leaving marks, notes and caption as they are. The show methods start from
 * clearResults(), so one result replaces another. Nodes are stored in vertex order and m_lengths,
 * when filled, in edge order; both orders must hold, because the layout and the results are
 * matched by index.
 */
#include "graphs/scheme/GraphScheme.h"

#include <algorithm>
#include <cmath>

namespace graphs {

namespace {

constexpr double VertexSize = 30;
// Edge lengths in points: the heaviest weight gets LongestEdge, a weight
// near 0 ShortestEdge, so that light edges still leave room for the labels.
constexpr double LongestEdge = 300;
constexpr double ShortestEdge = 70;

} // namespace

// The delegated constructor has finished the scene by now, so graph() has its nodes, edges and
// lengths to read.
GraphScheme::GraphScheme(const GraphInput& input) : GraphScheme(input, Unplaced{})
{
    place(layout::computeLayout(graph(), "neato"));
}

GraphScheme::GraphScheme(const GraphInput& input, Unplaced) : m_input(input)
{
    const int N = input.N;
    const auto at = [N](int i, int j) { return std::size_t(i) * std::size_t(N) + std::size_t(j); };
    std::int64_t heaviest = 0;
    // Grows in step with m_scene.edges, so that entry k of m_lengths belongs to edge k.
    std::vector<std::int32_t> weights; // per edge
    bool plain = false;
    for (int i = 0; i < N; ++i) {
        layout::SceneNode node;
        node.index = i;
        node.width = node.height = VertexSize;
        node.text = std::to_string(i + 1);
        m_scene.nodes.push_back(std::move(node));
    }
    for (int i = 0; i < N; ++i) {
        for (int j = i + 1; j < N; ++j) {
            const std::int32_t a = input.dist[at(i, j)];
            const std::int32_t b = input.dist[at(j, i)];
            const auto add = [&](int from, int to, std::int32_t weight, layout::Head head) {
                layout::SceneEdge edge;
                edge.from = from;
                edge.to = to;
                edge.head = head;
                edge.label = std::to_string(weight);
                edge.accessibleName =
                    (head == layout::Head::None ? std::string("Ребро ") : std::string("Дуга ")) +
                    std::to_string(from + 1) +
                    (head == layout::Head::None ? std::string(" — ") : std::string(" → ")) +
                    std::to_string(to + 1) + std::string(", вес ").append(edge.label);
                m_scene.edges.push_back(std::move(edge));
                weights.push_back(weight);
                heaviest = std::max(heaviest, std::int64_t(weight));
                plain = plain || weight <= 0;
            };
            // Equal entries make one line without a head, or nothing when both are 0. With a = 4
            // and b = 7 there are two opposite arrows; with a = 4 and b = 0 only the one from i to
            // j.
            if (a == b) {
                if (a != 0)
                    add(i, j, a, layout::Head::None);
                continue;
            }
            if (a != 0)
                add(i, j, a, layout::Head::Arrow);
            if (b != 0)
                add(j, i, b, layout::Head::Arrow);
        }
    }
    // A single weight of 0 or less leaves the whole graph without lengths, so heaviest is positive
    // wherever it divides. For weights 10 and 5 the lengths are 300 and 70 + 230 * 5 / 10 = 185.
    if (!plain)
        for (const std::int32_t weight : weights)
            m_lengths.push_back(ShortestEdge +
                                (LongestEdge - ShortestEdge) * weight / double(heaviest));
    // Routing reads the centres, so the grid comes first. clearResults() then writes the first
    // notes and names.
    placeOnGrid();
    routeEdges();
    clearResults();
}

layout::Graph GraphScheme::graph() const
{
    layout::Graph graph;
    graph.nodes.assign(m_scene.nodes.size(), {VertexSize, VertexSize, layout::Shape::Ellipse});
    for (std::size_t k = 0; k < m_scene.edges.size(); ++k) {
        const layout::SceneEdge& edge = m_scene.edges[k];
        // Without lengths each edge passes 0, which stands for no wish of its own.
        graph.edges.push_back({edge.from, edge.to, {}, k < m_lengths.size() ? m_lengths[k] : 0});
    }
    return graph;
}

void GraphScheme::place(const layout::Result& laid)
{
    // The count is checked because centres are copied by index. A refused or mismatched layout
    // falls back to the grid.
    if (laid.ok && laid.nodes.size() == m_scene.nodes.size()) {
        // An empty m_lengths also occurs when there are no edges at all; that case still counts as
        // "neato".
        m_placement = m_lengths.empty() && !m_scene.edges.empty() ? "plain" : "neato";
        for (std::size_t i = 0; i < m_scene.nodes.size(); ++i)
            m_scene.nodes[i].centre = laid.nodes[i].centre;
        m_scene.width = laid.width;
        // Room under the lowest vertex for its note.
        m_scene.height = laid.height + 14;
    } else {
        placeOnGrid();
    }
    routeEdges();
    layout::placeNodeTexts(m_scene);
    // Set after a refusal too: the grid is then the final placement, and later notes are arranged
    // on it.
    m_placed = true;
}

void GraphScheme::placeOnGrid()
{
    const int N = m_input.N;
    m_placement = "grid";
    // The smallest square that holds N vertices, filled row by row. For N = 5 side is 3, vertex 5
    // lands at column 1, row 1, that is (110, 110), and the scene is 240 by 174. At least 1, or N
    // = 0 would divide by zero below.
    const int side = std::max(1, int(std::ceil(std::sqrt(double(N)))));
    for (int i = 0; i < N; ++i)
        m_scene.nodes[std::size_t(i)].centre = {30.0 + 80.0 * (i % side), 30.0 + 80.0 * (i / side)};
    m_scene.width = 80.0 * side;
    m_scene.height = 80.0 * ((N + side - 1) / side) + 14;
}

void GraphScheme::routeEdges()
{
    // Straight lines from outline to outline; the two arrows of a pair are set
    // apart so that both and their weights can be read.
    const double radius = VertexSize / 2;
    for (layout::SceneEdge& edge : m_scene.edges) {
        const layout::Point a = m_scene.nodes[std::size_t(edge.from)].centre;
        const layout::Point b = m_scene.nodes[std::size_t(edge.to)].centre;
        double dx = b.x - a.x;
        double dy = b.y - a.y;
        // The lower bound avoids a division by zero when two centres coincide.
        const double length = std::max(1e-6, std::hypot(dx, dy));
        dx /= length;
        dy /= length;
        // The offset is the direction turned by a right angle, times 4. The opposite arrow has the
        // opposite direction and so moves the other way, which puts the two 8 points apart. A lone
        // arrow is shifted as well.
        const double shift = edge.head == layout::Head::Arrow ? 4.0 : 0.0;
        const double nx = -dy * shift;
        const double ny = dx * shift;
        const layout::Point start{a.x + dx * radius + nx, a.y + dy * radius + ny};
        const layout::Point end{b.x - dx * radius + nx, b.y - dy * radius + ny};
        // Taken as one cubic Bézier curve, four points with the controls on the ends form a
        // straight line.
        edge.points = {start, start, end, end};
        // The weight of an arrow sits just beside it, on its own side, so
        // that the two weights of a pair cannot be taken for each other; an
        // edge's weight sits on it.
        const double side = edge.head == layout::Head::Arrow ? 2.2 : 0.0;
        // The midpoint is already 4 points off the centre line; 2.2 * 4 = 8.8 more puts an arrow's
        // weight 12.8 points from it.
        edge.labelAt = {(start.x + end.x) / 2 + nx * side, (start.y + end.y) / 2 + ny * side};
    }
}

// Looks for the mark at the end of the name, so repeated calls neither add it twice nor cut
// anything else. The size test comes first because the subtraction is unsigned and would wrap for
// a shorter name.
void GraphScheme::markTree(layout::SceneEdge& edge, bool inTree)
{
    static const std::string mark = ", в остове";
    std::string& name = edge.accessibleName;
    const bool marked = name.size() >= mark.size() &&
                        name.compare(name.size() - mark.size(), mark.size(), mark) == 0;
    if (marked && !inTree)
        name.resize(name.size() - mark.size());
    else if (!marked && inTree)
        name += mark;
    edge.highlighted = inTree;
}

// A null combined leaves the medians out; otherwise it must hold a value for each vertex. Note and
// name are built anew on each call, so old medians vanish without being searched for.
void GraphScheme::writeNotes(const std::vector<std::int32_t>* combined)
{
    for (layout::SceneNode& node : m_scene.nodes) {
        const std::size_t i = std::size_t(node.index);
        node.note = std::string("k=").append(std::to_string(m_input.coeffs[i]));
        if (combined)
            node.note += std::string(" m=").append(std::to_string((*combined)[i]));
        node.accessibleName = std::string("Вершина ").append(std::to_string(i + 1)) +
                              ", коэффициент " + std::to_string(m_input.coeffs[i]);
        if (combined)
            node.accessibleName += std::string(", медиана ").append(std::to_string((*combined)[i]));
    }
    // On the grid shown while Graphviz is busy the notes stay under their
    // vertices; place() sets them clear of the lines.
    if (m_placed)
        layout::placeNodeTexts(m_scene);
}

void GraphScheme::clearResults()
{
    for (layout::SceneNode& node : m_scene.nodes) {
        node.style.fill = layout::Fill::White;
        node.style.emphasis = false;
    }
    for (layout::SceneEdge& edge : m_scene.edges)
        markTree(edge, false);
    m_scene.caption.clear();
    writeNotes(nullptr);
}

void GraphScheme::showSpanningTree(const std::vector<std::int32_t>& edgeState, std::int32_t total)
{
    clearResults();
    const std::size_t N = std::size_t(m_input.N);
    // Too short an array leaves the drawing cleared, with no caption.
    if (edgeState.size() < N * N)
        return;
    // Only the value 1 marks an edge, not the 2 of a candidate under test. The tree is recorded
    // symmetrically, so both arrows of a pair are marked when that pair is in it.
    for (layout::SceneEdge& edge : m_scene.edges)
        markTree(edge, edgeState[std::size_t(edge.from) * N + std::size_t(edge.to)] == 1);
    m_scene.caption =
        std::string("Остов по Краскалу, суммарный вес ").append(std::to_string(total));
}

void GraphScheme::showMedians(const std::vector<std::int32_t>& combined)
{
    clearResults();
    // Without vertices there is no nodes[best] to colour, so N = 0 stops here as well.
    if (combined.size() < std::size_t(m_input.N) || m_input.N == 0)
        return;
    // The lowest number among equal minima, as the log names it.
    std::size_t best = 0;
    for (std::size_t i = 1; i < std::size_t(m_input.N); ++i)
        if (combined[i] < combined[best])
            best = i;
    m_scene.nodes[best].style.fill = layout::Fill::Amber;
    m_scene.nodes[best].style.emphasis = true;
    // Replaces the notes without medians that clearResults() has just written.
    writeNotes(&combined);
    m_scene.caption = std::string("Медиана: вершина ").append(std::to_string(best + 1)) +
                      ", сумма " + std::to_string(combined[best]);
}

} // namespace graphs
