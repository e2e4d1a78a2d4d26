// The analyses' compiled firing rule against the panel's own model
// (DmManager::IsOpen and RunPer): a table of worked cases at the edges of the
// 32-bit counts, then random nets and markings; firing agrees wherever the
// model's wrapping arithmetic stays exact and is refused everywhere else.

#include "petri/core/CompiledNet.h"
#include "petri/core/DmManager.h"
#include "petri/core/reach/Layout.h"
#include "petri/core/reach/StateTable.h"
#include "support/SplitMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();

using Ints = std::vector<std::int32_t>;

petri::NetDescription oneTransition(std::int32_t in, std::int32_t out)
{
    return {1, 1, {in}, {out}, {0}};
}

petri::AnalysisNet analysable(const petri::NetDescription& d)
{
    return petri::AnalysisNet::fromModel(petri::DmManager(d));
}

bool modelOpens(petri::DmManager& model, const Ints& marking, int t)
{
    for (std::size_t p = 0; p < marking.size(); ++p)
        model.Poses[p].Tokens = marking[p];
    return model.IsOpen(t);
}

struct OneArc
{
    const char* name;
    std::int32_t in, out, tokens;
    bool open;
    std::optional<std::int32_t> after; // nothing: the firing leaves 32 bits
};

class Edges : public testing::TestWithParam<OneArc>
{};

// Worked by hand from the firing rule: an inhibitor entry b holds while
// b <= tokens < -b; the lowest entry's threshold wraps and never holds.
TEST_P(Edges, OpenAndFireAsWorkedByHand)
{
    const OneArc& c = GetParam();
    const petri::NetDescription d = oneTransition(c.in, c.out);
    const petri::CompiledNet net(analysable(d));
    petri::DmManager model(d);
    Ints marking{c.tokens};
    EXPECT_EQ(net.isOpen(0, marking.data()), c.open);
    EXPECT_EQ(modelOpens(model, marking, 0), c.open);

    std::size_t place = 99;
    const bool fired = net.fire(0, marking.data(), &place);
    EXPECT_EQ(fired, c.after.has_value());
    if (c.after) {
        EXPECT_EQ(marking[0], *c.after);
        model.RunPer(0);
        EXPECT_EQ(model.Poses[0].Tokens, *c.after);
    } else {
        EXPECT_EQ(marking[0], c.tokens) << "a refused firing changes nothing";
        EXPECT_EQ(place, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Edges,
    testing::Values(OneArc{"no_arc_always_open", 0, 0, Min, true, Min},
                    OneArc{"weight_met", 3, 0, 3, true, 0},
                    OneArc{"weight_missed", 3, 0, 2, false, -1},
                    OneArc{"weight_top_met", Max, 1, Max, true, 1},
                    OneArc{"weight_top_missed", Max, 0, Max - 1, false, -1},
                    OneArc{"inhibitor_below_threshold", -2, 0, 1, true, 1},
                    OneArc{"inhibitor_at_threshold", -2, 0, 2, false, 2},
                    OneArc{"inhibitor_lowest_negative_held", -2, 0, -2, true, -2},
                    OneArc{"inhibitor_below_lowest", -2, 0, -3, false, -3},
                    OneArc{"inhibitor_widest_top_blocked", -Max, 1, Max, false, std::nullopt},
                    OneArc{"inhibitor_widest_below_top", -Max, 1, Max - 1, true, Max},
                    OneArc{"inhibitor_widest_lowest_blocked", -Max, 0, Min, false, Min},
                    OneArc{"inhibitor_lowest_entry_at_zero", Min, 0, 0, false, 0},
                    OneArc{"inhibitor_lowest_entry_at_lowest", Min, 0, Min, false, Min},
                    OneArc{"inhibitor_lowest_entry_at_top", Min, 0, Max, false, Max},
                    OneArc{"output_reaches_the_top", 0, 5, Max - 5, true, Max},
                    OneArc{"output_passes_the_top", 0, 5, Max - 4, true, std::nullopt},
                    OneArc{"closed_arc_passes_the_bottom", 1, 0, Min, false, std::nullopt},
                    OneArc{"take_and_put_back", 1, 1, 7, true, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact result of firing t: what RunPer computes before it wraps.
std::vector<std::int64_t> exactFiring(const petri::NetDescription& d, const Ints& marking, int t)
{
    std::vector<std::int64_t> result(marking.begin(), marking.end());
    for (int p = 0; p < d.PosCount; ++p) {
        const std::int64_t b = d.InArcs[std::size_t(t * d.PosCount + p)];
        const std::int64_t c = d.OutArcs[std::size_t(t * d.PosCount + p)];
        result[std::size_t(p)] += (c > 0 ? c : 0) - (b > 0 ? b : 0);
    }
    return result;
}

bool inRange(std::int64_t v)
{
    return v >= Min && v <= Max;
}

std::int32_t entry(testing_support::SplitMix& random, bool input)
{
    switch (random.between(0, 9)) {
    case 0:
    case 1:
    case 2:
        return 0;
    case 3:
        return random.between(1, 3);
    case 4:
        return input ? random.between(-4, -1) : random.between(1, 3);
    case 5:
        return input ? Min : Max;
    case 6:
        return input ? random.between(-Max, -Max + 2) : random.between(Max - 2, Max);
    case 7:
        return random.between(Max - 2, Max);
    default:
        return random.between(1, 1000);
    }
}

std::int32_t count(testing_support::SplitMix& random)
{
    switch (random.between(0, 7)) {
    case 0:
        return Min + random.between(0, 2);
    case 1:
        return Max - random.between(0, 2);
    case 2:
        return random.between(-4, -1);
    case 3:
        return random.between(Min, Max);
    default:
        return random.between(0, 5);
    }
}

TEST(AgainstTheModel, RandomNetsAndMarkings)
{
    testing_support::SplitMix random(2020);
    int opened = 0, refused = 0, fired = 0;
    for (int round = 0; round < 3000; ++round) {
        petri::NetDescription d;
        d.PosCount = random.between(1, 5);
        d.PerCount = random.between(1, 4);
        for (int i = 0; i < d.PosCount * d.PerCount; ++i) {
            d.InArcs.push_back(entry(random, true));
            d.OutArcs.push_back(random.percent(50) ? 0 : entry(random, false));
        }
        d.Marks.assign(std::size_t(d.PosCount), 0);
        const petri::CompiledNet net(analysable(d));
        petri::DmManager model(d);
        for (int k = 0; k < 4; ++k) {
            Ints marking;
            for (int p = 0; p < d.PosCount; ++p)
                marking.push_back(count(random));
            for (int t = 0; t < d.PerCount; ++t) {
                SCOPED_TRACE("round " + std::to_string(round) + ", transition " +
                             std::to_string(t));
                const bool open = modelOpens(model, marking, t);
                ASSERT_EQ(net.isOpen(std::size_t(t), marking.data()), open);
                opened += open;

                const std::vector<std::int64_t> exact = exactFiring(d, marking, t);
                Ints after = marking;
                std::size_t place = 99;
                if (net.fire(std::size_t(t), after.data(), &place)) {
                    ++fired;
                    model.RunPer(t);
                    for (std::size_t p = 0; p < marking.size(); ++p)
                        ASSERT_EQ(after[p], model.Poses[p].Tokens);
                    Ints back = after;
                    ASSERT_TRUE(net.fireBackwards(std::size_t(t), back.data()));
                    ASSERT_EQ(back, marking);
                } else {
                    ++refused;
                    ASSERT_EQ(after, marking) << "a refused firing changes nothing";
                    ASSERT_LT(place, marking.size());
                    EXPECT_FALSE(inRange(exact[place]));
                    for (std::size_t p = 0; p < place; ++p)
                        EXPECT_TRUE(inRange(exact[p])) << "not the first place out of range";
                }
                // Whatever fire says, it says for the exact counts.
                bool all = true;
                for (std::int64_t v : exact)
                    all = all && inRange(v);
                ASSERT_EQ(all, net.fire(std::size_t(t), Ints(marking).data()));
            }
        }
    }
    // Every branch seen often enough to mean something.
    EXPECT_GT(opened, 1000);
    EXPECT_GT(refused, 1000);
    EXPECT_GT(fired, 10000);
}

// A place at omega behaves as one holding more tokens than any weight or
// threshold: as one at 2^31 - 1 for the open test, and it stays omega.
// The packed rule's open set, found from the fields that are not 0, is what
// the counts' rule opens, and so are the firings that lead to a marking:
// on fields of every width, over word boundaries, with inhibitors, negative
// bases, places no firing changes, and whatever follows the key in a slot.
TEST(Packed, OpenAndLeadingAsTheCountsSay)
{
    testing_support::SplitMix random(2027);
    int open = 0, closed = 0, backwards = 0;
    for (int round = 0; round < 2000; ++round) {
        petri::NetDescription d;
        // Small nets test every transition; from 32 on, only the candidates.
        d.PosCount = random.between(1, 14);
        d.PerCount = random.percent(50) ? random.between(1, 12) : random.between(32, 70);
        for (int i = 0; i < d.PosCount * d.PerCount; ++i) {
            const int kind = random.between(0, 9);
            d.InArcs.push_back(kind < 6   ? 0
                               : kind < 8 ? random.between(1, 3)
                                          : random.between(-5, -1));
            d.OutArcs.push_back(random.percent(70) ? 0 : random.between(1, 3));
        }
        for (int p = 0; p < d.PosCount; ++p)
            d.Marks.push_back(random.percent(80) ? random.between(0, 2) : random.between(-3, 40));
        const petri::CompiledNet net(analysable(d));
        petri::reach::Layout layout(net, d.Marks);
        for (std::size_t p = 0; p < layout.places(); ++p)
            if (layout.field(p).width != 0 && random.percent(40))
                layout.widen(p, layout.field(p).base + (std::int64_t(1) << random.between(1, 30)));
        const petri::reach::PackedNet packed(net, layout);
        std::vector<std::uint8_t> record(layout.keyBytes() + 8);
        std::vector<std::uint32_t> found;
        for (int k = 0; k < 8; ++k) {
            Ints marking(std::size_t(d.PosCount));
            for (std::size_t p = 0; p < marking.size(); ++p) {
                const auto& f = layout.field(p);
                const std::int64_t room = std::int64_t(f.mask);
                const std::int64_t v =
                    random.percent(60) ? 0
                    : random.percent(50)
                        ? random.between(0, std::int32_t(std::min<std::int64_t>(room, 3)))
                        : room;
                marking[p] = std::int32_t(f.base + std::min(v, room));
            }
            layout.pack(marking.data(), record.data());
            // A stored slot's level bytes follow the key.
            std::fill(record.begin() + std::ptrdiff_t(layout.keyBytes()), record.end(), 0xFF);
            std::vector<std::uint32_t> expected;
            for (std::size_t t = 0; t < net.transitions(); ++t)
                if (net.isOpen(t, marking.data()))
                    expected.push_back(std::uint32_t(t));
            packed.openIn(record.data(), found);
            ASSERT_EQ(found, expected) << "round " << round << ", marking " << k;
            open += int(expected.size());
            closed += int(net.transitions() - expected.size());

            // Backwards: the transitions whose firing comes here from a
            // marking the fields hold, and that marking.
            std::vector<std::uint32_t> leading;
            std::vector<Ints> from;
            for (std::size_t t = 0; t < net.transitions(); ++t) {
                Ints before = marking;
                bool fits = net.fireBackwards(t, before.data());
                for (std::size_t p = 0; fits && p < before.size(); ++p)
                    fits = layout.fits(p, before[p]);
                if (fits && net.isOpen(t, before.data())) {
                    leading.push_back(std::uint32_t(t));
                    from.push_back(before);
                }
            }
            packed.mayLeadTo(record.data(), found);
            std::sort(found.begin(), found.end());
            std::vector<std::uint32_t> led;
            std::vector<Ints> came;
            std::vector<std::uint8_t> before(record.size() + 8);
            for (const std::uint32_t t : found)
                if (packed.fireBackwards(t, record.data(), before.data()) &&
                    packed.isOpen(t, before.data())) {
                    led.push_back(t);
                    Ints counts(marking.size());
                    layout.unpack(before.data(), counts.data());
                    came.push_back(counts);
                }
            ASSERT_EQ(led, leading) << "round " << round << ", marking " << k;
            ASSERT_EQ(came, from);
            backwards += int(leading.size());
        }
    }
    EXPECT_GT(open, 10000);
    EXPECT_GT(closed, 10000);
    EXPECT_GT(backwards, 10000);
}

// Worked by hand on a ring of four places, a token in the first: every
// field starts one bit wide, the key one byte.
TEST(Packed, SpareBitsStayInTheKeyBytes)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::size_t, std::int64_t>> widen; // place, tokens
        std::vector<std::size_t> grown;
        std::vector<int> widths;
        std::size_t keyBytes;
    };
    const Case cases[] = {
        {"the byte's rest to one field, a bit", {{0, 5}}, {0}, {4, 1, 1, 1}, 1},
        {"a bit each while any is left", {{0, 3}, {1, 3}}, {0, 1}, {3, 3, 1, 1}, 1},
        {"none left in the byte", {{0, 15}, {1, 3}}, {0, 1}, {4, 2, 1, 1}, 1},
        {"one left for the first grown", {{0, 3}, {1, 7}}, {1, 0}, {2, 4, 1, 1}, 1},
        {"never past 31 bits", {{0, std::int64_t(1) << 30}}, {0}, {31, 1, 1, 1}, 5},
    };
    // P1 -> P2 -> P3 -> P4 -> P1.
    const petri::NetDescription d{4,
                                  4,
                                  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                  {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0},
                                  {1, 0, 0, 0}};
    const petri::CompiledNet net(analysable(d));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        petri::reach::Layout layout(net, d.Marks);
        for (const auto& [p, tokens] : c.widen)
            layout.widen(p, tokens);
        const std::size_t before = layout.keyBytes();
        layout.spare(c.grown);
        std::vector<int> widths;
        for (std::size_t p = 0; p < layout.places(); ++p)
            widths.push_back(layout.field(p).width);
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(layout.keyBytes(), before);
        EXPECT_EQ(layout.keyBytes(), c.keyBytes);
        // The most each field holds packs and unpacks whole.
        Ints most;
        for (const int w : c.widths)
            most.push_back(std::int32_t((std::int64_t(1) << w) - 1));
        std::vector<std::uint8_t> record(layout.keyBytes() + 8);
        layout.pack(most.data(), record.data());
        Ints back(most.size());
        layout.unpack(record.data(), back.data());
        EXPECT_EQ(back, most);
    }
}

// The seen set finds every marking it stored, with its level, and none it
// did not, while its shards grow one marking at a time, a level's worth at
// once, and when a field grows and every marking is packed again. A few
// hundred markings a shard make runs of full slots long enough to matter.
TEST(SeenSet, FindsWhatWasStoredAsItGrows)
{
    // P1 -> P2 -> P3 -> P4 -> P1.
    const petri::NetDescription d{4,
                                  4,
                                  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                  {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0},
                                  {0, 0, 0, 0}};
    const petri::CompiledNet net(analysable(d));
    petri::reach::Layout layout(net, d.Marks);
    for (std::size_t p = 0; p < 4; ++p)
        layout.widen(p, 40);
    petri::reach::StateTable table(layout);
    std::map<Ints, std::uint64_t> stored; // the oracle: marking and level
    testing_support::SplitMix random(4711);
    std::vector<std::uint8_t> key;
    const auto packed = [&](const Ints& m) {
        key.assign(layout.keyBytes() + 8, 0);
        layout.pack(m.data(), key.data());
        return petri::reach::hashRecord(key.data(), layout.keyBytes());
    };
    const auto expectAll = [&] {
        for (const auto& [m, level] : stored) {
            const std::uint8_t* slot = table.find(key.data(), packed(m));
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(layout.level(slot), level);
        }
    };
    std::vector<int> top(4, 40); // what each field holds
    const auto any = [&] {
        return Ints{random.between(0, top[0]), random.between(0, top[1]), random.between(0, top[2]),
                    random.between(0, top[3])};
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A level's worth: room made for all of it first, as shared levels do.
        std::vector<Ints> level;
        for (int k = random.between(0, 40000); k > 0; --k)
            level.push_back(any());
        std::map<std::size_t, std::uint64_t> perShard;
        std::vector<Ints> fresh;
        std::set<Ints> inLevel;
        for (const Ints& m : level)
            if (!stored.count(m) && inLevel.insert(m).second) {
                fresh.push_back(m);
                ++perShard[petri::reach::StateTable::shardOf(packed(m))];
            }
        for (const auto& [shard, more] : perShard)
            table.makeRoom(shard, more);
        for (const Ints& m : fresh) {
            const std::uint64_t h = packed(m);
            ASSERT_EQ(table.find(key.data(), h), nullptr);
            table.store(key.data(), h, std::uint64_t(2 * round));
            stored[m] = std::uint64_t(2 * round);
        }
        // Then one at a time, as one thread stores.
        for (int k = random.between(0, 40000); k > 0; --k) {
            const Ints m = any();
            const std::uint64_t h = packed(m);
            const auto known = stored.find(m);
            const std::uint8_t* slot = table.find(key.data(), h);
            ASSERT_EQ(slot != nullptr, known != stored.end());
            if (slot)
                continue;
            table.makeRoom(petri::reach::StateTable::shardOf(h), 1);
            table.store(key.data(), h, std::uint64_t(2 * round + 1));
            stored[m] = std::uint64_t(2 * round + 1);
        }
        expectAll();
        // A field grows: everything is packed again, and may change shard.
        const petri::reach::Layout old = layout;
        top[std::size_t(round % 4)] += 100;
        layout.widen(std::size_t(round % 4), top[std::size_t(round % 4)]);
        table.repackBytes(old);
        table.repack(old);
        expectAll();
    }
    EXPECT_EQ(table.size(), stored.size());
    EXPECT_GT(stored.size(), 100000u);
}

TEST(AgainstTheModel, OmegaIsMoreThanAnyCount)
{
    testing_support::SplitMix random(2021);
    int omegaOpen = 0, omegaClosed = 0;
    for (int round = 0; round < 2000; ++round) {
        petri::NetDescription d;
        d.PosCount = random.between(1, 4);
        d.PerCount = random.between(1, 3);
        for (int i = 0; i < d.PosCount * d.PerCount; ++i) {
            d.InArcs.push_back(random.percent(15) ? random.between(-3, -1) : random.between(0, 3));
            d.OutArcs.push_back(random.between(0, 2));
        }
        const petri::CompiledNet net(analysable(d));
        std::vector<std::int64_t> covering(std::size_t(d.PosCount));
        Ints stand(std::size_t(d.PosCount));
        for (std::size_t p = 0; p < covering.size(); ++p) {
            const bool omega = random.percent(30);
            stand[p] = omega ? Max : random.between(0, 4);
            covering[p] = omega ? petri::CompiledNet::Omega : stand[p];
        }
        for (std::size_t t = 0; t < net.transitions(); ++t) {
            const bool open = net.isOpenWithOmega(t, covering.data());
            ASSERT_EQ(open, net.isOpen(t, stand.data())) << "round " << round;
            const bool anyOmega = std::find(covering.begin(), covering.end(),
                                            petri::CompiledNet::Omega) != covering.end();
            if (anyOmega)
                (open ? omegaOpen : omegaClosed) += 1;
            std::vector<std::int64_t> next = covering;
            net.fireWithOmega(t, next.data());
            // The finite places fire as they would with the omega ones empty.
            Ints finite = stand;
            for (std::size_t p = 0; p < finite.size(); ++p)
                if (covering[p] == petri::CompiledNet::Omega)
                    finite[p] = 0;
            ASSERT_TRUE(net.fire(t, finite.data()));
            for (std::size_t p = 0; p < next.size(); ++p)
                EXPECT_EQ(next[p], covering[p] == petri::CompiledNet::Omega
                                       ? petri::CompiledNet::Omega
                                       : std::int64_t(finite[p]));
        }
    }
    EXPECT_GT(omegaOpen, 200);
    EXPECT_GT(omegaClosed, 200);
    // Fired exact: past the top is a count the coverability tree judges
    // after its acceleration, not a refusal.
    std::vector<std::int64_t> nearTop{Max - 1};
    const petri::CompiledNet adder(analysable(oneTransition(0, 2)));
    adder.fireWithOmega(0, nearTop.data());
    EXPECT_EQ(nearTop[0], std::int64_t(Max) + 1);
    Ints refused{Max - 1};
    EXPECT_FALSE(adder.fire(0, refused.data()));
}

// Only what a firing changes is listed; a place every transition leaves as
// it was is constant, even with arcs on it.
TEST(Lists, ChangesAndConstantPlaces)
{
    // t1 takes 1 from P1 and puts 1 back, and puts 2 in P2; t2 is blocked by
    // P3 and puts 3 in P1.
    const petri::NetDescription d{3, 2, {1, 0, 0, 0, 0, -1}, {1, 2, 0, 3, 0, 0}, {0, 0, 0}};
    const petri::CompiledNet net(analysable(d));
    ASSERT_EQ(net.transitions(), 2u);
    ASSERT_EQ(net.places(), 3u);
    const auto first = net.changes(0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].place, 1);
    EXPECT_EQ(first[0].delta, 2);
    const auto second = net.changes(1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].place, 0);
    EXPECT_EQ(second[0].delta, 3);
    EXPECT_FALSE(net.isConstant(0));
    EXPECT_FALSE(net.isConstant(1));
    EXPECT_TRUE(net.isConstant(2));
    EXPECT_TRUE(net.hasInhibitors());
    EXPECT_FALSE(petri::CompiledNet(analysable(oneTransition(2, 0))).hasInhibitors());
}

} // namespace
