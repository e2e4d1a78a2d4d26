// The two integer readings: lenient (atol rule, wrapping) and strict (whole
// text, range checked, hex with "$" or "0x").

#include "platform/core/Error.h"
#include "platform/core/IntText.h"
#include "support/IntTextModel.h"
#include "support/SplitMix.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

using platform::intText;
using platform::lenientInt;
using platform::strictInt;
using platform::tryStrictInt;

namespace {

// There is no way to expect a refusal here: text without a readable number gives 0, the same as a
// real zero.
struct LenientCase
{
    const char* name;
    std::string text;
    std::int32_t expected;
};

class LenientReading : public testing::TestWithParam<LenientCase>
{};

TEST_P(LenientReading, ReadsAsAtolWouldWithWrapping)
{
    EXPECT_EQ(lenientInt(GetParam().text), GetParam().expected);
}

// Values wrap modulo 2^32 instead of stopping at the limit: 4294967297 is 2^32 + 1 and gives 1.
// The twenty nines go past 64 bits as well and still keep their low 32 bits, 1661992959. In the
// NUL case the length 5 keeps the characters after the zero byte, and the literal is split because
// "\034" would be read as one octal escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, LenientReading,
    testing::Values(
        LenientCase{"Plain", "12", 12}, LenientCase{"TrailingLetters", "12abc", 12},
        LenientCase{"NoDigits", "abc", 0}, LenientCase{"Empty", "", 0},
        LenientCase{"LeadingBlank", " 7", 7}, LenientCase{"AllWhiteSpaceKinds", "\t\n\v\f\r 5", 5},
        LenientCase{"Negative", "-3", -3}, LenientCase{"Plus", "+4", 4},
        LenientCase{"SignAlone", "-", 0}, LenientCase{"TwoSigns", "--3", 0},
        LenientCase{"SpaceAfterSign", "- 3", 0}, LenientCase{"FractionStopsAtPoint", "1.5", 1},
        LenientCase{"LeadingZeros", "007", 7}, LenientCase{"HexIsNotRead", "0x10", 0},
        LenientCase{"DollarIsNotRead", "$10", 0}, LenientCase{"MaxInt", "2147483647", INT_MAX},
        LenientCase{"MinInt", "-2147483648", INT_MIN},
        LenientCase{"WrapsPastMax", "2147483648", INT_MIN},
        LenientCase{"WrapsPast32Bits", "4294967297", 1},
        LenientCase{"ManyDigitsWrap", "99999999999999999999", 1661992959},
        LenientCase{"StopsAtNul",
                    std::string("12\0"
                                "34",
                                5),
                    12},
        LenientCase{"CyrillicStops", "5\xD0\x90", 5}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty `expected` means the text is refused, which keeps a refusal apart from a valid zero
// such as "-0".
struct StrictCase
{
    const char* name;
    std::string text;
    std::optional<std::int32_t> expected;
};

class StrictReading : public testing::TestWithParam<StrictCase>
{};

TEST_P(StrictReading, AcceptsOnlyWholeIntegers)
{
    // Optionals are equal when both are empty or both hold the same value, so one comparison
    // serves the valid and the invalid rows.
    EXPECT_EQ(tryStrictInt(GetParam().text), GetParam().expected);
}

// Hex is read as a 32-bit pattern, so $FFFFFFFF is -1 and 0x80000000 is INT_MIN, although the same
// value in decimal, 2147483648, is refused. Leading zeros do not count towards the limit: the
// range check is on the value, not on the number of digits.
INSTANTIATE_TEST_SUITE_P(
    Valid, StrictReading,
    testing::Values(StrictCase{"Plain", "12", 12}, StrictCase{"LeadingBlank", " 12", 12},
                    StrictCase{"ManyLeadingBlanks", "    3", 3}, StrictCase{"Plus", "+5", 5},
                    StrictCase{"Negative", "-5", -5}, StrictCase{"MinusZero", "-0", 0},
                    StrictCase{"LeadingZeros", "007", 7},
                    StrictCase{"MaxInt", "2147483647", INT_MAX},
                    StrictCase{"MinInt", "-2147483648", INT_MIN},
                    StrictCase{"ZerosBeforeMax", "0002147483647", INT_MAX},
                    StrictCase{"DollarHex", "$1F", 31}, StrictCase{"DollarHexLower", "$1f", 31},
                    StrictCase{"ZeroXHex", "0x1f", 31}, StrictCase{"ZeroXUpper", "0X1F", 31},
                    StrictCase{"DollarTen", "$10", 16}, StrictCase{"ZeroXTen", "0x10", 16},
                    StrictCase{"HexBlankFirst", " $10", 16},
                    StrictCase{"HexAllBitsIsMinusOne", "$FFFFFFFF", -1},
                    StrictCase{"HexHighBit", "0x80000000", INT_MIN},
                    StrictCase{"HexLeadingZeros", "$000000001", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A second instantiation of the same fixture needs a prefix of its own. Blanks are allowed only in
// front, and a tab is not one of them, unlike in the lenient reading. A sign cannot go with hex,
// and $100000000 needs a 33rd bit.
INSTANTIATE_TEST_SUITE_P(Invalid, StrictReading,
                         testing::Values(StrictCase{"Empty", "", std::nullopt},
                                         StrictCase{"Blanks", "   ", std::nullopt},
                                         StrictCase{"TrailingBlank", "12 ", std::nullopt},
                                         StrictCase{"PlusAlone", "+", std::nullopt},
                                         StrictCase{"MinusAlone", "-", std::nullopt},
                                         StrictCase{"PastMax", "2147483648", std::nullopt},
                                         StrictCase{"PastMin", "-2147483649", std::nullopt},
                                         StrictCase{"Huge", "99999999999999999999", std::nullopt},
                                         StrictCase{"Letters", "abc", std::nullopt},
                                         StrictCase{"TrailingLetters", "12abc", std::nullopt},
                                         StrictCase{"Fraction", "1.5", std::nullopt},
                                         StrictCase{"BlankAfterSign", "- 5", std::nullopt},
                                         StrictCase{"TabFirst", "\t5", std::nullopt},
                                         StrictCase{"DollarAlone", "$", std::nullopt},
                                         StrictCase{"ZeroXAlone", "0x", std::nullopt},
                                         StrictCase{"BadHexDigit", "$1G", std::nullopt},
                                         StrictCase{"SignedHex", "-$10", std::nullopt},
                                         StrictCase{"HexPast32Bits", "$100000000", std::nullopt},
                                         StrictCase{"HexTrailingBlank", "$10 ", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Seeded texts built from the characters that matter to either reading,
// held against the readings worked out with std::from_chars.
TEST(IntegerReadings, AgreeWithTheLibraryParserOnSeededTexts)
{
    // The extra nines make large values more likely. With up to 14 characters, texts can pass the
    // ten digits of INT_MAX and the eight hex digits of 32 bits.
    static const std::string pool = "0123456789999 \t-+$xXaFfG.";
    testing_support::SplitMix random(20240611);
    for (int n = 0; n < 200000; ++n) {
        std::string text;
        const int length = random.between(0, 14);
        for (int k = 0; k < length; ++k)
            text += pool[std::size_t(random.between(0, std::int32_t(pool.size()) - 1))];
        // Stops at the first disagreement instead of reporting thousands; the quotes make blanks
        // at either end visible.
        ASSERT_EQ(lenientInt(text), testing_support::lenientModel(text)) << '"' << text << '"';
        ASSERT_EQ(tryStrictInt(text), testing_support::strictModel(text)) << '"' << text << '"';
    }
}

TEST(StrictConversion, ErrorNamesTheWholeText)
{
    try {
        strictInt(" 1.5");
        // Reached only if strictInt returns. FAIL leaves the test without throwing, so the handler
        // below cannot swallow it.
        FAIL() << "no error raised";
    } catch (const platform::Error& error) {
        // The leading blank is allowed by itself and the point is what gets the text refused, yet
        // the message must quote the text untrimmed.
        EXPECT_STREQ(error.what(), "' 1.5' is not a valid integer value");
    }
    EXPECT_EQ(strictInt("-17"), -17);
}

TEST(IntegerText, PlainDecimalWithMinus)
{
    EXPECT_EQ(intText(0), "0");
    EXPECT_EQ(intText(54), "54");
    EXPECT_EQ(intText(-3), "-3");
    // The size of INT_MIN has no positive int, so negating first and then writing digits would
    // overflow.
    EXPECT_EQ(intText(INT_MIN), "-2147483648");
    EXPECT_EQ(intText(INT_MAX), "2147483647");
}

} // namespace
