// The one way description bytes reach the reader, and the options of the two
// reports of the "Анализ" menu.

#include "petri/core/DescriptionLoad.h"
#include "petri/core/ReportKind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using petri::LoadStop;

// The sections hold different numbers, 1, 2 and 3, so a value read into the wrong place shows in
// ReadsTheNetAndReportsEachMark. The text is 40 bytes long.
const std::string Net = "Pos 1, Per 1, In {1}, Out {2}, Marks {3}";

// One file's bytes and what loading them must leave behind. An empty text asks for an empty
// buffer, not just for a prefix that matches.
struct LoadCase
{
    const char* name;
    std::string bytes;
    LoadStop stop;
    bool readerRan;   // beforeRead was called
    std::string text; // how the buffer's text begins afterwards (the reader upper-cases it)
};

TEST(DescriptionLoad, EachStepStopsWhereItShould)
{
    // Spaces behind the last brace do not disturb the reader, so 40 bytes of net and 472 spaces
    // make a readable text of exactly 512. The row with one more space differs from it in size
    // alone.
    const std::string padded = Net + std::string(petri::DescriptionLimit - Net.size(), ' ');
    const LoadCase cases[] = {
        {"a net", Net, LoadStop::None, true, "POS 1"},
        {"exactly the limit", padded, LoadStop::None, true, "POS 1"},
        {"one byte more", padded + " ", LoadStop::TooLarge, false, ""},
        // The limit counts the file's bytes, even those after a zero byte.
        {"text, a zero, then past the limit", Net + std::string(1, '\0') + std::string(600, 'x'),
         LoadStop::TooLarge, false, ""},
        {"empty", "", LoadStop::Empty, false, ""},
        {"a zero byte first", std::string(1, '\0') + Net, LoadStop::Empty, false, ""},
        {"text up to a zero byte", "Pos 1," + std::string(1, '\0') + "Per 1, In {1}",
         LoadStop::Refused, true, "POS 1,"},
        {"refused", "Pos -1,", LoadStop::Refused, true, "POS -1,"},
    };
    for (const LoadCase& c : cases) {
        petri::DescriptionBuffer buffer;
        // Old text goes in first: the rows that stop before the reader must clear it, which a
        // fresh buffer could not show.
        buffer.assign("left from before");
        bool readerRan = false;
        const petri::LoadResult load =
            petri::loadDescription(c.bytes, buffer, [&readerRan] { readerRan = true; });
        EXPECT_EQ(load.stop, c.stop) << c.name;
        EXPECT_EQ(readerRan, c.readerRan) << c.name;
        // Compares a prefix, since padding or further fields may follow. With an empty expected
        // text this compares nothing, hence the check below.
        EXPECT_EQ(std::string(buffer.data()).substr(0, c.text.size()), c.text) << c.name;
        if (c.text.empty()) {
            EXPECT_TRUE(buffer.empty()) << c.name;
        }
    }
}

TEST(DescriptionLoad, ReadsTheNetAndReportsEachMark)
{
    petri::DescriptionBuffer buffer;
    int marks = 0;
    // An empty beforeRead is allowed. The last argument is called for each mark, here once for the
    // one place.
    const petri::LoadResult load =
        petri::loadDescription(Net, buffer, {}, [&marks](std::int32_t) { ++marks; });
    ASSERT_TRUE(load.ok());
    EXPECT_EQ(load.read.net.InArcs, std::vector<std::int32_t>{1});
    EXPECT_EQ(load.read.net.OutArcs, std::vector<std::int32_t>{2});
    EXPECT_EQ(load.read.net.Marks, std::vector<std::int32_t>{3});
    EXPECT_EQ(marks, 1);
}

// Open stops after the copy: the file's text, the reader not involved.
TEST(DescriptionLoad, FillingKeepsTheTextUnread)
{
    petri::DescriptionBuffer buffer;
    // Lower case that stays lower case is the sign that the reader did not run.
    EXPECT_EQ(petri::fillDescriptionBuffer("pos 1, in", buffer), LoadStop::None);
    EXPECT_STREQ(buffer.data(), "pos 1, in");
    // One byte over the limit; the text copied just before must go as well.
    EXPECT_EQ(petri::fillDescriptionBuffer(std::string(513, 'a'), buffer), LoadStop::TooLarge);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(petri::fileTooLargeText(), "Размер файла описания превышает допустимый размер - 512");
    EXPECT_EQ(petri::textTooLargeText(), "Размер описания превышает допустимый размер - 512");
}

TEST(ReportKind, ChoosesThePasses)
{
    petri::AnalysisOptions limits;
    limits.stateLimit = 7;
    // Starts with the three passes off, so each report has to switch on the ones it needs, while
    // the limit of 7 passes through both.
    limits.reachability = limits.coverability = limits.invariants = false;
    const petri::AnalysisOptions properties =
        petri::reportOptions(petri::ReportKind::Properties, limits);
    EXPECT_TRUE(properties.reachability && properties.coverability && properties.invariants);
    const petri::AnalysisOptions invariants =
        petri::reportOptions(petri::ReportKind::Invariants, limits);
    EXPECT_FALSE(invariants.reachability || invariants.coverability);
    EXPECT_TRUE(invariants.invariants);
    EXPECT_EQ(properties.stateLimit, 7u);
    EXPECT_EQ(invariants.stateLimit, 7u);
}

} // namespace
