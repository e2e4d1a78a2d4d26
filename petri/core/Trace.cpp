/*
 * Writes a game history as tab-separated text or CSV, parses either form or a bare list of
 * transition numbers back into steps, and carries such steps out on a net. Both writers take their
 * rows from walkHistory, which also works out the transitions a firing closed. The reader cuts the
 * input into views and tries each line as a CSV header, then as a history row, then as a list of
 * numbers. Transitions count from 1 in files and messages but from 0 in memory. Reading and replay
 * both stop at the first failure, put it into a string and keep the steps handled before it.
 */
#include "petri/core/Trace.h"

#include "petri/core/WhyClosed.h"
#include "platform/core/Text.h"

#include <charconv>
#include <optional>

namespace petri {

namespace {

using Kind = GameHistory::Kind;

constexpr std::string_view Bom = "\xEF\xBB\xBF";
// These names are both written by eventText and matched by eventStep, so changing one makes files
// saved earlier unreadable.
constexpr std::string_view BuildEvent = "Создать из описания";
constexpr std::string_view JumpEvent = "Перейти к этой разметке";
constexpr std::string_view ResetEvent = "Начальное состояние";
// The trailing blank is part of the prefix: eventText appends the number straight after it, and
// eventStep expects it before the number.
constexpr std::string_view FiringEvent = "Переход ";

std::string joined(const std::vector<std::int32_t>& numbers, char separator)
{
    std::string text;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        if (k > 0)
            text += separator;
        text += std::to_string(numbers[k]);
    }
    return text;
}

std::vector<std::int32_t> tokensOf(const DmManager& net)
{
    std::vector<std::int32_t> tokens;
    tokens.reserve(net.Poses.size());
    for (const DmPos& pos : net.Poses)
        tokens.push_back(pos.Tokens);
    return tokens;
}

// Calls row(step, kind, t, tokens after, transitions it closed) for every kept row.
template <class Row> void walkHistory(const GameHistory& history, Row&& row)
{
    // Which transitions were open after the previous row, whatever kind that row was; still empty
    // at the first one.
    std::vector<char> openBefore;
    history.forEachRow([&](std::int64_t step, Kind kind, int t, const DmManager& net) {
        std::vector<int> closed;
        // The first kept row has no row before it to compare with, so even a firing there gets an
        // empty list.
        if (kind == Kind::Firing && step != history.firstStep())
            closed = closedSince(openBefore, net, t);
        row(step, kind, t, tokensOf(net), closed);
        // Must come after the row is handled: this marking is the "before" of the next row.
        openBefore = openFlags(net);
    });
}

std::string numbersFrom1(const std::vector<int>& transitions, std::string_view separator)
{
    std::string text;
    for (std::size_t k = 0; k < transitions.size(); ++k) {
        if (k > 0)
            text += separator;
        text += std::to_string(transitions[k] + 1);
    }
    return text;
}

// Takes the text only if all of it is one number: from_chars must stop exactly at the end, so
// "12a", " 12" and "+12" are refused, and a value beyond 64 bits comes back as an error.
std::optional<std::int64_t> wholeNumber(std::string_view text)
{
    // Twenty characters hold the longest 64-bit value, the minus sign and 19 digits of the lowest
    // one.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Negative counts are accepted; only values outside 32 bits are refused, before the cast could
// change them.
std::optional<std::int32_t> tokenCount(std::string_view text)
{
    const std::optional<std::int64_t> value = wholeNumber(text);
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return std::nullopt;
    return std::int32_t(*value);
}

// A transition number from 1, given back from 0.
std::optional<int> transitionNumber(std::string_view text)
{
    const std::optional<std::int64_t> value = wholeNumber(text);
    // "1" gives 0 and "0" is refused. The upper limit keeps the result within int.
    if (!value || *value < 1 || *value > INT32_MAX)
        return std::nullopt;
    return int(*value - 1);
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Cuts at every separator and keeps empty parts, so a part's index is its column: "a,,b" gives
// "a", "" and "b", and an empty text gives one empty part. The parts are views into the text,
// which must outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find_first_of(separators, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

// The lines of the text, whatever their ends (LF, CR LF or CR alone).
std::vector<std::string_view> lines(std::string_view text)
{
    // Empty lines are kept, because the index of a line becomes its number in error messages. A
    // line end at the very end of the text adds no further line.
    std::vector<std::string_view> result;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t at = text.find_first_of("\r\n", from);
        if (at == std::string_view::npos) {
            result.push_back(text.substr(from));
            break;
        }
        result.push_back(text.substr(from, at - from));
        // The comparison adds one more when LF follows CR, so the pair counts as a single line end
        // and not as an extra empty line.
        from = at + 1 + (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
    }
    return result;
}

// "Переход 3", "Перейти к этой разметке", ... as written by eventText.
std::optional<TraceStep> eventStep(std::string_view text)
{
    // A new step is a firing by default, so the firing branch below only has to fill in the
    // transition.
    TraceStep step;
    text = trimmed(text);
    if (text == BuildEvent)
        step.kind = Kind::Build;
    else if (text == JumpEvent)
        step.kind = Kind::Jump;
    else if (text == ResetEvent)
        step.kind = Kind::Reset;
    else if (text.substr(0, FiringEvent.size()) == FiringEvent) {
        const std::optional<int> t = transitionNumber(trimmed(text.substr(FiringEvent.size())));
        if (!t)
            return std::nullopt;
        step.transition = *t;
    } else {
        return std::nullopt;
    }
    return step;
}

// Takes the line index from 0 and names it from 1, as an editor shows it.
std::string lineError(std::size_t line, const std::string& what)
{
    return "строка " + std::to_string(line + 1) + ": " + what;
}

std::string quoted(std::string_view text)
{
    // Long junk is cut so the message stays a line, never inside a UTF-8
    // character.
    constexpr std::size_t Shown = 40;
    if (text.size() <= Shown)
        return "«" + std::string(text) + "»";
    std::size_t cut = Shown;
    // Bytes of the form 10xxxxxx continue a character. text[cut] is the first byte dropped, so the
    // cut moves back until that byte starts a character: with one ASCII letter followed by
    // two-byte letters, byte 40 is a continuation and the cut becomes 39.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return "«" + std::string(text.substr(0, cut)) + "…»";
}

// Finds the columns by their header names, so their order is mostly free and unknown ones such as
// "закрыл" are ignored. Only the event column is required. On an error the steps already read stay
// in the result next to the message.
TraceRead readCsv(const std::vector<std::string_view>& all, std::size_t headerLine, char separator)
{
    TraceRead read;
    const std::vector<std::string_view> header =
        split(all[headerLine], std::string_view(&separator, 1));
    // -1 marks a column the header lacks; field() below turns it into an empty text.
    int eventColumn = -1, numberColumn = -1, stepColumn = -1;
    // Place columns must come in the order P1, P2 and so on: a name is taken only if its number is
    // one more than the columns found so far. With P1, P3, P2 the P3 is passed over and P2 is
    // taken.
    std::vector<int> placeColumns;
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string_view name = trimmed(header[c]);
        if (name == "шаг")
            stepColumn = int(c);
        else if (name == "событие")
            eventColumn = int(c);
        else if (name == "переход")
            numberColumn = int(c);
        else if (name.size() > 1 && name[0] == 'P' &&
                 name.substr(1) == std::to_string(placeColumns.size() + 1))
            placeColumns.push_back(int(c));
    }
    if (eventColumn < 0) {
        read.error = lineError(headerLine, "нет столбца «событие»");
        return read;
    }
    for (std::size_t line = headerLine + 1; line < all.size(); ++line) {
        if (trimmed(all[line]).empty())
            continue;
        const std::vector<std::string_view> fields =
            split(all[line], std::string_view(&separator, 1));
        // A missing column and a line shorter than the header both read as an empty field, so no
        // index goes out of range.
        const auto field = [&](int c) {
            return c >= 0 && std::size_t(c) < fields.size() ? trimmed(fields[std::size_t(c)])
                                                            : std::string_view();
        };
        std::optional<TraceStep> step = eventStep(field(eventColumn));
        if (!step) {
            read.error =
                lineError(line, "событие " + quoted(field(eventColumn)) + " не из истории");
            return read;
        }
        // A filled number column wins over the number inside the event text: "Переход 2" with 5 in
        // the column gives transition 5, stored as 4. An empty one leaves the event's own number.
        if (step->kind == Kind::Firing && !field(numberColumn).empty()) {
            const std::optional<int> t = transitionNumber(field(numberColumn));
            if (!t) {
                read.error = lineError(line, quoted(field(numberColumn)) + " — не номер перехода");
                return read;
            }
            step->transition = *t;
        }
        for (const int c : placeColumns) {
            // The marking is all or nothing: one empty place field drops the counts gathered so
            // far, so a partial marking never reaches a step.
            if (field(c).empty()) {
                step->tokens.clear();
                break;
            }
            const std::optional<std::int32_t> tokens = tokenCount(field(c));
            if (!tokens) {
                read.error = lineError(line, quoted(field(c)) + " — не число фишек");
                return read;
            }
            step->tokens.push_back(*tokens);
        }
        const std::optional<std::int64_t> number = wholeNumber(field(stepColumn));
        // Without a readable step number the step gets its place among the steps read, from 1.
        step->number = number ? *number : std::int64_t(read.trace.size() + 1);
        read.trace.push_back(std::move(*step));
    }
    return read;
}

} // namespace

std::string eventText(Kind kind, int t)
{
    switch (kind) {
    case Kind::Build:
        return std::string(BuildEvent);
    case Kind::Jump:
        return std::string(JumpEvent);
    case Kind::Reset:
        return std::string(ResetEvent);
    case Kind::Firing:
        break;
    }
    // Only a firing leaves the switch and gets here; t is not used for the other kinds.
    return std::string(FiringEvent) + std::to_string(t + 1);
}

std::string historyText(const GameHistory& history)
{
    const int places = history.placeCount(), transitions = history.transitionCount();
    std::string text =
        "# Korvala: история сети Петри, " +
        platform::counted(std::uint64_t(places), "позиция", "позиции", "позиций") + ", " +
        platform::counted(std::uint64_t(transitions), "переход", "перехода", "переходов") +
        "\n# шаг, событие, разметка после него, какие переходы он закрыл\n";
    // A row has three fields, and a fourth only when the firing closed something. readTrace uses
    // the first three, so the wording of the fourth can change without affecting reading.
    walkHistory(history, [&](std::int64_t step, Kind kind, int t,
                             const std::vector<std::int32_t>& tokens,
                             const std::vector<int>& closed) {
        text += std::to_string(step) + '\t' + eventText(kind, t) + '\t' + joined(tokens, ' ');
        if (!closed.empty())
            text += std::string(closed.size() == 1 ? "\tзакрыл переход " : "\tзакрыл переходы ") +
                    numbersFrom1(closed, ", ");
        text += '\n';
    });
    return text;
}

std::string historyCsv(const GameHistory& history)
{
    std::string text(Bom);
    text += "шаг,событие,переход";
    for (int p = 0; p < history.placeCount(); ++p)
        text += ",P" + std::to_string(p + 1);
    text += ",закрыл\n";
    walkHistory(history,
                [&](std::int64_t step, Kind kind, int t, const std::vector<std::int32_t>& tokens,
                    const std::vector<int>& closed) {
                    // The transition column stays empty for a row that is no firing, so each row
                    // has the same number of fields as the header.
                    text += std::to_string(step) + ',' + eventText(kind, t) + ',' +
                            (kind == Kind::Firing ? std::to_string(t + 1) : std::string());
                    for (const std::int32_t count : tokens)
                        text += ',' + std::to_string(count);
                    // The closed transitions are separated by blanks, since a comma would split
                    // them into further columns.
                    text += ',' + numbersFrom1(closed, " ") + '\n';
                });
    return text;
}

TraceRead readTrace(std::string_view bytes)
{
    if (bytes.substr(0, Bom.size()) == Bom)
        bytes.remove_prefix(Bom.size());
    const std::vector<std::string_view> all = lines(bytes);
    TraceRead read;
    for (std::size_t line = 0; line < all.size(); ++line) {
        const std::string_view text = trimmed(all[line]);
        if (text.empty() || text[0] == '#')
            continue;
        // The header is looked for only while no step has been read. "шаг" takes six bytes in
        // UTF-8, so the byte at index 6 is the separator, and the whole file is then split by it;
        // semicolons are taken as well as commas.
        if (read.trace.empty() && text.substr(0, 6) == "шаг" && text.size() > 6 &&
            (text[6] == ',' || text[6] == ';'))
            return readCsv(all, line, text[6]);

        // A history row needs a step number of at least 0 and, in the second field, an event
        // eventStep knows. Anything else falls through to the number list: "3<TAB>5" is no row but
        // the transitions 3 and 5.
        const std::vector<std::string_view> fields = split(all[line], "\t");
        if (fields.size() >= 2 && wholeNumber(trimmed(fields[0])) &&
            *wholeNumber(trimmed(fields[0])) >= 0) {
            if (std::optional<TraceStep> step = eventStep(fields[1])) {
                step->number = *wholeNumber(trimmed(fields[0]));
                if (fields.size() >= 3) {
                    // Repeated blanks give empty parts, which are skipped. A row without a third
                    // field keeps an empty marking.
                    for (const std::string_view part : split(trimmed(fields[2]), " ")) {
                        if (part.empty())
                            continue;
                        const std::optional<std::int32_t> tokens = tokenCount(part);
                        if (!tokens) {
                            read.error = lineError(line, quoted(part) + " — не число фишек");
                            return read;
                        }
                        step->tokens.push_back(*tokens);
                    }
                }
                read.trace.push_back(std::move(*step));
                continue;
            }
        }
        // A list of transition numbers.
        for (const std::string_view part : split(text, " \t,;")) {
            if (part.empty())
                continue;
            const std::optional<int> t = transitionNumber(part);
            if (!t) {
                read.error = lineError(line, quoted(part) + " — не номер перехода");
                return read;
            }
            TraceStep step;
            step.transition = *t;
            // A bare list carries no step numbers, so each entry gets its place in the trace, from
            // 1, running on across lines.
            step.number = std::int64_t(read.trace.size() + 1);
            read.trace.push_back(std::move(step));
        }
    }
    return read;
}

// The checks read the net afresh at each step, so the actions must change this same net before
// they return. Nothing is undone on a stop: the steps counted in done stay carried out. A marking
// recorded with a firing is not compared with the net; only a jump uses its tokens.
ReplayResult replayTrace(const DmManager& net, const Trace& trace, const ReplayActions& actions)
{
    ReplayResult result;
    for (const TraceStep& step : trace) {
        const std::string at = "Шаг " + std::to_string(step.number) + ", ";
        switch (step.kind) {
        case Kind::Build:
            // Goes to the next step past the counter below, so the build row is not counted in
            // done.
            continue; // where the history began; the replay goes on from the net as it is
        case Kind::Firing:
            // This has to come before IsOpen, which is then asked only about a transition the net
            // has. The message adds 1 in 64 bits, because a trace built by a caller may hold the
            // largest int.
            if (step.transition < 0 || step.transition >= net.PerCount) {
                result.why = at + "переход " + std::to_string(std::int64_t(step.transition) + 1) +
                             ": в сети нет такого перехода";
                return result;
            }
            if (!net.IsOpen(step.transition)) {
                result.why = at + "переход " + std::to_string(step.transition + 1) + ": " +
                             explainTransition(net, step.transition);
                return result;
            }
            actions.fire(step.transition);
            break;
        case Kind::Jump:
            // An empty marking, as left by a row without counts, is refused here too unless the
            // net has no places.
            if (step.tokens.size() != std::size_t(net.PosCount)) {
                result.why =
                    at + "разметка на " +
                    platform::counted(step.tokens.size(), "позицию", "позиции", "позиций") +
                    ", а в сети " +
                    platform::counted(std::uint64_t(net.PosCount), "позиция", "позиции", "позиций");
                return result;
            }
            actions.jump(step.tokens);
            break;
        case Kind::Reset:
            actions.reset();
            break;
        }
        ++result.done;
    }
    result.finished = true;
    return result;
}

} // namespace petri
