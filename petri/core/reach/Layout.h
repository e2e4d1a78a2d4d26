#pragma once
// The packed marking: each place a field of as many bits as the counts seen
// in it need (places no firing changes take none), the fields one after
// another in a run of key bytes. A stored marking also carries its
// breadth-first level in levelBytes after the key: the hash and the compare
// see only the key. PackedNet opens and fires transitions on the packed
// record itself, without unpacking it.

#include "petri/core/CompiledNet.h"
#include "petri/core/reach/Record.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace petri::reach {

class Layout
{
public:
    struct Field
    {
        std::uint32_t byte = 0; // the word that holds it starts here
        std::uint8_t shift = 0, width = 0;
        std::uint64_t mask = 0;
        std::int32_t base = 0; // the count a field of 0 stands for
    };

    // Counts never fall below min(start, 0): a firing only takes from a place
    // holding at least what it takes.
    Layout(const CompiledNet& net, const std::vector<std::int32_t>& start);

    std::size_t places() const { return m_fields.size(); }
    std::size_t keyBytes() const { return m_keyBytes; }
    std::size_t levelBytes() const { return m_levelBytes; }
    std::size_t slotBytes() const { return m_keyBytes + m_levelBytes; }
    std::uint64_t keyBits() const { return m_bits; }
    const Field& field(std::size_t p) const { return m_fields[p]; }

    std::uint64_t value(const std::uint8_t* record, std::size_t p) const
    {
        const Field& f = m_fields[p];
        return (load64(record + f.byte) >> f.shift) & f.mask;
    }
    void setValue(std::uint8_t* record, std::size_t p, std::uint64_t v) const
    {
        const Field& f = m_fields[p];
        const std::uint64_t w = load64(record + f.byte);
        store64(record + f.byte, (w & ~(f.mask << f.shift)) | (v << f.shift));
    }
    bool fits(std::size_t p, std::int64_t tokens) const
    {
        const Field& f = m_fields[p];
        return tokens >= f.base && std::uint64_t(tokens - f.base) <= f.mask;
    }
    // The key bytes of record (and the word after them) are written.
    void pack(const std::int32_t* marking, std::uint8_t* record) const;
    void unpack(const std::uint8_t* record, std::int32_t* marking) const;
    // The tokens of the marking, all places together.
    std::int64_t tokens(const std::uint8_t* record) const
    {
        std::uint64_t sum = 0;
        for (const Weight& w : m_weights)
            sum += std::uint64_t(__builtin_popcountll(load64(record + w.byte) & w.mask)) << w.bit;
        return m_baseTokens + std::int64_t(sum);
    }

    // Place p's field grows to hold tokens; records packed before must be
    // packed again.
    void widen(std::size_t p, std::int64_t tokens);
    // A bit that the last key byte leaves over goes to each field just
    // grown, while there are any: a count that keeps growing then repacks
    // every marking less often, for nothing.
    void spare(const std::vector<std::size_t>& grown);

    // The level after the key; all ones marks a slot that holds nothing.
    std::uint64_t emptyLevel() const
    {
        return m_levelBytes == 8 ? ~0ull : (1ull << (8 * m_levelBytes)) - 1;
    }
    // A whole word read and masked, as a copy of levelBytes would be a call
    // per probe of the table: a slot is followed by another or by spare bytes.
    std::uint64_t level(const std::uint8_t* slot) const
    {
        return load64(slot + m_keyBytes) & emptyLevel();
    }
    void setLevel(std::uint8_t* slot, std::uint64_t level) const
    {
        std::memcpy(slot + m_keyBytes, &level, m_levelBytes);
    }
    // Levels from now on up to `deepest` must fit.
    bool levelFits(std::uint64_t deepest) const { return deepest < emptyLevel(); }
    void widenLevels() { m_levelBytes *= 2; }

private:
    void placeFields();

    std::vector<Field> m_fields;
    std::size_t m_keyBytes = 0, m_levelBytes = 1; // most nets are less than 255 levels deep
    std::uint64_t m_bits = 0;
    // The tokens of a record counted a word and a weight at a time: the
    // bits of the fields that stand for 2^bit, in the word at byte.
    struct Weight
    {
        std::uint32_t byte = 0, bit = 0;
        std::uint64_t mask = 0;
    };
    std::int64_t m_baseTokens = 0; // the fields' bases together
    std::vector<Weight> m_weights;
};

// The firing rule on packed records, made for one layout.
class PackedNet
{
public:
    PackedNet(const CompiledNet& net, const Layout& layout);

    bool isOpen(std::size_t t, const std::uint8_t* record) const
    {
        for (std::uint32_t i = m_firstTest[t], end = m_firstTest[t + 1]; i < end; ++i) {
            const Test& c = m_tests[i];
            const std::uint64_t v = (load64(record + c.byte) >> c.shift) & c.mask;
            if (v < c.low || v >= c.high)
                return false;
        }
        return true;
    }

    // The transitions open in record, in increasing order. Only those that
    // take from a place whose field is not 0, and those that take from none,
    // are tested: in most nets a marking holds a few tokens among many places.
    void openIn(const std::uint8_t* record, std::vector<std::uint32_t>& out) const
    {
        out.clear();
        if (m_transitions < SmallNet) { // testing them all costs less than choosing
            for (std::uint32_t t = 0; t < m_transitions; ++t)
                if (isOpen(t, record))
                    out.push_back(t);
            return;
        }
        // The candidates as bits, read back in order: no sort.
        thread_local std::vector<std::uint64_t> bits;
        bits.assign((m_transitions + 63) / 64, 0);
        for (const std::uint32_t t : m_forward.always)
            bits[t / 64] |= std::uint64_t(1) << (t % 64);
        eachKeyed(m_forward, record,
                  [&](std::uint32_t t) { bits[t / 64] |= std::uint64_t(1) << (t % 64); });
        for (std::size_t k = 0; k < bits.size(); ++k)
            for (std::uint64_t word = bits[k]; word != 0; word &= word - 1) {
                const auto t = std::uint32_t(k * 64 + std::size_t(__builtin_ctzll(word)));
                if (isOpen(t, record))
                    out.push_back(t);
            }
    }
    // The transitions that may lead to record from a predecessor, in no
    // order: those that put tokens where record's field is not 0 (a firing
    // leaves at least what it puts), and those that put none. Whether one
    // does is for fireBackwards and isOpen on the predecessor to say.
    void mayLeadTo(const std::uint8_t* record, std::vector<std::uint32_t>& out) const
    {
        candidates(m_backward, record, out);
    }
    // Writes into `to` the marking t's firing comes from to reach `from`;
    // false when that leaves the fields (then it is stored nowhere).
    bool fireBackwards(std::size_t t, const std::uint8_t* from, std::uint8_t* to) const
    {
        copyRecord(to, from, m_keyBytes);
        for (std::uint32_t i = m_firstStep[t], end = m_firstStep[t + 1]; i < end; ++i) {
            const Step& s = m_steps[i];
            const std::uint64_t w = load64(to + s.byte);
            const std::uint64_t v = ((w >> s.shift) & s.mask) - std::uint64_t(s.delta);
            if (v > s.top)
                return false;
            store64(to + s.byte, (w & ~(s.mask << s.shift)) | (v << s.shift));
        }
        return true;
    }

    enum class Fired
    {
        Fits,
        Unfit, // some count leaves 32 bits or its field: fire it unpacked
    };
    // Writes t's successor of `from` (open or not) into `to`, keyBytes long.
    Fired fire(std::size_t t, const std::uint8_t* from, std::uint8_t* to) const
    {
        copyRecord(to, from, m_keyBytes);
        for (std::uint32_t i = m_firstStep[t], end = m_firstStep[t + 1]; i < end; ++i) {
            const Step& s = m_steps[i];
            const std::uint64_t w = load64(to + s.byte);
            const std::uint64_t v = ((w >> s.shift) & s.mask) + std::uint64_t(s.delta);
            if (v > s.top) // also a fall below the field, which wraps
                return Fired::Unfit;
            store64(to + s.byte, (w & ~(s.mask << s.shift)) | (v << s.shift));
        }
        return Fired::Fits;
    }

private:
    struct Test
    {
        std::uint32_t byte;
        std::uint32_t shift;
        std::uint64_t mask, low, high; // open while low <= value < high
    };
    struct Step
    {
        std::uint32_t byte;
        std::uint32_t shift;
        std::uint64_t mask;
        std::int64_t delta;
        std::uint64_t top; // the most the field may hold: its width, and 2^31 - 1 tokens
    };

    // Each transition keyed to one place whose field must not be 0 for it
    // (keyed, by place), or in `always` when it has none.
    struct Keys
    {
        std::vector<std::uint32_t> always, keyed, first;
    };
    static Keys index(std::vector<std::vector<std::uint32_t>> byPlace,
                      std::vector<std::uint32_t> always);
    // The keyed transitions of the places whose fields are not 0, and the rest.
    void candidates(const Keys& keys, const std::uint8_t* record,
                    std::vector<std::uint32_t>& out) const
    {
        out.assign(keys.always.begin(), keys.always.end());
        eachKeyed(keys, record, [&](std::uint32_t t) { out.push_back(t); });
    }
    template <class F> void eachKeyed(const Keys& keys, const std::uint8_t* record, F&& f) const
    {
        for (std::uint64_t bit = 0; bit < m_bits;) {
            const std::uint64_t word = load64(record + bit / 8) >> (bit % 8);
            if (word == 0) {
                bit += 64 - bit % 8;
                continue;
            }
            bit += std::uint64_t(__builtin_ctzll(word));
            if (bit >= m_bits)
                break;
            const std::uint32_t p = m_owner[bit];
            for (std::uint32_t i = keys.first[p]; i < keys.first[p + 1]; ++i)
                f(keys.keyed[i]);
            bit = m_fieldEnd[p];
        }
    }

    static constexpr std::uint32_t SmallNet = 32; // transitions
    std::size_t m_keyBytes;
    std::uint64_t m_bits;
    std::uint32_t m_transitions;
    std::vector<std::uint32_t> m_firstTest, m_firstStep;
    Keys m_forward, m_backward;            // for openIn and mayLeadTo
    std::vector<std::uint32_t> m_owner;    // the place of each key bit
    std::vector<std::uint64_t> m_fieldEnd; // the bit after each place's field
    std::vector<Test> m_tests;
    std::vector<Step> m_steps;
};

} // namespace petri::reach
