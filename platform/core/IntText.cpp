/*
 * Turns text into 32-bit integers in two ways. lenientInt reads as far as the digits go and always
 * yields a number, while tryStrictInt chooses a hexadecimal or decimal reader that gives up at the
 * first character that does not fit. strictInt turns that refusal into an exception. Values are
 * built in unsigned types, where wrapping is well defined, and become signed only at the end.
 */
#include "platform/core/IntText.h"

#include "platform/core/Error.h"

namespace platform {

namespace {

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> strictHex(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = hexValue(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
        // Checking after each digit keeps value below 2^36, so the 64-bit type cannot overflow
        // however long the text is, and leading zeros do no harm.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> strictDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > limit)
            return std::nullopt;
    }
    const auto magnitude = static_cast<std::uint32_t>(value);
    // Negating as unsigned also covers 2147483648, which has no positive signed counterpart.
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

} // namespace

std::int32_t lenientInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    // "12abc" gives 12, and "4294967297" wraps round to 1.
    for (; i < text.size() && isDigit(text[i]); ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::optional<std::int32_t> tryStrictInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    // Only blanks are skipped, so a leading tab is refused. A sign before "$" or "0x" is refused
    // as well, because such text falls through to strictDecimal.
    text.remove_prefix(i);
    if (!text.empty() && text.front() == '$')
        return strictHex(text.substr(1));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return strictHex(text.substr(2));
    return strictDecimal(text);
}

std::int32_t strictInt(std::string_view text)
{
    if (auto value = tryStrictInt(text))
        return *value;
    // tryStrictInt trims its own copy of the view, so the message quotes the text with its leading
    // blanks.
    throw Error("'" + std::string(text) + "' is not a valid integer value");
}

std::string intText(std::int32_t value)
{
    return std::to_string(value);
}

} // namespace platform
