#pragma once
// The two readings of integer text worked out with the C++ library's number
// parser (std::from_chars) and explicit two's-complement wrapping, so that the
// fuzz targets and the window tests hold the program's readings against code
// that shares nothing with them.
//  - strict: blanks (spaces only) first; then "$", "0x" or "0X" and hex digits
//    whose value fits in 32 bits (taken as the bit pattern), or an optional
//    sign and decimal digits within the signed 32-bit range; nothing after.
//  - lenient: C's atol: white space, an optional sign, decimal digits up to
//    the first other character, 0 without digits; the value wraps at 32 bits.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

inline constexpr std::uint64_t TwoTo32 = std::uint64_t(1) << 32;

// The signed 32-bit number whose bit pattern is `bits` (below 2^32).
inline std::int32_t fromBitPattern(std::uint64_t bits)
{
    return bits >= TwoTo32 / 2 ? std::int32_t(std::int64_t(bits) - std::int64_t(TwoTo32))
                               : std::int32_t(bits);
}

// The whole of `text` as a number of type T in `base`, or nothing.
template <class T> std::optional<T> wholeNumber(std::string_view text, int base)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

inline std::optional<std::int32_t> strictModel(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    std::string_view rest =
        first == std::string_view::npos ? std::string_view() : text.substr(first);
    for (const std::string_view prefix : {"$", "0x", "0X"}) {
        if (rest.substr(0, prefix.size()) == prefix) {
            const std::string_view digits = rest.substr(prefix.size());
            // from_chars takes no sign for unsigned types: "$-1" is refused.
            if (const auto bits = wholeNumber<std::uint32_t>(digits, 16))
                return fromBitPattern(*bits);
            return std::nullopt;
        }
    }
    // from_chars takes "-" but not "+"; a "+" must be followed by a digit.
    if (!rest.empty() && rest[0] == '+') {
        rest.remove_prefix(1);
        if (rest.empty() || rest[0] < '0' || rest[0] > '9')
            return std::nullopt;
    }
    return wholeNumber<std::int32_t>(rest, 10);
}

inline std::string strictErrorModel(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

inline std::int32_t lenientModel(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(std::string_view(" \t\n\v\f\r"));
    std::string_view rest =
        first == std::string_view::npos ? std::string_view() : text.substr(first);
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    // The digits nine at a time, the running value kept modulo 2^32.
    std::uint64_t value = 0;
    for (std::size_t at = 0; at < digits; at += 9) {
        const std::string_view chunk = rest.substr(at, std::min<std::size_t>(9, digits - at));
        std::uint64_t scale = 1;
        for (std::size_t k = 0; k < chunk.size(); ++k)
            scale *= 10;
        value = (value * scale + *wholeNumber<std::uint64_t>(chunk, 10)) % TwoTo32;
    }
    if (negative)
        value = (TwoTo32 - value) % TwoTo32;
    return fromBitPattern(value);
}

} // namespace testing_support
