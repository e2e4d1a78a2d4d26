#pragma once
// A small seeded random generator (splitmix64) for tests and benchmarks: the
// same numbers on every platform, unlike the standard distributions.

#include <cstdint>

namespace testing_support {

class SplitMix
{
public:
    explicit SplitMix(std::uint64_t seed) : m_state(seed) {}
    std::uint32_t next()
    {
        m_state += 0x9E3779B97F4A7C15u;
        std::uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
    }
    std::int32_t between(std::int32_t low, std::int32_t high) // both included
    {
        const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
        return static_cast<std::int32_t>(low + static_cast<std::int64_t>(next() % span));
    }
    bool percent(std::int32_t share) { return between(0, 99) < share; }

private:
    std::uint64_t m_state;
};

} // namespace testing_support
