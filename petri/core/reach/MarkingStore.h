#pragma once
// The markings of one exploration, each stored once: packed into as few bytes
// per place as the counts seen so far need, in chunks that never move, and
// found again through one open-addressing table of 32-bit ids. Ids are given
// in the order markings are stored, so a breadth-first search can use the
// store itself as its queue.
//
// A record is a packed marking of stride() bytes. Every record handed to the
// store, and every one it holds, has 8 readable bytes after it: records are
// hashed, compared and copied in whole words.

#include "petri/core/CompiledNet.h"
#include "petri/core/MemoryBudget.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace petri::reach {

// Large blocks ask for huge pages: random probes into tens of megabytes
// otherwise spend about as long walking page tables as waiting for memory.
class Block
{
public:
    static constexpr std::size_t Huge = std::size_t(2) << 20;

    Block() = default;
    explicit Block(std::size_t bytes);
    // What a block asked for `bytes` really takes.
    static std::size_t rounded(std::size_t bytes);
    Block(Block&& other) noexcept { swap(other); }
    Block& operator=(Block&& other) noexcept
    {
        Block gone(std::move(other));
        swap(gone);
        return *this;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block();

    std::uint8_t* get() const { return m_data; }
    std::size_t bytes() const { return m_bytes; }

private:
    void swap(Block& other) noexcept;

    std::uint8_t* m_data = nullptr;
    std::size_t m_align = 64, m_bytes = 0;
};

// Whole-word compare, the bytes past the record masked off.
inline bool sameRecord(const std::uint8_t* a, const std::uint8_t* b, std::size_t size)
{
    for (; size >= 8; size -= 8, a += 8, b += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    if (size == 0)
        return true;
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return ((x ^ y) & (~std::uint64_t(0) >> (64 - 8 * size))) == 0;
}

// Whole-word copy: it may spill into the 8 spare bytes after the record.
inline void copyRecord(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    for (std::size_t i = 0; i < size; i += 8)
        std::memcpy(to + i, from + i, 8);
}

class MarkingStore
{
public:
    static constexpr std::uint32_t None = 0xFFFFFFFFu;

    // Places that no firing changes take no byte; the others start as wide
    // as the start marking needs. Nothing is stored yet.
    MarkingStore(const CompiledNet& net, const std::vector<std::int32_t>& start,
                 std::uint64_t stateLimit, MemoryBudget& budget);
    MarkingStore(const MarkingStore&) = delete;
    MarkingStore& operator=(const MarkingStore&) = delete;
    ~MarkingStore() { m_budget.give(m_chunkBytes + m_tableBlock.bytes()); }

    std::uint64_t size() const { return m_count; }
    std::size_t stride() const { return m_stride; }
    const std::uint8_t* at(std::uint64_t id) const
    {
        return m_chunks[id >> ChunkShift].get() + (id & (ChunkStates - 1)) * m_stride;
    }

    // ---- packing ----
    void pack(const std::int32_t* marking, std::uint8_t* record) const
    {
        for (std::size_t p = 0; p < m_places; ++p)
            putField(record, p, marking[p]);
    }
    void unpack(const std::uint8_t* record, std::int32_t* marking) const
    {
        unpackWith(m_width, m_offset, record, marking);
    }
    // The layout is read once per call: records are bytes, which may alias
    // anything, so the compiler would read it again at every byte.
    void putField(std::uint8_t* record, std::size_t p, std::int64_t tokens) const
    {
        const auto value = std::uint64_t(tokens - m_base[p]);
        const unsigned width = m_width[p];
        std::uint8_t* field = record + m_offset[p];
        for (unsigned i = 0; i < width; ++i)
            field[i] = std::uint8_t(value >> (8 * i));
    }
    // Whether place p's field can hold tokens as it is now.
    bool fits(std::size_t p, std::int64_t tokens) const
    {
        const std::int64_t base = m_base[p];
        return tokens >= base && std::uint64_t(tokens - base) <= fieldMax(m_width[p]);
    }
    // Widens place p's field to hold tokens and packs every stored marking
    // again; the stride changes. False when the memory limit forbids it.
    bool widen(std::size_t p, std::int64_t tokens);

    // ---- the table ----
    // Reads whole words, the bytes past the record masked off.
    static std::uint64_t hash(const std::uint8_t* bytes, std::size_t size)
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
            word &= ~std::uint64_t(0) >> (64 - 8 * size);
            h = (h ^ word) * 0x94D049BB133111EBu;
        }
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9u;
        return h ^ (h >> 32);
    }
    std::uint64_t hash(const std::uint8_t* record) const { return hash(record, m_stride); }
    void prefetch(std::uint64_t hash) const
    {
        __builtin_prefetch(m_table + (hash & (m_tableSize - 1)));
    }
    // The record's id, or None.
    std::uint32_t find(const std::uint8_t* record) const { return find(record, hash(record)); }
    std::uint32_t find(const std::uint8_t* record, std::uint64_t hash) const
    {
        if (m_tableSize == 0)
            return None;
        const std::uint64_t mask = m_tableSize - 1;
        const std::uint32_t tag = tagOf(hash);
        for (std::uint64_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = m_table[slot];
            if (held == None)
                return None;
            if ((held & ~m_idMask) == tag && sameRecord(at(held & m_idMask), record, m_stride))
                return held & m_idMask;
        }
    }

    enum class Insert
    {
        Old,
        New,
        StateLimit, // not stored: the number of markings allowed
        MemoryLimit,
    };
    // Finds the record or stores it under the next id; id is set unless a
    // limit forbids storing it.
    Insert insert(const std::uint8_t* record, std::uint64_t hash, std::uint32_t& id);
    // Frees the table: after it only at() and unpack() work.
    void dropTable();
    // False after an allocation failed half way through a repacking or a
    // new table: the markings or their table cannot be trusted then.
    bool usable() const { return m_usable; }

private:
    static constexpr unsigned ChunkShift = 16;
    static constexpr std::uint32_t ChunkStates = 1u << ChunkShift;

    static std::uint64_t fieldMax(unsigned width)
    {
        return width == 0 ? 0 : (std::uint64_t(1) << (8 * width)) - 1;
    }
    void placeFields();
    void unpackWith(const std::vector<unsigned>& width, const std::vector<std::uint32_t>& offset,
                    const std::uint8_t* record, std::int32_t* marking) const
    {
        const unsigned* widths = width.data();
        const std::uint32_t* offsets = offset.data();
        const std::int32_t* bases = m_base.data();
        for (std::size_t p = 0, places = m_places; p < places; ++p) {
            const std::uint8_t* field = record + offsets[p];
            std::uint64_t value = 0;
            for (unsigned i = 0, w = widths[p]; i < w; ++i)
                value |= std::uint64_t(field[i]) << (8 * i);
            marking[p] = std::int32_t(std::int64_t(value) + bases[p]);
        }
    }
    std::uint32_t tagOf(std::uint64_t hash) const
    {
        return m_idBits == 32 ? 0 : std::uint32_t(hash >> (32 + m_idBits)) << m_idBits;
    }
    std::uint8_t* writable(std::uint64_t id)
    {
        return m_chunks[id >> ChunkShift].get() + (id & (ChunkStates - 1)) * m_stride;
    }
    void place(std::uint64_t hash, std::uint32_t id);
    void refill();

    std::size_t m_places;
    std::uint64_t m_stateLimit;
    MemoryBudget& m_budget;

    std::vector<std::int32_t> m_base; // the lowest count a field holds
    std::vector<unsigned> m_width;
    std::vector<std::uint32_t> m_offset;
    std::size_t m_stride = 0;

    std::vector<Block> m_chunks;
    std::uint64_t m_chunkBytes = 0;
    std::uint64_t m_count = 0;

    Block m_tableBlock;
    std::uint32_t* m_table = nullptr;
    std::uint64_t m_tableSize = 0;
    // A slot holds an id in its low bits and, above them, as many bits of the
    // record's hash as the state limit leaves free: most slots of other
    // records are passed over without reading the record itself.
    unsigned m_idBits = 32;
    std::uint32_t m_idMask = None;
    bool m_usable = true;
};

} // namespace petri::reach
