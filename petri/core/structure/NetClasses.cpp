// Net classes read from the arcs. Inhibitor arcs are left out here: the
// classes are those of nets without them, and the report says so apart.
// Presets and postsets are of the ordinary arcs (weight > 0).

#include "petri/core/structure/StructureParts.h"

#include <algorithm>
#include <set>

namespace petri::structure {

namespace {

using Set = std::vector<std::int32_t>;

Set placesOf(const std::vector<StructureArc>& arcs)
{
    Set s;
    for (const StructureArc& a : arcs)
        s.push_back(a.place);
    return s;
}

bool overlap(const Set& a, const Set& b)
{
    auto i = a.begin(), j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j)
            return true;
        *i < *j ? ++i : ++j;
    }
    return false;
}

bool within(const Set& a, const Set& b)
{
    return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

ClassAnswer yes(NetClass c)
{
    ClassAnswer a;
    a.netClass = c;
    a.holds = Verdict::Yes;
    return a;
}

ClassAnswer no(NetClass c, ClassReason reason)
{
    ClassAnswer a;
    a.netClass = c;
    a.holds = Verdict::No;
    a.reason = std::move(reason);
    return a;
}

// Ordinary: every arc has weight 1 (Murata 1989).
ClassAnswer ordinary(const StructureNet& net)
{
    for (int t = 0; t < net.transitions; ++t) {
        for (const StructureArc& a : net.pre[std::size_t(t)])
            if (a.weight != 1)
                return no(NetClass::Ordinary,
                          {ClassReasonKind::InputWeight, a.place, -1, t, a.weight, {}, {}, {}, {}});
        for (const StructureArc& a : net.post[std::size_t(t)])
            if (a.weight != 1)
                return no(
                    NetClass::Ordinary,
                    {ClassReasonKind::OutputWeight, a.place, -1, t, a.weight, {}, {}, {}, {}});
    }
    return yes(NetClass::Ordinary);
}

// Pure: no place is both an input and an output of one transition (Murata 1989).
ClassAnswer pure(const StructureNet& net)
{
    for (int t = 0; t < net.transitions; ++t)
        for (const StructureArc& a : net.pre[std::size_t(t)])
            if (net.postWeight(a.place, t) > 0)
                return no(NetClass::Pure,
                          {ClassReasonKind::SelfLoop, a.place, -1, t, 0, {}, {}, {}, {}});
    return yes(NetClass::Pure);
}

ClassReason notOrdinary()
{
    ClassReason r;
    r.kind = ClassReasonKind::NotOrdinary;
    return r;
}

// State machine: an ordinary net whose every transition has exactly one
// input place and exactly one output place (Murata 1989).
ClassAnswer stateMachine(const StructureNet& net, bool isOrdinary)
{
    if (!isOrdinary)
        return no(NetClass::StateMachine, notOrdinary());
    for (int t = 0; t < net.transitions; ++t) {
        const auto& in = net.pre[std::size_t(t)];
        const auto& out = net.post[std::size_t(t)];
        if (in.size() != 1)
            return no(NetClass::StateMachine,
                      {ClassReasonKind::TransitionInputs, -1, -1, t, 0, placesOf(in), {}, {}, {}});
        if (out.size() != 1)
            return no(
                NetClass::StateMachine,
                {ClassReasonKind::TransitionOutputs, -1, -1, t, 0, placesOf(out), {}, {}, {}});
    }
    return yes(NetClass::StateMachine);
}

// Marked graph: an ordinary net whose every place has exactly one input
// transition and exactly one output transition (Murata 1989).
ClassAnswer markedGraph(const StructureNet& net, bool isOrdinary)
{
    if (!isOrdinary)
        return no(NetClass::MarkedGraph, notOrdinary());
    for (int p = 0; p < net.places; ++p) {
        const Set& in = net.givers[std::size_t(p)];
        const Set& out = net.takers[std::size_t(p)];
        if (in.size() != 1)
            return no(NetClass::MarkedGraph,
                      {ClassReasonKind::PlaceInputs, p, -1, -1, 0, {}, in, {}, {}});
        if (out.size() != 1)
            return no(NetClass::MarkedGraph,
                      {ClassReasonKind::PlaceOutputs, p, -1, -1, 0, {}, out, {}, {}});
    }
    return yes(NetClass::MarkedGraph);
}

// Free choice: an ordinary net where for every place p, |p•| <= 1 or
// •(p•) = {p}: a place shared by several transitions is their only input
// (Murata 1989).
ClassAnswer freeChoice(const StructureNet& net, bool isOrdinary)
{
    if (!isOrdinary)
        return no(NetClass::FreeChoice, notOrdinary());
    for (int p = 0; p < net.places; ++p) {
        const Set& out = net.takers[std::size_t(p)];
        if (out.size() <= 1)
            continue;
        for (std::int32_t t : out)
            if (net.pre[std::size_t(t)].size() != 1)
                return no(NetClass::FreeChoice, {ClassReasonKind::SharedPlace,
                                                 p,
                                                 -1,
                                                 t,
                                                 0,
                                                 placesOf(net.pre[std::size_t(t)]),
                                                 out,
                                                 {},
                                                 {}});
    }
    return yes(NetClass::FreeChoice);
}

// Extended free choice: an ordinary net where p1• ∩ p2• != ∅ implies
// p1• = p2• (Murata 1989; Desel & Esparza 1995 call this free choice).
// Asymmetric choice: ... implies p1• ⊆ p2• or p2• ⊆ p1• (Murata 1989).
ClassAnswer choice(const StructureNet& net, bool isOrdinary, NetClass c)
{
    if (!isOrdinary)
        return no(c, notOrdinary());
    const bool extended = c == NetClass::ExtendedFreeChoice;
    for (int p = 0; p < net.places; ++p) {
        const Set& a = net.takers[std::size_t(p)];
        std::set<std::int32_t> sharing;
        for (std::int32_t t : a)
            for (const StructureArc& arc : net.pre[std::size_t(t)])
                if (arc.place > p)
                    sharing.insert(arc.place);
        for (std::int32_t q : sharing) {
            const Set& b = net.takers[std::size_t(q)];
            const bool fine = extended ? a == b : within(a, b) || within(b, a);
            if (!fine && overlap(a, b))
                return no(c, {ClassReasonKind::PostsetsOverlap, p, q, -1, 0, {}, a, b, {}});
        }
    }
    return yes(c);
}

} // namespace

std::vector<ClassAnswer> classifyArcs(const StructureNet& net)
{
    std::vector<ClassAnswer> classes;
    classes.push_back(ordinary(net));
    const bool isOrdinary = classes.back().holds == Verdict::Yes;
    classes.push_back(pure(net));
    classes.push_back(stateMachine(net, isOrdinary));
    classes.push_back(markedGraph(net, isOrdinary));
    classes.push_back(freeChoice(net, isOrdinary));
    classes.push_back(choice(net, isOrdinary, NetClass::ExtendedFreeChoice));
    classes.push_back(choice(net, isOrdinary, NetClass::AsymmetricChoice));
    return classes;
}

} // namespace petri::structure
