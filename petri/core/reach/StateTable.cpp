/*
 * Holds packed markings in two sharded open-addressing hash tables over raw aligned blocks: the
 * seen set, with a level in each slot, and the next level, with a finder before each key. A
 * marking's hash picks its shard and its home slot there. The search offers successors to the next
 * level, growing a shard when an offer is refused, and makes room in a seen shard before storing
 * into it. When the layout changes, repackBytes must run before repack, which sizes the new shards
 * from its counts. A running total of block bytes follows the changes, for the memory budget.
 */
#include "petri/core/reach/StateTable.h"

#include <algorithm>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace petri::reach {

// Gives the bytes a block of this size really takes, so growth can be charged before anything is
// allocated: 100 bytes become 128, and 0 stays 0.
std::size_t Block::rounded(std::size_t bytes)
{
    const std::size_t align = bytes >= Huge ? Huge : 64;
    return (bytes + align - 1) / align * align;
}

Block::Block(std::size_t bytes) : m_align(bytes >= Huge ? Huge : 64), m_bytes(rounded(bytes))
{
    m_data = static_cast<std::uint8_t*>(::operator new(m_bytes, std::align_val_t(m_align)));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a hint to the kernel, so its result is ignored: the block works the same on ordinary
    // pages.
    if (m_align == Huge)
        madvise(m_data, m_bytes, MADV_HUGEPAGE);
#endif
}

Block::~Block()
{
    // The aligned delete must be given the alignment used at allocation, which is why m_align is
    // kept and swapped along with the pointer.
    if (m_data)
        ::operator delete(m_data, std::align_val_t(m_align));
}

void Block::swap(Block& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_align, other.m_align);
    std::swap(m_bytes, other.m_bytes);
}

// The seen set grows once a level with the level's count known: 75 % full
// then keeps it dense, and the growth is cheap as a shard is small. The
// next level grows one marking at a time under its lock: 60 %, to grow
// seldom.
std::uint64_t StateTable::seenSize(std::uint64_t count)
{
    // For 300 markings this gives 401 slots. The result is above count, so at least one slot stays
    // empty, which the probing loops need to end.
    return std::max<std::uint64_t>(16, count * 4 / 3 + 1);
}

std::uint64_t StateTable::nextSize(std::uint64_t count)
{
    return std::max<std::uint64_t>(16, count * 5 / 3 + 1);
}

std::uint64_t StateTable::size() const
{
    std::uint64_t n = 0;
    for (const Seen& s : m_seen)
        n += s.count;
    return n;
}

std::uint64_t StateTable::bytes() const
{
    // The shards' own records and counts are held whatever the markings.
    return Shards * (sizeof(Seen) + sizeof(Next) + 3 * sizeof(std::uint64_t)) +
           m_blockBytes.load(std::memory_order_relaxed);
}

// Adds the total up afresh from the blocks. repack replaces blocks without adjusting the counter,
// so it ends with this call.
void StateTable::countBlocks()
{
    std::uint64_t n = 0;
    for (const Seen& s : m_seen)
        n += s.block.bytes();
    for (const Next& s : m_next)
        n += s.block.bytes();
    m_blockBytes.store(n, std::memory_order_relaxed);
}

Block StateTable::newSeen(std::uint64_t size) const
{
    Block b(std::size_t(size * m_slotBytes + 8));
    // Every level byte all ones: empty. The keys are never read then.
    std::memset(b.get(), 0xFF, std::size_t(size * m_slotBytes + 8));
    return b;
}

// Tells in advance what makeRoom would allocate for the same arguments, or 0 when it would do
// nothing. It is the full new block and not the difference, as the old block is still held while
// the new one fills.
std::uint64_t StateTable::seenGrowth(std::size_t shard, std::uint64_t more) const
{
    const Seen& s = m_seen[shard];
    if (more == 0 || !seenCrowded(s.count + more, s.size))
        return 0;
    const std::uint64_t size = seenSize(s.count + more);
    // With the homes makeRoom keeps while it fills the new block.
    return Block::rounded(std::size_t(size * m_slotBytes + 8)) + size * sizeof(std::uint64_t);
}

// Must come before up to that many calls of store on the shard, since store never grows it. The
// count stays as it was, because the same markings are only placed anew.
void StateTable::makeRoom(std::size_t shard, std::uint64_t more)
{
    Seen& s = m_seen[shard];
    if (more == 0 || !seenCrowded(s.count + more, s.size))
        return;
    Seen grown;
    grown.size = seenSize(s.count + more);
    grown.block = newSeen(grown.size);
    grown.slots = grown.block.get();
    // The home of each slot filled so far: the markings already placed are
    // passed without hashing them again. One shard's worth, for a moment.
    std::vector<std::uint64_t> homes(grown.size);
    const std::uint64_t empty = m_layout->emptyLevel();
    const std::size_t keyBytes = m_layout->keyBytes();
    for (std::uint64_t i = 0; i < s.size; ++i) {
        const std::uint8_t* from = s.slots + i * m_slotBytes;
        if (m_layout->level(from) != empty)
            place(grown, from, m_layout->level(from), home(hashRecord(from, keyBytes), grown.size),
                  homes.data());
    }
    // Counted before the move, while both blocks can still tell their sizes.
    m_blockBytes.fetch_add(grown.block.bytes() - s.block.bytes(), std::memory_order_relaxed);
    s.block = std::move(grown.block);
    s.slots = s.block.get();
    s.size = grown.size;
}

// Robin Hood order: along a run of full slots the markings lie in the
// order of their homes, so a look-up stops at one nearer its own home than
// the key would be. The markings a search looks up most are the ones it
// stored last, which plain linear probing leaves farthest from home; this
// keeps them near, and the table fuller. A new marking goes before the
// first one nearer its home, and the rest of the run moves one slot on.
void StateTable::place(Seen& s, const std::uint8_t* key, std::uint64_t level, std::uint64_t at,
                       std::uint64_t* homes) const
{
    // The key must not be in the shard already, as nothing here looks for an equal one, and one
    // slot must be empty. Without homes, the home of each marking passed is hashed again.
    const std::size_t keyBytes = m_layout->keyBytes(), bytes = m_slotBytes;
    const std::uint64_t empty = m_layout->emptyLevel();
    const auto full = [&](std::uint64_t i) {
        return m_layout->level(s.slots + i * bytes) != empty;
    };
    std::uint64_t i = at;
    // Say the home is 4, slots 4 and 5 hold markings of home 4, slot 6 one of home 6, and slot 7
    // is empty. Slots 4 and 5 are passed as equally far from home; at slot 6 the distance is 0
    // against 2, so the search stops there. The marking in 6 then moves to 7 and the new one takes
    // 6.
    for (std::uint64_t d = 0; full(i); i = after(i, s.size), ++d) {
        const std::uint64_t theirs =
            homes ? homes[i] : home(hashRecord(s.slots + i * bytes, keyBytes), s.size);
        if (distance(i, theirs, s.size) < d)
            break;
    }
    if (full(i)) {
        std::uint64_t j = after(i, s.size);
        while (full(j))
            j = after(j, s.size);
        // Goes backwards from the empty slot, so each marking is copied before its own slot is
        // overwritten. The step from 0 to the last slot follows a run that wraps round the end.
        for (std::uint64_t k = j; k != i;) {
            const std::uint64_t from = k == 0 ? s.size - 1 : k - 1;
            copyExact(s.slots + k * bytes, s.slots + from * bytes, bytes);
            if (homes)
                homes[k] = homes[from];
            k = from;
        }
    }
    copyExact(s.slots + i * bytes, key, keyBytes);
    m_layout->setLevel(s.slots + i * bytes, level);
    if (homes)
        homes[i] = at;
    ++s.count;
}

void StateTable::store(const std::uint8_t* key, std::uint64_t hash, std::uint64_t level)
{
    Seen& s = m_seen[shardOf(hash)];
    place(s, key, level, home(hash, s.size));
}

// Numbers the slots of all shards in one sequence, empty slots included. The numbers hold until a
// shard changes size or its markings move, so this comes after the last store.
void StateTable::numberSlots()
{
    m_firstNumber[0] = 0;
    for (std::size_t k = 0; k < Shards; ++k)
        m_firstNumber[k + 1] = m_firstNumber[k] + m_seen[k].size;
    m_slotCount = m_firstNumber[Shards];
}

const std::uint8_t* StateTable::slotAt(std::uint64_t number) const
{
    // Takes the last shard starting at or below the number, which passes over shards without
    // slots. With sizes 16, 0 and 21 the starts are 0, 16, 16, 37: number 16 finds the 37, steps
    // back one, and is slot 0 of the third shard. The number must be below the slot count.
    const auto k =
        std::size_t(std::upper_bound(m_firstNumber.begin(), m_firstNumber.end(), number) -
                    m_firstNumber.begin()) -
        1;
    return m_seen[k].slots + (number - m_firstNumber[k]) * m_slotBytes;
}

// Counts where each marking will fall under the new layout, already in m_layout, and returns the
// bytes of the whole repacked table. The counting is needed because a new packing has a new hash,
// so a marking can change shard.
std::uint64_t StateTable::repackBytes(const Layout& old)
{
    std::fill(m_seenAfter.begin(), m_seenAfter.end(), 0);
    std::fill(m_nextAfter.begin(), m_nextAfter.end(), 0);
    std::vector<std::int32_t> marking(old.places());
    std::vector<std::uint8_t> key(m_layout->keyBytes() + 8);
    auto count = [&](const std::uint8_t* record, std::vector<std::uint64_t>& to) {
        old.unpack(record, marking.data());
        m_layout->pack(marking.data(), key.data());
        ++to[shardOf(hashRecord(key.data(), m_layout->keyBytes()))];
    };
    const std::size_t oldSlot = old.slotBytes(), oldStride = 8 + old.keyBytes();
    for (const Seen& s : m_seen)
        for (std::uint64_t i = 0; i < s.size; ++i)
            if (old.level(s.slots + i * oldSlot) != old.emptyLevel())
                count(s.slots + i * oldSlot, m_seenAfter);
    for (const Next& n : m_next)
        for (std::uint64_t i = 0; i < n.size; ++i)
            if (load64(n.entries + i * oldStride) != NoKey)
                count(n.entries + i * oldStride + 8, m_nextAfter);
    // The new shards' records are made before the old ones go.
    std::uint64_t bytes = Shards * (sizeof(Seen) + sizeof(Next));
    for (std::size_t k = 0; k < Shards; ++k) {
        // A shard with neither a block nor markings to come gets no block; repack makes the same
        // choice, so the two agree.
        if (m_seen[k].slots || m_seenAfter[k])
            bytes +=
                Block::rounded(std::size_t(seenSize(m_seenAfter[k]) * m_layout->slotBytes() + 8));
        if (m_next[k].entries || m_nextAfter[k])
            bytes += Block::rounded(std::size_t(nextSize(m_nextAfter[k] + 1) * nextStride() + 8));
    }
    return bytes;
}

void StateTable::repack(const Layout& old)
{
    const std::size_t keyBytes = m_layout->keyBytes(), stride = nextStride();
    // Set before newSeen, which sizes its block by it. The old slots are therefore walked with the
    // old layout's own sizes below.
    m_slotBytes = m_layout->slotBytes();
    std::vector<Seen> seen(Shards);
    std::vector<Next> next(Shards);
    for (std::size_t k = 0; k < Shards; ++k) {
        if (m_seen[k].slots || m_seenAfter[k]) {
            seen[k].size = seenSize(m_seenAfter[k]);
            seen[k].block = newSeen(seen[k].size);
            seen[k].slots = seen[k].block.get();
        }
        if (m_next[k].entries || m_nextAfter[k]) {
            next[k].size = nextSize(m_nextAfter[k] + 1);
            next[k].block = Block(std::size_t(next[k].size * stride + 8));
            next[k].entries = next[k].block.get();
            fillNext(next[k], next[k].size);
            std::memset(next[k].entries + next[k].size * stride, 0, 8);
        }
    }
    std::vector<std::int32_t> marking(old.places());
    std::vector<std::uint8_t> key(keyBytes + 8);
    const std::size_t oldSlot = old.slotBytes(), oldStride = 8 + old.keyBytes();
    for (std::size_t k = 0; k < Shards; ++k) {
        const Seen& s = m_seen[k];
        for (std::uint64_t i = 0; i < s.size; ++i) {
            const std::uint8_t* from = s.slots + i * oldSlot;
            if (old.level(from) == old.emptyLevel())
                continue;
            old.unpack(from, marking.data());
            m_layout->pack(marking.data(), key.data());
            const std::uint64_t h = hashRecord(key.data(), keyBytes);
            Seen& to = seen[shardOf(h)];
            // The level is carried over as it was; only the key is packed again.
            place(to, key.data(), old.level(from), home(h, to.size));
        }
        const Next& n = m_next[k];
        for (std::uint64_t i = 0; i < n.size; ++i) {
            const std::uint8_t* e = n.entries + i * oldStride;
            if (load64(e) == NoKey)
                continue;
            old.unpack(e + 8, marking.data());
            m_layout->pack(marking.data(), key.data());
            const std::uint64_t h = hashRecord(key.data(), keyBytes);
            Next& to = next[shardOf(h)];
            std::uint64_t j = home(h, to.size);
            // No keys are compared: the entries are distinct markings already, so the first free
            // slot will do.
            while (load64(to.entries + j * stride) != NoKey)
                j = after(j, to.size);
            std::memcpy(to.entries + j * stride, e, 8);
            copyExact(to.entries + j * stride + 8, key.data(), keyBytes);
            ++to.count;
        }
    }
    // The old blocks are needed until this point, as every marking was unpacked from them; both
    // tables are in memory together until they are replaced here.
    for (std::size_t k = 0; k < Shards; ++k) {
        m_seen[k].block = std::move(seen[k].block);
        m_seen[k].slots = seen[k].slots;
        m_seen[k].size = seen[k].size;
        m_seen[k].count = seen[k].count;
        m_next[k].block = std::move(next[k].block);
        m_next[k].entries = next[k].entries;
        m_next[k].size = next[k].size;
        m_next[k].count = next[k].count;
        m_next[k].publish();
    }
    countBlocks();
}

// Adds a marking to the next level or, if it is there already, keeps the lower finder. The result
// then doesn't depend on which thread came first: finders 70 and 12 leave 12 in either order.
// Nothing is locked here, so the caller must keep others off the shard.
bool StateTable::offer(const std::uint8_t* key, std::uint64_t hash, std::uint64_t finder)
{
    Next& n = m_next[shardOf(hash)];
    // Tested before the key is looked up, so even a marking already held can be refused. Nothing
    // has changed then, and the same offer can be made again after growNext.
    if (crowded(n.count + 1, n.size))
        return false;
    const std::size_t stride = nextStride(), keyBytes = m_layout->keyBytes();
    for (std::uint64_t i = home(hash, n.size);; i = after(i, n.size)) {
        std::uint8_t* e = n.entries + i * stride;
        const std::uint64_t held = load64(e);
        if (held == NoKey) {
            store64(e, finder);
            copyExact(e + 8, key, keyBytes);
            ++n.count;
            return true;
        }
        if (sameRecord(e + 8, key, keyBytes)) {
            if (finder < held)
                store64(e, finder);
            return true;
        }
    }
}

std::uint64_t StateTable::nextGrowth(std::size_t shard) const
{
    const Next& n = m_next[shard];
    if (!crowded(n.count + 1, n.size))
        return 0;
    return Block::rounded(std::size_t(nextSize(n.count + 1) * nextStride() + 8));
}

// Marks entries free by their finder word alone. The keys stay unset, as no look-up reads a key
// behind NoKey.
void StateTable::fillNext(Next& n, std::uint64_t size) const
{
    const std::size_t stride = nextStride();
    for (std::uint64_t i = 0; i < size; ++i)
        store64(n.entries + i * stride, NoKey);
}

void StateTable::growNext(std::size_t shard)
{
    Next& n = m_next[shard];
    const std::uint64_t size = nextSize(n.count + 1);
    const std::size_t stride = nextStride(), keyBytes = m_layout->keyBytes();
    Block fresh(std::size_t(size * stride + 8));
    Next grown;
    grown.entries = fresh.get();
    grown.size = size;
    fillNext(grown, size);
    std::memset(fresh.get() + size * stride, 0, 8);
    for (std::uint64_t i = 0; i < n.size; ++i) {
        const std::uint8_t* e = n.entries + i * stride;
        if (load64(e) == NoKey)
            continue;
        std::uint64_t j = home(hashRecord(e + 8, keyBytes), size);
        while (load64(grown.entries + j * stride) != NoKey)
            j = after(j, size);
        // Finder and key move together, being one stride.
        copyExact(grown.entries + j * stride, e, stride);
    }
    m_blockBytes.fetch_add(fresh.bytes() - n.block.bytes(), std::memory_order_relaxed);
    n.block = std::move(fresh);
    n.entries = n.block.get();
    n.size = size;
    n.publish();
}

// Keeps the block for the following level, so a shard that has grown needn't grow again for as
// many markings. A shard already empty is skipped, which saves writing through its entries.
void StateTable::emptyNext(std::size_t shard)
{
    Next& n = m_next[shard];
    if (n.count == 0)
        return;
    fillNext(n, n.size);
    n.count = 0;
}

// Gives the blocks back as well, unlike emptyNext, and takes their bytes off the total before each
// is released.
void StateTable::dropNext()
{
    for (Next& n : m_next) {
        m_blockBytes.fetch_sub(n.block.bytes(), std::memory_order_relaxed);
        n.block = Block();
        n.entries = nullptr;
        n.size = n.count = 0;
        n.publish();
    }
}

} // namespace petri::reach
