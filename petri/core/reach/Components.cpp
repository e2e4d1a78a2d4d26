/*
 * Decides from a finished search which markings can get back to the start, and how the graph falls
 * into components. Both passes begin at a stored marking of level 0 and fire transitions on packed
 * records; a table lookup turns the resulting key into a slot number, which indexes the passes'
 * arrays. findReversible goes level by level, possibly on several threads that share the seen
 * bits, the queue and its tail. findComponents runs on the calling thread alone, with its own
 * stacks. Each charges its memory to the budget first, and a refusal or a cancel ends it through
 * `end`.
 */
#include "petri/core/reach/Components.h"

#include "petri/core/reach/Crew.h"

#include <algorithm>
#include <atomic>

namespace petri::reach {

namespace {

// Stands for no slot while a root is looked for; in `index` it marks a marking whose component is
// closed.
constexpr std::uint32_t Done = 0xFFFFFFFFu;

// A marking's counts by slot number, unpacked once while the same is asked.
class Neighbours
{
public:
    explicit Neighbours(Explored& x) : m_x(x), m_marking(x.net.places()) {}

    // The reference is to the one buffer, so loading another number overwrites it; a caller that
    // keeps the counts must copy them.
    const std::vector<std::int32_t>& load(std::uint64_t number)
    {
        if (m_loaded != number) {
            m_x.layout.unpack(m_x.table.slotAt(number), m_marking.data());
            m_loaded = number;
        }
        return m_marking;
    }

private:
    Explored& m_x;
    std::vector<std::int32_t> m_marking;
    std::uint64_t m_loaded = ~std::uint64_t(0);
};

} // namespace

Reversal findReversible(Explored& x, MemoryBudget& budget, const Proceed& proceed,
                        const PassThreads& threads)
{
    Reversal result;
    // Said before anything is held: a window shows the phase at once.
    if (!proceed(0)) {
        result.end = PassEnd::Cancelled;
        return result;
    }
    x.table.numberSlots();
    const std::uint64_t slots = x.table.slotCount(), n = x.table.size();
    MemoryCharge held(budget);
    // The bits, and the queue at its worst.
    if (!held.hold(slots / 8 + 64 + n * 4)) {
        result.end = PassEnd::MemoryLimit;
        return result;
    }
    std::uint32_t root = Done;
    for (std::uint64_t s = 0; s < slots && root == Done; ++s)
        if (x.table.holds(x.table.slotAt(s)) && x.layout.level(x.table.slotAt(s)) == 0)
            root = std::uint32_t(s);
    // Without a marking of level 0 the pass ends as Done, with reversible still false.
    if (root == Done)
        return result;
    // Which markings are reached does not depend on the order they are
    // reached in: a level's markings are shared out, each predecessor is
    // claimed by one bit set atomically, and whoever claims it queues it.
    std::vector<std::atomic<std::uint64_t>> seen(static_cast<std::size_t>(slots / 64 + 1));
    // Each marking is queued at most once, so n entries are enough and the queue never moves while
    // threads write to it.
    std::vector<std::uint32_t> queue(static_cast<std::size_t>(n));
    seen[root / 64].store(std::uint64_t(1) << (root % 64), std::memory_order_relaxed);
    queue[0] = root;
    std::atomic<std::uint64_t> tail{1};
    Crew crew(threadsFor(threads.threads));
    // Predecessors fired backwards on the stored record, only for the
    // transitions that may lead to it, and a marking's looked up together.
    const PackedNet packed(x.net, x.layout);
    const std::size_t T = x.net.transitions(), kb = x.layout.keyBytes(), stride = kb + 8;
    struct Scratch
    {
        std::vector<std::uint8_t> keys;
        std::vector<std::uint64_t> hashes;
        std::vector<std::uint32_t> leading;
    };
    std::vector<Scratch> scratch(crew.size());
    constexpr std::uint64_t MostRun = 256, Batch = 256;
    std::atomic<bool> stop{false};
    std::uint64_t asked = 0; // markings gone through when proceed was last asked
    // One turn is one level: [head, end) is fixed before the threads start, and what they claim
    // goes in from `end` on, so no entry is read in the turn that writes it. The search is over
    // when a level adds nothing.
    for (std::uint64_t head = 0; head < tail.load() && !stop;) {
        const std::uint64_t end = tail.load();
        // A level below parallelFrom is done by the caller alone and does not call ready(), so a
        // graph with only small levels starts no threads.
        const unsigned participants =
            end - head >= threads.parallelFrom ? std::min<unsigned>(crew.ready(), crew.size()) : 1;
        // Threads take runs of queue positions from here. With 4 participants a level of 2048 goes
        // out in runs of 128, and one of 10000 in runs of 256, since 625 is above MostRun.
        std::atomic<std::uint64_t> grab{head};
        // Smaller runs for a small level, so that every thread gets some.
        const std::uint64_t run =
            std::clamp<std::uint64_t>((end - head) / (4 * participants), 1, MostRun);
        crew.run(participants, [&](unsigned i) {
            Scratch& mine = scratch[i];
            if (mine.keys.empty()) {
                mine.keys.assign(T * stride + 8, 0);
                mine.hashes.resize(T);
                mine.leading.reserve(T);
            }
            std::uint32_t found[Batch];
            std::size_t count = 0;
            // One fetch_add reserves a stretch of the queue that no other thread writes. Relaxed
            // order is enough, because the entries reach the next level's readers through Crew's
            // mutex.
            const auto flush = [&] {
                const std::uint64_t at = tail.fetch_add(count, std::memory_order_relaxed);
                std::copy_n(found, count, queue.begin() + std::ptrdiff_t(at));
                count = 0;
            };
            for (;;) {
                const std::uint64_t from = grab.fetch_add(run, std::memory_order_relaxed);
                // A stop takes effect here, between runs; a run already taken is finished.
                if (from >= end || stop.load(std::memory_order_relaxed))
                    break;
                // Only the calling thread may ask: the window hears it there.
                if (i == 0 && from - asked >= 0x10000) {
                    asked = from;
                    if (!proceed(from))
                        stop = true;
                }
                for (std::uint64_t k = from; k < std::min(from + run, end); ++k) {
                    const std::uint8_t* slot = x.table.slotAt(queue[std::size_t(k)]);
                    packed.mayLeadTo(slot, mine.leading);
                    std::size_t fired = 0;
                    for (const std::uint32_t t : mine.leading) {
                        // A transition that cannot have led here leaves `fired` as it is, so the
                        // next one writes over its key.
                        std::uint8_t* key = mine.keys.data() + fired * stride;
                        if (!packed.fireBackwards(t, slot, key) || !packed.isOpen(t, key))
                            continue;
                        mine.hashes[fired] = hashRecord(key, kb);
                        x.table.prefetch(mine.hashes[fired++]);
                    }
                    for (std::size_t f = 0; f < fired; ++f) {
                        const std::uint64_t u =
                            x.table.numberOf(mine.keys.data() + f * stride, mine.hashes[f]);
                        // slotCount() is the answer for a key not in the table: firing backwards
                        // can give a marking that the start does not reach.
                        if (u == slots)
                            continue;
                        const std::uint64_t bit = std::uint64_t(1) << (u % 64);
                        // fetch_or returns the word as it was: slot 130 is bit 2 of word 2, and
                        // only the thread that finds it clear queues the marking. A separate load
                        // and store could queue it twice and run past the n entries.
                        if (seen[std::size_t(u / 64)].fetch_or(bit, std::memory_order_relaxed) &
                            bit)
                            continue;
                        found[count++] = std::uint32_t(u);
                        if (count == Batch)
                            flush();
                    }
                }
            }
            // The last, partly filled batch; without it the next level would miss markings.
            flush();
        });
        head = end;
    }
    if (stop) {
        result.end = PassEnd::Cancelled;
        return result;
    }
    // Each claimed marking added one to tail, so n means that every stored marking can reach the
    // start.
    result.reversible = tail.load() == n;
    return result;
}

namespace {

// One marking on the current path. The path can be as long as the graph has markings, too deep for
// recursion, so it is kept on the heap.
struct Frame
{
    std::uint32_t node;
    std::uint32_t left; // its successors not tried yet
};

} // namespace

Components findComponents(Explored& x, MemoryBudget& budget, const Proceed& proceed)
{
    Components result;
    x.table.numberSlots();
    const std::uint64_t slots = x.table.slotCount(), n = x.table.size();
    const std::size_t T = x.net.transitions();
    // With 1024 slots and 500 markings the charge is 8192 + 256 + 6000 + 64 = 14512 bytes;
    // `untried` is charged later, as it grows.
    MemoryCharge held(budget);
    // index and low per slot, two bits, a frame and a member per marking.
    if (!held.hold(slots * 8 + slots / 4 + n * (8 + 4) + 64)) {
        result.end = PassEnd::MemoryLimit;
        return result;
    }
    // index is 0 for a marking not entered yet, then its number in order of entry, from 1 on. low
    // is the least index it is known to lead back to among the markings still in `members`.
    std::vector<std::uint32_t> index(slots, 0), low(slots, 0);
    // leaves marks a marking with an arc out of its component; one such member keeps the component
    // from being terminal.
    std::vector<bool> onStack(slots, false), leaves(slots, false);
    std::vector<Frame> frames;
    std::vector<std::uint32_t> members;
    frames.reserve(std::size_t(n)); // as counted: never moved, never doubled
    members.reserve(std::size_t(n));
    std::vector<char> labels(T), live(T, 1);
    std::uint32_t counter = 0;
    std::uint64_t components = 0, terminal = 0, homeSize = 0;
    std::vector<std::int32_t> home;
    std::uint64_t homeLevel = 0;
    Neighbours around(x);
    // Successors fired on the stored record itself, only for transitions
    // that can open, and all of a marking's looked up together when it is
    // entered: their cache misses overlap. Those not tried yet wait in
    // `untried`, the top frame's on top, next one last.
    const PackedNet packed(x.net, x.layout);
    const std::size_t kb = x.layout.keyBytes(), stride = kb + 8;
    std::vector<std::uint8_t> keys(T * stride + 8, 0);
    std::vector<std::uint64_t> hashes(T);
    std::vector<std::uint32_t> opens, untried;
    opens.reserve(T);
    const std::uint64_t fixed = held.bytes();
    bool roomLeft = true;
    // Numbers v, puts it on both stacks and lists its successors. When the budget refuses more
    // room it pushes no frame and clears roomLeft, which ends the main loop.
    auto enter = [&](std::uint32_t v) {
        index[v] = low[v] = ++counter;
        onStack[v] = true;
        members.push_back(v);
        const std::uint8_t* slot = x.table.slotAt(v);
        packed.openIn(slot, opens);
        // At capacity 4096 with 4090 waiting and 10 more to add, 8192 entries are asked for. The
        // charge is made before the array grows and names the whole of it plus the fixed part.
        if (untried.size() + opens.size() > untried.capacity()) {
            const std::size_t more = std::max<std::size_t>(
                {2 * untried.capacity(), untried.size() + opens.size(), 4096});
            if (!held.hold(fixed + more * 4)) {
                roomLeft = false;
                return;
            }
            untried.reserve(more);
        }
        // The search was complete: every successor is stored, so it fits
        // the fields and the table has it.
        for (std::size_t i = 0; i < opens.size(); ++i) {
            std::uint8_t* key = keys.data() + i * stride;
            packed.fire(opens[i], slot, key);
            hashes[i] = hashRecord(key, kb);
            x.table.prefetch(hashes[i]);
        }
        const std::size_t before = untried.size();
        for (std::size_t i = opens.size(); i-- > 0;) {
            const std::uint64_t w = x.table.numberOf(keys.data() + i * stride, hashes[i]);
            if (w < slots) {
                untried.push_back(std::uint32_t(w));
                __builtin_prefetch(&index[std::size_t(w)]);
            }
        }
        // Counts what was pushed, not what was open: with too high a count this frame would pop
        // successors that belong to the one below.
        frames.push_back({v, std::uint32_t(untried.size() - before)});
    };
    std::uint32_t root = Done;
    for (std::uint64_t s = 0; s < slots && root == Done; ++s)
        if (x.table.holds(x.table.slotAt(s)) && x.layout.level(x.table.slotAt(s)) == 0)
            root = std::uint32_t(s);
    if (root == Done)
        return result;
    enter(root);
    while (!frames.empty() && roomLeft) {
        Frame& top = frames.back();
        const std::uint32_t v = top.node;
        if (top.left > 0) {
            --top.left;
            const std::uint32_t w = untried.back();
            untried.pop_back();
            if (index[w] == 0) {
                enter(w);
                if ((counter & 0xFFFF) == 0 && !proceed(counter)) {
                    result.end = PassEnd::Cancelled;
                    return result;
                }
            } else if (onStack[w]) {
                // The arc leads back into an open component. If marking 1 leads to 2 and 2 back to
                // 1, low of 2 becomes 1, so 2 closes nothing and passes the 1 on to its parent
                // when its frame is popped.
                low[v] = std::min(low[v], index[w]);
            } else {
                // w's component is already closed and cannot take in v, so this arc leaves v's
                // component.
                leaves[v] = true;
            }
            continue;
        }
        frames.pop_back();
        // v was entered first in its component, whose members are v and all that follow it in
        // `members`. With {5, 9, 7} and v = 9, base() points at position 2, so `first` is 1 and
        // the component is {9, 7}.
        if (low[v] == index[v]) {
            const auto first = std::size_t(std::find(members.rbegin(), members.rend(), v).base() -
                                           members.begin()) -
                               1;
            bool closed = true;
            for (std::size_t k = first; k < members.size(); ++k)
                closed = closed && !leaves[members[k]];
            if (closed) {
                std::fill(labels.begin(), labels.end(), 0);
                for (std::size_t k = first; k < members.size(); ++k) {
                    const std::uint32_t m = members[k];
                    const std::uint8_t* slot = x.table.slotAt(m);
                    packed.openIn(slot, opens);
                    for (const std::uint32_t u : opens)
                        labels[u] = 1;
                    // The home example: the nearest to the start, then the least.
                    const std::uint64_t level = x.layout.level(slot);
                    // The example is reported only for a single terminal component, so later ones
                    // need not look for it; the level test spares unpacking markings farther away.
                    if (terminal != 0 || (!home.empty() && level > homeLevel))
                        continue;
                    const std::vector<std::int32_t>& counts = around.load(m);
                    if (home.empty() || level < homeLevel || counts < home) {
                        home = counts;
                        homeLevel = level;
                    }
                }
                // A transition stays live only if each terminal component opens it: labels {1, 0}
                // and then {1, 1} leave {1, 0}.
                for (std::size_t u = 0; u < T; ++u)
                    live[u] = char(live[u] && labels[u]);
                if (terminal++ == 0)
                    homeSize = members.size() - first;
            }
            for (std::size_t k = first; k < members.size(); ++k) {
                onStack[members[k]] = false;
                index[members[k]] = Done;
                low[members[k]] = std::uint32_t(components);
            }
            members.resize(first);
            ++components;
            // The marking below entered v, and v's component has closed without it, so that arc
            // leaves the parent's component.
            if (!frames.empty())
                leaves[frames.back().node] = true;
        } else if (!frames.empty()) {
            const std::uint32_t u = frames.back().node;
            low[u] = std::min(low[u], low[v]);
        }
    }
    if (!roomLeft) {
        result.end = PassEnd::MemoryLimit;
        return result;
    }
    result.count = components;
    result.terminal = terminal;
    result.live = std::move(live);
    if (terminal == 1) {
        result.homeMarkings = homeSize;
        result.homeExample = std::move(home);
    }
    return result;
}

} // namespace petri::reach
