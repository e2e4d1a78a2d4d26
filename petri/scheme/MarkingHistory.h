#pragma once
// The marking over time, for the plot: one row per step (a firing, a sweep,
// or during a continuous run one display update) with the total of firings so
// far and every place's tokens. A step is kept when the total of firings moved,
// or when the marking changed while it stayed: a marking put into the net
// ("Перейти к этой разметке") is a step of its own. The last Capacity steps are
// kept. A net whose counts all went back to 0 was reset, so the history starts
// again; with the counts at 0 already, a reset shows as the marking the
// history started from.

#include "petri/core/DmManager.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace petri {

class MarkingHistory
{
public:
    static constexpr std::size_t Capacity = 10000;

    struct Step
    {
        std::int64_t number = 0;  // from 0 at the build or reset
        std::int64_t firings = 0; // all transitions' firings since then
        std::vector<std::int32_t> tokens;
    };

    // A new net (or none): the history holds its marking as step 0.
    void start(const DmManager* net);
    // After a display update. sampled: a continuous run was going, so steps
    // between this and the previous one were not seen. Returns whether a step
    // was added.
    bool record(const DmManager& net, bool sampled);

    const std::deque<Step>& steps() const { return m_steps; }
    int placeCount() const { return m_places; }
    bool sampled() const { return m_sampled; }
    // "шаг,срабатываний,P1,...,Pn" then one line per step.
    std::string csv() const;

private:
    void add(const DmManager& net, std::int64_t firings);

    std::deque<Step> m_steps;
    std::vector<std::int32_t> m_startTokens;
    std::int64_t m_nextNumber = 0;
    int m_places = 0;
    bool m_sampled = false;
};

} // namespace petri
