#pragma once
// A drawing as plain data: which shapes exist, where, with which texts, which
// are highlighted and how each line ends. The drawings of the net and of the
// graph build one; a view paints it and tests read it, so what is drawn can be
// checked without looking at pixels. Coordinates are the layout's points.

#include "layout/Layout.h"

#include <string>
#include <vector>

namespace layout {

enum class ItemKind
{
    Place,
    Transition,
    Vertex
};

struct SceneNode
{
    ItemKind kind = ItemKind::Vertex;
    int index = 0; // the place, transition or vertex number, from 0
    Point centre;
    double width = 0;
    double height = 0;
    Shape shape = Shape::Ellipse;
    std::string label;          // beside the shape: "P1", "3"
    std::string text;           // inside the shape: a token count, a vertex number
    int dots = 0;               // tokens drawn as dots instead of text
    std::string note;           // under the shape: a coefficient, a median
    bool highlighted = false;   // an open transition, the median vertex
    bool clickable = false;     // a click (or Enter on it) acts on it
    std::string accessibleName; // for screen readers, UTF-8
};

enum class Head
{
    None,
    Arrow,
    Circle // an inhibitor arc
};

struct SceneEdge
{
    int from = 0; // node indices into Scene::nodes
    int to = 0;
    std::vector<Point> points; // as EdgeRoute::points
    Head head = Head::None;    // at the `to` end
    std::string label;         // empty: none
    Point labelAt;
    bool highlighted = false; // a spanning tree edge
};

struct Scene
{
    std::vector<SceneNode> nodes;
    std::vector<SceneEdge> edges;
    double width = 0;
    double height = 0;
    std::string caption; // a line over the drawing, UTF-8; empty: none
};

// Moves a layout's routes into scene edges (same order as the layout's edges).
inline void placeEdges(const Result& laid, std::vector<SceneEdge>& edges)
{
    for (std::size_t k = 0; k < edges.size() && k < laid.edges.size(); ++k) {
        edges[k].points = laid.edges[k].points;
        if (laid.edges[k].hasLabel)
            edges[k].labelAt = laid.edges[k].label;
        else if (!edges[k].points.empty())
            edges[k].labelAt = edges[k].points[edges[k].points.size() / 2];
    }
}

} // namespace layout
