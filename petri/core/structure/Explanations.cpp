// Structure read against behaviour. The facts used, and why they hold with
// inhibitor arcs too (those only ever close a transition, never open one):
// - a siphon without tokens stays so: every transition that could put tokens
//   into it must first take some from it;
// - a trap with tokens keeps some, as long as no count is negative: every
//   transition that takes from it puts back into it;
// - y·M never grows when y·C <= 0, whatever fires.
// The theorems on liveness and deadlocks (Commoner's; the siphon-trap
// property of ordinary nets) are about nets without inhibitor arcs and are
// only claimed for those.

#include "petri/core/structure/StructureParts.h"

#include <algorithm>

namespace petri::structure {

namespace {

bool takesFrom(const StructureNet& net, std::int32_t t, const std::vector<std::int32_t>& places)
{
    for (const StructureArc& a : net.pre[std::size_t(t)])
        if (std::binary_search(places.begin(), places.end(), a.place))
            return true;
    return false;
}

bool empty(const std::vector<std::int32_t>& places, const std::vector<std::int32_t>& marking)
{
    return !marks(places, marking);
}

bool anyTaker(const StructureNet& net, const std::vector<std::int32_t>& places)
{
    return std::any_of(places.begin(), places.end(),
                       [&](std::int32_t p) { return !net.takers[std::size_t(p)].empty(); });
}

std::vector<char> unmarked(const StructureNet& net, const std::vector<std::int32_t>& marking)
{
    std::vector<char> zero(std::size_t(net.places), 0);
    for (std::size_t p = 0; p < zero.size(); ++p)
        zero[p] = p >= marking.size() || marking[p] <= 0;
    return zero;
}

} // namespace

SiphonTrapReport judgeSiphonTrap(const StructureReport& report)
{
    SiphonTrapReport s;
    const StructureNet& net = report.net;
    // A siphon no transition takes from is a set of isolated places: it
    // closes nothing, so the theorems leave it out.
    for (std::size_t i = 0; i < report.siphons.sets.size(); ++i) {
        const PlaceSet& siphon = report.siphons.sets[i];
        if (siphon.markedTrap.empty() && anyTaker(net, siphon.places)) {
            s.status = SiphonTrapStatus::Fails;
            s.failing = std::int32_t(i);
            break;
        }
    }
    if (s.status != SiphonTrapStatus::Fails && report.siphons.complete())
        s.status = SiphonTrapStatus::Holds;

    const bool negative =
        std::any_of(report.start.begin(), report.start.end(), [](std::int32_t m) { return m < 0; });
    auto block = [&](bool needOrdinary) {
        if (net.transitions == 0)
            return ClaimBlock::NoTransitions;
        if (net.hasInhibitors())
            return ClaimBlock::Inhibitors;
        if (negative)
            return ClaimBlock::NegativeStart;
        if (needOrdinary && report.answer(NetClass::Ordinary).holds != Verdict::Yes)
            return ClaimBlock::NotOrdinary;
        return ClaimBlock::None;
    };
    if (s.status == SiphonTrapStatus::Undecided)
        return s;

    // Commoner's theorem (Desel & Esparza 1995, Thm. 4.21, for what Murata
    // calls extended free choice): live exactly when every siphon holds a
    // trap marked at the start. For asymmetric choice that is still enough
    // (Murata 1989), but not needed.
    s.livenessBlock = block(false);
    if (s.livenessBlock == ClaimBlock::None) {
        const bool extended = report.answer(NetClass::ExtendedFreeChoice).holds == Verdict::Yes;
        const bool asymmetric = report.answer(NetClass::AsymmetricChoice).holds == Verdict::Yes;
        if (extended)
            s.liveness = s.status == SiphonTrapStatus::Holds ? LivenessClaim::LiveByCommoner
                                                             : LivenessClaim::NotLiveByCommoner;
        else if (asymmetric && s.status == SiphonTrapStatus::Holds)
            s.liveness = LivenessClaim::LiveAsymmetric;
        else
            s.livenessBlock = ClaimBlock::NotFreeChoice;
    }
    // In a dead marking of an ordinary net every transition has an empty
    // input place; those places form a siphon, and a marked trap in it
    // could not be empty.
    if (s.status == SiphonTrapStatus::Holds) {
        s.deadlockBlock = block(true);
        s.deadlockFree = s.deadlockBlock == ClaimBlock::None;
    }
    return s;
}

DeadlockExplanation explainDeadlock(const StructureReport& report,
                                    const std::vector<std::int32_t>& marking)
{
    const StructureNet& net = report.net;
    DeadlockExplanation d;
    d.marking = marking;
    for (std::size_t i = 0; i < report.siphons.sets.size(); ++i)
        if (empty(report.siphons.sets[i].places, marking))
            d.emptySiphons.push_back(std::int32_t(i));
    d.largestEmpty = largestSetIn(net, SetKind::Siphon, unmarked(net, marking));
    for (int t = 0; t < net.transitions; ++t) {
        if (takesFrom(net, t, d.largestEmpty)) {
            d.siphonBlocked.push_back(t);
            continue;
        }
        // The first arc, by place, that keeps t closed here.
        const auto& pre = net.pre[std::size_t(t)];
        const auto& inhibitors = net.inhibitors[std::size_t(t)];
        auto i = pre.begin();
        auto j = inhibitors.begin();
        while (i != pre.end() || j != inhibitors.end()) {
            const bool ordinary = j == inhibitors.end() || (i != pre.end() && i->place < j->place);
            const StructureArc& a = ordinary ? *i++ : *j++;
            const std::int64_t tokens =
                std::size_t(a.place) < marking.size() ? marking[std::size_t(a.place)] : 0;
            if (ordinary ? tokens < a.weight : tokens >= a.weight || tokens < -a.weight) {
                d.otherwise.push_back({t, a.place, tokens, a.weight, !ordinary});
                break;
            }
        }
    }
    return d;
}

DeadTransitionExplanation explainDead(const StructureReport& report, std::int32_t transition)
{
    const StructureNet& net = report.net;
    DeadTransitionExplanation e;
    e.transition = transition;
    for (const PlaceSet& s : report.siphons.sets)
        if (empty(s.places, report.start) && takesFrom(net, transition, s.places)) {
            e.kind = DeadReasonKind::EmptySiphon;
            e.siphon = s.places;
            return e;
        }
    if (!report.siphons.complete()) {
        const auto largest = largestSetIn(net, SetKind::Siphon, unmarked(net, report.start));
        if (takesFrom(net, transition, largest)) {
            e.kind = DeadReasonKind::EmptySiphon;
            e.siphon = largest;
            return e;
        }
    }
    if (std::size_t(transition) < report.opens.size()) {
        const StateEquationAnswer& a = report.opens[std::size_t(transition)];
        if (a.allows == Verdict::No && a.integerGap) {
            e.kind = DeadReasonKind::IntegerGap;
        } else if (a.allows == Verdict::No) {
            bool invariant = true;
            for (int t = 0; t < net.transitions && invariant; ++t) {
                Wide sum = 0;
                for (const StructureArc& arc : net.pre[std::size_t(t)])
                    sum -= Wide(a.y[std::size_t(arc.place)]) * arc.weight;
                for (const StructureArc& arc : net.post[std::size_t(t)])
                    sum += Wide(a.y[std::size_t(arc.place)]) * arc.weight;
                invariant = sum == 0;
            }
            e.kind = invariant ? DeadReasonKind::Invariant : DeadReasonKind::NonIncreasing;
            e.y = a.y;
            e.yStart = a.yStart;
            e.yNeeded = a.yNeeded;
        }
    }
    return e;
}

} // namespace petri::structure
