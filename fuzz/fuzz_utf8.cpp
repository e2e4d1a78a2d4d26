// The UTF-8 decoder on any input, against glibc's iconv
// (tests/support/Utf8Iconv.h):
//  - the characters cover the input exactly, each of 1 to 4 bytes;
//  - up to the first bad character they are iconv's characters, and the first
//    bad one is where iconv stops;
//  - the text with bad characters replaced is UTF-8 for iconv, and valid
//    input is left as it is.

#include "platform/core/Utf8.h"
#include "support/Utf8Iconv.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool condition, const char* what, std::size_t at)
{
    if (!condition) {
        std::fprintf(stderr, "%s at %zu\n", what, at);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const testing_support::IconvReading oracle = testing_support::iconvUtf8(input);

    std::u32string good;
    std::size_t at = 0, badAt = std::string_view::npos;
    while (at < input.size()) {
        const platform::Utf8Char c = platform::decodeUtf8Char(input.substr(at));
        require(c.size >= 1 && c.size <= 4 && at + c.size <= input.size(), "character size", at);
        if (!c.valid && badAt == std::string_view::npos)
            badAt = at;
        if (badAt == std::string_view::npos)
            good.push_back(c.code);
        at += c.size;
    }
    require(badAt == oracle.badAt, "first bad byte", badAt);
    require(good == oracle.chars, "characters before it", 0);

    const std::string valid = platform::validUtf8(input, "?");
    require(testing_support::iconvUtf8(valid).badAt == std::string_view::npos,
            "replaced text is UTF-8", 0);
    require(badAt != std::string_view::npos || valid == input, "valid text kept", 0);
    return 0;
}
