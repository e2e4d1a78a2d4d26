#pragma once
// The history of the token game. Data flow: the panel reports every change of
// the net's state as it happens (a firing, a jump to a given marking, a reset)
// and the history keeps one row per change, numbered on from step 0, the net
// as built. A firing row keeps only its transition: the marking and firing
// counts after any row are rebuilt from the nearest checkpoint before it (a
// full copy taken every CheckpointEvery firings and at every other row) by
// firing the rows between them on a copy of the net, with the model's own
// RunPer. So recording costs a firing one number in a ring, and going to any
// row costs at most CheckpointEvery firings.
//
// Going back moves the position only; a change recorded after that drops the
// rows after the position, as an undo stack does. The oldest rows go once more
// than the capacity are kept (whole checkpoint spans at a time), or when the
// checkpoints would hold more numbers than their budget: only a long series of
// jumps on a large net gets near it, since firings take a checkpoint only
// every CheckpointEvery rows.

#include "petri/core/DmManager.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace petri {

class GameHistory
{
public:
    static constexpr std::int64_t Capacity = 1'000'000;       // rows kept at least
    static constexpr std::int64_t CheckpointEvery = 256;      // firings between checkpoints
    static constexpr std::size_t CheckpointBudget = 16 << 20; // numbers, 64 MiB

    struct Limits
    {
        std::int64_t capacity = Capacity;
        std::size_t checkpointBudget = CheckpointBudget;
    };

    enum class Kind : std::uint8_t
    {
        Build,  // the net as "Создать из описания" made it
        Firing, // one transition fired, whatever command fired it
        Jump,   // a marking put into the net ("Перейти к этой разметке")
        Reset,  // "Начальное состояние"
    };

    struct State
    {
        std::vector<std::int32_t> tokens; // per place
        std::vector<std::int32_t> counts; // firings per transition
        bool operator==(const State&) const = default;
    };

    GameHistory();
    explicit GameHistory(Limits limits);
    ~GameHistory();
    GameHistory(const GameHistory&) = delete;
    GameHistory& operator=(const GameHistory&) = delete;

    // A new net: the history holds only step 0, the net as it is now.
    void start(const DmManager& net);
    // No net: no rows.
    void clear();
    bool empty() const { return m_last < m_first; }

    // Right after net.RunPer(t). A run calls this for every firing, so the
    // usual case is one store into the ring: [m_write, m_writeEnd) is the room
    // for firings that need nothing else (no rows to drop, no checkpoint due,
    // no end of the ring), and the steps catch up with it in sync().
    void recordFiring(const DmManager& net, int t)
    {
        if (m_write == m_writeEnd) [[unlikely]] {
            recordFiringSlowly(net, t);
            return;
        }
        *m_write++ = t;
    }
    // Right after the net's marking was set, or reset.
    void recordJump(const DmManager& net) { recordWhole(net, JumpRow); }
    void recordReset(const DmManager& net) { recordWhole(net, ResetRow); }

    // Steps kept: firstStep() to lastStep(); position() is the one the net is at.
    std::int64_t firstStep() const { return m_first; }
    std::int64_t lastStep() const { return sync(), m_last; }
    std::int64_t position() const { return sync(), m_position; }
    std::int64_t size() const { return sync(), m_last - m_first + 1; }
    bool contains(std::int64_t step) const
    {
        return sync(), !empty() && step >= m_first && step <= m_last;
    }
    int placeCount() const;
    int transitionCount() const;
    const Limits& limits() const { return m_limits; }
    // The numbers (tokens and counts) the checkpoints hold.
    std::size_t checkpointNumbers() const { return m_checkpointInts; }
    // Changes whenever a kept row may say something else than before (a new
    // net, no net, rows dropped after a step back); rows only added at the end
    // or gone at the start leave it as it is. Views that keep row texts
    // start again when it changes.
    std::uint64_t revision() const { return m_revision; }

    Kind kind(std::int64_t step) const;
    int transition(std::int64_t step) const; // -1 unless a firing
    // The marking and counts after the step.
    State stateAt(std::int64_t step) const;
    // For a firing, the other transitions open before it and closed after it
    // (empty for any other row, and for the first kept one: what came before
    // it is gone).
    std::vector<int> disabledAt(std::int64_t step) const;

    bool canStepBack() const { return sync(), !empty() && m_position > m_first; }
    bool canStepForward() const { return sync(), !empty() && m_position < m_last; }
    // Moves the position to the step and gives its state, which the caller
    // puts into the net.
    State goTo(std::int64_t step);

    // Walks the rows first to last, rebuilding each state once:
    // f(step, kind, transition, net), net holding the marking and counts after
    // the row.
    template <class F> void forEachRow(F&& f) const;

private:
    static constexpr std::int32_t BuildRow = -1, JumpRow = -2, ResetRow = -3;

    struct Checkpoint
    {
        std::int64_t step;
        State state;
    };

    void recordWhole(const DmManager& net, std::int32_t row);
    void recordFiringSlowly(const DmManager& net, int t);
    void append(std::int32_t row);
    void openRoom();
    void closeRoom() { m_write = m_writeEnd = m_writeStart = nullptr; }
    // The firings written on the fast path become steps.
    void sync() const
    {
        if (m_write != m_writeStart) {
            m_last += m_write - m_writeStart;
            m_position = m_last;
            m_writeStart = m_write;
        }
    }
    void dropAfterPosition();
    void checkpoint(const DmManager& net);
    void release(State&& state);
    void trim();
    std::size_t checkpointAtOrBefore(std::int64_t step) const;
    std::int32_t rowAt(std::int64_t step) const { return m_ring[std::size_t(step) & m_mask]; }
    void load(const State& state) const;
    void rebuild(std::int64_t step) const; // the scratch net after the step
    State scratchState() const;

    Limits m_limits;
    // The net's arcs, without a view: states are rebuilt on it.
    std::unique_ptr<DmManager> m_scratch;
    // Row of step s at s & m_mask: a transition, or one of the row codes above.
    // It doubles as the rows grow, up to room for the capacity and two
    // checkpoint spans (rows go only when a checkpoint is taken).
    std::vector<std::int32_t> m_ring;
    std::size_t m_mask = 0;
    mutable std::int32_t* m_writeStart = nullptr; // the room's first slot not yet a step
    std::int32_t* m_write = nullptr;
    std::int32_t* m_writeEnd = nullptr;
    std::deque<Checkpoint> m_checkpoints;
    std::vector<State> m_spare; // storage of checkpoints gone, for the next ones
    std::int64_t m_first = 0;
    mutable std::int64_t m_last = -1, m_position = -1; // steps; see sync()
    std::size_t m_checkpointInts = 0;
    std::uint64_t m_revision = 0;
};

template <class F> void GameHistory::forEachRow(F&& f) const
{
    sync();
    if (empty())
        return;
    load(m_checkpoints.front().state);
    for (std::int64_t step = m_first; step <= m_last; ++step) {
        const std::int32_t row = rowAt(step);
        if (step == m_first) {
            // the first row is always a checkpoint, loaded above
        } else if (row >= 0) {
            m_scratch->RunPer(row);
        } else {
            load(m_checkpoints[checkpointAtOrBefore(step)].state);
        }
        const Kind k = row >= 0          ? Kind::Firing
                       : row == JumpRow  ? Kind::Jump
                       : row == ResetRow ? Kind::Reset
                                         : Kind::Build;
        f(step, k, row >= 0 ? int(row) : -1, static_cast<const DmManager&>(*m_scratch));
    }
}

} // namespace petri
