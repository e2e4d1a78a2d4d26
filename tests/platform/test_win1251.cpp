// The Windows-1251 codec over all 256 byte values.

#include "platform/core/Win1251.h"
#include "support/Win1251Iconv.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

// This can hold only if the 256 decoded characters all differ: were two bytes to decode to one
// character, the encoder could give back just one of them and the other would fail.
TEST(Win1251, EveryByteSurvivesARoundTrip)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const char16_t ch = win1251ToUnicode(byte);
        EXPECT_EQ(static_cast<unsigned char>(unicodeToWin1251(ch)), byte) << "byte " << b;
    }
}

TEST(Win1251, EveryByteDecodesAsIconvReadsIt)
{
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        // Both sides are compared as int, so a mismatch prints as two plain numbers.
        EXPECT_EQ(int(win1251ToUnicode(byte)), int(testing_support::win1251Char(byte)))
            << "byte " << b;
    }
}

TEST(Win1251, BytesMapToDistinctCharacters)
{
    // Holds the characters of the bytes before b in byte order, so the index of a hit is the
    // earlier byte that gave the same character.
    std::u16string seen;
    for (int b = 0; b < 256; ++b) {
        const char16_t ch = win1251ToUnicode(static_cast<unsigned char>(b));
        EXPECT_EQ(seen.find(ch), std::u16string::npos) << "byte " << b;
        seen.push_back(ch);
    }
}

struct Known
{
    unsigned char byte;
    char16_t ch;
};

TEST(Win1251, KnownCharacters)
{
    // Each row is checked in both directions. 0x41 and 0xC0 look alike but stand for the Latin and
    // the Cyrillic letter, and 0x98 is pinned to the control character U+0098.
    const Known table[] = {
        {0x41, u'A'},      {0xC0, u'А'}, {0xDF, u'Я'}, {0xE0, u'а'}, {0xFF, u'я'},
        {0xA8, u'Ё'},      {0xB8, u'ё'}, {0xB9, u'№'}, {0x88, u'€'}, {0x85, u'…'},
        {0x96, u'–'},      {0x97, u'—'}, {0xAB, u'«'}, {0xBB, u'»'}, {0xA0, u'\u00A0'},
        {0x98, u'\u0098'}, {0x80, u'Ђ'}, {0xA5, u'Ґ'}, {0xB4, u'ґ'}, {0x99, u'™'},
    };
    for (const Known& k : table) {
        EXPECT_EQ(win1251ToUnicode(k.byte), k.ch) << "byte " << int(k.byte);
        EXPECT_EQ(static_cast<unsigned char>(unicodeToWin1251(k.ch)), k.byte);
    }
}

TEST(Win1251, CharactersWithoutAByteBecomeQuestionMarks)
{
    EXPECT_EQ(encodeWin1251(u"x\u00E9y"), "x?y");     // é is not in the code page
    EXPECT_EQ(encodeWin1251(u"a\U0001F600b"), "a?b"); // one "?" for a surrogate pair
    // The hex escape ends at z, which is no hex digit; a letter such as b in its place would be
    // read as part of the number.
    EXPECT_EQ(encodeWin1251(u"\xD800z"), "?z");       // a lone surrogate
}

// The oracle: a character is storable when some byte decodes to it.
bool hasAByte(char32_t ch)
{
    for (int b = 0; b < 256; ++b)
        if (win1251ToUnicode(static_cast<unsigned char>(b)) == ch)
            return true;
    return false;
}

TEST(Win1251, UnstorableCharactersAreListedOnceInOrder)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        std::u32string expected;
    };
    const Case cases[] = {
        {"all storable", u"Фишки «P1» № 5 €?", U""},
        {"mixed", u"a\u2265b\u4E2D\u2265c\u00E9", U"\u2265\u4E2D\u00E9"},
        {"emoji is one character", u"\U0001F600x\U0001F600", U"\U0001F600"},
        {"lone surrogates", u"\xDC00\xD800", U"\xDC00\xD800"},
        {"empty", u"", U""},
    };
    for (const Case& c : cases) {
        const std::u32string found = unstorableCharacters(c.text);
        EXPECT_EQ(found, c.expected) << c.name;
        for (char32_t ch : found)
            EXPECT_FALSE(hasAByte(ch)) << c.name;
    }
}

TEST(Win1251, EveryBmpCharacterIsStorableOrListed)
{
    // The range takes in D800 to DFFF, so surrogates are tested here as lone units.
    for (char32_t ch = 1; ch < 0x10000; ++ch) {
        const std::u16string one(1, char16_t(ch));
        const bool listed = !unstorableCharacters(one).empty();
        EXPECT_EQ(listed, !hasAByte(ch)) << "U+" << std::hex << unsigned(ch);
        // One mismatch is enough; a broken table could otherwise print tens of thousands of
        // failures.
        if (listed != !hasAByte(ch))
            break;
    }
}

TEST(Win1251, TextRoundTrip)
{
    // Each character here takes one byte, the line end included, so the byte count must equal the
    // count of UTF-16 units.
    const std::u16string text = u"Матрица входящих дуг\r\nIn { 1,0}";
    const std::string bytes = encodeWin1251(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(decodeWin1251(bytes), text);
}

} // namespace
