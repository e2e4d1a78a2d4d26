// The Windows-1251 codec on any input, against the code page as the C
// library's iconv reads it (tests/support/Win1251Iconv.h):
//  - the input as bytes decodes to the table's characters, one per byte, and
//    encodes back to the same bytes;
//  - the input as UTF-16 text encodes to one byte per character (a surrogate
//    pair is one character), each byte either the character's own or "?", and
//    "?" only for a character the code page does not have.

#include "platform/core/Win1251.h"
#include "support/Win1251Iconv.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool condition, const char* what, std::size_t at)
{
    if (!condition) {
        std::fprintf(stderr, "%s at %zu\n", what, at);
        std::abort();
    }
}

// The byte of a character in the table, or -1.
int tableByte(char16_t ch)
{
    static const std::vector<std::int16_t> bytes = [] {
        std::vector<std::int16_t> map(0x10000, -1);
        for (int b = 0; b < 256; ++b)
            map[testing_support::win1251Char(static_cast<unsigned char>(b))] = std::int16_t(b);
        return map;
    }();
    return bytes[ch];
}

void checkBytes(std::string_view bytes)
{
    const std::u16string text = platform::decodeWin1251(bytes);
    require(text.size() == bytes.size(), "decoding changed the length", bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        require(text[i] == testing_support::win1251Char(byte), "decoded to the wrong character", i);
        require(platform::win1251ToUnicode(byte) == text[i], "the two decodings differ", i);
    }
    require(platform::encodeWin1251(text) == bytes, "bytes did not survive the round trip", 0);
}

bool isHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

void checkText(const std::u16string& text)
{
    const std::string bytes = platform::encodeWin1251(text);
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++out) {
        require(out < bytes.size(), "encoding lost characters", i);
        const auto byte = static_cast<unsigned char>(bytes[out]);
        const char16_t ch = text[i];
        if (isHigh(ch) && i + 1 < text.size() && isLow(text[i + 1])) {
            require(byte == '?', "a character beyond U+FFFF did not become one \"?\"", i);
            ++i;
            continue;
        }
        const int own = tableByte(ch);
        if (own < 0) {
            require(byte == '?', "a character outside the code page did not become \"?\"", i);
            require(platform::unicodeToWin1251(ch) == '?', "unicodeToWin1251 differs", i);
        } else {
            require(byte == own, "a character of the code page became another byte", i);
            require(static_cast<unsigned char>(platform::unicodeToWin1251(ch)) == own,
                    "unicodeToWin1251 differs", i);
        }
    }
    require(out == bytes.size(), "encoding added bytes", out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkBytes(std::string_view(reinterpret_cast<const char*>(data), size));

    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    checkText(text);
    return 0;
}
