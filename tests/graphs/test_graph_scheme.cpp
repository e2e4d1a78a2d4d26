// The drawing of the graph as data: which edges and heads a matrix gives,
// which layout is used, and the results laid over it, checked against a
// spanning tree by Prim's method and medians summed out by hand.

#include "graphs/core/Kruskal.h"
#include "graphs/core/Medians.h"
#include "graphs/core/TDimmGraph.h"
#include "graphs/scheme/GraphScheme.h"
#include "support/SplitMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace {

using layout::Head;

// Matrices are turned into a drawing scene, and its edges, labels, notes, highlights and positions
// are compared with expected values. Small matrices are written out by hand and pass through
// square(), while larger ones come from a seeded generator and are checked against independent
// calculations of the tree and the medians. Results are laid over a scheme after it is built: the
// calculation first fills a workspace, whose arrays are then handed to the scheme. Geometry is
// tested last, with helpers that measure how near notes and weights lie to the lines.
graphs::GraphInput square(std::vector<std::vector<std::int32_t>> rows)
{
    graphs::GraphInput input;
    input.N = int(rows.size());
    for (const auto& row : rows)
        input.dist.insert(input.dist.end(), row.begin(), row.end());
    input.coeffs.assign(rows.size(), 1);
    return input;
}

struct Drawn
{
    int from, to;
    Head head;
    std::string label;
    // The tuple holds references to the members, so it is valid only while this object lives.
    // Sorting and equality share it and therefore cannot disagree.
    auto key() const { return std::tie(from, to, head, label); }
    bool operator<(const Drawn& o) const { return key() < o.key(); }
    bool operator==(const Drawn& o) const { return key() == o.key(); }
};

// Brings the scene's edges into one canonical form: an edge without a head is stored lower vertex
// first, so 2 to 0 becomes 0 to 2, and the list is sorted. Comparisons then do not depend on the
// order in which the scheme lists its edges.
std::vector<Drawn> drawn(const layout::Scene& scene)
{
    std::vector<Drawn> edges;
    for (const auto& e : scene.edges) {
        // An undirected edge may run either way.
        if (e.head == Head::None)
            edges.push_back({std::min(e.from, e.to), std::max(e.from, e.to), e.head, e.label});
        else
            edges.push_back({e.from, e.to, e.head, e.label});
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

// Vertices in the expected edges count from 0, as matrix indices do, although the drawing labels
// them from 1.
struct EdgeCase
{
    const char* name;
    std::vector<std::vector<std::int32_t>> matrix;
    std::vector<Drawn> edges;
    const char* placement;
};

class GraphSchemeEdges : public testing::TestWithParam<EdgeCase>
{};

TEST_P(GraphSchemeEdges, AnEdgePerEntryOneWhenBothAreEqual)
{
    const EdgeCase& c = GetParam();
    const graphs::GraphScheme scheme(square(c.matrix));
    std::vector<Drawn> expected = c.edges;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn(scheme.scene()), expected);
    EXPECT_EQ(scheme.placement(), c.placement);
    ASSERT_EQ(scheme.scene().nodes.size(), c.matrix.size());
    for (std::size_t i = 0; i < c.matrix.size(); ++i) {
        EXPECT_EQ(scheme.scene().nodes[i].text, std::to_string(i + 1));
        // square() gives every vertex the coefficient 1, hence the same note everywhere.
        EXPECT_EQ(scheme.scene().nodes[i].note, "k=1");
    }
}

// An entry at row i, column j stands for an edge from i to j, and zero means none: the 4 at row 1,
// column 0 gives a single arrow from 1 to 0. Equal entries on both sides merge into one edge
// without a head, while 5 and 7 stay two arrows. The matrix with a negative weight is the one case
// that expects the "plain" placement.
INSTANTIATE_TEST_SUITE_P(
    Matrices, GraphSchemeEdges,
    testing::Values(
        EdgeCase{"Symmetric",
                 {{0, 5, 2}, {5, 0, 0}, {2, 0, 0}},
                 {{0, 1, Head::None, "5"}, {0, 2, Head::None, "2"}},
                 "neato"},
        EdgeCase{"Unequal",
                 {{0, 5}, {7, 0}},
                 {{0, 1, Head::Arrow, "5"}, {1, 0, Head::Arrow, "7"}},
                 "neato"},
        EdgeCase{"OneSided", {{0, 0}, {4, 0}}, {{1, 0, Head::Arrow, "4"}}, "neato"},
        EdgeCase{"DiagonalNotDrawn", {{9, 0}, {0, 9}}, {}, "neato"},
        EdgeCase{"NegativeWeight",
                 {{0, -3, 1}, {-3, 0, 1}, {1, 1, 0}},
                 {{0, 1, Head::None, "-3"}, {0, 2, Head::None, "1"}, {1, 2, Head::None, "1"}},
                 "plain"},
        EdgeCase{"Single", {{0}}, {}, "neato"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphScheme, EqualMediansGoToTheLowestNumber)
{
    // A triangle with equal sides: every combined median is 4; the log names
    // vertex 1, and so does the drawing.
    graphs::GraphScheme scheme(square({{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}));
    // With coefficients of 1, each vertex has a column sum of 1 + 1 and a row sum of 1 + 1, which
    // makes 4.
    scheme.showMedians({4, 4, 4});
    EXPECT_TRUE(scheme.scene().nodes[0].style.emphasis);
    EXPECT_FALSE(scheme.scene().nodes[1].style.emphasis);
    EXPECT_FALSE(scheme.scene().nodes[2].style.emphasis);
    EXPECT_EQ(scheme.scene().nodes[2].note, "k=1 m=4");
}

TEST(GraphScheme, HeavierEdgesAreLonger)
{
    // A path 1 - 2 - 3 with weights 1 and 100.
    const graphs::GraphScheme scheme(square({{0, 1, 0}, {1, 0, 100}, {0, 100, 0}}));
    const auto& n = scheme.scene().nodes;
    const auto distance = [&](int a, int b) {
        return std::hypot(n[std::size_t(a)].centre.x - n[std::size_t(b)].centre.x,
                          n[std::size_t(a)].centre.y - n[std::size_t(b)].centre.y);
    };
    // The weights differ a hundredfold, but only more than twice the length is required.
    EXPECT_GT(distance(1, 2), 2 * distance(0, 1));
}

// Distinct positive weights on every pair: the spanning tree is unique.
graphs::GraphInput randomComplete(int N, std::uint64_t seed)
{
    // The same N and seed give the same graph on every run, provided the order of the draws below
    // is kept: a vertex's coefficient first, then its weights.
    testing_support::SplitMix random(seed);
    graphs::GraphInput input;
    input.N = N;
    input.dist.assign(std::size_t(N * N), 0);
    input.coeffs.resize(std::size_t(N));
    std::set<std::int32_t> used;
    for (int i = 0; i < N; ++i) {
        input.coeffs[std::size_t(i)] = random.between(1, 9);
        for (int j = i + 1; j < N; ++j) {
            std::int32_t w;
            // insert() reports false for a weight already taken, and the draw is repeated until a
            // new one turns up.
            do
                w = random.between(1, 1'000'000);
            while (!used.insert(w).second);
            // Both halves get the same weight, so each pair is drawn as one edge without a head.
            // The diagonal keeps the 0 from assign().
            input.dist[std::size_t(i * N + j)] = input.dist[std::size_t(j * N + i)] = w;
        }
    }
    return input;
}

// Prim's method: the pairs of the minimum spanning tree.
std::set<std::pair<int, int>> prim(const graphs::GraphInput& g)
{
    // best[u] is the lightest edge found so far from the tree to u, and from[u] is its end inside
    // the tree. Every pair needs a real weight, as randomComplete() provides, because a 0 would be
    // taken for the cheapest edge and not for a missing one.
    const int N = g.N;
    std::vector<bool> in(std::size_t(N), false);
    std::vector<std::int64_t> best(std::size_t(N), INT64_MAX);
    std::vector<int> from(std::size_t(N), -1);
    std::set<std::pair<int, int>> tree;
    // Makes vertex 0 the first one picked; its from stays -1, so that round adds no edge.
    best[0] = 0;
    for (int round = 0; round < N; ++round) {
        int v = -1;
        // The test v < 0 accepts the first vertex still outside the tree. Each round takes in
        // exactly one, so one is left in every round and v is a valid index afterwards.
        for (int i = 0; i < N; ++i)
            if (!in[std::size_t(i)] && (v < 0 || best[std::size_t(i)] < best[std::size_t(v)]))
                v = i;
        in[std::size_t(v)] = true;
        // Pairs are stored lower vertex first, the same form the test gives to the highlighted
        // edges.
        if (from[std::size_t(v)] >= 0)
            tree.insert({std::min(v, from[std::size_t(v)]), std::max(v, from[std::size_t(v)])});
        for (int u = 0; u < N; ++u) {
            const std::int64_t w = g.dist[std::size_t(v * N + u)];
            if (!in[std::size_t(u)] && w < best[std::size_t(u)]) {
                best[std::size_t(u)] = w;
                from[std::size_t(u)] = v;
            }
        }
    }
    return tree;
}

// The parameter is the number of vertices.
class GraphSchemeSizes : public testing::TestWithParam<int>
{};

TEST_P(GraphSchemeSizes, SpanningTreeHighlightedAsPrimFindsIt)
{
    const int N = GetParam();
    const graphs::GraphInput input = randomComplete(N, std::uint64_t(N) * 7919);
    graphs::GraphScheme scheme(input);
    // One edge per pair: 5 vertices give 5 * 4 / 2 = 10.
    ASSERT_EQ(scheme.scene().edges.size(), std::size_t(N * (N - 1) / 2));
    EXPECT_EQ(scheme.placement(), "neato");

    graphs::TDimmGraph graph(N);
    graph.Dist = input.dist;
    // This call leaves the chosen edges in graph.EdgeState, so it has to run before the state is
    // passed to the scheme.
    const auto lines = graphs::SpanningTreeLines(graph);
    // The weight is an arbitrary number, which shows that the caption repeats the total it is
    // given and does not add up the edges.
    scheme.showSpanningTree(graph.EdgeState, 1234);

    std::set<std::pair<int, int>> highlighted;
    for (const auto& e : scheme.scene().edges)
        if (e.highlighted)
            highlighted.insert({std::min(e.from, e.to), std::max(e.from, e.to)});
    EXPECT_EQ(highlighted, prim(input));
    EXPECT_EQ(scheme.scene().caption, "Остов по Краскалу, суммарный вес 1234");

    scheme.clearResults();
    for (const auto& e : scheme.scene().edges)
        EXPECT_FALSE(e.highlighted);
    EXPECT_TRUE(scheme.scene().caption.empty());
}

TEST_P(GraphSchemeSizes, MedianVertexHighlightedAndEveryMedianShown)
{
    const int N = GetParam();
    const graphs::GraphInput input = randomComplete(N, std::uint64_t(N) * 104729);
    graphs::GraphScheme scheme(input);

    graphs::TDimmGraph graph(N);
    graph.Dist = input.dist;
    graph.Coeffs = input.coeffs;
    // Fills graph.OuterMedian, which is expected to hold the combined sums afterwards and is
    // compared with the ones worked out below.
    graphs::MedianLines(graph);
    scheme.showMedians(graph.OuterMedian);

    // By hand: column j weighted by the rows' coefficients plus row j weighted
    // by the columns' coefficients (small enough not to wrap).
    std::vector<std::int64_t> combined(std::size_t(N), 0);
    // At most 99 other vertices contribute, each with a coefficient up to 9 and two weights up to
    // 1,000,000, so a sum stays within 99 * 9 * 2,000,000 = 1,782,000,000 and fits the 32-bit
    // medians.
    for (int j = 0; j < N; ++j)
        for (int k = 0; k < N; ++k)
            combined[std::size_t(j)] +=
                std::int64_t(input.coeffs[std::size_t(k)]) *
                (input.dist[std::size_t(k * N + j)] + input.dist[std::size_t(j * N + k)]);
    // min_element returns the first of equal minima, which agrees with the rule that the lowest
    // number wins.
    const auto best =
        std::size_t(std::min_element(combined.begin(), combined.end()) - combined.begin());
    for (std::size_t i = 0; i < std::size_t(N); ++i) {
        const auto& node = scheme.scene().nodes[i];
        EXPECT_EQ(node.style.emphasis, i == best) << "vertex " << i + 1;
        EXPECT_EQ(node.note, std::string("k=").append(std::to_string(input.coeffs[i])) +
                                 std::string(" m=").append(std::to_string(combined[i])));
    }
    EXPECT_EQ(scheme.scene().caption,
              std::string("Медиана: вершина ").append(std::to_string(best + 1)) + ", сумма " +
                  std::to_string(combined[best]));
}

TEST_P(GraphSchemeSizes, VerticesDoNotOverlap)
{
    const int N = GetParam();
    const graphs::GraphScheme scheme(randomComplete(N, 3));
    const auto& n = scheme.scene().nodes;
    for (std::size_t i = 0; i < n.size(); ++i)
        for (std::size_t j = i + 1; j < n.size(); ++j)
            ASSERT_GE(std::hypot(n[i].centre.x - n[j].centre.x, n[i].centre.y - n[j].centre.y),
                      n[i].width - 0.5)
                << i + 1 << " and " << j + 1;
}

INSTANTIATE_TEST_SUITE_P(Vertices, GraphSchemeSizes, testing::Values(2, 3, 5, 12, 40, 100));

} // namespace

namespace {

// Does any straight edge pass through the box around `at`?
bool edgeThrough(const layout::Scene& scene, layout::Point at, double w, double h)
{
    // Takes each edge as the straight line between its first and last point and tests 101 evenly
    // spaced positions on it, both ends included. w and h are full sizes around the centre, hence
    // the halves.
    for (const auto& e : scene.edges) {
        const layout::Point a = e.points.front(), b = e.points.back();
        for (int s = 0; s <= 100; ++s) {
            const double t = s / 100.0;
            if (std::abs(a.x + (b.x - a.x) * t - at.x) < w / 2 &&
                std::abs(a.y + (b.y - a.y) * t - at.y) < h / 2)
                return true;
        }
    }
    return false;
}

double distanceToSegment(layout::Point p, layout::Point a, layout::Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Projects p onto the line and clamps the result to the segment. From (0,0) to (10,0), the
    // point (5,3) gives t = 0.5 and distance 3; the point (14,3) gives 1.4, is cut to 1, and lies
    // 5 from the end. The two ends must differ, since the squared length is the divisor.
    const double t =
        std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + dx * t), p.y - (a.y + dy * t));
}

} // namespace

// The graph of the window's screenshot (6 vertices) and the test square:
// no edge runs through a "k=…" note, and each weight sits right beside its
// own line, nearer to it than to any other.
TEST(GraphScheme, NotesClearOfEdgesAndWeightsBesideTheirLines)
{
    // In the first matrix vertices 5 and 6 have unequal weights, 3 and 2, and so are joined by two
    // arrows. The strict comparison below can hold for them only if the arrows are drawn apart.
    const std::vector<std::vector<std::vector<std::int32_t>>> graphs{
        {{0, 4, 6, 5, 0, 0},
         {4, 0, 3, 0, 7, 0},
         {6, 3, 0, 2, 0, 8},
         {5, 0, 2, 0, 9, 0},
         {0, 7, 0, 9, 0, 3},
         {0, 0, 8, 0, 2, 0}},
        {{0, 4, 6, 5}, {4, 0, 3, 0}, {6, 3, 0, 2}, {5, 0, 2, 0}}};
    for (const auto& matrix : graphs) {
        graphs::GraphScheme scheme(square(matrix));
        // A six-digit median makes the notes long: "k=1 m=123456" has 12 characters, which the
        // check below takes as a box 84 wide and 12 high.
        scheme.showMedians(std::vector<std::int32_t>(matrix.size(), 123456));
        const layout::Scene& scene = scheme.scene();
        for (const auto& node : scene.nodes) {
            // The position is optional, and the assertion ends the test before an absent one is
            // read.
            ASSERT_TRUE(node.noteAt);
            EXPECT_FALSE(edgeThrough(scene, *node.noteAt, 7.0 * double(node.note.size()), 12))
                << node.note << " of vertex " << node.index + 1;
        }
        for (std::size_t k = 0; k < scene.edges.size(); ++k) {
            const auto& own = scene.edges[k];
            const double mine =
                distanceToSegment(own.labelAt, own.points.front(), own.points.back());
            EXPECT_LT(mine, 12) << own.accessibleName;
            for (std::size_t j = 0; j < scene.edges.size(); ++j) {
                if (j == k)
                    continue;
                EXPECT_LT(mine, distanceToSegment(own.labelAt, scene.edges[j].points.front(),
                                                  scene.edges[j].points.back()))
                    << own.accessibleName << " is nearer " << scene.edges[j].accessibleName;
            }
        }
    }
}

TEST(GraphScheme, EdgesAreNamedAndSayWhenInTheTree)
{
    graphs::GraphScheme scheme(square({{0, 5, 2}, {5, 0, 0}, {7, 0, 0}}));
    std::vector<std::string> names;
    for (const auto& e : scheme.scene().edges)
        names.push_back(e.accessibleName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Дуга 1 → 3, вес 2", "Дуга 3 → 1, вес 7",
                                               "Ребро 1 — 2, вес 5"}));
    std::vector<std::int32_t> state(9, 0);
    // Only the entry above the diagonal is set; its mirror at row 1, column 0 stays 0, and the
    // edge must still count as kept.
    state[0 * 3 + 1] = 1; // 1 — 2 kept
    scheme.showSpanningTree(state, 5);
    scheme.showSpanningTree(state, 5); // twice: said once
    int marked = 0;
    // The whole name is compared, so an ending added twice would not match and the count would be
    // 0.
    for (const auto& e : scheme.scene().edges)
        if (e.accessibleName == "Ребро 1 — 2, вес 5, в остове")
            ++marked;
    EXPECT_EQ(marked, 1);
    // Clearing must take the tree remark out of the names as well.
    scheme.clearResults();
    for (const auto& e : scheme.scene().edges)
        EXPECT_EQ(e.accessibleName.find("остове"), std::string::npos);
}
