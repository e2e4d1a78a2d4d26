#pragma once
// The memory an analysis may hold, shared by its passes: each asks before it
// allocates and says what it gave back, so the limit is one sum.

#include <algorithm>
#include <cstdint>

namespace petri {

class MemoryBudget
{
public:
    explicit MemoryBudget(std::uint64_t limit) : m_limit(limit) {}

    bool allows(std::uint64_t more) const { return m_held + more <= m_limit; }
    void take(std::uint64_t bytes)
    {
        m_held += bytes;
        m_peak = std::max(m_peak, m_held);
    }
    void give(std::uint64_t bytes) { m_held -= std::min(bytes, m_held); }

    std::uint64_t limit() const { return m_limit; }
    std::uint64_t held() const { return m_held; }
    std::uint64_t peak() const { return m_peak; }

private:
    std::uint64_t m_limit, m_held = 0, m_peak = 0;
};

} // namespace petri
