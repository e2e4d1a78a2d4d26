#include "petri/scheme/NetScheme.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace petri {

namespace {

constexpr double PlaceSize = 38; // room for "-2,1·10⁹" inside
constexpr double BarWidth = 10;
constexpr double BarHeight = 34;

// Appended rather than "P" + ..., which g++ 12 warns about wrongly (-Wrestrict).
std::string prefixed(const char* prefix, std::int64_t number)
{
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

void appendNumber(std::string& text, std::int64_t number)
{
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    text.append(digits, end);
}

std::string placeName(int p)
{
    return prefixed("P", p + 1);
}

std::string transitionName(int t)
{
    return prefixed("переход ", t + 1);
}

} // namespace

std::string NetScheme::shortCount(std::int64_t count)
{
    const std::uint64_t magnitude =
        count < 0 ? std::uint64_t(-(count + 1)) + 1 : std::uint64_t(count);
    if (magnitude < 10000)
        return std::to_string(count);
    int exponent = 0;
    std::uint64_t scaled = magnitude; // the leading two digits, cut, not rounded
    while (scaled >= 100) {
        scaled /= 10;
        ++exponent;
    }
    ++exponent;
    static const char* const superscripts[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string power;
    for (const char digit : std::to_string(exponent))
        power += superscripts[digit - '0'];
    std::string text = count < 0 ? "-" : "";
    text += std::to_string(scaled / 10) + "," + std::to_string(scaled % 10) + "·10" + power;
    return text;
}

NetScheme::NetScheme(const DmManager& net, Unplaced)
    : m_places(net.PosCount), m_transitions(net.PerCount)
{
    describe(net);
    placeOnGrid();
    follow(net);
}

NetScheme::NetScheme(const DmManager& net) : NetScheme(net, Unplaced{})
{
    place(layout::computeLayout(graph(), "dot"));
}

void NetScheme::describe(const DmManager& net)
{
    m_scene.nodes.reserve(std::size_t(m_places) + std::size_t(m_transitions));
    for (int p = 0; p < m_places; ++p) {
        layout::SceneNode node;
        node.index = p;
        node.width = node.height = PlaceSize;
        node.label = placeName(p);
        m_scene.nodes.push_back(std::move(node));
    }
    for (int t = 0; t < m_transitions; ++t) {
        layout::SceneNode node;
        node.index = t;
        node.width = BarWidth;
        node.height = BarHeight;
        node.style.shape = layout::Shape::Bar;
        node.label = std::to_string(t + 1);
        node.focusable = true;
        m_scene.nodes.push_back(std::move(node));
    }
    if (m_places == 0 && m_transitions == 0)
        m_scene.placeholder = "Сеть пуста: в ней нет ни позиций, ни переходов";

    for (int t = 0; t < m_transitions; ++t) {
        for (int p = 0; p < m_places; ++p) {
            const std::size_t at = std::size_t(t) * std::size_t(m_places) + std::size_t(p);
            const std::int32_t in = net.InArcs[at];
            const std::int32_t out = net.OutArcs[at];
            if (in != 0) {
                layout::SceneEdge edge;
                edge.from = placeNode(p);
                edge.to = transitionNode(t);
                if (in > 0) {
                    edge.head = layout::Head::Arrow;
                    if (in != 1)
                        edge.label = std::to_string(in);
                    edge.accessibleName = "Дуга из " + placeName(p) + " в " + transitionName(t) +
                                          prefixed(", вес ", in);
                } else {
                    // Open while the place holds fewer tokens than the threshold.
                    edge.head = layout::Head::Circle;
                    const std::int64_t threshold = -std::int64_t(in);
                    if (threshold != 1)
                        edge.label = prefixed("<", threshold);
                    edge.accessibleName = "Ингибиторная дуга из " + placeName(p) + " в " +
                                          transitionName(t) + prefixed(", порог ", threshold);
                }
                m_scene.edges.push_back(edge);
            }
            if (out > 0) {
                layout::SceneEdge edge;
                edge.from = transitionNode(t);
                edge.to = placeNode(p);
                edge.head = layout::Head::Arrow;
                if (out != 1)
                    edge.label = std::to_string(out);
                edge.accessibleName = prefixed("Дуга из перехода ", t + 1) + " в " + placeName(p) +
                                      prefixed(", вес ", out);
                m_scene.edges.push_back(edge);
            }
        }
    }
}

layout::Graph NetScheme::graph() const
{
    layout::Graph graph;
    graph.leftToRight = true;
    graph.aspect = Aspect;
    for (const layout::SceneNode& node : m_scene.nodes)
        graph.nodes.push_back({node.width, node.height, node.style.shape});
    for (const layout::SceneEdge& edge : m_scene.edges)
        graph.edges.push_back({edge.from, edge.to, edge.label, 0});
    return graph;
}

void NetScheme::place(const layout::Result& laid)
{
    if (laid.ok && laid.nodes.size() == m_scene.nodes.size()) {
        for (std::size_t i = 0; i < m_scene.nodes.size(); ++i)
            m_scene.nodes[i].centre = laid.nodes[i].centre;
        layout::placeEdges(laid, m_scene.edges);
        m_scene.width = laid.width;
        m_scene.height = laid.height;
        m_layoutError.clear();
    } else {
        m_layoutError = laid.error.empty() ? "no layout" : laid.error;
        placeOnGrid();
    }
    layout::placeNodeTexts(m_scene);
    m_placed = true;
}

void NetScheme::placeOnGrid()
{
    // Places on the left, transitions on the right, straight arcs.
    const double pitch = 60;
    for (std::size_t i = 0; i < m_scene.nodes.size(); ++i) {
        layout::SceneNode& node = m_scene.nodes[i];
        const bool place = int(i) < m_places;
        node.centre = {place ? 40.0 : 200.0, 40.0 + pitch * node.index};
    }
    for (layout::SceneEdge& edge : m_scene.edges) {
        const layout::Point a = m_scene.nodes[std::size_t(edge.from)].centre;
        const layout::Point b = m_scene.nodes[std::size_t(edge.to)].centre;
        edge.points = {a, a, b, b};
        edge.labelAt = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
    m_scene.width = m_scene.nodes.empty() ? 0 : 240;
    m_scene.height = m_scene.nodes.empty() ? 0 : 40 + pitch * std::max(m_places, m_transitions);
}

void NetScheme::follow(const DmManager& net)
{
    if (net.PosCount != m_places || net.PerCount != m_transitions)
        return; // another net: the window builds a new drawing for it
    for (int p = 0; p < m_places; ++p) {
        layout::SceneNode& node = m_scene.nodes[std::size_t(placeNode(p))];
        const std::int32_t tokens = net.Poses[std::size_t(p)].Tokens;
        if (tokens >= 0 && tokens <= DotLimit) {
            node.dots = tokens;
            node.text.clear();
            node.shortText.clear();
        } else {
            node.dots = 0;
            node.text = std::to_string(tokens);
            node.shortText = shortCount(tokens);
            if (node.shortText == node.text)
                node.shortText.clear();
        }
        // Written in place: follow() runs after every firing, and a name
        // keeps its room from one firing to the next.
        std::string& name = node.accessibleName;
        name.assign("Позиция P");
        appendNumber(name, p + 1);
        name += ", фишек: ";
        appendNumber(name, tokens);
    }
    for (int t = 0; t < m_transitions; ++t) {
        layout::SceneNode& node = m_scene.nodes[std::size_t(transitionNode(t))];
        const bool open = net.Pers[std::size_t(t)].Open;
        node.style.fill = open ? layout::Fill::Green : layout::Fill::Dark;
        node.style.emphasis = open;
        node.clickable = open;
        std::string& name = node.accessibleName;
        name.assign("Переход ");
        appendNumber(name, t + 1);
        name += open ? ", открыт" : ", закрыт";
        name += ", срабатываний: ";
        appendNumber(name, net.RunCounts[std::size_t(t)]);
    }
}

} // namespace petri
