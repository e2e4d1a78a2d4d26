#pragma once
// The seen set of a breadth-first search and its next level. Both are split
// into shards by the top bits of a record's hash, each an open-addressing
// table of its own:
// - the seen set keeps every stored marking in its slot (key and level), in
//   Robin Hood order, so a look-up is one random access; a shard grows, by
//   the one thread that owns it then, only while no other reads it (between
//   shared levels, or inside a level one thread explores);
// - the next level keeps the markings found in the level being explored
//   that the seen set lacks, each with the least (position of its parent in
//   the level, transition) that found it: sorted by it, they come in the
//   order one thread exploring in order would have found them. Threads reach
//   a shard of it under the shard's lock.

#include "petri/core/reach/Layout.h"
#include "petri/core/reach/Record.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace petri::reach {

class StateTable
{
public:
    static constexpr unsigned ShardBits = 10;
    static constexpr std::size_t Shards = std::size_t(1) << ShardBits;
    static constexpr std::uint64_t NoKey = ~std::uint64_t(0);

    explicit StateTable(const Layout& layout) : m_layout(&layout), m_slotBytes(layout.slotBytes())
    {}
    StateTable(const StateTable&) = delete;
    StateTable& operator=(const StateTable&) = delete;

    static std::size_t shardOf(std::uint64_t hash) { return std::size_t(hash >> (64 - ShardBits)); }
    // Where a hash's probe starts in a shard of `size` slots: the bits under
    // the shard's scaled to the size, which need not be a power of two, so a
    // table may grow by less than twice.
    static std::uint64_t home(std::uint64_t hash, std::uint64_t size)
    {
        __extension__ typedef unsigned __int128 Wide;
        return std::uint64_t((Wide(hash << ShardBits) * size) >> 64);
    }
    static std::uint64_t after(std::uint64_t i, std::uint64_t size)
    {
        return i + 1 == size ? 0 : i + 1;
    }

    // ---- the seen set ----
    std::uint64_t size() const;
    std::uint64_t bytes() const; // both parts, as allocated; kept up to date, not summed
    void prefetch(std::uint64_t hash) const
    {
        const Seen& s = m_seen[shardOf(hash)];
        if (s.slots)
            __builtin_prefetch(s.slots + home(hash, s.size) * m_slotBytes);
    }
    static std::uint64_t distance(std::uint64_t i, std::uint64_t home, std::uint64_t size)
    {
        return i >= home ? i - home : i + size - home;
    }
    // The stored slot (key, then level) of a key, or nullptr. In Robin Hood
    // order a key is not past a slot nearer its own home than the key would
    // be; that is asked only a few slots on, as it takes a hash.
    const std::uint8_t* find(const std::uint8_t* key, std::uint64_t hash) const
    {
        const Seen& s = m_seen[shardOf(hash)];
        if (!s.slots)
            return nullptr;
        const std::uint64_t empty = m_layout->emptyLevel();
        const std::size_t keyBytes = m_layout->keyBytes();
        std::uint64_t d = 0;
        for (std::uint64_t i = home(hash, s.size);; i = after(i, s.size), ++d) {
            const std::uint8_t* slot = s.slots + i * m_slotBytes;
            if (m_layout->level(slot) == empty)
                return nullptr;
            if (sameRecord(slot, key, keyBytes))
                return slot;
            if (d >= 4 && distance(i, home(hashRecord(slot, keyBytes), s.size), s.size) < d)
                return nullptr;
        }
    }
    // What shard s of the seen set must add to take `more` markings, for as
    // long as it grows; 0 when it has room.
    std::uint64_t seenGrowth(std::size_t shard, std::uint64_t more) const;
    // Makes that room (it may throw bad_alloc: nothing is lost then).
    void makeRoom(std::size_t shard, std::uint64_t more);
    // Only for a key not stored yet, after makeRoom.
    void store(const std::uint8_t* key, std::uint64_t hash, std::uint64_t level);

    // Slots as numbers 0..slotCount(), for passes that keep a few bytes per
    // marking; fixed until the set changes.
    void numberSlots();
    std::uint64_t slotCount() const { return m_slotCount; }
    // The number of the slot find(key, hash) gives, or slotCount().
    std::uint64_t numberOf(const std::uint8_t* key, std::uint64_t hash) const
    {
        const std::uint8_t* slot = find(key, hash);
        if (!slot)
            return m_slotCount;
        const std::size_t shard = shardOf(hash);
        return m_firstNumber[shard] + std::uint64_t(slot - m_seen[shard].slots) / m_slotBytes;
    }
    const std::uint8_t* slotAt(std::uint64_t number) const;
    bool holds(const std::uint8_t* slot) const
    {
        return m_layout->level(slot) != m_layout->emptyLevel();
    }

    // The layout grew (a field, or the levels): every marking is packed
    // again from `old`, and hashed again, so it may move to another shard.
    // repackBytes says what the new tables take (the old ones are held
    // until they are done); repack then moves them, seen set and next level.
    // It may throw bad_alloc, leaving the table unusable.
    std::uint64_t repackBytes(const Layout& old);
    void repack(const Layout& old);

    // ---- the next level ----
    // Adds key with its finder or lowers its finder; false when the shard
    // must grow first (then nothing changed). The caller holds the lock.
    bool offer(const std::uint8_t* key, std::uint64_t hash, std::uint64_t finder);
    // From any thread, without the lock: the table may be growing meanwhile,
    // and a prefetch of a stale address is harmless.
    void prefetchNext(std::uint64_t hash) const
    {
        const Next& n = m_next[shardOf(hash)];
        const std::uint8_t* entries = n.hint.load(std::memory_order_relaxed);
        const std::uint64_t size = n.hintSize.load(std::memory_order_relaxed);
        if (entries && size)
            __builtin_prefetch(entries + home(hash, size) * nextStride(), 1);
    }
    // What the shard must add before offer can take one more; 0 when it has room.
    std::uint64_t nextGrowth(std::size_t shard) const;
    void growNext(std::size_t shard); // may throw bad_alloc
    void lock(std::size_t shard)
    {
        std::atomic_flag& f = m_next[shard].busy;
        while (f.test_and_set(std::memory_order_acquire))
            for (unsigned spins = 0; f.test(std::memory_order_relaxed); ++spins)
                if (spins < 64)
                    __builtin_ia32_pause();
                else
                    std::this_thread::yield(); // its holder may have lost its core
    }
    void unlock(std::size_t shard) { m_next[shard].busy.clear(std::memory_order_release); }
    std::uint64_t nextCount(std::size_t shard) const { return m_next[shard].count; }
    // Calls f(finder, key) for every entry of the shard, in no order; the
    // keys stay where they are till emptyNext.
    template <class F> void readNext(std::size_t shard, F&& f) const
    {
        const Next& n = m_next[shard];
        if (n.count == 0)
            return;
        const std::size_t stride = nextStride();
        for (std::uint64_t i = 0; i < n.size; ++i) {
            const std::uint8_t* e = n.entries + i * stride;
            const std::uint64_t finder = load64(e);
            if (finder != NoKey)
                f(finder, e + 8);
        }
    }
    void emptyNext(std::size_t shard);
    // The next level's tables, once the search is over.
    void dropNext();

private:
    struct Seen
    {
        Block block;
        std::uint8_t* slots = nullptr;
        std::uint64_t size = 0, count = 0;
    };
    struct Next
    {
        Block block;
        std::uint8_t* entries = nullptr;
        std::uint64_t size = 0, count = 0;
        std::atomic_flag busy;
        // entries and size for prefetchNext, which reads them unlocked.
        std::atomic<const std::uint8_t*> hint{nullptr};
        std::atomic<std::uint64_t> hintSize{0};
        void publish()
        {
            hint.store(entries, std::memory_order_relaxed);
            hintSize.store(size, std::memory_order_relaxed);
        }
    };

    std::size_t nextStride() const { return 8 + m_layout->keyBytes(); }
    // Linear probing stays short below 85 % full; a grown table starts well
    // under that, so that it does not grow again at once.
    static bool crowded(std::uint64_t count, std::uint64_t size) { return count * 20 > size * 17; }
    // Robin Hood order keeps the seen set's probes short fuller than that.
    static bool seenCrowded(std::uint64_t count, std::uint64_t size)
    {
        return count * 100 > size * 90;
    }
    static std::uint64_t seenSize(std::uint64_t count);
    static std::uint64_t nextSize(std::uint64_t count);
    Block newSeen(std::uint64_t size) const;
    // Only for a key not stored yet, whose home is `at`; homes, when given,
    // holds the home of every slot filled, and is kept so.
    void place(Seen& s, const std::uint8_t* key, std::uint64_t level, std::uint64_t at,
               std::uint64_t* homes = nullptr) const;
    void countBlocks();
    void fillNext(Next& n, std::uint64_t size) const;

    const Layout* m_layout;
    std::size_t m_slotBytes = 0;
    std::vector<Seen> m_seen = std::vector<Seen>(Shards);
    std::vector<Next> m_next = std::vector<Next>(Shards);
    std::vector<std::uint64_t> m_firstNumber = std::vector<std::uint64_t>(Shards + 1);
    // Counts in the new layout, while repacking.
    std::vector<std::uint64_t> m_seenAfter = std::vector<std::uint64_t>(Shards),
                               m_nextAfter = std::vector<std::uint64_t>(Shards);
    std::uint64_t m_slotCount = 0;
    // Of every shard's block; shards grow on several threads at once.
    std::atomic<std::uint64_t> m_blockBytes{0};
};

} // namespace petri::reach
