// The drawing of a net as data: which arcs exist with which heads and labels
// (worked out by hand from the example files), tokens as dots or numbers,
// open transitions marked, and routes that meet their nodes.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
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
    auto key() const { return std::tie(from, to, head, label); }
    bool operator<(const Arc& other) const { return key() < other.key(); }
    bool operator==(const Arc& other) const { return key() == other.key(); }
};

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
    net.TestPers();
    const petri::NetScheme scheme(net);
    const layout::Scene& scene = scheme.scene();
    EXPECT_TRUE(scheme.layoutError().empty()) << scheme.layoutError();

    ASSERT_EQ(scene.nodes.size(), std::size_t(expected.places + expected.transitions));
    for (int p = 0; p < expected.places; ++p) {
        // A place is a white circle.
        EXPECT_EQ(scene.nodes[std::size_t(p)].style.shape, layout::Shape::Ellipse);
        EXPECT_EQ(scene.nodes[std::size_t(p)].style.fill, layout::Fill::White);
        EXPECT_EQ(scene.nodes[std::size_t(p)].label,
                  std::string("P").append(std::to_string(p + 1)));
    }
    for (int t = 0; t < expected.transitions; ++t) {
        const auto& node = scene.nodes[std::size_t(scheme.transitionNode(t))];
        EXPECT_EQ(node.style.shape, layout::Shape::Bar);
        EXPECT_EQ(node.label, std::to_string(t + 1));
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
    const auto nearOutline = [](const layout::SceneNode& node, layout::Point p) {
        // Inside the node's box grown by a little, outside the box shrunk.
        const double dx = std::abs(p.x - node.centre.x), dy = std::abs(p.y - node.centre.y);
        return dx <= node.width / 2 + 3 && dy <= node.height / 2 + 3 &&
               (dx >= node.width / 2 - 3 || dy >= node.height / 2 - 3 ||
                std::hypot(dx, dy) >= node.width / 2 - 3);
    };
    for (const auto& edge : scene.edges) {
        ASSERT_GE(edge.points.size(), 4u);
        EXPECT_TRUE(nearOutline(scene.nodes[std::size_t(edge.from)], edge.points.front()));
        EXPECT_TRUE(nearOutline(scene.nodes[std::size_t(edge.to)], edge.points.back()));
    }
    for (std::size_t i = 0; i < scene.nodes.size(); ++i)
        for (std::size_t j = i + 1; j < scene.nodes.size(); ++j) {
            const auto& a = scene.nodes[i];
            const auto& b = scene.nodes[j];
            EXPECT_FALSE(std::abs(a.centre.x - b.centre.x) < (a.width + b.width) / 2 &&
                         std::abs(a.centre.y - b.centre.y) < (a.height + b.height) / 2)
                << i << " overlaps " << j;
        }
}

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
        ++seen;
        petri::DmManager net(readExample(entry.path().filename().string().c_str()));
        const petri::NetScheme scheme(net);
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
};

class NetSchemeTokens : public testing::TestWithParam<TokenCase>
{};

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
    EXPECT_EQ(place.accessibleName,
              std::string("Позиция P1, фишек: ").append(std::to_string(c.tokens)));
}

INSTANTIATE_TEST_SUITE_P(Tokens, NetSchemeTokens,
                         testing::Values(TokenCase{"None", 0, 0, ""}, TokenCase{"One", 1, 1, ""},
                                         TokenCase{"Four", 4, 4, ""}, TokenCase{"Five", 5, 0, "5"},
                                         TokenCase{"Negative", -1, 0, "-1"},
                                         TokenCase{"Lowest", INT32_MIN, 0, "-2147483648"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetScheme, FollowsFiringsWithoutMovingAnything)
{
    petri::DmManager net(readExample("sample.dbr"));
    net.TestPers();
    petri::NetScheme scheme(net);
    const layout::Scene before = scheme.scene();

    // Firing transition 1 gives 1, 7, 5, 6, 3 and opens all four.
    net.RunPer(0);
    net.TestPers();
    scheme.follow(net);
    const layout::Scene& after = scheme.scene();
    EXPECT_EQ(after.nodes[0].dots, 1);
    EXPECT_EQ(after.nodes[1].text, "7");
    EXPECT_EQ(after.nodes[4].dots, 3);
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(after.nodes[std::size_t(scheme.transitionNode(t))].style.emphasis) << t + 1;
    EXPECT_EQ(after.nodes[std::size_t(scheme.transitionNode(0))].accessibleName,
              "Переход 1, открыт, срабатываний: 1");
    for (std::size_t i = 0; i < after.nodes.size(); ++i) {
        EXPECT_EQ(after.nodes[i].centre.x, before.nodes[i].centre.x);
        EXPECT_EQ(after.nodes[i].centre.y, before.nodes[i].centre.y);
    }
    ASSERT_EQ(after.edges.size(), before.edges.size());
}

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
