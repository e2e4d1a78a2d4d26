#pragma once
// The two readings of integer text, never mixed up:
// - lenientInt: the C library's atol rule (white space, optional sign, decimal
//   digits up to the first other character, 0 without digits). Digits beyond
//   32 bits wrap as two's complement. Used by the description reader, the median
//   command and the colouring of matrix cells.
// - strictInt: the whole text must be an integer (see below) or it throws
//   platform::Error "'<text>' is not a valid integer value". Used by the spanning
//   tree command and the vertex count.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::int32_t lenientInt(std::string_view text);

// Leading blanks, then either an optional sign and decimal digits within the
// signed 32-bit range, or "$" / "0x" and hexadecimal digits (at most 32 bits,
// taken as the bit pattern: "$FFFFFFFF" is -1). Nothing may follow.
std::optional<std::int32_t> tryStrictInt(std::string_view text);
std::int32_t strictInt(std::string_view text);

std::string intText(std::int32_t value);

} // namespace platform
