#pragma once
// Random play: an open transition chosen at random, fired, again and again.
// Data flow: a seed makes a SplitMix64 generator; uniformBelow maps its
// numbers onto 0..n-1 without bias (Lemire's multiply-and-reject); randomStep
// takes the k-th open transition in transition order and fires it with the
// model's RunPer. Only integer arithmetic of fixed width is involved, so a
// seed gives the same play on every machine and with every library.

#include "petri/core/DmManager.h"

#include <cstdint>
#include <functional>

namespace petri {

class SplitMix64
{
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        m_state += 0x9E3779B97F4A7C15u;
        std::uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t m_state;
};

// A number from 0 to bound - 1, each equally likely; bound > 0.
std::uint32_t uniformBelow(SplitMix64& random, std::uint32_t bound);

// Fires one open transition chosen at random and gives it, or -1 (nothing
// fired, nothing drawn) when none is open.
int randomStep(DmManager& net, SplitMix64& random);

struct RandomRun
{
    std::int64_t fired = 0;
    bool deadlock = false; // it ended because no transition was open
};

// Up to `limit` random steps. keepGoing(fired) is asked every `askEvery`
// steps (progress, Escape); false ends the run there.
RandomRun randomRun(DmManager& net, SplitMix64& random, std::int64_t limit,
                    const std::function<bool(std::int64_t fired)>& keepGoing = {},
                    std::int64_t askEvery = 1024);

} // namespace petri
