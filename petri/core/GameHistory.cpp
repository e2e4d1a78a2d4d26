/*
 * Keeps a log of net changes as row codes in a ring, with full checkpoints from which a kept state
 * is replayed on a private scratch net. Recording goes through append and then checkpoint or
 * openRoom; reading goes through checkpointAtOrBefore, load and RunPer. start has to come first,
 * since with no rows the recording calls return without effect. Code that depends on the steps
 * calls sync first, because firings written on the inline path are not yet counted in m_last. Even
 * const queries overwrite the scratch net, so its contents hold only until the next one.
 */
#include "petri/core/GameHistory.h"

#include "petri/core/WhyClosed.h"

#include <algorithm>
#include <cassert>

namespace petri {

GameHistory::GameHistory() = default;
GameHistory::GameHistory(Limits limits) : m_limits(limits) {}
GameHistory::~GameHistory() = default;

namespace {

constexpr std::size_t FirstRing = 4096;

} // namespace

void GameHistory::start(const DmManager& net)
{
    clear();
    m_scratch = std::make_unique<DmManager>(net);
    m_scratch->setView(nullptr);
    m_first = 0;
    // clear left m_last at -1, so this row becomes step 0, and the checkpoint after it lets replay
    // begin there.
    append(BuildRow);
    checkpoint(net);
}

void GameHistory::clear()
{
    ++m_revision;
    m_scratch.reset();
    m_ring.clear();
    m_mask = 0;
    closeRoom();
    m_checkpoints.clear();
    m_spare.clear();
    m_first = 0;
    m_last = m_position = -1;
    m_checkpointInts = 0;
}

int GameHistory::placeCount() const
{
    return m_scratch ? m_scratch->PosCount : 0;
}

int GameHistory::transitionCount() const
{
    return m_scratch ? m_scratch->PerCount : 0;
}

void GameHistory::recordWhole(const DmManager& net, std::int32_t row)
{
    // sync must precede closeRoom: nulling the pointers first would lose the firings written since
    // the last sync.
    sync();
    closeRoom();
    if (empty())
        return;
    if (m_position != m_last)
        dropAfterPosition();
    append(row);
    checkpoint(net);
}

void GameHistory::recordFiringSlowly(const DmManager& net, int t)
{
    sync();
    closeRoom();
    if (empty())
        return;
    if (m_position != m_last)
        dropAfterPosition();
    append(t);
    // With a checkpoint at step 0, steps 1 to 255 fit the room and step 256 comes here, where 256
    // - 0 reaches CheckpointEvery.
    if (m_last - m_checkpoints.back().step >= CheckpointEvery)
        checkpoint(net);
    else
        openRoom();
}

void GameHistory::append(std::int32_t row)
{
    const std::size_t rows = std::size_t(m_last - m_first + 1);
    // The size starts at 4096 and only doubles, so size - 1 works as a mask. Step 5000 moves from
    // slot 904 to slot 5000 when 4096 grows to 8192; rowAt needs the old mask until the copy is
    // done.
    if (rows == m_ring.size()) {
        // A larger ring, each kept row at its step's place in it.
        std::vector<std::int32_t> larger(std::max(FirstRing, 2 * m_ring.size()));
        const std::size_t mask = larger.size() - 1;
        for (std::int64_t step = m_first; step <= m_last; ++step)
            larger[std::size_t(step) & mask] = rowAt(step);
        m_ring = std::move(larger);
        m_mask = mask;
    }
    m_position = ++m_last;
    m_ring[std::size_t(m_last) & m_mask] = row;
}

void GameHistory::openRoom()
{
    // Only at the end of the rows, up to the firing before the next checkpoint,
    // within the ring's free slots and not across its end.
    if (m_position != m_last)
        return;
    // Just after start the ring has 4095 free slots and 255 firings remain before a checkpoint is
    // due, so the room is 255. A room of 0 leaves the pointers null, which sends the next firing
    // to the slow path.
    const std::int64_t free = std::int64_t(m_ring.size()) - (m_last - m_first + 1);
    const std::int64_t untilCheckpoint = CheckpointEvery - 1 - (m_last - m_checkpoints.back().step);
    const std::size_t slot = std::size_t(m_last + 1) & m_mask;
    const std::int64_t beforeEnd = std::int64_t(m_ring.size() - slot);
    const std::int64_t room = std::min({free, untilCheckpoint, beforeEnd});
    if (room <= 0)
        return;
    m_writeStart = m_write = m_ring.data() + slot;
    m_writeEnd = m_write + room;
}

void GameHistory::dropAfterPosition()
{
    ++m_revision;
    m_last = m_position;
    // This ends before the deque is empty, because the first kept row is a checkpoint and the
    // position is never before it.
    while (m_checkpoints.back().step > m_position) {
        release(std::move(m_checkpoints.back().state));
        m_checkpoints.pop_back();
    }
}

void GameHistory::checkpoint(const DmManager& net)
{
    // A state given back earlier keeps its storage: a run takes a checkpoint
    // every CheckpointEvery firings and should not allocate for it.
    Checkpoint point{m_last, {}};
    if (!m_spare.empty()) {
        point.state = std::move(m_spare.back());
        m_spare.pop_back();
    }
    point.state.tokens.resize(net.Poses.size());
    for (std::size_t p = 0; p < net.Poses.size(); ++p)
        point.state.tokens[p] = net.Poses[p].Tokens;
    point.state.counts.assign(net.RunCounts.begin(), net.RunCounts.end());
    m_checkpointInts += point.state.tokens.size() + point.state.counts.size();
    m_checkpoints.push_back(std::move(point));
    // Trimming first lets openRoom count the slots it frees.
    trim();
    openRoom();
}

void GameHistory::release(State&& state)
{
    m_checkpointInts -= state.tokens.size() + state.counts.size();
    if (m_spare.size() < 4)
        m_spare.push_back(std::move(state));
}

void GameHistory::trim()
{
    // The first kept row must stay a checkpoint, so whole spans go at once.
    while (m_checkpoints.size() >= 2) {
        const std::int64_t next = m_checkpoints[1].step;
        // With a capacity of 1000000 and the next checkpoint at 256, the first span goes once
        // m_last is 1000255, leaving exactly 1000000 rows. The last checkpoint stays even when it
        // alone passes the budget.
        const bool tooMany = m_last - next + 1 >= m_limits.capacity;
        const bool tooBig = m_checkpointInts > m_limits.checkpointBudget;
        if (!tooMany && !tooBig)
            break;
        release(std::move(m_checkpoints.front().state));
        m_checkpoints.pop_front();
        m_first = next;
    }
}

// With checkpoints at 0, 256 and 300, step 299 finds 300 as the first later one and returns index
// 1.
std::size_t GameHistory::checkpointAtOrBefore(std::int64_t step) const
{
    const auto after =
        std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), step,
                         [](std::int64_t s, const Checkpoint& point) { return s < point.step; });
    assert(after != m_checkpoints.begin());
    return std::size_t(after - m_checkpoints.begin()) - 1;
}

GameHistory::Kind GameHistory::kind(std::int64_t step) const
{
    sync();
    assert(contains(step));
    const std::int32_t row = rowAt(step);
    if (row >= 0)
        return Kind::Firing;
    return row == JumpRow ? Kind::Jump : row == ResetRow ? Kind::Reset : Kind::Build;
}

int GameHistory::transition(std::int64_t step) const
{
    sync();
    assert(contains(step));
    const std::int32_t row = rowAt(step);
    return row >= 0 ? int(row) : -1;
}

// Only tokens and counts are replaced; the arcs remain those copied by start, so a net with other
// arcs needs a new start.
void GameHistory::load(const State& state) const
{
    for (std::size_t p = 0; p < state.tokens.size(); ++p)
        m_scratch->Poses[p].Tokens = state.tokens[p];
    m_scratch->RunCounts = state.counts;
}

GameHistory::State GameHistory::scratchState() const
{
    State state;
    state.tokens.reserve(m_scratch->Poses.size());
    for (const DmPos& pos : m_scratch->Poses)
        state.tokens.push_back(pos.Tokens);
    state.counts = m_scratch->RunCounts;
    return state;
}

void GameHistory::rebuild(std::int64_t step) const
{
    sync();
    assert(contains(step));
    // For step 700 with the nearest checkpoint at 512, this loads 512 and fires rows 513 to 700.
    const Checkpoint& point = m_checkpoints[checkpointAtOrBefore(step)];
    load(point.state);
    // Every row that is not a firing is a checkpoint, so only firings lie between.
    for (std::int64_t s = point.step + 1; s <= step; ++s)
        m_scratch->RunPer(rowAt(s));
}

GameHistory::State GameHistory::stateAt(std::int64_t step) const
{
    rebuild(step);
    return scratchState();
}

std::vector<int> GameHistory::disabledAt(std::int64_t step) const
{
    sync();
    if (!contains(step) || step == m_first || rowAt(step) < 0)
        return {};
    rebuild(step - 1);
    return disabledBy(*m_scratch, rowAt(step));
}

GameHistory::State GameHistory::goTo(std::int64_t step)
{
    sync();
    assert(contains(step));
    m_position = step;
    // The next firing drops the rows after it, which only the slow path does.
    closeRoom();
    return stateAt(step);
}

} // namespace petri
