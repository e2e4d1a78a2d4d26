// The Graphviz layer: routes that meet their nodes, lengths that neato
// honours, nodes that do not overlap on the largest nets, refusals that come
// back as results, ranks by breadth-first distance when asked, and the
// measure of dot's work, worked out by hand for small graphs.

#include "layout/Layout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <stop_token>
#include <thread>

namespace {

using layout::Graph;

double distance(layout::Point a, layout::Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool overlap(const layout::NodePlace& a, const layout::NodePlace& b)
{
    return std::abs(a.centre.x - b.centre.x) < (a.width + b.width) / 2 - 0.5 &&
           std::abs(a.centre.y - b.centre.y) < (a.height + b.height) / 2 - 0.5;
}

void expectInsideBox(const layout::Result& result)
{
    for (const auto& node : result.nodes) {
        EXPECT_GE(node.centre.x - node.width / 2, -1);
        EXPECT_LE(node.centre.x + node.width / 2, result.width + 1);
        EXPECT_GE(node.centre.y - node.height / 2, -1);
        EXPECT_LE(node.centre.y + node.height / 2, result.height + 1);
    }
}

void expectNoOverlap(const layout::Result& result)
{
    for (std::size_t i = 0; i < result.nodes.size(); ++i)
        for (std::size_t j = i + 1; j < result.nodes.size(); ++j)
            ASSERT_FALSE(overlap(result.nodes[i], result.nodes[j])) << i << " and " << j;
}

} // namespace

TEST(Layout, DotRoutesRunFromOutlineToOutline)
{
    // A cycle of three circles of diameter 36: every route starts and ends on
    // an outline, i.e. 18 points from its node's centre.
    Graph graph;
    graph.nodes.assign(3, {36, 36, layout::Shape::Ellipse});
    graph.edges = {{0, 1, "2", 0}, {1, 2, "", 0}, {2, 0, "", 0}};
    const layout::Result result = layout::computeLayout(graph, "dot");
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.edges.size(), 3u);
    expectInsideBox(result);
    expectNoOverlap(result);
    for (std::size_t k = 0; k < graph.edges.size(); ++k) {
        const auto& route = result.edges[k].points;
        ASSERT_GE(route.size(), 4u);
        EXPECT_EQ((route.size() - 1) % 3, 0u) << "a Bézier chain";
        const auto from = result.nodes[std::size_t(graph.edges[k].from)].centre;
        const auto to = result.nodes[std::size_t(graph.edges[k].to)].centre;
        EXPECT_NEAR(distance(route.front(), from), 18, 2.5);
        EXPECT_NEAR(distance(route.back(), to), 18, 2.5);
    }
    EXPECT_TRUE(result.edges[0].hasLabel);
    EXPECT_FALSE(result.edges[1].hasLabel);
}

TEST(Layout, DotLeftToRightPutsAChainInOneRow)
{
    Graph graph;
    graph.nodes.assign(4, {20, 20, layout::Shape::Box});
    graph.edges = {{0, 1, "", 0}, {1, 2, "", 0}, {2, 3, "", 0}};
    graph.leftToRight = true;
    const layout::Result result = layout::computeLayout(graph, "dot");
    ASSERT_TRUE(result.ok) << result.error;
    for (int i = 0; i + 1 < 4; ++i) {
        EXPECT_LT(result.nodes[std::size_t(i)].centre.x, result.nodes[std::size_t(i + 1)].centre.x);
        EXPECT_NEAR(result.nodes[std::size_t(i)].centre.y, result.nodes[0].centre.y, 1);
    }
}

TEST(Layout, NeatoHonoursEdgeLengths)
{
    // A star: the centre's three edges want 60, 180 and 300 points.
    Graph graph;
    graph.nodes.assign(4, {20, 20, layout::Shape::Ellipse});
    graph.edges = {{0, 1, "", 60}, {0, 2, "", 180}, {0, 3, "", 300}};
    const layout::Result result = layout::computeLayout(graph, "neato");
    ASSERT_TRUE(result.ok) << result.error;
    const auto c = result.nodes[0].centre;
    const double d1 = distance(c, result.nodes[1].centre);
    const double d2 = distance(c, result.nodes[2].centre);
    const double d3 = distance(c, result.nodes[3].centre);
    EXPECT_NEAR(d1, 60, 15);
    EXPECT_NEAR(d2, 180, 30);
    EXPECT_NEAR(d3, 300, 45);
}

struct LargestNet
{
    const char* name;
    int places;
    int transitions;
};

class LayoutLargest : public testing::TestWithParam<LargestNet>
{};

TEST_P(LayoutLargest, NodesDoNotOverlap)
{
    const LargestNet net = GetParam();
    Graph graph;
    graph.leftToRight = true;
    graph.nodes.assign(std::size_t(net.places), {30, 30, layout::Shape::Ellipse});
    graph.nodes.insert(graph.nodes.end(), std::size_t(net.transitions),
                       {10, 34, layout::Shape::Box});
    for (int t = 0; t < net.transitions; ++t)
        for (int p = 0; p < net.places; ++p) {
            graph.edges.push_back({p, net.places + t, "2", 0});
            graph.edges.push_back({net.places + t, p, "3", 0});
        }
    const layout::Result result = layout::computeLayout(graph, "dot");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.nodes.size(), graph.nodes.size());
    EXPECT_EQ(result.edges.size(), graph.edges.size());
    expectInsideBox(result);
    expectNoOverlap(result);
    if (net.places == 0) {
        // Packed into a block, not one endless row.
        EXPECT_LT(result.width, 20 * result.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, LayoutLargest,
                         testing::Values(LargestNet{"TransitionsOnly", 0, 512},
                                         LargestNet{"FullyConnected", 10, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// 0 -> 1 -> 2 -> 3 -> 4 with a shortcut 0 -> 4 and an arc 3 -> 4 inside: depth
// first, 4 is strung below 3; by distance from 0, 4 is near the top and the
// arc from 3 runs back up to it.
TEST(Layout, DotBreadthRanksFollowDistanceFromTheFirstNode)
{
    Graph graph;
    graph.nodes.assign(5, {30, 20, layout::Shape::Ellipse});
    graph.edges = {{0, 1, "", 0}, {1, 2, "", 0}, {2, 3, "", 0}, {3, 4, "", 0}, {0, 4, "", 0}};
    for (const bool breadth : {false, true}) {
        graph.breadthRanks = breadth;
        const layout::Result result = layout::computeLayout(graph, "dot");
        ASSERT_TRUE(result.ok) << result.error;
        const auto y = [&](std::size_t i) { return result.nodes[i].centre.y; };
        for (std::size_t i = 0; i + 1 < 4; ++i)
            EXPECT_LT(y(i), y(i + 1)) << "the chain runs down";
        EXPECT_GT(y(4), y(0));
        if (!breadth) {
            EXPECT_GT(y(4), y(3));
            continue;
        }
        EXPECT_LT(y(4), y(3));
        const auto& back = result.edges[3].points; // 3 -> 4 runs upwards
        ASSERT_GE(back.size(), 2u);
        EXPECT_GT(back.front().y, back.back().y);
    }
}

// Nodes with an edge, edges, and the ranks an edge passes without ending
// there, on the longest-path ranks of the graph as dot is given it.
struct WorkCase
{
    const char* name;
    int nodes;
    std::vector<std::pair<int, int>> edges;
    bool breadth;
    std::size_t work;
};

class LayoutWork : public testing::TestWithParam<WorkCase>
{};

TEST_P(LayoutWork, CountsNodesEdgesAndRanksPassed)
{
    const WorkCase& c = GetParam();
    Graph graph;
    graph.nodes.assign(std::size_t(c.nodes), {20, 20, layout::Shape::Ellipse});
    for (const auto& [from, to] : c.edges)
        graph.edges.push_back({from, to, "", 0});
    graph.breadthRanks = c.breadth;
    EXPECT_EQ(layout::dotWork(graph), c.work);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, LayoutWork,
    testing::Values(
        WorkCase{"Empty", 0, {}, false, 0},
        // A node without edges is not given to dot.
        WorkCase{"OneEdgeAndALoneNode", 3, {{0, 1}}, false, 3},
        WorkCase{"Loop", 1, {{0, 0}}, true, 2},
        // Ranks 0..3; every edge ends on the next rank.
        WorkCase{"Chain", 4, {{0, 1}, {1, 2}, {2, 3}}, true, 7},
        // 3 -> 0 turned round spans three ranks and passes two.
        WorkCase{"ChainClosed", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, false, 10},
        WorkCase{"ChainClosedByDistance", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, true, 10},
        // Depth first, 0 -> 2 passes rank 1; by distance 1 and 2 share a
        // rank, and 1 -> 2 lies within it.
        WorkCase{"Shortcut", 3, {{0, 1}, {1, 2}, {0, 2}}, false, 7},
        WorkCase{"ShortcutByDistance", 3, {{0, 1}, {1, 2}, {0, 2}}, true, 6},
        // A chain of 6 with a jump back from the end to the start: 4 passed.
        WorkCase{"JumpBack", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}, true, 16},
        WorkCase{"BadEnd", 2, {{0, 2}}, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, RefusalsComeBackAsResults)
{
    Graph graph;
    graph.nodes.assign(2, {});
    graph.edges = {{0, 1, "", 0}};
    const layout::Result unknown = layout::computeLayout(graph, "no-such-engine");
    EXPECT_FALSE(unknown.ok);
    EXPECT_FALSE(unknown.error.empty());

    graph.edges = {{0, 2, "", 0}};
    const layout::Result badEnd = layout::computeLayout(graph, "dot");
    EXPECT_FALSE(badEnd.ok);
    EXPECT_FALSE(badEnd.error.empty());

    // And a refusal leaves the layer working.
    graph.edges = {{0, 1, "", 0}};
    EXPECT_TRUE(layout::computeLayout(graph, "dot").ok);
}

TEST(Layout, EmptyGraph)
{
    const layout::Result result = layout::computeLayout(Graph{}, "dot");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.nodes.empty());
}

namespace {

// A chain of n nodes joined both ways: dot draws it as one long column.
Graph chain(int n)
{
    Graph graph;
    graph.nodes.assign(std::size_t(n), {52, 24, layout::Shape::Ellipse});
    for (int i = 0; i + 1 < n; ++i) {
        graph.edges.push_back({i, i + 1, "1", 0});
        graph.edges.push_back({i + 1, i, "2", 0});
    }
    return graph;
}

} // namespace

// A drawing far off the wanted shape is folded (a long chain of ranks) and
// still has no overlap, and every route still meets its nodes.
TEST(Layout, LongChainIsFoldedToTheWantedShape)
{
    for (const int n : {7, 81}) {
        Graph graph = chain(n);
        const layout::Result plain = layout::computeLayout(graph, "dot");
        ASSERT_TRUE(plain.ok) << plain.error;
        EXPECT_LT(plain.width / plain.height, 0.2) << "a thin band without folding";
        graph.aspect = 1.6;
        const layout::Result folded = layout::computeLayout(graph, "dot");
        ASSERT_TRUE(folded.ok) << folded.error;
        EXPECT_EQ(folded.arrangement, "dot, folded") << n;
        const double aspect = folded.width / folded.height;
        EXPECT_GT(aspect, 1.6 / 3) << n;
        EXPECT_LT(aspect, 1.6 * 3) << n;
        expectInsideBox(folded);
        expectNoOverlap(folded);
        for (std::size_t k = 0; k < graph.edges.size(); ++k) {
            const auto& route = folded.edges[k].points;
            ASSERT_GE(route.size(), 4u);
            const auto& from = folded.nodes[std::size_t(graph.edges[k].from)];
            const auto& to = folded.nodes[std::size_t(graph.edges[k].to)];
            EXPECT_LE(std::abs(route.front().x - from.centre.x), from.width / 2 + 3) << k;
            EXPECT_LE(std::abs(route.back().y - to.centre.y), to.height / 2 + 3) << k;
        }
    }
}

// One node joined to 120 others: a layered drawing puts the 120 in one
// rank, a line; a spring drawing spreads them round the centre.
TEST(Layout, CrowdedRankIsLaidOutAgainBySprings)
{
    Graph graph;
    graph.leftToRight = true;
    graph.aspect = 1.5;
    graph.nodes.push_back({30, 30, layout::Shape::Ellipse});
    for (int t = 1; t <= 120; ++t) {
        graph.nodes.push_back({10, 34, layout::Shape::Bar});
        graph.edges.push_back(t % 2 ? layout::Edge{0, t, "", 0} : layout::Edge{t, 0, "", 0});
    }
    const layout::Result result = layout::computeLayout(graph, "dot");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.arrangement, "neato");
    EXPECT_GT(result.width / result.height, 1.5 / 3);
    EXPECT_LT(result.width / result.height, 1.5 * 3);
    expectNoOverlap(result);
}

// neato keeps pinned nodes where they were: their distances come back
// exactly, shifted as the result says; the free node is placed.
TEST(Layout, PinnedNodesStayWhereTheyWere)
{
    Graph graph;
    graph.nodes.assign(3, {30, 30, layout::Shape::Ellipse});
    graph.edges = {{0, 1, "", 0}, {1, 2, "", 0}, {2, 0, "", 0}};
    graph.pinned = {layout::Point{100, 50}, layout::Point{300, 170}, std::nullopt};
    const layout::Result result = layout::computeLayout(graph, "neato");
    ASSERT_TRUE(result.ok) << result.error;
    for (int i = 0; i < 2; ++i) {
        const layout::Point pinned = *graph.pinned[std::size_t(i)];
        EXPECT_NEAR(result.nodes[std::size_t(i)].centre.x, pinned.x + result.shift.x, 0.5) << i;
        EXPECT_NEAR(result.nodes[std::size_t(i)].centre.y, pinned.y + result.shift.y, 0.5) << i;
    }
    expectNoOverlap(result);
}

// A node without lines keeps its pin as the others do; one without pin or
// lines goes under everything.
TEST(Layout, PinnedNodesWithoutLinesStayToo)
{
    Graph graph;
    graph.nodes.assign(4, {30, 30, layout::Shape::Ellipse});
    graph.edges = {{0, 1, "", 0}};
    graph.pinned = {layout::Point{100, 50}, std::nullopt, layout::Point{400, 300}, std::nullopt};
    const layout::Result result = layout::computeLayout(graph, "neato");
    ASSERT_TRUE(result.ok) << result.error;
    for (const std::size_t i : {std::size_t(0), std::size_t(2)}) {
        EXPECT_NEAR(result.nodes[i].centre.x, graph.pinned[i]->x + result.shift.x, 0.5) << i;
        EXPECT_NEAR(result.nodes[i].centre.y, graph.pinned[i]->y + result.shift.y, 0.5) << i;
    }
    for (const std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(2)})
        EXPECT_GE(result.nodes[3].centre.y - 15, result.nodes[i].centre.y + 15) << i;
    expectNoOverlap(result);
}

// With every node pinned nothing waits for Graphviz, held elsewhere: the
// nodes stay exactly, lines run straight from outline to outline, two lines
// between the same nodes are bowed apart, a loop's label is clear of it.
TEST(Layout, EveryNodePinnedNeedsNoGraphviz)
{
    Graph graph;
    graph.nodes = {{30, 30, layout::Shape::Ellipse}, {10, 34, layout::Shape::Bar}};
    graph.edges = {{0, 1, "2", 0}, {1, 0, "", 0}, {0, 0, "5", 0}};
    graph.pinned = {layout::Point{-40, 20}, layout::Point{200, 90}};
    std::promise<void> held;
    std::atomic<bool> release{false};
    std::thread holder([&] {
        auto lock = layout::holdGraphviz();
        held.set_value();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    held.get_future().wait();
    const layout::Result result = layout::computeLayout(graph, "neato", layout::withoutWaiting());
    release = true;
    holder.join();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.arrangement, "pinned");
    EXPECT_EQ(result.shift.x, 0);
    EXPECT_EQ(result.shift.y, 0);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(result.nodes[i].centre.x, graph.pinned[i]->x);
        EXPECT_EQ(result.nodes[i].centre.y, graph.pinned[i]->y);
    }
    // The circle's outline is 15 from its centre; the bar's edge 5 from its own.
    const auto& there = result.edges[0].points;
    EXPECT_NEAR(distance(there.front(), {-40, 20}), 15, 0.01);
    EXPECT_NEAR(std::abs(there.back().x - 200), 5, 0.01);
    // Bowed apart: the middles of the two lines are some points apart.
    const auto middle = [](const std::vector<layout::Point>& p) {
        return layout::Point{(p[1].x + p[2].x) / 2, (p[1].y + p[2].y) / 2};
    };
    EXPECT_GT(distance(middle(there), middle(result.edges[1].points)), 9);
    ASSERT_TRUE(result.edges[0].hasLabel);
    const auto& loop = result.edges[2];
    ASSERT_TRUE(loop.hasLabel);
    for (const auto& p : loop.points)
        EXPECT_GT(std::max(std::abs(p.x - loop.label.x) - 5.5, std::abs(p.y - loop.label.y) - 6),
                  0);
}

// While another thread holds Graphviz, a call that may not wait comes back
// at once, and a waiting call ends when it is told to stop.
TEST(Layout, StopsWaitingForABusyGraphviz)
{
    const Graph graph = chain(3);
    auto held = layout::holdGraphviz();
    const layout::Result now = layout::computeLayout(graph, "dot", layout::withoutWaiting());
    EXPECT_TRUE(now.cancelled);
    EXPECT_FALSE(now.ok);

    std::stop_source stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.request_stop();
    });
    const layout::Result waited = layout::computeLayout(graph, "dot", stop.get_token());
    stopper.join();
    EXPECT_TRUE(waited.cancelled);
    held.unlock();
    EXPECT_TRUE(layout::computeLayout(graph, "dot", layout::withoutWaiting()).ok);
}

// A loop's label lies beyond its loop: no control point of the loop is
// inside the label's box (the curve lies within its control points).
TEST(Layout, LoopLabelsClearOfTheirLoops)
{
    Graph graph;
    graph.nodes.assign(2, {52, 24, layout::Shape::Ellipse});
    graph.edges = {{0, 0, "1", 0}, {0, 1, "2", 0}, {1, 1, "13", 0}};
    for (const bool many : {false, true}) {
        // Past 40 labels they are set on the routes, not by the engine.
        if (many)
            for (int k = 0; k < 40; ++k)
                graph.edges.push_back({0, 1, "7", 0});
        const layout::Result result = layout::computeLayout(graph, "dot");
        ASSERT_TRUE(result.ok) << result.error;
        for (const std::size_t k : {std::size_t(0), std::size_t(2)}) {
            const auto& route = result.edges[k];
            ASSERT_TRUE(route.hasLabel);
            const double halfWidth = 3.5 * double(graph.edges[k].label.size()) + 2, halfHeight = 6;
            double nearest = 1e9;
            for (const auto& p : route.points)
                nearest = std::min(nearest, std::max(std::abs(p.x - route.label.x) - halfWidth,
                                                     std::abs(p.y - route.label.y) - halfHeight));
            EXPECT_GT(nearest, 0) << "edge " << k << (many ? ", many labels" : "");
        }
    }
}
