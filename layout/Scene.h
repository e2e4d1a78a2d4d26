#pragma once
// A drawing as plain data: which shapes exist, where, in which style, with
// which texts, and how each line ends. The drawings of the net, of the graph
// and of the reachability graph build one and choose every node's style; a
// view paints it (layout/view) and tests read it, so what is drawn can be
// checked without looking at pixels. The layer knows shapes, not nets.
// Coordinates are the layout's points.

#include "layout/Layout.h"

#include <optional>
#include <string>
#include <vector>

namespace layout {

enum class Fill
{
    White,
    Dark,  // a closed transition's bar
    Green, // something that can be done now: an open transition
    Amber  // something to look at first: the start marking, the median
};

struct NodeStyle
{
    Shape shape = Shape::Ellipse;
    Fill fill = Fill::White;
    bool emphasis = false; // a thick coloured outline
    bool alert = false;    // a dashed frame in the warning colour: it is in another's way
};

struct SceneNode
{
    int index = 0; // the caller's number for it (place, transition, vertex), from 0
    Point centre;
    double width = 0;
    double height = 0;
    NodeStyle style;
    std::string label;            // beside the shape: "P1", "3"
    std::string text;             // inside the shape: a token count, a vertex number
    std::string shortText;        // inside, when `text` cannot be made to fit
    int dots = 0;                 // tokens drawn as dots instead of text
    std::string note;             // under the shape: a coefficient, a median
    std::optional<Point> labelAt; // the label's centre; none: above the shape
    std::optional<Point> noteAt;  // the note's centre; none: under the shape
    bool clickable = false;       // a click (or Enter on it) acts on it
    bool focusable = false;       // the keyboard can move to it
    std::string accessibleName;   // for screen readers and the tooltip, UTF-8
    std::string description;      // more about it, under the name in the tooltip; UTF-8
    std::string selectedName;     // added to it while the node is selected: ", выбрана"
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
    bool highlighted = false;   // a spanning tree edge
    bool warning = false;       // in the warning colour: it stands in the way
    std::string accessibleName; // for screen readers, UTF-8
    std::string selectedName;   // added to it while the line is selected
};

struct Scene
{
    std::vector<SceneNode> nodes;
    std::vector<SceneEdge> edges;
    double width = 0;
    double height = 0;
    std::string caption;     // a line over the drawing, UTF-8; empty: none
    std::string placeholder; // said in the middle when there is nothing to draw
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

// Text sizes the layer plans with, in points: the view paints 9-point text,
// whose digits and letters are at most this wide on average.
constexpr double CharWidth = 6.5;
constexpr double LineHeight = 13;

// Sets every node's label and note where they cross the fewest lines and
// cover no other node or text: above, below, beside or at a corner of the
// shape, nearest first.
void placeNodeTexts(Scene& scene);

} // namespace layout
