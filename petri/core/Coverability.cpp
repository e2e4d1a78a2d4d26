// The Karp-Miller coverability tree: a count that has grown over an ancestor
// that it covers can grow without end, and becomes omega. Sound only because
// more tokens never close an ordinary arc; an inhibitor arc breaks that, so
// nets with one are left to the bounded exploration.
//
// A successor that one of its ancestors covers adds nothing: whatever it
// leads to, the ancestor leads to as much or more, and the ancestor is in the
// tree already. So it is not kept, and a chain of firings that only takes
// (a drain) ends at its first step instead of being walked node by node.
// Counts are fired exact in 64 bits and judged after the acceleration: a
// count that passes 2^31 - 1 on its way to omega is omega, not an overflow.

#include "petri/core/CompiledNet.h"
#include "petri/core/MemoryBudget.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/reach/Record.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>

namespace petri {

namespace {

constexpr std::int64_t Omega = CompiledNet::Omega;
constexpr std::uint32_t None = 0xFFFFFFFFu;

// The nodes, breadth first (so that the ancestor paths every new node is
// compared along stay short), and a table of their ids to find equal ones.
class Tree
{
public:
    Tree(std::size_t places, MemoryBudget& budget) : m_places(places), m_held(budget) {}

    std::size_t size() const { return m_parent.size(); }
    const std::int64_t* node(std::uint64_t id) const { return m_counts.data() + id * m_places; }
    std::uint32_t parent(std::uint64_t id) const { return m_parent[id]; }

    bool contains(const std::int64_t* counts) const
    {
        if (m_table.empty())
            return false;
        const std::uint64_t mask = m_table.size() - 1;
        for (std::uint64_t slot = hash(counts) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t id = m_table[slot];
            if (id == None)
                return false;
            if (std::equal(counts, counts + m_places, node(id)))
                return true;
        }
    }

    // False when the memory limit forbids it.
    bool add(const std::int64_t* counts, std::uint32_t parent)
    {
        if (size() == m_parent.capacity() && !grow())
            return false;
        const auto id = std::uint32_t(size());
        m_counts.insert(m_counts.end(), counts, counts + m_places);
        m_parent.push_back(parent);
        place(id);
        return true;
    }

private:
    std::uint64_t hash(const std::int64_t* counts) const
    {
        return reach::hashRecord(reinterpret_cast<const std::uint8_t*>(counts), m_places * 8);
    }

    void place(std::uint32_t id)
    {
        const std::uint64_t mask = m_table.size() - 1;
        std::uint64_t slot = hash(node(id)) & mask;
        while (m_table[slot] != None)
            slot = (slot + 1) & mask;
        m_table[slot] = id;
    }

    // Doubles the room for nodes and the table; the old buffers are held
    // while they move.
    bool grow()
    {
        const std::size_t nodes = std::max<std::size_t>(1024, m_parent.capacity() * 2);
        const std::uint64_t now = m_held.bytes(), after = bytesFor(nodes);
        if (!m_held.hold(now + after))
            return false;
        m_counts.reserve(nodes * m_places);
        m_parent.reserve(nodes);
        m_table.assign(nodes * 2, None);
        for (std::uint32_t id = 0; id < size(); ++id)
            place(id);
        m_held.hold(after);
        return true;
    }

    std::uint64_t bytesFor(std::size_t nodes) const
    {
        return nodes * (m_places * 8 + 4) + nodes * 2 * 4;
    }

    std::size_t m_places;
    MemoryCharge m_held;
    std::vector<std::int64_t> m_counts; // m_places per node
    std::vector<std::uint32_t> m_parent;
    std::vector<std::uint32_t> m_table; // ids, twice as many slots as nodes
};

// Compares a new node with an old one, omega above every count.
struct Comparison
{
    bool above = true, below = true; // next >= old, next <= old everywhere
};

Comparison compare(const std::int64_t* next, const std::int64_t* old, std::size_t places)
{
    Comparison c;
    for (std::size_t p = 0; p < places && (c.above || c.below); ++p) {
        c.above = c.above && next[p] >= old[p];
        c.below = c.below && next[p] <= old[p];
    }
    return c;
}

void buildTree(const CompiledNet& net, const std::vector<std::int64_t>& root,
               const AnalysisOptions& options, Tree& tree, CoverabilityReport& report)
{
    const std::size_t P = net.places(), T = net.transitions();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(options.coverabilityMilliseconds);
    auto stop = [&report](StopReason why) {
        report.complete = false;
        report.stop = why;
    };
    if (!tree.add(root.data(), None)) {
        stop(StopReason::MemoryLimit);
        return;
    }
    std::vector<std::int64_t> next(P);
    std::size_t omegas = 0;
    for (std::uint64_t id = 0; id < tree.size(); ++id) {
        if ((id & 0x3F) == 0) {
            if (options.cancel && options.cancel->load()) {
                stop(StopReason::Cancelled);
                return;
            }
            if (Clock::now() >= deadline) {
                stop(StopReason::TimeLimit);
                return;
            }
            if ((id & 0xFFF) == 0 && options.progress)
                options.progress({id, tree.size(), 0, AnalysisPhase::Coverability});
        }
        for (std::size_t t = 0; t < T; ++t) {
            const std::int64_t* m = tree.node(id);
            if (!net.isOpenWithOmega(t, m))
                continue;
            std::copy_n(m, P, next.begin());
            net.fireWithOmega(t, next.data());
            // Covered by an ancestor: nothing new below it. Else accelerate
            // against every ancestor it strictly covers, until stable.
            bool covered = false;
            for (bool changed = true, first = true; changed && !covered; first = false) {
                changed = false;
                for (std::uint64_t a = id; a != None && !covered; a = tree.parent(a)) {
                    const std::int64_t* old = tree.node(a);
                    const Comparison c = compare(next.data(), old, P);
                    if (c.below) {
                        covered = first;
                        continue;
                    }
                    if (!c.above)
                        continue;
                    for (std::size_t p = 0; p < P; ++p)
                        if (next[p] != Omega && next[p] > old[p]) {
                            next[p] = Omega;
                            changed = true;
                        }
                }
            }
            if (covered || tree.contains(next.data()))
                continue;
            for (std::size_t p = 0; p < P; ++p)
                if (next[p] != Omega && next[p] > std::numeric_limits<std::int32_t>::max()) {
                    stop(StopReason::TokenOverflow);
                    return;
                }
            if (tree.size() >= options.coverabilityNodeLimit) {
                stop(StopReason::StateLimit);
                return;
            }
            if (!tree.add(next.data(), std::uint32_t(id))) {
                stop(StopReason::MemoryLimit);
                return;
            }
            for (std::size_t p = 0; p < P; ++p) {
                if (next[p] != Omega)
                    report.bounds[p] = std::max(report.bounds[p], next[p]);
                else if (!report.unbounded[p]) {
                    report.unbounded[p] = 1;
                    ++omegas;
                }
            }
            // Every place unbounded: nothing the rest of the tree could add.
            if (omegas == P)
                return;
        }
    }
}

} // namespace

CoverabilityReport coverNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                            const AnalysisOptions& options, MemoryBudget* shared)
{
    CoverabilityReport report;
    report.ran = true;
    report.nodeLimit = options.coverabilityNodeLimit;
    report.milliseconds = options.coverabilityMilliseconds;
    report.memoryLimit = options.memoryLimit;
    report.inhibitors = net.hasInhibitors();
    if (report.inhibitors)
        return report;

    MemoryBudget own(options.memoryLimit);
    MemoryBudget& budget = shared ? *shared : own;
    const CompiledNet compiled(net);
    const std::size_t P = compiled.places();
    std::vector<std::int64_t> root(P, 0);
    for (std::size_t p = 0; p < P && p < start.size(); ++p)
        root[p] = start[p];
    report.unbounded.assign(P, 0);
    report.bounds = root;
    report.complete = true;
    Tree tree(P, budget);
    try {
        buildTree(compiled, root, options, tree, report);
    } catch (const std::bad_alloc&) {
        report.complete = false;
        report.stop = StopReason::MemoryLimit;
        report.memoryRefused = true;
    }
    report.nodes = tree.size();
    return report;
}

} // namespace petri
