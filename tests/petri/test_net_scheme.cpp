// The drawing of a net as data: which arcs exist with which heads and labels
// (worked out by hand from the example files), tokens as dots or numbers,
// open transitions marked, and routes that meet their nodes.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
#include "petri/core/NetEdit.h"
#include "petri/scheme/NetScheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using layout::Head;

// Binary mode hands the parser the bytes as they are on disk. The checks are EXPECT because ASSERT
// needs a function returning void, so after a failure the test goes on with whatever net was read.
petri::NetDescription readExample(const char* name)
{
    std::ifstream in(fs::path(KORVALA_EXAMPLES_DIR) / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    petri::DescriptionBuffer buffer;
    EXPECT_TRUE(buffer.assign(bytes)) << name;
    const petri::ReadResult read = petri::readDescription(buffer);
    EXPECT_TRUE(read.ok()) << name;
    return read.net;
}

// Node numbers: places from 0, then transitions.
struct Arc
{
    int from;
    int to;
    Head head;
    std::string label;
    // A tuple of references to the members, so both operators compare the same four fields in the
    // same order and cannot drift apart.
    auto key() const { return std::tie(from, to, head, label); }
    bool operator<(const Arc& other) const { return key() < other.key(); }
    bool operator==(const Arc& other) const { return key() == other.key(); }
};

// Sorted, so tests compare the set of arcs and do not depend on the order in which the scene lists
// its edges.
std::vector<Arc> arcsOf(const layout::Scene& scene)
{
    std::vector<Arc> arcs;
    for (const auto& edge : scene.edges)
        arcs.push_back({edge.from, edge.to, edge.head, edge.label});
    std::sort(arcs.begin(), arcs.end());
    return arcs;
}

struct ExampleCase
{
    const char* file;
    int places;
    int transitions;
    std::vector<Arc> arcs;
    std::vector<bool> open; // after the first evaluation
};

class NetSchemeExamples : public testing::TestWithParam<ExampleCase>
{};

TEST_P(NetSchemeExamples, ArcsHeadsLabelsAndOpenMarks)
{
    const ExampleCase& expected = GetParam();
    petri::DmManager net(readExample(expected.file));
    // The scheme draws the stored Open flags, which are all false after construction. Without this
    // evaluation no transition would be marked.
    net.TestPers();
    const petri::NetScheme scheme(net);
    const layout::Scene& scene = scheme.scene();
    EXPECT_TRUE(scheme.layoutError().empty()) << scheme.layoutError();

    // An ASSERT, since the loops below index nodes by these counts.
    ASSERT_EQ(scene.nodes.size(), std::size_t(expected.places + expected.transitions));
    for (int p = 0; p < expected.places; ++p) {
        // A place is a white circle.
        EXPECT_EQ(scene.nodes[std::size_t(p)].style.shape, layout::Shape::Ellipse);
        EXPECT_EQ(scene.nodes[std::size_t(p)].style.fill, layout::Fill::White);
        EXPECT_EQ(scene.nodes[std::size_t(p)].label,
                  std::string("P").append(std::to_string(p + 1)));
    }
    for (int t = 0; t < expected.transitions; ++t) {
        // Transitions follow the places: in the sample, with 5 places, transition 1 is node 5.
        const auto& node = scene.nodes[std::size_t(scheme.transitionNode(t))];
        EXPECT_EQ(node.style.shape, layout::Shape::Bar);
        EXPECT_EQ(node.label, std::to_string(t + 1));
        // Emphasis, green fill and being clickable all hang on the one flag, so an open transition
        // looks open and can be clicked, and a closed one neither.
        EXPECT_EQ(node.style.emphasis, bool(expected.open[std::size_t(t)]))
            << "transition " << t + 1;
        EXPECT_EQ(node.style.fill,
                  expected.open[std::size_t(t)] ? layout::Fill::Green : layout::Fill::Dark);
        EXPECT_EQ(node.clickable, bool(expected.open[std::size_t(t)])) << "transition " << t + 1;
    }
    std::vector<Arc> arcs = expected.arcs;
    std::sort(arcs.begin(), arcs.end());
    EXPECT_EQ(arcsOf(scene), arcs);
}

TEST_P(NetSchemeExamples, RoutesMeetTheirNodesAndNodesDoNotOverlap)
{
    petri::DmManager net(readExample(GetParam().file));
    const petri::NetScheme scheme(net);
    const layout::Scene& scene = scheme.scene();
    // Tells whether a route's end lies within about 3 points of a node's outline, be it a circle
    // or a bar.
    const auto nearOutline = [](const layout::SceneNode& node, layout::Point p) {
        // Inside the node's box grown by a little, outside the box shrunk.
        const double dx = std::abs(p.x - node.centre.x), dy = std::abs(p.y - node.centre.y);
        // The distance test is for circles. On a circle of radius 19 the outline at 45 degrees has
        // dx and dy of about 13.4, well inside the box's edges at 16, yet its distance of 19 from
        // the centre passes.
        return dx <= node.width / 2 + 3 && dy <= node.height / 2 + 3 &&
               (dx >= node.width / 2 - 3 || dy >= node.height / 2 - 3 ||
                std::hypot(dx, dy) >= node.width / 2 - 3);
    };
    for (const auto& edge : scene.edges) {
        // One cubic Bézier piece takes four points, so a shorter route could not be drawn as a
        // curve.
        ASSERT_GE(edge.points.size(), 4u);
        EXPECT_TRUE(nearOutline(scene.nodes[std::size_t(edge.from)], edge.points.front()));
        EXPECT_TRUE(nearOutline(scene.nodes[std::size_t(edge.to)], edge.points.back()));
    }
    for (std::size_t i = 0; i < scene.nodes.size(); ++i)
        for (std::size_t j = i + 1; j < scene.nodes.size(); ++j) {
            const auto& a = scene.nodes[i];
            const auto& b = scene.nodes[j];
            // Two boxes overlap when they do so on both axes. The comparison is strict, so boxes
            // that just touch are accepted.
            EXPECT_FALSE(std::abs(a.centre.x - b.centre.x) < (a.width + b.width) / 2 &&
                         std::abs(a.centre.y - b.centre.y) < (a.height + b.height) / 2)
                << i << " overlaps " << j;
        }
}

// Weight 1 and threshold 1 leave the label empty, and larger ones show as "2" or "<3". In the
// second net transition 2 is open, so P1 holds a token, and that same token keeps transition 1
// closed through its -1 arc.
INSTANTIATE_TEST_SUITE_P(Examples, NetSchemeExamples,
                         testing::Values(
                             // Places 0..4, transitions 5..8.
                             ExampleCase{"sample.dbr",
                                         5,
                                         4,
                                         {{0, 5, Head::Arrow, ""},
                                          {1, 6, Head::Arrow, ""},
                                          {3, 6, Head::Arrow, "2"},
                                          {2, 7, Head::Arrow, "2"},
                                          {4, 8, Head::Arrow, "3"},
                                          {5, 1, Head::Arrow, "2"},
                                          {5, 4, Head::Arrow, "3"},
                                          {6, 2, Head::Arrow, "4"},
                                          {7, 3, Head::Arrow, "3"},
                                          {8, 3, Head::Arrow, "3"}},
                                         {true, true, true, false}},
                             // Places 0..3, transitions 4 and 5; In row 1 is -1,1,0,-3.
                             ExampleCase{"inhibitor.dbr",
                                         4,
                                         2,
                                         {{0, 4, Head::Circle, ""},
                                          {1, 4, Head::Arrow, ""},
                                          {3, 4, Head::Circle, "<3"},
                                          {0, 5, Head::Arrow, ""},
                                          {4, 3, Head::Arrow, ""},
                                          {5, 2, Head::Arrow, ""}},
                                         {false, true}}),
                         [](const auto& info) {
                             // Test names may hold letters, digits and underscores, so the dot
                             // must go: "sample.dbr" becomes "sample".
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// Every example file draws without falling back to the plain grid.
TEST(NetScheme, EveryExampleIsLaidOutByGraphviz)
{
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(KORVALA_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".dbr")
            continue;
        // Counts the files really drawn, so that an empty or wrong directory fails the check at
        // the end instead of passing with nothing tested.
        ++seen;
        petri::DmManager net(readExample(entry.path().filename().string().c_str()));
        const petri::NetScheme scheme(net);
        // An empty error means the layout came from Graphviz; the fallback grid sets a message
        // here.
        EXPECT_TRUE(scheme.layoutError().empty()) << entry.path();
        EXPECT_EQ(scheme.scene().nodes.size(), std::size_t(net.PosCount + net.PerCount));
    }
    EXPECT_GE(seen, 5);
}

struct TokenCase
{
    const char* name;
    std::int32_t tokens;
    int dots;
    const char* text;
    const char* spoken; // after "Позиция P1, "
};

class NetSchemeTokens : public testing::TestWithParam<TokenCase>
{};

// A place shows its tokens in one way at a time: up to four as dots with no text, otherwise as
// text with no dots. Negative counts cannot be dots, so -1 is written out.
TEST_P(NetSchemeTokens, DotsForAFewANumberBeyond)
{
    const TokenCase& c = GetParam();
    petri::NetDescription description;
    description.PosCount = 1;
    description.Marks = {c.tokens};
    const petri::DmManager net(description);
    const petri::NetScheme scheme(net);
    const layout::SceneNode& place = scheme.scene().nodes[0];
    EXPECT_EQ(place.dots, c.dots);
    EXPECT_EQ(place.text, c.text);
    EXPECT_EQ(place.accessibleName, std::string("Позиция P1, ") + c.spoken);
    EXPECT_EQ(place.selectedName, ", выбрана");
}

// The spoken word follows the Russian plural rules: 1 and 21 share a form, 4 takes another, and 0,
// 5 and 12 a third, 12 being an exception to its last digit. The sign is left out of account, so
// -1 goes like 1. INT32_MIN needs care because its magnitude does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Tokens, NetSchemeTokens,
    testing::Values(TokenCase{"None", 0, 0, "", "0 фишек"}, TokenCase{"One", 1, 1, "", "1 фишка"},
                    TokenCase{"Four", 4, 4, "", "4 фишки"}, TokenCase{"Five", 5, 0, "5", "5 фишек"},
                    TokenCase{"Twelve", 12, 0, "12", "12 фишек"},
                    TokenCase{"TwentyOne", 21, 0, "21", "21 фишка"},
                    TokenCase{"Negative", -1, 0, "-1", "-1 фишка"},
                    TokenCase{"Lowest", INT32_MIN, 0, "-2147483648", "-2147483648 фишек"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetScheme, FollowsFiringsWithoutMovingAnything)
{
    petri::DmManager net(readExample("sample.dbr"));
    net.TestPers();
    petri::NetScheme scheme(net);
    // A copy and not a reference, because follow() changes the scheme's own scene and the two
    // could then no longer be compared.
    const layout::Scene before = scheme.scene();

    // Firing transition 1 gives 1, 7, 5, 6, 3 and opens all four.
    net.RunPer(0);
    // RunPer leaves the Open flags as they were, so they are tested again before follow() reads
    // them.
    net.TestPers();
    scheme.follow(net);
    const layout::Scene& after = scheme.scene();
    EXPECT_EQ(after.nodes[0].dots, 1);
    // Seven is past the limit for dots, so P2 shows a number, while P1 with 1 and P5 with 3 still
    // show dots.
    EXPECT_EQ(after.nodes[1].text, "7");
    EXPECT_EQ(after.nodes[4].dots, 3);
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(after.nodes[std::size_t(scheme.transitionNode(t))].style.emphasis) << t + 1;
    EXPECT_EQ(after.nodes[std::size_t(scheme.transitionNode(0))].accessibleName,
              "Переход 1, открыт, срабатываний: 1");
    for (std::size_t i = 0; i < after.nodes.size(); ++i) {
        // Compared exactly: follow() refreshes what the nodes show and does not lay the net out
        // again.
        EXPECT_EQ(after.nodes[i].centre.x, before.nodes[i].centre.x);
        EXPECT_EQ(after.nodes[i].centre.y, before.nodes[i].centre.y);
    }
    ASSERT_EQ(after.edges.size(), before.edges.size());
}

// The two extremes: many nodes with no edge to arrange them by, and no nodes whatever. Neither may
// make the layout fail.
TEST(NetScheme, TransitionsOnlyAndEmptyNets)
{
    petri::NetDescription description;
    description.PerCount = 512;
    petri::DmManager net(description);
    net.TestPers();
    const petri::NetScheme scheme(net);
    EXPECT_TRUE(scheme.scene().edges.empty());
    ASSERT_EQ(scheme.scene().nodes.size(), 512u);
    EXPECT_TRUE(scheme.scene().nodes.back().style.emphasis) << "no input arcs: always open";
    EXPECT_EQ(scheme.scene().nodes.back().label, "512");

    const petri::DmManager empty(petri::NetDescription{});
    EXPECT_TRUE(petri::NetScheme(empty).scene().nodes.empty());
}

} // namespace

namespace {

// The arc lists are read as one row per transition with one entry per place. The net comes back
// already evaluated, so a scheme built from it shows its open transitions.
petri::DmManager netOf(int places, int transitions, std::vector<std::int32_t> in,
                       std::vector<std::int32_t> out, std::vector<std::int32_t> marks)
{
    petri::NetDescription d;
    d.PosCount = places;
    d.PerCount = transitions;
    d.InArcs = std::move(in);
    d.OutArcs = std::move(out);
    d.Marks = std::move(marks);
    petri::DmManager net(d);
    net.TestPers();
    return net;
}

// A route as straight pieces, eight to a Bézier piece.
std::vector<std::pair<layout::Point, layout::Point>> pieces(const layout::SceneEdge& edge)
{
    std::vector<std::pair<layout::Point, layout::Point>> out;
    const auto& p = edge.points;
    // Neighbouring pieces share an end point, hence the step of 3: seven points make two curves,
    // starting at 0 and 3, and so 16 straight pieces. Writing the bound as i + 3 keeps an empty
    // route from wrapping below zero.
    for (std::size_t i = 0; i + 3 < p.size(); i += 3) {
        layout::Point last = p[i];
        for (int s = 1; s <= 8; ++s) {
            // The weights of a cubic Bézier curve. At s = 8, t is 1 and u is 0, which gives the
            // curve's end point exactly, so the next curve joins without a gap.
            const double t = s / 8.0, u = 1 - t;
            const layout::Point at{u * u * u * p[i].x + 3 * u * u * t * p[i + 1].x +
                                       3 * u * t * t * p[i + 2].x + t * t * t * p[i + 3].x,
                                   u * u * u * p[i].y + 3 * u * u * t * p[i + 1].y +
                                       3 * u * t * t * p[i + 2].y + t * t * t * p[i + 3].y};
            out.push_back({last, at});
            last = at;
        }
    }
    return out;
}

// Does the piece a-b pass through the box (sampled finely)?
bool through(layout::Point a, layout::Point b, layout::Point centre, double w, double h)
{
    // Takes 41 points, both ends included. The pieces handed in are short, so the steps between
    // the points are small beside a label's box.
    for (int s = 0; s <= 40; ++s) {
        const double t = s / 40.0;
        const double x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
        // Strict, so a line that runs along the edge of the box does not count as passing through.
        if (std::abs(x - centre.x) < w / 2 && std::abs(y - centre.y) < h / 2)
            return true;
    }
    return false;
}

// 10 places, 11 transitions (the largest such net a description holds):
// transition t takes from place t % 10 and gives to the next place, every
// other one to a place further on too.
petri::DmManager tenByEleven()
{
    std::vector<std::int32_t> in, out;
    for (int t = 0; t < 11; ++t)
        for (int p = 0; p < 10; ++p) {
            // The weight is 2 for every third transition and 1 for the rest. Transition 4 also has
            // an inhibitor arc from place 7. Transition 10 wraps round and takes from place 0, as
            // transition 0 does.
            in.push_back(p == t % 10 ? (t % 3 == 0 ? 2 : 1) : (t == 4 && p == 7 ? -2 : 0));
            // Transition 4, being even, gives to places 5 and 8; transition 3 gives to place 4
            // alone.
            out.push_back(p == (t + 1) % 10 || (p == (t + 4) % 10 && t % 2 == 0) ? 1 : 0);
        }
    return netOf(10, 11, in, out, {3, 1, 0, 2, 0, 1, 0, 0, 1, 0});
}

} // namespace

// Every place's and transition's name is drawn where no arc runs through it
// (the text's box as 7 points a character, 12 high).
TEST(NetScheme, NoArcRunsThroughALabel)
{
    // The net is a temporary that is gone after this line, so the scheme has to hold everything
    // the scene needs by itself.
    const petri::NetScheme scheme(tenByEleven());
    const layout::Scene& scene = scheme.scene();
    // The fallback grid would make the crossings below meaningless, so the test stops if Graphviz
    // did not do the layout.
    ASSERT_TRUE(scheme.layoutError().empty()) << scheme.layoutError();
    for (const layout::SceneNode& node : scene.nodes) {
        // A label without a place of its own is centred 7 above the node's top edge. With a height
        // of 12 its box then runs from 1 to 13 above the node.
        const layout::Point at = node.labelAt.value_or(
            layout::Point{node.centre.x, node.centre.y - node.height / 2 - 7});
        const double w = 7.0 * double(node.label.size()), h = 12;
        for (std::size_t k = 0; k < scene.edges.size(); ++k)
            for (const auto& [a, b] : pieces(scene.edges[k]))
                ASSERT_FALSE(through(a, b, at, w, h))
                    << "arc " << k << " crosses label " << node.label;
    }
}

// Transition 1 of inhibitor.dbr is held by P4 (an inhibitor arc) and gives
// P4 a token: the two lines between them must not lie on each other.
TEST(NetScheme, InhibitorArcBesideAnOutputArc)
{
    petri::DmManager net(readExample("inhibitor.dbr"));
    const petri::NetScheme scheme(net);
    const layout::Scene& scene = scheme.scene();
    const layout::SceneEdge* inhibitor = nullptr;
    const layout::SceneEdge* output = nullptr;
    for (const auto& edge : scene.edges) {
        // Both arcs join the same two nodes, so direction is what tells them apart: the inhibitor
        // arc runs from P4, node 3, to the transition, and the output arc runs back.
        if (edge.from == 3 && edge.to == scheme.transitionNode(0))
            inhibitor = &edge;
        if (edge.from == scheme.transitionNode(0) && edge.to == 3)
            output = &edge;
    }
    // Checked before either pointer is followed. The pointers aim into the scene's own edges and
    // hold as long as the scheme does.
    ASSERT_TRUE(inhibitor && output);
    ASSERT_EQ(inhibitor->head, Head::Circle);
    // The middles of the two routes, a few points apart at least.
    const auto middle = [](const layout::SceneEdge& e) {
        const auto p = pieces(e);
        // For a route of one curve this is the start of the fifth of eight pieces, the point at t
        // = 0.5. The ends would not do, as both arcs meet the same two nodes.
        return p[p.size() / 2].first;
    };
    const layout::Point a = middle(*inhibitor), b = middle(*output);
    EXPECT_GT(std::hypot(a.x - b.x, a.y - b.y), 6) << "the arcs coincide";
}

// One place and 120 transitions, half giving to it and half taking from it
// (a 511-byte description): not one long column of bars.
TEST(NetScheme, ManyTransitionsRoundOnePlaceAreNotALine)
{
    std::vector<std::int32_t> in, out;
    // Odd transitions take one token from the place and even ones give it one, 60 of each.
    for (int t = 0; t < 120; ++t) {
        in.push_back(t % 2);
        out.push_back(1 - t % 2);
    }
    const petri::NetScheme scheme(netOf(1, 120, in, out, {3}));
    const double aspect = scheme.scene().width / scheme.scene().height;
    // A factor of three either way leaves the layout some freedom, yet a single column of 120 bars
    // would be far narrower than that.
    EXPECT_GT(aspect, petri::NetScheme::Aspect / 3);
    EXPECT_LT(aspect, petri::NetScheme::Aspect * 3);
}

TEST(NetScheme, AnEmptyNetSaysSo)
{
    const petri::NetScheme empty(petri::DmManager(petri::NetDescription{}));
    EXPECT_TRUE(empty.scene().nodes.empty());
    EXPECT_EQ(empty.scene().placeholder, "Сеть пуста: в ней нет ни позиций, ни переходов");
    // A net with nodes must leave the placeholder empty, or the message would claim that a drawn
    // net has nothing in it.
    EXPECT_TRUE(petri::NetScheme(tenByEleven()).scene().placeholder.empty());
}

// Screen readers hear every arc with its ends and weight or threshold.
TEST(NetScheme, ArcsAreNamed)
{
    petri::DmManager net(readExample("inhibitor.dbr"));
    const petri::NetScheme scheme(net);
    std::vector<std::string> names;
    for (const auto& edge : scheme.scene().edges)
        names.push_back(edge.accessibleName);
    // Sorted because the order of the edges is not part of what is promised; the expected list is
    // written in the same byte order.
    std::sort(names.begin(), names.end());
    // A weight or threshold of 1 is spoken although the drawing leaves its label empty: a listener
    // cannot tell a plain arc by the missing number.
    const std::vector<std::string> expected{"Дуга из P1 в переход 2, вес 1",
                                            "Дуга из P2 в переход 1, вес 1",
                                            "Дуга из перехода 1 в P4, вес 1",
                                            "Дуга из перехода 2 в P3, вес 1",
                                            "Ингибиторная дуга из P1 в переход 1, порог 1",
                                            "Ингибиторная дуга из P4 в переход 1, порог 3"};
    EXPECT_EQ(names, expected);
}

struct ShortCase
{
    const char* name;
    // 64 bits wide, so that the magnitude of INT32_MIN, 2147483648, can be held as well.
    std::int64_t count;
    const char* text;
};

class NetSchemeShortCounts : public testing::TestWithParam<ShortCase>
{};

// Worked out by hand: two leading digits, cut, and the power of ten.
TEST_P(NetSchemeShortCounts, AtMostSixCharactersNeverMore)
{
    EXPECT_EQ(petri::NetScheme::shortCount(GetParam().count), GetParam().text);
}

// 199999 starts with the digits 1 and 9 and has six digits, so it becomes 1,9 times ten to the
// fifth; rounding would have shown 2,0, more than there is. Four digits, as in 9999, are still
// written in full.
INSTANTIATE_TEST_SUITE_P(Counts, NetSchemeShortCounts,
                         testing::Values(ShortCase{"Small", 9999, "9999"},
                                         ShortCase{"FiveDigits", 12345, "1,2·10⁴"},
                                         ShortCase{"Cut", 199999, "1,9·10⁵"},
                                         ShortCase{"Seven", 1234567, "1,2·10⁶"},
                                         ShortCase{"Highest", 2147483647, "2,1·10⁹"},
                                         ShortCase{"NegativeSmall", -999, "-999"},
                                         ShortCase{"Lowest", INT32_MIN, "-2,1·10⁹"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetScheme, BigCountsCarryTheirShortForm)
{
    petri::NetDescription description;
    description.PosCount = 3;
    description.Marks = {4, 100000, 2147483647};
    // The braces matter: with round brackets this line would declare a function taking a DmManager
    // named description.
    const petri::NetScheme scheme{petri::DmManager(description)};
    const auto& nodes = scheme.scene().nodes;
    // The short form stays empty where the count is already brief; here the 4 is drawn as dots.
    EXPECT_EQ(nodes[0].shortText, "");
    EXPECT_EQ(nodes[1].text, "100000");
    // The second digit is kept even when it is 0.
    EXPECT_EQ(nodes[1].shortText, "1,0·10⁵");
    EXPECT_EQ(nodes[2].shortText, "2,1·10⁹");
    // The spoken name gives the full count, since the short form exists to save room in the
    // drawing.
    EXPECT_EQ(nodes[2].accessibleName, "Позиция P3, 2147483647 фишек");
}

namespace {

// Lays a drawing out as the window does: the engine it asks for, then place().
petri::NetScheme laidOut(const petri::DmManager& net, const petri::Carried& carried)
{
    // The scheme built from carried positions supplies the graph and the engine to use, but the
    // finished layout has to be handed back through place(), which may follow only after
    // computeLayout.
    petri::NetScheme scheme(net, carried);
    scheme.place(layout::computeLayout(scheme.graph(), scheme.engine()));
    return scheme;
}

// Exact equality on purpose: a node that stays must not shift even by a rounding error.
bool samePoint(layout::Point a, layout::Point b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace

// The sample with a sixth place taking tokens from transition 1: the five
// places and four transitions stay exactly where they were, their arcs
// keep their routes, and only the new place is laid out, clear of the rest.
TEST(NetSchemeCarried, NodesThatStayKeepTheirPlaceAndTheirArcs)
{
    const petri::DmManager before(readExample("sample.dbr"));
    const petri::NetScheme first(before);
    const petri::NetGeometry was = first.geometry();
    petri::NetDescription grown = readExample("sample.dbr");
    grown = petri::addPlace(grown).net;
    // The arc runs from transition 0 to place 5, the new one: places and transitions are numbered
    // separately here, each from 0.
    const petri::NetEditResult edit = petri::addArc(grown, {petri::ArcKind::Output, 5, 0});
    ASSERT_TRUE(edit.done);
    // For each new number this gives the old one, and -1 marks a node that has no old position and
    // must be laid out.
    const std::vector<int> placeFrom{0, 1, 2, 3, 4, -1}, transitionFrom{0, 1, 2, 3};
    const petri::DmManager after(edit.net);
    const petri::NetScheme scheme = laidOut(after, petri::carry(was, placeFrom, transitionFrom));
    // The engine depends on what was carried: with nothing to keep it is dot, as the last test
    // shows, but here nine nodes have to stay put.
    EXPECT_STREQ(scheme.engine(), "neato");
    EXPECT_TRUE(scheme.layoutError().empty()) << scheme.layoutError();
    const layout::Scene& scene = scheme.scene();
    for (int p = 0; p < 5; ++p)
        EXPECT_TRUE(samePoint(scene.nodes[std::size_t(p)].centre, was.nodes[std::size_t(p)].centre))
            << "P" << p + 1;
    // The sixth place pushes the transitions up by one, so old node 5 + t is new node 6 + t.
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(
            samePoint(scene.nodes[std::size_t(6 + t)].centre, was.nodes[std::size_t(5 + t)].centre))
            << "transition " << t + 1;
    const layout::SceneNode& added = scene.nodes[5];
    for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
        if (i == 5)
            continue;
        // To be clear of each other, two boxes need to be apart on one axis only.
        EXPECT_TRUE(std::abs(added.centre.x - scene.nodes[i].centre.x) >=
                        (added.width + scene.nodes[i].width) / 2 ||
                    std::abs(added.centre.y - scene.nodes[i].centre.y) >=
                        (added.height + scene.nodes[i].height) / 2)
            << "P6 on node " << i;
    }
    // The old arcs: the same routes, node numbers of the new drawing.
    std::size_t kept = 0;
    for (const layout::SceneEdge& edge : scene.edges) {
        if (edge.from == 5 || edge.to == 5) {
            // The new arc ends at P6's outline (a circle of 38).
            EXPECT_NEAR(std::hypot(edge.points.back().x - added.centre.x,
                                   edge.points.back().y - added.centre.y),
                        19, 0.5);
            continue;
        }
        // Turns new node numbers back into old ones by closing the gap at 5: new node 6 was old
        // node 5, and places 0 to 4 are unchanged.
        const int from = edge.from > 5 ? edge.from - 1 : edge.from;
        const int to = edge.to > 5 ? edge.to - 1 : edge.to;
        // The head is compared as well as the ends, because an ordinary and an inhibitor arc may
        // join the same two nodes.
        for (const petri::NetGeometry::LineAt& line : was.lines)
            if (line.from == from && line.to == to && line.head == edge.head) {
                EXPECT_EQ(line.points.size(), edge.points.size());
                EXPECT_TRUE(std::equal(line.points.begin(), line.points.end(), edge.points.begin(),
                                       samePoint));
                ++kept;
            }
    }
    // Without this count, an old arc that found no match would be passed over in silence.
    EXPECT_EQ(kept, was.lines.size());
}

// A token more changes no node: every node, line and label is where it
// was, and nothing waits for Graphviz.
TEST(NetSchemeCarried, SameNodesGiveTheSameDrawing)
{
    const petri::DmManager before(readExample("inhibitor.dbr"));
    const petri::NetScheme first(before);
    petri::NetDescription more = readExample("inhibitor.dbr");
    more = petri::changeTokens(more, 0, +1).net;
    const petri::DmManager after(more);
    // The counts of places and transitions have not changed, so each node takes over the position
    // of the node with the same number.
    const petri::Carried carried =
        petri::carryByNumber(first.geometry(), after.PosCount, after.PerCount);
    const petri::NetScheme scheme(after, carried);
    // The layout reports that each position was given, in place of the result of a Graphviz run.
    EXPECT_EQ(layout::computeLayout(scheme.graph(), scheme.engine()).arrangement, "pinned");
    EXPECT_EQ(laidOut(after, carried).geometry(), first.geometry());
}

// Removing P2 of the sample: P3 takes P2's number and keeps its own place.
TEST(NetSchemeCarried, RenumberedNodesKeepTheirPlace)
{
    const petri::DmManager before(readExample("sample.dbr"));
    const petri::NetScheme first(before);
    // The edit returns the new net together with the tables from new numbers to old ones. After P2
    // is gone, new place 1 was old place 2.
    const petri::NetEditResult edit = petri::removeParts(readExample("sample.dbr"), {1}, {}, {});
    const petri::DmManager after(edit.net);
    const petri::NetScheme scheme =
        laidOut(after, petri::carry(first.geometry(), edit.placeFrom, edit.transitionFrom));
    EXPECT_TRUE(samePoint(scheme.scene().nodes[1].centre, first.scene().nodes[2].centre));
    // Four places are left, so transition 1 is now node 4 where it used to be node 5.
    EXPECT_TRUE(samePoint(scheme.scene().nodes[4].centre, first.scene().nodes[5].centre));
    // The label follows the new number while the position follows the old node.
    EXPECT_EQ(scheme.scene().nodes[1].label, "P2");
}

// A geometry goes back only to a drawing of the same net.
TEST(NetSchemeCarried, GeometryOfTheSameNetOnly)
{
    const petri::DmManager sample(readExample("sample.dbr"));
    petri::NetScheme scheme(sample);
    // A copy, so the edits below do not touch the scheme until setGeometry accepts them.
    petri::NetGeometry moved = scheme.geometry();
    moved.nodes[0].centre = {-300, 40};
    // Four points make one curve. Each handle lies on its end point, which makes the route a
    // straight line.
    moved.lines[0].points = {{-300, 40}, {-300, 40}, {10, 10}, {10, 10}};
    ASSERT_TRUE(scheme.setGeometry(moved));
    EXPECT_EQ(scheme.geometry(), moved);
    const petri::DmManager other(readExample("inhibitor.dbr"));
    // The sample has 5 places and 4 transitions, the other net 4 and 2, so the geometry does not
    // fit and is refused.
    EXPECT_FALSE(scheme.setGeometry(petri::NetScheme(other).geometry()));
    // A refusal changes nothing: the geometry accepted before is still in force.
    EXPECT_EQ(scheme.geometry(), moved);
    // Nothing carried: laid out afresh by dot.
    EXPECT_STREQ(petri::NetScheme(sample, petri::Carried{}).engine(), "dot");
}
