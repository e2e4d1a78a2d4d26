#pragma once
// UTF-8 as the Unicode standard defines it (Table 3-7, well-formed byte
// sequences): no overlong forms, no surrogates, nothing above U+10FFFF. A
// sequence that breaks off counts as one bad character spanning its longest
// well-formed beginning (the standard's "maximal subpart"), so a decoder
// resumes at the first byte that could start a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct Utf8Char
{
    char32_t code = 0;    // the character; 0 when not valid
    std::size_t size = 1; // bytes taken, at least 1
    bool valid = false;
};

// The character at the start of a non-empty text.
Utf8Char decodeUtf8Char(std::string_view text);

// UTF-16, with `replacement` for each bad character.
std::u16string utf8ToUtf16(std::string_view text, char16_t replacement = u'\uFFFD');

// The text with each bad character replaced, so that it is UTF-8 throughout.
std::string validUtf8(std::string_view text, std::string_view replacement = "\xEF\xBF\xBD");

// The text as a JSON string, quotes included: quotes, backslashes and control
// characters escaped, each bad character U+FFFD, since JSON is Unicode.
std::string jsonString(std::string_view text);

} // namespace platform
