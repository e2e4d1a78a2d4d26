#pragma once
// The two readings of integer text written out again from their rules, plain
// C++ with no Qt, so that the fuzz targets and the window tests can hold the
// program's readings against something that shares no code with them.
//  - strict: blanks (spaces only) first; then "$", "0x" or "0X" and one to any
//    number of hex digits whose value fits in 32 bits (taken as the bit
//    pattern), or an optional sign and decimal digits within the signed 32-bit
//    range; nothing may follow.
//  - lenient: C's atol: white space, an optional sign, decimal digits up to
//    the first other character, 0 without digits; the value wraps at 32 bits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

inline int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline std::optional<std::int32_t> strictModel(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    std::string_view rest = text.substr(at);

    std::size_t prefix = 0;
    if (!rest.empty() && rest[0] == '$')
        prefix = 1;
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        prefix = 2;
    if (prefix > 0) {
        rest.remove_prefix(prefix);
        if (rest.empty())
            return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : rest) {
            const int digit = hexDigit(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + std::uint64_t(digit);
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        return std::int32_t(std::uint32_t(value));
    }

    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
        if (value > 2147483648ull)
            return std::nullopt;
    }
    if (negative)
        return std::int32_t(-std::int64_t(value));
    if (value > 2147483647ull)
        return std::nullopt;
    return std::int32_t(value);
}

inline std::string strictErrorModel(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

inline std::int32_t lenientModel(std::string_view text)
{
    std::size_t at = 0;
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (at < text.size() && space(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10u + std::uint32_t(text[at] - '0');
    return std::int32_t(negative ? 0u - value : value);
}

} // namespace testing_support
