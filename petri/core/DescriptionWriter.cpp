#include "petri/core/DescriptionWriter.h"

#include "platform/core/IntText.h"
#include "platform/core/Utf8.h"
#include "platform/core/Win1251.h"

#include <array>
#include <cstddef>

namespace petri {

namespace {

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first keyword the reader would find in text, as an offset, or npos.
std::size_t firstKeyword(const std::string& text)
{
    std::string up = text;
    for (char& c : up)
        c = upper(c);
    std::size_t first = std::string::npos;
    for (const char* keyword : {"POS", "PER", "IN", "OUT", "MARKS"})
        first = std::min(first, up.find(keyword));
    return first;
}

void appendRow(std::string& text, const std::vector<std::int32_t>& values, std::size_t from,
               std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0)
            text += ',';
        text += platform::intText(values[from + k]);
    }
}

void appendMatrix(std::string& text, const char* keyword, const std::vector<std::int32_t>& values,
                  std::size_t rows, std::size_t columns)
{
    text += keyword;
    text += " {";
    for (std::size_t t = 0; t < rows && columns > 0; ++t) {
        if (t > 0)
            text += ",\r\n";
        appendRow(text, values, t * columns, columns);
    }
    text += "},\r\n";
}

} // namespace

std::string descriptionComment(std::string_view commentUtf8)
{
    std::string comment = platform::encodeWin1251(platform::utf8ToUtf16(commentUtf8, u'?'));
    for (char& c : comment) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    }
    // "_" is no letter, so a broken keyword cannot join into a new one.
    for (std::size_t at = firstKeyword(comment); at != std::string::npos;
         at = firstKeyword(comment))
        comment.insert(at + 1, 1, '_');
    return comment;
}

std::string writeDescription(const NetDescription& net, std::string_view commentUtf8)
{
    const auto places = static_cast<std::size_t>(net.PosCount);
    const auto transitions = static_cast<std::size_t>(net.PerCount);
    std::string text;
    if (!commentUtf8.empty()) {
        text += descriptionComment(commentUtf8);
        text += "\r\n";
    }
    text += "Pos " + platform::intText(net.PosCount) + ",\r\n";
    text += "Per " + platform::intText(net.PerCount) + ",\r\n";
    appendMatrix(text, "In", net.InArcs, transitions, places);
    appendMatrix(text, "Out", net.OutArcs, transitions, places);
    text += "Marks {";
    appendRow(text, net.Marks, 0, places);
    text += "}\r\n";
    return text;
}

std::string editorBytes(std::string_view fileBytes)
{
    return std::string(fileBytes.substr(0, fileBytes.find('\0')));
}

} // namespace petri
