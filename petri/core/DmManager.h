#pragma once
// The net model. Data flow: built from a NetDescription (everything copied),
// it keeps the marking, the open flags and the firing counts; RunPer fires one
// transition, TestPers evaluates (and, with CycleStep, fires) in transition
// order, ShowMarks publishes the marking. Every display write goes through a
// NetView, so the firing rule runs without widgets in tests and benchmarks.

#include "petri/core/DescriptionReader.h"

#include <cstdint>
#include <vector>

namespace petri {

struct DmPos
{
    std::int32_t Tokens = 0;
};

struct DmPer
{
    bool Open = false;
};

// Where the model's display writes go; the panel implements it.
class NetView
{
public:
    virtual ~NetView() = default;
    virtual void setPerOpen(int t, bool open) = 0;               // PerLabels[t] and RunButtons[t]
    virtual void setRunCount(int t, std::int32_t count) = 0;     // caption of CountLabels[t]
    virtual void showMarks(const std::vector<DmPos>& poses) = 0; // row 1 of MarksGr
    virtual void noOpenTransitions() = 0;                        // the information box
};

class DmManager
{
public:
    // Copies the counts, both matrices and the marking; no evaluation, no
    // display. Arrays shorter than the counts need are padded with zeros.
    DmManager(const NetDescription& description, NetView* view = nullptr);
    // Copies point their row starts into their own matrices.
    DmManager(const DmManager& other);
    DmManager& operator=(const DmManager& other);
    // A moved-from model is left with no places and no transitions.
    DmManager(DmManager&& other) noexcept;
    DmManager& operator=(DmManager&& other) noexcept;
    ~DmManager();

    std::vector<DmPos> Poses;
    std::vector<DmPer> Pers;
    std::vector<std::int32_t*> InRows, OutRows; // row starts into InArcs / OutArcs
    std::vector<std::int32_t> InArcs, OutArcs;  // PerCount x PosCount, row = transition
    std::int32_t PosCount = 0, PerCount = 0;
    std::vector<std::int32_t> RunCounts;

    // Fires t without testing it, counts the firing and shows the new count.
    void RunPer(int t);
    // Whether t could fire on the marking as it is now; changes nothing.
    bool IsOpen(int t) const;
    // Tests every transition in order, sets Open and its row's state, and fires
    // each open one at once through the callback. False (after telling the
    // view) when none was open.
    bool TestPers(void (*callback)(int t) = nullptr);
    void ShowMarks();
    // "Начальное состояние": counts to 0, tokens from marks (places beyond it
    // keep theirs), then the open test and the display, as after building.
    void resetTo(const std::vector<std::int32_t>& marks);
    // Tokens from marks (places beyond it keep theirs), then the open test and
    // the display; the counts stay.
    void setMarking(const std::vector<std::int32_t>& marks);
    void setView(NetView* view) { m_view = view; }

private:
    void pointRows();
    void makeEmpty() noexcept;

    NetView* m_view = nullptr;
};

// The net now built, or null (owned by the panel).
extern DmManager* CurrentNet;

// The sweep callback: RunPer(t) on CurrentNet.
void CycleStep(int t);

} // namespace petri
