// Where a node's label goes: above its shape when that is free, elsewhere
// beside it when a line, a shape or another text is in the way, however far
// away the line in the way starts. The oracle walks each line in steps of a
// quarter point and looks whether a step lands in the label's box.

#include "layout/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using layout::Point;
using layout::Scene;

struct Box
{
    double left, top, right, bottom;
};

Box labelBox(const layout::SceneNode& node)
{
    const Point at = *node.labelAt;
    const double w = double(node.label.size()) * layout::CharWidth + 4, h = layout::LineHeight;
    return {at.x - w / 2, at.y - h / 2, at.x + w / 2, at.y + h / 2};
}

bool inside(Point p, const Box& b)
{
    return p.x > b.left && p.x < b.right && p.y > b.top && p.y < b.bottom;
}

bool overlaps(const Box& a, const Box& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

Point bezier(const Point* p, double t)
{
    const double u = 1 - t;
    return {
        u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
        u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
}

bool lineThrough(const layout::SceneEdge& edge, const Box& box)
{
    for (std::size_t i = 0; i + 3 < edge.points.size(); i += 3) {
        const Point* piece = &edge.points[i];
        const double reach = std::hypot(piece[3].x - piece[0].x, piece[3].y - piece[0].y) +
                             std::hypot(piece[1].x - piece[0].x, piece[1].y - piece[0].y) +
                             std::hypot(piece[2].x - piece[3].x, piece[2].y - piece[3].y);
        const int steps = int(reach * 4) + 1;
        for (int s = 0; s <= steps; ++s)
            if (inside(bezier(piece, double(s) / steps), box))
                return true;
    }
    return false;
}

layout::SceneNode place(Point centre, std::string label)
{
    layout::SceneNode node;
    node.centre = centre;
    node.width = node.height = 36;
    node.label = std::move(label);
    return node;
}

layout::SceneEdge straight(Point a, Point b)
{
    layout::SceneEdge edge;
    edge.points = {a, a, b, b};
    return edge;
}

// One place "P1" at (100, 100): its label's box above it spans y 68..81.
constexpr Point Centre{100, 100};

struct LabelCase
{
    const char* name;
    std::vector<layout::SceneNode> others;
    std::vector<layout::SceneEdge> edges;
    bool above; // where the label of P1 should go: above its shape or not
};

class LabelPlaces : public testing::TestWithParam<LabelCase>
{};

TEST_P(LabelPlaces, AboveWhenFreeElseClearOfWhatIsInTheWay)
{
    const LabelCase& c = GetParam();
    Scene scene;
    scene.nodes.push_back(place(Centre, "P1"));
    scene.nodes.insert(scene.nodes.end(), c.others.begin(), c.others.end());
    scene.edges = c.edges;
    scene.width = scene.height = 200;
    layout::placeNodeTexts(scene);

    const layout::SceneNode& node = scene.nodes.front();
    ASSERT_TRUE(node.labelAt);
    const Box box = labelBox(node);
    EXPECT_EQ(box.bottom <= Centre.y - 18 && std::abs(node.labelAt->x - Centre.x) < 1e-9, c.above)
        << "label at " << node.labelAt->x << ", " << node.labelAt->y;
    for (const layout::SceneEdge& edge : scene.edges)
        EXPECT_FALSE(lineThrough(edge, box));
    for (const layout::SceneNode& other : scene.nodes) {
        const Box shape{other.centre.x - other.width / 2, other.centre.y - other.height / 2,
                        other.centre.x + other.width / 2, other.centre.y + other.height / 2};
        EXPECT_FALSE(overlaps(box, shape)) << other.label;
    }
}

layout::SceneEdge curveOverTheTop()
{
    // Starts and ends 2000 points away, its middle passes just above P1.
    layout::SceneEdge edge;
    // Halfway the curve is at 1/8 of each end and 3/4 of the controls.
    const double control = (75 - 500) / 0.75;
    edge.points = {{-1900, 2000}, {100, control}, {100, control}, {2100, 2000}};
    return edge;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelPlaces,
    testing::Values(
        LabelCase{"Free", {}, {}, true},
        LabelCase{"LineBesideIsNoHindrance", {}, {straight({0, 150}, {200, 150})}, true},
        LabelCase{"LongLineOverTheTop", {}, {straight({-3000, 75}, {3000, 75})}, false},
        // 45 degrees from 2000 points away through the middle of the top spot.
        LabelCase{"DiagonalFromAfar", {}, {straight({-1900, -1925}, {2100, 2075})}, false},
        LabelCase{"SteepFromAfar", {}, {straight({90, -3000}, {101, 80})}, false},
        LabelCase{"CurveOverTheTop", {}, {curveOverTheTop()}, false},
        LabelCase{"ShapeOverTheTop", {place({100, 60}, "P2")}, {}, false},
        LabelCase{"ShapeOverTheTopAndAnotherBeside",
                  {place({100, 60}, "P2"),
                   [] {
                       layout::SceneNode dot = place({88, 75}, "");
                       dot.width = dot.height = 4;
                       return dot;
                   }()},
                  {},
                  false},
        LabelCase{"EdgeLabelOverTheTop",
                  {},
                  {[] {
                      layout::SceneEdge edge = straight({0, 190}, {200, 190});
                      edge.label = "12";
                      edge.labelAt = {100, 75};
                      return edge;
                  }()},
                  false}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// Rows of 600 transitions a little apart, as a net without places is laid
// out: every label above its bar, and no label on another label or bar.
TEST(LabelPlaces, ManyLabelsInRowsKeepClearOfEachOther)
{
    Scene scene;
    for (int i = 0; i < 600; ++i) {
        layout::SceneNode bar;
        bar.centre = {14.0 + 28 * (i % 30), 26.0 + 52 * (i / 30)};
        bar.width = 10;
        bar.height = 34;
        bar.label = std::to_string(i + 1);
        scene.nodes.push_back(bar);
    }
    scene.width = 28 * 30;
    scene.height = 52 * 20;
    layout::placeNodeTexts(scene);
    std::vector<Box> shapes, labels;
    for (const layout::SceneNode& node : scene.nodes) {
        shapes.push_back(
            {node.centre.x - 5, node.centre.y - 17, node.centre.x + 5, node.centre.y + 17});
        labels.push_back(labelBox(node));
        EXPECT_LE(labels.back().bottom, node.centre.y - 17) << node.label;
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (std::size_t j = 0; j < labels.size(); ++j) {
            ASSERT_FALSE(overlaps(labels[i], shapes[j])) << i << " on bar " << j;
            ASSERT_FALSE(j != i && overlaps(labels[i], labels[j])) << i << " on label " << j;
        }
    }
}

// Long lines over every spot beside P1 but the one to its right: the
// search goes on past the crossed ones to the free one.
TEST(LabelPlaces, FreeSpotFoundPastCrossedOnes)
{
    Scene scene;
    scene.nodes.push_back(place(Centre, "P1"));
    for (const double y : {70.0, 77.0, 123.0, 130.0})
        scene.edges.push_back(straight({-2000, y}, {2000, y}));
    scene.width = scene.height = 200;
    layout::placeNodeTexts(scene);
    const Box box = labelBox(scene.nodes.front());
    for (const layout::SceneEdge& edge : scene.edges)
        EXPECT_FALSE(lineThrough(edge, box)) << box.left << ", " << box.top;
    EXPECT_GT(box.left, Centre.x + 18);
}

// Every spot crossed: two lines over the three spots above, one over the
// three below and one through both sides. Below crosses one line and comes
// first of those that cross one.
TEST(LabelPlaces, TheFewestLinesWhenNothingIsFree)
{
    Scene scene;
    scene.nodes.push_back(place(Centre, "P1"));
    for (const double y : {70.0, 72.0, 100.0, 125.0})
        scene.edges.push_back(straight({-2000, y}, {2000, y}));
    scene.width = scene.height = 200;
    layout::placeNodeTexts(scene);
    const layout::SceneNode& node = scene.nodes.front();
    const Box box = labelBox(node);
    EXPECT_GE(box.top, Centre.y + 18);
    EXPECT_DOUBLE_EQ(node.labelAt->x, Centre.x);
    int crossed = 0;
    for (const layout::SceneEdge& edge : scene.edges)
        crossed += lineThrough(edge, box);
    EXPECT_EQ(crossed, 1);
}

} // namespace
