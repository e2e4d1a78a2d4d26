// The token game's marks on a net's drawing: the arcs drawn in the warning
// colour are exactly the input arcs that keep the looked-at transition closed
// (worked examples, then the firing rule written out here as the oracle on
// random nets and markings), every transition's description is its reasons,
// pairs in conflict are framed, and the status line's texts after a dead end.

#include "petri/core/DmManager.h"
#include "petri/scheme/NetScheme.h"
#include "petri/scheme/WhyClosedMarks.h"
#include "support/SampleNet.h"
#include "support/SplitMix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

using petri::DmManager;
using petri::NetDescription;
using petri::NetScheme;

namespace {

using Ints = std::vector<std::int32_t>;
using Arc = std::pair<int, int>; // place, transition, from 0

// t1 takes 2 from P1 and wants fewer than 2 in P3; t2 and t3 both take P2's
// one token. t1 puts a token into P2, t2 into P1, t3 into P3.
const NetDescription Contended{
    3, 3, {2, 0, -2, 0, 1, 0, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, 1}, {1, 1, 2}};

const NetDescription& Sample = testing_support::SampleNet;

layout::Scene marked(const NetScheme& scheme, const DmManager& net, int watched,
                     bool explain = true)
{
    layout::Scene scene = scheme.scene();
    petri::markWhyClosed(scene, scheme, net, watched, explain);
    return scene;
}

// The warning arcs as (place, transition).
std::set<Arc> warned(const layout::Scene& scene, const NetScheme& scheme, int places)
{
    std::set<Arc> arcs;
    for (const layout::SceneEdge& edge : scene.edges) {
        if (!edge.warning)
            continue;
        EXPECT_LT(edge.from, places) << "only input arcs can block";
        arcs.insert({edge.from, edge.to - scheme.transitionNode(0)});
    }
    return arcs;
}

const layout::SceneNode& transitionNode(const layout::Scene& scene, const NetScheme& scheme, int t)
{
    return scene.nodes.at(std::size_t(scheme.transitionNode(t)));
}

} // namespace

TEST(WhyClosedMarks, WarnsOfTheArcsThatBlockTheTransitionLookedAt)
{
    const DmManager net(Contended);
    const NetScheme scheme(net, NetScheme::Unplaced{});
    struct Case
    {
        const char* name;
        int watched;
        std::set<Arc> arcs;
    };
    const Case cases[] = {
        {"too few in P1 and the inhibitor reached in P3", 0, {{0, 0}, {2, 0}}},
        {"an open transition blocks nothing", 1, {}},
        {"nothing looked at", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(warned(marked(scheme, net, c.watched), scheme, 3), c.arcs);
        // Even when a fast run leaves the words out.
        EXPECT_EQ(warned(marked(scheme, net, c.watched, false), scheme, 3), c.arcs);
    }
}

TEST(WhyClosedMarks, DescribesEveryTransitionAndFramesTheContendingPair)
{
    const DmManager net(Contended);
    const NetScheme scheme(net, NetScheme::Unplaced{});
    const layout::Scene scene = marked(scheme, net, -1);
    const std::string conflict = "Конфликт переходов 2 и 3: в P2 1 фишка, а им нужно 1 и 1";
    const std::string expected[] = {
        "Закрыт: в P1 1 фишка, нужно 2; "
        "Закрыт ингибиторной дугой: в P3 2 фишки, допускается меньше 2",
        "Открыт\n" + conflict,
        "Открыт\n" + conflict,
    };
    const bool framed[] = {false, true, true};
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t + 1);
        EXPECT_EQ(transitionNode(scene, scheme, t).description, expected[t]);
        EXPECT_EQ(transitionNode(scene, scheme, t).style.alert, framed[t]);
    }
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(scene.nodes[std::size_t(p)].description.empty());

    // Once t2 has taken the token, neither is open: no conflict left.
    DmManager after(net);
    after.RunPer(1);
    const layout::Scene later = marked(scheme, after, -1);
    for (int t = 0; t < 3; ++t)
        EXPECT_FALSE(transitionNode(later, scheme, t).style.alert) << t + 1;
    EXPECT_EQ(transitionNode(later, scheme, 2).description, "Закрыт: в P2 0 фишек, нужно 1");

    // A fast run leaves descriptions and frames as they were.
    const layout::Scene fast = marked(scheme, net, -1, false);
    EXPECT_TRUE(transitionNode(fast, scheme, 1).description.empty());
    EXPECT_FALSE(transitionNode(fast, scheme, 1).style.alert);
}

TEST(WhyClosedMarks, StatusLineTexts)
{
    DmManager net(Sample);
    EXPECT_FALSE(petri::isDeadEnd(net));
    EXPECT_EQ(petri::transitionStatus(net, 3), "Переход 4 — Закрыт: в P5 0 фишек, нужно 3");
    EXPECT_EQ(petri::transitionStatus(net, 0), "Переход 1 — Открыт");
    const DmManager contended(Contended);
    EXPECT_EQ(petri::transitionStatus(contended, 2),
              "Переход 3 — Открыт; Конфликт переходов 2 и 3: в P2 1 фишка, а им нужно 1 и 1");

    // The sample's dead end after F9: (0, 0, 1, 54, 0).
    net.setMarking({0, 0, 1, 54, 0});
    EXPECT_TRUE(petri::isDeadEnd(net));
    EXPECT_EQ(petri::deadEndStatus(net, 10), "Открытых переходов больше нет.\n"
                                             "Переход 1 — Закрыт: в P1 0 фишек, нужно 1\n"
                                             "Переход 2 — Закрыт: в P2 0 фишек, нужно 1\n"
                                             "Переход 3 — Закрыт: в P3 1 фишка, нужно 2\n"
                                             "Переход 4 — Закрыт: в P5 0 фишек, нужно 3");
    EXPECT_EQ(petri::deadEndStatus(net, 2),
              "Открытых переходов больше нет.\n"
              "Переход 1 — Закрыт: в P1 0 фишек, нужно 1\n"
              "Переход 2 — Закрыт: в P2 0 фишек, нужно 1\n"
              "и ещё 2 перехода: выберите переход мышью или стрелками, чтобы узнать, что его "
              "закрыло");
    // No transition at all is a dead end too, with nothing to name.
    const DmManager none(NetDescription{2, 0, {}, {}, {1, 1}});
    EXPECT_TRUE(petri::isDeadEnd(none));
    EXPECT_EQ(petri::deadEndStatus(none, 5), "Открытых переходов больше нет.");
}

TEST(WhyClosedMarks, WarningArcsFollowTheFiringRuleOnRandomNets)
{
    testing_support::SplitMix random(20260523);
    for (int round = 0; round < 400; ++round) {
        const int places = random.between(1, 5), transitions = random.between(1, 4);
        NetDescription description{places, transitions, {}, {}, {}};
        for (int k = 0; k < places * transitions; ++k) {
            const int kind = random.between(0, 9);
            description.InArcs.push_back(kind < 4   ? 0
                                         : kind < 7 ? random.between(1, 4)
                                         : kind < 9 ? -random.between(1, 4)
                                                    : (random.percent(50) ? INT32_MIN : INT32_MAX));
            description.OutArcs.push_back(random.percent(40) ? random.between(1, 3) : 0);
        }
        for (int p = 0; p < places; ++p)
            description.Marks.push_back(random.percent(85) ? random.between(0, 6)
                                                           : random.between(-6, -1));
        const DmManager net(description);
        const NetScheme scheme(net, NetScheme::Unplaced{});
        bool anyOpen = false;
        for (int t = 0; t < transitions; ++t) {
            // An input entry b holds when b == 0, b > 0 and tokens >= b, or
            // b < 0 and b <= tokens < -b (with -b taken in 64 bits).
            std::set<Arc> broken;
            for (int p = 0; p < places; ++p) {
                const std::int64_t b = description.InArcs[std::size_t(t * places + p)];
                const std::int64_t tokens = description.Marks[std::size_t(p)];
                const bool holds = b == 0 || (b > 0 && tokens >= b) ||
                                   (b < 0 && b != INT32_MIN && tokens >= b && tokens < -b);
                if (!holds)
                    broken.insert({p, t});
            }
            SCOPED_TRACE("round " + std::to_string(round) + ", transition " +
                         std::to_string(t + 1));
            const layout::Scene scene = marked(scheme, net, t);
            EXPECT_EQ(warned(scene, scheme, places), broken);
            EXPECT_EQ(transitionNode(scene, scheme, t).description.rfind("Открыт", 0) == 0,
                      broken.empty());
            anyOpen = anyOpen || broken.empty();
        }
        EXPECT_EQ(petri::isDeadEnd(net), !anyOpen) << "round " << round;
    }
}
