#include "petri/core/DescriptionReader.h"

#include "platform/core/IntText.h"

#include <algorithm>

namespace petri {

void DescriptionBuffer::clear()
{
    bytes.fill('\0');
}

bool DescriptionBuffer::assign(std::string_view text)
{
    clear();
    if (text.size() > DescriptionLimit)
        return false;
    std::copy(text.begin(), text.end(), bytes.begin());
    return true;
}

std::size_t DescriptionBuffer::length() const
{
    const auto textEnd = bytes.begin() + DescriptionLimit;
    return static_cast<std::size_t>(std::find(bytes.begin(), textEnd, '\0') - bytes.begin());
}

bool DescriptionBuffer::empty() const
{
    return bytes[0] == '\0';
}

namespace {

constexpr std::size_t None = static_cast<std::size_t>(-1);

// The input section keeps "," to "9" (comma, minus, full stop, slash, digits),
// so a minus sign is read there; the other two sections stop at digits only.
bool isInputStop(char c)
{
    return c >= ',' && c <= '9';
}
bool isDigitStop(char c)
{
    return c >= '0' && c <= '9';
}

using StopSet = bool (*)(char);

class Reader
{
public:
    // The length is taken once, before any cut: the moves pass over cuts but
    // must still stop where the copied text ends.
    explicit Reader(std::span<char> text)
        : m_text(text.data()),
          m_size(static_cast<std::size_t>(std::find(text.begin(), text.end(), '\0') - text.begin()))
    {}

    void upperCase()
    {
        for (std::size_t i = 0; i < m_size; ++i) {
            if (m_text[i] >= 'a' && m_text[i] <= 'z')
                m_text[i] = static_cast<char>(m_text[i] - 'a' + 'A');
        }
    }

    // First occurrence, or None. Only valid before the first cut, as the
    // search of a C string would stop there.
    std::size_t find(std::string_view keyword) const
    {
        const auto at = std::string_view(m_text, m_size).find(keyword);
        return at == std::string_view::npos ? None : at;
    }

    std::int32_t intAt(std::size_t pos) const
    {
        return platform::lenientInt(std::string_view(m_text + pos, m_size - pos));
    }

    // Reads count entries into out from the field sequence that starts at the
    // keyword at `keyword`. onRead, when set, runs after each entry.
    Refusal readSection(std::size_t keyword, std::size_t count, StopSet stop,
                        std::vector<std::int32_t>& out, const std::function<void()>& onRead = {})
    {
        out.reserve(std::min(count, m_size));
        std::size_t cursor = keyword;
        std::size_t field = takeField(cursor);
        for (std::size_t j = 0; j < count; ++j) {
            if (field == None)
                return Refusal::NoField;
            std::size_t pos = field;
            while (pos < m_size && !stop(m_text[pos]))
                ++pos;
            if (pos == m_size)
                return Refusal::MoveRanOff;
            out.push_back(intAt(pos));
            if (onRead)
                onRead();
            if (j + 1 < count)
                field = takeField(cursor);
        }
        return Refusal::None;
    }

private:
    // Takes the next field of a sequence whose kept position is cursor: passes
    // over commas, then the field runs to the next comma (cut to a zero, the
    // sequence going on after it) or zero byte (the sequence ends there).
    std::size_t takeField(std::size_t& cursor)
    {
        if (cursor == None)
            return None;
        std::size_t start = cursor;
        while (start < m_size && m_text[start] == ',')
            ++start;
        if (start == m_size || m_text[start] == '\0') {
            cursor = None;
            return None;
        }
        std::size_t end = start;
        while (end < m_size && m_text[end] != ',' && m_text[end] != '\0')
            ++end;
        if (end < m_size && m_text[end] == ',') {
            m_text[end] = '\0';
            cursor = end + 1;
        } else {
            cursor = None;
        }
        return start;
    }

    char* m_text;
    std::size_t m_size;
};

// A count follows right after the three letters of its keyword.
Refusal readCount(const Reader& reader, std::string_view keyword, std::int32_t& count)
{
    const std::size_t at = reader.find(keyword);
    if (at == None)
        return Refusal::MissingCountKeyword;
    count = reader.intAt(at + keyword.size());
    if (count < 0)
        return Refusal::NegativeCount;
    if (count > CountLimit)
        return Refusal::CountTooLarge;
    return Refusal::None;
}

ReadResult refused(Refusal why)
{
    return ReadResult{why, {}};
}

} // namespace

ReadResult readDescriptionText(std::span<char> text,
                               const std::function<void(std::int32_t)>& onMarkRead)
{
    Reader reader(text);
    reader.upperCase();
    const std::size_t inAt = reader.find("IN");
    const std::size_t outAt = reader.find("OUT");
    const std::size_t marksAt = reader.find("MARKS");

    ReadResult result;
    NetDescription& net = result.net;
    // Each count is tested as soon as it is read, so nothing is ever sized by
    // a count that has not passed.
    if (const Refusal why = readCount(reader, "POS", net.PosCount); why != Refusal::None)
        return refused(why);
    if (const Refusal why = readCount(reader, "PER", net.PerCount); why != Refusal::None)
        return refused(why);

    // Both counts are within 0..CountLimit here, so T x P cannot overflow.
    const auto places = static_cast<std::size_t>(net.PosCount);
    const std::size_t entries = static_cast<std::size_t>(net.PerCount) * places;

    if (entries > 0) {
        if (inAt == None)
            return refused(Refusal::MissingSection);
        if (const Refusal why = reader.readSection(inAt, entries, isInputStop, net.InArcs);
            why != Refusal::None)
            return refused(why);
        if (outAt == None)
            return refused(Refusal::MissingSection);
        if (const Refusal why = reader.readSection(outAt, entries, isDigitStop, net.OutArcs);
            why != Refusal::None)
            return refused(why);
    }
    if (places > 0) {
        if (marksAt == None)
            return refused(Refusal::MissingSection);
        const std::int32_t posCount = net.PosCount;
        const auto markRead = [&onMarkRead, posCount] {
            if (onMarkRead)
                onMarkRead(posCount);
        };
        if (const Refusal why =
                reader.readSection(marksAt, places, isDigitStop, net.Marks, markRead);
            why != Refusal::None)
            return refused(why);
    }
    return result;
}

ReadResult readDescription(DescriptionBuffer& buffer,
                           const std::function<void(std::int32_t)>& onMarkRead)
{
    return readDescriptionText(std::span<char>(buffer.data(), buffer.length()), onMarkRead);
}

} // namespace petri
