// The standard error box adds a full stop when the last character sorts after ".".

#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// `text` is the message handed in, `shown` the whole text expected back.
struct Case
{
    const char* name;
    std::string text;
    std::string shown;
};

class ErrorBoxText : public testing::TestWithParam<Case>
{};

TEST_P(ErrorBoxText, FullStopRule)
{
    EXPECT_EQ(platform::errorBoxText(GetParam().text), GetParam().shown);
}

// In ASCII "/" (47) comes right after "." (46) and gains a stop, while "-" (45) comes right before
// it and does not. The Cyrillic letter and the ellipsis gain one too, so their bytes must not be
// compared as negative signed chars. Empty text has no last character and must stay empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorBoxText,
    testing::Values(Case{"EndsInFullStop", "Done.", "Done."},
                    Case{"EndsInLetter", "Cannot open file a.dbr", "Cannot open file a.dbr."},
                    Case{"EndsInDigit", "value 5", "value 5."},
                    Case{"EndsInExclamation", "Stop!", "Stop!"},
                    Case{"EndsInQuote", "'abc' is", "'abc' is."},
                    Case{"EndsInClosingQuote", "name 'x'", "name 'x'"},
                    Case{"EndsInBlank", "text ", "text "}, Case{"EndsInMinus", "a-", "a-"},
                    Case{"EndsInComma", "a,", "a,"}, Case{"EndsInSlash", "dir/", "dir/."},
                    Case{"EndsInColon", "note:", "note:."},
                    Case{"EndsInCyrillic", "Ошибка", "Ошибка."},
                    Case{"EndsInEllipsisCharacter", "wait…", "wait…."}, Case{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
