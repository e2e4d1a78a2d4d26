// The example descriptions shipped with the program: every file is one the
// loader takes and the reader builds without refusal, no comment line steals a
// keyword, and each net behaves as its comment tells when run sweep after sweep.

#include "app/Descriptions.h"
#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
#include "platform/core/Win1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Ints = std::vector<std::int32_t>;

const fs::path examplesDir{KORVALA_EXAMPLES_DIR};

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> exampleNames()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(examplesDir))
        if (entry.path().extension() == ".dbr")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

petri::ReadResult readExample(const std::string& bytes)
{
    petri::DescriptionBuffer buffer;
    if (!buffer.assign(bytes))
        return {petri::Refusal::NoField, {}};
    return petri::readDescription(buffer);
}

// Windows-1251 Russian text is next to never valid UTF-8 (its small letters
// 0xE0..0xFF would all be lead bytes), so text with upper-half bytes that all
// form UTF-8 sequences was saved in the wrong encoding.
bool looksLikeUtf8(const std::string& text)
{
    bool multibyte = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80             ? 1
                           : (lead & 0xE0) == 0xC0 ? 2
                           : (lead & 0xF0) == 0xE0 ? 3
                           : (lead & 0xF8) == 0xF0 ? 4
                                                   : 0;
        if (length == 0 || i + std::size_t(length) > text.size())
            return false;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + std::size_t(k)]) & 0xC0) != 0x80)
                return false;
        multibyte = multibyte || length > 1;
        i += std::size_t(length);
    }
    return multibyte;
}

std::string upperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string testName(const testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param.substr(0, info.param.find('.'));
    std::replace_if(
        name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
}

// Checks every file of the folder, whether or not it has a behaviour row below.
class ExampleFile : public testing::TestWithParam<std::string>
{
protected:
    std::string bytes() const { return readBytes(examplesDir / GetParam()); }
};

TEST_P(ExampleFile, FitsTheLoader)
{
    const std::string text = bytes();
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), petri::DescriptionLimit);
    EXPECT_EQ(text.find('\0'), std::string::npos) << "the loader stops at a zero byte";
    // 0x98 has no character in Windows-1251: a sign of text saved in another encoding.
    EXPECT_EQ(text.find('\x98'), std::string::npos);
    EXPECT_FALSE(looksLikeUtf8(text)) << "saved as UTF-8, not Windows-1251";
}

TEST_P(ExampleFile, BreaksLinesWithCrLf)
{
    const std::string text = bytes();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at offset " << i;
        }
        if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at offset " << i;
        }
    }
    EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n")
        << "the last line is ended like the editor ends it";
}

// The reader takes the first occurrence anywhere, so a comment that holds the
// letters of a keyword ahead of the keyword itself would change the net.
TEST_P(ExampleFile, EachKeywordFirstOccursAtTheStartOfALine)
{
    const std::string text = upperAscii(bytes());
    for (const std::string keyword : {"POS", "PER", "IN", "OUT", "MARKS"}) {
        const std::size_t at = text.find(keyword);
        ASSERT_NE(at, std::string::npos) << keyword;
        const std::size_t lineStart =
            text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        EXPECT_EQ(text.find_first_not_of(' ', lineStart), at)
            << keyword << " is first found inside other text";
    }
}

TEST_P(ExampleFile, BuildsWithoutRefusal)
{
    const petri::ReadResult read = readExample(bytes());
    ASSERT_TRUE(read.ok()) << "refusal " << static_cast<int>(read.refusal);
    EXPECT_GT(read.net.PosCount, 0);
    EXPECT_GT(read.net.PerCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleFile, testing::ValuesIn(exampleNames()), testName);

TEST(ExampleFolder, HoldsTheExamples)
{
    EXPECT_GE(exampleNames().size(), 5u) << "looked in " << examplesDir;
}

TEST(ExampleFolder, SampleIsTheTextTheProgramStartsWith)
{
    std::u16string text;
    for (const QString& line : app::sampleDescription())
        text += line.toStdU16String() + u"\r\n";
    EXPECT_EQ(readBytes(examplesDir / "sample.dbr"), platform::encodeWin1251(text));
}

// What a continuous run does with each net: either it ends after a number of
// sweeps that fired something, or it is still going after `sweeps` sweeps.
struct Behaviour
{
    const char* file;
    std::int32_t places, transitions;
    bool ends;
    int sweeps;         // sweeps that fired before the run ended, or sweeps run
    Ints marking;       // the marking then
    Ints runCounts;     // the counters then
    bool inhibitorArcs; // whether the input matrix holds negative entries
};

const Behaviour behaviours[] = {
    {"sample.dbr", 5, 4, true, 20, {0, 0, 1, 54, 0}, {2, 9, 20, 2}, false},
    // Ordinary work waits for the urgent queue to empty and stops after three.
    {"inhibitor.dbr", 4, 2, true, 6, {0, 1, 3, 3}, {3, 3}, true},
    // A decimal counter of sweeps: the marking spells the sweep count.
    {"endless.dbr", 3, 3, false, 123, {3, 2, 1}, {123, 12, 1}, false},
    {"producer.dbr", 6, 3, true, 6, {0, 0, 2, 1, 0, 6}, {6, 6, 6}, false},
    // Each process enters and leaves the shared section once in every sweep.
    {"mutex.dbr", 5, 4, false, 1000, {1, 0, 1, 1, 0}, {1000, 1000, 1000, 1000}, false},
    // Each process takes one resource in the first sweep, then nothing is open.
    {"deadlock.dbr", 7, 4, true, 1, {0, 0, 0, 1, 0, 1, 0}, {1, 1, 0, 0}, false},
};

void PrintTo(const Behaviour& behaviour, std::ostream* os)
{
    *os << behaviour.file;
}

class ExampleRun : public testing::TestWithParam<Behaviour>
{};

Ints tokens(const petri::DmManager& net)
{
    Ints result;
    for (const auto& pos : net.Poses)
        result.push_back(pos.Tokens);
    return result;
}

TEST_P(ExampleRun, BehavesAsItsCommentTells)
{
    const Behaviour& expected = GetParam();
    const petri::ReadResult read = readExample(readBytes(examplesDir / expected.file));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.net.PosCount, expected.places);
    EXPECT_EQ(read.net.PerCount, expected.transitions);
    const bool negative = std::any_of(read.net.InArcs.begin(), read.net.InArcs.end(),
                                      [](std::int32_t entry) { return entry < 0; });
    EXPECT_EQ(negative, expected.inhibitorArcs);

    petri::DmManager net(read.net);
    petri::CurrentNet = &net;
    int fired = 0;
    const int limit = expected.ends ? expected.sweeps + 1 : expected.sweeps;
    bool ended = false;
    while (fired < limit) {
        if (!net.TestPers(petri::CycleStep)) {
            ended = true;
            break;
        }
        ++fired;
    }
    petri::CurrentNet = nullptr;

    EXPECT_EQ(ended, expected.ends);
    EXPECT_EQ(fired, expected.sweeps);
    EXPECT_EQ(tokens(net), expected.marking);
    EXPECT_EQ(net.RunCounts, expected.runCounts);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRun, testing::ValuesIn(behaviours),
                         [](const testing::TestParamInfo<Behaviour>& info) {
                             return testName({std::string(info.param.file), info.index});
                         });

TEST(ExampleFolder, EveryExampleHasItsRun)
{
    std::vector<std::string> covered;
    for (const Behaviour& behaviour : behaviours)
        covered.emplace_back(behaviour.file);
    std::sort(covered.begin(), covered.end());
    EXPECT_EQ(covered, exampleNames());
}

} // namespace
