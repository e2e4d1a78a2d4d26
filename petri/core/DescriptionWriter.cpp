#include "petri/core/DescriptionWriter.h"

#include "platform/core/IntText.h"
#include "platform/core/Utf8.h"
#include "platform/core/Win1251.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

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

namespace {

// "Pos 5,Per 4,In{1,0,...},Out{...},Marks{...}": the readable order on one line.
std::string writeOneLine(const NetDescription& net)
{
    const auto places = static_cast<std::size_t>(net.PosCount);
    const std::size_t entries = places * static_cast<std::size_t>(net.PerCount);
    std::string text = "Pos " + platform::intText(net.PosCount) + ",Per " +
                       platform::intText(net.PerCount) + ",In{";
    appendRow(text, net.InArcs, 0, entries);
    text += "},Out{";
    appendRow(text, net.OutArcs, 0, entries);
    text += "},Marks{";
    appendRow(text, net.Marks, 0, places);
    return text + "}";
}

} // namespace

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

// ---- The shortest description ----
//
// The reader reads the sections in the order In, Out, Marks, each as comma
// fields from its keyword, and cuts every comma it takes. The last field of a
// section runs on to the next comma or cut: into the next section's keyword
// when that section was read before (its first comma is cut already), so no
// comma stands between them; a section read after needs one. An entry's
// reading passes over everything outside its stop set, so:
//  - in Out and Marks (digits only) a field with no digit reads the next
//    number in the text: a run of one value is written once, after fillers;
//  - in In (comma, "-", ".", "/", digits) a field with no stop reads the next
//    field's value, or 0 when that field has no stop either (its comma is
//    not cut yet);
//  - the first field holds the keyword, so a filler there costs nothing, and
//    a last field that runs on into the next section's keyword likewise;
//  - "POS" and "PER" read the number right after them, so each can stand in
//    front of an entry that holds its count instead of having its own
//    digits, and a count of 0 needs no digit at all.
// For each order of the sections a dynamic programme from the end of the
// text chooses, entry by entry, between the entry's own digits and a filler,
// and where the counts go; the shortest text that reads back wins.

namespace {

enum class Section
{
    In,
    Out,
    Marks, // in the order the reader reads them
};

struct Element
{
    Section section;
    std::int32_t value;
    bool first, last;      // of its section
    bool separator;        // last only: a comma ends the section
    std::size_t nextCount; // last only: entries of the section after it, 0 at the end
};

// What the entries after one see. copyNext: the next entry is a filler;
// sameAsTarget: the next number in the text is the value of the entry just
// before the In section; pos, per: the count already stands in front of an
// entry after this one.
struct State
{
    bool copyNext = false, sameAsTarget = false, pos = false, per = false;
    int index() const
    {
        return int(copyNext) | int(sameAsTarget) << 1 | int(pos) << 2 | int(per) << 3;
    }
    static State of(int index)
    {
        return {(index & 1) != 0, (index & 2) != 0, (index & 4) != 0, (index & 8) != 0};
    }
};
constexpr int StateCount = 16;

enum class Host : std::uint8_t
{
    None,
    Pos,
    Per,
};

struct Token
{
    std::string text;                   // without a count in front
    bool copy = false;                  // a filler (or nothing) that reads on
    std::optional<std::int32_t> digits; // the number its first digits make, if any
    std::optional<std::int32_t> hosts;  // what "POS" or "PER" in front would read
};

std::string unsignedText(std::int32_t value)
{
    return std::to_string(static_cast<std::uint32_t>(value));
}

// The plain ways to write an entry.
std::vector<Token> plainTokens(Section section, std::int32_t value)
{
    if (section != Section::In) {
        // Digits only; a value below 0 comes back through 32-bit wrapping.
        const std::optional<std::int32_t> hosts =
            value >= 0 ? std::optional<std::int32_t>(value) : std::nullopt;
        return {{unsignedText(value), false, value, hosts}};
    }
    if (value > 0) {
        // "-4294967291" wraps to 5 as well: one byte longer, but a digit
        // section's filler just before it reads -5 there.
        const std::uint32_t negated = 0u - static_cast<std::uint32_t>(value);
        return {{platform::intText(value), false, value, value},
                {"-" + std::to_string(negated), false, static_cast<std::int32_t>(negated),
                 std::nullopt}};
    }
    if (value == 0)
        return {{"0", false, 0, 0}, {".", false, std::nullopt, std::nullopt}};
    // "-5" is read by the digit sections as 5; 4294967291 is -5 as well, and
    // shorter from -1000000000 down.
    const auto magnitude = static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(value));
    return {{"-" + std::to_string(magnitude), false, static_cast<std::int32_t>(magnitude),
             std::nullopt},
            {unsignedText(value), false, value, std::nullopt}};
}

struct Choice
{
    std::uint8_t token = 0; // index into the element's tokens
    Host host = Host::None;
    std::uint8_t next = 0; // the state after this element
};

class ShortestWriter
{
public:
    // order: the sections in text order; separators[i]: a comma after order[i].
    ShortestWriter(const NetDescription& net, const std::vector<Section>& order,
                   const std::vector<bool>& separators);
    std::string text() const;

private:
    std::vector<Token> tokensOf(std::size_t k) const;
    bool copyReads(std::size_t k, const State& after) const;
    State stateBefore(std::size_t k, const Token& token, Host host, const State& after) const;

    const NetDescription& m_net;
    std::vector<Element> m_elements;
    std::int32_t m_target = 0; // the value of the entry just before In
    static constexpr std::size_t Infinite = std::numeric_limits<std::size_t>::max();
    // m_cost[k][s]: the least bytes of elements k.. whose text starts in
    // state s; m_choice likewise.
    std::vector<std::array<std::size_t, StateCount>> m_cost;
    std::vector<std::array<Choice, StateCount>> m_choice;
};

ShortestWriter::ShortestWriter(const NetDescription& net, const std::vector<Section>& order,
                               const std::vector<bool>& separators)
    : m_net(net)
{
    const auto places = static_cast<std::size_t>(net.PosCount);
    const std::size_t entries = places * static_cast<std::size_t>(net.PerCount);
    const auto countOf = [&](Section section) {
        return section == Section::Marks ? places : entries;
    };
    for (std::size_t b = 0; b < order.size(); ++b) {
        const Section section = order[b];
        const std::vector<std::int32_t>& values = section == Section::Marks ? net.Marks
                                                  : section == Section::Out ? net.OutArcs
                                                                            : net.InArcs;
        const std::size_t count = countOf(section);
        if (section == Section::In && !m_elements.empty())
            m_target = m_elements.back().value;
        for (std::size_t k = 0; k < count; ++k)
            m_elements.push_back({section, values[k], k == 0, k + 1 == count,
                                  k + 1 == count && separators[b],
                                  b + 1 < order.size() ? countOf(order[b + 1]) : 0});
    }

    const std::size_t n = m_elements.size();
    m_cost.assign(n + 1, {});
    m_choice.assign(n, {});
    for (auto& c : m_cost)
        c.fill(Infinite);
    m_cost[n][0] = 0; // after the text: no filler, no number, no count

    for (std::size_t k = n; k-- > 0;) {
        const std::vector<Token> tokens = tokensOf(k);
        const Element& e = m_elements[k];
        const std::size_t comma = !e.last || e.separator ? 1 : 0;
        for (int s = 0; s < StateCount; ++s) {
            const std::size_t rest = m_cost[k + 1][std::size_t(s)];
            if (rest == Infinite)
                continue;
            const State after = State::of(s);
            for (std::size_t t = 0; t < tokens.size(); ++t) {
                const Token& token = tokens[t];
                if (token.copy && !copyReads(k, after))
                    continue;
                for (Host host : {Host::None, Host::Pos, Host::Per}) {
                    if (host != Host::None &&
                        (!token.hosts ||
                         *token.hosts != (host == Host::Pos ? net.PosCount : net.PerCount) ||
                         (host == Host::Pos ? after.pos : after.per)))
                        continue;
                    const State before = stateBefore(k, token, host, after);
                    const std::size_t cost =
                        rest + token.text.size() + comma + (host != Host::None ? 3 : 0);
                    auto& best = m_cost[k][std::size_t(before.index())];
                    if (cost < best) {
                        best = cost;
                        m_choice[k][std::size_t(before.index())] = {std::uint8_t(t), host,
                                                                    std::uint8_t(s)};
                    }
                }
            }
        }
    }
}

std::vector<Token> ShortestWriter::tokensOf(std::size_t k) const
{
    const Element& e = m_elements[k];
    std::vector<Token> tokens = plainTokens(e.section, e.value);
    // A filler costs nothing where a keyword stands in for it.
    const bool free = e.first || (e.last && !e.separator && e.nextCount > 0);
    tokens.push_back({free ? "" : "=", true, std::nullopt, std::nullopt});
    return tokens;
}

// Whether a filler at k reads the element's own value.
bool ShortestWriter::copyReads(std::size_t k, const State& after) const
{
    const Element& e = m_elements[k];
    if (k + 1 == m_elements.size())
        return false; // it would read past the end of the text
    const Element& next = m_elements[k + 1];
    if (e.section != Section::In) {
        // The next number in the text, whatever section holds it.
        return next.section == Section::In ? after.sameAsTarget : next.value == e.value;
    }
    if (next.section != Section::In && !e.separator)
        return false; // In's last field would cut the next section's comma
    // The next field's stop: its own value, or its comma (not cut yet) for 0.
    if (after.copyNext)
        return e.value == 0 && (next.section == Section::In || !next.last);
    return next.value == e.value;
}

State ShortestWriter::stateBefore(std::size_t k, const Token& token, Host host,
                                  const State& after) const
{
    const Element& e = m_elements[k];
    State before;
    before.pos = after.pos || host == Host::Pos;
    before.per = after.per || host == Host::Per;
    before.copyNext = token.copy;
    // A filler in a digit section reads its own value, so the next number is
    // that value either way.
    const std::optional<std::int32_t> number =
        e.section != Section::In ? std::optional<std::int32_t>(e.value) : token.digits;
    before.sameAsTarget = number ? *number == m_target : after.sameAsTarget;
    return before;
}

std::string ShortestWriter::text() const
{
    // A count of 0 is its keyword alone: a letter or the end follows it.
    const auto countCost = [](std::int32_t count) {
        return count == 0 ? std::size_t(3) : 3 + platform::intText(count).size();
    };
    std::size_t best = Infinite;
    int start = 0;
    for (int s = 0; s < StateCount; ++s) {
        const State state = State::of(s);
        const std::size_t body = m_cost[0][std::size_t(s)];
        if (body == Infinite)
            continue;
        const std::size_t total = body + (state.pos ? 0 : countCost(m_net.PosCount)) +
                                  (state.per ? 0 : countCost(m_net.PerCount));
        if (total < best) {
            best = total;
            start = s;
        }
    }
    if (best == Infinite)
        return {};
    std::string out;
    const State first = State::of(start);
    if (!first.pos)
        out += "Pos" + (m_net.PosCount == 0 ? std::string() : platform::intText(m_net.PosCount));
    if (!first.per)
        out += "Per" + (m_net.PerCount == 0 ? std::string() : platform::intText(m_net.PerCount));
    int s = start;
    for (std::size_t k = 0; k < m_elements.size(); ++k) {
        const Element& e = m_elements[k];
        if (e.first)
            out += e.section == Section::Marks ? "Marks" : e.section == Section::Out ? "Out" : "In";
        const Choice& c = m_choice[k][std::size_t(s)];
        if (c.host != Host::None)
            out += c.host == Host::Pos ? "Pos" : "Per";
        out += tokensOf(k)[c.token].text;
        if (!e.last || e.separator)
            out += ',';
        s = c.next;
    }
    return out;
}

bool readsBackTo(std::string text, const NetDescription& net)
{
    const ReadResult back = readDescriptionText(std::span<char>(text.data(), text.size()));
    return back.ok() && back.net.PosCount == net.PosCount && back.net.PerCount == net.PerCount &&
           back.net.InArcs == net.InArcs && back.net.OutArcs == net.OutArcs &&
           back.net.Marks == net.Marks;
}

} // namespace

std::string writeShortestDescription(const NetDescription& net)
{
    std::vector<Section> sections;
    if (net.PosCount > 0 && net.PerCount > 0)
        sections = {Section::In, Section::Out};
    if (net.PosCount > 0)
        sections.push_back(Section::Marks);
    // Every order; a comma after a section whose next one is read later (the
    // first section's last field would cut that one's first comma). Small nets
    // try every choice of commas too: a section of one entry has none to cut.
    const std::size_t entries =
        std::size_t(std::max(net.PosCount, 0)) * std::size_t(std::max(net.PerCount, 0));
    const bool small = entries <= 16;
    // Marks, Out, In first: of equally short texts, the one in that order.
    std::sort(sections.begin(), sections.end(), std::greater<>());
    std::vector<std::vector<Section>> orders;
    do
        orders.push_back(sections);
    while (std::prev_permutation(sections.begin(), sections.end()));
    std::string best;
    for (const std::vector<Section>& order : orders) {
        const std::size_t gaps = order.empty() ? 0 : order.size() - 1;
        for (unsigned mask = 0; mask < (1u << gaps); ++mask) {
            std::vector<bool> separators(order.size(), false);
            bool needed = true;
            for (std::size_t b = 0; b < gaps; ++b) {
                separators[b] = (mask >> b) & 1u;
                needed = needed && separators[b] == (order[b + 1] > order[b]);
            }
            if (!small && !needed)
                continue;
            const std::string text = ShortestWriter(net, order, separators).text();
            if ((best.empty() || text.size() < best.size()) && !text.empty() &&
                readsBackTo(text, net))
                best = text;
        }
    }
    return best;
}

std::string writeFittingDescription(const NetDescription& net, std::string_view commentUtf8,
                                    std::size_t limit)
{
    // The readable layouts write signs the digit sections pass over; such a
    // net gets the shortest text, which is read back like any other.
    for (int layout = 0; layout < 3; ++layout) {
        if (layout == 0 && commentUtf8.empty())
            continue;
        std::string text = layout == 0   ? writeDescription(net, commentUtf8)
                           : layout == 1 ? writeDescription(net)
                                         : writeOneLine(net);
        if (text.size() <= limit && readsBackTo(text, net))
            return text;
    }
    return writeShortestDescription(net);
}

} // namespace petri
