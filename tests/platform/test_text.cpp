// Counts with their nouns and markings as the program writes them: the plural
// rule against ICU's Russian plural rules (CLDR), the texts on worked examples.

#include "platform/core/Text.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using platform::PluralForm;

namespace {

// CLDR's category for an integer count in Russian: "one", "few" or "many".
class IcuRussian
{
public:
    IcuRussian()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_rules.reset(icu::PluralRules::forLocale(icu::Locale("ru"), status));
        if (U_FAILURE(status))
            m_rules.reset();
    }
    bool ready() const { return m_rules != nullptr; }
    std::string category(std::int64_t n) const
    {
        std::string out;
        m_rules->select(std::int32_t(n % 1'000'000'000)).toUTF8String(out);
        return out;
    }

private:
    std::unique_ptr<icu::PluralRules> m_rules;
};

std::string name(PluralForm form)
{
    switch (form) {
    case PluralForm::One:
        return "one";
    case PluralForm::Few:
        return "few";
    case PluralForm::Many:
        break;
    }
    return "many";
}

TEST(Plural, AgreesWithCldrOnEveryCountToAMillion)
{
    const IcuRussian icu;
    ASSERT_TRUE(icu.ready());
    for (std::int64_t n = 0; n <= 1'000'000; ++n)
        ASSERT_EQ(name(platform::pluralForm(std::uint64_t(n))), icu.category(n)) << n;
}

// The rule looks at the last two digits only, so large counts follow them;
// ICU is asked about the same last nine digits.
TEST(Plural, LargeCountsFollowTheirLastDigits)
{
    const IcuRussian icu;
    ASSERT_TRUE(icu.ready());
    for (const std::uint64_t n :
         {std::uint64_t(2147483647), std::uint64_t(4294967296), std::uint64_t(1'000'000'001),
          std::uint64_t(1'000'000'011), std::uint64_t(18446744073709551615u),
          std::uint64_t(18446744073709551612u)})
        EXPECT_EQ(name(platform::pluralForm(n)), icu.category(std::int64_t(n % 1'000'000'000)))
            << n;
}

struct CountedCase
{
    std::uint64_t n;
    const char *one, *few, *many;
    const char* text;
};

TEST(Counted, WritesTheNumberAndTheNounsForm)
{
    const CountedCase cases[] = {
        {0, "позиция", "позиции", "позиций", "0 позиций"},
        {1, "позиция", "позиции", "позиций", "1 позиция"},
        {2, "сеть", "сети", "сетей", "2 сети"},
        {4, "столбец", "столбца", "столбцов", "4 столбца"},
        {5, "столбец", "столбца", "столбцов", "5 столбцов"},
        {11, "строка", "строки", "строк", "11 строк"},
        {12, "строка", "строки", "строк", "12 строк"},
        {21, "строка", "строки", "строк", "21 строка"},
        {101, "строка", "строки", "строк", "101 строка"},
        {111, "строка", "строки", "строк", "111 строк"},
        {1, "позиции", "позиций", "позиций", "1 позиции"}, // genitive, after "из"
        {3, "позиции", "позиций", "позиций", "3 позиций"},
        {522, "байт", "байта", "байт", "522 байта"},
        {18446744073709551615u, "байт", "байта", "байт", "18446744073709551615 байт"},
    };
    for (const CountedCase& c : cases)
        EXPECT_EQ(platform::counted(c.n, c.one, c.few, c.many), c.text) << c.n;
}

// Below zero the noun agrees with the count's size, the most negative too.
TEST(Counted, BelowZeroTheNounFollowsTheSize)
{
    const struct
    {
        std::int64_t n;
        const char* text;
    } cases[] = {
        {-1, "-1 фишка"},
        {-3, "-3 фишки"},
        {-11, "-11 фишек"},
        {-21, "-21 фишка"},
        {7, "7 фишек"},
        {INT64_MIN, "-9223372036854775808 фишек"},
        {INT64_MIN + 1, "-9223372036854775807 фишек"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::countedSigned(c.n, "фишка", "фишки", "фишек"), c.text) << c.n;
    EXPECT_EQ(platform::magnitude(INT64_MIN), 9223372036854775808u);
}

TEST(MarkingText, TokenCountsInBrackets)
{
    const struct
    {
        std::vector<std::int32_t> marks;
        const char* text;
    } cases[] = {
        {{}, "()"},
        {{0}, "(0)"},
        {{2, 0, 1}, "(2, 0, 1)"},
        {{-5, 7}, "(-5, 7)"},
        {{2147483647, -2147483647 - 1}, "(2147483647, -2147483648)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::markingText(c.marks), c.text) << c.text;
}

} // namespace
