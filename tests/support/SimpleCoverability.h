#pragma once
// A second Karp-Miller tree, written the plain textbook way, as an oracle for
// the one the analysis builds: every node kept unless it equals a node found
// before, each new node compared once with each of its ancestors, counts in
// 64 bits with omega as the largest of them, the firing rule read straight off the matrices.
// Nets without inhibitor arcs, small trees only.

#include "petri/core/DescriptionReader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace testing_support {

struct SimpleCover
{
    bool capped = false;            // more nodes than asked for
    std::vector<char> omega;        // per place: omega in some node
    std::vector<std::int64_t> most; // per place: the largest finite count in a node
};

inline SimpleCover coverSimply(const petri::NetDescription& d, std::size_t cap)
{
    constexpr std::int64_t W = std::numeric_limits<std::int64_t>::max(); // omega
    const auto P = std::size_t(d.PosCount), T = std::size_t(d.PerCount);
    using Node = std::vector<std::int64_t>;
    std::vector<Node> nodes{Node(d.Marks.begin(), d.Marks.begin() + std::ptrdiff_t(P))};
    std::vector<std::size_t> parent{std::size_t(-1)};
    std::set<Node> seen{nodes[0]};
    SimpleCover c;
    c.omega.assign(P, 0);
    c.most = nodes[0];
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t t = 0; t < T; ++t) {
            const Node m = nodes[i];
            bool open = true;
            for (std::size_t p = 0; p < P; ++p) {
                const std::int64_t b = d.InArcs[t * P + p];
                if (b > 0 && m[p] != W && m[p] < b)
                    open = false;
            }
            if (!open)
                continue;
            Node next = m;
            for (std::size_t p = 0; p < P; ++p)
                if (next[p] != W)
                    next[p] += std::max<std::int64_t>(d.OutArcs[t * P + p], 0) -
                               std::max<std::int64_t>(d.InArcs[t * P + p], 0);
            for (std::size_t a = i; a != std::size_t(-1); a = parent[a]) {
                const Node& old = nodes[a];
                bool covers = true, more = false;
                for (std::size_t p = 0; p < P; ++p) {
                    const bool ge = next[p] == W || (old[p] != W && next[p] >= old[p]);
                    covers = covers && ge;
                    more = more || (next[p] != old[p]);
                }
                if (covers && more)
                    for (std::size_t p = 0; p < P; ++p)
                        if (next[p] != W && old[p] != W && next[p] > old[p])
                            next[p] = W;
            }
            if (!seen.insert(next).second)
                continue;
            if (nodes.size() >= cap) {
                c.capped = true;
                return c;
            }
            nodes.push_back(next);
            parent.push_back(i);
            for (std::size_t p = 0; p < P; ++p) {
                if (next[p] == W)
                    c.omega[p] = 1;
                else
                    c.most[p] = std::max(c.most[p], next[p]);
            }
        }
    }
    return c;
}

} // namespace testing_support
