#pragma once
// Nets for the structure tests, and the textbook definitions written the
// plain way, over bit masks of the description's own matrices, as oracles:
// a place set or a transition set is a mask, nets have at most 16 places.

#include "analysis_nets.h"
#include "petri/core/structure/Structure.h"

#include <cstdint>
#include <vector>

namespace structure_nets {

using Mask = std::uint32_t;

inline petri::StructureNet structureOf(const petri::NetDescription& d)
{
    return petri::fromAnalysisNet(analysis_nets::analysable(d));
}

inline int in(const petri::NetDescription& d, int t, int p)
{
    return d.InArcs[std::size_t(t * d.PosCount + p)];
}
inline int out(const petri::NetDescription& d, int t, int p)
{
    return d.OutArcs[std::size_t(t * d.PosCount + p)];
}
inline std::int64_t incidence(const petri::NetDescription& d, int p, int t)
{
    return std::int64_t(out(d, t, p)) - (in(d, t, p) > 0 ? in(d, t, p) : 0);
}

// •t and t• as place masks; inhibitor arcs move nothing and are left out.
inline Mask preset(const petri::NetDescription& d, int t)
{
    Mask m = 0;
    for (int p = 0; p < d.PosCount; ++p)
        if (in(d, t, p) > 0)
            m |= Mask(1) << p;
    return m;
}
inline Mask postset(const petri::NetDescription& d, int t)
{
    Mask m = 0;
    for (int p = 0; p < d.PosCount; ++p)
        if (out(d, t, p) > 0)
            m |= Mask(1) << p;
    return m;
}
// p• and •p as transition masks.
inline Mask takers(const petri::NetDescription& d, int p)
{
    Mask m = 0;
    for (int t = 0; t < d.PerCount; ++t)
        if (in(d, t, p) > 0)
            m |= Mask(1) << t;
    return m;
}
inline Mask givers(const petri::NetDescription& d, int p)
{
    Mask m = 0;
    for (int t = 0; t < d.PerCount; ++t)
        if (out(d, t, p) > 0)
            m |= Mask(1) << t;
    return m;
}

// Siphon: •S ⊆ S•. Trap: S• ⊆ •S.
inline bool isSiphon(const petri::NetDescription& d, Mask s)
{
    if (s == 0)
        return false;
    for (int t = 0; t < d.PerCount; ++t)
        if ((postset(d, t) & s) && !(preset(d, t) & s))
            return false;
    return true;
}
inline bool isTrap(const petri::NetDescription& d, Mask s)
{
    if (s == 0)
        return false;
    for (int t = 0; t < d.PerCount; ++t)
        if ((preset(d, t) & s) && !(postset(d, t) & s))
            return false;
    return true;
}

inline Mask maskOf(const std::vector<std::int32_t>& places)
{
    Mask m = 0;
    for (std::int32_t p : places)
        m |= Mask(1) << p;
    return m;
}

inline Mask markedPlaces(const std::vector<std::int32_t>& marking)
{
    Mask m = 0;
    for (std::size_t p = 0; p < marking.size(); ++p)
        if (marking[p] > 0)
            m |= Mask(1) << p;
    return m;
}

inline petri::NetDescription empty(int places, int transitions)
{
    petri::NetDescription d;
    d.PosCount = places;
    d.PerCount = transitions;
    d.InArcs.assign(std::size_t(places * transitions), 0);
    d.OutArcs.assign(std::size_t(places * transitions), 0);
    d.Marks.assign(std::size_t(places), 0);
    return d;
}
inline void setIn(petri::NetDescription& d, int t, int p, int v)
{
    d.InArcs[std::size_t(t * d.PosCount + p)] = v;
}
inline void setOut(petri::NetDescription& d, int t, int p, int v)
{
    d.OutArcs[std::size_t(t * d.PosCount + p)] = v;
}

// Sparse random nets of up to `maxPlaces` places: weights 1 or 2, some
// inhibitor arcs when asked, marks 0..2.
inline petri::NetDescription sparseNet(testing_support::SplitMix& random, int maxPlaces,
                                       int maxTransitions, bool inhibitors)
{
    petri::NetDescription d =
        empty(random.between(1, maxPlaces), random.between(1, maxTransitions));
    const int density = random.between(10, 35);
    for (int t = 0; t < d.PerCount; ++t)
        for (int p = 0; p < d.PosCount; ++p) {
            if (random.percent(density))
                setIn(d, t, p, random.percent(80) ? 1 : 2);
            else if (inhibitors && random.percent(5))
                setIn(d, t, p, -random.between(1, 2));
            if (random.percent(density))
                setOut(d, t, p, random.percent(80) ? 1 : 2);
        }
    for (int p = 0; p < d.PosCount; ++p)
        d.Marks[std::size_t(p)] = random.percent(60) ? 0 : random.between(1, 2);
    return d;
}

// Every place fed by some transition and every transition putting
// somewhere: nets closer to live ones.
inline void feedEveryPlace(testing_support::SplitMix& random, petri::NetDescription& d)
{
    for (int p = 0; p < d.PosCount; ++p)
        if (givers(d, p) == 0)
            setOut(d, random.between(0, d.PerCount - 1), p, 1);
    for (int t = 0; t < d.PerCount; ++t)
        if (postset(d, t) == 0)
            setOut(d, t, random.between(0, d.PosCount - 1), 1);
}

// Free choice built so: every place is either a choice place, the only
// input of each transition that takes from it, or a synchronising place,
// the input of one transition at most. Outputs are free; weights 1.
inline petri::NetDescription freeChoiceNet(testing_support::SplitMix& random, int maxPlaces,
                                           int maxTransitions)
{
    petri::NetDescription d =
        empty(random.between(2, maxPlaces), random.between(2, maxTransitions));
    std::vector<char> choice(std::size_t(d.PosCount)), used(std::size_t(d.PosCount), 0);
    for (auto& c : choice)
        c = random.percent(40) ? 1 : 0;
    for (int t = 0; t < d.PerCount; ++t) {
        std::vector<int> choices;
        for (int p = 0; p < d.PosCount; ++p)
            if (choice[std::size_t(p)])
                choices.push_back(p);
        if (!choices.empty() && random.percent(50)) {
            setIn(d, t, choices[std::size_t(random.between(0, int(choices.size()) - 1))], 1);
        } else {
            for (int p = 0; p < d.PosCount; ++p)
                if (!choice[std::size_t(p)] && !used[std::size_t(p)] && random.percent(50)) {
                    setIn(d, t, p, 1);
                    used[std::size_t(p)] = 1;
                }
        }
        for (int p = 0; p < d.PosCount; ++p)
            if (random.percent(30))
                setOut(d, t, p, 1);
    }
    for (int p = 0; p < d.PosCount; ++p)
        d.Marks[std::size_t(p)] = random.percent(50) ? 0 : random.between(1, 2);
    return d;
}

// Extended free choice: places grouped into clusters; every transition
// takes from all the places of one cluster and from no other.
inline petri::NetDescription extendedFreeChoiceNet(testing_support::SplitMix& random, int maxPlaces,
                                                   int maxTransitions)
{
    petri::NetDescription d =
        empty(random.between(2, maxPlaces), random.between(2, maxTransitions));
    const int clusters = random.between(1, d.PosCount);
    std::vector<int> cluster(std::size_t(d.PosCount));
    for (auto& c : cluster)
        c = random.between(0, clusters); // `clusters` itself: an input of nobody
    for (int t = 0; t < d.PerCount; ++t) {
        const int c = random.between(0, clusters - 1);
        for (int p = 0; p < d.PosCount; ++p) {
            if (cluster[std::size_t(p)] == c)
                setIn(d, t, p, 1);
            if (random.percent(30))
                setOut(d, t, p, 1);
        }
    }
    for (int p = 0; p < d.PosCount; ++p)
        d.Marks[std::size_t(p)] = random.percent(50) ? 0 : random.between(1, 2);
    return d;
}

// State machine: one input and one output place per transition.
inline petri::NetDescription stateMachineNet(testing_support::SplitMix& random, int maxPlaces,
                                             int maxTransitions)
{
    petri::NetDescription d =
        empty(random.between(1, maxPlaces), random.between(1, maxTransitions));
    for (int t = 0; t < d.PerCount; ++t) {
        setIn(d, t, random.between(0, d.PosCount - 1), 1);
        setOut(d, t, random.between(0, d.PosCount - 1), 1);
    }
    for (int p = 0; p < d.PosCount; ++p)
        d.Marks[std::size_t(p)] = random.between(0, 2);
    return d;
}

// Marked graph: one input and one output transition per place.
inline petri::NetDescription markedGraphNet(testing_support::SplitMix& random, int maxPlaces,
                                            int maxTransitions)
{
    petri::NetDescription d =
        empty(random.between(1, maxPlaces), random.between(1, maxTransitions));
    for (int p = 0; p < d.PosCount; ++p) {
        setOut(d, random.between(0, d.PerCount - 1), p, 1);
        setIn(d, random.between(0, d.PerCount - 1), p, 1);
    }
    for (int p = 0; p < d.PosCount; ++p)
        d.Marks[std::size_t(p)] = random.between(0, 2);
    return d;
}

// A ring through every place (state machine) or every transition (marked
// graph), with more arcs of the same kind at random: strongly connected
// nets of both classes, live or not by their marks.
inline petri::NetDescription stateMachineRing(testing_support::SplitMix& random, int maxPlaces)
{
    const int places = random.between(2, maxPlaces), extra = random.between(0, 3);
    petri::NetDescription d = empty(places, places + extra);
    for (int t = 0; t < places + extra; ++t) {
        const int from = t < places ? t : random.between(0, places - 1);
        setIn(d, t, from, 1);
        setOut(d, t, t < places ? (t + 1) % places : random.between(0, places - 1), 1);
    }
    for (int p = 0; p < places; ++p)
        d.Marks[std::size_t(p)] = random.percent(25) ? 1 : 0;
    return d;
}

inline petri::NetDescription markedGraphRing(testing_support::SplitMix& random, int maxTransitions)
{
    const int transitions = random.between(2, maxTransitions), extra = random.between(0, 3);
    petri::NetDescription d = empty(transitions + extra, transitions);
    for (int p = 0; p < transitions + extra; ++p) {
        const int from = p < transitions ? p : random.between(0, transitions - 1);
        setOut(d, from, p, 1);
        setIn(d, p < transitions ? (p + 1) % transitions : random.between(0, transitions - 1), p,
              1);
        d.Marks[std::size_t(p)] = random.percent(50) ? random.between(1, 2) : 0;
    }
    return d;
}

// 2^levels minimal siphons (and as many traps): a ring of levels of two
// places each, where the transition into level i takes from both places of
// level i - 1 and puts into both of level i. A siphon meets every level; a
// minimal one holds one place of each.
inline petri::NetDescription choiceRing(int levels)
{
    petri::NetDescription d = empty(2 * levels, levels);
    for (int i = 0; i < levels; ++i) {
        const int before = (i + levels - 1) % levels;
        setIn(d, i, 2 * before, 1);
        setIn(d, i, 2 * before + 1, 1);
        setOut(d, i, 2 * i, 1);
        setOut(d, i, 2 * i + 1, 1);
    }
    d.Marks[0] = 1;
    return d;
}

inline bool oneOfEachLevel(const std::vector<std::int32_t>& places, int levels)
{
    if (int(places.size()) != levels)
        return false;
    for (int i = 0; i < levels; ++i)
        if (places[std::size_t(i)] / 2 != i)
            return false;
    return true;
}

} // namespace structure_nets
