/*
 * Plays a net at random: each step lists the open transitions, draws one evenly and fires it,
 * until the limit, a deadlock or a refusal by the callback.
 */
#include "petri/core/RandomPlay.h"

#include <vector>

namespace petri {

std::uint32_t uniformBelow(SplitMix64& random, std::uint32_t bound)
{
    // The high half of a 32 x 32 bit product; draws that would make some
    // results more likely than others are rejected.
    std::uint64_t product = (random.next() >> 32) * std::uint64_t(bound);
    std::uint32_t low = std::uint32_t(product);
    if (low < bound) {
        // This is 2^32 mod bound, and it is below bound, so the division is skipped for most
        // draws. For bound 3 it is 1, and just low = 0 is drawn again.
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            product = (random.next() >> 32) * std::uint64_t(bound);
            low = std::uint32_t(product);
        }
    }
    return std::uint32_t(product >> 32);
}

int randomStep(DmManager& net, SplitMix64& random)
{
    std::vector<int> open;
    for (int t = 0; t < net.PerCount; ++t)
        if (net.IsOpen(t))
            open.push_back(t);
    if (open.empty())
        return -1;
    const int t = open[uniformBelow(random, std::uint32_t(open.size()))];
    net.RunPer(t);
    return t;
}

RandomRun randomRun(DmManager& net, SplitMix64& random, std::int64_t limit,
                    const std::function<bool(std::int64_t fired)>& keepGoing, std::int64_t askEvery)
{
    RandomRun run;
    while (run.fired < limit) {
        // With askEvery 1024 the question comes at 1024, 2048 and so on, not before the first
        // step. A refusal leaves deadlock false.
        if (keepGoing && askEvery > 0 && run.fired % askEvery == 0 && run.fired > 0 &&
            !keepGoing(run.fired))
            return run;
        if (randomStep(net, random) < 0) {
            run.deadlock = true;
            return run;
        }
        ++run.fired;
    }
    return run;
}

} // namespace petri
