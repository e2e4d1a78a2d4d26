#pragma once
// A net kept as the panel keeps it, for tests of the token game: every count
// the model reports after a firing is a history row; jumps, resets and steps
// write the state without one.

#include "petri/core/DmManager.h"
#include "petri/core/GameHistory.h"
#include "petri/core/Trace.h"

#include <vector>

namespace testing_support {

class Game : public petri::NetView
{
public:
    explicit Game(const petri::NetDescription& description, petri::GameHistory::Limits limits = {})
        : net(description, this), history(limits), initial(description.Marks)
    {
        petri::CurrentNet = &net;
        history.start(net);
    }
    ~Game() override { petri::CurrentNet = nullptr; }

    void setPerOpen(int, bool) override {}
    void setRunCount(int t, std::int32_t) override
    {
        if (!putting)
            history.recordFiring(net, t);
    }
    void showMarks(const std::vector<petri::DmPos>&) override {}
    void noOpenTransitions() override {}

    void sweep() { net.TestPers(petri::CycleStep); }
    void jump(const std::vector<std::int32_t>& marks)
    {
        putting = true;
        net.setMarking(marks);
        putting = false;
        history.recordJump(net);
    }
    void reset()
    {
        putting = true;
        net.resetTo(initial);
        putting = false;
        history.recordReset(net);
    }
    void goTo(std::int64_t step)
    {
        const petri::GameHistory::State state = history.goTo(step);
        putting = true;
        for (std::size_t p = 0; p < state.tokens.size(); ++p)
            net.Poses[p].Tokens = state.tokens[p];
        net.RunCounts = state.counts;
        putting = false;
    }
    // A trace carried out on this net as the panel carries it out.
    petri::ReplayActions actions()
    {
        return {[this](int t) { net.RunPer(t); },
                [this](const std::vector<std::int32_t>& marks) { jump(marks); },
                [this] { reset(); }};
    }
    petri::GameHistory::State now() const
    {
        petri::GameHistory::State state;
        for (const auto& pos : net.Poses)
            state.tokens.push_back(pos.Tokens);
        state.counts = net.RunCounts;
        return state;
    }

    petri::DmManager net;
    petri::GameHistory history;
    std::vector<std::int32_t> initial;
    bool putting = false;
};

} // namespace testing_support
