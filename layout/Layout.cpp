#include "layout/Layout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace layout {

namespace {

constexpr double PointsPerInch = 72.0;
constexpr double Gap = 18; // between unlinked nodes, points
constexpr std::size_t EngineLabelLimit = 40;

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

} // namespace

Result computeLayout(const Graph& graph, std::string_view engine)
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
    static std::mutex graphviz;
    const std::lock_guard<std::mutex> alone(graphviz);
    GVC_t* gvc = context();
    if (!gvc) {
        result.error = "Graphviz context unavailable";
        return result;
    }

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

    std::vector<Agnode_t*> nodes(std::size_t(count), nullptr);
    for (int i = 0; i < count; ++i) {
        if (!linked[std::size_t(i)])
            continue;
        const Node& node = graph.nodes[std::size_t(i)];
        const std::string name = std::string("n").append(std::to_string(i));
        Agnode_t* n = agnode(g.get(), const_cast<char*>(name.c_str()), 1);
        set(n, "shape", node.shape == Shape::Box ? "box" : "ellipse");
        set(n, "fixedsize", "true");
        set(n, "label", "");
        set(n, "width", inches(node.width));
        set(n, "height", inches(node.height));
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

    const std::string engineName(engine);
    if (gvLayout(gvc, g.get(), engineName.c_str()) != 0) {
        result.error = "layout engine \"" + engineName + "\" refused the graph";
        return result;
    }

    const boxf bb = GD_bb(g.get());
    const auto place = [&bb](pointf p) { return Point{p.x - bb.LL.x, bb.UR.y - p.y}; };
    result.width = bb.UR.x - bb.LL.x;
    result.height = bb.UR.y - bb.LL.y;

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
    placeUnlinked(graph, linked, result);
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
    if (!engineLabels)
        labelRoutes(graph, result);
    result.ok = true;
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
