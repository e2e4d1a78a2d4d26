// The structure analyses read the net only through StructureNet; this file is
// the one that knows where it comes from.

#include "petri/core/structure/Structure.h"

#include <algorithm>

namespace petri {

namespace {

// Binary search, so the list must ascend by place with at most one entry per place. Returns 0 when
// no arc exists; stored weights are positive, so 0 cannot be confused with a real arc.
std::int64_t weightAt(const std::vector<StructureArc>& arcs, int place)
{
    const auto it = std::lower_bound(arcs.begin(), arcs.end(), place,
                                     [](const StructureArc& a, int p) { return a.place < p; });
    return it != arcs.end() && it->place == place ? it->weight : 0;
}

} // namespace

std::int64_t StructureNet::preWeight(int place, int transition) const
{
    return weightAt(pre[std::size_t(transition)], place);
}

std::int64_t StructureNet::postWeight(int place, int transition) const
{
    return weightAt(post[std::size_t(transition)], place);
}

std::vector<StructureArc> StructureNet::changes(int transition) const
{
    // Both lists ascend by place: one merge.
    const std::vector<StructureArc>& takes = pre[std::size_t(transition)];
    const std::vector<StructureArc>& puts = post[std::size_t(transition)];
    std::vector<StructureArc> c;
    std::size_t i = 0, j = 0;
    while (i < takes.size() || j < puts.size()) {
        StructureArc entry;
        // With takes P1:2, P3:1 and puts P1:2, P4:1, the first step meets P1 in both lists and
        // gives 2 - 2 = 0, which is dropped; then P3 gives -1 and P4 gives +1. A list that has run
        // out counts as having the larger place, so the other one drains.
        if (j == puts.size() || (i < takes.size() && takes[i].place < puts[j].place)) {
            entry = {takes[i].place, -takes[i].weight};
            ++i;
        } else if (i == takes.size() || puts[j].place < takes[i].place) {
            entry = puts[j++];
        } else {
            entry = {puts[j].place, puts[j].weight - takes[i].weight};
            ++i;
            ++j;
        }
        // A self-loop that returns as much as it takes changes nothing, so it leaves no entry here
        // although pre and post both keep it.
        if (entry.weight != 0)
            c.push_back(entry);
    }
    return c;
}

std::int64_t StructureNet::inhibitorThreshold(int place, int transition) const
{
    return weightAt(inhibitors[std::size_t(transition)], place);
}

bool StructureNet::hasInhibitors() const
{
    return std::any_of(inhibitors.begin(), inhibitors.end(),
                       [](const auto& arcs) { return !arcs.empty(); });
}

StructureNet fromAnalysisNet(const AnalysisNet& net)
{
    StructureNet s;
    // A negative count becomes an empty net, which keeps the casts to std::size_t below valid.
    s.places = std::max(net.places, 0);
    s.transitions = std::max(net.transitions, 0);
    const auto P = std::size_t(s.places), T = std::size_t(s.transitions);
    s.pre.resize(T);
    s.post.resize(T);
    s.inhibitors.resize(T);
    s.takers.resize(P);
    s.givers.resize(P);
    // Arcs keep the order arcsOf yields, and weightAt and changes rely on that order ascending by
    // place. Transitions are visited in ascending order, so takers and givers ascend too.
    for (int t = 0; t < s.transitions; ++t)
        for (const AnalysisNet::Arc& arc : net.arcsOf(std::size_t(t))) {
            const int p = arc.place;
            // An entry b < 0 holds b <= tokens < -b; for the counts a net
            // reaches from a start of non-negative counts that is tokens < -b.
            const std::int64_t b = arc.in, h = arc.inhibitor, c = arc.out;
            if (b > 0) {
                s.pre[std::size_t(t)].push_back({p, b});
                s.takers[std::size_t(p)].push_back(t);
            }
            // Thresholds are stored positive: h = -3 becomes 3, meaning the transition needs fewer
            // than 3 tokens there.
            if (h < 0)
                s.inhibitors[std::size_t(t)].push_back({p, -h});
            if (c > 0) {
                s.post[std::size_t(t)].push_back({p, c});
                s.givers[std::size_t(p)].push_back(t);
            }
        }
    return s;
}

} // namespace petri
