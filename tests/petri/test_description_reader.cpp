// The description reader: what it reads from a text (counts, both matrices,
// the marking, how often the marks grid is told), why it refuses, and what it
// leaves in the buffer.

#include "petri/core/DescriptionReader.h"
#include "platform/core/Win1251.h"
#include "support/SampleNet.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace petri {
// Has to stand in petri, the namespace of the enum, because googletest finds PrintTo by
// argument-dependent lookup. Failures then show the number of the refusal.
void PrintTo(Refusal refusal, std::ostream* os)
{
    *os << "Refusal(" << static_cast<int>(refusal) << ")";
}
} // namespace petri

using petri::DescriptionBuffer;
using petri::NetDescription;
using petri::Refusal;

namespace {

// Ends each line with CR LF, the last one too, and encodes to Windows-1251, where a Cyrillic
// letter takes one byte. That keeps the sample with its headings inside the 512 bytes a
// DescriptionBuffer holds.
std::string joined(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (const auto& line : lines)
        text += line + u"\r\n";
    return platform::encodeWin1251(text);
}

// The editor's text at start-up, line by line.
std::vector<std::u16string> sampleLines()
{
    return {u"Pos 5,",
            u"Per 4,",
            u"",
            u"Матрица входящих дуг",
            u"In { ",
            u" 1,0,0,0,0,",
            u" 0,1,0,2,0,",
            u" 0,0,2,0,0,",
            u" 0,0,0,0,3},",
            u"",
            u"Матрица выходящих дуг",
            u"Out {",
            u" 0,2,0,0,3,",
            u" 0,0,4,0,0,",
            u" 0,0,0,3,0,",
            u" 0,0,0,3,0},",
            u"",
            u"Фишки",
            u"Marks {2,5,5,6,0}"};
}

std::string sample()
{
    return joined(sampleLines());
}

// Line numbers as the user counts them, from 1.
std::string sampleWithLine(std::size_t number, std::u16string line)
{
    auto lines = sampleLines();
    // A number outside the sample throws from at(); 0 does too, since 0 - 1 wraps to the largest
    // size_t.
    lines.at(number - 1) = std::move(line);
    return joined(lines);
}

std::string sampleWithout(std::size_t number)
{
    auto lines = sampleLines();
    // Unlike at() above, erase checks nothing: the number must lie between 1 and 19.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(number - 1));
    return joined(lines);
}

std::string sampleInOtherOrder()
{
    // Indexes count from 0 here and the ranges exclude their end: 10 to 16 is the output heading,
    // "Out {" and four rows. The counts come last, so the reader has to find each keyword wherever
    // it stands and not rely on the usual order.
    const auto s = sampleLines();
    std::vector<std::u16string> lines{s[17], s[18], s[16]};    // marking
    lines.insert(lines.end(), s.begin() + 10, s.begin() + 16); // output matrix
    lines.push_back(u"");
    lines.insert(lines.end(), s.begin() + 3, s.begin() + 9); // input matrix
    lines.insert(lines.end(), {u"", s[0], s[1]});            // the counts
    return joined(lines);
}

using testing_support::SampleNet;

struct Outcome
{
    petri::ReadResult result;
    std::vector<std::int32_t> markCalls; // the argument of every onMarkRead
};

// Takes a fresh buffer for each text, because reading changes the bytes in place. The check on
// assign is an EXPECT since ASSERT macros need a function that returns void; a text of more than
// 512 bytes fails there.
Outcome read(const std::string& text)
{
    DescriptionBuffer buffer;
    EXPECT_TRUE(buffer.assign(text));
    Outcome outcome;
    outcome.result = petri::readDescription(
        buffer, [&outcome](std::int32_t p) { outcome.markCalls.push_back(p); });
    return outcome;
}

struct AcceptedCase
{
    const char* name;
    std::string text;
    NetDescription expected;
};

// Names the case in failure messages, where googletest would otherwise fall back to dumping the
// bytes of the struct.
void PrintTo(const AcceptedCase& c, std::ostream* os)
{
    *os << c.name;
}

class AcceptedDescription : public testing::TestWithParam<AcceptedCase>
{};

TEST_P(AcceptedDescription, ReadsCountsMatricesAndMarking)
{
    const auto& expected = GetParam().expected;
    const Outcome outcome = read(GetParam().text);
    // Ends the test here on a refusal: the net is then empty, and the comparisons below would only
    // add noise.
    ASSERT_EQ(outcome.result.refusal, Refusal::None);
    const NetDescription& net = outcome.result.net;
    EXPECT_EQ(net.PosCount, expected.PosCount);
    EXPECT_EQ(net.PerCount, expected.PerCount);
    EXPECT_EQ(net.InArcs, expected.InArcs);
    EXPECT_EQ(net.OutArcs, expected.OutArcs);
    EXPECT_EQ(net.Marks, expected.Marks);
    // The marks grid is told the place count once per mark.
    EXPECT_EQ(
        outcome.markCalls,
        std::vector<std::int32_t>(static_cast<std::size_t>(expected.PosCount), expected.PosCount));
}

// P = 1, T = 1: the same entry text in all three sections.
std::string oneByOne(const std::string& entry)
{
    // Puts one entry through the three sections, so that differences between their rules show side
    // by side: "-2" is read as -2 in the input arcs but as 2 in the output arcs and the marks.
    return "Pos 1, Per 1, In {" + entry + "}, Out {" + entry + "}, Marks {" + entry + "}";
}

std::string twoPlaces(const std::string& entries)
{
    return "Pos 2, Per 1, In {" + entries + "}, Out {" + entries + "}, Marks {" + entries + "}";
}

// Begins after the keyword, so a case can put its own spelling of "Pos" in front. With no
// transitions there are no arcs to read, and the text needs no In or Out section.
const std::string FivePlacesNoTransitions = " 5, Per 0, Marks {1,2,3,4,5}";
const NetDescription FiveMarks{5, 0, {}, {}, {1, 2, 3, 4, 5}};

// A field without a number runs on to the next number, and that number is still there for the
// following field: "1, x, 2" gives 1, then 2 for x, then 2 again. Digits wrap modulo 2^32 into a
// signed value: 4294967298 gives 2, 2147483648 gives INT_MIN, and 99999999999 less 23 times 2^32
// gives 1215752191. "Pos=5" counts as 0, and so does "Purpose 2", whose letters "pos" are the
// first match.
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceptedDescription,
    testing::Values(
        AcceptedCase{"Sample", sample(), SampleNet},
        AcceptedCase{"SampleWithLineFeedsOnly",
                     "Pos 5,\nPer 4,\nIn {1,0,0,0,0,0,1,0,2,0,0,0,2,0,0,"
                     "0,0,0,0,3},\nOut {0,2,0,0,3,0,0,4,0,0,0,0,0,3,0,0,"
                     "0,0,3,0},\nMarks {2,5,5,6,0}",
                     SampleNet},
        AcceptedCase{"Template",
                     "Pos 0,\r\n\r\nPer 0,\r\n\r\nIn {},\r\n\r\nOut {},\r\n\r\nMarks {}",
                     NetDescription{}},
        AcceptedCase{"LowerCaseKeyword", "pos" + FivePlacesNoTransitions, FiveMarks},
        AcceptedCase{"UpperCaseKeyword", "POS" + FivePlacesNoTransitions, FiveMarks},
        AcceptedCase{"MixedCaseKeyword", "pOs" + FivePlacesNoTransitions, FiveMarks},
        AcceptedCase{"CountRightAfterKeyword", "Pos5, Per 0, Marks {1,2,3,4,5}", FiveMarks},
        AcceptedCase{"CountWithPlus", "Pos +5, Per 0, Marks {1,2,3,4,5}", FiveMarks},
        AcceptedCase{"EqualsSignGivesZero", "Pos=5, Per 0, Marks {1,2,3,4,5}", NetDescription{}},
        AcceptedCase{"FirstKeywordInsideAWordCounts", "Purpose 2, Pos 1, Per 0, Marks {7}",
                     NetDescription{}},
        AcceptedCase{"CyrillicIsNotUpperCased",
                     platform::encodeWin1251(u"Pоs 1, Pos 1, Per 0, Marks {7}"),
                     NetDescription{1, 0, {}, {}, {7}}},
        AcceptedCase{"MinusKeptOnlyInInputArcs", oneByOne("-2"),
                     NetDescription{1, 1, {-2}, {2}, {2}}},
        AcceptedCase{"FullStopEndsOnlyTheInputMove", oneByOne(".5"),
                     NetDescription{1, 1, {0}, {5}, {5}}},
        AcceptedCase{"SlashEndsOnlyTheInputMove", oneByOne("/5"),
                     NetDescription{1, 1, {0}, {5}, {5}}},
        AcceptedCase{"PlusIsPassedOverEverywhere", oneByOne("+5"),
                     NetDescription{1, 1, {5}, {5}, {5}}},
        AcceptedCase{"RepeatedCommasGiveNoEmptyEntries", twoPlaces("1,,2"),
                     NetDescription{2, 1, {1, 2}, {1, 2}, {1, 2}}},
        AcceptedCase{"OnlyTheFirstNumberOfAFieldCounts", twoPlaces("1 2,3"),
                     NetDescription{2, 1, {1, 3}, {1, 3}, {1, 3}}},
        AcceptedCase{"InputFieldWithoutNumberRunsOn",
                     "Pos 3, Per 1, In {1, x, 2}, Out {0,0,0}, Marks {0,0,0}",
                     NetDescription{3, 1, {1, 2, 2}, {0, 0, 0}, {0, 0, 0}}},
        AcceptedCase{"OutputFieldWithoutNumberRunsOn",
                     "Pos 3, Per 1, In {0,0,0}, Out {x, 1, 2, 3}, Marks {0,0,0}",
                     NetDescription{3, 1, {0, 0, 0}, {1, 1, 2}, {0, 0, 0}}},
        AcceptedCase{"InputMoveStopsAtAnUncutComma", twoPlaces("x, y, 7"),
                     NetDescription{2, 1, {0, 7}, {7, 7}, {7, 7}}},
        AcceptedCase{"ExtraMarksAreIgnored", sampleWithLine(19, u"Marks {2,5,5,6,0,7,8}"),
                     SampleNet},
        AcceptedCase{"ItemsInAnotherOrder", sampleInOtherOrder(), SampleNet},
        AcceptedCase{"InputFoundInsidePoints", joined([] {
                         // "Points" contains "in", so the input section starts on the first line
                         // and takes the counts 5 and 4 as its first two entries. The 18 numbers
                         // after them are the first 18 of the real matrix; its last two, 0 and 3,
                         // are not reached. The counts, output arcs and marks are found as usual.
                         auto lines = sampleLines();
                         lines.insert(lines.begin(), u"Points");
                         return lines;
                     }()),
                     NetDescription{5,
                                    4,
                                    {5, 4, 1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0},
                                    SampleNet.OutArcs,
                                    SampleNet.Marks}},
        AcceptedCase{"DigitsBeyond32BitsWrap",
                     "Pos 1, Per 1, In {4294967298}, Out {2147483648}, Marks {99999999999}",
                     NetDescription{1, 1, {2}, {INT_MIN}, {1215752191}}},
        AcceptedCase{"CountBeyond32BitsWraps", "Pos 4294967297, Per 1, In {3}, Out {4}, Marks {5}",
                     NetDescription{1, 1, {3}, {4}, {5}}},
        AcceptedCase{"NoEntriesNeedNoSections", "Pos 0, Per 7,", NetDescription{0, 7, {}, {}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase
{
    const char* name;
    std::string text;
    Refusal refusal;
    std::size_t markCalls; // marks read before the refusal
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedDescription : public testing::TestWithParam<RefusedCase>
{};

// A refusal hands back an empty net however far the reading got: LastMarkMissing has both matrices
// and four marks behind it and still yields zero counts.
TEST_P(RefusedDescription, RefusesWithItsReasonAndYieldsNothing)
{
    const Outcome outcome = read(GetParam().text);
    EXPECT_EQ(outcome.result.refusal, GetParam().refusal);
    EXPECT_FALSE(outcome.result.ok());
    const NetDescription& net = outcome.result.net;
    EXPECT_EQ(net.PosCount, 0);
    EXPECT_EQ(net.PerCount, 0);
    EXPECT_TRUE(net.InArcs.empty());
    EXPECT_TRUE(net.OutArcs.empty());
    EXPECT_TRUE(net.Marks.empty());
    // Marks already reported are not taken back, so a listener may have heard some of them before
    // the refusal.
    EXPECT_EQ(outcome.markCalls.size(), GetParam().markCalls);
}

// NoField means that no further field is left, MoveRanOff that a field is there but no number
// follows before the text ends. Thus "Marks {2,5,5,6}" gives NoField after four marks, and "Marks
// {1, x}" gives MoveRanOff after one. NumberMissingFromOutputArcs repeats the input case one
// section later: the output arcs take the first mark, 2, and the marks section gets one mark out
// before it refuses. In TextEndsAtItsFirstZero the 7 lies behind the zero and is not found; the
// length 25 is given because a plain literal would end at that zero.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedDescription,
    testing::Values(
        RefusedCase{"EmptyText", "", Refusal::MissingCountKeyword, 0},
        RefusedCase{"NoPer", sampleWithout(2), Refusal::MissingCountKeyword, 0},
        RefusedCase{"NoPos", sampleWithout(1), Refusal::MissingCountKeyword, 0},
        RefusedCase{"PerMinusOne", sampleWithLine(2, u"Per -1,"), Refusal::NegativeCount, 0},
        RefusedCase{"PosMinusOne", sampleWithLine(1, u"Pos -1,"), Refusal::NegativeCount, 0},
        RefusedCase{"PosWrapsToNegative", "Pos 2147483648, Per 0,", Refusal::NegativeCount, 0},
        // The input section takes the first output number; the output section
        // then finds its first field already cut and refuses before any mark.
        RefusedCase{"NumberMissingFromInputArcs", sampleWithLine(6, u" 1,0,0,0,"), Refusal::NoField,
                    0},
        RefusedCase{"NumberMissingFromOutputArcs", sampleWithLine(13, u" 0,2,0,0,"),
                    Refusal::NoField, 1},
        RefusedCase{"LastMarkMissing", sampleWithLine(19, u"Marks {2,5,5,6}"), Refusal::NoField, 4},
        RefusedCase{"NoInputSection", "Pos 1, Per 1, Out {1}, Marks {1}", Refusal::MissingSection,
                    0},
        RefusedCase{"NoOutputSection", "Pos 1, Per 1, In {1}, Marks {1}", Refusal::MissingSection,
                    0},
        RefusedCase{"NoMarksSection", "Pos 1, Per 0,", Refusal::MissingSection, 0},
        RefusedCase{"InputMoveRunsOffTheEnd", "Pos 1, Per 1, Out {1}, Marks {1}, In {x}",
                    Refusal::MoveRanOff, 0},
        RefusedCase{"OutputMoveRunsOffTheEnd", "Pos 1, Per 1, In {-}, Marks {1}, Out {-}",
                    Refusal::MoveRanOff, 0},
        RefusedCase{"MarksMoveRunsOffTheEnd", "Pos 2, Per 0, Marks {1, x}", Refusal::MoveRanOff, 1},
        // The move passes over the cut ending its own field but not the text's end.
        RefusedCase{"MovePassesOverCutsToTheEnd", "Pos 2, Per 0, Marks {x, y}", Refusal::MoveRanOff,
                    0},
        RefusedCase{"TextEndsAtItsFirstZero", std::string("Pos 1, Per 0, Marks {x\0 7", 25),
                    Refusal::MoveRanOff, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingInPlace, UpperCasesLatinLettersOnlyAndCutsTheFieldsItTook)
{
    DescriptionBuffer buffer;
    ASSERT_TRUE(
        buffer.assign(platform::encodeWin1251(u"Pos 1,Per 1,In {1},Out {2},Marks {3},x мя")));
    ASSERT_TRUE(petri::readDescription(buffer).ok());
    // The commas after the three bracketed fields have become zeros, while those after the two
    // counts stay. The Latin x is raised; the Cyrillic letters, single bytes above 127, come
    // through unchanged. The length 41 keeps the zeros inside the literal from ending it.
    const std::string expected = platform::encodeWin1251(
        std::u16string(u"POS 1,PER 1,IN {1}\0OUT {2}\0MARKS {3}\0X мя", 41));
    EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);
    EXPECT_EQ(buffer.bytes[expected.size()], '\0');
}

TEST(ReadingInPlace, LeavesBytesBehindTheTextAlone)
{
    DescriptionBuffer buffer;
    const std::string text("Pos 1, Per 0, Marks {5}\0,abc", 28);
    ASSERT_TRUE(buffer.assign(text));
    ASSERT_TRUE(petri::readDescription(buffer).ok());
    // The 23 bytes up to the brace are the text. The five behind them keep their comma and their
    // lower case, so neither the cutting nor the upper-casing goes past the first zero.
    EXPECT_EQ(std::string(buffer.data() + 23, 5), std::string("\0,abc", 5));
}

TEST(ReadingInPlace, SpanEndWithoutZeroEndsTheText)
{
    // Not const, because the reader writes into the span it is given. The digits 345 stay in
    // memory right behind the span, so reading on past its end would give 12345 instead of 12.
    std::string text = "Pos 1, Per 0, Marks {12345";
    const auto shown = text.size() - 3; // the reader sees "...Marks {12"
    const auto result = petri::readDescriptionText(std::span<char>(text.data(), shown));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.net.Marks, std::vector<std::int32_t>{12});
}

TEST(DescriptionBufferTest, HoldsUpTo512BytesAndAZero)
{
    DescriptionBuffer buffer;
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(buffer.assign(std::string(petri::DescriptionLimit, 'a')));
    EXPECT_EQ(buffer.length(), petri::DescriptionLimit);
    EXPECT_EQ(buffer.bytes[petri::DescriptionLimit], '\0');

    // A text that is too long is not cut to fit: the buffer is emptied, and the comparison of its
    // whole array shows that none of the earlier 512 letters remain.
    EXPECT_FALSE(buffer.assign(std::string(petri::DescriptionLimit + 1, 'b')));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(std::string(buffer.data(), buffer.bytes.size()),
              std::string(buffer.bytes.size(), '\0'));
}

TEST(DescriptionBufferTest, AssignClearsTheLongerTextBefore)
{
    DescriptionBuffer buffer;
    ASSERT_TRUE(buffer.assign("a long first text"));
    ASSERT_TRUE(buffer.assign("short"));
    EXPECT_EQ(buffer.length(), 5u);
    // The first text has 17 bytes, so 12 zeros must follow "short". The length alone would be 5
    // even if the old tail were still there behind one zero.
    EXPECT_EQ(std::string(buffer.data(), 17), std::string("short\0\0\0\0\0\0\0\0\0\0\0\0", 17));
}

TEST(DescriptionBufferTest, LengthStopsAtTheFirstZero)
{
    DescriptionBuffer buffer;
    // A zero inside the text does not make assign fail; it just ends what length() counts, here
    // after two of the five bytes.
    ASSERT_TRUE(buffer.assign(std::string("ab\0cd", 5)));
    EXPECT_EQ(buffer.length(), 2u);
    EXPECT_FALSE(buffer.empty());
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
}

} // namespace
