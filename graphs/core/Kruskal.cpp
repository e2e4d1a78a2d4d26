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
        : vertexCount_(vertexCount), degree_(vertexCount, 0), neighbours_(vertexCount * vertexCount)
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
        --degree_[static_cast<std::size_t>(c)];
        if (r != c)
            --degree_[static_cast<std::size_t>(r)];
    }

    const std::int32_t* begin(std::int32_t v) const
    {
        return neighbours_.data() + static_cast<std::size_t>(v) * vertexCount_;
    }
    const std::int32_t* end(std::int32_t v) const
    {
        return begin(v) + degree_[static_cast<std::size_t>(v)];
    }

private:
    // A vertex has at most vertexCount neighbours, itself included, so its row
    // never overflows.
    void push(std::int32_t v, std::int32_t u)
    {
        const auto row = static_cast<std::size_t>(v);
        neighbours_[row * vertexCount_ + degree_[row]++] = u;
    }

    std::size_t vertexCount_;
    std::vector<std::size_t> degree_;
    std::vector<std::int32_t> neighbours_;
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
        : graph_(graph), vertexCount_(static_cast<std::size_t>(graph.VertexCount)),
          marked_(vertexCount_)
    {}

    void build()
    {
        const std::vector<std::int32_t>& dist = graph_.Dist;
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
            if (links_ + 1 == vertexCount_) {
                // One tree holds every vertex: any edge between two vertices
                // closes a cycle, and so does a loop once the tree holds one.
                if (!loopKept_)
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
        return {edgeText_, "Минимальн путь покрытия -" + platform::intText(TreeWeight_)};
    }

private:
    void tryCandidate(std::size_t k)
    {
        const auto c = static_cast<std::int32_t>(k % vertexCount_);
        const auto r = static_cast<std::int32_t>(k / vertexCount_);
        std::int32_t* const* state = graph_.EdgeStateRows.data();
        if (state[r][c] == 1)
            return;
        state[r][c] = state[c][r] = 2;
        marked_.mark(r, c);
        Walk walk{marked_, c, false};
        if (HasCycle(walk, c, c)) {
            state[r][c] = state[c][r] = 0;
            marked_.unmarkLatest(r, c);
            return;
        }
        state[r][c] = state[c][r] = 1;
        edgeText_ += " (" + platform::intText(c + 1) + "," + platform::intText(r + 1) + ")";
        TreeWeight_ = platform::wrapAdd(TreeWeight_, graph_.Dist[k]);
        if (r == c)
            loopKept_ = true;
        else
            ++links_;
    }

    // A loop is refused only by a tree that already holds one, so while no
    // loop is kept none has been taken yet, and the first one in order is kept.
    void tryFirstLoop(std::int32_t smallest)
    {
        std::uint64_t first = UINT64_MAX;
        for (std::size_t i = 0; i < vertexCount_; ++i) {
            const std::size_t k = i * vertexCount_ + i;
            if (graph_.Dist[k] != smallest)
                first = std::min(first, candidateKey(graph_.Dist[k], k));
        }
        if (first != UINT64_MAX)
            tryCandidate(static_cast<std::size_t>(first & 0xFFFFFFFFu));
    }

    TDimmGraph& graph_;
    std::size_t vertexCount_;
    MarkedEdges marked_;
    std::string edgeText_;
    std::int32_t TreeWeight_ = 0;
    std::size_t links_ = 0; // kept edges between two different vertices
    bool loopKept_ = false;
};

} // namespace

std::vector<std::string> SpanningTreeLines(TDimmGraph& graph)
{
    SpanningTree tree(graph);
    tree.build();
    return tree.lines();
}

} // namespace graphs
