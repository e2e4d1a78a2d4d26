#pragma once
// The firing rule of the analyses, compiled once from an AnalysisNet: every
// transition as three packed lists, its ordinary input arcs, its inhibitor
// arcs and what one firing changes in each place. The explorer, the
// coverability tree and the lister of small graphs all fire through it; it
// opens and fires exactly as DmManager::IsOpen and RunPer do, except that a
// count leaving 32 bits is refused instead of wrapped.

#include "petri/core/AnalysisNet.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace petri {

class CompiledNet
{
public:
    struct Input
    {
        std::int32_t place, weight; // open while tokens >= weight
    };
    struct Inhibitor
    {
        std::int32_t place, low, high; // open while low <= tokens < high
    };
    struct Change
    {
        std::int32_t place, delta; // what a firing puts in, less what it takes
    };

    // A count of the coverability tree that can grow without end.
    static constexpr std::int64_t Omega = std::numeric_limits<std::int64_t>::max();

    explicit CompiledNet(const AnalysisNet& net);

    std::size_t places() const { return m_places; }
    std::size_t transitions() const { return m_ranges.size() - 1; }

    bool isOpen(std::size_t t, const std::int32_t* marking) const { return opensIn(t, marking); }

    // The counts t leaves in the places it changes, in the order of
    // changes(t), whether t is open or not. False when one would leave 32
    // bits; *overflowPlace (when given) is then the first such place.
    bool fireChanges(std::size_t t, const std::int32_t* marking, std::int32_t* counts,
                     std::size_t* overflowPlace = nullptr) const
    {
        const std::span<const Change> list = changes(t);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::int64_t tokens = std::int64_t(marking[list[i].place]) + list[i].delta;
            if (!inRange(tokens)) {
                if (overflowPlace)
                    *overflowPlace = std::size_t(list[i].place);
                return false;
            }
            counts[i] = std::int32_t(tokens);
        }
        return true;
    }

    // Fires t on marking in place, open or not; when a count would leave 32
    // bits nothing changes and the result is false, as above.
    bool fire(std::size_t t, std::int32_t* marking, std::size_t* overflowPlace = nullptr) const
    {
        const std::span<const Change> list = changes(t);
        for (const Change& c : list)
            if (!inRange(std::int64_t(marking[c.place]) + c.delta)) {
                if (overflowPlace)
                    *overflowPlace = std::size_t(c.place);
                return false;
            }
        for (const Change& c : list)
            marking[c.place] = std::int32_t(std::int64_t(marking[c.place]) + c.delta);
        return true;
    }

    // The most places one transition changes.
    std::size_t mostChanges() const { return m_mostChanges; }

    // The marking t was fired in to give marking, in place; false (and
    // nothing changed) when that marking would not fit in 32 bits.
    bool fireBackwards(std::size_t t, std::int32_t* marking) const
    {
        const std::span<const Change> list = changes(t);
        for (const Change& c : list)
            if (!inRange(std::int64_t(marking[c.place]) - c.delta))
                return false;
        for (const Change& c : list)
            marking[c.place] = std::int32_t(std::int64_t(marking[c.place]) - c.delta);
        return true;
    }

    // The same on counts that may be Omega: omega is enough for any input
    // and too much for any inhibitor, and stays omega when fired. The counts
    // fired are exact in 64 bits and may pass 32; the caller judges them.
    bool isOpenWithOmega(std::size_t t, const std::int64_t* marking) const
    {
        return opensIn(t, marking);
    }
    void fireWithOmega(std::size_t t, std::int64_t* marking) const
    {
        for (const Change& c : changes(t))
            if (marking[c.place] != Omega)
                marking[c.place] += c.delta;
    }

    std::span<const Change> changes(std::size_t t) const
    {
        return {m_changes.data() + m_ranges[t].changes, m_changes.data() + m_ranges[t + 1].changes};
    }
    std::span<const Input> inputs(std::size_t t) const
    {
        return {m_inputs.data() + m_ranges[t].inputs, m_inputs.data() + m_ranges[t + 1].inputs};
    }
    std::span<const Inhibitor> inhibitors(std::size_t t) const
    {
        return {m_inhibitors.data() + m_ranges[t].inhibitors,
                m_inhibitors.data() + m_ranges[t + 1].inhibitors};
    }
    // No firing changes place p.
    bool isConstant(std::size_t p) const { return m_constant[p] != 0; }
    bool hasInhibitors() const { return !m_inhibitors.empty(); }

private:
    // Counts of either width; omega, the largest, is enough for every input
    // and never below an inhibitor's threshold.
    template <class Count> bool opensIn(std::size_t t, const Count* marking) const
    {
        const Ranges& r = m_ranges[t];
        const Ranges& end = m_ranges[t + 1];
        for (std::uint32_t i = r.inputs; i < end.inputs; ++i)
            if (marking[m_inputs[i].place] < m_inputs[i].weight)
                return false;
        for (std::uint32_t i = r.inhibitors; i < end.inhibitors; ++i) {
            const Inhibitor& h = m_inhibitors[i];
            const Count tokens = marking[h.place];
            if (tokens < h.low || tokens >= h.high)
                return false;
        }
        return true;
    }

    struct Ranges
    {
        std::uint32_t inputs = 0, inhibitors = 0, changes = 0; // where t's lists start
    };

    static bool inRange(std::int64_t tokens)
    {
        return tokens >= std::numeric_limits<std::int32_t>::min() &&
               tokens <= std::numeric_limits<std::int32_t>::max();
    }

    std::size_t m_places = 0, m_mostChanges = 0;
    std::vector<Ranges> m_ranges; // one per transition and one past the last
    std::vector<Input> m_inputs;
    std::vector<Inhibitor> m_inhibitors;
    std::vector<Change> m_changes;
    std::vector<char> m_constant;
};

} // namespace petri
