/*
 * Runs a Petri net: it keeps the marking, the arcs and the run counts, tests which transitions may
 * fire and fires them. The constructor copies a NetDescription into flat T x P arrays, and
 * pointRows derives the row pointers through which IsOpen and RunPer read them. TestPers refreshes
 * the Open flags and hands each open transition to its callback; CycleStep fits there and fires it
 * on CurrentNet. An optional view is told of changes, but RunPer reports just the run count, so
 * new marks need a ShowMarks call.
 */
#include "petri/core/DmManager.h"

#include "platform/core/Wrap32.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace petri {

// The net CycleStep fires on, global because a plain function pointer carries no object. Copying
// or moving a net does not update it.
DmManager* CurrentNet = nullptr;

namespace {

// Gives exactly size entries, cutting a longer source and filling a shorter one with zeros, so the
// row pointers stay in range.
std::vector<std::int32_t> copyPadded(const std::vector<std::int32_t>& from, std::size_t size)
{
    std::vector<std::int32_t> to(size, 0);
    std::copy_n(from.begin(), std::min(size, from.size()), to.begin());
    return to;
}

} // namespace

DmManager::DmManager(const NetDescription& description, NetView* view) : m_view(view)
{
    // A negative count must become 0 before the cast to size_t, which would turn -1 into a huge
    // size.
    PosCount = std::max<std::int32_t>(description.PosCount, 0);
    PerCount = std::max<std::int32_t>(description.PerCount, 0);
    const auto places = static_cast<std::size_t>(PosCount);
    const auto transitions = static_cast<std::size_t>(PerCount);

    InArcs = copyPadded(description.InArcs, transitions * places);
    OutArcs = copyPadded(description.OutArcs, transitions * places);
    pointRows();
    RunCounts.assign(transitions, 0);
    Pers.assign(transitions, DmPer{});
    Poses.assign(places, DmPos{});
    for (std::size_t p = 0; p < std::min(places, description.Marks.size()); ++p)
        Poses[p].Tokens = description.Marks[p];
}

DmManager::DmManager(const DmManager& other)
    : Poses(other.Poses), Pers(other.Pers), InArcs(other.InArcs), OutArcs(other.OutArcs),
      PosCount(other.PosCount), PerCount(other.PerCount), RunCounts(other.RunCounts),
      m_view(other.m_view)
{
    // The row pointers are rebuilt, not copied: the other net's would point into its own arrays.
    // The view is shared by both nets.
    pointRows();
}

DmManager& DmManager::operator=(const DmManager& other)
{
    if (this != &other) {
        // Copying first means a failed allocation leaves this net unchanged.
        DmManager copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Moving a vector hands over its storage, so the row starts stay valid; the
// source is left an empty net.
DmManager::DmManager(DmManager&& other) noexcept
    : Poses(std::move(other.Poses)), Pers(std::move(other.Pers)), InRows(std::move(other.InRows)),
      OutRows(std::move(other.OutRows)), InArcs(std::move(other.InArcs)),
      OutArcs(std::move(other.OutArcs)), PosCount(other.PosCount), PerCount(other.PerCount),
      RunCounts(std::move(other.RunCounts)), m_view(other.m_view)
{
    other.makeEmpty();
}

DmManager& DmManager::operator=(DmManager&& other) noexcept
{
    if (this != &other) {
        Poses = std::move(other.Poses);
        Pers = std::move(other.Pers);
        InRows = std::move(other.InRows);
        OutRows = std::move(other.OutRows);
        InArcs = std::move(other.InArcs);
        OutArcs = std::move(other.OutArcs);
        PosCount = other.PosCount;
        PerCount = other.PerCount;
        RunCounts = std::move(other.RunCounts);
        m_view = other.m_view;
        other.makeEmpty();
    }
    return *this;
}

// The counts must drop to 0 with the vectors, since the loops run by the counts and would index
// empty storage.
void DmManager::makeEmpty() noexcept
{
    Poses.clear();
    Pers.clear();
    InRows.clear();
    OutRows.clear();
    InArcs.clear();
    OutArcs.clear();
    RunCounts.clear();
    PosCount = 0;
    PerCount = 0;
}

// Releasing vectors cannot fail, so the destruction error box ("Ошибка удаления
// структуры сети") can never be raised; nothing is built for it.
DmManager::~DmManager() = default;

// Needs both arc arrays at full size and must run again whenever their storage changes. With 3
// places, row 2 starts at entry 6.
void DmManager::pointRows()
{
    const auto places = static_cast<std::size_t>(PosCount);
    const auto transitions = static_cast<std::size_t>(PerCount);
    InRows.resize(transitions);
    OutRows.resize(transitions);
    for (std::size_t t = 0; t < transitions; ++t) {
        InRows[t] = InArcs.data() + t * places;
        OutRows[t] = OutArcs.data() + t * places;
    }
}

// Does not test IsOpen, so the caller decides whether t may fire. With 5 tokens, an input of 2 and
// an output of 1, the place ends at 4.
void DmManager::RunPer(int t)
{
    assert(t >= 0 && t < PerCount);
    const std::int32_t* in = InRows[t];
    const std::int32_t* out = OutRows[t];
    DmPos* poses = Poses.data();
    for (std::int32_t p = 0; p < PosCount; ++p) {
        // Inhibitor arcs (negative entries) take nothing.
        std::int32_t tokens = poses[p].Tokens;
        if (in[p] > 0)
            tokens = platform::wrapSub(tokens, in[p]);
        if (out[p] > 0)
            tokens = platform::wrapAdd(tokens, out[p]);
        poses[p].Tokens = tokens;
    }
    RunCounts[t] = platform::wrapAdd(RunCounts[t], 1);
    if (m_view)
        m_view->setRunCount(t, RunCounts[t]);
}

// With b = -3, 2 tokens pass and 3 block; an entry of 0 sets no condition.
bool DmManager::IsOpen(int t) const
{
    assert(t >= 0 && t < PerCount);
    const std::int32_t* in = InRows[t];
    const DmPos* poses = Poses.data();
    for (std::int32_t p = 0; p < PosCount; ++p) {
        const std::int32_t b = in[p];
        const std::int32_t tokens = poses[p].Tokens;
        // An inhibitor entry b holds while b <= tokens < -b; -b wraps for the
        // lowest value, which then never holds.
        if ((b > 0 && tokens < b) || (b < 0 && (tokens >= platform::wrapNeg(b) || tokens < b)))
            return false;
    }
    return true;
}

// The callback runs inside the loop, so later transitions see its effect: if 0 and 1 need the same
// single token and the callback fires 0, then 1 is found closed. Earlier flags are not retested.
bool DmManager::TestPers(void (*callback)(int t))
{
    bool anyOpen = false;
    for (int t = 0; t < PerCount; ++t) {
        const bool open = IsOpen(t);
        Pers[t].Open = open;
        if (m_view)
            m_view->setPerOpen(t, open);
        if (open) {
            anyOpen = true;
            if (callback)
                callback(t);
        }
    }
    if (!anyOpen) {
        if (m_view)
            m_view->noOpenTransitions();
        return false;
    }
    return true;
}

void DmManager::ShowMarks()
{
    if (m_view)
        m_view->showMarks(Poses);
}

void CycleStep(int t)
{
    if (CurrentNet)
        CurrentNet->RunPer(t);
}

void DmManager::resetTo(const std::vector<std::int32_t>& marks)
{
    for (int t = 0; t < PerCount; ++t) {
        RunCounts[std::size_t(t)] = 0;
        if (m_view)
            m_view->setRunCount(t, 0);
    }
    setMarking(marks);
}

// Extra marks are ignored, and places beyond a short list keep their tokens. The marks go in first
// because TestPers reads them; without a callback it fires nothing.
void DmManager::setMarking(const std::vector<std::int32_t>& marks)
{
    for (int p = 0; p < PosCount && std::size_t(p) < marks.size(); ++p)
        Poses[std::size_t(p)].Tokens = marks[std::size_t(p)];
    TestPers();
    ShowMarks();
}

} // namespace petri
