#include "graphs/core/Kruskal.h"

#include "platform/core/IntText.h"
#include "platform/core/Wrap32.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace graphs {

namespace {

// The marked edges (state 1 or 2, loops included) as neighbour lists. The
// walk's answer does not depend on the order in which it visits neighbours, so
// it may follow these lists instead of scanning a whole row of EdgeState at
// every step.
class MarkedEdges
{
public:
    explicit MarkedEdges(std::size_t vertexCount)
        : m_vertexCount(vertexCount), m_degree(vertexCount, 0),
          m_neighbours(vertexCount * vertexCount)
    {}

    void mark(std::int32_t r, std::int32_t c)
    {
        push(c, r);
        if (r != c)
            push(r, c);
    }

    // Nothing is marked between a candidate's mark and its rejection, so its
    // entries are the last of both lists.
    void unmarkLatest(std::int32_t r, std::int32_t c)
    {
        --m_degree[static_cast<std::size_t>(c)];
        if (r != c)
            --m_degree[static_cast<std::size_t>(r)];
    }

    const std::int32_t* begin(std::int32_t v) const
    {
        return m_neighbours.data() + static_cast<std::size_t>(v) * m_vertexCount;
    }
    const std::int32_t* end(std::int32_t v) const
    {
        return begin(v) + m_degree[static_cast<std::size_t>(v)];
    }

private:
    // A vertex has at most vertexCount neighbours, itself included, so its row
    // never overflows.
    void push(std::int32_t v, std::int32_t u)
    {
        const auto row = static_cast<std::size_t>(v);
        m_neighbours[row * m_vertexCount + m_degree[row]++] = u;
    }

    std::size_t m_vertexCount;
    std::vector<std::size_t> m_degree;
    std::vector<std::int32_t> m_neighbours;
};

// What the cycle test shares with the candidate scan.
struct Walk
{
    const MarkedEdges& marked;
    std::int32_t WalkStart;
    bool WalkStarted;
};

// Depth-first over the marked edges, with no set of visited vertices and never
// straight back to prev; true when the walk comes back to WalkStart. It ends
// because the kept edges form a forest with at most one loop per tree.
bool HasCycle(Walk& walk, std::int32_t v, std::int32_t prev)
{
    if (v == walk.WalkStart && walk.WalkStarted)
        return true;
    walk.WalkStarted = true;
    for (const std::int32_t* u = walk.marked.begin(v); u != walk.marked.end(v); ++u)
        if (*u != prev && HasCycle(walk, *u, v))
            return true;
    return false;
}

// Orders cells by signed value, then by row-major index.
std::uint64_t candidateKey(std::int32_t value, std::size_t k)
{
    const std::uint64_t biased = static_cast<std::uint32_t>(value) ^ 0x80000000u;
    return biased << 32 | k;
}

class SpanningTree
{
public:
    explicit SpanningTree(TDimmGraph& graph)
        : m_graph(graph), m_vertexCount(static_cast<std::size_t>(graph.VertexCount)),
          m_marked(m_vertexCount)
    {}

    void build()
    {
        const std::vector<std::int32_t>& dist = m_graph.Dist;
        // The smallest value present stands for "no edge" and is never a weight.
        const std::int32_t smallest = *std::min_element(dist.begin(), dist.end());

        // A heap rather than a sort: once the tree spans every vertex the
        // candidates left are never ordered.
        std::vector<std::uint64_t> queue;
        queue.reserve(dist.size());
        for (std::size_t k = 0; k < dist.size(); ++k)
            if (dist[k] != smallest)
                queue.push_back(candidateKey(dist[k], k));
        std::make_heap(queue.begin(), queue.end(), std::greater<>());

        while (!queue.empty()) {
            if (m_links + 1 == m_vertexCount) {
                // One tree holds every vertex: any edge between two vertices
                // closes a cycle, and so does a loop once the tree holds one.
                if (!m_loopKept)
                    tryFirstLoop(smallest);
                return;
            }
            std::pop_heap(queue.begin(), queue.end(), std::greater<>());
            const std::uint64_t key = queue.back();
            queue.pop_back();
            tryCandidate(static_cast<std::size_t>(key & 0xFFFFFFFFu));
        }
    }

    std::vector<std::string> lines() const
    {
        return {m_edgeText, "Минимальн путь покрытия -" + platform::intText(TreeWeight)};
    }

private:
    void tryCandidate(std::size_t k)
    {
        const auto c = static_cast<std::int32_t>(k % m_vertexCount);
        const auto r = static_cast<std::int32_t>(k / m_vertexCount);
        std::int32_t* const* state = m_graph.EdgeStateRows.data();
        if (state[r][c] == 1)
            return;
        state[r][c] = state[c][r] = 2;
        m_marked.mark(r, c);
        Walk walk{m_marked, c, false};
        if (HasCycle(walk, c, c)) {
            state[r][c] = state[c][r] = 0;
            m_marked.unmarkLatest(r, c);
            return;
        }
        state[r][c] = state[c][r] = 1;
        m_edgeText += " (" + platform::intText(c + 1) + "," + platform::intText(r + 1) + ")";
        TreeWeight = platform::wrapAdd(TreeWeight, m_graph.Dist[k]);
        if (r == c)
            m_loopKept = true;
        else
            ++m_links;
    }

    // A loop is refused only by a tree that already holds one, so while no
    // loop is kept none has been taken yet, and the first one in order is kept.
    void tryFirstLoop(std::int32_t smallest)
    {
        std::uint64_t first = UINT64_MAX;
        for (std::size_t i = 0; i < m_vertexCount; ++i) {
            const std::size_t k = i * m_vertexCount + i;
            if (m_graph.Dist[k] != smallest)
                first = std::min(first, candidateKey(m_graph.Dist[k], k));
        }
        if (first != UINT64_MAX)
            tryCandidate(static_cast<std::size_t>(first & 0xFFFFFFFFu));
    }

    TDimmGraph& m_graph;
    std::size_t m_vertexCount;
    MarkedEdges m_marked;
    std::string m_edgeText;
    std::int32_t TreeWeight = 0;
    std::size_t m_links = 0; // kept edges between two different vertices
    bool m_loopKept = false;
};

} // namespace

std::vector<std::string> SpanningTreeLines(TDimmGraph& graph)
{
    SpanningTree tree(graph);
    tree.build();
    return tree.lines();
}

} // namespace graphs
