#include "petri/core/reach/Search.h"

#include "petri/core/reach/Crew.h"
#include "petri/core/reach/Stubborn.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <span>

namespace petri::reach {

namespace {

// Looked up once per arc by the passes: no allocation each time.
std::vector<std::uint8_t>& scratchKey(std::size_t bytes)
{
    thread_local std::vector<std::uint8_t> key;
    if (key.size() < bytes)
        key.resize(bytes);
    return key;
}

} // namespace

const std::uint8_t* Explored::find(const std::int32_t* marking) const
{
    for (std::size_t p = 0; p < layout.places(); ++p)
        if (!layout.fits(p, marking[p]))
            return nullptr;
    std::vector<std::uint8_t>& key = scratchKey(layout.keyBytes() + 8);
    layout.pack(marking, key.data());
    return table.find(key.data(), hashRecord(key.data(), layout.keyBytes()));
}

std::uint64_t Explored::numberOf(const std::int32_t* marking) const
{
    for (std::size_t p = 0; p < layout.places(); ++p)
        if (!layout.fits(p, marking[p]))
            return table.slotCount();
    std::vector<std::uint8_t>& key = scratchKey(layout.keyBytes() + 8);
    layout.pack(marking, key.data());
    return table.numberOf(key.data(), hashRecord(key.data(), layout.keyBytes()));
}

namespace {

constexpr std::uint64_t None = ~std::uint64_t(0);
constexpr std::uint64_t Chunk = 64; // markings a thread takes at a time, at most
constexpr std::uint64_t ReportEvery = 0x10000;
// Markings are fired a few at a time, till about this many successors: one
// marking's successors alone are too few on a small net for the table's
// cache misses to overlap.
constexpr std::size_t GroupArcs = 32;
constexpr std::uint64_t GroupMarkings = 16;

struct Worker
{
    // What one thread saw of the level being explored.
    std::uint64_t arcs = 0, deadlocks = 0;
    std::vector<std::uint64_t> deadlockAt; // the first ones, in order
    std::vector<char> opened;
    std::vector<std::int32_t> lowest, highest; // over the successors handed on
    std::uint64_t overflowAt = None;           // the least finder that overflowed
    std::vector<std::uint64_t> wideFinders;    // successors the layout cannot hold yet
    std::vector<std::int32_t> wideMarkings;
    std::vector<std::size_t> touched; // next-level shards it gave a first entry
    // While the next level is put in order: how many of its shards' entries
    // fall in each bucket of finders, then where the next one goes.
    std::vector<std::uint64_t> runs;
    std::uint64_t witnessAt = None;
    std::int64_t largest = 0; // the most tokens of one marking it merged
    bool failed = false, refused = false;

    // Scratch.
    std::vector<std::uint8_t> successors;
    std::vector<std::uint64_t> hashes, finders;
    std::vector<std::uint32_t> fire, fitted, fresh;
    // A group fired together: each marking's open transitions, and where
    // its open ones and its successors end.
    std::vector<std::uint32_t> groupOpen;
    std::vector<std::size_t> openEnds, firedEnds;
    std::vector<char> open;
    std::vector<std::int32_t> marking, counts;
    std::unique_ptr<Stubborn> stubborn;

    void clearLevel()
    {
        arcs = deadlocks = 0;
        deadlockAt.clear();
        std::fill(opened.begin(), opened.end(), 0);
        overflowAt = None;
        wideFinders.clear();
        wideMarkings.clear();
        touched.clear();
        witnessAt = None;
    }
};

class Engine
{
public:
    Engine(Explored& explored, const std::vector<std::int32_t>& start,
           const SearchSettings& settings, const SearchGoal& goal, MemoryBudget& budget)
        : m_x(explored), m_net(explored.net), m_layout(explored.layout), m_table(explored.table),
          m_start(start), m_settings(settings), m_goal(goal), m_budget(budget),
          m_tableHeld(explored.tableHeld), m_buffersHeld(budget),
          m_crew(threadsFor(settings.threads)),
          m_packed(std::make_unique<PackedNet>(m_net, m_layout))
    {}

    SearchResult run();

private:
    void loop();
    std::size_t P() const { return m_net.places(); }
    std::size_t T() const { return m_net.transitions(); }
    std::size_t keyBytes() const { return m_layout.keyBytes(); }
    bool stopAtOnce(StopReason why)
    {
        m_result.stop = why;
        return false;
    }

    bool begin();
    bool anyDeadlock() const;
    bool exploreAlone();
    enum class Step
    {
        Done,
        Again, // the layout grew under it: fire it once more
        Stop,  // at the limit on markings or an overflow, as redoLevel would
        Failed,
    };
    Step widenFor(Worker& w, std::uint64_t pos, std::uint64_t stored);
    std::uint64_t fireGroup(Worker& w, std::uint64_t from);
    Step storeGroup(Worker& w, std::uint64_t from, std::uint64_t& pos, std::uint64_t& stored);
    Step storeIfNew(Worker& w, const std::uint8_t* key, std::uint64_t h, std::size_t t,
                    std::uint64_t& stored);
    void fitScratch(Worker& w);
    bool widenAlone(const std::vector<std::int32_t>& high, const std::vector<std::int32_t>& low,
                    bool levels, std::uint64_t stored);
    void stopInside(Worker& w, std::uint64_t pos, std::uint64_t stored);
    bool makeFrontierRoom(std::uint64_t records);
    bool exploreLevel();
    void expand(Worker& w, std::uint64_t from, std::uint64_t to);
    bool chooseFirings(Worker& w, const std::uint8_t* record);
    void reduceFirings(Worker& w, const std::uint8_t* record);
    bool fireUnfit(Worker& w, std::uint64_t pos, std::size_t t, const std::uint8_t* record);
    void note(Worker& w, std::size_t t, const std::int32_t* counts);
    void noteStored(Worker& w, std::size_t t, const std::uint8_t* key);
    bool handOn(Worker& w, const std::uint8_t* key, std::uint64_t hash, std::uint64_t finder);
    bool charge(std::uint64_t bytes);
    bool endLevel();
    bool redoLevel();
    bool relayout(const std::vector<std::int32_t>& high, const std::vector<std::int32_t>& low,
                  bool levels);
    bool storeNext();
    bool takeFrontier();
    void giveLevelBack();
    bool takeAndReport();
    void commitLevel(std::size_t workers);
    bool report(std::uint64_t explored);
    void runJob(unsigned participants, const std::function<void(unsigned, Worker&)>& job);

    Explored& m_x;
    const CompiledNet& m_net;
    Layout& m_layout;
    StateTable& m_table;
    const std::vector<std::int32_t>& m_start;
    const SearchSettings& m_settings;
    const SearchGoal& m_goal;
    MemoryBudget& m_budget;
    MemoryCharge& m_tableHeld;
    MemoryCharge m_buffersHeld;
    std::mutex m_budgetMutex;
    std::uint64_t m_takenInLevel = 0;
    Crew m_crew;
    std::unique_ptr<PackedNet> m_packed;
    std::vector<Worker> m_workers;
    SearchResult m_result;

    std::vector<std::uint8_t> m_frontier, m_nextFrontier; // keyBytes apart, 8 spare
    std::uint64_t m_count = 0;                            // markings in the frontier
    std::uint64_t m_level = 0;                            // the frontier's
    std::uint64_t m_nextCount = 0;
    std::uint64_t m_nextCharged = 0; // bytes of m_nextFrontier charged this level
    unsigned m_participants = 1;
    std::atomic<std::uint64_t> m_grab{0}, m_done{0};
    std::atomic<bool> m_abort{false};
    std::uint64_t m_nextReport = 0;
    bool m_reduce = false;
    bool m_broken = false; // a repacking failed half way
};

void Engine::runJob(unsigned participants, const std::function<void(unsigned, Worker&)>& job)
{
    m_result.threads = std::max(m_result.threads, participants);
    m_crew.run(participants, [&](unsigned i) {
        Worker& w = m_workers[i];
        try {
            job(i, w);
        } catch (const std::bad_alloc&) {
            w.failed = w.refused = true;
            m_abort = true;
        }
    });
}

bool Engine::charge(std::uint64_t bytes)
{
    std::lock_guard lock(m_budgetMutex);
    if (!m_budget.allows(bytes))
        return false;
    m_budget.take(bytes);
    m_takenInLevel += bytes;
    return true;
}

bool Engine::report(std::uint64_t explored)
{
    if (m_settings.cancel && m_settings.cancel->load())
        return false;
    if (m_settings.progress) {
        std::uint64_t held;
        {
            std::lock_guard lock(m_budgetMutex);
            held = m_budget.held();
        }
        m_settings.progress(
            {explored, m_result.markings + m_nextCount, held, AnalysisPhase::Reachability});
    }
    return true;
}

bool Engine::begin()
{
    m_result.lowest = m_result.highest = m_start;
    m_result.enabledSomewhere.assign(T(), 0);
    std::int64_t startSum = 0;
    for (const std::int32_t tokens : m_start)
        startSum += tokens;
    m_result.largestSum = startSum;
    m_reduce = m_goal.reduce && (m_goal.deadlock || m_goal.target);
    m_result.reduced = m_reduce;
    m_workers.resize(m_crew.size());
    const std::uint64_t scratch = (T() + GroupArcs) * (keyBytes() + 8 + 8 + 8 + 4 + 4 + 4 + 1) +
                                  GroupMarkings * 16 + (P() + P()) * 4;
    if (!m_buffersHeld.hold(m_workers.size() * scratch + 2 * (keyBytes() + 8)))
        return stopAtOnce(StopReason::MemoryLimit);
    for (Worker& w : m_workers) {
        w.opened.assign(T(), 0);
        w.open.assign(T(), 0);
        w.marking.resize(P());
        w.counts.resize(P());
        w.lowest = w.highest = m_start;
        if (m_reduce)
            w.stubborn = std::make_unique<Stubborn>(m_net, m_goal.deadlock && !m_goal.target
                                                               ? std::vector<char>{}
                                                               : m_goal.visiblePlaces);
    }
    if (m_settings.stateLimit == 0)
        return stopAtOnce(StopReason::StateLimit);
    if (!report(0))
        return stopAtOnce(StopReason::Cancelled);

    m_frontier.assign(keyBytes() + 8, 0);
    m_layout.pack(m_start.data(), m_frontier.data());
    const std::uint64_t h = hashRecord(m_frontier.data(), keyBytes());
    const std::uint64_t bytes = m_table.seenGrowth(StateTable::shardOf(h), 1);
    if (!m_tableHeld.allows(bytes))
        return stopAtOnce(StopReason::MemoryLimit);
    m_table.makeRoom(StateTable::shardOf(h), 1);
    m_table.store(m_frontier.data(), h, 0);
    m_tableHeld.hold(m_table.bytes());
    m_count = 1;
    m_result.markings = 1;
    m_result.levels = 1;
    if (m_goal.target && m_goal.target(m_start.data())) {
        m_result.goalMet = true;
        m_result.witness = m_start;
        return false;
    }
    return takeFrontier();
}

// The markings just stored, in order, to the goal's taken.
bool Engine::takeFrontier()
{
    if (!m_goal.taken)
        return true;
    const std::uint64_t first = m_result.markings - m_count;
    std::vector<std::int32_t> marking(P());
    for (std::uint64_t pos = 0; pos < m_count; ++pos) {
        m_layout.unpack(m_frontier.data() + pos * keyBytes(), marking.data());
        if (!m_goal.taken(first + pos, marking.data()))
            return stopAtOnce(StopReason::Found);
    }
    return true;
}

// The counts of the places t changes, for the bounds.
void Engine::note(Worker& w, std::size_t t, const std::int32_t* counts)
{
    const auto changes = m_net.changes(t);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto p = std::size_t(changes[i].place);
        w.lowest[p] = std::min(w.lowest[p], counts[i]);
        w.highest[p] = std::max(w.highest[p], counts[i]);
    }
}

// The same, read from the packed successor t gave.
void Engine::noteStored(Worker& w, std::size_t t, const std::uint8_t* key)
{
    for (const CompiledNet::Change& c : m_net.changes(t)) {
        const auto p = std::size_t(c.place);
        const auto tokens =
            std::int32_t(std::int64_t(m_layout.value(key, p)) + m_layout.field(p).base);
        w.lowest[p] = std::min(w.lowest[p], tokens);
        w.highest[p] = std::max(w.highest[p], tokens);
    }
}

bool Engine::handOn(Worker& w, const std::uint8_t* key, std::uint64_t hash, std::uint64_t finder)
{
    const std::size_t shard = StateTable::shardOf(hash);
    const bool locking = m_participants > 1;
    if (locking)
        m_table.lock(shard);
    bool fine = true;
    for (;;) {
        const bool first = m_table.nextCount(shard) == 0;
        if (m_table.offer(key, hash, finder)) {
            if (first)
                w.touched.push_back(shard);
            break;
        }
        if (!charge(m_table.nextGrowth(shard))) {
            fine = false;
            break;
        }
        try {
            m_table.growNext(shard);
        } catch (const std::bad_alloc&) {
            w.refused = true;
            fine = false;
            break;
        }
    }
    if (locking)
        m_table.unlock(shard);
    if (!fine) {
        w.failed = true;
        m_abort = true;
    }
    return fine;
}

// A successor that leaves its fields or 32 bits: fired on the counts. False
// when it overflows.
bool Engine::fireUnfit(Worker& w, std::uint64_t pos, std::size_t t, const std::uint8_t* record)
{
    m_layout.unpack(record, w.marking.data());
    std::size_t place = 0;
    if (!m_net.fireChanges(t, w.marking.data(), w.counts.data(), &place)) {
        const std::uint64_t finder = pos * T() + t;
        if (finder < w.overflowAt)
            w.overflowAt = finder;
        return false;
    }
    note(w, t, w.counts.data());
    const auto changes = m_net.changes(t);
    for (std::size_t i = 0; i < changes.size(); ++i)
        w.marking[std::size_t(changes[i].place)] = w.counts[i];
    w.wideFinders.push_back(pos * T() + t);
    w.wideMarkings.insert(w.wideMarkings.end(), w.marking.begin(), w.marking.end());
    return true;
}

// What record opens goes into w.fire, or with reduction its stubborn set;
// false when nothing opens.
bool Engine::chooseFirings(Worker& w, const std::uint8_t* record)
{
    m_packed->openIn(record, w.fire);
    if (w.fire.empty())
        return false;
    for (const std::uint32_t t : w.fire)
        w.opened[t] = 1;
    if (m_reduce)
        reduceFirings(w, record);
    return true;
}

// What opens in record, in w.fire, becomes its stubborn set.
void Engine::reduceFirings(Worker& w, const std::uint8_t* record)
{
    std::fill(w.open.begin(), w.open.end(), 0);
    for (const std::uint32_t t : w.fire)
        w.open[t] = 1;
    m_layout.unpack(record, w.marking.data());
    w.fire.clear();
    w.stubborn->choose(w.marking.data(), w.open, w.fire);
}

// Room in a worker's scratch for a group, in the layout of now.
void Engine::fitScratch(Worker& w)
{
    const std::size_t arcs = T() + GroupArcs, stride = keyBytes() + 8;
    if (w.successors.size() < arcs * stride + 8)
        w.successors.assign(arcs * stride + 8, 0);
    if (w.hashes.size() < arcs) {
        w.hashes.assign(arcs, 0);
        w.finders.assign(arcs, 0);
    }
}

void Engine::expand(Worker& w, std::uint64_t from, std::uint64_t to)
{
    const std::size_t kb = keyBytes(), stride = kb + 8;
    const std::size_t keep =
        std::max<std::size_t>(m_settings.deadlockExamples, m_goal.deadlock ? 1 : 0);
    for (std::uint64_t pos = from; pos < to;) {
        // All successors of a group first, their slots fetched together, so
        // that the table's cache misses overlap instead of following one another.
        w.fitted.clear();
        for (const std::uint64_t first = pos;
             pos < to && pos - first < GroupMarkings && w.fitted.size() < GroupArcs; ++pos) {
            const std::uint8_t* record = m_frontier.data() + pos * kb;
            if (!chooseFirings(w, record)) {
                ++w.deadlocks;
                if (w.deadlockAt.size() < keep)
                    w.deadlockAt.push_back(pos);
                continue;
            }
            w.arcs += w.fire.size();
            const std::size_t before = w.fitted.size();
            for (const std::uint32_t t : w.fire) {
                const std::size_t i = w.fitted.size();
                std::uint8_t* at = w.successors.data() + i * stride;
                if (m_packed->fire(t, record, at) == PackedNet::Fired::Fits) {
                    const std::uint64_t h = hashRecord(at, kb);
                    w.hashes[i] = h;
                    w.finders[i] = pos * T() + t;
                    m_table.prefetch(h);
                    w.fitted.push_back(t);
                } else if (!fireUnfit(w, pos, t, record)) {
                    // The level is gone through again to stop where it must.
                    w.fitted.resize(before);
                    break;
                }
            }
        }
        // The new ones' next-level slots fetched together too, before any
        // lock is taken: a lock held over a cache miss keeps the others waiting.
        w.fresh.clear();
        for (std::size_t i = 0; i < w.fitted.size(); ++i)
            if (!m_table.find(w.successors.data() + i * stride, w.hashes[i])) {
                m_table.prefetchNext(w.hashes[i]);
                w.fresh.push_back(std::uint32_t(i));
            }
        for (const std::uint32_t i : w.fresh) {
            const std::uint8_t* key = w.successors.data() + i * stride;
            noteStored(w, w.fitted[i], key);
            if (!handOn(w, key, w.hashes[i], w.finders[i]))
                return;
        }
    }
}

bool Engine::anyDeadlock() const
{
    std::vector<std::uint32_t> open;
    for (std::uint64_t pos = 0; pos < m_count; ++pos) {
        m_packed->openIn(m_frontier.data() + pos * keyBytes(), open);
        if (open.empty())
            return true;
    }
    return false;
}

// Room in the next frontier for `records` more, charged as it doubles.
bool Engine::makeFrontierRoom(std::uint64_t records)
{
    const std::uint64_t need = records * keyBytes() + 8;
    if (need <= m_nextFrontier.size())
        return true;
    const std::uint64_t bytes = std::max<std::uint64_t>(need, 2 * m_nextFrontier.size());
    if (bytes > m_nextCharged) {
        if (!charge(bytes - m_nextCharged))
            return false;
        m_nextCharged = bytes;
    }
    m_nextFrontier.resize(bytes);
    return true;
}

// One thread explores the level in order and stores each new marking at
// once, at the end of the next frontier: the order of the finders without
// a next-level table. The stops fall where redoLevel puts them.
bool Engine::exploreAlone()
{
    Worker& w = m_workers[0];
    w.clearLevel();
    w.largest = std::numeric_limits<std::int64_t>::min();
    m_nextFrontier.clear();
    m_nextCharged = 0;
    if (!m_layout.levelFits(m_level + 1) && !widenAlone(m_start, m_start, true, 0))
        return stopAtOnce(StopReason::MemoryLimit);
    fitScratch(w);
    std::uint64_t stored = 0;
    std::uint64_t reported = 0;
    for (std::uint64_t pos = 0; pos < m_count;) {
        const std::uint64_t from = pos, end = fireGroup(w, pos);
        // A marking with a successor the fields cannot hold goes alone.
        const Step step = end == pos ? widenFor(w, pos, stored) : storeGroup(w, from, pos, stored);
        if (step == Step::Again)
            continue;
        if (step == Step::Stop) {
            stopInside(w, pos, stored);
            return false;
        }
        if (step == Step::Failed)
            return stopAtOnce(StopReason::MemoryLimit);
        pos = std::max(end, from + 1);
        if (pos / Chunk != from / Chunk) {
            if (m_settings.cancel && m_settings.cancel->load())
                return stopAtOnce(StopReason::Cancelled);
            if (pos - reported >= ReportEvery) {
                reported = pos;
                m_nextCount = stored;
                const bool going = report(m_result.explored + pos);
                m_nextCount = 0;
                if (!going)
                    return stopAtOnce(StopReason::Cancelled);
            }
        }
    }
    commitLevel(1);
    m_result.largestSum = std::max(m_result.largestSum, w.largest);
    for (std::size_t p = 0; p < P(); ++p) {
        m_result.lowest[p] = std::min(m_result.lowest[p], w.lowest[p]);
        m_result.highest[p] = std::max(m_result.highest[p], w.highest[p]);
    }
    m_frontier.swap(m_nextFrontier);
    m_frontier.resize(stored * keyBytes() + 8);
    std::vector<std::uint8_t>().swap(m_nextFrontier);
    m_count = stored;
    m_level += 1;
    m_result.markings += stored;
    m_result.levels = m_level + 1;
    if (w.witnessAt != None) {
        m_result.goalMet = true;
        m_result.witness.resize(P());
        m_layout.unpack(m_frontier.data() + w.witnessAt * keyBytes(), m_result.witness.data());
        return false;
    }
    giveLevelBack();
    return takeAndReport();
}

// Marking pos has a successor its fields cannot hold: they grow for all its
// successors at once, or the search stops at an overflow before any of
// them counts. The marking is then fired again in a group.
Engine::Step Engine::widenFor(Worker& w, std::uint64_t pos, std::uint64_t stored)
{
    const std::uint8_t* record = m_frontier.data() + pos * keyBytes();
    chooseFirings(w, record);
    std::vector<std::int32_t> high = m_start, low = m_start;
    for (const std::uint32_t t : w.fire) {
        if (m_packed->fire(t, record, w.successors.data()) == PackedNet::Fired::Fits)
            continue;
        m_layout.unpack(record, w.marking.data());
        std::size_t place = 0;
        if (!m_net.fireChanges(t, w.marking.data(), w.counts.data(), &place)) {
            m_result.stop = StopReason::TokenOverflow;
            m_result.overflowTransition = t;
            m_result.overflowPlace = place;
            m_result.overflowMarking = w.marking;
            return Step::Stop;
        }
        const auto changes = m_net.changes(t);
        for (std::size_t c = 0; c < changes.size(); ++c) {
            const auto p = std::size_t(changes[c].place);
            high[p] = std::max(high[p], w.counts[c]);
            low[p] = std::min(low[p], w.counts[c]);
        }
    }
    return widenAlone(high, low, false, stored) ? Step::Again : Step::Failed;
}

// A successor t gave, stored at the end of the next frontier unless it is
// stored already.
Engine::Step Engine::storeIfNew(Worker& w, const std::uint8_t* key, std::uint64_t h, std::size_t t,
                                std::uint64_t& stored)
{
    if (m_table.find(key, h))
        return Step::Done;
    if (m_result.markings + stored >= m_settings.stateLimit) {
        m_result.stop = StopReason::StateLimit;
        return Step::Stop;
    }
    const std::size_t shard = StateTable::shardOf(h);
    const std::uint64_t growth = m_table.seenGrowth(shard, 1);
    if (growth != 0 && !m_tableHeld.allows(growth))
        return Step::Failed;
    if (!makeFrontierRoom(stored + 1))
        return Step::Failed;
    m_table.makeRoom(shard, 1);
    m_tableHeld.hold(m_table.bytes());
    m_table.store(key, h, m_level + 1);
    const std::size_t kb = keyBytes();
    copyExact(m_nextFrontier.data() + stored * kb, key, kb);
    noteStored(w, t, key);
    w.largest = std::max(w.largest, m_layout.tokens(key));
    if (m_goal.target && w.witnessAt == None) {
        m_layout.unpack(key, w.marking.data());
        if (m_goal.target(w.marking.data()))
            w.witnessAt = stored;
    }
    ++stored;
    return Step::Done;
}

// Fires the markings from `from` on, as many as a group takes, and fetches
// their successors' slots; each marking's open transitions are kept, to be
// counted when it is stored. Ends before a marking with a successor the
// fields cannot hold: the end is `from` when that is the first.
std::uint64_t Engine::fireGroup(Worker& w, std::uint64_t from)
{
    const std::size_t kb = keyBytes(), stride = kb + 8;
    w.groupOpen.clear();
    w.openEnds.clear();
    w.firedEnds.clear();
    w.fitted.clear();
    std::uint64_t pos = from;
    for (; pos < m_count && pos - from < GroupMarkings && w.fitted.size() < GroupArcs &&
           w.groupOpen.size() < GroupArcs;
         ++pos) {
        const std::uint8_t* record = m_frontier.data() + pos * kb;
        const std::size_t opens = w.groupOpen.size(), fired = w.fitted.size();
        m_packed->openIn(record, w.fire);
        w.groupOpen.insert(w.groupOpen.end(), w.fire.begin(), w.fire.end());
        if (m_reduce && !w.fire.empty())
            reduceFirings(w, record);
        bool fits = true;
        for (const std::uint32_t t : w.fire) {
            const std::size_t i = w.fitted.size();
            std::uint8_t* at = w.successors.data() + i * stride;
            if (m_packed->fire(t, record, at) != PackedNet::Fired::Fits) {
                fits = false;
                break;
            }
            const std::uint64_t h = hashRecord(at, kb);
            w.hashes[i] = h;
            m_table.prefetch(h);
            w.fitted.push_back(t);
        }
        if (!fits) {
            w.groupOpen.resize(opens);
            w.fitted.resize(fired);
            break;
        }
        w.openEnds.push_back(w.groupOpen.size());
        w.firedEnds.push_back(w.fitted.size());
    }
    return pos;
}

// What fireGroup fired, stored marking by marking in order; at a stop, pos
// is the marking it fell in.
Engine::Step Engine::storeGroup(Worker& w, std::uint64_t from, std::uint64_t& pos,
                                std::uint64_t& stored)
{
    const std::size_t stride = keyBytes() + 8;
    std::size_t opens = 0, fired = 0;
    for (std::size_t k = 0; k < w.firedEnds.size(); ++k) {
        pos = from + k;
        const std::size_t opensEnd = w.openEnds[k], firedEnd = w.firedEnds[k];
        if (opens == opensEnd) {
            ++w.deadlocks;
            if (w.deadlockAt.size() < m_settings.deadlockExamples)
                w.deadlockAt.push_back(pos);
            continue;
        }
        for (; opens < opensEnd; ++opens)
            w.opened[w.groupOpen[opens]] = 1;
        for (std::size_t i = fired; i < firedEnd; ++i) {
            const Step step =
                storeIfNew(w, w.successors.data() + i * stride, w.hashes[i], w.fitted[i], stored);
            if (step != Step::Done)
                return step;
        }
        w.arcs += firedEnd - fired;
        fired = firedEnd;
    }
    pos = from + w.firedEnds.size();
    return Step::Done;
}

// The layout grows with the level half explored: the seen set, the level
// and what of the next is stored are all packed again.
bool Engine::widenAlone(const std::vector<std::int32_t>& high, const std::vector<std::int32_t>& low,
                        bool levels, std::uint64_t stored)
{
    const Layout old = m_layout;
    if (!relayout(high, low, levels))
        return false;
    m_tableHeld.hold(m_table.bytes());
    const std::size_t kb = keyBytes(), oldKb = old.keyBytes();
    if (kb != oldKb) {
        if (!charge((m_count + stored) * kb + 16))
            return false;
        for (std::vector<std::uint8_t>* records : {&m_frontier, &m_nextFrontier}) {
            const std::uint64_t n = records == &m_frontier ? m_count : stored;
            std::vector<std::uint8_t> packed(n * kb + 8);
            for (std::uint64_t i = 0; i < n; ++i) {
                old.unpack(records->data() + i * oldKb, m_workers[0].marking.data());
                m_layout.pack(m_workers[0].marking.data(), packed.data() + i * kb);
            }
            records->swap(packed);
        }
        m_nextCharged = 0; // what is charged stays so till the level ends
    } else {
        std::vector<std::uint8_t> key(kb + 8);
        for (std::vector<std::uint8_t>* records : {&m_frontier, &m_nextFrontier}) {
            const std::uint64_t n = records == &m_frontier ? m_count : stored;
            for (std::uint64_t i = 0; i < n; ++i) {
                std::uint8_t* r = records->data() + i * kb;
                old.unpack(r, m_workers[0].marking.data());
                m_layout.pack(m_workers[0].marking.data(), key.data());
                copyExact(r, key.data(), kb);
            }
        }
    }
    fitScratch(m_workers[0]);
    return true;
}

// What a stop inside the level leaves: the markings explored before pos and
// the new ones stored, as redoLevel counts them.
void Engine::stopInside(Worker& w, std::uint64_t pos, std::uint64_t stored)
{
    m_result.arcs += w.arcs;
    m_result.deadlocks += w.deadlocks;
    for (std::size_t t = 0; t < T(); ++t)
        m_result.enabledSomewhere[t] |= w.opened[t];
    for (const std::uint64_t d : w.deadlockAt) {
        if (m_result.deadlockExamples.size() >= m_settings.deadlockExamples)
            break;
        std::vector<std::int32_t> m(P());
        m_layout.unpack(m_frontier.data() + d * keyBytes(), m.data());
        m_result.deadlockExamples.push_back(std::move(m));
    }
    for (std::size_t p = 0; p < P(); ++p) {
        m_result.lowest[p] = std::min(m_result.lowest[p], w.lowest[p]);
        m_result.highest[p] = std::max(m_result.highest[p], w.highest[p]);
    }
    m_result.largestSum = std::max(m_result.largestSum, w.largest);
    m_result.explored += pos;
    m_result.markings += stored;
    if (stored != 0)
        m_result.levels = m_level + 2;
}

bool Engine::exploreLevel()
{
    for (Worker& w : m_workers) {
        w.clearLevel();
        fitScratch(w);
    }
    m_grab = 0;
    m_done = 0;
    // Smaller runs for a small level, so that every thread gets some.
    const std::uint64_t chunk = std::clamp<std::uint64_t>(m_count / (4 * m_participants), 1, Chunk);
    const std::uint64_t base = m_result.explored;
    runJob(m_participants, [&](unsigned i, Worker& w) {
        std::uint64_t reported = 0;
        for (;;) {
            if (m_abort.load(std::memory_order_relaxed))
                return;
            const std::uint64_t from = m_grab.fetch_add(chunk);
            if (from >= m_count)
                return;
            const std::uint64_t to = std::min(from + chunk, m_count);
            expand(w, from, to);
            const std::uint64_t done = m_done.fetch_add(to - from) + (to - from);
            if (m_settings.cancel && m_settings.cancel->load()) {
                m_abort = true;
                return;
            }
            if (i == 0 && done - reported >= ReportEvery) {
                reported = done;
                if (!report(base + done))
                    m_abort = true;
            }
        }
    });
    return !m_abort;
}

// What the first `workers` saw of the level.
void Engine::commitLevel(std::size_t workers)
{
    std::vector<std::uint64_t> deadlocks;
    for (Worker& w : std::span(m_workers).first(workers)) {
        m_result.arcs += w.arcs;
        m_result.deadlocks += w.deadlocks;
        deadlocks.insert(deadlocks.end(), w.deadlockAt.begin(), w.deadlockAt.end());
        for (std::size_t t = 0; t < T(); ++t)
            m_result.enabledSomewhere[t] |= w.opened[t];
    }
    std::sort(deadlocks.begin(), deadlocks.end());
    for (const std::uint64_t pos : deadlocks) {
        if (m_result.deadlockExamples.size() >= m_settings.deadlockExamples)
            break;
        std::vector<std::int32_t> m(P());
        m_layout.unpack(m_frontier.data() + pos * keyBytes(), m.data());
        m_result.deadlockExamples.push_back(std::move(m));
    }
    if (m_goal.deadlock && !deadlocks.empty()) {
        m_result.goalMet = true;
        m_result.witness.resize(P());
        m_layout.unpack(m_frontier.data() + deadlocks.front() * keyBytes(),
                        m_result.witness.data());
    }
    m_result.explored += m_count;
}

// One thread, in order, as one marking at a time would go: where the limit
// on markings or an overflow stops it. True when it stops the search.
bool Engine::redoLevel()
{
    const std::uint64_t room = m_settings.stateLimit - m_result.markings;
    Worker& w = m_workers[0];
    std::set<std::vector<std::int32_t>> found;
    std::vector<std::vector<std::int32_t>> kept;
    std::vector<std::int32_t> marking(P()), next(P());
    std::vector<std::uint8_t> key(keyBytes() + 8);
    std::vector<char> opened(T(), 0);
    std::vector<std::uint64_t> deadlocks;
    std::uint64_t arcs = 0, deadlockCount = 0;
    StopReason stop = StopReason::Complete;
    std::uint64_t pos = 0;
    for (; pos < m_count && stop == StopReason::Complete; ++pos) {
        const std::uint8_t* record = m_frontier.data() + pos * keyBytes();
        m_layout.unpack(record, marking.data());
        std::size_t opens = 0;
        for (std::size_t t = 0; t < T(); ++t) {
            w.open[t] = char(m_net.isOpen(t, marking.data()));
            opens += std::size_t(w.open[t]);
            opened[t] |= w.open[t];
        }
        if (opens == 0) {
            ++deadlockCount;
            deadlocks.push_back(pos);
            continue;
        }
        w.fire.clear();
        if (m_reduce)
            w.stubborn->choose(marking.data(), w.open, w.fire);
        else
            for (std::size_t t = 0; t < T(); ++t)
                if (w.open[t])
                    w.fire.push_back(std::uint32_t(t));
        std::vector<std::vector<std::int32_t>> successors;
        for (const std::uint32_t t : w.fire) {
            next = marking;
            std::size_t place = 0;
            if (!m_net.fire(t, next.data(), &place)) {
                stop = StopReason::TokenOverflow;
                m_result.overflowTransition = t;
                m_result.overflowPlace = place;
                m_result.overflowMarking = marking;
                break;
            }
            successors.push_back(next);
        }
        if (stop != StopReason::Complete)
            break;
        for (const auto& s : successors) {
            if (m_x.find(s.data()) || found.count(s))
                continue;
            if (found.size() >= room) {
                stop = StopReason::StateLimit;
                break;
            }
            found.insert(s);
            kept.push_back(s);
        }
        if (stop != StopReason::Complete)
            break;
        arcs += w.fire.size();
    }
    if (stop == StopReason::Complete)
        return false;
    // Marking pos was not finished; what it opened is still open in a stored one.
    m_result.arcs += arcs;
    m_result.deadlocks += deadlockCount;
    for (std::size_t t = 0; t < T(); ++t)
        m_result.enabledSomewhere[t] |= opened[t];
    for (const std::uint64_t d : deadlocks) {
        if (m_result.deadlockExamples.size() >= m_settings.deadlockExamples)
            break;
        std::vector<std::int32_t> m(P());
        m_layout.unpack(m_frontier.data() + d * keyBytes(), m.data());
        m_result.deadlockExamples.push_back(std::move(m));
    }
    for (const auto& m : kept) {
        std::int64_t sum = 0;
        for (std::size_t p = 0; p < P(); ++p) {
            m_result.lowest[p] = std::min(m_result.lowest[p], m[p]);
            m_result.highest[p] = std::max(m_result.highest[p], m[p]);
            sum += m[p];
        }
        m_result.largestSum = std::max(m_result.largestSum, sum);
    }
    m_result.explored += pos;
    m_result.markings += kept.size();
    if (!kept.empty())
        m_result.levels = m_level + 2;
    m_result.stop = stop;
    return true;
}

// Fields grown for the highest and the lowest counts (start counts where
// nothing grows), or levels twice as wide: everything is packed again,
// once for both. False when memory forbids it.
bool Engine::relayout(const std::vector<std::int32_t>& high, const std::vector<std::int32_t>& low,
                      bool levels)
{
    const Layout old = m_layout;
    std::vector<std::size_t> fields;
    for (const std::vector<std::int32_t>* needs : {&high, &low})
        for (std::size_t p = 0; p < P(); ++p)
            if (!m_layout.fits(p, (*needs)[p])) {
                m_layout.widen(p, (*needs)[p]);
                fields.push_back(p);
            }
    if (!fields.empty())
        m_layout.spare(fields);
    const bool grown = levels || !fields.empty();
    if (levels)
        m_layout.widenLevels();
    if (!grown)
        return true;
    const std::uint64_t bytes = m_table.repackBytes(old);
    if (!charge(bytes)) {
        m_layout = old;
        return false;
    }
    m_broken = true;
    m_table.repack(old); // may throw: the search stops for memory
    m_broken = false;
    m_packed.reset(); // never two of them at once: the budget counts one
    m_packed = std::make_unique<PackedNet>(m_net, m_layout);
    return true;
}

// The next level: sorted by finder, stored at level+1, and made the frontier.
bool Engine::storeNext()
{
    const std::size_t kb = keyBytes();
    std::uint64_t growth = 0;
    m_nextCount = 0;
    std::vector<std::size_t> shards;
    for (Worker& w : m_workers)
        shards.insert(shards.end(), w.touched.begin(), w.touched.end());
    std::sort(shards.begin(), shards.end());
    for (const std::size_t s : shards) {
        growth += m_table.seenGrowth(s, m_table.nextCount(s));
        m_nextCount += m_table.nextCount(s);
    }
    const std::uint64_t buffers = m_nextCount * (16 + kb) + 8;
    if (!charge(growth + buffers))
        return false;
    const unsigned participants = m_nextCount >= m_settings.parallelFrom ? m_crew.ready() : 1;
    const std::uint64_t level = m_level + 1;
    // Each thread puts one run of finders in order. The finders fall in
    // buckets of equal width, and the runs are cut between buckets to hold
    // about as many markings each: new markings crowd where the level's
    // first markings are found, not evenly.
    const std::uint64_t finders = m_count * T();
    const std::size_t buckets = participants == 1 ? 1 : std::size_t(participants) * 64;
    // By a multiplication: a division per entry, twice, cost more than the
    // rest of putting it in its bucket.
    __extension__ typedef unsigned __int128 Wide;
    const Wide exact = (Wide(buckets) << 64) / finders;
    const auto scale = std::uint64_t(std::min<Wide>(exact, ~std::uint64_t(0)));
    const auto bucketOf = [=](std::uint64_t finder) {
        return std::size_t((Wide(finder) * scale) >> 64);
    };
    // Stored, and counted per bucket, by the thread owning the shard.
    runJob(participants, [&](unsigned i, Worker& w) {
        w.runs.assign(buckets, 0);
        for (const std::size_t s : shards) {
            if (s % participants != i)
                continue;
            m_table.makeRoom(s, m_table.nextCount(s));
            // Each key stored a few entries after its slot is fetched.
            constexpr std::size_t Ahead = 8;
            std::pair<const std::uint8_t*, std::uint64_t> waiting[Ahead];
            std::size_t n = 0;
            m_table.readNext(s, [&](std::uint64_t finder, const std::uint8_t* key) {
                ++w.runs[bucketOf(finder)];
                const std::uint64_t h = hashRecord(key, kb);
                m_table.prefetch(h);
                auto& slot = waiting[n++ % Ahead];
                if (n > Ahead)
                    m_table.store(slot.first, slot.second, level);
                slot = {key, h};
            });
            for (std::size_t k = n > Ahead ? n - Ahead : 0; k < n; ++k)
                m_table.store(waiting[k % Ahead].first, waiting[k % Ahead].second, level);
        }
    });
    if (m_abort)
        return false;
    // Each thread's place in each bucket; a run starts at a bucket.
    std::vector<std::uint64_t> runStart(participants + 1, m_nextCount);
    runStart[0] = 0;
    std::uint64_t at = 0;
    for (std::size_t b = 0, r = 1; b < buckets; ++b) {
        for (; r < participants && at * participants >= m_nextCount * r; ++r)
            runStart[r] = at;
        for (unsigned q = 0; q < participants; ++q) {
            const std::uint64_t n = m_workers[q].runs[b];
            m_workers[q].runs[b] = at;
            at += n;
        }
    }
    std::vector<std::pair<std::uint64_t, const std::uint8_t*>> order(m_nextCount);
    runJob(participants, [&](unsigned i, Worker& w) {
        for (const std::size_t s : shards)
            if (s % participants == i)
                m_table.readNext(s, [&](std::uint64_t finder, const std::uint8_t* key) {
                    order[w.runs[bucketOf(finder)]++] = {finder, key};
                });
    });
    // Each run sorted, the runs one after another: the order of the finders.
    // The level explored is done with, so it goes before the next is written.
    std::vector<std::uint8_t>().swap(m_frontier);
    m_nextFrontier.resize(m_nextCount * kb + 8);
    runJob(participants, [&](unsigned r, Worker& w) {
        const auto first = order.begin() + std::ptrdiff_t(runStart[r]),
                   last = order.begin() + std::ptrdiff_t(runStart[r + 1]);
        std::sort(first, last, [](const auto& a, const auto& b) { return a.first < b.first; });
        w.largest = std::numeric_limits<std::int64_t>::min();
        constexpr std::uint64_t Ahead = 16; // the keys lie where the next level's table put them
        for (std::uint64_t out = runStart[r]; out < runStart[r + 1]; ++out) {
            if (out + Ahead < runStart[r + 1])
                __builtin_prefetch(order[out + Ahead].second);
            const std::uint8_t* key = order[out].second;
            w.largest = std::max(w.largest, m_layout.tokens(key));
            copyExact(m_nextFrontier.data() + out * kb, key, kb);
            if (m_goal.target && w.witnessAt == None) {
                // Unpacked from the next level's table: a field's word may run
                // into the next record of the frontier, which another thread writes.
                m_layout.unpack(key, w.marking.data());
                if (m_goal.target(w.marking.data()))
                    w.witnessAt = out;
            }
        }
    });
    std::vector<std::pair<std::uint64_t, const std::uint8_t*>>().swap(order);
    runJob(participants, [&](unsigned i, Worker&) {
        for (const std::size_t s : shards)
            if (s % participants == i)
                m_table.emptyNext(s);
    });
    m_frontier.swap(m_nextFrontier);
    std::vector<std::uint8_t>().swap(m_nextFrontier);
    for (unsigned i = 0; i < participants; ++i)
        m_result.largestSum = std::max(m_result.largestSum, m_workers[i].largest);
    m_count = m_nextCount;
    m_nextCount = 0;
    m_level = level;
    m_result.markings += m_count;
    m_result.levels = level + 1;
    for (Worker& w : m_workers)
        for (std::size_t p = 0; p < P(); ++p) {
            m_result.lowest[p] = std::min(m_result.lowest[p], w.lowest[p]);
            m_result.highest[p] = std::max(m_result.highest[p], w.highest[p]);
        }
    std::uint64_t witness = None;
    for (const Worker& w : m_workers)
        witness = std::min(witness, w.witnessAt);
    if (witness != None) {
        m_result.goalMet = true;
        m_result.witness.resize(P());
        m_layout.unpack(m_frontier.data() + witness * kb, m_result.witness.data());
    }
    return !m_abort;
}

bool Engine::endLevel()
{
    bool overflow = false;
    std::uint64_t upper = 0;
    for (const Worker& w : m_workers) {
        overflow = overflow || w.overflowAt != None;
        upper += w.wideFinders.size();
        for (const std::size_t s : w.touched)
            upper += m_table.nextCount(s);
    }
    if ((overflow || m_result.markings + upper > m_settings.stateLimit) && redoLevel())
        return false;

    // Before any repacking: the deadlocks are read from the frontier.
    commitLevel(m_workers.size());
    if (m_result.goalMet)
        return false;

    // Successors the fields could not hold: the layout grows for them, then
    // they join the next level as the others did.
    bool wide = false;
    for (const Worker& w : m_workers)
        wide = wide || !w.wideFinders.empty();
    const bool deeper = !m_layout.levelFits(m_level + 1);
    if (wide || deeper) {
        // Widen for the extremes seen: both the highest and the lowest count.
        std::vector<std::int32_t> high = m_start, low = m_start;
        for (const Worker& w : m_workers)
            for (std::size_t k = 0; k < w.wideFinders.size(); ++k)
                for (std::size_t p = 0; p < P(); ++p) {
                    high[p] = std::max(high[p], w.wideMarkings[k * P() + p]);
                    low[p] = std::min(low[p], w.wideMarkings[k * P() + p]);
                }
        if (!relayout(high, low, deeper))
            return stopAtOnce(StopReason::MemoryLimit);
        m_participants = 1;
        std::vector<std::uint8_t> key(keyBytes() + 8);
        for (Worker& w : m_workers) {
            for (std::size_t k = 0; k < w.wideFinders.size(); ++k) {
                m_layout.pack(w.wideMarkings.data() + k * P(), key.data());
                const std::uint64_t h = hashRecord(key.data(), keyBytes());
                if (!m_table.find(key.data(), h) && !handOn(w, key.data(), h, w.wideFinders[k]))
                    return stopAtOnce(StopReason::MemoryLimit);
            }
        }
        // The shards were all packed again: any of them may hold entries now.
        for (Worker& w : m_workers)
            w.touched.clear();
        for (std::size_t s = 0; s < StateTable::Shards; ++s)
            if (m_table.nextCount(s) != 0)
                m_workers[0].touched.push_back(s);
    }
    if (!storeNext())
        return stopAtOnce(StopReason::MemoryLimit);
    giveLevelBack();
    m_tableHeld.hold(m_table.bytes());
    m_buffersHeld.hold(m_buffersHeld.bytes()); // unchanged: the frontier is counted below
    return !m_result.goalMet && takeAndReport();
}

// What the level took beyond the tables is given back once it is stored.
void Engine::giveLevelBack()
{
    std::lock_guard lock(m_budgetMutex);
    m_budget.give(m_takenInLevel);
    m_takenInLevel = 0;
}

// The new level to the goal's taken, and the progress said now and then.
bool Engine::takeAndReport()
{
    if (!takeFrontier())
        return false;
    if (m_result.explored >= m_nextReport) {
        m_nextReport = m_result.explored + ReportEvery;
        if (!report(m_result.explored))
            return stopAtOnce(StopReason::Cancelled);
    }
    return true;
}

SearchResult Engine::run()
{
    try {
        if (begin())
            loop();
    } catch (const std::bad_alloc&) {
        m_result.stop = StopReason::MemoryLimit;
        m_result.refused = true;
    }
    giveLevelBack();
    m_table.dropNext();
    m_tableHeld.hold(m_table.bytes());
    m_result.usable = !m_broken;
    return std::move(m_result);
}

void Engine::loop()
{
    MemoryCharge frontierHeld(m_budget);
    while (m_count > 0) {
        // The frontier is held while the next level is built beside it.
        if (!frontierHeld.hold(m_count * keyBytes() + 8)) {
            m_result.stop = StopReason::MemoryLimit;
            break;
        }
        m_participants = m_count >= m_settings.parallelFrom ? m_crew.ready() : 1;
        // A level that ends a search for deadlocks is gone through as before,
        // since none of the next level may count then.
        if (m_participants == 1 && !(m_goal.deadlock && anyDeadlock())) {
            if (!exploreAlone())
                break;
            continue;
        }
        if (!exploreLevel()) {
            bool refused = false, cancelled = true;
            for (const Worker& w : m_workers) {
                refused = refused || w.refused;
                cancelled = cancelled && !w.failed;
            }
            m_result.refused = refused;
            m_result.stop = cancelled ? StopReason::Cancelled : StopReason::MemoryLimit;
            break;
        }
        if (!endLevel()) {
            for (const Worker& w : m_workers)
                m_result.refused = m_result.refused || w.refused;
            break;
        }
    }
}

} // namespace

SearchResult searchBreadthFirst(Explored& explored, const std::vector<std::int32_t>& start,
                                const SearchSettings& settings, const SearchGoal& goal,
                                MemoryBudget& budget)
{
    Engine engine(explored, start, settings, goal, budget);
    return engine.run();
}

} // namespace petri::reach
