// The reachability graph, breadth first. Markings are stored once each, packed
// into as few bytes per place as the counts seen so far need, in chunks that
// never move; one open-addressing table of 32-bit ids finds them. Markings
// are numbered in the order they are found, so the queue is the store itself
// and each breadth-first level is a range of ids: a shortest firing sequence
// is walked back by firing in reverse and looking the predecessor up. No arc
// is kept: the components pass fires again and looks the successors up.

#include "petri/core/NetAnalysis.h"

#include "petri/core/DmManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace petri {

namespace {

// Stands for a free table slot and for an id that was not found. Insert keeps ids below m_idMask -
// 1, so no filled slot can look like this value.
constexpr std::uint32_t Empty = 0xFFFFFFFFu;
// The upper bits of an id choose the chunk and the lower 16 the record in it: id 65541 is record 5
// of chunk 1.
constexpr unsigned ChunkShift = 16;
constexpr std::uint32_t ChunkStates = 1u << ChunkShift;
// The largest count a marking can hold, kept in 64 bits so that Top + 1 and sums compared with it
// do not overflow.
constexpr std::int64_t Top = std::numeric_limits<std::int32_t>::max();

// Large blocks ask for huge pages: random probes into tens of megabytes
// otherwise spend about as long walking page tables as waiting for memory.
class Block
{
public:
    static constexpr std::size_t Huge = std::size_t(2) << 20;

    Block() = default;
    // The size is rounded up to a whole number of alignment units: 100 bytes become 128. The
    // memory is not cleared, so its users must write before they read.
    explicit Block(std::size_t bytes)
        : m_align(bytes >= Huge ? Huge : 64), m_bytes((bytes + m_align - 1) / m_align * m_align)
    {
        m_data = static_cast<std::uint8_t*>(::operator new(m_bytes, std::align_val_t(m_align)));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // This is a hint. If the kernel declines it, the block works the same on ordinary pages,
        // so the result is not looked at.
        if (m_align == Huge)
            madvise(m_data, m_bytes, MADV_HUGEPAGE);
#endif
    }
    // Swapping with the default members leaves the other block empty, so its destructor frees
    // nothing.
    Block(Block&& other) noexcept
    {
        swap(other);
    }
    // The old memory moves into a local and is freed when that goes out of scope, so assigning an
    // empty Block releases what was held.
    Block& operator=(Block&& other) noexcept
    {
        Block gone(std::move(*this));
        swap(other);
        return *this;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block()
    {
        // Memory from the aligned operator new must go back through the aligned operator delete
        // with the same alignment, which is why m_align is kept.
        if (m_data)
            ::operator delete(m_data, std::align_val_t(m_align));
    }

    std::uint8_t* get() const
    {
        return m_data;
    }
    std::size_t bytes() const
    {
        return m_bytes;
    }

private:
    void swap(Block& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_align, other.m_align);
        std::swap(m_bytes, other.m_bytes);
    }

    std::uint8_t* m_data = nullptr;
    // The constructor computes m_bytes from m_align, and members are initialised in the order they
    // are declared, so m_align has to stay first.
    std::size_t m_align = 64, m_bytes = 0;
};

struct Guard
{
    std::int32_t place;
    std::int64_t low, high; // open while low <= tokens < high
};

// The net effect of a firing on one place: what it puts there less what it takes.
struct Change
{
    std::int32_t place;
    std::int64_t delta;
};

// Guards and changes are separate lists because a place can be tested without being changed and
// changed without being tested.
struct Transition
{
    std::vector<Guard> guards;
    std::vector<Change> changes;
};

// The panel's open test as guards on the counts, and the firing as changes;
// constant[p] stays 1 for a place that no firing changes.
std::vector<Transition> compileNet(const AnalysisNet& net, std::vector<char>& constant)
{
    const int T = net.transitions, P = net.places;
    std::vector<Transition> transitions(static_cast<std::size_t>(T));
    constant.assign(std::size_t(P), 1);
    for (int t = 0; t < T; ++t) {
        Transition& tr = transitions[std::size_t(t)];
        for (const AnalysisNet::Arc& arc : net.arcsOf(std::size_t(t))) {
            const int p = arc.place;
            const std::int64_t b = arc.in, h = arc.inhibitor, c = arc.out;
            // An input of b needs at least b tokens. The upper bound Top + 1 lies above every
            // count and so excludes none.
            if (b > 0)
                tr.guards.push_back({p, b, Top + 1});
            // The range from 1 up to but not including 0 is empty, so the transition never opens.
            // The ordinary rule below would give an upper bound of 2^31, which no count reaches.
            // For h = -3 that rule opens the transition while -3 <= tokens < 3.
            if (h == std::numeric_limits<std::int32_t>::min())
                tr.guards.push_back({p, 1, 0});
            else if (h < 0)
                tr.guards.push_back({p, h, -h});
            // When a firing puts back just what it takes, such as 2 in and 2 out, no change is
            // recorded and the place may stay constant; the guard above still tests it.
            const std::int64_t delta = c - b;
            if (delta != 0) {
                tr.changes.push_back({p, delta});
                constant[std::size_t(p)] = 0;
            }
        }
    }
    return transitions;
}

// All guards must hold, and a transition without guards is open in every marking. Counts are
// compared in 64 bits because a bound can be 2^31.
bool isOpen(const Transition& tr, const std::int32_t* marking)
{
    for (const Guard& g : tr.guards) {
        const std::int64_t tokens = marking[g.place];
        if (tokens < g.low || tokens >= g.high)
            return false;
    }
    return true;
}

// Reads whole words: every record has at least 8 readable bytes after it
// (the scratch records are padded, the chunks have a tail), and the bytes
// past the record are masked off.
std::uint64_t hashBytes(const std::uint8_t* bytes, std::size_t size)
{
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ size;
    while (size >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9u;
        h ^= h >> 31;
        bytes += 8;
        size -= 8;
    }
    if (size > 0) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        // With 3 bytes left the shift is 40 and the mask keeps the low 24 bits, which on a
        // little-endian machine are the first 3 bytes. The size test above keeps the shift below
        // 64, where it would be undefined.
        word &= ~std::uint64_t(0) >> (64 - 8 * size);
        h = (h ^ word) * 0x94D049BB133111EBu;
    }
    // The table takes its slot from the low bits and its tag from the high ones, so the closing
    // steps spread the last word over both ends.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 32);
}

// Records are short and have 8 spare bytes after them, so whole words are
// compared (the bytes past the record masked off) and copied (the copy may
// spill into the spare bytes or the next, still unused, record).
bool sameRecord(const std::uint8_t* a, const std::uint8_t* b, std::size_t size)
{
    for (; size >= 8; size -= 8, a += 8, b += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    // Leaves before the mask below would need a shift by 64. Records of no bytes, from a net where
    // nothing changes, are equal.
    if (size == 0)
        return true;
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return ((x ^ y) & (~std::uint64_t(0) >> (64 - 8 * size))) == 0;
}

// Ten bytes are copied as two words, 16 bytes. Records that lie side by side must therefore be
// written in ascending order, or the spill would damage the start of a neighbour already in use.
void copyRecord(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    for (std::size_t i = 0; i < size; i += 8)
        std::memcpy(to + i, from + i, 8);
}

// 0 to 255 need 1 byte and 256 needs 2. Four are enough for any field: the widest span, from -2^31
// to 2^31 - 1, is 2^32 - 1.
unsigned bytesFor(std::uint64_t value)
{
    unsigned width = 1;
    while (width < 4 && value >> (8 * width))
        ++width;
    return width;
}

// Width 0 is the field of a constant place and holds just the value 0, that is, the base itself.
std::uint64_t fieldMax(unsigned width)
{
    return width == 0 ? 0 : (std::uint64_t(1) << (8 * width)) - 1;
}

// Does one exploration and writes its findings into the caller's report. run lays out the record
// format, explores level by level, rebuilds the firing sequences to deadlocks, and then looks for
// components. The net, the options and the report are held by reference and must outlive the
// object. Ids stay fixed once given, while record layout, chunks and table may be replaced
// whenever a field is widened.
class Explorer
{
public:
    Explorer(const AnalysisNet& net, const std::vector<std::int32_t>& start,
             const AnalysisOptions& options, ReachabilityReport& report)
        : m_net(net), m_options(options), m_report(report), m_places(std::size_t(net.places))
    {
        m_transitions = compileNet(net, m_constant);
        // A start marking that is too short is filled up with zeros, and surplus entries are
        // ignored.
        m_start.assign(m_places, 0);
        std::copy_n(start.begin(), std::min(start.size(), m_places), m_start.begin());
    }

    void run()
    {
        m_report.ran = true;
        m_report.stateLimit = m_options.stateLimit;
        m_report.memoryLimit = m_options.memoryLimit;
        m_report.lowest = m_start;
        m_report.highest = m_start;
        m_report.enabledSomewhere.assign(std::size_t(m_net.transitions), 0);
        layOut();
        explore();
        m_report.markings = m_count;
        m_report.bytesPerMarking = m_stride;
        // Closes the last level after an early stop. After a full exploration the last start
        // already equals the count, because the last level found nothing new.
        if (m_levelStart.back() != m_count)
            m_levelStart.push_back(m_count);
        // This has to come before the components pass: it looks predecessors up in the table,
        // which that pass may release.
        findDeadlockSequences();
        // Components of a partly explored graph would mean nothing, since unseen arcs could join
        // or leave them.
        if (m_report.stop == StopReason::Complete && m_options.components)
            findComponents();
        m_report.peakBytes = m_peak;
    }

private:
    // ---- packing -----------------------------------------------------------
    // A place that no firing changes takes no byte; the others store the count
    // less their lowest possible value: counts never fall below min(start, 0),
    // as a firing only takes from a place holding at least what it takes.
    void layOut()
    {
        m_base.resize(m_places);
        m_width.resize(m_places);
        m_offset.resize(m_places);
        for (std::size_t p = 0; p < m_places; ++p) {
            // A constant place keeps its start count as base, so unpacking its empty field gives
            // that count back. Otherwise a start of 300 gives base 0 and 2 bytes, and a start of
            // -2 gives base -2 and 1 byte, which covers -2 to 253.
            m_base[p] = m_constant[p] ? m_start[p] : std::min<std::int32_t>(m_start[p], 0);
            m_width[p] =
                m_constant[p] ? 0 : bytesFor(std::uint64_t(std::int64_t(m_start[p]) - m_base[p]));
        }
        placeFields();
    }

    // Widths 1, 0 and 2 give offsets 0, 1 and 1 and a stride of 3. Both work records are cleared
    // here, so whoever calls this while a marking is in m_record has to load it again.
    void placeFields()
    {
        std::size_t offset = 0;
        for (std::size_t p = 0; p < m_places; ++p) {
            m_offset[p] = std::uint32_t(offset);
            offset += m_width[p];
        }
        m_stride = offset;
        m_scratch.assign(m_stride + 8, 0);
        m_record.assign(m_stride + 8, 0);
    }

    // Writes the low byte first and drops whatever exceeds the width, so the caller makes sure
    // with fits that the count has room.
    void putField(std::uint8_t* record, std::size_t p, std::int64_t tokens) const
    {
        const auto value = std::uint64_t(tokens - m_base[p]);
        std::uint8_t* at = record + m_offset[p];
        for (unsigned i = 0; i < m_width[p]; ++i)
            at[i] = std::uint8_t(value >> (8 * i));
    }

    void pack(const std::int32_t* marking, std::uint8_t* record) const
    {
        for (std::size_t p = 0; p < m_places; ++p)
            putField(record, p, marking[p]);
    }

    void unpack(const std::uint8_t* record, std::int32_t* marking) const
    {
        unpackWith(m_width, m_offset, record, marking);
    }

    // Width and offset are passed in so that widen can read records in the old layout while the
    // members already describe the new one. The bases do not change after layOut, so both layouts
    // share them.
    void unpackWith(const std::vector<unsigned>& width, const std::vector<std::uint32_t>& offset,
                    const std::uint8_t* record, std::int32_t* marking) const
    {
        for (std::size_t p = 0; p < m_places; ++p) {
            const std::uint8_t* at = record + offset[p];
            std::uint64_t value = 0;
            for (unsigned i = 0; i < width[p]; ++i)
                value |= std::uint64_t(at[i]) << (8 * i);
            marking[p] = std::int32_t(std::int64_t(value) + m_base[p]);
        }
    }

    // The lower bound is tested first because a negative difference would wrap to a huge unsigned
    // number.
    bool fits(std::size_t p, std::int64_t tokens) const
    {
        return tokens >= m_base[p] && std::uint64_t(tokens - m_base[p]) <= fieldMax(m_width[p]);
    }

    // Widens place p to hold tokens: every stored marking is packed again,
    // one chunk at a time, and the table is filled again.
    bool widen(std::size_t p, std::int64_t tokens)
    {
        const std::vector<unsigned> oldWidth = m_width;
        const std::vector<std::uint32_t> oldOffset = m_offset;
        const std::size_t oldStride = m_stride;
        const unsigned width = bytesFor(std::uint64_t(tokens - m_base[p]));
        const std::size_t newStride = oldStride + (width - oldWidth[p]);
        // The room asked for is the growth of all chunks plus one whole new chunk, as a chunk and
        // its replacement exist side by side while records move. Nothing has been altered yet, so
        // a refusal leaves the store usable in its old layout.
        if (!allow(std::uint64_t(m_chunks.size()) * ChunkStates * (newStride - oldStride) +
                   std::uint64_t(ChunkStates) * newStride))
            return false;
        m_width[p] = width;
        placeFields();

        std::vector<std::int32_t> marking(m_places);
        for (std::size_t c = 0; c < m_chunks.size(); ++c) {
            Block fresh(std::size_t(ChunkStates) * newStride + 8);
            // The last chunk is usually part full: with 70000 markings chunk 0 has 65536 and chunk
            // 1 the other 4464.
            const auto inChunk =
                std::uint32_t(std::min<std::uint64_t>(ChunkStates, m_count - c * ChunkStates));
            for (std::uint32_t i = 0; i < inChunk; ++i) {
                unpackWith(oldWidth, oldOffset, m_chunks[c].get() + std::size_t(i) * oldStride,
                           marking.data());
                pack(marking.data(), fresh.get() + std::size_t(i) * newStride);
            }
            m_chunks[c] = std::move(fresh);
        }
        m_chunkBytes = 0;
        for (const Block& chunk : m_chunks)
            m_chunkBytes += chunk.bytes();
        // Hashes are taken over the packed bytes, so the new layout gives every marking a new hash
        // and slot. The ids, and with them the levels and recorded arcs, stay as they are.
        refill();
        notePeak();
        return true;
    }

    // ---- store and table ---------------------------------------------------
    std::uint8_t* at(std::uint64_t id) const
    {
        return m_chunks[id >> ChunkShift].get() + (id & (ChunkStates - 1)) * m_stride;
    }

    std::uint64_t heldBytes() const { return m_chunkBytes + m_tableBlock.bytes() + m_extraBytes; }

    bool allow(std::uint64_t more) const { return heldBytes() + more <= m_options.memoryLimit; }

    void notePeak() { m_peak = std::max(m_peak, heldBytes()); }

    // A slot holds an id in its low bits and, above them, as many bits of the
    // record's hash as the state limit leaves free: most slots of other
    // records are passed over without reading the record itself.
    void chooseSlotBits()
    {
        // Finds the fewest bits whose range exceeds stateLimit + 1. A limit of 1000000 gives 20
        // bits, as 2^20 is 1048576, and leaves 12 bits of each slot for the hash.
        m_idBits = 1;
        while (m_idBits < 32 && (std::uint64_t(1) << m_idBits) <= m_options.stateLimit + 1)
            ++m_idBits;
        m_idMask = m_idBits == 32 ? Empty : (std::uint32_t(1) << m_idBits) - 1;
    }

    std::uint32_t tagOf(std::uint64_t hash) const
    {
        // With 20 id bits these are the top 12 bits of the hash, moved above the id. With 32 id
        // bits no tag is left, and the shift by 64 would be undefined.
        return m_idBits == 32 ? 0 : std::uint32_t(hash >> (32 + m_idBits)) << m_idBits;
    }

    std::uint32_t find(const std::uint8_t* record) const
    {
        return findHashed(record, hashBytes(record, m_stride));
    }

    // Starts at the slot given by the low hash bits and steps on until the record or a free slot
    // turns up. It ends because insert keeps at least a quarter of the slots free. The mask works
    // as the size is a power of two: 1024, doubled as needed.
    std::uint32_t findHashed(const std::uint8_t* record, std::uint64_t hash) const
    {
        const std::uint64_t mask = m_tableSize - 1;
        const std::uint32_t tag = tagOf(hash);
        for (std::uint64_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = m_table[slot];
            if (held == Empty)
                return Empty;
            if ((held & ~m_idMask) == tag && sameRecord(at(held & m_idMask), record, m_stride))
                return held & m_idMask;
        }
    }

    // Compares nothing, so the record must be known to be absent. Entries are never taken out one
    // by one, and a free slot therefore always ends a probe chain.
    void place(std::uint64_t hash, std::uint32_t id)
    {
        const std::uint64_t mask = m_tableSize - 1;
        std::uint64_t slot = hash & mask;
        while (m_table[slot] != Empty)
            slot = (slot + 1) & mask;
        m_table[slot] = tagOf(hash) | id;
    }

    // Hashes run a few ids ahead of the stores, with their slots fetched, so
    // the table's cache misses overlap.
    void refill()
    {
        std::fill(m_table, m_table + m_tableSize, Empty);
        constexpr std::uint64_t ahead = 16;
        std::uint64_t hashes[ahead];
        const std::uint64_t mask = m_tableSize - 1;
        // The array is a ring of 16 hashes. At id 20 the hash at index 4 still belongs to id 4,
        // which is placed first, and then id 20 takes that index over. The 16 extra rounds place
        // the last ids.
        for (std::uint64_t id = 0; id < m_count + ahead; ++id) {
            if (id >= ahead)
                place(hashes[id % ahead], std::uint32_t(id - ahead));
            if (id < m_count) {
                hashes[id % ahead] = hashBytes(at(id), m_stride);
                __builtin_prefetch(m_table + (hashes[id % ahead] & mask), 1);
            }
        }
    }

    enum class Insert
    {
        Old,
        New,
        Full,
    };

    // Finds or stores the record; Full when a limit forbids storing it.
    Insert insert(const std::uint8_t* record, std::uint64_t hash, std::uint32_t* found = nullptr)
    {
        // There is no table before the first insert, and findHashed would have nothing to probe.
        if (m_tableSize != 0) {
            const std::uint32_t old = findHashed(record, hash);
            if (old != Empty) {
                if (found)
                    *found = old;
                return Insert::Old;
            }
        }
        // The limits are tested after the lookup, so a marking already stored is reported as Old
        // even when the store is full. The second bound keeps a full tag with the highest id from
        // reading as Empty.
        if (m_count >= m_options.stateLimit || m_count >= m_idMask - 1) {
            m_report.stop = StopReason::StateLimit;
            return Insert::Full;
        }
        // The table is kept at most three quarters full: 1024 slots take 768 markings, and the
        // 769th doubles the table. From size 0 the first insert makes it 1024.
        if ((m_count + 1) * 4 > m_tableSize * 3) {
            const std::uint64_t size = std::max<std::uint64_t>(1024, m_tableSize * 2);
            if (!allow(size * 4 - m_tableBlock.bytes())) {
                m_report.stop = StopReason::MemoryLimit;
                return Insert::Full;
            }
            // The old table goes first: the store has every id to place again.
            m_tableBlock = Block();
            m_tableBlock = Block(size * 4);
            m_table = reinterpret_cast<std::uint32_t*>(m_tableBlock.get());
            m_tableSize = size;
            refill();
        }
        // Ids are handed out in sequence, so at most one new chunk is needed. The 8 extra bytes
        // are the tail that whole-word reads of its last record run into.
        if ((m_count >> ChunkShift) >= m_chunks.size()) {
            const std::uint64_t bytes = std::uint64_t(ChunkStates) * m_stride + 8;
            if (!allow(bytes)) {
                m_report.stop = StopReason::MemoryLimit;
                return Insert::Full;
            }
            m_chunks.emplace_back(bytes);
            m_chunkBytes += m_chunks.back().bytes();
        }
        // The count before the increment is the new id, which keeps ids in the order of discovery.
        const auto id = std::uint32_t(m_count++);
        if (found)
            *found = id;
        copyRecord(at(id), record, m_stride);
        place(hash, id);
        notePeak();
        return Insert::New;
    }

    // ---- exploration -------------------------------------------------------
    bool cancelled() const { return m_options.cancel && m_options.cancel->load(); }

    void tell(const char* phase, std::uint64_t explored)
    {
        if (m_options.progress)
            m_options.progress({explored, m_count, heldBytes(), phase});
    }

    // ---- arcs, kept for the components pass while memory allows ----------
    static constexpr unsigned ArcShift = 16;

    bool roomForArcs(std::size_t more)
    {
        std::uint64_t bytes = 0;
        if (((m_arcCount + more) >> ArcShift) >= m_arcChunks.size())
            bytes += (std::uint64_t(4) << ArcShift);
        if (m_degree.size() == m_degree.capacity())
            bytes += m_degree.capacity() * 2 * 2 + 64; // both buffers while it grows
        // The components pass needs its own room too; keep it.
        return allow(bytes + componentBytes(m_count + more));
    }

    void recordArc(std::uint32_t target)
    {
        if ((m_arcCount >> ArcShift) >= m_arcChunks.size()) {
            m_arcChunks.push_back(
                std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(1) << ArcShift));
            m_arcBytes += std::uint64_t(4) << ArcShift;
        }
        // Targets follow one another without gaps, by source id and then by transition, so the
        // number of arcs per marking is enough to find a marking's own.
        m_arcChunks[m_arcCount >> ArcShift][m_arcCount & ((1u << ArcShift) - 1)] = target;
        ++m_arcCount;
        notePeak();
    }

    std::uint32_t arcTarget(std::uint64_t at) const
    {
        return m_arcChunks[at >> ArcShift][at & ((1u << ArcShift) - 1)];
    }

    // Recording does not start again after this, since rows would be missing; the components pass
    // then fires the transitions anew.
    void dropArcs()
    {
        m_recordArcs = false;
        m_arcChunks.clear();
        m_arcChunks.shrink_to_fit();
        m_degree.clear();
        m_degree.shrink_to_fit();
        m_arcCount = 0;
        m_arcBytes = 0;
    }

    // Room for the components pass per marking: index and low at 4 bytes each, a frame of 8, a
    // stack entry of 4, and two flags of one bit, hence n / 4 bytes. For 1000 markings that is
    // 20000 + 250 + 64 = 20314.
    static std::uint64_t componentBytes(std::uint64_t n)
    {
        return n * (4 + 4 + 8 + 4) + n / 4 + 64;
    }

    void explore()
    {
        // The arcs of a marking are counted in 16 bits, so a net with more than 65535 transitions
        // keeps none.
        m_recordArcs = m_options.components && m_options.keepArcs && m_transitions.size() <= 0xFFFF;
        chooseSlotBits();
        pack(m_start.data(), m_scratch.data());
        if (insert(m_scratch.data(), hashBytes(m_scratch.data(), m_stride)) != Insert::New)
            return;
        // The start marking has id 0 and is level 0 by itself; level 1 begins at id 1.
        m_levelStart = {0, 1};
        constexpr std::uint64_t Group = 8;
        std::vector<std::int32_t> marking(m_places);
        auto& enabled = m_report.enabledSomewhere;
        std::vector<std::uint8_t> batch;
        std::vector<std::uint64_t> hashes;
        std::size_t opened[Group];
        std::uint64_t nextReport = 0;
        for (std::uint64_t i = 0; i < m_count;) {
            // Here the whole level before has been expanded, so everything stored by now is
            // exactly the level that starts at i, and the count is where the next one begins.
            if (i == m_levelStart.back())
                m_levelStart.push_back(m_count);
            if (i >= nextReport) {
                nextReport = i + 0x10000;
                if (cancelled()) {
                    m_report.stop = StopReason::Cancelled;
                    return;
                }
                tell("reachability", i);
            }
            // A group of markings of one level: all their successors first,
            // their slots fetched together, so that the table's cache misses
            // overlap instead of following one another. Inserting them in order
            // numbers the markings as one at a time would.
            const std::uint64_t end = std::min({i + Group, m_count, m_levelStart.back()});
            std::size_t arcs = 0;
            // Runs again if a field was widened while successors were collected, since the batch
            // and hashes then have the old layout. Nothing of the group has been inserted yet, so
            // starting over adds no marking or arc twice.
            for (bool again = true; again;) {
                again = false;
                arcs = 0;
                const std::size_t stride = m_stride;
                // Room for every transition being open in all 8 markings, with spare space for the
                // whole-word copy of the last record.
                batch.resize((Group * m_transitions.size() + 1) * (stride + 8));
                hashes.resize(Group * m_transitions.size());
                for (std::uint64_t j = i; j < end && !again; ++j) {
                    const std::size_t before = arcs;
                    // The packed form stays in m_record because successor builds the new record
                    // from it.
                    copyRecord(m_record.data(), at(j), stride);
                    unpack(m_record.data(), marking.data());
                    for (std::size_t t = 0; t < m_transitions.size(); ++t) {
                        const Transition& tr = m_transitions[t];
                        if (!isOpen(tr, marking.data()))
                            continue;
                        enabled[t] = 1;
                        if (!successor(tr, marking.data(), int(t), j))
                            return;
                        if (m_stride != stride) { // widened: the batch is in the old layout
                            again = true;
                            break;
                        }
                        copyRecord(batch.data() + arcs * stride, m_scratch.data(), stride);
                        hashes[arcs] = hashBytes(m_scratch.data(), stride);
                        __builtin_prefetch(m_table + (hashes[arcs] & (m_tableSize - 1)));
                        ++arcs;
                    }
                    opened[j - i] = arcs - before;
                }
            }
            // From here on the layout is fixed, as insert does not widen; k walks the batch in the
            // order it was filled.
            std::size_t k = 0;
            for (std::uint64_t j = i; j < end; ++j) {
                if (m_recordArcs && !roomForArcs(opened[j - i]))
                    dropArcs();
                for (std::size_t n = 0; n < opened[j - i]; ++n, ++k) {
                    std::uint32_t id = 0;
                    if (insert(batch.data() + k * m_stride, hashes[k], &id) == Insert::Full)
                        return;
                    if (m_recordArcs)
                        recordArc(id);
                }
                // Pushed once all the marking's arcs are recorded. The list thus reaches m_count
                // entries only if every marking was finished, which the components pass checks.
                if (m_recordArcs)
                    m_degree.push_back(std::uint16_t(opened[j - i]));
                m_report.arcs += opened[j - i];
                if (opened[j - i] == 0) {
                    // Just the first deadlockExamples ids are remembered for a firing sequence,
                    // while the total counts all of them.
                    if (m_report.deadlocks < m_options.deadlockExamples)
                        m_deadlockIds.push_back(std::uint32_t(j));
                    ++m_report.deadlocks;
                }
                m_report.explored = j + 1;
            }
            i = end;
        }
    }

    // Leaves t's successor of marking (stored as id) packed in m_scratch,
    // widening fields as needed. False when the exploration must stop.
    bool successor(const Transition& tr, const std::int32_t* marking, int t, std::uint64_t id)
    {
        // A first pass over the changes settles overflow and widening before any field is written,
        // because widening moves the fields and clears both work records.
        for (const Change& c : tr.changes) {
            const std::int64_t tokens = marking[c.place] + c.delta;
            if (tokens > Top) {
                m_report.stop = StopReason::TokenOverflow;
                m_report.overflowTransition = t + 1;
                m_report.overflowPlace = c.place + 1;
                m_report.overflowMarking.assign(marking, marking + m_places);
                return false;
            }
            // After widening, the source is read again from the store in its new layout. It is
            // found by id, since the id outlives the repacking.
            if (!fits(std::size_t(c.place), tokens)) {
                if (!widen(std::size_t(c.place), tokens)) {
                    m_report.stop = StopReason::MemoryLimit;
                    return false;
                }
                m_record.resize(m_stride + 8);
                copyRecord(m_record.data(), at(id), m_stride);
            }
        }
        // Only changed fields are written over a copy of the source. m_record must therefore hold
        // this same marking in the present layout when the function is called.
        copyRecord(m_scratch.data(), m_record.data(), m_stride);
        for (const Change& c : tr.changes) {
            const std::int64_t tokens = marking[c.place] + c.delta;
            putField(m_scratch.data(), std::size_t(c.place), tokens);
            auto& high = m_report.highest[std::size_t(c.place)];
            auto& low = m_report.lowest[std::size_t(c.place)];
            high = std::max<std::int32_t>(high, std::int32_t(tokens));
            low = std::min<std::int32_t>(low, std::int32_t(tokens));
        }
        return true;
    }

    // With level starts 0, 1, 4 and 6, the first start above id 4 is 6 at index 3, so id 4 is on
    // level 2.
    std::uint64_t levelOf(std::uint64_t id) const
    {
        return std::uint64_t(std::upper_bound(m_levelStart.begin(), m_levelStart.end(), id) -
                             m_levelStart.begin()) -
               1;
    }

    // A predecessor one level up is found by firing each transition backwards.
    void findDeadlockSequences()
    {
        std::vector<std::int32_t> marking(m_places), before(m_places);
        for (const std::uint32_t deadlock : m_deadlockIds) {
            Deadlock found;
            std::uint64_t id = deadlock;
            unpack(at(id), marking.data());
            found.marking = marking;
            // Id 0 is the start marking, where every walk back ends.
            while (id != 0) {
                const std::uint64_t level = levelOf(id);
                bool stepped = false;
                for (std::size_t t = 0; t < m_transitions.size() && !stepped; ++t) {
                    before = marking;
                    bool possible = true;
                    for (const Change& c : m_transitions[t].changes) {
                        const std::int64_t tokens = marking[c.place] - c.delta;
                        // A count the field cannot hold cannot belong to a stored marking, so this
                        // transition was not the last one fired.
                        if (!fits(std::size_t(c.place), tokens)) {
                            possible = false;
                            break;
                        }
                        before[c.place] = std::int32_t(tokens);
                    }
                    // Undoing the change is not enough: the transition must also have been open in
                    // the earlier marking, inhibitor bounds included.
                    if (!possible || !isOpen(m_transitions[t], before.data()))
                        continue;
                    pack(before.data(), m_scratch.data());
                    const std::uint32_t parent = find(m_scratch.data());
                    // Predecessors on the same or a deeper level exist too. Taking one exactly a
                    // level up shortens the way by one each time, so the sequence is as short as
                    // the level number.
                    if (parent != Empty && levelOf(parent) + 1 == level) {
                        found.firings.push_back(std::int32_t(t) + 1);
                        id = parent;
                        marking = before;
                        stepped = true;
                    }
                }
                if (!stepped)
                    break; // cannot happen: every marking was found from the level above
            }
            // The firings were gathered from the deadlock backwards.
            std::reverse(found.firings.begin(), found.firings.end());
            m_report.deadlockExamples.push_back(std::move(found));
        }
    }

    // ---- components (Tarjan, with an explicit stack) -----------------------
    struct Frame
    {
        std::uint32_t node;
        std::uint32_t next; // the next transition to try
    };

    void findComponents()
    {
        const std::uint64_t n = m_count;
        // With the arcs kept, each is read back instead of fired and looked
        // up again; the table is no longer needed then.
        const bool kept = m_recordArcs && m_degree.size() == n;
        // Running sums of the arc counts: 2, 0 and 3 give offsets 0, 2, 2 and 5, and the arcs of
        // marking v lie from offsets[v] up to but not including offsets[v + 1].
        std::vector<std::uint64_t> offsets;
        if (kept) {
            m_tableBlock = Block();
            m_table = nullptr;
            m_tableSize = 0;
            offsets.resize(n + 1);
            m_extraBytes = (n + 1) * 8;
            for (std::uint64_t v = 0; v < n; ++v)
                offsets[v + 1] = offsets[v] + m_degree[v];
            m_degree.clear();
            m_degree.shrink_to_fit();
        }
        const std::uint64_t need = componentBytes(n);
        // Without room the pass gives up before componentsKnown is set, and the rest of the report
        // stands.
        if (!allow(need))
            return;
        m_extraBytes += need;
        notePeak();

        constexpr std::uint32_t Done = Empty;
        // Index 0 means not visited yet, which is why the counter is raised before its first use.
        std::vector<std::uint32_t> index(n, 0), low(n, 0);
        // A marking is flagged in leaves when one of its arcs goes to another component; this
        // later tells terminal components apart.
        std::vector<bool> onStack(n, false), leaves(n, false);
        std::vector<Frame> frames;
        std::vector<std::uint32_t> members;
        std::vector<std::int32_t> marking(m_places);
        std::vector<char> labels(m_transitions.size());
        std::vector<char> live(m_transitions.size(), 1);
        std::uint32_t counter = 0;
        std::uint64_t cached = Empty;
        std::uint64_t components = 0, terminal = 0, homeSize = 0, homeFirst = 0;

        // Loads both forms of a marking, packed in m_record and unpacked in marking, since
        // successor needs the two to agree. Repeated calls for the same id cost nothing.
        auto look = [&](std::uint64_t v) {
            if (cached != v) {
                copyRecord(m_record.data(), at(v), m_stride);
                unpack(m_record.data(), marking.data());
                cached = v;
            }
        };
        // The exploration was complete, so every successor already fits its fields and is in the
        // table: successor widens nothing here, and find gives a real id.
        auto next = [&](std::size_t t) {
            successor(m_transitions[t], marking.data(), int(t), cached);
            return find(m_scratch.data());
        };
        // There are two stacks: frames is the path being followed, members holds every visited
        // marking whose component is not settled yet.
        auto enter = [&](std::uint32_t v) {
            index[v] = low[v] = ++counter;
            onStack[v] = true;
            members.push_back(v);
            frames.push_back({v, 0});
        };

        enter(0);
        while (!frames.empty()) {
            // Copied, not referenced, because enter may move the frames when the vector grows.
            const std::uint32_t v = frames.back().node;
            std::uint32_t w = Empty;
            if (kept) {
                // With kept arcs next counts arcs within the row of v; in the other branch it is a
                // transition number.
                const std::uint64_t arc = offsets[v] + frames.back().next;
                if (arc < offsets[v + 1]) {
                    ++frames.back().next;
                    w = arcTarget(arc);
                }
            } else {
                look(v);
                std::size_t t = frames.back().next;
                while (t < m_transitions.size() && !isOpen(m_transitions[t], marking.data()))
                    ++t;
                if (t < m_transitions.size()) {
                    frames.back().next = std::uint32_t(t + 1);
                    w = next(t);
                }
            }
            if (w != Empty) {
                // Three cases: a new marking is entered; one still on the stack may share the
                // component, so low takes its index; any other belongs to a settled component, so
                // this arc leaves.
                if (index[w] == 0) {
                    enter(w);
                    if ((counter & 0xFFFF) == 0) {
                        // Leaving the loop here keeps frames non-empty, which is how the code
                        // after it recognises a cancelled pass.
                        if (cancelled())
                            break;
                        tell("components", counter);
                    }
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                } else {
                    leaves[v] = true;
                }
                continue;
            }
            frames.pop_back();
            // No marking below v can be reached from its subtree, so v and everything above it in
            // members form one component.
            if (low[v] == index[v]) {
                // The search runs from the top, and base() points one past the match, hence the -
                // 1. For members 0, 4, 7 and v = 4 it points at index 2, so first is 1.
                const auto first =
                    std::size_t(std::find(members.rbegin(), members.rend(), v).base() -
                                members.begin()) -
                    1;
                bool closed = true;
                for (std::size_t k = first; k < members.size(); ++k)
                    closed = closed && !leaves[members[k]];
                // A component with no arc out is terminal: once play enters it, it stays there.
                // Its open transitions are collected by unpacking each member again.
                if (closed) {
                    std::fill(labels.begin(), labels.end(), 0);
                    std::uint32_t smallest = Empty;
                    for (std::size_t k = first; k < members.size(); ++k) {
                        const std::uint32_t m = members[k];
                        smallest = std::min(smallest, m);
                        look(m);
                        for (std::size_t u = 0; u < m_transitions.size(); ++u)
                            if (isOpen(m_transitions[u], marking.data()))
                                labels[u] = 1;
                    }
                    // A transition remains live only if it is open somewhere in every terminal
                    // component, so a single one without it clears the mark.
                    for (std::size_t u = 0; u < labels.size(); ++u)
                        live[u] = char(live[u] && labels[u]);
                    // Size and smallest id are kept for the first terminal component alone, as
                    // they are used only when there is no other.
                    if (terminal++ == 0) {
                        homeSize = members.size() - first;
                        homeFirst = smallest;
                    }
                }
                for (std::size_t k = first; k < members.size(); ++k) {
                    onStack[members[k]] = false;
                    index[members[k]] = Done;
                    low[members[k]] = std::uint32_t(components);
                }
                members.resize(first);
                ++components;
                // The marking on top of frames now has an arc to v, which has just been settled in
                // a component of its own. That could not be known when v was entered.
                if (!frames.empty())
                    leaves[frames.back().node] = true;
            } else if (!frames.empty()) {
                // The component of v is still open, so what it can reach back to counts for its
                // caller on the path as well.
                const std::uint32_t u = frames.back().node;
                low[u] = std::min(low[u], low[v]);
            }
        }
        m_extraBytes = 0;
        if (!frames.empty())
            return; // cancelled
        m_report.componentsKnown = true;
        m_report.components = components;
        m_report.terminalComponents = terminal;
        m_report.live = live;
        // With a single component every marking can get back to the start.
        m_report.reversible = components == 1;
        // With just one terminal component, every marking can reach each of its members, so these
        // are the home markings. With several there is none.
        if (terminal == 1) {
            m_report.homeMarkings = homeSize;
            m_report.homeExample.resize(m_places);
            unpack(at(homeFirst), m_report.homeExample.data());
        }
    }

    const AnalysisNet& m_net;
    const AnalysisOptions& m_options;
    ReachabilityReport& m_report;
    std::size_t m_places;
    std::vector<Transition> m_transitions;
    std::vector<char> m_constant;
    std::vector<std::int32_t> m_start;

    std::vector<std::int32_t> m_base;
    std::vector<unsigned> m_width;
    std::vector<std::uint32_t> m_offset;
    std::size_t m_stride = 0;
    // m_scratch receives the record being built, and m_record holds the packed marking it is built
    // from. Both have 8 spare bytes for whole-word access.
    std::vector<std::uint8_t> m_scratch, m_record;

    std::vector<Block> m_chunks;
    Block m_tableBlock;
    // Points into m_tableBlock and has to be set again whenever that block is replaced.
    std::uint32_t* m_table = nullptr;
    std::uint64_t m_tableSize = 0;
    unsigned m_idBits = 32;
    std::uint32_t m_idMask = Empty;
    // The number of stored markings and at the same time the next id.
    std::uint64_t m_count = 0;
    std::uint64_t m_chunkBytes = 0, m_extraBytes = 0, m_peak = 0;
    // Entry L is the first id of level L, so the values rise and levelOf can search them by
    // halves.
    std::vector<std::uint64_t> m_levelStart{0};
    std::vector<std::uint32_t> m_deadlockIds;
    bool m_recordArcs = false;
    std::vector<std::unique_ptr<std::uint32_t[]>> m_arcChunks;
    std::vector<std::uint16_t> m_degree; // arcs per explored marking
    std::uint64_t m_arcCount = 0, m_arcBytes = 0;
};

} // namespace

ReachabilityReport exploreNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                              const AnalysisOptions& options)
{
    ReachabilityReport report;
    Explorer explorer(net, start, options, report);
    explorer.run();
    return report;
}

// Starts from the same compiled transitions as the explorer and also goes breadth first: the list
// of markings is its own queue. On a stop the part found so far is returned, with the reason in
// stop.
ReachabilityGraph listReachabilityGraph(const AnalysisNet& net,
                                        const std::vector<std::int32_t>& start, std::size_t limit)
{
    // A few hundred markings at most: a map of plain vectors is plenty, and
    // being unlike the packed store it needs none of its care.
    std::vector<char> constant;
    const std::vector<Transition> transitions = compileNet(net, constant);
    ReachabilityGraph graph;
    std::vector<std::int32_t> first(std::size_t(net.places), 0);
    std::copy_n(start.begin(), std::min(start.size(), first.size()), first.begin());
    std::map<std::vector<std::int32_t>, std::uint32_t> ids{{first, 0}};
    graph.markings.push_back(std::move(first));
    // Even with limit 0 the start marking is in the list.
    if (limit == 0) {
        graph.stop = StopReason::StateLimit;
        return graph;
    }
    for (std::size_t i = 0; i < graph.markings.size(); ++i) {
        for (std::size_t t = 0; t < transitions.size(); ++t) {
            const Transition& tr = transitions[t];
            if (!isOpen(tr, graph.markings[i].data()))
                continue;
            // A copy, as the marking is altered here and the list it comes from may move when it
            // grows.
            std::vector<std::int32_t> next = graph.markings[i];
            for (const Change& c : tr.changes) {
                const std::int64_t tokens = next[std::size_t(c.place)] + c.delta;
                if (tokens > Top) {
                    graph.stop = StopReason::TokenOverflow;
                    return graph;
                }
                next[std::size_t(c.place)] = std::int32_t(tokens);
            }
            // The size is read before the insertion, so a new marking's id equals the index it is
            // about to get in graph.markings. For a known marking the entry keeps its old id.
            auto [at, added] = ids.try_emplace(std::move(next), std::uint32_t(ids.size()));
            if (added) {
                if (graph.markings.size() >= limit) {
                    graph.stop = StopReason::StateLimit;
                    return graph;
                }
                graph.markings.push_back(at->first);
            }
            // Two transitions that lead to the same marking give two arcs, each with its own
            // transition number, counted from 1.
            graph.arcs.push_back({std::uint32_t(i), at->second, std::int32_t(t) + 1});
        }
    }
    return graph;
}

} // namespace petri
