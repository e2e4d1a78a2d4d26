#include "petri/core/GameHistory.h"

#include "petri/core/WhyClosed.h"

#include <algorithm>
#include <cassert>

namespace petri {

GameHistory::GameHistory() = default;
GameHistory::GameHistory(Limits limits) : m_limits(limits) {}
GameHistory::~GameHistory() = default;

void GameHistory::start(const DmManager& net)
{
    clear();
    m_scratch = std::make_unique<DmManager>(net);
    m_scratch->setView(nullptr);
    m_rows.push_back(BuildRow);
    m_first = m_last = m_position = 0;
    checkpoint(net);
}

void GameHistory::clear()
{
    m_scratch.reset();
    m_rows.clear();
    m_checkpoints.clear();
    m_first = 0;
    m_last = m_position = -1;
    m_sinceCheckpoint = 0;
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
    if (empty())
        return;
    if (m_position != m_last)
        dropAfterPosition();
    m_rows.push_back(row);
    m_position = ++m_last;
    checkpoint(net);
}

void GameHistory::dropAfterPosition()
{
    while (m_last > m_position) {
        m_rows.pop_back();
        --m_last;
    }
    while (m_checkpoints.back().step > m_position) {
        m_checkpointInts -=
            m_checkpoints.back().state.tokens.size() + m_checkpoints.back().state.counts.size();
        m_checkpoints.pop_back();
    }
    m_sinceCheckpoint = m_position - m_checkpoints.back().step;
}

void GameHistory::checkpoint(const DmManager& net)
{
    Checkpoint point{m_last, {}};
    point.state.tokens.reserve(net.Poses.size());
    for (const DmPos& pos : net.Poses)
        point.state.tokens.push_back(pos.Tokens);
    point.state.counts = net.RunCounts;
    m_checkpointInts += point.state.tokens.size() + point.state.counts.size();
    m_checkpoints.push_back(std::move(point));
    m_sinceCheckpoint = 0;
    trim();
}

void GameHistory::trim()
{
    // The first kept row must stay a checkpoint, so whole spans go at once.
    while (m_checkpoints.size() >= 2) {
        const std::int64_t next = m_checkpoints[1].step;
        const bool tooMany = m_last - next + 1 >= m_limits.capacity;
        const bool tooBig = m_checkpointInts > m_limits.checkpointBudget;
        if (!tooMany && !tooBig)
            break;
        m_rows.erase(m_rows.begin(), m_rows.begin() + std::ptrdiff_t(next - m_first));
        m_checkpointInts -=
            m_checkpoints.front().state.tokens.size() + m_checkpoints.front().state.counts.size();
        m_checkpoints.pop_front();
        m_first = next;
    }
}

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
    assert(contains(step));
    const std::int32_t row = rowAt(step);
    if (row >= 0)
        return Kind::Firing;
    return row == JumpRow ? Kind::Jump : row == ResetRow ? Kind::Reset : Kind::Build;
}

int GameHistory::transition(std::int64_t step) const
{
    assert(contains(step));
    const std::int32_t row = rowAt(step);
    return row >= 0 ? int(row) : -1;
}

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
    assert(contains(step));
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
    if (!contains(step) || step == m_first || rowAt(step) < 0)
        return {};
    rebuild(step - 1);
    return disabledBy(*m_scratch, rowAt(step));
}

GameHistory::State GameHistory::goTo(std::int64_t step)
{
    assert(contains(step));
    m_position = step;
    return stateAt(step);
}

} // namespace petri
