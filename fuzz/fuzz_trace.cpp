// The trace reader on arbitrary bytes. A refusal names a line; a trace that
// reads is played on the sample net through a history, as the panel plays it,
// and that history, saved as text and as CSV, reads back and replays to the
// same marking and counts.

#include "petri/core/DmManager.h"
#include "petri/core/GameHistory.h"
#include "petri/core/Trace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Judges the text by bit patterns: the lead byte gives the length, then that many bytes less one
// must be continuations. For example 0xD1 shifted right by 5 is 6, so one continuation byte must
// follow.
bool validUtf8(std::string_view text)
{
    for (std::size_t k = 0; k < text.size();) {
        const auto byte = static_cast<unsigned char>(text[k]);
        const std::size_t length = byte < 0x80           ? 1
                                   : (byte >> 5) == 0x06 ? 2
                                   : (byte >> 4) == 0x0E ? 3
                                   : (byte >> 3) == 0x1E ? 4
                                                         : 0;
        // Length 0 means a byte that cannot start a character; the second test catches a character
        // cut off by the end of the text and keeps the loop below in bounds.
        if (length == 0 || k + length > text.size())
            return false;
        for (std::size_t c = 1; c < length; ++c)
            if ((static_cast<unsigned char>(text[k + c]) & 0xC0) != 0x80)
                return false;
        k += length;
    }
    return true;
}

// Five places and four transitions. The arc tables hold one row of five per transition, so entry t
// * 5 + p belongs to transition t and place p; the last input row carries a negative weight, -3.
const petri::NetDescription Sample{5,
                                   4,
                                   {1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -3},
                                   {0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0},
                                   {2, 5, 5, 6, 0}};

// The net and its history as the panel keeps them.
class Game : public petri::NetView
{
public:
    Game() : net(Sample, this) { history.start(net); }
    void setPerOpen(int, bool) override {}
    void setRunCount(int t, std::int32_t) override
    {
        // Firings enter the history here, through the net's own report of a run count, and not in
        // play(). While a marking is being put, such reports are not firings and must not be
        // recorded.
        if (!putting)
            history.recordFiring(net, t);
    }
    void showMarks(const std::vector<petri::DmPos>&) override {}
    void noOpenTransitions() override {}

    // Replays a trace on this game's net. Jumps and resets are recorded explicitly, after the
    // marking is in place, because putting silences setRunCount meanwhile.
    petri::ReplayResult play(const petri::Trace& trace)
    {
        petri::ReplayActions actions;
        actions.fire = [this](int t) { net.RunPer(t); };
        actions.jump = [this](const std::vector<std::int32_t>& marks) {
            putting = true;
            net.setMarking(marks);
            putting = false;
            history.recordJump(net);
        };
        actions.reset = [this] {
            putting = true;
            net.resetTo(Sample.Marks);
            putting = false;
            history.recordReset(net);
        };
        return petri::replayTrace(net, trace, actions);
    }
    petri::GameHistory::State state() const { return history.stateAt(history.lastStep()); }

    petri::DmManager net;
    petri::GameHistory history;
    bool putting = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const petri::TraceRead read = petri::readTrace(bytes);
    if (!read.ok()) {
        check(read.error.rfind("строка ", 0) == 0);
        // The message has to be UTF-8 only if the input was.
        if (validUtf8(bytes))
            check(validUtf8(read.error));
        return 0;
    }
    // readTrace is given no net, so only the sign of a transition can be checked at this point.
    for (const petri::TraceStep& step : read.trace)
        check(step.kind != petri::GameHistory::Kind::Firing || step.transition >= 0);

    Game game;
    const petri::ReplayResult result = game.play(read.trace);
    // A replay may stop early, and then it must say why. Each step done must add exactly one step
    // to the history: if a trace of five stops after two, both done and lastStep() are 2.
    check(result.done <= read.trace.size());
    check(result.finished == result.why.empty());
    check(game.history.lastStep() == std::int64_t(result.done));

    for (const std::string& saved :
         {petri::historyText(game.history), petri::historyCsv(game.history)}) {
        const petri::TraceRead again = petri::readTrace(saved);
        check(again.ok());
        check(again.trace.size() == std::size_t(game.history.size()));
        Game second;
        const petri::ReplayResult replayed = second.play(again.trace);
        // The saved history holds only steps that were really played, so unlike the fuzzed trace
        // it must replay to the end.
        check(replayed.finished);
        check(second.state() == game.state());
    }
    return 0;
}
