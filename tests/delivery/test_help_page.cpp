// The help page "Инфо" opens: UTF-8 HTML5 that any browser shows alone, with
// no scripts and nothing fetched from elsewhere, whose tags nest, whose links
// inside the page lead somewhere, and which quotes the program's fixed texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::string readPage()
{
    std::ifstream in(KORVALA_HELP_PAGE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Offset of the first byte that is not well-formed UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included), or npos.
std::size_t firstBadUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t min = 0, cp = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, min = 0x80, cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, min = 0x800, cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, cp = lead & 0x07;
        } else {
            return i;
        }
        if (i + std::size_t(length) > text.size())
            return i;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += std::size_t(length);
    }
    return std::string::npos;
}

TEST(HelpPageFormat, IsWellFormedUtf8WithoutByteOrderMark)
{
    const std::string page = readPage();
    ASSERT_FALSE(page.empty()) << "cannot read " << KORVALA_HELP_PAGE;
    EXPECT_EQ(firstBadUtf8(page), std::string::npos);
    EXPECT_NE(page.substr(0, 3), "\xEF\xBB\xBF");
}

TEST(HelpPageFormat, DeclaresHtml5RussianAndUtf8)
{
    const std::string page = lower(readPage());
    EXPECT_EQ(page.rfind("<!doctype html>", 0), 0u);
    EXPECT_NE(page.find("<html lang=\"ru\">"), std::string::npos);
    // A browser looks for the encoding only in the first 1024 bytes.
    EXPECT_NE(page.substr(0, 1024).find("<meta charset=\"utf-8\">"), std::string::npos);
    const std::size_t title = page.find("<title>");
    ASSERT_NE(title, std::string::npos);
    EXPECT_GT(page.find("</title>"), title + 7) << "the title is empty";
}

TEST(HelpPageFormat, RunsNoScript)
{
    const std::string page = lower(readPage());
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("javascript:"), std::string::npos);
    // Event handler attributes (onclick=, onload=, ...) are scripts as well.
    EXPECT_FALSE(std::regex_search(page, std::regex(R"(<[^>]*\son[a-z]+\s*=)")));
}

TEST(HelpPageFormat, FetchesNothingFromElsewhere)
{
    const std::string page = lower(readPage());
    for (const std::string tag : {"<link", "<img", "<iframe", "<object", "<embed", "<audio",
                                  "<video", "<source", "<base", "@import", "url("})
        EXPECT_EQ(page.find(tag), std::string::npos) << tag;
    // Links may only lead elsewhere in the page.
    const std::regex reference(R"re(\s(href|src|action)\s*=\s*"([^"]*)")re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), reference);
         it != std::sregex_iterator(); ++it)
        EXPECT_EQ((*it)[2].str().rfind('#', 0), 0u) << (*it)[0].str();
}

// Tags and the links between them: a start tag is closed by its own end tag
// in order, except the void elements; every "#name" link has its target.
TEST(HelpPageFormat, NestsItsTagsAndResolvesItsLinks)
{
    const std::string page = readPage();
    const std::set<std::string> voidElements = {"meta", "br",  "hr",   "img",  "input", "link",
                                                "wbr",  "col", "area", "base", "source"};
    std::vector<std::string> open;
    std::set<std::string> ids, targets;
    const std::regex tagPattern(R"(<(/?)([a-zA-Z][a-zA-Z0-9]*)([^>]*)>)");
    const std::regex idPattern(R"re(\sid="([^"]*)")re");
    const std::regex hrefPattern(R"re(\shref="#([^"]*)")re");

    std::size_t at = 0;
    while ((at = page.find('<', at)) != std::string::npos) {
        if (page.compare(at, 4, "<!--") == 0) {
            at = page.find("-->", at);
            ASSERT_NE(at, std::string::npos) << "unclosed comment";
            continue;
        }
        if (page.compare(at, 2, "<!") == 0) {
            at = page.find('>', at);
            continue;
        }
        std::smatch tag;
        const std::string rest = page.substr(at, page.find('>', at) - at + 1);
        ASSERT_TRUE(std::regex_match(rest, tag, tagPattern))
            << "a bare \"<\" (write &lt;) at offset " << at << ": " << rest.substr(0, 40);
        const std::string name = lower(tag[2].str());
        const std::string attributes = tag[3].str();
        if (tag[1].length() > 0) {
            ASSERT_FALSE(open.empty()) << "</" << name << "> closes nothing";
            ASSERT_EQ(open.back(), name) << "</" << name << "> at offset " << at;
            open.pop_back();
        } else if (!voidElements.count(name)) {
            open.push_back(name);
        }
        std::smatch attribute;
        if (std::regex_search(attributes, attribute, idPattern)) {
            EXPECT_TRUE(ids.insert(attribute[1].str()).second) << "id used twice: " << attribute[1];
        }
        if (std::regex_search(attributes, attribute, hrefPattern))
            targets.insert(attribute[1].str());
        at += rest.size();
        // The style sheet is raw text: step over it whole.
        if (name == "style" && tag[1].length() == 0) {
            at = page.find("</style>", at);
            ASSERT_NE(at, std::string::npos);
        }
    }
    EXPECT_TRUE(open.empty()) << "left open: <" << (open.empty() ? "" : open.back()) << ">";
    for (const std::string& target : targets)
        EXPECT_TRUE(ids.count(target)) << "#" << target << " leads nowhere";
}

// Texts the program writes into its logs and boxes, which the page explains.
// Menu and button captions are checked against the real windows elsewhere.
struct QuotedText
{
    const char* name;
    const char* text;
};

void PrintTo(const QuotedText& quoted, std::ostream* os)
{
    *os << quoted.name;
}

class HelpPageQuotes : public testing::TestWithParam<QuotedText>
{};

TEST_P(HelpPageQuotes, QuotesTheProgramsText)
{
    EXPECT_NE(readPage().find(GetParam().text), std::string::npos) << GetParam().text;
}

const QuotedText quotedTexts[] = {
    {"OuterMedianHeading", "Внешняя медиана"},
    {"InnerMedianHeading", "Внутренняя медиана"},
    {"CombinedMedianHeading", "Результирующая медиана"},
    {"MedianMinimum", "Минимум по медиане точка: "},
    {"SpanningTreeTotal", "Минимальн путь покрытия -"},
    {"SpanningTreeEdge", "<code> (2,1)</code>"},
    {"RefusalText", "«Проверьте правильность описания сети»"},
    {"RefusalCaption", "«Ошибка создания структуры сети»"},
    {"NoOpenTransition", "«Открытых переходов больше нет.»"},
    {"NoOpenTransitionCaption", "«Выполнение сети Петри»"},
    {"FileTooLarge", "«Размер файла описания превышает допустимый размер - 512»"},
    {"TextTooLarge", "«Размер описания превышает допустимый размер - 512»"},
    {"AskSave", "«Сохранить текущий файл?»"},
    {"HelpPageMissing", "«Не могу открыть файл \"Dobran.htm\"»"},
    {"SampleInputLine", "In { \n 1,0,0,0,0,"},
    {"SampleMarks", "Marks {2,5,5,6,0}</pre>"},
};

INSTANTIATE_TEST_SUITE_P(Texts, HelpPageQuotes, testing::ValuesIn(quotedTexts),
                         [](const testing::TestParamInfo<QuotedText>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
