// The description reader on arbitrary text of up to 512 bytes. The text is
// read twice: from an exactly sized heap copy without its terminating zero,
// so that any read or write past the text hits ASan's redzone, and from a
// DescriptionBuffer as the panel uses it; both must agree. A net that reads is
// then built and swept.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace {

// Aborts the process, which libFuzzer reports as a crash together with the input that caused it.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Counts the reader's calls of its mark callback and notes whether they all passed the same
// argument. The harness compares the count between the two readings and later with the number of
// places.
struct MarkCalls
{
    std::size_t count = 0;
    bool allSame = true;
    std::int32_t argument = 0;

    // The callback holds a pointer to this object, so the MarkCalls must stay alive and in place
    // for as long as the reader may call it.
    std::function<void(std::int32_t)> recorder()
    {
        return [this](std::int32_t p) {
            // The first call has nothing to be compared with; from the second on, each argument is
            // held against the one before.
            if (count > 0 && p != argument)
                allSame = false;
            argument = p;
            ++count;
        };
    }
};

bool sameNet(const petri::NetDescription& a, const petri::NetDescription& b)
{
    return a.PosCount == b.PosCount && a.PerCount == b.PerCount && a.InArcs == b.InArcs &&
           a.OutArcs == b.OutArcs && a.Marks == b.Marks;
}

// Checks every display write against the net's shape.
class CheckingView : public petri::NetView
{
public:
    explicit CheckingView(const petri::NetDescription& net) : m_net(net) {}

    void setPerOpen(int t, bool) override { check(t >= 0 && t < m_net.PerCount); }
    void setRunCount(int t, std::int32_t) override { check(t >= 0 && t < m_net.PerCount); }
    void showMarks(const std::vector<petri::DmPos>& poses) override
    {
        check(poses.size() == static_cast<std::size_t>(m_net.PosCount));
    }
    void noOpenTransitions() override {}

private:
    // Held by reference: the description has to outlive the view, as it does in runNet, where both
    // last until the function returns.
    const petri::NetDescription& m_net;
};

// Drives an accepted net through sweeps, firings and a copy, while CheckingView aborts on a
// transition index or a number of places outside the description.
void runNet(const petri::NetDescription& description)
{
    CheckingView view(description);
    petri::DmManager net(description, &view);
    // CurrentNet is a global pointer, here to a local object. It is set before the first sweep,
    // moved to the copy before that one is swept, and cleared at the end so that it never outlives
    // either.
    petri::CurrentNet = &net;
    for (int sweep = 0; sweep < 4; ++sweep) {
        net.TestPers(petri::CycleStep);
        net.ShowMarks();
    }
    // Every transition is run without asking whether it is open, so RunPer also has to cope with
    // closed ones.
    for (int t = 0; t < net.PerCount; ++t)
        net.RunPer(t);
    net.TestPers();

    petri::DmManager copy(net);
    petri::CurrentNet = &copy;
    copy.TestPers(petri::CycleStep);
    // Row pointers copied as they are would still point into the first net's arcs. Each must point
    // into the copy's own table, one row of PosCount entries per transition: with 3 places, row 2
    // starts at entry 6.
    for (std::size_t t = 0; t < copy.InRows.size(); ++t)
        check(copy.InRows[t] == copy.InArcs.data() + t * static_cast<std::size_t>(copy.PosCount));
    petri::CurrentNet = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Returning -1 tells libFuzzer to keep the input out of the corpus.
    if (size > petri::DescriptionLimit)
        return -1;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    petri::DescriptionBuffer buffer;
    check(buffer.assign(input));
    // The length may be less than size, and everything below that speaks of the text means these
    // first length bytes.
    const std::size_t length = buffer.length();

    // An empty text still gets a block of one byte, while the span handed to the reader keeps
    // length 0.
    const auto exact = std::make_unique<char[]>(std::max<std::size_t>(length, 1));
    std::copy_n(input.data(), length, exact.get());
    MarkCalls exactCalls;
    const petri::ReadResult exactResult =
        petri::readDescriptionText(std::span<char>(exact.get(), length), exactCalls.recorder());

    MarkCalls calls;
    const petri::ReadResult result = petri::readDescription(buffer, calls.recorder());

    check(result.refusal == exactResult.refusal);
    check(sameNet(result.net, exactResult.net));
    check(calls.count == exactCalls.count);
    check(std::equal(exact.get(), exact.get() + length, buffer.data()));

    // Inside the text only upper-casing and cut commas; behind it nothing.
    for (std::size_t i = 0; i < length; ++i) {
        // The reader edits the text in place, so each byte is compared with the input: "a" may
        // stay only as "A", a comma may stay or become zero, and a digit must not change.
        const char before = input[i];
        const char after = buffer.bytes[i];
        const char upper =
            before >= 'a' && before <= 'z' ? static_cast<char>(before - 'a' + 'A') : before;
        check(after == upper || (before == ',' && after == '\0'));
    }
    // With length 3 and size 5, bytes 3 and 4 must still be the input's and the rest of the buffer
    // zero.
    for (std::size_t i = length; i < buffer.bytes.size(); ++i)
        check(buffer.bytes[i] == (i < size ? input[i] : '\0'));

    const petri::NetDescription& net = result.net;
    check(calls.allSame);
    if (!result.ok()) {
        // A refusal must leave no half-read net behind: both counts are zero and all three tables
        // empty.
        check(net.PosCount == 0 && net.PerCount == 0 && net.InArcs.empty() && net.OutArcs.empty() &&
              net.Marks.empty());
        return 0;
    }
    check(net.PosCount >= 0 && net.PosCount <= petri::CountLimit);
    check(net.PerCount >= 0 && net.PerCount <= petri::CountLimit);
    const auto places = static_cast<std::size_t>(net.PosCount);
    const auto entries = places * static_cast<std::size_t>(net.PerCount);
    check(net.InArcs.size() == entries && net.OutArcs.size() == entries);
    check(net.Marks.size() == places);
    // One call per place, each with the total number of places: a net of 3 places gives three
    // calls with 3. Without places there is no argument to compare.
    check(calls.count == places && (places == 0 || calls.argument == net.PosCount));

    runNet(net);
    return 0;
}
