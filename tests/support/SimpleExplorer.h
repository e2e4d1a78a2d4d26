/*
 * Walks the markings of a net in exploreSimply, then works out in judge what depends on paths
 * between them. SimpleGraph carries the results: the first function fills the sets, counters and
 * extremes, while the second reads only the markings back and fires the transitions again to
 * rebuild the arcs by index. judge needs the same description and start, and a graph with neither
 * capped nor overflow set, because it looks up successors without checking that they are in the
 * set.
 */
#pragma once
// A second explorer, written the slow and obvious way, as an oracle for the
// packed breadth-first one: depth first, every marking a std::vector in a
// std::set, the panel's own model (DmManager::IsOpen, RunPer) as the firing
// rule, and liveness, reversibility and home markings straight from their
// definitions (what is reachable from every marking). Small nets only.

#include "petri/core/DmManager.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace testing_support {

struct SimpleGraph
{
    using Marking = std::vector<std::int32_t>;
    // The marking that breaks the limit is already inserted when this is set, so with a cap of 100
    // the set then holds 101.
    bool capped = false;   // more markings than asked for
    bool overflow = false; // some firing would pass 2^31 - 1
    std::set<Marking> markings;
    std::set<Marking> deadlocks;
    // One for each transition open in an expanded marking, so self-loops and two transitions
    // leading to the same marking all count.
    std::uint64_t arcs = 0;
    // Extremes taken place by place, not markings of the net: one token moving between two places
    // gives lowest (0,0) and highest (1,1).
    Marking lowest, highest;
    std::vector<char> enabledSomewhere;
    // Filled by judge() for graphs of a few hundred markings.
    std::vector<char> live;
    bool reversible = false;
    std::uint64_t homeMarkings = 0;
    std::map<Marking, std::uint64_t> distance; // shortest number of firings from the start
    Marking homeExample; // the nearest home marking to the start, then the least
};

inline SimpleGraph exploreSimply(const petri::NetDescription& description,
                                 const std::vector<std::int32_t>& start, std::size_t cap)
{
    SimpleGraph g;
    petri::DmManager net(description);
    const auto P = std::size_t(net.PosCount), T = std::size_t(net.PerCount);
    auto load = [&](const SimpleGraph::Marking& m) {
        for (std::size_t p = 0; p < P; ++p)
            net.Poses[p].Tokens = m[p];
    };
    auto read = [&] {
        SimpleGraph::Marking m(P);
        for (std::size_t p = 0; p < P; ++p)
            m[p] = net.Poses[p].Tokens;
        return m;
    };
    g.enabledSomewhere.assign(T, 0);
    g.lowest = g.highest = start;
    std::vector<SimpleGraph::Marking> stack{start};
    g.markings.insert(start);
    while (!stack.empty()) {
        const SimpleGraph::Marking m = stack.back();
        stack.pop_back();
        bool any = false;
        for (std::size_t t = 0; t < T; ++t) {
            // RunPer leaves the tokens of the previous firing in the shared net, so m has to be
            // put back before each transition is tried.
            load(m);
            if (!net.IsOpen(int(t)))
                continue;
            any = true;
            g.enabledSomewhere[t] = 1;
            ++g.arcs;
            // Checked in 64 bits before RunPer stores 32-bit counts. Negative entries count as
            // zero here. A place at 2147483647 that loses 1 and gains 1 passes; one that only
            // gains 1 sets overflow and ends the walk with a partial graph.
            for (std::size_t p = 0; p < P; ++p) {
                const std::int64_t b = net.InArcs[t * P + p], c = net.OutArcs[t * P + p];
                if (std::int64_t(m[p]) - std::max<std::int64_t>(b, 0) +
                        std::max<std::int64_t>(c, 0) >
                    std::numeric_limits<std::int32_t>::max())
                    g.overflow = true;
            }
            if (g.overflow)
                return g;
            net.RunPer(int(t));
            const SimpleGraph::Marking next = read();
            // Markings are recorded when found, not when expanded, so each goes on the stack at
            // most once and cycles end.
            if (g.markings.insert(next).second) {
                if (g.markings.size() > cap) {
                    g.capped = true;
                    return g;
                }
                for (std::size_t p = 0; p < P; ++p) {
                    g.lowest[p] = std::min(g.lowest[p], next[p]);
                    g.highest[p] = std::max(g.highest[p], next[p]);
                }
                stack.push_back(next);
            }
        }
        if (!any)
            g.deadlocks.insert(m);
    }
    return g;
}

// Liveness, reversibility, home markings and distances by their definitions.
inline void judge(const petri::NetDescription& description, const std::vector<std::int32_t>& start,
                  SimpleGraph& g)
{
    petri::DmManager net(description);
    const auto P = std::size_t(net.PosCount), T = std::size_t(net.PerCount);
    const std::vector<SimpleGraph::Marking> all(g.markings.begin(), g.markings.end());
    const std::size_t n = all.size();
    // The vector copied from the set is sorted, which the binary search relies on. A marking
    // outside it would get the index of a neighbour, or n.
    auto indexOf = [&](const SimpleGraph::Marking& m) {
        return std::size_t(std::lower_bound(all.begin(), all.end(), m) - all.begin());
    };
    std::vector<std::vector<std::size_t>> next(n);
    std::vector<std::vector<char>> opens(n, std::vector<char>(T, 0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t t = 0; t < T; ++t) {
            for (std::size_t p = 0; p < P; ++p)
                net.Poses[p].Tokens = all[i][p];
            if (!net.IsOpen(int(t)))
                continue;
            opens[i][t] = 1;
            net.RunPer(int(t));
            SimpleGraph::Marking m(P);
            for (std::size_t p = 0; p < P; ++p)
                m[p] = net.Poses[p].Tokens;
            next[i].push_back(indexOf(m));
        }
    // A marking counts as reachable from itself through the empty firing sequence. Repeated
    // entries in next do no harm, since seen filters them.
    auto reach = [&](std::size_t from) {
        std::vector<char> seen(n, 0);
        std::vector<std::size_t> todo{from};
        seen[from] = 1;
        while (!todo.empty()) {
            const std::size_t v = todo.back();
            todo.pop_back();
            for (std::size_t w : next[v])
                if (!seen[w]) {
                    seen[w] = 1;
                    todo.push_back(w);
                }
        }
        return seen;
    };
    std::vector<std::vector<char>> reachable(n);
    for (std::size_t i = 0; i < n; ++i)
        reachable[i] = reach(i);
    const std::size_t s = indexOf(start);
    g.live.assign(T, 1);
    g.reversible = true;
    g.homeMarkings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        g.reversible = g.reversible && reachable[i][s];
        for (std::size_t t = 0; t < T; ++t) {
            // One marking from which t can no longer be opened makes t not live for good. A
            // deadlock reaches only itself, so it clears every transition.
            bool again = false;
            for (std::size_t j = 0; j < n && !again; ++j)
                again = reachable[i][j] && opens[j][t];
            g.live[t] = char(g.live[t] && again);
        }
    }
    // Home means reachable from every marking. If the graph is reversible this counts all n, as
    // each marking leads back to the start and the start leads to the rest.
    for (std::size_t j = 0; j < n; ++j) {
        bool home = true;
        for (std::size_t i = 0; i < n && home; ++i)
            home = reachable[i][j] != 0;
        g.homeMarkings += home;
    }
    std::deque<std::size_t> queue{s};
    // The largest value marks a node not yet visited. The queue is first in, first out, so the
    // first distance given to a node is its shortest.
    std::vector<std::uint64_t> d(n, std::numeric_limits<std::uint64_t>::max());
    d[s] = 0;
    while (!queue.empty()) {
        const std::size_t v = queue.front();
        queue.pop_front();
        for (std::size_t w : next[v])
            if (d[w] == std::numeric_limits<std::uint64_t>::max()) {
                d[w] = d[v] + 1;
                queue.push_back(w);
            }
    }
    for (std::size_t i = 0; i < n; ++i)
        g.distance[all[i]] = d[i];
    // all is in the markings' order, so the first of the nearest is the least.
    std::size_t example = n;
    for (std::size_t j = 0; j < n; ++j) {
        bool home = true;
        for (std::size_t i = 0; i < n && home; ++i)
            home = reachable[i][j] != 0;
        // The strict comparison keeps the earlier index on a tie. With two different deadlocks no
        // marking is home, example stays n and homeExample becomes empty.
        if (home && (example == n || d[j] < d[example]))
            example = j;
    }
    g.homeExample = example == n ? SimpleGraph::Marking{} : all[example];
}

} // namespace testing_support
