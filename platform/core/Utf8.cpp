/*
 * Each converter here walks its text the same way: decode the character at the front, drop as many
 * bytes as it took, repeat until nothing is left. A decoded size is never 0, so the loops end, and
 * a broken sequence costs one replacement, not the rest of the text. Only the decoder judges
 * bytes; its callers go by the valid flag, code and size it returns.
 */
#include "platform/core/Utf8.h"

#include <cstdio>

namespace platform {

Utf8Char decodeUtf8Char(std::string_view text)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1, true};
    // The length and the range of the second byte follow from the lead byte;
    // later bytes are always 80..BF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // below: overlong
        else if (lead == 0xED)
            high = 0x9F; // above: surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // below: overlong
        else if (lead == 0xF4)
            high = 0x8F; // above: past U+10FFFF
    } else {
        // 80..C1 and F5..FF start no character, so the byte is given up alone.
        return {0, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= text.size())
            return {0, k, false};
        const unsigned char next = byte(k);
        // E2 82 41 fails at k = 2 with size 2, so the 41 is read next as "A". ED A0 80 fails at k
        // = 1, and its three bytes become three bad characters.
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return {0, k, false};
        code = code << 6 | (next & 0x3F);
    }
    return {code, length, true};
}

std::u16string utf8ToUtf16(std::string_view text, char16_t replacement)
{
    std::u16string out;
    // Enough for any input: no character takes more UTF-16 units than it had bytes.
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Char c = decodeUtf8Char(text);
        text.remove_prefix(c.size);
        if (!c.valid) {
            out.push_back(replacement);
        } else if (c.code < 0x10000) {
            out.push_back(static_cast<char16_t>(c.code));
        } else {
            // U+1F600 leaves 0xF600: the upper ten bits give D83D, the lower ten DE00.
            const char32_t offset = c.code - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return out;
}

std::string validUtf8(std::string_view text, std::string_view replacement)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Char c = decodeUtf8Char(text);
        if (c.valid)
            out.append(text.substr(0, c.size));
        else
            out.append(replacement);
        text.remove_prefix(c.size);
    }
    return out;
}

std::string jsonString(std::string_view text)
{
    std::string quoted = "\"";
    while (!text.empty()) {
        const Utf8Char c = decodeUtf8Char(text);
        const std::string_view bytes = text.substr(0, c.size);
        text.remove_prefix(c.size);
        if (!c.valid) {
            quoted += "\\ufffd";
        } else if (c.code == '"' || c.code == '\\') {
            quoted += '\\';
            quoted += bytes;
        } else if (c.code < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c.code));
            quoted += escape;
        } else {
            quoted += bytes;
        }
    }
    return quoted + '"';
}

} // namespace platform
