/*
 * Keeps packed markings in fixed-size chunks and finds them again through a hash table of ids and
 * a few hash bits. insert looks a record up, grows the table or adds a chunk when there is no
 * room, then copies the record in under the next id. widen repacks every chunk for a wider field,
 * and refill rebuilds the table from the chunks. Chunks and tables are checked against the shared
 * budget before they are allocated.
 */
#include "petri/core/reach/MarkingStore.h"

#include <algorithm>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace petri::reach {

std::size_t Block::rounded(std::size_t bytes)
{
    // Sizes from 2 MiB up round to whole 2 MiB pages, smaller ones to 64 bytes: 100 becomes 128,
    // and 3 MiB becomes 4 MiB.
    const std::size_t align = bytes >= Huge ? Huge : 64;
    return (bytes + align - 1) / align * align;
}

Block::Block(std::size_t bytes) : m_align(bytes >= Huge ? Huge : 64), m_bytes(rounded(bytes))
{
    m_data = static_cast<std::uint8_t*>(::operator new(m_bytes, std::align_val_t(m_align)));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (m_align == Huge)
        madvise(m_data, m_bytes, MADV_HUGEPAGE);
#endif
}

Block::~Block()
{
    if (m_data)
        ::operator delete(m_data, std::align_val_t(m_align));
}

void Block::swap(Block& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_align, other.m_align);
    std::swap(m_bytes, other.m_bytes);
}

namespace {

unsigned bytesFor(std::uint64_t value)
{
    unsigned width = 1;
    while (width < 4 && value >> (8 * width))
        ++width;
    return width;
}

} // namespace

// Counts never fall below min(start, 0): a firing only takes from a place
// holding at least what it takes.
MarkingStore::MarkingStore(const CompiledNet& net, const std::vector<std::int32_t>& start,
                           std::uint64_t stateLimit, MemoryBudget& budget)
    : m_places(net.places()), m_stateLimit(stateLimit), m_budget(budget), m_base(m_places),
      m_width(m_places), m_offset(m_places)
{
    for (std::size_t p = 0; p < m_places; ++p) {
        const bool constant = net.isConstant(p);
        // A constant place keeps its whole count in the base and needs no bytes; for the others a
        // negative start lowers the base, so the stored value is never negative.
        m_base[p] = constant ? start[p] : std::min<std::int32_t>(start[p], 0);
        m_width[p] = constant ? 0 : bytesFor(std::uint64_t(std::int64_t(start[p]) - m_base[p]));
    }
    placeFields();
    m_idBits = 1;
    // A limit of 1000000 gives 20 bits, as 2^20 is the first power of two above 1000001, which
    // leaves 12 bits for the tag.
    while (m_idBits < 32 && (std::uint64_t(1) << m_idBits) <= m_stateLimit + 1)
        ++m_idBits;
    m_idMask = m_idBits == 32 ? None : (std::uint32_t(1) << m_idBits) - 1;
}

void MarkingStore::placeFields()
{
    std::size_t offset = 0;
    for (std::size_t p = 0; p < m_places; ++p) {
        m_offset[p] = std::uint32_t(offset);
        offset += m_width[p];
    }
    m_stride = offset;
}

// One chunk at a time, so that the old and the new layout are never both
// held whole; then the table is filled again.
bool MarkingStore::widen(std::size_t p, std::int64_t tokens)
{
    const std::vector<unsigned> oldWidth = m_width;
    const std::vector<std::uint32_t> oldOffset = m_offset;
    const std::size_t oldStride = m_stride;
    const unsigned width = bytesFor(std::uint64_t(tokens - m_base[p]));
    const std::size_t newStride = oldStride + (width - oldWidth[p]);
    // The chunks grow, and one fresh chunk is held beside the old one.
    const std::uint64_t chunk = Block::rounded(std::size_t(ChunkStates) * newStride + 8);
    const std::uint64_t oldChunk = Block::rounded(std::size_t(ChunkStates) * oldStride + 8);
    if (!m_budget.allows(std::uint64_t(m_chunks.size()) * (chunk - oldChunk) + chunk))
        return false;
    m_width[p] = width;
    placeFields();

    // Half repacked, the store is of no use: it says so until it is whole.
    m_usable = false;
    std::vector<std::int32_t> marking(m_places);
    for (std::size_t c = 0; c < m_chunks.size(); ++c) {
        Block fresh(std::size_t(ChunkStates) * newStride + 8);
        m_budget.take(fresh.bytes());
        const auto inChunk =
            std::uint32_t(std::min<std::uint64_t>(ChunkStates, m_count - c * ChunkStates));
        for (std::uint32_t i = 0; i < inChunk; ++i) {
            // The old widths and offsets are passed in because placeFields has already replaced
            // the members, which pack uses.
            unpackWith(oldWidth, oldOffset, m_chunks[c].get() + std::size_t(i) * oldStride,
                       marking.data());
            pack(marking.data(), fresh.get() + std::size_t(i) * newStride);
        }
        m_chunkBytes += fresh.bytes();
        m_chunkBytes -= m_chunks[c].bytes();
        m_budget.give(m_chunks[c].bytes());
        m_chunks[c] = std::move(fresh);
    }
    // Repacked records hash differently, so the whole table is stale, and so is a hash the caller
    // took before.
    refill();
    m_usable = true;
    return true;
}

void MarkingStore::place(std::uint64_t hash, std::uint32_t id)
{
    const std::uint64_t mask = m_tableSize - 1;
    std::uint64_t slot = hash & mask;
    // insert leaves at least a quarter of the slots empty, so this ends. Nothing is compared: the
    // record must not be in the table yet.
    while (m_table[slot] != None)
        slot = (slot + 1) & mask;
    m_table[slot] = tagOf(hash) | id;
}

// Hashes run a few ids ahead of the stores, with their slots fetched, so the
// table's cache misses overlap.
void MarkingStore::refill()
{
    std::fill(m_table, m_table + m_tableSize, None);
    constexpr std::uint64_t ahead = 16;
    std::uint64_t hashes[ahead];
    const std::uint64_t mask = m_tableSize - 1;
    // An entry is placed before a new hash overwrites it: round 16 places id 0, then hashes id 16
    // into the same entry. The 16 rounds past the count place the last ids.
    for (std::uint64_t id = 0; id < m_count + ahead; ++id) {
        if (id >= ahead)
            place(hashes[id % ahead], std::uint32_t(id - ahead));
        if (id < m_count) {
            hashes[id % ahead] = hash(at(id));
            __builtin_prefetch(m_table + (hashes[id % ahead] & mask), 1);
        }
    }
}

MarkingStore::Insert MarkingStore::insert(const std::uint8_t* record, std::uint64_t hash,
                                          std::uint32_t& id)
{
    const std::uint32_t old = find(record, hash);
    if (old != None) {
        id = old;
        return Insert::Old;
    }
    // The id of all ones is never given, so a tagged slot cannot look like None.
    if (m_count >= m_stateLimit || m_count >= m_idMask - 1)
        return Insert::StateLimit;
    // With 1024 slots the 769th marking doubles the table; the size stays a power of two, as the
    // masks need.
    if ((m_count + 1) * 4 > m_tableSize * 3) {
        const std::uint64_t size = std::max<std::uint64_t>(1024, m_tableSize * 2);
        if (!m_budget.allows(Block::rounded(size * 4) - m_tableBlock.bytes()))
            return Insert::MemoryLimit;
        // The old table goes first: the store has every id to place again.
        m_usable = false;
        dropTable();
        m_tableBlock = Block(size * 4);
        m_budget.take(m_tableBlock.bytes());
        m_table = reinterpret_cast<std::uint32_t*>(m_tableBlock.get());
        m_tableSize = size;
        refill();
        m_usable = true;
    }
    if ((m_count >> ChunkShift) >= m_chunks.size()) {
        const std::uint64_t bytes = std::uint64_t(ChunkStates) * m_stride + 8;
        if (!m_budget.allows(Block::rounded(bytes)))
            return Insert::MemoryLimit;
        m_chunks.emplace_back(bytes);
        m_chunkBytes += m_chunks.back().bytes();
        m_budget.take(m_chunks.back().bytes());
    }
    // The count rises only after both allocations, so one that throws leaves no id without a
    // record.
    id = std::uint32_t(m_count++);
    // The copy may spill up to 7 bytes into the next record's place, which is harmless because
    // records are stored in id order.
    copyRecord(writable(id), record, m_stride);
    place(hash, id);
    return Insert::New;
}

void MarkingStore::dropTable()
{
    // Given back first, since the empty block assigned next reports 0 bytes.
    m_budget.give(m_tableBlock.bytes());
    m_tableBlock = Block();
    m_table = nullptr;
    m_tableSize = 0;
}

} // namespace petri::reach
