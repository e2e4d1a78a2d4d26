/*
 * Stores arc targets in chunks of 65536 and charges them to a memory budget before allocating. For
 * each marking makeRoom comes first, then add for its arcs, then endMarking. A refusal by makeRoom
 * leaves the store as it was; drop gives everything back. takeOffsets turns the counts per marking
 * into the offsets at which target() finds their arcs.
 */
#include "petri/core/reach/ArcStore.h"

#include "petri/core/reach/Components.h"

#include <algorithm>

namespace petri::reach {

// The counts per marking grow by doubling, and while they move both buffers
// are held.
bool ArcStore::makeRoom(std::size_t more, std::uint64_t markings)
{
    // Rounds up: 65536 arcs need one chunk, 65537 need two.
    const std::uint64_t chunks = (m_count + more + (1u << Shift) - 1) >> Shift;
    const bool grow = m_degree.size() == m_degree.capacity();
    const std::size_t capacity =
        grow ? std::max<std::size_t>(1024, m_degree.capacity() * 2) : m_degree.capacity();
    const std::uint64_t moving = grow ? m_degree.capacity() * 2 : 0;
    const std::uint64_t held =
        std::max<std::uint64_t>(chunks, m_chunks.size()) * ChunkBytes + capacity * 2;
    const std::uint64_t growth = held > m_held.bytes() ? held - m_held.bytes() : 0;
    // The components pass will need its own room too: it is kept free.
    if (!m_held.allows(growth + moving + componentsBytes(markings + more)))
        return false;
    m_held.hold(held + moving);
    if (grow)
        m_degree.reserve(capacity);
    while (m_chunks.size() < chunks)
        m_chunks.push_back(
            std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(1) << Shift));
    m_held.hold(held);
    return true;
}

void ArcStore::drop()
{
    m_keeping = false;
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_degree.clear();
    m_degree.shrink_to_fit();
    m_count = 0;
    m_held.hold(0);
}

std::vector<std::uint64_t> ArcStore::takeOffsets()
{
    // Counts 2, 0, 3 give offsets 0, 2, 2, 5; a marking without arcs starts and ends at the same
    // place.
    std::vector<std::uint64_t> offsets(m_degree.size() + 1);
    for (std::size_t v = 0; v < m_degree.size(); ++v)
        offsets[v + 1] = offsets[v] + m_degree[v];
    m_degree.clear();
    m_degree.shrink_to_fit();
    m_held.hold(heldBytes());
    return offsets;
}

} // namespace petri::reach
