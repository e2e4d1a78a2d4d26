// Minimal siphons and traps against brute force over every place subset, on
// seeded random nets of up to 12 places; and what the limits leave, on a net
// whose minimal siphons are known by construction.

#include "structure_nets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace {

using namespace structure_nets;

// Every budget the tests vary is raised far beyond what these small nets need, so a test can lower
// one field and know that field stopped the search. The memory limit keeps its default here.
petri::StructureOptions unlimited()
{
    petri::StructureOptions o;
    o.setLimit = 1'000'000;
    o.enumerationTime = std::chrono::hours(1);
    o.linearPrograms = false; // not what these tests are about, and the slow part
    return o;
}

petri::StructureReport analyse(const petri::NetDescription& d,
                               const petri::StructureOptions& options = unlimited())
{
    return petri::analyseStructure(structureOf(d), d.Marks, true, options);
}

struct Brute
{
    std::set<Mask> minimalSiphons, minimalTraps;
    // Indexed by the mask itself, so it holds 2^PosCount entries. Entry 0, the empty set, stays 0.
    std::vector<char> holdsMarkedTrap; // per mask
};

// For every mask: is it, or does it contain, a closed set; minimal ones are
// closed sets none of whose one-smaller subsets contains one.
Brute bruteForce(const petri::NetDescription& d)
{
    // With 12 places all is 4095 and the tables have 4096 entries. PosCount must stay below the
    // bit width of Mask, or the shift and the m <= all loops break.
    const Mask all = (Mask(1) << d.PosCount) - 1, marked = markedPlaces(d.Marks);
    std::vector<char> siphon(all + 1), trap(all + 1), hasSiphon(all + 1), hasTrap(all + 1);
    Brute b;
    b.holdsMarkedTrap.assign(all + 1, 0);
    // Ascending order matters: taking a bit out of m gives a smaller number, so the entries read
    // for less are already final. Starting at 1 leaves the empty set out, and its entries stay 0.
    for (Mask m = 1; m <= all; ++m) {
        siphon[m] = isSiphon(d, m);
        trap[m] = isTrap(d, m);
        hasSiphon[m] = siphon[m];
        hasTrap[m] = trap[m];
        b.holdsMarkedTrap[m] = trap[m] && (m & marked);
        // Looking one place down is enough because the has tables accumulate. For m = 0b111 a
        // siphon 0b001 is already recorded in 0b011, and from there it reaches 0b111.
        for (int p = 0; p < d.PosCount; ++p)
            if (m & (Mask(1) << p)) {
                const Mask less = m & ~(Mask(1) << p);
                hasSiphon[m] = hasSiphon[m] || hasSiphon[less];
                hasTrap[m] = hasTrap[m] || hasTrap[less];
                b.holdsMarkedTrap[m] = b.holdsMarkedTrap[m] || b.holdsMarkedTrap[less];
            }
    }
    for (Mask m = 1; m <= all; ++m) {
        bool siphonMinimal = siphon[m], trapMinimal = trap[m];
        for (int p = 0; p < d.PosCount; ++p)
            if (m & (Mask(1) << p)) {
                // Uses hasSiphon, not siphon, so a closed set several places smaller also rules m
                // out. For a single place the smaller set is mask 0, which holds nothing, so a
                // one-place siphon counts as minimal.
                siphonMinimal = siphonMinimal && !hasSiphon[m & ~(Mask(1) << p)];
                trapMinimal = trapMinimal && !hasTrap[m & ~(Mask(1) << p)];
            }
        if (siphonMinimal)
            b.minimalSiphons.insert(m);
        if (trapMinimal)
            b.minimalTraps.insert(m);
    }
    return b;
}

// Forgets the listing order and merges repeats, so callers compare sizes separately to notice a
// set listed twice.
std::set<Mask> masks(const petri::SetEnumeration& e)
{
    std::set<Mask> s;
    for (const petri::PlaceSet& set : e.sets)
        s.insert(maskOf(set.places));
    return s;
}

// The fixed seed makes every run see the same 400 nets, and the traced round number identifies a
// failing one. The last argument of sparseNet alternates, giving 200 nets of each kind.
TEST(SiphonsAndTraps, RandomNetsAgainstEverySubset)
{
    testing_support::SplitMix random(2024);
    std::size_t siphons = 0, traps = 0, withMarkedTrap = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = sparseNet(random, 12, 10, round % 2 == 0);
        const petri::StructureReport r = analyse(d);
        const Brute b = bruteForce(d);
        // A search that was cut short would differ from brute force for an unrelated reason, so
        // completeness is asserted before the sets are compared.
        ASSERT_TRUE(r.siphons.complete());
        ASSERT_TRUE(r.traps.complete());
        EXPECT_EQ(masks(r.siphons), b.minimalSiphons);
        EXPECT_EQ(masks(r.traps), b.minimalTraps);
        EXPECT_EQ(r.siphons.sets.size(), b.minimalSiphons.size()) << "listed twice";
        EXPECT_EQ(r.traps.sets.size(), b.minimalTraps.size()) << "listed twice";
        const Mask marked = markedPlaces(d.Marks);
        for (const auto* e : {&r.siphons, &r.traps})
            for (const petri::PlaceSet& s : e->sets)
                EXPECT_EQ(s.marked, (maskOf(s.places) & marked) != 0);
        // Brute force decides whether a marked trap must be reported. Several traps may qualify,
        // so the reported one is checked by its properties instead of against a fixed answer: it
        // is a trap, has no place outside the siphon, and holds a token.
        for (const petri::PlaceSet& s : r.siphons.sets) {
            const Mask m = maskOf(s.places);
            EXPECT_EQ(!s.markedTrap.empty(), b.holdsMarkedTrap[m] != 0);
            if (!s.markedTrap.empty()) {
                const Mask q = maskOf(s.markedTrap);
                EXPECT_TRUE(isTrap(d, q));
                EXPECT_EQ(q & ~m, 0u);
                EXPECT_NE(q & marked, 0u);
                ++withMarkedTrap;
            }
        }
        siphons += b.minimalSiphons.size();
        traps += b.minimalTraps.size();
    }
    // The nets must have given the search something to find.
    EXPECT_GT(siphons, 400u);
    // Together with its neighbours this keeps the test from passing on nets with almost nothing to
    // enumerate, where the comparisons above would hold trivially.
    EXPECT_GT(traps, 400u);
    EXPECT_GT(withMarkedTrap, 100u);
}

// All five siphons are pairs, so here the place numbers, counted from 0, decide the order: {0, 3}
// precedes {1, 5}, and {2, 3} precedes {4, 5}.
TEST(SiphonsAndTraps, OrderedBySizeThenPlaces)
{
    const petri::StructureReport r = analyse(analysis_nets::example("deadlock.dbr"));
    std::vector<std::vector<std::int32_t>> listed;
    for (const auto& s : r.siphons.sets)
        listed.push_back(s.places);
    EXPECT_EQ(listed,
              (std::vector<std::vector<std::int32_t>>{{0, 1}, {0, 3}, {1, 5}, {2, 3}, {4, 5}}));
}

// One setting of the count limit, with the stop reason and the number of siphons it must lead to.
struct LimitCase
{
    const char* name;
    std::uint64_t setLimit;
    petri::EnumerationStop stop;
    std::size_t listed;
};

class SiphonCountLimit : public testing::TestWithParam<LimitCase>
{};

// 2^10 = 1024 minimal siphons: a limit of exactly that many lists them all.
TEST_P(SiphonCountLimit, SaysWhetherMoreExist)
{
    const LimitCase& c = GetParam();
    petri::StructureOptions options = unlimited();
    options.setLimit = c.setLimit;
    const petri::StructureReport r = analyse(choiceRing(10), options);
    // The limit applies to siphons and traps separately. At 1024 both lists finish, although the
    // siphons alone use up that number, while at 1023 both are cut.
    EXPECT_EQ(r.siphons.stop, c.stop);
    EXPECT_EQ(r.siphons.sets.size(), c.listed);
    EXPECT_EQ(r.traps.stop, c.stop);
    // A list cut short must still hold only genuine minimal siphons, each with one place from
    // every level of the ring, and no repeats.
    for (const petri::PlaceSet& s : r.siphons.sets)
        EXPECT_TRUE(oneOfEachLevel(s.places, 10));
    EXPECT_EQ(masks(r.siphons).size(), c.listed);
}

// The middle two cases sit on either side of the boundary. Reaching the limit is not by itself a
// stop: with 1024 found and none left the answer is Complete, with 1023 it is CountLimit.
INSTANTIATE_TEST_SUITE_P(
    Limits, SiphonCountLimit,
    testing::Values(LimitCase{"Below", 100, petri::EnumerationStop::CountLimit, 100},
                    LimitCase{"OneShort", 1023, petri::EnumerationStop::CountLimit, 1023},
                    LimitCase{"Exact", 1024, petri::EnumerationStop::Complete, 1024},
                    LimitCase{"Above", 5000, petri::EnumerationStop::Complete, 1024}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST(SiphonsAndTraps, MemoryTimeAndCancelStopWithWhatWasFound)
{
    const petri::NetDescription ring = choiceRing(10);
    const petri::StructureReport whole = analyse(ring);
    ASSERT_TRUE(whole.siphons.complete());

    petri::StructureOptions memory = unlimited();
    // Derived from what the full run reported, so the limit falls midway whatever a set costs in
    // bytes on this platform.
    memory.memoryLimit = whole.siphons.bytes / 2;
    const petri::StructureReport half = analyse(ring, memory);
    EXPECT_EQ(half.siphons.stop, petri::EnumerationStop::MemoryLimit);
    EXPECT_GT(half.siphons.sets.size(), 0u);
    EXPECT_LT(half.siphons.sets.size(), 1024u);
    // The search stops after passing the limit, not before, so the reported size ends up above it.
    EXPECT_GT(half.siphons.bytes, memory.memoryLimit);
    for (const petri::PlaceSet& s : half.siphons.sets)
        EXPECT_TRUE(oneOfEachLevel(s.places, 10));

    petri::StructureOptions time = unlimited();
    // A budget of zero has run out before the first set is found, so both lists are empty or cut
    // from the outset and report the time limit.
    time.enumerationTime = std::chrono::milliseconds(0);
    const petri::StructureReport none = analyse(ring, time);
    EXPECT_EQ(none.siphons.stop, petri::EnumerationStop::TimeLimit);
    EXPECT_EQ(none.traps.stop, petri::EnumerationStop::TimeLimit);
    EXPECT_TRUE(none.siphons.sets.empty());
    // Without all the siphons, Commoner's condition cannot hold.
    EXPECT_EQ(none.siphonTrap.status, petri::SiphonTrapStatus::Undecided);

    // A cancel from the progress report, once the search is well under way.
    std::atomic<bool> cancel{false};
    // The options keep only the address of the flag, and the callback refers to local variables,
    // so both must outlive the call to analyse.
    petri::StructureOptions cancelling = unlimited();
    cancelling.cancel = &cancel;
    std::uint64_t lastFound = 0;
    cancelling.progress = [&](const petri::StructureProgress& p) {
        if (p.phase == petri::StructurePhase::Siphons && p.found > 0) {
            lastFound = p.found;
            cancel = true;
        }
    };
    // Twelve levels give 2^12 = 4096 siphons, leaving plenty to find after the first report that
    // raises the flag.
    const petri::StructureReport stopped = analyse(choiceRing(12), cancelling);
    EXPECT_EQ(stopped.siphons.stop, petri::EnumerationStop::Cancelled);
    // Sets already reported are kept, and a few more may be added before the flag is noticed,
    // hence at least lastFound instead of exactly that many.
    EXPECT_GE(stopped.siphons.sets.size(), lastFound);
    EXPECT_LT(stopped.siphons.sets.size(), 4096u);
    // Cancelling during the siphon phase ends the whole analysis, so the trap search is not
    // started.
    EXPECT_FALSE(stopped.traps.ran);
    EXPECT_TRUE(stopped.cancelled);
}

// The largest siphon inside a set is the union of the siphons in it.
TEST(SiphonsAndTraps, DeadlockShowsTheLargestEmptySiphon)
{
    testing_support::SplitMix random(77);
    int explained = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const petri::NetDescription d = sparseNet(random, 10, 8, true);
        const auto net = analysis_nets::analysable(d);
        petri::AnalysisOptions ao;
        // Exploration may be cut at 2000 states. That is acceptable because the checks below
        // concern the deadlocks that were reported, not whether all were found.
        ao.stateLimit = 2000;
        ao.components = false;
        const petri::ReachabilityReport reach = petri::exploreNet(net, d.Marks, ao);
        const petri::ExplorationFacts facts = petri::factsFromReachability(reach);
        const petri::StructureReport r = petri::analyseStructure(
            petri::fromAnalysisNet(net), d.Marks, true, unlimited(), &facts);
        for (const petri::DeadlockExplanation& e : r.deadlocks) {
            // The places without tokens in the dead marking, limited to the bits that stand for
            // places of this net.
            const Mask zero = ((Mask(1) << d.PosCount) - 1) & ~markedPlaces(e.marking);
            Mask largest = 0;
            // Visits each non-empty subset of zero once, in descending order. For zero = 0b101 it
            // takes 101, 100 and 001, then reaches 0 and stops. If none is a siphon, largest stays
            // 0 and the explanation must name no places.
            for (Mask m = zero; m != 0; m = (m - 1) & zero)
                if (isSiphon(d, m))
                    largest |= m;
            EXPECT_EQ(maskOf(e.largestEmpty), largest);
            // The explanation refers to minimal siphons by their index in r.siphons.sets. Each
            // must lie wholly in the empty places, and the count below shows whether any empty one
            // was left out.
            for (std::int32_t i : e.emptySiphons)
                EXPECT_EQ(maskOf(r.siphons.sets[std::size_t(i)].places) & ~zero, 0u);
            std::size_t emptyMinimal = 0;
            for (const petri::PlaceSet& s : r.siphons.sets)
                emptyMinimal += (maskOf(s.places) & ~zero) == 0;
            EXPECT_EQ(e.emptySiphons.size(), emptyMinimal);
            // Every transition is closed: by the siphon, or by the arc named.
            std::vector<char> seen(std::size_t(d.PerCount), 0);
            // A transition belongs here when it has an input place in the largest empty siphon.
            // The otherwise list must hold only those with no such place, so the two lists cannot
            // overlap.
            for (std::int32_t t : e.siphonBlocked) {
                EXPECT_NE(preset(d, t) & largest, 0u);
                seen[std::size_t(t)] = 1;
            }
            for (const petri::BlockedTransition& b : e.otherwise) {
                // A positive v is an ordinary arc that needs v tokens: v = 3 with m = 2 is closed.
                // A negative v is an inhibitor with threshold -v: v = -2 is closed by 2 tokens or
                // more, and also by a count below -2.
                const int v = in(d, b.transition, b.place);
                const std::int64_t m = e.marking[std::size_t(b.place)];
                if (b.inhibitor)
                    EXPECT_TRUE(v < 0 && b.needed == -v && (m >= -v || m < v));
                else
                    EXPECT_TRUE(v > 0 && b.needed == v && m < v);
                EXPECT_EQ(b.tokens, m);
                EXPECT_EQ(preset(d, b.transition) & largest, 0u);
                seen[std::size_t(b.transition)] = 1;
            }
            // At a deadlock nothing may be left unexplained, so the two lists together must cover
            // every transition.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), d.PerCount);
            // Counts the deadlocks that have a non-empty siphon to show. The bound at the end
            // ensures that this case was really exercised.
            explained += largest != 0;
        }
    }
    EXPECT_GT(explained, 30);
}

} // namespace
