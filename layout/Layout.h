#pragma once
// Graph layout by Graphviz, behind a plain C++ interface so that callers link
// neither Graphviz nor Qt. Data flow: the caller describes nodes (size, shape)
// and edges (ends, label, preferred length), names an engine ("dot" for
// layered drawings, "neato" for spring drawings that honour edge lengths),
// and gets back every node's centre, every edge's spline and every label's
// place, in points with the origin at the top left and y growing downwards.
// A drawing much taller or wider than wanted is folded into columns (a long
// chain of ranks) or laid out again by neato (one crowded rank); nodes may be
// pinned where an earlier layout or the user put them.

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace layout {

struct Point
{
    double x = 0;
    double y = 0;
};

enum class Shape
{
    Ellipse,
    Box,
    Bar // a thin box, laid out as a box
};

struct Node
{
    double width = 36;  // points
    double height = 36; // points
    Shape shape = Shape::Ellipse;
};

struct Edge
{
    int from = 0;
    int to = 0;
    std::string label; // ASCII; empty: no label
    double length = 0; // preferred length in points for neato; 0: the engine's own
};

struct Graph
{
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    bool leftToRight = false; // dot: ranks from left to right instead of top down
    // dot: a shorter search for the order and places within ranks, and
    // straight lines; a graph of a few hundred nodes then takes about a
    // second instead of minutes.
    bool quick = false;
    // dot: ranks from the breadth-first distance from node 0 (then from the
    // next node not reached), as a reachability graph reads from its start;
    // arcs back to nearer ranks are turned round, arcs between nodes of one
    // distance may lie within a rank. Without it, ranks follow a depth-first
    // walk, which strings a graph of a few hundred nodes along hundreds of
    // ranks and makes dot route long arcs through every one of them.
    bool breadthRanks = false;
    // Width over height the drawing should come near (a window's shape); a
    // dot drawing more than three times off it is folded or laid out by
    // neato instead. 0: taken as laid out.
    double aspect = 0;
    // By node (or empty): neato keeps a pinned node's centre, given in the
    // coordinates of the result it came from, and lays the others out around
    // them; other engines ignore it. With every node pinned, neato is not
    // asked at all (nor waited for): the lines are drawn straight between the
    // nodes where they are, twins bowed apart, and the shift is none.
    std::vector<std::optional<Point>> pinned;
};

struct NodePlace
{
    Point centre;
    double width = 0;
    double height = 0;
};

struct EdgeRoute
{
    // A cubic Bézier chain: the start point, then three points per piece
    // (two controls and the end). The first and last points touch the nodes'
    // outlines, so an arrow head drawn at the end meets its node.
    std::vector<Point> points;
    bool hasLabel = false;
    Point label; // the label's centre
};

struct Result
{
    bool ok = false;
    bool cancelled = false; // stopped while waiting for Graphviz
    std::string error;      // why there is no layout when !ok
    std::vector<NodePlace> nodes;
    std::vector<EdgeRoute> edges; // in the order of Graph::edges
    double width = 0;             // the bounding box, from (0, 0)
    double height = 0;
    // What was added to pinned coordinates to bring the drawing to (0, 0).
    Point shift;
    // "dot", "neato", "dot, folded" when ranks were set in columns, or
    // "pinned" when every node was.
    std::string arrangement;
};

// Never throws for a refusal (unknown engine, bad edge end): ok is false and
// error says why. Graphviz is not reentrant: calls wait for each other, so
// any thread may lay out; a stop request ends the wait (cancelled).
Result computeLayout(const Graph& graph, std::string_view engine, std::stop_token stop = {});

// A stop token already stopped: computeLayout with it lays out only if
// Graphviz is free at once, and else comes back cancelled without waiting.
std::stop_token withoutWaiting();

// Graphviz for the caller alone while the lock is held: a test's stand-in
// for a long layout elsewhere.
std::unique_lock<std::timed_mutex> holdGraphviz();

// About how much dot has to lay out: the linked nodes, the edges and one
// point for every rank an edge passes without ending there, on the ranking
// dot starts from (from there it only shortens edges in all). The time of a
// layout grows with it, faster than in proportion.
std::size_t dotWork(const Graph& graph);

} // namespace layout
