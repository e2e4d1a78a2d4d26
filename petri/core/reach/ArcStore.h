#pragma once
// The arcs of an exploration, kept for the components pass while memory
// allows: each marking's successors by id, in the order they were explored,
// and how many each marking has. Without them the components pass fires
// every marking again and looks its successors up. What they hold is
// counted in the exploration's budget.

#include "petri/core/MemoryBudget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace petri::reach {

class ArcStore
{
public:
    // keep false: nothing is ever kept.
    ArcStore(MemoryBudget& budget, bool keep) : m_held(budget), m_keeping(keep) {}

    bool keeping() const { return m_keeping; }
    // Makes room for one marking's `more` arcs, with room left for the
    // components pass over `markings` markings; false when there is none.
    bool makeRoom(std::size_t more, std::uint64_t markings);
    // Only after makeRoom for the marking's arcs.
    void add(std::uint32_t target)
    {
        m_chunks[m_count >> Shift][m_count & ((1u << Shift) - 1)] = target;
        ++m_count;
    }
    // The arcs added since the last call were one marking's.
    void endMarking(std::size_t arcs) { m_degree.push_back(std::uint16_t(arcs)); }
    // Gives up keeping them, for good.
    void drop();

    // Whether every one of `markings` markings has its arcs here.
    bool complete(std::uint64_t markings) const { return m_keeping && m_degree.size() == markings; }
    std::uint32_t target(std::uint64_t arc) const
    {
        return m_chunks[arc >> Shift][arc & ((1u << Shift) - 1)];
    }
    // Where each marking's arcs start, and one past the last; the counts per
    // marking are freed. The offsets are the caller's to count.
    std::vector<std::uint64_t> takeOffsets();

    // The most transitions a marking's count of arcs can be kept for.
    static constexpr std::size_t MostTransitions = 0xFFFF;

private:
    static constexpr unsigned Shift = 16;
    static constexpr std::uint64_t ChunkBytes = std::uint64_t(4) << Shift;

    std::uint64_t heldBytes() const
    {
        return m_chunks.size() * ChunkBytes + m_degree.capacity() * 2;
    }

    MemoryCharge m_held;
    bool m_keeping;
    std::vector<std::unique_ptr<std::uint32_t[]>> m_chunks;
    std::vector<std::uint16_t> m_degree; // arcs per explored marking
    std::uint64_t m_count = 0;
};

} // namespace petri::reach
