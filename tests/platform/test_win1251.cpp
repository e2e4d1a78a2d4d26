// The Windows-1251 codec over all 256 byte values.

#include "platform/core/Win1251.h"
#include "support/Win1251Iconv.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

TEST(Win1251, EveryByteSurvivesARoundTrip)
{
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
        EXPECT_EQ(int(win1251ToUnicode(byte)), int(testing_support::win1251Char(byte)))
            << "byte " << b;
    }
}

TEST(Win1251, BytesMapToDistinctCharacters)
{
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
    EXPECT_EQ(encodeWin1251(u"\xD800z"), "?z");       // a lone surrogate
}

TEST(Win1251, TextRoundTrip)
{
    const std::u16string text = u"Матрица входящих дуг\r\nIn { 1,0}";
    const std::string bytes = encodeWin1251(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(decodeWin1251(bytes), text);
}

} // namespace
