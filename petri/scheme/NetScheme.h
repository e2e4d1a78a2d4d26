#pragma once
// The drawing of a net as plain data. Built once per net: the places and
// transitions become nodes and the arcs edges, laid out by Graphviz (dot, left
// to right) and kept. follow() then only rewrites what changes while the net
// runs: token counts and open marks. Nodes are the places first (node p is
// place p), then the transitions (node PosCount + t is transition t).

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

    explicit NetScheme(const DmManager& net);

    // Tokens, open marks and accessible names as the net has them now.
    void follow(const DmManager& net);

    const layout::Scene& scene() const { return m_scene; }
    // Empty when Graphviz laid the net out; else why the plain grid is shown.
    const std::string& layoutError() const { return m_layoutError; }

    int placeNode(int p) const { return p; }
    int transitionNode(int t) const { return m_places + t; }

private:
    void placeOnGrid();

    int m_places = 0;
    int m_transitions = 0;
    layout::Scene m_scene;
    std::string m_layoutError;
};

} // namespace petri
