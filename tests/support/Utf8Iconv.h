#pragma once
// UTF-8 as the C library's iconv reads it, for checking the program's decoder
// against code it does not share. glibc refuses overlong forms, surrogates and
// code points above U+10FFFF, as the Unicode standard does.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <iconv.h>

namespace testing_support {

struct IconvReading
{
    std::u32string chars;  // the characters before the first bad byte
    std::size_t badAt = 0; // offset of that byte, or npos when all is good
};

// Converts between two of iconv's encodings; the bytes converted before the
// first fault and where that fault is.
inline std::pair<std::string, std::size_t> iconvConvert(const char* to, const char* from,
                                                        std::string_view bytes)
{
    iconv_t codec = iconv_open(to, from);
    if (codec == iconv_t(-1)) {
        std::perror("iconv_open");
        std::abort();
    }
    std::string out(bytes.size() * 4 + 16, '\0');
    std::string in(bytes);
    char* inAt = in.data();
    char* outAt = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const bool whole = iconv(codec, &inAt, &inLeft, &outAt, &outLeft) != std::size_t(-1);
    const int error = errno;
    iconv_close(codec);
    if (!whole && error != EILSEQ && error != EINVAL) {
        std::perror("iconv");
        std::abort();
    }
    out.resize(out.size() - outLeft);
    return {out, whole ? std::string_view::npos : in.size() - inLeft};
}

inline IconvReading iconvUtf8(std::string_view bytes)
{
    const std::pair<std::string, std::size_t> converted = iconvConvert("UTF-32LE", "UTF-8", bytes);
    const std::string& utf32 = converted.first;
    IconvReading reading;
    reading.badAt = converted.second;
    for (std::size_t k = 0; k + 4 <= utf32.size(); k += 4) {
        char32_t code = 0;
        for (std::size_t i = 0; i < 4; ++i)
            code |= char32_t(static_cast<unsigned char>(utf32[k + i])) << (8 * i);
        reading.chars.push_back(code);
    }
    return reading;
}

} // namespace testing_support
