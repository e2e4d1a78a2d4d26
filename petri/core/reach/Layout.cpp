/*
 * Packs a marking into as few bits as its places need and prepares a net's transitions to work on
 * such records directly. Layout gives each place a field that holds its tokens minus a base;
 * widening a field moves those after it, so records and any PackedNet made before no longer match.
 * PackedNet copies the field positions into flat lists of tests and steps, and files each
 * transition under one place forwards and one backwards, so that a record's nonzero fields point
 * to the transitions worth testing.
 */
#include "petri/core/reach/Layout.h"

#include <algorithm>
#include <limits>
#include <map>

namespace petri::reach {

namespace {

// The bits needed to write the value, at most 32: 0 gives 0, 1 gives 1, and 5 gives 3, as 5 >> 3
// is the first shift to reach 0.
std::uint8_t bitsFor(std::uint64_t value)
{
    std::uint8_t width = 0;
    while (width < 32 && value >> width)
        ++width;
    return width;
}

} // namespace

Layout::Layout(const CompiledNet& net, const std::vector<std::int32_t>& start)
    : m_fields(net.places())
{
    for (std::size_t p = 0; p < m_fields.size(); ++p) {
        // A constant place is all base and takes no bits. A changing one that starts at 5 gets
        // base 0 and 3 bits; one that starts at -3 gets base -3, so its field starts at 0.
        Field& f = m_fields[p];
        const bool constant = net.isConstant(p);
        f.base = constant ? start[p] : std::min<std::int32_t>(start[p], 0);
        // A place that changes gets a bit even when it starts empty: most
        // do hold a token somewhere, and each widening repacks every marking.
        f.width = constant ? 0
                           : std::max<std::uint8_t>(
                                 1, bitsFor(std::uint64_t(std::int64_t(start[p]) - f.base)));
    }
    placeFields();
}

// Lays the fields end to end in place order. The weights gather, for each 64-bit word, the bits
// worth 2^j in their fields: widths 2 and 3 give masks 5, 10 and 16 for j = 0, 1 and 2, so
// counting bits under each mask adds up many fields at once.
void Layout::placeFields()
{
    std::uint64_t bit = 0;
    m_baseTokens = 0;
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::uint64_t> weights; // (word, bit): mask
    for (Field& f : m_fields) {
        m_baseTokens += f.base;
        for (std::uint32_t j = 0; j < f.width; ++j)
            weights[{(bit + j) / 64, j}] |= std::uint64_t(1) << ((bit + j) % 64);
        f.byte = std::uint32_t(bit / 8);
        f.shift = std::uint8_t(bit % 8);
        // The case for width 0 is needed because shifting a 64-bit value by 64 is undefined.
        f.mask = f.width == 0 ? 0 : (~std::uint64_t(0) >> (64 - f.width));
        bit += f.width;
    }
    m_bits = bit;
    m_weights.clear();
    for (const auto& [at, mask] : weights)
        m_weights.push_back({std::uint32_t(at.first * 8), at.second, mask});
    m_keyBytes = std::size_t((bit + 7) / 8);
}

// Needs tokens at or above the field's base. Fields never shrink here, so counts that fitted
// before still fit once they are packed again.
void Layout::widen(std::size_t p, std::int64_t tokens)
{
    Field& f = m_fields[p];
    f.width = std::max(f.width, bitsFor(std::uint64_t(tokens - f.base)));
    placeFields();
}

void Layout::spare(const std::vector<std::size_t>& grown)
{
    // The bits left in the last byte cost no key length: 13 bits leave 3, and 16 leave none. Each
    // entry of `grown` takes one at most, in the order given.
    std::uint64_t left = (8 - m_bits % 8) % 8;
    // Never past 31 bits: no count is more than 2^31 - 1.
    for (std::size_t i = 0; i < grown.size() && left != 0; ++i) {
        Field& f = m_fields[grown[i]];
        if (f.width < 31) {
            ++f.width;
            --left;
        }
    }
    placeFields();
}

void Layout::pack(const std::int32_t* marking, std::uint8_t* record) const
{
    // Bits no field covers must be 0 too, or equal markings could give different keys and hashes.
    std::memset(record, 0, m_keyBytes + 8);
    for (std::size_t p = 0; p < m_fields.size(); ++p)
        if (m_fields[p].width != 0)
            setValue(record, p, std::uint64_t(std::int64_t(marking[p]) - m_fields[p].base));
}

void Layout::unpack(const std::uint8_t* record, std::int32_t* marking) const
{
    for (std::size_t p = 0; p < m_fields.size(); ++p)
        marking[p] = std::int32_t(std::int64_t(value(record, p)) + m_fields[p].base);
}

PackedNet::PackedNet(const CompiledNet& net, const Layout& layout)
    : m_keyBytes(layout.keyBytes()), m_bits(layout.keyBits()),
      m_transitions(std::uint32_t(net.transitions()))
{
    const std::size_t T = net.transitions(), P = layout.places();
    // Leads from a bit of the key to the place whose field holds it, and m_fieldEnd to the first
    // bit after that field, so a scan can go on there.
    m_owner.assign(std::size_t(m_bits), 0);
    m_fieldEnd.assign(P, 0);
    for (std::size_t p = 0; p < P; ++p) {
        const Layout::Field& f = layout.field(p);
        const std::uint64_t first = std::uint64_t(f.byte) * 8 + f.shift;
        const auto width = std::uint64_t(__builtin_popcountll(f.mask));
        std::fill_n(m_owner.begin() + std::ptrdiff_t(first), width, std::uint32_t(p));
        m_fieldEnd[p] = first + width;
    }
    std::vector<std::vector<std::uint32_t>> keyed(P), leading(P);
    std::vector<std::uint32_t> always, leadingAlways;
    m_firstTest.reserve(T + 1);
    m_firstStep.reserve(T + 1);
    constexpr std::int64_t Most = std::numeric_limits<std::int32_t>::max();
    for (std::size_t t = 0; t < T; ++t) {
        m_firstTest.push_back(std::uint32_t(m_tests.size()));
        m_firstStep.push_back(std::uint32_t(m_steps.size()));
        // Adds the condition low <= value < high. A constant place with 5 tokens and weight 3
        // gives low 0, which its empty field meets; with 1 token low is 2, which it never does.
        auto test = [&](std::int32_t place, std::int64_t low, std::int64_t high) {
            const Layout::Field& f = layout.field(std::size_t(place));
            // In the field's terms: value = tokens - base, never below 0.
            low = std::max<std::int64_t>(low - f.base, 0);
            high -= f.base;
            if (high <= low) {
                low = 1;
                high = 0; // never open
            }
            m_tests.push_back({f.byte, f.shift, f.mask, std::uint64_t(low), std::uint64_t(high)});
        };
        // The key: a place whose field must not be 0, one t takes from
        // rather than only reads where it can: a place a process is at holds
        // its token seldom, a flag others read often.
        std::int32_t key = -1;
        bool takes = false;
        // Looks at the test just added, so it must be called right after test(). The first place
        // with a low above 0 is taken, then replaced at most once, by one that t takes from.
        const auto keyIfAboveZero = [&](std::int32_t place) {
            if (m_tests.back().low == 0 || takes)
                return;
            bool taken = false;
            for (const CompiledNet::Change& c : net.changes(t))
                taken = taken || (c.place == place && c.delta < 0);
            if (key < 0 || taken) {
                key = place;
                takes = taken;
            }
        };
        for (const CompiledNet::Input& in : net.inputs(t)) {
            test(in.place, in.weight, Most + 1);
            keyIfAboveZero(in.place);
        }
        for (const CompiledNet::Inhibitor& h : net.inhibitors(t)) {
            test(h.place, h.low, h.high);
            keyIfAboveZero(h.place);
        }
        if (key < 0)
            always.push_back(std::uint32_t(t));
        else
            keyed[std::size_t(key)].push_back(std::uint32_t(t));
        // After t a place holds at least what t puts there: its key backwards
        // is one where that is above the field's 0.
        std::int32_t after = -1;
        // What t surely leaves there, in the field's terms: with base 0, weight 2 and change -1
        // leave at least 1, so the place can be the key; weight 1 and change -1 leave 0, so it
        // cannot.
        const auto puts = [&](std::int32_t place) {
            std::int64_t put = 0;
            for (const CompiledNet::Input& in : net.inputs(t))
                put += in.place == place ? in.weight : 0;
            for (const CompiledNet::Change& c : net.changes(t))
                put += c.place == place ? c.delta : 0;
            return put - layout.field(std::size_t(place)).base;
        };
        for (const CompiledNet::Change& c : net.changes(t))
            if (after < 0 && puts(c.place) > 0)
                after = c.place;
        for (const CompiledNet::Input& in : net.inputs(t))
            if (after < 0 && puts(in.place) > 0)
                after = in.place;
        if (after < 0)
            leadingAlways.push_back(std::uint32_t(t));
        else
            leading[std::size_t(after)].push_back(std::uint32_t(t));
        for (const CompiledNet::Change& c : net.changes(t)) {
            const Layout::Field& f = layout.field(std::size_t(c.place));
            // The last value is the most the field may hold after a firing: 7 for 3 bits with base
            // 0, and never more than a 32-bit count allows.
            m_steps.push_back({f.byte, f.shift, f.mask, c.delta,
                               std::min<std::uint64_t>(f.mask, std::uint64_t(Most - f.base))});
        }
    }
    // A closing entry, so that the tests of t run from m_firstTest[t] to m_firstTest[t + 1] for
    // the last transition too.
    m_firstTest.push_back(std::uint32_t(m_tests.size()));
    m_firstStep.push_back(std::uint32_t(m_steps.size()));
    m_forward = index(std::move(keyed), std::move(always));
    m_backward = index(std::move(leading), std::move(leadingAlways));
}

// Joins the lists into one array with a start for each place: {0, 2}, {} and {1} become keyed 0,
// 2, 1 and first 0, 2, 2, 3, where equal neighbours mean an empty list.
PackedNet::Keys PackedNet::index(std::vector<std::vector<std::uint32_t>> byPlace,
                                 std::vector<std::uint32_t> always)
{
    Keys keys;
    keys.always = std::move(always);
    keys.first.reserve(byPlace.size() + 1);
    for (const std::vector<std::uint32_t>& list : byPlace) {
        keys.first.push_back(std::uint32_t(keys.keyed.size()));
        keys.keyed.insert(keys.keyed.end(), list.begin(), list.end());
    }
    keys.first.push_back(std::uint32_t(keys.keyed.size()));
    return keys;
}

} // namespace petri::reach
