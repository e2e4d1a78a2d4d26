// Writing a net as description text: every text written reads back to the
// net; the shortest one is no longer than any text found by two searches of
// their own (every text of up to a few symbols, and a hill climb that edits
// real descriptions while the reader still gives the same net); the fitting
// one is the most readable that fits.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DescriptionWriter.h"

#include "tests/support/SplitMix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using petri::NetDescription;
using Ints = std::vector<std::int32_t>;

std::optional<NetDescription> readText(std::string text)
{
    const petri::ReadResult read =
        petri::readDescriptionText(std::span<char>(text.data(), text.size()));
    if (!read.ok())
        return std::nullopt;
    return read.net;
}

bool sameNet(const NetDescription& a, const NetDescription& b)
{
    return a.PosCount == b.PosCount && a.PerCount == b.PerCount && a.InArcs == b.InArcs &&
           a.OutArcs == b.OutArcs && a.Marks == b.Marks;
}

std::string key(const NetDescription& d)
{
    std::string s = std::to_string(d.PosCount) + "/" + std::to_string(d.PerCount);
    for (const auto* part : {&d.InArcs, &d.OutArcs, &d.Marks}) {
        s += " |";
        for (auto v : *part)
            s += " " + std::to_string(v);
    }
    return s;
}

void expectReadsBack(const std::string& text, const NetDescription& net)
{
    const std::optional<NetDescription> back = readText(text);
    ASSERT_TRUE(back) << text;
    EXPECT_TRUE(sameNet(*back, net)) << text << "\n" << key(*back) << "\n" << key(net);
}

std::vector<std::string> exampleTexts()
{
    std::vector<std::string> texts;
    for (const auto& entry : fs::directory_iterator(KORVALA_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".dbr")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        texts.push_back(petri::editorBytes(std::string{std::istreambuf_iterator<char>(in), {}}));
    }
    return texts;
}

NetDescription randomNet(testing_support::SplitMix& random, int most)
{
    NetDescription d;
    d.PosCount = random.between(0, most);
    d.PerCount = random.between(0, most);
    // Few values, so that runs and repeats are common; the extremes too.
    const std::int32_t values[] = {0,           0,
                                   1,           2,
                                   7,           10,
                                   65536,       2147483647,
                                   -2147483647, -1,
                                   -3,          1000000000,
                                   -1000000000, std::numeric_limits<std::int32_t>::min()};
    const auto pick = [&](bool negative) {
        for (;;) {
            const std::int32_t v = values[random.between(0, 13)];
            if (negative || v >= 0)
                return v;
        }
    };
    for (int k = 0; k < d.PosCount * d.PerCount; ++k) {
        d.InArcs.push_back(pick(true));
        // Out and Marks are read as digits only; their wrapped values come back too.
        d.OutArcs.push_back(pick(random.percent(10)));
    }
    for (int p = 0; p < d.PosCount; ++p)
        d.Marks.push_back(pick(random.percent(10)));
    return d;
}

TEST(ShortestDescription, ReadsBackToTheSameNet)
{
    for (const std::string& text : exampleTexts()) {
        const NetDescription net = *readText(text);
        const std::string shortest = petri::writeShortestDescription(net);
        expectReadsBack(shortest, net);
        EXPECT_LT(shortest.size(), text.size());
    }
    testing_support::SplitMix random(404);
    for (int round = 0; round < 2000; ++round) {
        const NetDescription net = randomNet(random, 5);
        SCOPED_TRACE(key(net));
        expectReadsBack(petri::writeShortestDescription(net), net);
        if (testing::Test::HasFailure())
            break;
    }
}

// Worked by hand from the reader's rules: the text given is as short as any.
TEST(ShortestDescription, SmallNetsWorkedByHand)
{
    struct Case
    {
        const char* name;
        NetDescription net;
        const char* text;
    };
    const Case cases[] = {
        // A count of 0 is its keyword alone: "PER" and the end read as 0.
        {"nothing", {0, 0, {}, {}, {}}, "PosPer"},
        {"transitions only", {0, 3, {}, {}, {}}, "PosPer3"},
        // The mark holds the place count, so "Pos" stands in front of it.
        {"one place", {1, 0, {}, {}, {1}}, "PerMarksPos1"},
        // No commas at all: every field runs on to the one 1 behind "Pos".
        {"one arc", {1, 1, {1}, {1}, {1}}, "MarksOutInPer1Pos1"},
        // Marks 100, 100: the first field is the keyword, which reads on.
        {"a repeated mark", {2, 0, {}, {}, {100, 100}}, "Pos2PerMarks,100"},
        // In cannot chain fillers: the second one would read its uncut comma.
        {"an inhibitor", {1, 2, {-5, -5}, {0, 0}, {0}}, "Pos1Per2MarksOut,0In,-5"},
        // The last mark is In's first entry; Out's 0 does not match it, so
        // In goes before Out, and Out then needs a comma of its own.
        {"a shared number",
         {2, 1, {2147483647, 0}, {0, 0}, {7, 2147483647}},
         "Pos2Per1Marks7,In2147483647,0,Out,0"},
        // The same with a sign: In reads -2147483667, which wraps to
        // 2147483629, and the mark's filler reads the digits without it.
        {"a shared number read with and without its sign",
         {2, 1, {2147483629, 0}, {0, 0}, {7, -2147483629}},
         "Pos2Per1Marks7,In-2147483667,0,Out,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadsBack(c.text, c.net);
        const std::string text = petri::writeShortestDescription(c.net);
        EXPECT_EQ(text.size(), std::string(c.text).size()) << text;
        expectReadsBack(text, c.net);
    }
}

// Every text of whole keywords (each at most once) and a few characters: the
// shortest of them for each net they give is never shorter than ours.
TEST(ShortestDescription, NoShorterTextAmongAllSmallOnes)
{
    const std::vector<std::string> keywords = {"Pos", "Per", "Marks", "Out", "In"};
    const std::string characters = "01,=-.";
    struct Found
    {
        std::string text;
        NetDescription net;
    };
    std::map<std::string, Found> shortest;
    std::string text;
    std::size_t texts = 0;
    const auto search = [&](auto&& self, unsigned used, std::size_t extra,
                            std::size_t most) -> void {
        // Texts without "In" and "Out" only hold nets with no arc entries.
        const bool complete = (used & 7u) == 7u && ((used & 24u) == 0 || (used & 24u) == 24u);
        if (complete) {
            ++texts;
            if (const std::optional<NetDescription> net = readText(text)) {
                auto& best = shortest[key(*net)];
                if (best.text.empty() || text.size() < best.text.size())
                    best = {text, *net};
            }
        }
        for (std::size_t k = 0; k < keywords.size(); ++k) {
            if (used & (1u << k))
                continue;
            text += keywords[k];
            self(self, used | (1u << k), extra, most);
            text.resize(text.size() - keywords[k].size());
        }
        if (extra == most)
            return;
        for (char c : characters) {
            text += c;
            self(self, used, extra + 1, most);
            text.pop_back();
        }
    };
    // Up to three characters beside all five keywords, four beside three.
    search(search, 0, 0, 3);
    search(search, 24u, 0, 4);
    EXPECT_GT(texts, 500'000u);
    EXPECT_GT(shortest.size(), 20u);
    for (const auto& [name, found] : shortest) {
        SCOPED_TRACE(name);
        const std::string ours = petri::writeShortestDescription(found.net);
        EXPECT_LE(ours.size(), found.text.size()) << "ours: " << ours << "\nfound: " << found.text;
    }
}

// Edits a description at random, keeping each edit after which the reader
// still gives the same net and the text is no longer: fillers for numbers,
// counts moved in front of entries, blanks, braces, commas and sections
// moved or dropped. Whatever it reaches, ours is no longer.
std::string climb(std::string text, const NetDescription& net, testing_support::SplitMix& random)
{
    const auto numberAt = [&](std::size_t& from, std::size_t& to) {
        std::vector<std::pair<std::size_t, std::size_t>> numbers;
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] >= '0' && text[i] <= '9') {
                std::size_t j = i;
                while (j < text.size() && text[j] >= '0' && text[j] <= '9')
                    ++j;
                numbers.push_back({i, j});
                i = j;
            } else {
                ++i;
            }
        }
        if (numbers.empty())
            return false;
        std::tie(from, to) = numbers[std::size_t(random.between(0, int(numbers.size()) - 1))];
        return true;
    };
    for (int step = 0; step < 600; ++step) {
        std::string edited = text;
        std::size_t from = 0, to = 0;
        switch (random.between(0, 6)) {
        case 0: // drop one character of any kind
            if (!edited.empty())
                edited.erase(std::size_t(random.between(0, int(edited.size()) - 1)), 1);
            break;
        case 1: // a number becomes a filler, or nothing
            if (numberAt(from, to))
                edited.replace(from, to - from, random.percent(50) ? "x" : "");
            break;
        case 2: // a count stands in front of a number instead
            if (numberAt(from, to)) {
                const char* count = random.percent(50) ? "Pos" : "Per";
                std::string upper = edited;
                for (char& c : upper)
                    c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
                const std::size_t at = upper.find(random.percent(50) ? "POS" : "PER");
                edited.insert(from, count);
                if (at != std::string::npos && at < from)
                    edited.erase(at, 3);
            }
            break;
        case 3: // a section moves in front of another
        case 4: {
            std::string upper = edited;
            for (char& c : upper)
                c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
            const char* names[] = {"POS", "PER", "IN", "OUT", "MARKS"};
            std::vector<std::size_t> starts;
            for (const char* n : names)
                if (const std::size_t at = upper.find(n); at != std::string::npos)
                    starts.push_back(at);
            std::sort(starts.begin(), starts.end());
            if (starts.size() < 2)
                break;
            const std::size_t k = std::size_t(random.between(0, int(starts.size()) - 1));
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : edited.size();
            const std::string part = edited.substr(starts[k], end - starts[k]);
            edited.erase(starts[k], end - starts[k]);
            const std::size_t target = std::size_t(random.between(0, int(edited.size())));
            edited.insert(target, part);
            break;
        }
        default: // a filler takes a character's place
            if (!edited.empty())
                edited[std::size_t(random.between(0, int(edited.size()) - 1))] = 'x';
            break;
        }
        if (edited.size() > text.size())
            continue;
        if (const std::optional<NetDescription> back = readText(edited);
            back && sameNet(*back, net))
            text = edited;
    }
    return text;
}

TEST(ShortestDescription, NoShorterTextFromEditingDescriptions)
{
    testing_support::SplitMix random(2468);
    std::vector<std::pair<std::string, NetDescription>> starts;
    for (const std::string& text : exampleTexts())
        starts.push_back({text, *readText(text)});
    for (int round = 0; round < 150; ++round) {
        NetDescription net = randomNet(random, 4);
        // The readable layout writes Out and Marks in plain digits.
        for (auto* part : {&net.OutArcs, &net.Marks})
            for (std::int32_t& v : *part)
                v = v < 0 ? -(v + 1) : v;
        starts.push_back({petri::writeDescription(net, "сеть"), net});
    }
    for (const auto& [text, net] : starts) {
        SCOPED_TRACE(key(net));
        const std::string climbed = climb(text, net, random);
        expectReadsBack(climbed, net);
        const std::string shortest = petri::writeShortestDescription(net);
        EXPECT_LE(shortest.size(), climbed.size())
            << "ours: " << shortest << "\nfound: " << climbed;
        if (testing::Test::HasFailure())
            break;
    }
}

TEST(FittingDescription, TheMostReadableThatFits)
{
    // The sample: readable with its comment.
    const NetDescription sample{5,
                                4,
                                {1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 3},
                                {0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0},
                                {2, 5, 5, 6, 0}};
    const std::string readable = petri::writeDescription(sample, "пример");
    EXPECT_EQ(petri::writeFittingDescription(sample, "пример"), readable);
    // A comment that does not fit beside it goes.
    EXPECT_EQ(petri::writeFittingDescription(sample, std::string(450, 'c')),
              petri::writeDescription(sample));
    // Tighter still: one line, then the shortest.
    const std::string line = petri::writeFittingDescription(sample, "", readable.size() - 30);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.rfind("Pos 5,Per 4,In{1,0,", 0), 0u) << line;
    expectReadsBack(line, sample);
    EXPECT_EQ(petri::writeFittingDescription(sample, "", line.size() - 1),
              petri::writeShortestDescription(sample));
    // A sign the digit sections would pass over: only the shortest text says it.
    const NetDescription wrapped{1, 1, {0}, {-5}, {-1}};
    const std::string text = petri::writeFittingDescription(wrapped, "x");
    expectReadsBack(text, wrapped);
    EXPECT_EQ(text, petri::writeShortestDescription(wrapped));
}

} // namespace
