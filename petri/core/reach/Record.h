#pragma once
// Packed markings are runs of bytes handled in whole 64-bit words: hashed,
// compared and copied a word at a time. Every buffer that holds one has 8
// readable bytes after it, so a word that starts inside the record may end
// past it.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace petri::reach {

inline std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

inline void store64(std::uint8_t* p, std::uint64_t w)
{
    std::memcpy(p, &w, 8);
}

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
        Block gone(static_cast<Block&&>(other));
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
    for (; size >= 8; size -= 8, a += 8, b += 8)
        if (load64(a) != load64(b))
            return false;
    if (size == 0)
        return true;
    return ((load64(a) ^ load64(b)) & (~std::uint64_t(0) >> (64 - 8 * size))) == 0;
}

// Whole-word copy: it may spill into the 8 spare bytes after the record.
// Records of up to 16 bytes, the usual, take fixed copies the compiler writes
// inline; a loop here would be turned into a call to memcpy.
inline void copyRecord(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    if (size <= 16) {
        std::memcpy(to, from, 8);
        if (size > 8)
            std::memcpy(to + 8, from + 8, 8);
        return;
    }
    for (std::size_t i = 0; i < size; i += 8)
        std::memcpy(to + i, from + i, 8);
}

// Exactly size bytes, in copies of fixed lengths for records of up to 16.
inline void copyExact(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// Reads whole words, the bytes past the record masked off.
inline std::uint64_t hashRecord(const std::uint8_t* bytes, std::size_t size)
{
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ size;
    while (size >= 8) {
        h = (h ^ load64(bytes)) * 0xBF58476D1CE4E5B9u;
        h ^= h >> 31;
        bytes += 8;
        size -= 8;
    }
    if (size > 0) {
        const std::uint64_t word = load64(bytes) & (~std::uint64_t(0) >> (64 - 8 * size));
        h = (h ^ word) * 0x94D049BB133111EBu;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 32);
}

} // namespace petri::reach
