/*
 * Picks, for one marking, which of the open transitions to fire. The constructor reads the net
 * once into tables of who raises or lowers each place and which transitions can close one another;
 * choose() seeds a worklist, closes it under those tables and hands back the open members. Copies
 * share the tables, which are not written after construction, while m_in, m_work and m_members are
 * scratch that choose() leaves cleared for its next call.
 */
#include "petri/core/reach/Stubborn.h"

#include <algorithm>

namespace petri::reach {

Stubborn::Stubborn(const CompiledNet& net, const std::vector<char>& visiblePlaces)
    : m_net(net), m_in(net.transitions(), 0)
{
    auto rules = std::make_shared<Rules>();
    const std::size_t P = net.places(), T = net.transitions();
    rules->raise.resize(P);
    rules->lower.resize(P);
    rules->dependent.resize(T);
    rules->deadlocks = visiblePlaces.empty();
    for (std::size_t t = 0; t < T; ++t)
        for (const CompiledNet::Change& c : net.changes(t))
            (c.delta > 0 ? rules->raise : rules->lower)[std::size_t(c.place)].push_back(
                std::uint32_t(t));
    // What can close t: taking from its inputs; moving the count of an
    // inhibitor place either way (a window has two sides).
    std::vector<std::vector<std::uint32_t>> closers(T);
    for (std::size_t t = 0; t < T; ++t) {
        std::vector<std::uint32_t>& c = closers[t];
        for (const CompiledNet::Input& in : net.inputs(t)) {
            const auto& l = rules->lower[std::size_t(in.place)];
            c.insert(c.end(), l.begin(), l.end());
        }
        for (const CompiledNet::Inhibitor& h : net.inhibitors(t)) {
            const auto& l = rules->lower[std::size_t(h.place)];
            const auto& r = rules->raise[std::size_t(h.place)];
            c.insert(c.end(), l.begin(), l.end());
            c.insert(c.end(), r.begin(), r.end());
        }
    }
    // Kept both ways round: when u can close t, each lists the other, so the closure finds the
    // pair from either end. A transition that closes itself is left out.
    for (std::size_t t = 0; t < T; ++t)
        for (const std::uint32_t u : closers[t])
            if (u != t) {
                rules->dependent[t].push_back(u);
                rules->dependent[u].push_back(std::uint32_t(t));
            }
    // Two transitions can meet over several places, or close each other, and so be listed more
    // than once.
    for (auto& d : rules->dependent) {
        std::sort(d.begin(), d.end());
        d.erase(std::unique(d.begin(), d.end()), d.end());
    }
    // The test of deadlocks also keeps the loop from indexing visiblePlaces when it is empty.
    for (std::size_t t = 0; t < T && !rules->deadlocks; ++t) {
        const auto changes = net.changes(t);
        if (std::any_of(changes.begin(), changes.end(), [&](const CompiledNet::Change& c) {
                return visiblePlaces[std::size_t(c.place)] != 0;
            }))
            rules->visible.push_back(std::uint32_t(t));
    }
    m_rules = std::move(rules);
}

void Stubborn::add(std::uint32_t t)
{
    // The mark lets a transition into the worklist once per call, so the loop in choose() ends
    // after at most one pop per transition.
    if (!m_in[t]) {
        m_in[t] = 1;
        m_work.push_back(t);
        m_members.push_back(t);
    }
}

void Stubborn::choose(const std::int32_t* counts, const std::vector<char>& open,
                      std::vector<std::uint32_t>& fire)
{
    fire.clear();
    const Rules& rules = *m_rules;
    if (rules.deadlocks) {
        const auto first = std::find(open.begin(), open.end(), 1);
        if (first == open.end())
            return;
        add(std::uint32_t(first - open.begin()));
    } else {
        for (const std::uint32_t t : rules.visible)
            add(t);
    }
    while (!m_work.empty()) {
        const std::uint32_t t = m_work.back();
        m_work.pop_back();
        if (open[t]) {
            for (const std::uint32_t u : rules.dependent[t])
                add(u);
            continue;
        }
        // One place that keeps t closed, and what could change that.
        const std::vector<std::uint32_t>* openers = nullptr;
        // One short input is enough: t stays closed until that place gains tokens. With weight 2
        // and 1 token, only the transitions that raise this place are added.
        for (const CompiledNet::Input& in : m_net.inputs(t))
            if (counts[in.place] < in.weight) {
                openers = &rules.raise[std::size_t(in.place)];
                break;
            }
        if (!openers)
            for (const CompiledNet::Inhibitor& h : m_net.inhibitors(t)) {
                const std::int32_t tokens = counts[h.place];
                if (tokens >= h.high) {
                    openers = &rules.lower[std::size_t(h.place)];
                    break;
                }
                if (tokens < h.low) {
                    openers = &rules.raise[std::size_t(h.place)];
                    break;
                }
            }
        if (openers)
            for (const std::uint32_t u : *openers)
                add(u);
    }
    // Only the members' marks are reset, so the clean-up costs the size of the set, not of the
    // net.
    for (const std::uint32_t t : m_members) {
        if (open[t])
            fire.push_back(t);
        m_in[t] = 0;
    }
    m_members.clear();
    std::sort(fire.begin(), fire.end());
}

} // namespace petri::reach
