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

#include "layout/Scene.h"
#include "petri/core/DmManager.h"

#include <cstdint>
#include <string>

namespace petri {

class NetScheme
{
public:
    // Up to this many tokens are drawn as dots, more as a number.
    static constexpr int DotLimit = 4;
    // Width over height the drawing is laid out for: the window's shape.
    static constexpr double Aspect = 1.5;

    explicit NetScheme(const DmManager& net);
    struct Unplaced
    {};
    NetScheme(const DmManager& net, Unplaced);

    // What Graphviz lays out; place() takes its result (or its refusal).
    layout::Graph graph() const;
    void place(const layout::Result& laid);
    bool isPlaced() const { return m_placed; }

    // Tokens, open marks and accessible names as the net has them now.
    void follow(const DmManager& net);

    const layout::Scene& scene() const { return m_scene; }
    // Empty when Graphviz laid the net out; else why the plain grid is shown.
    const std::string& layoutError() const { return m_layoutError; }

    int placeNode(int p) const { return p; }
    int transitionNode(int t) const { return m_places + t; }

    // A count in at most about six characters: "12345" as "1,2·10⁴",
    // never more than it is ("1,9·10⁹" for 1 999 999 999), the sign as std::to_string writes it.
    static std::string shortCount(std::int64_t count);

private:
    void describe(const DmManager& net);
    void placeOnGrid();

    int m_places = 0;
    int m_transitions = 0;
    layout::Scene m_scene;
    std::string m_layoutError;
    bool m_placed = false;
};

} // namespace petri
