// The one UTF-8 decoder, against glibc's iconv (tests/support/Utf8Iconv.h) on
// every short sequence and on named edge cases, and against the worked example
// of the Unicode standard for where a bad sequence ends.

#include "platform/core/Utf8.h"
#include "support/SplitMix.h"
#include "support/Utf8Iconv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::decodeUtf8Char;

namespace {

// One decoded character: its code, or Bad, and the bytes it took.
constexpr char32_t Bad = 0xFFFFFFFF;
struct Step
{
    char32_t code;
    std::size_t size;
    bool operator==(const Step&) const = default;
};

std::vector<Step> steps(std::string_view text)
{
    std::vector<Step> out;
    while (!text.empty()) {
        const platform::Utf8Char c = decodeUtf8Char(text);
        out.push_back({c.valid ? c.code : Bad, c.size});
        if (c.size == 0)
            break; // would loop forever
        text.remove_prefix(c.size);
    }
    return out;
}

std::string hex(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(c));
        out += b;
    }
    return out;
}

struct Case
{
    const char* name;
    std::string bytes;
    std::vector<Step> expected;
};

// Boundaries of each length, the forms the standard forbids, and the example
// of its Table 3-8: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64 reads as
// a, bad, bad, bad, b, bad, c, bad, bad, d.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table{
        {"U+0000", std::string(1, '\0'), {{0, 1}}},
        {"U+007F", "\x7F", {{0x7F, 1}}},
        {"U+0080", "\xC2\x80", {{0x80, 2}}},
        {"U+07FF", "\xDF\xBF", {{0x7FF, 2}}},
        {"U+0800", "\xE0\xA0\x80", {{0x800, 3}}},
        {"U+D7FF", "\xED\x9F\xBF", {{0xD7FF, 3}}},
        {"U+E000", "\xEE\x80\x80", {{0xE000, 3}}},
        {"U+FFFF", "\xEF\xBF\xBF", {{0xFFFF, 3}}},
        {"U+10000", "\xF0\x90\x80\x80", {{0x10000, 4}}},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
        {"Cyrillic", "\xD0\xA4\xD1\x8F", {{0x424, 2}, {0x44F, 2}}},
        {"overlong NUL", "\xC0\x80", {{Bad, 1}, {Bad, 1}}},
        {"overlong 2-byte", "\xC1\xBF", {{Bad, 1}, {Bad, 1}}},
        {"overlong 3-byte", "\xE0\x9F\xBF", {{Bad, 1}, {Bad, 1}, {Bad, 1}}},
        {"overlong 4-byte", "\xF0\x8F\xBF\xBF", {{Bad, 1}, {Bad, 1}, {Bad, 1}, {Bad, 1}}},
        {"high surrogate", "\xED\xA0\x80", {{Bad, 1}, {Bad, 1}, {Bad, 1}}},
        {"low surrogate", "\xED\xBF\xBF", {{Bad, 1}, {Bad, 1}, {Bad, 1}}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {{Bad, 1}, {Bad, 1}, {Bad, 1}, {Bad, 1}}},
        {"lead F5", "\xF5\x80\x80\x80", {{Bad, 1}, {Bad, 1}, {Bad, 1}, {Bad, 1}}},
        {"lead FF", "\xFF", {{Bad, 1}}},
        {"lone continuation", "\x80\xBF", {{Bad, 1}, {Bad, 1}}},
        {"3-byte cut by the end", "\xE2\x82", {{Bad, 2}}},
        {"4-byte cut by the end", "\xF0\x9F\x98", {{Bad, 3}}},
        {"3-byte cut by ASCII",
         "\xE2\x82"
         "A",
         {{Bad, 2}, {'A', 1}}},
        {"Table 3-8",
         "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         {{'a', 1},
          {Bad, 3},
          {Bad, 2},
          {Bad, 1},
          {'b', 1},
          {Bad, 1},
          {'c', 1},
          {Bad, 1},
          {Bad, 1},
          {'d', 1}}},
    };
    return table;
}

TEST(Utf8, NamedCasesReadAsTheStandardSays)
{
    for (const Case& c : cases())
        EXPECT_EQ(steps(c.bytes), c.expected) << c.name << ": " << hex(c.bytes);
}

// iconv agrees on where the first bad byte is and on every character before it.
TEST(Utf8, NamedCasesReadAsIconvReadsThem)
{
    for (const Case& c : cases()) {
        const testing_support::IconvReading oracle = testing_support::iconvUtf8(c.bytes);
        std::u32string good;
        std::size_t badAt = std::string::npos, at = 0;
        for (const Step& s : steps(c.bytes)) {
            if (s.code == Bad) {
                badAt = at;
                break;
            }
            good.push_back(s.code);
            at += s.size;
        }
        EXPECT_EQ(badAt, oracle.badAt) << c.name << ": " << hex(c.bytes);
        EXPECT_EQ(good, oracle.chars) << c.name << ": " << hex(c.bytes);
    }
}

// A sequence is one good character exactly when iconv reads it as one.
void expectOneCharacterAsIconv(const std::string& bytes)
{
    const platform::Utf8Char c = decodeUtf8Char(bytes);
    const testing_support::IconvReading oracle = testing_support::iconvUtf8(bytes);
    const bool oneForIconv = oracle.badAt == std::string::npos && oracle.chars.size() == 1;
    const bool oneForUs = c.valid && c.size == bytes.size();
    ASSERT_EQ(oneForUs, oneForIconv) << hex(bytes);
    if (oneForUs) {
        ASSERT_EQ(c.code, oracle.chars[0]) << hex(bytes);
    }
    ASSERT_GE(c.size, 1u);
    ASSERT_LE(c.size, bytes.size());
}

TEST(Utf8, EveryShortSequenceAgreesWithIconv)
{
    std::string bytes(1, '\0');
    for (int a = 0; a < 256; ++a) {
        bytes[0] = char(a);
        expectOneCharacterAsIconv(bytes);
    }
    bytes.assign(2, '\0');
    for (int a = 0x80; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            bytes[0] = char(a), bytes[1] = char(b);
            expectOneCharacterAsIconv(bytes);
        }
    }
    // Three bytes: every lead that starts a 3-byte form, every second and
    // third byte.
    bytes.assign(3, '\0');
    for (int a = 0xE0; a < 0xF0; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (int c = 0; c < 256; ++c) {
                bytes[0] = char(a), bytes[1] = char(b), bytes[2] = char(c);
                expectOneCharacterAsIconv(bytes);
            }
        }
    }
}

TEST(Utf8, FourByteSequencesAgreeWithIconv)
{
    std::string bytes(4, '\0');
    // Every lead from F0 and every second byte, with the later bytes at and
    // around the edges of the continuation range.
    for (int a = 0xF0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (const int c : {0x7F, 0x80, 0xBF, 0xC0}) {
                for (const int d : {0x7F, 0x80, 0xBF, 0xC0}) {
                    bytes[0] = char(a), bytes[1] = char(b), bytes[2] = char(c), bytes[3] = char(d);
                    expectOneCharacterAsIconv(bytes);
                }
            }
        }
    }
    testing_support::SplitMix random(20261225);
    for (int k = 0; k < 200000; ++k) {
        bytes[0] = char(random.between(0xF0, 0xF4));
        for (std::size_t i = 1; i < 4; ++i)
            bytes[i] =
                char(random.percent(90) ? random.between(0x80, 0xBF) : random.between(0, 255));
        expectOneCharacterAsIconv(bytes);
    }
}

// Random text of good characters, written by iconv from code points: both
// conversions give iconv's own reading back.
TEST(Utf8, GoodTextConvertsAsIconvConvertsIt)
{
    testing_support::SplitMix random(7);
    for (int k = 0; k < 200; ++k) {
        std::string utf32;
        for (int n = random.between(0, 40); n > 0; --n) {
            char32_t code = 0;
            switch (random.between(0, 3)) {
            case 0:
                code = char32_t(random.between(0, 0x7F));
                break;
            case 1:
                code = char32_t(random.between(0x80, 0x7FF));
                break;
            case 2:
                code = char32_t(random.between(0x800, 0xFFFF));
                break;
            default:
                code = char32_t(random.between(0x10000, 0x10FFFF));
                break;
            }
            if (code >= 0xD800 && code < 0xE000)
                code = 0x41;
            for (int shift = 0; shift < 32; shift += 8)
                utf32.push_back(char(code >> shift & 0xFF));
        }
        const std::string utf8 = testing_support::iconvConvert("UTF-8", "UTF-32LE", utf32).first;
        const std::string utf16 =
            testing_support::iconvConvert("UTF-16LE", "UTF-32LE", utf32).first;
        std::u16string expected;
        for (std::size_t i = 0; i + 1 < utf16.size(); i += 2)
            expected.push_back(char16_t(static_cast<unsigned char>(utf16[i]) |
                                        static_cast<unsigned char>(utf16[i + 1]) << 8));
        ASSERT_EQ(platform::utf8ToUtf16(utf8), expected) << hex(utf8);
        ASSERT_EQ(platform::validUtf8(utf8), utf8) << hex(utf8);
    }
}

// Bad characters are replaced one for one, whatever their length.
TEST(Utf8, BadCharactersAreReplacedOneEach)
{
    const std::string example = "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64";
    EXPECT_EQ(platform::validUtf8(example, "?"), "a???b?c??d");
    EXPECT_EQ(platform::validUtf8(example), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                            "b\xEF\xBF\xBD"
                                            "c\xEF\xBF\xBD\xEF\xBF\xBD"
                                            "d");
    EXPECT_EQ(platform::utf8ToUtf16(example, u'?'), u"a???b?c??d");
    EXPECT_EQ(platform::utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(platform::validUtf8(""), "");
}

// A JSON string escapes what JSON must and keeps every other character as its
// bytes; a byte that is no UTF-8 character becomes U+FFFD, each one apart.
TEST(Utf8, JsonStringsEscapeOnlyWhatTheyMust)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string json;
    } cases[] = {
        {"empty", "", R"("")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"controls", std::string("\n\t\x01\x1f", 4), R"("\u000a\u0009\u0001\u001f")"},
        {"zero byte", std::string("a\0b", 3), R"("a\u0000b")"},
        {"delete and slash stay", "\x7f/", "\"\x7f/\""},
        {"Cyrillic and astral stay", "Ф\xF0\x9F\x98\x80", "\"Ф\xF0\x9F\x98\x80\""},
        {"bad bytes one each", "caf\xE9!\x80\x80", R"("caf\ufffd!\ufffd\ufffd")"},
        {"broken off", "\xE1\x80", R"("\ufffd")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::jsonString(c.text), c.json) << c.name;
}

} // namespace
