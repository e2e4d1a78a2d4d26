#pragma once
// Windows-1251 as the C library's iconv knows it, for checking the program's
// codec against code it does not share. Byte 0x98 has no character in the
// code page (iconv refuses it); the program gives it U+0098 so that every
// byte survives the editor, and so does this table, explicitly.

#include <array>
#include <cstdio>
#include <cstdlib>

#include <iconv.h>

namespace testing_support {

inline constexpr unsigned char Win1251Undefined = 0x98;

// The character of every byte, read through iconv once.
inline const std::array<char16_t, 256>& win1251Chars()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> chars{};
        iconv_t codec = iconv_open("UTF-16BE", "WINDOWS-1251");
        if (codec == iconv_t(-1)) {
            std::perror("iconv_open WINDOWS-1251");
            std::abort();
        }
        for (int b = 0; b < 256; ++b) {
            char in = char(b);
            unsigned char out[4] = {};
            char* inAt = &in;
            char* outAt = reinterpret_cast<char*>(out);
            std::size_t inLeft = 1;
            std::size_t outLeft = sizeof out;
            const bool converted =
                iconv(codec, &inAt, &inLeft, &outAt, &outLeft) != std::size_t(-1);
            if (b == Win1251Undefined) {
                if (converted) {
                    std::fprintf(stderr, "iconv now knows byte 0x98\n");
                    std::abort();
                }
                chars[std::size_t(b)] = char16_t(0x0098);
                continue;
            }
            if (!converted || sizeof out - outLeft != 2) {
                std::fprintf(stderr, "iconv cannot read byte %d\n", b);
                std::abort();
            }
            chars[std::size_t(b)] = char16_t(out[0] << 8 | out[1]);
        }
        iconv_close(codec);
        return chars;
    }();
    return table;
}

inline char16_t win1251Char(unsigned char byte)
{
    return win1251Chars()[byte];
}

} // namespace testing_support
