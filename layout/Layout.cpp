#include "layout/Layout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <tuple>

namespace layout {

namespace {

constexpr double PointsPerInch = 72.0;
constexpr double Gap = 18; // between unlinked nodes, points
constexpr std::size_t EngineLabelLimit = 40;
// From this many edges on, a dot drawing is compared with a neato one.
constexpr std::size_t TangleFrom = 150;

// The two layout engines, loaded by hand. Graphviz's configured plugins would
// also bring in pango to measure label text, and with it fontconfig and a font
// thread, for sizes the drawing works out itself; without a text plugin
// Graphviz estimates text from its own metrics, the same on every machine.
// Empty when a plugin cannot be loaded.
std::vector<lt_symlist_t> layoutPlugins()
{
    struct Plugin
    {
        const char* file;
        const char* symbol;
    };
    static constexpr Plugin engines[] = {
        {KORVALA_GRAPHVIZ_PLUGINS "/libgvplugin_dot_layout.so.6",
         "gvplugin_dot_layout_LTX_library"},
        {KORVALA_GRAPHVIZ_PLUGINS "/libgvplugin_neato_layout.so.6",
         "gvplugin_neato_layout_LTX_library"},
    };
    std::vector<lt_symlist_t> plugins;
    for (const Plugin& engine : engines) {
        // Kept loaded for the program's life, as the context that uses it.
        void* library = dlopen(engine.file, RTLD_NOW | RTLD_LOCAL);
        void* address = library ? dlsym(library, engine.symbol) : nullptr;
        if (address == nullptr)
            return {};
        plugins.push_back({engine.symbol, address});
    }
    plugins.push_back({nullptr, nullptr});
    return plugins;
}

// One context for the program's life: loading the engine plugins costs more
// than a small layout.
GVC_t* context()
{
    static GVC_t* const gvc = [] {
        agseterr(AGMAX); // refusals come back in Result, not on stderr
        static const std::vector<lt_symlist_t> plugins = layoutPlugins();
        return plugins.empty() ? gvContext() : gvContextPlugins(plugins.data(), 0);
    }();
    return gvc;
}

std::string inches(double points)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", points / PointsPerInch);
    return text;
}

void set(void* object, const char* name, const std::string& value)
{
    agsafeset(object, const_cast<char*>(name), const_cast<char*>(value.c_str()),
              const_cast<char*>(""));
}

// Rows of unlinked nodes under the laid-out part, about as wide as it or,
// alone, about square.
// Nodes already placed (linked, or pinned) are passed over.
void placeUnlinked(const Graph& graph, const std::vector<char>& linked, Result& result)
{
    double cellWidth = 0, cellHeight = 0;
    std::size_t unlinked = 0;
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
        if (linked[i])
            continue;
        ++unlinked;
        cellWidth = std::max(cellWidth, graph.nodes[i].width + Gap);
        cellHeight = std::max(cellHeight, graph.nodes[i].height + Gap);
    }
    if (unlinked == 0)
        return;
    std::size_t columns =
        std::size_t(std::ceil(std::sqrt(double(unlinked) * cellHeight / cellWidth)));
    if (result.width > 0)
        columns = std::max(columns, std::size_t(result.width / cellWidth));
    columns = std::max<std::size_t>(1, std::min(columns, unlinked));
    const double top = result.height > 0 ? result.height + Gap : 0;
    std::size_t k = 0;
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
        if (linked[i])
            continue;
        NodePlace& place = result.nodes[i];
        place.width = graph.nodes[i].width;
        place.height = graph.nodes[i].height;
        place.centre = {cellWidth * (double(k % columns) + 0.5),
                        top + cellHeight * (double(k / columns) + 0.5)};
        ++k;
    }
    const std::size_t rows = (unlinked + columns - 1) / columns;
    result.width = std::max(result.width, cellWidth * double(columns));
    result.height = top + cellHeight * double(rows);
}

Point bezierPoint(const Point* p, double t)
{
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
            a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

// A label halfway along its route, a little to the side of it.
void labelRoutes(const Graph& graph, Result& result)
{
    for (std::size_t k = 0; k < graph.edges.size(); ++k) {
        EdgeRoute& route = result.edges[k];
        if (graph.edges[k].label.empty() || route.points.size() < 4)
            continue;
        const std::size_t pieces = (route.points.size() - 1) / 3;
        const Point* piece = &route.points[3 * (pieces / 2)];
        const double t = pieces % 2 ? 0.5 : 0.0;
        const Point at = bezierPoint(piece, t);
        const Point ahead = bezierPoint(piece, std::min(1.0, t + 0.05));
        double dx = ahead.x - at.x, dy = ahead.y - at.y;
        const double length = std::hypot(dx, dy);
        if (length > 0) {
            dx /= length;
            dy /= length;
        }
        route.hasLabel = true;
        route.label = {at.x - dy * 7, at.y + dx * 7};
    }
}

// A loop's label beyond the far end of the loop, clear of its line: the
// engine and the route halfway both put it touching the loop.
void labelLoops(const Graph& graph, Result& result)
{
    for (std::size_t k = 0; k < graph.edges.size(); ++k) {
        const Edge& edge = graph.edges[k];
        EdgeRoute& route = result.edges[k];
        if (edge.from != edge.to || edge.label.empty() || route.points.empty())
            continue;
        const Point c = result.nodes[std::size_t(edge.from)].centre;
        Point far = c;
        double reach = 0;
        // The curve stays inside its control points, so beyond the farthest
        // of them the label is clear of it.
        for (const Point& p : route.points) {
            const double d = std::hypot(p.x - c.x, p.y - c.y);
            if (d > reach) {
                reach = d;
                far = p;
            }
        }
        if (reach <= 0)
            continue;
        const double ux = (far.x - c.x) / reach, uy = (far.y - c.y) / reach;
        // Half the label's width along x, half its height along y, and a gap.
        const double half =
            std::abs(ux) * (3.5 * double(edge.label.size()) + 2) + std::abs(uy) * 7 + 4;
        route.hasLabel = true;
        route.label = {far.x + ux * half, far.y + uy * half};
    }
}

Point routeMiddle(const EdgeRoute& route)
{
    const std::size_t pieces = (route.points.size() - 1) / 3;
    return pieces % 2 ? bezierPoint(&route.points[3 * (pieces / 2)], 0.5)
                      : route.points[3 * (pieces / 2)];
}

// Lines between the same two nodes that lie (nearly) on each other, as an
// inhibitor arc beside an output arc does, are bowed apart: their inner
// points move to either side of the line between the nodes, their ends stay.
void separateTwins(const Graph& graph, Result& result)
{
    constexpr double Apart = 9;
    // Edges by their unordered pair of ends, sorted so that each pair's
    // edges stand together, in edge order.
    struct Twin
    {
        int low, high;
        std::size_t edge;
        bool operator<(const Twin& o) const
        {
            return std::tie(low, high, edge) < std::tie(o.low, o.high, o.edge);
        }
    };
    std::vector<Twin> twins;
    for (std::size_t k = 0; k < graph.edges.size(); ++k) {
        const Edge& e = graph.edges[k];
        if (e.from != e.to && result.edges[k].points.size() >= 4)
            twins.push_back({std::min(e.from, e.to), std::max(e.from, e.to), k});
    }
    std::sort(twins.begin(), twins.end());
    std::vector<std::size_t> group;
    for (std::size_t first = 0, last; first < twins.size(); first = last) {
        for (last = first + 1; last < twins.size() && twins[last].low == twins[first].low &&
                               twins[last].high == twins[first].high;
             ++last) {
        }
        if (last - first < 2)
            continue;
        group.clear();
        for (std::size_t k = first; k < last; ++k)
            group.push_back(twins[k].edge);
        const std::pair<int, int> ends{twins[first].low, twins[first].high};
        double closest = 1e300;
        for (std::size_t i = 0; i < group.size(); ++i)
            for (std::size_t j = i + 1; j < group.size(); ++j) {
                const Point a = routeMiddle(result.edges[group[i]]);
                const Point b = routeMiddle(result.edges[group[j]]);
                closest = std::min(closest, std::hypot(a.x - b.x, a.y - b.y));
            }
        if (closest >= Apart)
            continue;
        const Point a = result.nodes[std::size_t(ends.first)].centre;
        const Point b = result.nodes[std::size_t(ends.second)].centre;
        const double length = std::max(1e-9, std::hypot(b.x - a.x, b.y - a.y));
        const Point normal{-(b.y - a.y) / length, (b.x - a.x) / length};
        for (std::size_t j = 0; j < group.size(); ++j) {
            const double by = (double(j) - double(group.size() - 1) / 2) * Apart * 1.5;
            EdgeRoute& route = result.edges[group[j]];
            for (std::size_t i = 1; i + 1 < route.points.size(); ++i) {
                route.points[i].x += normal.x * by;
                route.points[i].y += normal.y * by;
            }
            if (route.hasLabel) {
                route.label.x += normal.x * by;
                route.label.y += normal.y * by;
            }
        }
    }
}

// The edges that close a cycle, found by a depth-first walk in node order.
// dot would turn them round itself, but Graphviz 2.43 then keeps a little
// memory for good; turned round here, the graph it sees has no cycle.
std::vector<char> backEdges(const Graph& graph)
{
    const std::size_t count = graph.nodes.size();
    std::vector<std::vector<std::size_t>> out(count);
    for (std::size_t k = 0; k < graph.edges.size(); ++k)
        out[std::size_t(graph.edges[k].from)].push_back(k);
    enum : char
    {
        Unseen,
        OnPath,
        Done
    };
    std::vector<char> state(count, Unseen);
    std::vector<char> back(graph.edges.size(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> path; // node, next edge to follow
    for (std::size_t root = 0; root < count; ++root) {
        if (state[root] != Unseen)
            continue;
        state[root] = OnPath;
        path.push_back({root, 0});
        while (!path.empty()) {
            auto& [node, next] = path.back();
            if (next == out[node].size()) {
                state[node] = Done;
                path.pop_back();
                continue;
            }
            const std::size_t k = out[node][next++];
            const std::size_t to = std::size_t(graph.edges[k].to);
            if (to == node)
                continue; // a loop stays as it is
            if (state[to] == OnPath)
                back[k] = 1;
            else if (state[to] == Unseen) {
                state[to] = OnPath;
                path.push_back({to, 0});
            }
        }
    }
    return back;
}

// Breadth-first distance of every node from node 0, then from the first node
// not reached, and so on.
std::vector<std::size_t> breadthLevels(const Graph& graph)
{
    const std::size_t count = graph.nodes.size();
    std::vector<std::vector<std::size_t>> out(count);
    for (const Edge& edge : graph.edges)
        out[std::size_t(edge.from)].push_back(std::size_t(edge.to));
    constexpr std::size_t Unseen = std::size_t(-1);
    std::vector<std::size_t> level(count, Unseen);
    std::vector<std::size_t> queue;
    queue.reserve(count);
    for (std::size_t root = 0; root < count; ++root) {
        if (level[root] != Unseen)
            continue;
        level[root] = 0;
        queue.assign(1, root);
        for (std::size_t head = 0; head < queue.size(); ++head)
            for (const std::size_t to : out[queue[head]])
                if (level[to] == Unseen) {
                    level[to] = level[queue[head]] + 1;
                    queue.push_back(to);
                }
    }
    return level;
}

// How dot is to see each edge: turned round, so that it sees no cycle, and
// whether the edge may lie within one rank.
struct Orientation
{
    std::vector<char> turned, flat;
};

Orientation orient(const Graph& graph)
{
    Orientation o;
    if (!graph.breadthRanks) {
        o.turned = backEdges(graph);
        o.flat.assign(graph.edges.size(), 0);
        return o;
    }
    // Edges run forward in the order (level, node): no cycle, and an edge
    // between two nodes of one level needs no rank of its own.
    const std::vector<std::size_t> level = breadthLevels(graph);
    o.turned.assign(graph.edges.size(), 0);
    o.flat.assign(graph.edges.size(), 0);
    for (std::size_t k = 0; k < graph.edges.size(); ++k) {
        const auto from = std::size_t(graph.edges[k].from), to = std::size_t(graph.edges[k].to);
        if (from == to)
            continue;
        o.turned[k] = std::pair(level[to], to) < std::pair(level[from], from);
        o.flat[k] = level[to] == level[from];
    }
    return o;
}

struct GraphCloser
{
    void operator()(Agraph_t* g) const { agclose(g); }
};

// Graphviz is not reentrant. A timed lock, so that a stop request ends the wait.
std::timed_mutex& graphvizLock()
{
    static std::timed_mutex lock;
    return lock;
}

std::string pointsText(Point p)
{
    char text[64];
    // In inches on the way in; Graphviz's y grows upwards; "!" keeps it there.
    std::snprintf(text, sizeof text, "%.5f,%.5f!", p.x / PointsPerInch, -p.y / PointsPerInch);
    return text;
}

// One Graphviz run; the lock is held by the caller.
Result runGraphviz(GVC_t* gvc, const Graph& graph, const std::string& engine)
{
    Result result;
    const int count = int(graph.nodes.size());
    std::unique_ptr<Agraph_t, GraphCloser> g(agopen(const_cast<char*>("g"), Agdirected, nullptr));
    set(g.get(), "rankdir", graph.leftToRight ? "LR" : "TB");
    set(g.get(), "nodesep", "0.3");
    set(g.get(), "ranksep", "0.5");
    // "scale" only spreads nodes apart; "false" (prism) also shrinks the
    // drawing and loses the lengths.
    set(g.get(), "overlap", "scale");
    if (graph.quick && engine == "dot") {
        set(g.get(), "nslimit", "0.2");
        set(g.get(), "nslimit1", "0.2");
        set(g.get(), "mclimit", "0.05");
        set(g.get(), "splines", "line");
    }

    // Nodes without edges are set in a block of rows under the rest: Graphviz
    // would string them along one rank, or pack each as a graph of its own,
    // which for hundreds of them costs seconds.
    std::vector<char> linked(std::size_t(count), 0);
    for (const Edge& edge : graph.edges)
        linked[std::size_t(edge.from)] = linked[std::size_t(edge.to)] = 1;
    // Labels as Graphviz places them make dot rank every labelled edge twice;
    // beyond a few dozen the labels are set on the routes here instead.
    std::size_t labelled = 0;
    for (const Edge& edge : graph.edges)
        labelled += !edge.label.empty();
    const bool engineLabels = labelled <= EngineLabelLimit;
    const bool pins = engine == "neato";

    std::vector<Agnode_t*> nodes(std::size_t(count), nullptr);
    for (int i = 0; i < count; ++i) {
        if (!linked[std::size_t(i)])
            continue;
        const Node& node = graph.nodes[std::size_t(i)];
        const std::string name = std::string("n").append(std::to_string(i));
        Agnode_t* n = agnode(g.get(), const_cast<char*>(name.c_str()), 1);
        set(n, "shape", node.shape == Shape::Ellipse ? "ellipse" : "box");
        set(n, "fixedsize", "true");
        set(n, "label", "");
        set(n, "width", inches(node.width));
        set(n, "height", inches(node.height));
        if (pins && std::size_t(i) < graph.pinned.size() && graph.pinned[std::size_t(i)]) {
            set(n, "pos", pointsText(*graph.pinned[std::size_t(i)]));
            set(n, "pin", "true");
        }
        nodes[std::size_t(i)] = n;
    }
    const Orientation orientation = engine == "dot"
                                        ? orient(graph)
                                        : Orientation{std::vector<char>(graph.edges.size(), 0),
                                                      std::vector<char>(graph.edges.size(), 0)};
    const std::vector<char>& turned = orientation.turned;
    std::vector<Agedge_t*> edges;
    edges.reserve(graph.edges.size());
    for (std::size_t k = 0; k < graph.edges.size(); ++k) {
        const Edge& edge = graph.edges[k];
        // Named edges, so that two arcs between the same pair stay two.
        const std::string name = std::string("e").append(std::to_string(k));
        const bool turn = turned[k] != 0;
        Agedge_t* e = agedge(g.get(), nodes[std::size_t(turn ? edge.to : edge.from)],
                             nodes[std::size_t(turn ? edge.from : edge.to)],
                             const_cast<char*>(name.c_str()), 1);
        // No arrow heads: the route then runs from outline to outline and the
        // caller draws its own heads.
        set(e, "dir", "none");
        if (orientation.flat[k])
            set(e, "minlen", "0");
        if (engineLabels && !edge.label.empty()) {
            set(e, "label", edge.label);
            set(e, "fontsize", "10");
        }
        if (edge.length > 0)
            set(e, "len", inches(edge.length));
        edges.push_back(e);
    }

    if (gvLayout(gvc, g.get(), engine.c_str()) != 0) {
        result.error = "layout engine \"" + engine + "\" refused the graph";
        return result;
    }

    const boxf bb = GD_bb(g.get());
    const auto place = [&bb](pointf p) { return Point{p.x - bb.LL.x, bb.UR.y - p.y}; };
    result.width = bb.UR.x - bb.LL.x;
    result.height = bb.UR.y - bb.LL.y;
    result.shift = {-bb.LL.x, bb.UR.y};

    const bool anyLinked = std::find(linked.begin(), linked.end(), 1) != linked.end();
    if (!anyLinked)
        result.width = result.height = 0;
    result.nodes.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        if (Agnode_t* n = nodes[std::size_t(i)]) {
            NodePlace& nodePlace = result.nodes[std::size_t(i)];
            nodePlace.centre = place(ND_coord(n));
            nodePlace.width = ND_width(n) * PointsPerInch;
            nodePlace.height = ND_height(n) * PointsPerInch;
        }
    }
    // neato moves the whole drawing to the origin, pinned nodes too: the
    // shift is where a pinned node came out against where it was pinned.
    for (int i = 0; pins && i < count; ++i)
        if (nodes[std::size_t(i)] && std::size_t(i) < graph.pinned.size() &&
            graph.pinned[std::size_t(i)]) {
            const Point at = result.nodes[std::size_t(i)].centre;
            result.shift = {at.x - graph.pinned[std::size_t(i)]->x,
                            at.y - graph.pinned[std::size_t(i)]->y};
            break;
        }
    // A pinned node without edges keeps its place too, beside the others.
    std::vector<char> placed = linked;
    bool pinnedLinked = false;
    for (int i = 0; pins && i < count; ++i)
        pinnedLinked =
            pinnedLinked || (nodes[std::size_t(i)] && std::size_t(i) < graph.pinned.size() &&
                             graph.pinned[std::size_t(i)]);
    if (pins && !pinnedLinked)
        result.shift = {0, 0};
    for (int i = 0; pins && i < count; ++i) {
        if (linked[std::size_t(i)] || std::size_t(i) >= graph.pinned.size() ||
            !graph.pinned[std::size_t(i)])
            continue;
        const Node& node = graph.nodes[std::size_t(i)];
        const Point at = *graph.pinned[std::size_t(i)];
        NodePlace& place = result.nodes[std::size_t(i)];
        place = {{at.x + result.shift.x, at.y + result.shift.y}, node.width, node.height};
        result.width = std::max(result.width, place.centre.x + node.width / 2);
        result.height = std::max(result.height, place.centre.y + node.height / 2);
        placed[std::size_t(i)] = 1;
    }
    placeUnlinked(graph, placed, result);
    result.edges.reserve(edges.size());
    for (std::size_t k = 0; k < edges.size(); ++k) {
        Agedge_t* e = edges[k];
        EdgeRoute route;
        if (const splines* spl = ED_spl(e); spl && spl->size > 0) {
            const bezier& piece = spl->list[0];
            for (int i = 0; i < piece.size; ++i)
                route.points.push_back(place(piece.list[i]));
        }
        if (turned[k])
            std::reverse(route.points.begin(), route.points.end());
        if (const textlabel_t* label = ED_label(e); engineLabels && label && label->set) {
            route.hasLabel = true;
            route.label = place(label->pos);
        }
        result.edges.push_back(std::move(route));
    }
    gvFreeLayout(gvc, g.get());
    separateTwins(graph, result);
    if (!engineLabels)
        labelRoutes(graph, result);
    labelLoops(graph, result);
    result.arrangement = engine;
    result.ok = true;
    return result;
}

// Where the straight line from a node's centre towards `to` leaves its outline.
Point outlinePoint(const NodePlace& node, Shape shape, Point to)
{
    const double dx = to.x - node.centre.x, dy = to.y - node.centre.y;
    const double length = std::hypot(dx, dy);
    if (length < 1e-9)
        return node.centre;
    const double a = node.width / 2, b = node.height / 2;
    double t;
    if (shape == Shape::Ellipse)
        t = 1 / std::sqrt((dx * dx) / (a * a) + (dy * dy) / (b * b));
    else
        t = std::min(dx != 0 ? a / std::abs(dx) : 1e18, dy != 0 ? b / std::abs(dy) : 1e18);
    return {node.centre.x + dx * t, node.centre.y + dy * t};
}

void straightRoute(const Graph& graph, std::size_t k, Result& result)
{
    const Edge& edge = graph.edges[k];
    const NodePlace& from = result.nodes[std::size_t(edge.from)];
    const NodePlace& to = result.nodes[std::size_t(edge.to)];
    EdgeRoute& route = result.edges[k];
    const Point a = outlinePoint(from, graph.nodes[std::size_t(edge.from)].shape, to.centre);
    const Point b = outlinePoint(to, graph.nodes[std::size_t(edge.to)].shape, from.centre);
    route.points = {a, a, b, b};
    if (!edge.label.empty()) {
        double dx = b.x - a.x, dy = b.y - a.y;
        const double length = std::max(1e-9, std::hypot(dx, dy));
        route.hasLabel = true;
        route.label = {(a.x + b.x) / 2 - dy / length * 7, (a.y + b.y) / 2 + dx / length * 7};
    }
}

// A loop above its node, for a drawing that Graphviz did not route.
void loopRoute(const Graph& graph, std::size_t k, Result& result)
{
    const Edge& edge = graph.edges[k];
    const NodePlace& node = result.nodes[std::size_t(edge.from)];
    const double x = node.centre.x, top = node.centre.y - node.height / 2;
    const double w = node.width / 2;
    result.edges[k].points = {
        {x - w / 2, top + 1}, {x - w - 12, top - 34}, {x + w + 12, top - 34}, {x + w / 2, top + 1}};
}

// Every node where it is pinned and every line straight from outline to
// outline (twins bowed apart, loops above their node): what neato would do
// with nothing left to place, without waiting for Graphviz.
Result pinnedAsGiven(const Graph& graph)
{
    Result result;
    result.nodes.resize(graph.nodes.size());
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
        const Node& node = graph.nodes[i];
        NodePlace& place = result.nodes[i];
        place = {*graph.pinned[i], node.width, node.height};
        result.width = std::max(result.width, place.centre.x + node.width / 2);
        result.height = std::max(result.height, place.centre.y + node.height / 2);
    }
    result.edges.resize(graph.edges.size());
    for (std::size_t k = 0; k < graph.edges.size(); ++k) {
        if (graph.edges[k].from == graph.edges[k].to)
            loopRoute(graph, k, result);
        else
            straightRoute(graph, k, result);
    }
    separateTwins(graph, result);
    labelLoops(graph, result);
    result.arrangement = "pinned";
    result.ok = true;
    return result;
}

bool everyNodePinned(const Graph& graph)
{
    if (graph.pinned.size() < graph.nodes.size())
        return false;
    for (std::size_t i = 0; i < graph.nodes.size(); ++i)
        if (!graph.pinned[i])
            return false;
    return true;
}

double aspectOf(const Result& r)
{
    return r.width / std::max(1.0, r.height);
}

// How far a drawing's shape is from the wanted one: 0 when equal, 1 when
// e times off, either way.
double misfit(const Result& r, double aspect)
{
    return std::abs(std::log(aspectOf(r) / aspect));
}

// A drawing of many ranks, much longer than wanted along the ranks, set in
// bands side by side: the ranks are cut into bands at gaps between them, and
// every other band is turned round, so that an edge from the end of one band
// runs to the start of the next beside it. Routes inside a band are kept;
// routes between bands become straight lines.
Result fold(const Graph& graph, const Result& laid)
{
    const bool across = !graph.leftToRight; // TB ranks run down: bands go across
    const double length = across ? laid.height : laid.width;
    const double breadth = across ? laid.width : laid.height;
    // bands² · (breadth / length) ≈ the wanted breadth over length.
    const double wanted = across ? graph.aspect : 1 / graph.aspect;
    int bands = std::clamp(int(std::lround(std::sqrt(wanted * length / breadth))), 1, 64);
    Result result = laid;
    const auto along = [across](Point p) { return across ? p.y : p.x; };
    // Rank positions, to cut between them.
    std::vector<double> ranks;
    for (const NodePlace& n : laid.nodes)
        ranks.push_back(along(n.centre));
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end(),
                            [](double a, double b) { return std::abs(a - b) < 1; }),
                ranks.end());
    // Two ranks a band at least, or the folds are all there is to see.
    bands = std::min(bands, int(ranks.size() / 2));
    if (bands < 2)
        return result;
    std::vector<double> cuts; // a band ends before each cut
    for (int b = 1; b < bands; ++b) {
        const std::size_t at = ranks.size() * std::size_t(b) / std::size_t(bands);
        cuts.push_back((ranks[at - 1] + ranks[at]) / 2);
    }
    const auto bandOf = [&cuts](double position) {
        return int(std::upper_bound(cuts.begin(), cuts.end(), position) - cuts.begin());
    };
    std::vector<double> starts{0}, ends;
    for (double cut : cuts) {
        ends.push_back(cut);
        starts.push_back(cut);
    }
    ends.push_back(length);
    double longest = 0;
    for (int b = 0; b < bands; ++b)
        longest = std::max(longest, ends[std::size_t(b)] - starts[std::size_t(b)]);
    const double pitch = breadth + 3 * Gap;
    const auto move = [&](Point p, int band) {
        const double start = starts[std::size_t(band)];
        double a = along(p) - start;
        if (band % 2)
            a = ends[std::size_t(band)] - start - a;
        const double side = (across ? p.x : p.y) + pitch * band;
        return across ? Point{side, a} : Point{a, side};
    };
    std::vector<int> nodeBand(laid.nodes.size());
    for (std::size_t i = 0; i < laid.nodes.size(); ++i) {
        nodeBand[i] = bandOf(along(laid.nodes[i].centre));
        result.nodes[i].centre = move(laid.nodes[i].centre, nodeBand[i]);
    }
    for (std::size_t k = 0; k < graph.edges.size(); ++k) {
        const int from = nodeBand[std::size_t(graph.edges[k].from)];
        const int to = nodeBand[std::size_t(graph.edges[k].to)];
        EdgeRoute& route = result.edges[k];
        if (from == to && !route.points.empty()) {
            for (Point& p : route.points)
                p = move(p, from);
            if (route.hasLabel)
                route.label = move(route.label, from);
        } else {
            straightRoute(graph, k, result);
        }
    }
    const double span = pitch * bands - 3 * Gap;
    result.width = across ? span : longest;
    result.height = across ? longest : span;
    result.arrangement = "dot, folded";
    return result;
}

// How many pairs of lines cross, each line taken as the chord between its
// route's ends: a measure of a tangle.
std::size_t crossings(const Result& r)
{
    struct Chord
    {
        Point a, b;
    };
    std::vector<Chord> chords;
    for (const EdgeRoute& route : r.edges)
        if (route.points.size() >= 2)
            chords.push_back({route.points.front(), route.points.back()});
    const auto side = [](Point p, Point q, Point s) {
        return (q.x - p.x) * (s.y - p.y) - (q.y - p.y) * (s.x - p.x);
    };
    std::size_t count = 0;
    for (std::size_t i = 0; i < chords.size(); ++i)
        for (std::size_t j = i + 1; j < chords.size(); ++j) {
            const Chord& u = chords[i];
            const Chord& v = chords[j];
            const double d1 = side(u.a, u.b, v.a), d2 = side(u.a, u.b, v.b);
            const double d3 = side(v.a, v.b, u.a), d4 = side(v.a, v.b, u.b);
            count += ((d1 > 1e-6 && d2 < -1e-6) || (d1 < -1e-6 && d2 > 1e-6)) &&
                     ((d3 > 1e-6 && d4 < -1e-6) || (d3 < -1e-6 && d4 > 1e-6));
        }
    return count;
}

// Whether a drawing with few crossings can exist at all: a graph that can be
// drawn without any has at most 3n - 6 joined pairs of its n nodes. Past
// that (a net whose every transition touches every place) every drawing is
// a tangle, and a second layout to look for a better one is time lost.
bool couldBeUntangled(const Graph& graph)
{
    std::vector<std::pair<int, int>> pairs;
    pairs.reserve(graph.edges.size());
    for (const Edge& e : graph.edges)
        if (e.from != e.to)
            pairs.emplace_back(std::min(e.from, e.to), std::max(e.from, e.to));
    std::sort(pairs.begin(), pairs.end());
    const std::size_t joined = std::size_t(std::unique(pairs.begin(), pairs.end()) - pairs.begin());
    return joined + 6 <= 3 * graph.nodes.size();
}

} // namespace

std::stop_token withoutWaiting()
{
    static std::stop_source stopped = [] {
        std::stop_source source;
        source.request_stop();
        return source;
    }();
    return stopped.get_token();
}

std::unique_lock<std::timed_mutex> holdGraphviz()
{
    return std::unique_lock<std::timed_mutex>(graphvizLock());
}

Result computeLayout(const Graph& graph, std::string_view engine, std::stop_token stop)
{
    Result result;
    const int count = int(graph.nodes.size());
    for (const Edge& edge : graph.edges) {
        if (edge.from < 0 || edge.from >= count || edge.to < 0 || edge.to >= count) {
            result.error = "edge end out of range";
            return result;
        }
    }
    // Refused before Graphviz sees it: its own refusal lists the engines it
    // knows and keeps that list's memory.
    static constexpr std::string_view engines[] = {"dot",   "neato", "fdp",   "sfdp",
                                                   "twopi", "circo", "osage", "patchwork"};
    if (std::find(std::begin(engines), std::end(engines), engine) == std::end(engines)) {
        result.error = "unknown layout engine \"" + std::string(engine) + "\"";
        return result;
    }
    if (engine == "neato" && everyNodePinned(graph))
        return pinnedAsGiven(graph);
    std::unique_lock<std::timed_mutex> alone(graphvizLock(), std::try_to_lock);
    while (!alone.owns_lock()) {
        if (stop.stop_requested()) {
            result.cancelled = true;
            result.error = "cancelled";
            return result;
        }
        alone.try_lock_for(std::chrono::milliseconds(20));
    }
    GVC_t* gvc = context();
    if (!gvc) {
        result.error = "Graphviz context unavailable";
        return result;
    }
    result = runGraphviz(gvc, graph, std::string(engine));
    if (!result.ok || graph.aspect <= 0 || engine != "dot" || result.height <= 0 ||
        result.width <= 0)
        return result;
    // Many lines that close cycles make a layered drawing a tangle; a spring
    // drawing then shows the graph's own shape (a lattice, a ring).
    if (graph.edges.size() >= TangleFrom && couldBeUntangled(graph)) {
        Result spring = runGraphviz(gvc, graph, "neato");
        if (spring.ok && 2 * crossings(spring) < crossings(result))
            result = std::move(spring);
    }
    if (result.arrangement != "dot" || misfit(result, graph.aspect) < std::log(3.0))
        return result;

    // Too long along the ranks: fold them. Too long across them (one rank
    // holds most nodes): a spring drawing has no ranks to crowd.
    const bool alongRanks =
        graph.leftToRight ? aspectOf(result) > graph.aspect : aspectOf(result) < graph.aspect;
    Result other = alongRanks ? fold(graph, result) : runGraphviz(gvc, graph, "neato");
    if (other.ok && misfit(other, graph.aspect) < misfit(result, graph.aspect))
        return other;
    return result;
}

} // namespace layout

namespace layout {

std::size_t dotWork(const Graph& graph)
{
    const std::size_t count = graph.nodes.size();
    for (const Edge& edge : graph.edges)
        if (edge.from < 0 || std::size_t(edge.from) >= count || edge.to < 0 ||
            std::size_t(edge.to) >= count)
            return 0;
    // Longest-path ranks, which is where dot's network simplex starts.
    const Orientation orientation = orient(graph);
    struct Step
    {
        std::size_t to, length;
    };
    std::vector<std::vector<Step>> out(count);
    std::vector<std::size_t> waiting(count, 0);
    std::vector<char> linked(count, 0);
    for (std::size_t k = 0; k < graph.edges.size(); ++k) {
        auto from = std::size_t(graph.edges[k].from), to = std::size_t(graph.edges[k].to);
        linked[from] = linked[to] = 1;
        if (from == to)
            continue;
        if (orientation.turned[k])
            std::swap(from, to);
        out[from].push_back({to, orientation.flat[k] ? 0u : 1u});
        ++waiting[to];
    }
    std::vector<std::size_t> rank(count, 0), ready;
    for (std::size_t i = 0; i < count; ++i)
        if (waiting[i] == 0)
            ready.push_back(i);
    std::size_t work = graph.edges.size();
    for (const char l : linked)
        work += std::size_t(l);
    while (!ready.empty()) {
        const std::size_t node = ready.back();
        ready.pop_back();
        for (const Step& step : out[node]) {
            rank[step.to] = std::max(rank[step.to], rank[node] + step.length);
            if (--waiting[step.to] == 0)
                ready.push_back(step.to);
        }
    }
    for (std::size_t node = 0; node < count; ++node)
        for (const Step& step : out[node])
            if (const std::size_t span = rank[step.to] - rank[node]; span > 1)
                work += span - 1;
    return work;
}

} // namespace layout
