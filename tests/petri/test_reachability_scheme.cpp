// The drawing of a reachability graph as data: one node per marking with its
// tuple, the start highlighted, deadlocks boxed, one edge per firing with the
// transition's number, and a Graphviz layout whose routes meet their nodes.

#include "analysis_nets.h"
#include "petri/scheme/ReachabilityScheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

using namespace analysis_nets;
using layout::Shape;

struct NodeLook
{
    std::string text;
    bool highlighted;
    Shape shape;
    auto key() const { return std::tie(text, highlighted, shape); }
    bool operator==(const NodeLook& other) const { return key() == other.key(); }
};

std::ostream& operator<<(std::ostream& out, const NodeLook& n)
{
    return out << n.text << (n.highlighted ? " start" : "")
               << (n.shape == Shape::Box ? " box" : " ellipse");
}

struct EdgeLook
{
    int from, to;
    std::string label;
    auto key() const { return std::tie(from, to, label); }
    bool operator==(const EdgeLook& other) const { return key() == other.key(); }
};

std::ostream& operator<<(std::ostream& out, const EdgeLook& e)
{
    return out << e.from << "->" << e.to << " [" << e.label << "]";
}

struct SchemeCase
{
    const char* name;
    std::string net;
    std::vector<NodeLook> nodes;
    std::vector<EdgeLook> edges;
};

class ReachabilityDrawing : public testing::TestWithParam<SchemeCase>
{};

petri::ReachabilityScheme drawn(const std::string& text)
{
    const petri::NetDescription d = read(text);
    return petri::ReachabilityScheme(petri::listReachabilityGraph(analysable(d), d.Marks, 300));
}

TEST_P(ReachabilityDrawing, ShowsMarkingsAndFirings)
{
    const SchemeCase& c = GetParam();
    const petri::ReachabilityScheme scheme = drawn(c.net);
    const layout::Scene& scene = scheme.scene();
    std::vector<NodeLook> nodes;
    for (const layout::SceneNode& n : scene.nodes) {
        nodes.push_back({n.text, n.style.emphasis, n.style.shape});
        EXPECT_TRUE(n.clickable) << n.text;
        EXPECT_NE(n.style.shape, layout::Shape::Bar);
        EXPECT_NE(n.accessibleName.find(n.text), std::string::npos) << n.accessibleName;
    }
    EXPECT_EQ(nodes, c.nodes);
    std::vector<EdgeLook> edges;
    for (const layout::SceneEdge& e : scene.edges) {
        edges.push_back({e.from, e.to, e.label});
        EXPECT_EQ(e.head, layout::Head::Arrow);
    }
    EXPECT_EQ(edges, c.edges);
}

const std::string mutex = [] {
    std::ifstream file(std::string(KORVALA_EXAMPLES_DIR) + "/mutex.dbr", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}();

INSTANTIATE_TEST_SUITE_P(
    Nets, ReachabilityDrawing,
    testing::Values(SchemeCase{"mutex",
                               mutex,
                               {{"(1, 0, 1, 1, 0)", true, Shape::Ellipse},
                                {"(0, 1, 0, 1, 0)", false, Shape::Ellipse},
                                {"(1, 0, 0, 0, 1)", false, Shape::Ellipse}},
                               {{0, 1, "1"}, {0, 2, "3"}, {1, 0, "2"}, {2, 0, "4"}}},
                    // Two ways into one deadlock, which is boxed.
                    SchemeCase{"deadlock_two_ways",
                               "Pos 2,Per 2,In{1,0,1,0},Out{0,1,0,1},Marks{1,0}",
                               {{"(1, 0)", true, Shape::Ellipse}, {"(0, 1)", false, Shape::Box}},
                               {{0, 1, "1"}, {0, 1, "2"}}},
                    SchemeCase{"start_is_a_deadlock",
                               "Pos 1,Per 1,In{1},Out{0},Marks{0}",
                               {{"(0)", true, Shape::Box}},
                               {}},
                    // A firing that changes nothing is a loop; 2 waits for a token.
                    SchemeCase{"loop",
                               "Pos 2,Per 2,In{0,0,1,0},Out{0,0,0,1},Marks{0,0}",
                               {{"(0, 0)", true, Shape::Ellipse}},
                               {{0, 0, "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The routes start and end on their nodes' outlines, and the nodes are inside
// the drawing without overlapping, for a graph of 252 markings.
TEST(ReachabilityDrawing, LaidOutByGraphviz)
{
    const petri::ReachabilityScheme scheme = drawn(ring(6, 5));
    ASSERT_EQ(scheme.layoutError(), "");
    const layout::Scene& scene = scheme.scene();
    ASSERT_EQ(scene.nodes.size(), 252u);
    ASSERT_EQ(scene.edges.size(), 756u);
    for (const layout::SceneNode& n : scene.nodes) {
        EXPECT_GE(n.centre.x - n.width / 2, -1);
        EXPECT_GE(n.centre.y - n.height / 2, -1);
        EXPECT_LE(n.centre.x + n.width / 2, scene.width + 1);
        EXPECT_LE(n.centre.y + n.height / 2, scene.height + 1);
        EXPECT_GE(n.width, 6.0 * double(n.text.size())) << "the tuple would not fit";
    }
    for (std::size_t i = 0; i < scene.nodes.size(); ++i)
        for (std::size_t j = i + 1; j < scene.nodes.size(); ++j) {
            const auto& a = scene.nodes[i];
            const auto& b = scene.nodes[j];
            const bool apart = std::abs(a.centre.x - b.centre.x) >= (a.width + b.width) / 2 ||
                               std::abs(a.centre.y - b.centre.y) >= (a.height + b.height) / 2;
            EXPECT_TRUE(apart) << a.text << " overlaps " << b.text;
        }
    auto near = [](layout::Point p, const layout::SceneNode& n) {
        return std::abs(p.x - n.centre.x) <= n.width / 2 + 2 &&
               std::abs(p.y - n.centre.y) <= n.height / 2 + 2;
    };
    for (const layout::SceneEdge& e : scene.edges) {
        ASSERT_GE(e.points.size(), 4u);
        EXPECT_TRUE(near(e.points.front(), scene.nodes[std::size_t(e.from)]));
        EXPECT_TRUE(near(e.points.back(), scene.nodes[std::size_t(e.to)]));
    }
}

TEST(ReachabilityDrawing, MarkingTuple)
{
    EXPECT_EQ(petri::markingTuple({1, 0, 2}), "(1, 0, 2)");
    EXPECT_EQ(petri::markingTuple({-5}), "(-5)");
    EXPECT_EQ(petri::markingTuple({2147483647, -2147483647 - 1}), "(2147483647, -2147483648)");
    EXPECT_EQ(petri::markingTuple({}), "()");
}

} // namespace

namespace {

// Pairs of arcs whose straight chords (route start to route end) cross.
std::size_t crossingPairs(const layout::Scene& scene)
{
    const auto side = [](layout::Point p, layout::Point q, layout::Point s) {
        return (q.x - p.x) * (s.y - p.y) - (q.y - p.y) * (s.x - p.x);
    };
    std::size_t count = 0;
    const auto& e = scene.edges;
    for (std::size_t i = 0; i < e.size(); ++i)
        for (std::size_t j = i + 1; j < e.size(); ++j) {
            const layout::Point a = e[i].points.front(), b = e[i].points.back();
            const layout::Point c = e[j].points.front(), d = e[j].points.back();
            if (side(a, b, c) * side(a, b, d) < -1e-6 && side(c, d, a) * side(c, d, b) < -1e-6)
                ++count;
        }
    return count;
}

} // namespace

// Two places, 80 tokens: 81 markings in a chain. Drawn in the tab's shape,
// not as a thin band; and the nodes still do not overlap.
TEST(ReachabilityDrawing, LongChainFitsTheTab)
{
    const petri::ReachabilityScheme scheme = drawn(ring(2, 80));
    const layout::Scene& scene = scheme.scene();
    ASSERT_EQ(scene.nodes.size(), 81u);
    const double aspect = scene.width / scene.height;
    EXPECT_GT(aspect, petri::ReachabilityScheme::Aspect / 3);
    EXPECT_LT(aspect, petri::ReachabilityScheme::Aspect * 3);
    for (std::size_t i = 0; i < scene.nodes.size(); ++i)
        for (std::size_t j = i + 1; j < scene.nodes.size(); ++j) {
            const auto& a = scene.nodes[i];
            const auto& b = scene.nodes[j];
            ASSERT_TRUE(std::abs(a.centre.x - b.centre.x) >= (a.width + b.width) / 2 ||
                        std::abs(a.centre.y - b.centre.y) >= (a.height + b.height) / 2)
                << a.text << " overlaps " << b.text;
        }
}

// Three places, 23 tokens: 300 markings on a triangular lattice, each joined
// to its neighbours. Drawn as the lattice it is, the arcs hardly cross; a
// layered drawing crosses them in thousands of places.
TEST(ReachabilityDrawing, LatticeIsNotATangle)
{
    const petri::ReachabilityScheme scheme = drawn(ring(3, 23));
    const layout::Scene& scene = scheme.scene();
    ASSERT_EQ(scene.nodes.size(), 300u);
    ASSERT_EQ(scene.edges.size(), 828u); // 3 · 23 · 24 / 2: each marking, a move per marked place
    EXPECT_LT(crossingPairs(scene), scene.edges.size() / 4);
}
