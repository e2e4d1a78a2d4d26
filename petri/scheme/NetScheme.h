#pragma once
// The drawing of a net as plain data. Built once per net: the places become
// circles, the transitions bars and the arcs lines, laid out by Graphviz
// (dot, left to right) and kept. follow() then only rewrites what changes
// while the net runs: token counts and open marks. Nodes are the places
// first (node p is place p), then the transitions (node PosCount + t is
// transition t).
//
// The layout may be left to a worker thread: NetScheme(net, Unplaced) sets
// the nodes on a plain grid at once, graph() is what Graphviz is given, and
// place() puts its result in.
//
// A net built again after an edit keeps the drawing it had: the geometry
// (where every node, line and text is) of the drawing before is carried over
// to the nodes that are still there (Carried), those nodes are pinned, only
// the new ones are laid out around them (neato), and the lines between
// nodes that kept their place keep their route.

#include "layout/Scene.h"
#include "petri/core/DmManager.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace petri {

// Where a drawing's nodes, lines and texts are, apart from what they show.
struct NetGeometry
{
    struct NodeAt
    {
        layout::Point centre;
        std::optional<layout::Point> labelAt;
    };
    struct LineAt
    {
        int from = 0, to = 0; // nodes
        layout::Head head = layout::Head::Arrow;
        std::vector<layout::Point> points;
        layout::Point labelAt;
    };
    int places = 0, transitions = 0;
    std::vector<NodeAt> nodes; // by node
    std::vector<LineAt> lines;
    double width = 0, height = 0;
    bool operator==(const NetGeometry&) const;
};

// The geometry of a drawing of a net of `places` places.
NetGeometry geometryOf(const layout::Scene& scene, int places, int transitions);

// What a new drawing takes over from the one before: the place of each of
// its nodes that has one, and the routes of lines to keep (in the new
// drawing's node numbers). Empty: a new drawing, laid out afresh.
struct Carried
{
    std::vector<std::optional<layout::Point>> at; // by node of the new drawing
    std::vector<NetGeometry::LineAt> lines;
    bool empty() const;
};

// The geometry `before` seen from a net whose place p was place placeFrom[p]
// there (-1: new), and transitions likewise; lines between two nodes that
// were both there keep their route.
Carried carry(const NetGeometry& before, const std::vector<int>& placeFrom,
              const std::vector<int>& transitionFrom);
// The same for a net typed anew: place p is place p, when there was one.
Carried carryByNumber(const NetGeometry& before, int places, int transitions);

class NetScheme
{
public:
    // Up to this many tokens are drawn as dots, more as a number.
    static constexpr int DotLimit = 4;
    // Width over height the drawing is laid out for: the window's shape.
    static constexpr double Aspect = 1.5;
    // Sizes of a place's circle (room for "-2,1·10⁹" inside) and a bar.
    static constexpr double PlaceSize = 38;
    static constexpr double BarWidth = 10;
    static constexpr double BarHeight = 34;

    explicit NetScheme(const DmManager& net);
    struct Unplaced
    {};
    NetScheme(const DmManager& net, Unplaced);
    // Unplaced, with the places and routes taken over from a drawing before.
    NetScheme(const DmManager& net, const Carried& carried);

    // What Graphviz lays out (with the nodes carried over pinned), by which
    // engine; place() takes its result (or its refusal).
    layout::Graph graph() const;
    const char* engine() const;
    void place(const layout::Result& laid);
    bool isPlaced() const { return m_placed; }

    // Tokens, open marks and accessible names as the net has them now.
    void follow(const DmManager& net);

    const layout::Scene& scene() const { return m_scene; }
    NetGeometry geometry() const;
    // Puts every node, line and text where the geometry of a drawing of this
    // same net says. False (and nothing changed) for another net's.
    bool setGeometry(const NetGeometry& geometry);
    // Empty when Graphviz laid the net out; else why the plain grid is shown.
    const std::string& layoutError() const { return m_layoutError; }

    int placeNode(int p) const { return p; }
    int transitionNode(int t) const { return m_places + t; }
    int places() const { return m_places; }
    int transitions() const { return m_transitions; }

    // A count in at most about six characters: "12345" as "1,2·10⁴",
    // never more than it is ("1,9·10⁹" for 1 999 999 999), the sign as std::to_string writes it.
    static std::string shortCount(std::int64_t count);

private:
    void describe(const DmManager& net);
    void placeOnGrid();
    bool anyPinned() const;
    void placePinned(const layout::Result& laid);

    int m_places = 0;
    int m_transitions = 0;
    layout::Scene m_scene;
    std::vector<std::optional<layout::Point>> m_pins; // by node; empty: none
    std::vector<NetGeometry::LineAt> m_keep;          // routes taken over
    std::string m_layoutError;
    bool m_placed = false;
};

} // namespace petri
