#pragma once
// Stubborn sets (Valmari; LoLA's for deadlocks and for reachability): of the
// transitions open in a marking only those of a set closed under two rules
// are fired: with an open transition, every one that can close it or that it
// can close (all of them commute with it otherwise); with a closed one, every
// one that can open it through one place that keeps it closed now. Started
// from one open transition, every deadlock stays reachable; started from the
// transitions that change what a condition reads, every marking where it
// holds does (something of the set must fire first on any path there). Both
// keep the shortest distance too, so a breadth-first search still finds a
// shortest witness.

#include "petri/core/CompiledNet.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace petri::reach {

class Stubborn
{
public:
    // visiblePlaces empty: the set keeps deadlocks; otherwise it keeps the
    // markings of a condition that reads only those places.
    Stubborn(const CompiledNet& net, const std::vector<char>& visiblePlaces);

    // Copies share the rules and keep scratch of their own: one per thread.
    Stubborn(const Stubborn& other)
        : m_net(other.m_net), m_rules(other.m_rules), m_in(other.m_in.size(), 0)
    {}
    Stubborn& operator=(const Stubborn&) = delete;

    // From the transitions open in a marking (open[t]), the ones to fire, in
    // increasing order, into fire. counts is the marking.
    void choose(const std::int32_t* counts, const std::vector<char>& open,
                std::vector<std::uint32_t>& fire);

private:
    void add(std::uint32_t t);

    struct Rules
    {
        std::vector<std::vector<std::uint32_t>> raise, lower; // per place
        std::vector<std::vector<std::uint32_t>> dependent;    // per transition
        std::vector<std::uint32_t> visible;                   // the seeds of a condition
        bool deadlocks = true;
    };

    const CompiledNet& m_net;
    std::shared_ptr<const Rules> m_rules;
    std::vector<char> m_in;
    std::vector<std::uint32_t> m_work, m_members;
};

} // namespace petri::reach
