#include "petri/core/reach/ArcStore.h"

#include "petri/core/reach/Components.h"

namespace petri::reach {

bool ArcStore::roomFor(std::size_t more, std::uint64_t markings) const
{
    std::uint64_t bytes = 0;
    if (((m_count + more) >> Shift) >= m_chunks.size())
        bytes += std::uint64_t(4) << Shift;
    if (m_degree.size() == m_degree.capacity())
        bytes += m_degree.capacity() * 2 * 2 + 64; // both buffers while it grows
    return m_budget.allows(bytes + componentsBytes(markings + more));
}

void ArcStore::addChunk()
{
    m_chunks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(1) << Shift));
}

void ArcStore::drop()
{
    m_keeping = false;
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_degree.clear();
    m_degree.shrink_to_fit();
    m_count = 0;
}

std::vector<std::uint64_t> ArcStore::takeOffsets()
{
    std::vector<std::uint64_t> offsets(m_degree.size() + 1);
    for (std::size_t v = 0; v < m_degree.size(); ++v)
        offsets[v + 1] = offsets[v] + m_degree[v];
    m_degree.clear();
    m_degree.shrink_to_fit();
    return offsets;
}

} // namespace petri::reach
