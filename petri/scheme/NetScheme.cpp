/*
 * Builds the drawing of a net as a scene of nodes and edges, places it, and keeps its node states
 * in step with the net. The constructors describe the scene, put it on a plain grid and fill in
 * the current state; a layout result given to place(), or a saved drawing given to setGeometry(),
 * then replaces the grid positions. After an edit, carry() maps an earlier drawing onto the new
 * numbering, and the carried centres become pins that decide which layout engine runs and how
 * place() treats its result. Throughout, places come first in the node order and transitions after
 * them, and layouts, pins and geometries are matched to the scene by that index.
 */
#include "petri/scheme/NetScheme.h"

#include "petri/core/NetEdit.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace petri {

namespace {

void appendNumber(std::string& text, std::int64_t number)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion fits
    // and its error code need not be checked.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    text.append(digits, end);
}

// "2 фишки", "-3 фишки": the noun as after the count's size.
void appendTokens(std::string& text, std::int64_t tokens)
{
    appendNumber(text, tokens);
    text += ' ';
    text += platform::plural(platform::magnitude(tokens), "фишка", "фишки", "фишек");
}

std::string capitalised(std::string name)
{
    // The names start with "д" or "и" (two bytes in UTF-8): their capitals.
    if (name.rfind("дуга", 0) == 0)
        name.replace(0, 2, "Д");
    else if (name.rfind("ингибиторная", 0) == 0)
        name.replace(0, 2, "И");
    return name;
}

// A line is known by its two ends and its head, not by its weight. A changed weight keeps its
// route, while an arrow that became an inhibitor is a different line.
bool sameLine(const NetGeometry::LineAt& a, const layout::SceneEdge& b)
{
    return a.from == b.from && a.to == b.to && a.head == b.head;
}

} // namespace

// Coordinates are compared exactly, with no tolerance, and nodes and lines by position, so the
// same lines in another order count as a different geometry.
bool NetGeometry::operator==(const NetGeometry& o) const
{
    const auto samePoint = [](layout::Point a, layout::Point b) {
        return a.x == b.x && a.y == b.y;
    };
    if (places != o.places || transitions != o.transitions || nodes.size() != o.nodes.size() ||
        lines.size() != o.lines.size() || width != o.width || height != o.height)
        return false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NodeAt &a = nodes[i], &b = o.nodes[i];
        if (!samePoint(a.centre, b.centre) || a.labelAt.has_value() != b.labelAt.has_value() ||
            (a.labelAt && !samePoint(*a.labelAt, *b.labelAt)))
            return false;
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const LineAt &a = lines[k], &b = o.lines[k];
        if (a.from != b.from || a.to != b.to || a.head != b.head ||
            a.points.size() != b.points.size() || !samePoint(a.labelAt, b.labelAt))
            return false;
        for (std::size_t i = 0; i < a.points.size(); ++i)
            if (!samePoint(a.points[i], b.points[i]))
                return false;
    }
    return true;
}

NetGeometry geometryOf(const layout::Scene& scene, int places, int transitions)
{
    NetGeometry geometry;
    geometry.places = places;
    geometry.transitions = transitions;
    for (const layout::SceneNode& node : scene.nodes)
        geometry.nodes.push_back({node.centre, node.labelAt});
    for (const layout::SceneEdge& edge : scene.edges)
        geometry.lines.push_back({edge.from, edge.to, edge.head, edge.points, edge.labelAt});
    geometry.width = scene.width;
    geometry.height = scene.height;
    return geometry;
}

// Also true when there are no nodes at all.
bool Carried::empty() const
{
    return std::none_of(at.begin(), at.end(), [](const auto& p) { return p.has_value(); });
}

// placeFrom and transitionFrom give, for each new number, the old one, or a negative value for a
// new node. With 3 places before and the first deleted, placeFrom is {1, 2}; old transition 0 was
// node 3 and becomes node 2, since transitions follow the places in both numberings.
Carried carry(const NetGeometry& before, const std::vector<int>& placeFrom,
              const std::vector<int>& transitionFrom)
{
    Carried carried;
    const int places = int(placeFrom.size());
    // By node of the drawing before: its node in the new one, or -1.
    std::vector<int> nodeNow(before.nodes.size(), -1);
    // Records both directions at once: the old centre for the new node, and the new node for the
    // old one, which the lines need below. If two new nodes name the same old one, both get its
    // centre but the lines go to the later.
    const auto take = [&](int now, int was) {
        if (was < 0 || std::size_t(was) >= before.nodes.size())
            return;
        carried.at[std::size_t(now)] = before.nodes[std::size_t(was)].centre;
        nodeNow[std::size_t(was)] = now;
    };
    carried.at.resize(placeFrom.size() + transitionFrom.size());
    for (int p = 0; p < places; ++p)
        if (placeFrom[std::size_t(p)] >= 0 && placeFrom[std::size_t(p)] < before.places)
            take(p, placeFrom[std::size_t(p)]);
    for (std::size_t t = 0; t < transitionFrom.size(); ++t)
        if (transitionFrom[t] >= 0 && transitionFrom[t] < before.transitions)
            take(places + int(t), before.places + transitionFrom[t]);
    for (const NetGeometry::LineAt& line : before.lines) {
        // The cast turns a negative index into a huge one, so one comparison rejects both ends of
        // the range.
        if (std::size_t(line.from) >= nodeNow.size() || std::size_t(line.to) >= nodeNow.size())
            continue;
        const int from = nodeNow[std::size_t(line.from)], to = nodeNow[std::size_t(line.to)];
        // A line that lost either end is dropped; the others keep their route and are renumbered.
        if (from < 0 || to < 0)
            continue;
        NetGeometry::LineAt kept = line;
        kept.from = from;
        kept.to = to;
        carried.lines.push_back(std::move(kept));
    }
    return carried;
}

// For nets without a known renumbering: equal numbers are taken as the same node. Going from 4
// places to 5, the last gets -1 and is left for the layout to place.
Carried carryByNumber(const NetGeometry& before, int places, int transitions)
{
    std::vector<int> placeFrom(static_cast<std::size_t>(places));
    std::vector<int> transitionFrom(static_cast<std::size_t>(transitions));
    for (int p = 0; p < places; ++p)
        placeFrom[std::size_t(p)] = p < before.places ? p : -1;
    for (int t = 0; t < transitions; ++t)
        transitionFrom[std::size_t(t)] = t < before.transitions ? t : -1;
    return carry(before, placeFrom, transitionFrom);
}

// Counts below 10000 in size are written in full. 12345 is cut through 1234 and 123 to 12 in three
// divisions, and gives "1,2·10⁴"; 19999 gives "1,9·10⁴", as nothing is rounded up.
std::string NetScheme::shortCount(std::int64_t count)
{
    const std::uint64_t magnitude = platform::magnitude(count);
    if (magnitude < 10000)
        return std::to_string(count);
    int exponent = 0;
    std::uint64_t scaled = magnitude; // the leading two digits, cut, not rounded
    while (scaled >= 100) {
        scaled /= 10;
        ++exponent;
    }
    // The two digits are written with a comma between them, which is one more power of ten: 12
    // becomes 1,2.
    ++exponent;
    static const char* const superscripts[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string power;
    for (const char digit : std::to_string(exponent))
        power += superscripts[digit - '0'];
    std::string text = count < 0 ? "-" : "";
    text += std::to_string(scaled / 10) + "," + std::to_string(scaled % 10) + "·10" + power;
    return text;
}

// The order matters: the grid and the state are both written into nodes that describe() creates.
// The result can be drawn before any layout has run.
NetScheme::NetScheme(const DmManager& net, Unplaced)
    : m_places(net.PosCount), m_transitions(net.PerCount)
{
    describe(net);
    placeOnGrid();
    follow(net);
}

NetScheme::NetScheme(const DmManager& net) : NetScheme(net, Unplaced{})
{
    place(layout::computeLayout(graph(), engine()));
}

// Runs no layout itself: the pins and kept routes wait for place(). If the sizes differ or nothing
// was carried, no pins are set, engine() stays "dot" and the grid remains.
NetScheme::NetScheme(const DmManager& net, const Carried& carried) : NetScheme(net, Unplaced{})
{
    if (carried.at.size() != m_scene.nodes.size() || carried.empty())
        return;
    m_pins = carried.at;
    m_keep = carried.lines;
    // Meanwhile the nodes carried over stand where they were.
    for (std::size_t i = 0; i < m_pins.size(); ++i)
        if (m_pins[i])
            m_scene.nodes[i].centre = *m_pins[i];
    for (layout::SceneEdge& edge : m_scene.edges) {
        const layout::Point a = m_scene.nodes[std::size_t(edge.from)].centre;
        const layout::Point b = m_scene.nodes[std::size_t(edge.to)].centre;
        edge.points = {a, a, b, b};
        edge.labelAt = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
}

bool NetScheme::anyPinned() const
{
    return std::any_of(m_pins.begin(), m_pins.end(), [](const auto& p) { return p.has_value(); });
}

const char* NetScheme::engine() const
{
    // Pins need neato, which can hold given nodes still; dot assigns its own ranks and positions.
    return anyPinned() ? "neato" : "dot";
}

// Edges are added by transition, then by place, input before output. setGeometry() compares lines
// with edges one by one, so changing this order would make it refuse geometries taken earlier.
void NetScheme::describe(const DmManager& net)
{
    m_scene.nodes.reserve(std::size_t(m_places) + std::size_t(m_transitions));
    for (int p = 0; p < m_places; ++p) {
        layout::SceneNode node;
        node.index = p;
        node.width = node.height = PlaceSize;
        node.label = placeName(p);
        node.selectedName = ", выбрана";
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
        node.selectedName = ", выбран";
        m_scene.nodes.push_back(std::move(node));
    }
    if (m_places == 0 && m_transitions == 0)
        m_scene.placeholder = "Сеть пуста: в ней нет ни позиций, ни переходов";

    for (int t = 0; t < m_transitions; ++t) {
        for (int p = 0; p < m_places; ++p) {
            // The arc tables hold one row per transition: with 4 places, transition 2 and place 1
            // are at 2 * 4 + 1 = 9.
            const std::size_t at = std::size_t(t) * std::size_t(m_places) + std::size_t(p);
            const std::int32_t in = net.InArcs[at];
            const std::int32_t out = net.OutArcs[at];
            // The sign picks the kind of arc: 3 is an input of weight 3 labelled "3", -3 an
            // inhibitor with threshold 3 labelled "<3", and 0 is no arc. A size of 1 gets no
            // label.
            if (in != 0) {
                layout::SceneEdge edge;
                edge.from = placeNode(p);
                edge.to = transitionNode(t);
                if (in > 0) {
                    edge.head = layout::Head::Arrow;
                    if (in != 1)
                        edge.label = std::to_string(in);
                    edge.accessibleName = capitalised(arcName({ArcKind::Input, p, t})) + ", вес " +
                                          std::to_string(in);
                } else {
                    // Open while the place holds fewer tokens than the threshold.
                    edge.head = layout::Head::Circle;
                    // Widened before the sign is changed, because the lowest 32-bit value has no
                    // positive counterpart in 32 bits.
                    const std::int64_t threshold = -std::int64_t(in);
                    if (threshold != 1)
                        edge.label = "<" + std::to_string(threshold);
                    edge.accessibleName = capitalised(arcName({ArcKind::Inhibitor, p, t})) +
                                          ", порог " + std::to_string(threshold);
                }
                edge.selectedName = ", выбрана";
                m_scene.edges.push_back(edge);
            }
            // Tested apart from the input, so a place that is both input and output of a
            // transition gets two edges in opposite directions.
            if (out > 0) {
                layout::SceneEdge edge;
                edge.from = transitionNode(t);
                edge.to = placeNode(p);
                edge.head = layout::Head::Arrow;
                if (out != 1)
                    edge.label = std::to_string(out);
                edge.accessibleName =
                    capitalised(arcName({ArcKind::Output, p, t})) + ", вес " + std::to_string(out);
                edge.selectedName = ", выбрана";
                m_scene.edges.push_back(edge);
            }
        }
    }
}

// Nodes and edges go out in scene order, which lets a result be read back by index.
layout::Graph NetScheme::graph() const
{
    layout::Graph graph;
    graph.leftToRight = true;
    graph.aspect = Aspect;
    for (const layout::SceneNode& node : m_scene.nodes)
        graph.nodes.push_back({node.width, node.height, node.style.shape});
    for (const layout::SceneEdge& edge : m_scene.edges)
        graph.edges.push_back({edge.from, edge.to, edge.label, 0});
    graph.pinned = m_pins;
    return graph;
}

// Needs one laid node and one pin entry per scene node; place() checks the count and that a pin
// exists. Two layouts are involved: the given one only finds spots for the new nodes, and the
// second routes the edges with every node pinned.
void NetScheme::placePinned(const layout::Result& laid)
{
    // Back in the coordinates the carried nodes had, exactly where they were;
    // the new ones where neato put them beside them.
    layout::Graph lines = graph();
    for (std::size_t i = 0; i < m_scene.nodes.size(); ++i) {
        // Taking the shift away returns to the pins' coordinates: with a shift of 15, a node laid
        // at 55 belongs at 40.
        const layout::Point found{laid.nodes[i].centre.x - laid.shift.x,
                                  laid.nodes[i].centre.y - laid.shift.y};
        lines.pinned[i] = m_pins[i] ? *m_pins[i] : found;
        m_scene.nodes[i].centre = *lines.pinned[i];
    }
    // Every line as between pinned nodes, then the routes kept.
    const layout::Result routed = layout::computeLayout(lines, "neato");
    layout::placeEdges(routed, m_scene.edges);
    // Runs after placeEdges(), so that a carried route replaces the fresh one; edges without a
    // match keep the new routing.
    for (layout::SceneEdge& edge : m_scene.edges)
        for (const NetGeometry::LineAt& line : m_keep)
            if (sameLine(line, edge)) {
                edge.points = line.points;
                edge.labelAt = line.labelAt;
                break;
            }
    m_scene.width = routed.width;
    m_scene.height = routed.height;
}

// A result counts only if it is ok and has one node per scene node. Otherwise the grid is
// restored, even over carried positions, and m_layoutError says why; the scene is marked placed in
// either case.
void NetScheme::place(const layout::Result& laid)
{
    if (laid.ok && laid.nodes.size() == m_scene.nodes.size() && anyPinned()) {
        placePinned(laid);
        m_layoutError.clear();
    } else if (laid.ok && laid.nodes.size() == m_scene.nodes.size()) {
        for (std::size_t i = 0; i < m_scene.nodes.size(); ++i)
            m_scene.nodes[i].centre = laid.nodes[i].centre;
        layout::placeEdges(laid, m_scene.edges);
        m_scene.width = laid.width;
        m_scene.height = laid.height;
        m_layoutError.clear();
    } else {
        // The fallback text keeps the error from being empty when the layout gave no message, for
        // example when only the node count was wrong.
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
        // index restarts at 0 for transitions, so both columns begin at y = 40; the third node of
        // either stands at 160.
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

NetGeometry NetScheme::geometry() const
{
    return geometryOf(m_scene, m_places, m_transitions);
}

// Everything is checked before the first write, so a refused geometry leaves the scene as it was.
bool NetScheme::setGeometry(const NetGeometry& geometry)
{
    if (geometry.places != m_places || geometry.transitions != m_transitions ||
        geometry.nodes.size() != m_scene.nodes.size() ||
        geometry.lines.size() != m_scene.edges.size())
        return false;
    for (std::size_t k = 0; k < m_scene.edges.size(); ++k)
        if (!sameLine(geometry.lines[k], m_scene.edges[k]))
            return false;
    for (std::size_t i = 0; i < m_scene.nodes.size(); ++i) {
        m_scene.nodes[i].centre = geometry.nodes[i].centre;
        m_scene.nodes[i].labelAt = geometry.nodes[i].labelAt;
    }
    for (std::size_t k = 0; k < m_scene.edges.size(); ++k) {
        m_scene.edges[k].points = geometry.lines[k].points;
        m_scene.edges[k].labelAt = geometry.lines[k].labelAt;
    }
    m_scene.width = geometry.width;
    m_scene.height = geometry.height;
    m_placed = true;
    m_layoutError.clear();
    return true;
}

// Updates only what depends on the marking: dots, texts, colours and names. Positions and edges
// stay, so no new layout is needed after a firing.
void NetScheme::follow(const DmManager& net)
{
    if (net.PosCount != m_places || net.PerCount != m_transitions)
        return; // another net: the window builds a new drawing for it
    for (int p = 0; p < m_places; ++p) {
        layout::SceneNode& node = m_scene.nodes[std::size_t(placeNode(p))];
        const std::int32_t tokens = net.Poses[std::size_t(p)].Tokens;
        // Small counts are drawn as dots. A negative count cannot be, so it is written as a
        // number, like one above DotLimit.
        if (tokens >= 0 && tokens <= DotLimit) {
            node.dots = tokens;
            node.text.clear();
            node.shortText.clear();
        } else {
            node.dots = 0;
            node.text = std::to_string(tokens);
            node.shortText = shortCount(tokens);
            // shortCount() returns the plain number below 10000 in size; a short form is kept only
            // where it differs from the full text.
            if (node.shortText == node.text)
                node.shortText.clear();
        }
        // Written in place: follow() runs after every firing, and a name
        // keeps its room from one firing to the next.
        std::string& name = node.accessibleName;
        name.assign("Позиция P");
        appendNumber(name, p + 1);
        name += ", ";
        appendTokens(name, tokens);
    }
    for (int t = 0; t < m_transitions; ++t) {
        layout::SceneNode& node = m_scene.nodes[std::size_t(transitionNode(t))];
        // One flag drives the fill, the emphasis, whether the bar can be clicked and the spoken
        // state, so these cannot disagree.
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
