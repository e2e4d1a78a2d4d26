#pragma once
// Windows-1251, the 8-bit code page of description files and of the
// description buffer. Every byte has a character (0x98, unassigned in the code
// page, stands for U+0098), so bytes survive a round trip through the editor.
// A character without a byte encodes as "?".

#include <string>
#include <string_view>

namespace platform {

char16_t win1251ToUnicode(unsigned char byte);

// '?' when the character has no Windows-1251 byte.
char unicodeToWin1251(char16_t ch);

std::u16string decodeWin1251(std::string_view bytes);

// A surrogate pair (a character beyond U+FFFF) gives a single "?".
std::string encodeWin1251(std::u16string_view text);

// The characters of `text` that encode as "?" without being "?": each once, in
// the order they first appear. A surrogate pair is one character; a lone
// surrogate stands for itself.
std::u32string unstorableCharacters(std::u16string_view text);

} // namespace platform
