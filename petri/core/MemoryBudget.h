#pragma once
// The memory an analysis may hold, shared by its passes: each asks before it
// allocates and says what it gave back, so the limit is one sum over
// everything the analysis holds at once.

#include <algorithm>
#include <cstdint>

namespace petri {

class MemoryBudget
{
public:
    explicit MemoryBudget(std::uint64_t limit) : m_limit(limit) {}

    bool allows(std::uint64_t more) const { return more <= m_limit && m_held <= m_limit - more; }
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

// What one owner holds of a budget, given back when it goes.
class MemoryCharge
{
public:
    explicit MemoryCharge(MemoryBudget& budget) : m_budget(budget) {}
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;
    ~MemoryCharge() { m_budget.give(m_bytes); }

    // Holds `bytes` from now on; false, and nothing changed, when growing to
    // it would pass the limit.
    bool hold(std::uint64_t bytes)
    {
        if (bytes > m_bytes && !m_budget.allows(bytes - m_bytes))
            return false;
        if (bytes > m_bytes)
            m_budget.take(bytes - m_bytes);
        else
            m_budget.give(m_bytes - bytes);
        m_bytes = bytes;
        return true;
    }
    std::uint64_t bytes() const { return m_bytes; }
    // Whether the budget has `more` bytes free beside what it holds now.
    bool allows(std::uint64_t more) const { return m_budget.allows(more); }

private:
    MemoryBudget& m_budget;
    std::uint64_t m_bytes = 0;
};

} // namespace petri
