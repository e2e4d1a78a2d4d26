// Random play: the generator against its published reference numbers, the
// mapping onto a range against an independent implementation (Python, see
// the numbers' comments), and whole random games that replay from their seed
// to the transitions and markings that implementation found.

#include "petri/core/RandomPlay.h"
#include "support/SampleNet.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using petri::DmManager;
using petri::NetDescription;
using petri::SplitMix64;

namespace {

using Ints = std::vector<std::int32_t>;

using testing_support::SampleNet;

// Places 1..4; transition 1 needs P1 empty, a token in P2 and fewer than 3 in P4.
const NetDescription InhibitorNet{
    4, 2, {-1, 1, 0, -3, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 1, 0}, {3, 4, 0, 0}};

// Notes the transitions the model fires, in order, numbered from 1.
class FiringLog : public petri::NetView
{
public:
    void setPerOpen(int, bool) override {}
    void setRunCount(int t, std::int32_t) override { fired.push_back(t + 1); }
    void showMarks(const std::vector<petri::DmPos>&) override {}
    void noOpenTransitions() override {}
    std::vector<int> fired;
};

Ints tokens(const DmManager& net)
{
    Ints result;
    for (const auto& pos : net.Poses)
        result.push_back(pos.Tokens);
    return result;
}

TEST(SplitMix64, ReferenceNumbers)
{
    SplitMix64 fromSeed(1234567);
    EXPECT_EQ(fromSeed.next(), 6457827717110365317u);
    EXPECT_EQ(fromSeed.next(), 3203168211198807973u);
    EXPECT_EQ(fromSeed.next(), 9817491932198370423u);
    SplitMix64 fromZero(0);
    EXPECT_EQ(fromZero.next(), 0xE220A8397B1DCDAFu);
    EXPECT_EQ(fromZero.next(), 0x6E789E6AA1B965F4u);
    EXPECT_EQ(fromZero.next(), 0x06C45D188009454Fu);
}

TEST(UniformBelow, TheNumbersOfAnIndependentImplementation)
{
    // Python: x = next() >> 32; accept x * n unless its low 32 bits are below
    // 2**32 mod n; the result is the high 32 bits.
    const struct
    {
        std::uint64_t seed;
        std::uint32_t bound;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {42, 7, {5, 1, 1, 2, 0, 6, 1, 5, 2, 4, 1, 3}},
        {7, 3, {1, 0, 2, 1, 1, 0, 1, 0, 0, 1, 0, 2}},
        // Half of all draws are rejected for this bound.
        {2024, 2147483649u, {1337378806, 208803933, 641187423, 1280639391, 991183839, 312575753}},
    };
    for (const auto& c : cases) {
        SplitMix64 random(c.seed);
        std::vector<std::uint32_t> drawn;
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            drawn.push_back(petri::uniformBelow(random, c.bound));
        EXPECT_EQ(drawn, c.expected) << "seed " << c.seed << ", bound " << c.bound;
    }
}

TEST(UniformBelow, EdgesAndEvenness)
{
    SplitMix64 random(5);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(petri::uniformBelow(random, 1), 0u);
    for (int k = 0; k < 1000; ++k)
        ASSERT_LT(petri::uniformBelow(random, 0xFFFFFFFFu), 0xFFFFFFFFu);
    // 30 000 draws of 0..2: each within five standard deviations (82) of 10 000.
    std::array<int, 3> counts{};
    for (int k = 0; k < 30000; ++k)
        ++counts[petri::uniformBelow(random, 3)];
    for (const int count : counts)
        EXPECT_NEAR(count, 10000, 410);
}

TEST(RandomPlay, ReplaysFromItsSeedAsAnIndependentImplementationPlays)
{
    // The same game in Python: the open transitions in order, the k-th fired
    // with k drawn as above, until none is open.
    const struct
    {
        const char* name;
        NetDescription net;
        std::uint64_t seed;
        std::vector<int> fired;
        Ints end;
    } cases[] = {
        {"sample_seed_42",
         SampleNet,
         42,
         {3, 1, 2, 2, 1, 4, 2, 4, 2, 3, 2, 2, 3, 3, 3, 2, 2,
          2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
         {0, 0, 1, 54, 0}},
        {"sample_seed_2024",
         SampleNet,
         2024,
         {2, 1, 2, 1, 4, 3, 2, 3, 2, 3, 3, 4, 3, 3, 2, 3, 3,
          2, 3, 2, 3, 3, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3},
         {0, 0, 1, 54, 0}},
        {"inhibitor_seed_7", InhibitorNet, 7, {2, 2, 2, 1, 1, 1}, {0, 1, 3, 3}},
    };
    for (const auto& c : cases) {
        for (int again = 0; again < 2; ++again) {
            FiringLog log;
            DmManager net(c.net, &log);
            SplitMix64 random(c.seed);
            const petri::RandomRun run = petri::randomRun(net, random, 1000);
            EXPECT_EQ(log.fired, c.fired) << c.name;
            EXPECT_EQ(tokens(net), c.end) << c.name;
            EXPECT_EQ(run.fired, std::int64_t(c.fired.size())) << c.name;
            EXPECT_TRUE(run.deadlock) << c.name;
        }
    }
}

TEST(RandomPlay, OneStepAtATimeIsTheSameGame)
{
    FiringLog log;
    DmManager net(SampleNet, &log);
    SplitMix64 random(42);
    std::vector<int> steps;
    for (int t; (t = petri::randomStep(net, random)) >= 0;)
        steps.push_back(t + 1);
    EXPECT_EQ(steps, log.fired);
    EXPECT_EQ(steps.size(), 33u);
    EXPECT_EQ(steps.front(), 3);
}

TEST(RandomPlay, NothingOpenFiresAndDrawsNothing)
{
    DmManager net(NetDescription{1, 2, {1, 2}, {0, 0}, {0}});
    SplitMix64 random(99), untouched(99);
    EXPECT_EQ(petri::randomStep(net, random), -1);
    EXPECT_EQ(random.next(), untouched.next());
    const petri::RandomRun run = petri::randomRun(net, random, 10);
    EXPECT_EQ(run.fired, 0);
    EXPECT_TRUE(run.deadlock);
    EXPECT_EQ(net.RunCounts, (Ints{0, 0}));
}

TEST(RandomPlay, LimitAndKeepGoing)
{
    // One place, one transition without input: never dead.
    const NetDescription counter{1, 1, {0}, {1}, {0}};
    {
        DmManager net(counter);
        SplitMix64 random(1);
        const petri::RandomRun run = petri::randomRun(net, random, 1000);
        EXPECT_EQ(run.fired, 1000);
        EXPECT_FALSE(run.deadlock);
        EXPECT_EQ(net.Poses[0].Tokens, 1000);
    }
    {
        DmManager net(counter);
        SplitMix64 random(1);
        EXPECT_EQ(petri::randomRun(net, random, 0).fired, 0);
    }
    {
        DmManager net(counter);
        SplitMix64 random(1);
        std::vector<std::int64_t> asked;
        const petri::RandomRun run = petri::randomRun(
            net, random, 1000,
            [&](std::int64_t fired) {
                asked.push_back(fired);
                return fired < 15;
            },
            5);
        EXPECT_EQ(asked, (std::vector<std::int64_t>{5, 10, 15}));
        EXPECT_EQ(run.fired, 15);
        EXPECT_FALSE(run.deadlock);
        EXPECT_EQ(net.Poses[0].Tokens, 15);
    }
}

} // namespace
