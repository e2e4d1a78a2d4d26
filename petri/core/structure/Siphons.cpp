// Minimal siphons and traps. A siphon S asks of each place p in S that every
// transition putting into p take from S: for p in S and t in •p, S meets •t.
// A trap asks the same with the arcs reversed. The search grows a set from
// its smallest place, always meeting the first unmet demand with the fewest
// ways out, one branch per way, the ways tried before excluded; so every
// minimal set is reached once, on one branch. Two cuts keep it small: the
// largest set avoiding the excluded places must still hold the chosen ones,
// and a chosen set that already holds a smaller closed set leads to no
// minimal one.

#include "petri/core/structure/StructureParts.h"

#include <algorithm>

namespace petri::structure {

namespace {

// The demands of one kind: demands[p] are the transitions p asks about, each
// met by a place of ways[t]; metBy[p] lists the t that p meets, askers[t]
// the places that ask about t.
struct Rule
{
    std::vector<std::vector<std::int32_t>> demands, ways, metBy, askers;
};

std::vector<std::int32_t> placesOf(const std::vector<StructureArc>& arcs)
{
    std::vector<std::int32_t> s;
    for (const StructureArc& a : arcs)
        s.push_back(a.place);
    return s;
}

Rule ruleOf(const StructureNet& net, SetKind kind)
{
    Rule r;
    const bool siphon = kind == SetKind::Siphon;
    r.demands = siphon ? net.givers : net.takers;
    r.metBy = siphon ? net.takers : net.givers;
    for (int t = 0; t < net.transitions; ++t) {
        r.ways.push_back(placesOf(siphon ? net.pre[std::size_t(t)] : net.post[std::size_t(t)]));
        r.askers.push_back(placesOf(siphon ? net.post[std::size_t(t)] : net.pre[std::size_t(t)]));
    }
    return r;
}

// Shrinks `inside` (per place) to the largest closed set within it.
class Closure
{
public:
    explicit Closure(const Rule& rule) : m_rule(rule), m_count(rule.ways.size()) {}

    void shrink(std::vector<char>& inside)
    {
        m_queue.clear();
        for (std::size_t t = 0; t < m_rule.ways.size(); ++t) {
            std::int32_t n = 0;
            for (std::int32_t p : m_rule.ways[t])
                n += inside[std::size_t(p)] ? 1 : 0;
            m_count[t] = n;
            if (n == 0)
                m_queue.insert(m_queue.end(), m_rule.askers[t].begin(), m_rule.askers[t].end());
        }
        while (!m_queue.empty()) {
            const std::int32_t p = m_queue.back();
            m_queue.pop_back();
            if (!inside[std::size_t(p)])
                continue;
            inside[std::size_t(p)] = 0;
            for (std::int32_t t : m_rule.metBy[std::size_t(p)])
                if (--m_count[std::size_t(t)] == 0)
                    m_queue.insert(m_queue.end(), m_rule.askers[std::size_t(t)].begin(),
                                   m_rule.askers[std::size_t(t)].end());
        }
    }

    std::size_t bytes() const
    {
        return m_count.capacity() * sizeof(std::int32_t) +
               m_queue.capacity() * sizeof(std::int32_t);
    }

private:
    const Rule& m_rule;
    std::vector<std::int32_t> m_count;
    std::vector<std::int32_t> m_queue;
};

class Enumerator
{
public:
    Enumerator(const StructureNet& net, SetKind kind, const EnumerationLimits& limits)
        : m_rule(ruleOf(net, kind)), m_closure(m_rule), m_limits(limits),
          m_places(std::size_t(net.places)), m_chosen(m_places, 0), m_excluded(m_places, 0),
          m_scratch(m_places, 0), m_began(std::chrono::steady_clock::now())
    {
        for (const auto* lists : {&m_rule.demands, &m_rule.ways, &m_rule.metBy, &m_rule.askers})
            for (const auto& l : *lists)
                m_fixedBytes += l.capacity() * sizeof(std::int32_t) + sizeof(l);
        m_fixedBytes += 3 * m_places;
    }

    SetEnumeration run()
    {
        SetEnumeration e;
        e.ran = true;
        for (std::size_t seed = 0; seed < m_places && m_stop == EnumerationStop::Complete; ++seed) {
            choose(std::int32_t(seed));
            search();
            unchoose(std::int32_t(seed));
            m_excluded[seed] = 1;
        }
        e.stop = m_stop;
        e.nodes = m_nodes;
        e.bytes = std::max(m_peak, bytes());
        e.sets = std::move(m_found);
        std::sort(e.sets.begin(), e.sets.end(), [](const PlaceSet& a, const PlaceSet& b) {
            return a.places.size() != b.places.size() ? a.places.size() < b.places.size()
                                                      : a.places < b.places;
        });
        return e;
    }

private:
    std::uint64_t bytes() const
    {
        return m_fixedBytes + m_foundBytes + m_closure.bytes() +
               m_depth * (sizeof(std::int32_t) * 8 + 64);
    }

    void choose(std::int32_t p)
    {
        m_chosen[std::size_t(p)] = 1;
        m_chosenList.push_back(p);
    }
    void unchoose(std::int32_t p)
    {
        m_chosen[std::size_t(p)] = 0;
        m_chosenList.pop_back();
    }

    bool stopped()
    {
        if (m_stop != EnumerationStop::Complete)
            return true;
        if (m_limits.cancel && m_limits.cancel->load())
            m_stop = EnumerationStop::Cancelled;
        else if (std::chrono::steady_clock::now() - m_began >= m_limits.time)
            m_stop = EnumerationStop::TimeLimit;
        m_peak = std::max(m_peak, bytes());
        if (m_stop == EnumerationStop::Complete && m_peak > m_limits.memory)
            m_stop = EnumerationStop::MemoryLimit;
        if (m_limits.progress && m_nodes % 4096 == 0)
            m_limits.progress(m_found.size(), m_nodes, bytes());
        return m_stop != EnumerationStop::Complete;
    }

    // The chosen places are closed; minimal when no place can go.
    bool minimal()
    {
        for (std::int32_t x : m_chosenList) {
            m_scratch = m_chosen;
            m_scratch[std::size_t(x)] = 0;
            m_closure.shrink(m_scratch);
            if (std::find(m_scratch.begin(), m_scratch.end(), 1) != m_scratch.end())
                return false;
        }
        return true;
    }

    void record()
    {
        if (m_found.size() >= m_limits.count) {
            m_stop = EnumerationStop::CountLimit;
            return;
        }
        PlaceSet s;
        s.places = m_chosenList;
        std::sort(s.places.begin(), s.places.end());
        m_foundBytes += sizeof(PlaceSet) + s.places.size() * sizeof(std::int32_t);
        m_found.push_back(std::move(s));
    }

    void search()
    {
        ++m_nodes;
        if (stopped())
            return;
        // Every closed set of this branch lies in the largest one that
        // avoids the excluded places; what lies outside it is excluded too.
        for (std::size_t p = 0; p < m_places; ++p)
            m_scratch[p] = m_excluded[p] ? 0 : 1;
        m_closure.shrink(m_scratch);
        for (std::int32_t p : m_chosenList)
            if (!m_scratch[std::size_t(p)])
                return;
        std::vector<std::int32_t> undo;
        for (std::size_t p = 0; p < m_places; ++p)
            if (!m_scratch[p] && !m_excluded[p]) {
                m_excluded[p] = 1;
                undo.push_back(std::int32_t(p));
            }
        const auto restore = [&] {
            for (std::int32_t p : undo)
                m_excluded[std::size_t(p)] = 0;
        };

        m_scratch = m_chosen;
        m_closure.shrink(m_scratch);
        const auto closed = std::size_t(std::count(m_scratch.begin(), m_scratch.end(), 1));
        if (closed > 0) {
            if (closed == m_chosenList.size() && minimal())
                record();
            restore();
            return;
        }

        // The unmet demand with the fewest ways to meet it.
        std::vector<std::int32_t> best;
        bool found = false;
        for (std::int32_t p : m_chosenList) {
            for (std::int32_t t : m_rule.demands[std::size_t(p)]) {
                const auto& ways = m_rule.ways[std::size_t(t)];
                if (std::any_of(ways.begin(), ways.end(),
                                [&](std::int32_t q) { return m_chosen[std::size_t(q)] != 0; }))
                    continue;
                std::vector<std::int32_t> open;
                for (std::int32_t q : ways)
                    if (!m_excluded[std::size_t(q)])
                        open.push_back(q);
                if (!found || open.size() < best.size()) {
                    best = std::move(open);
                    found = true;
                }
                if (best.empty())
                    break;
            }
            if (found && best.empty())
                break;
        }
        ++m_depth;
        for (std::int32_t q : best) {
            choose(q);
            search();
            unchoose(q);
            if (m_stop != EnumerationStop::Complete)
                break;
            m_excluded[std::size_t(q)] = 1;
            undo.push_back(q);
        }
        --m_depth;
        restore();
    }

    Rule m_rule;
    Closure m_closure;
    const EnumerationLimits& m_limits;
    std::size_t m_places;
    std::vector<char> m_chosen, m_excluded, m_scratch;
    std::vector<std::int32_t> m_chosenList;
    std::vector<PlaceSet> m_found;
    std::chrono::steady_clock::time_point m_began;
    EnumerationStop m_stop = EnumerationStop::Complete;
    std::uint64_t m_nodes = 0, m_fixedBytes = 0, m_foundBytes = 0, m_depth = 0, m_peak = 0;
};

} // namespace

std::vector<std::int32_t> largestSetIn(const StructureNet& net, SetKind kind,
                                       const std::vector<char>& allowed)
{
    const Rule rule = ruleOf(net, kind);
    Closure closure(rule);
    std::vector<char> inside(std::size_t(net.places), 0);
    for (std::size_t p = 0; p < inside.size() && p < allowed.size(); ++p)
        inside[p] = allowed[p] ? 1 : 0;
    closure.shrink(inside);
    std::vector<std::int32_t> set;
    for (std::size_t p = 0; p < inside.size(); ++p)
        if (inside[p])
            set.push_back(std::int32_t(p));
    return set;
}

bool marks(const std::vector<std::int32_t>& places, const std::vector<std::int32_t>& marking)
{
    return std::any_of(places.begin(), places.end(), [&](std::int32_t p) {
        return std::size_t(p) < marking.size() && marking[std::size_t(p)] > 0;
    });
}

SetEnumeration enumerateMinimalSets(const StructureNet& net, SetKind kind,
                                    const std::vector<std::int32_t>& start,
                                    const EnumerationLimits& limits)
{
    SetEnumeration e = Enumerator(net, kind, limits).run();
    e.countLimit = limits.count;
    e.memoryLimit = limits.memory;
    e.timeLimitMs = limits.time.count();
    for (PlaceSet& s : e.sets)
        s.marked = marks(s.places, start);
    return e;
}

} // namespace petri::structure
