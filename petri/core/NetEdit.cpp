/*
 * Turns one requested change of a net into a fresh NetEditResult, leaving the caller's net as it
 * was. Requests are checked first and refused through unchanged(); accepted ones work on a copy of
 * the two weight tables and the marking and mostly end in changed(). The small steps build on the
 * exact ones: addArc and changeArcWeight read the present weight and hand the new one to
 * setArcWeight, and changeTokens does the same through setTokens. Removal builds its own result,
 * since it alone shifts numbers. The edits keep no state between calls; editedText is where the
 * size limit of the description is applied.
 */
#include "petri/core/NetEdit.h"

#include "petri/core/DescriptionWriter.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace petri {

namespace {

// Input weights, output weights and inhibitor thresholds share this ceiling, because a table cell
// is a signed 32-bit number.
constexpr std::int64_t MostWeight = INT32_MAX;

// The tables lie row by row, one row per transition and as wide as the net's place count. With 3
// places, place 1 of transition 2 is cell 2 * 3 + 1 = 7. The index holds only for tables of the
// width of the net passed in, and nothing checks the range here.
std::size_t entry(const NetDescription& net, int place, int transition)
{
    return std::size_t(transition) * std::size_t(net.PosCount) + std::size_t(place);
}

// "из P1 в переход 2", "из перехода 1 в P2".
std::string arcEnds(const ArcRef& arc)
{
    // Only an output arc starts at a transition. Its wording needs another case of the Russian
    // noun, so transitionName, which gives the form used after "в", does not serve here.
    if (arc.kind == ArcKind::Output)
        return "из перехода " + std::to_string(arc.transition + 1) + " в " + placeName(arc.place);
    return "из " + placeName(arc.place) + " в " + transitionName(arc.transition);
}

// The result of a refusal: the net as given, done left false, and maps in which each node comes
// from itself, such as 0, 1, 2 for three places. A caller can thus read the maps without looking
// at done first.
NetEditResult unchanged(const NetDescription& net, std::string said)
{
    NetEditResult result;
    result.net = net;
    result.placeFrom.resize(std::size_t(net.PosCount));
    std::iota(result.placeFrom.begin(), result.placeFrom.end(), 0);
    result.transitionFrom.resize(std::size_t(net.PerCount));
    std::iota(result.transitionFrom.begin(), result.transitionFrom.end(), 0);
    result.said = std::move(said);
    return result;
}

// Takes the net after the edit, so the identity maps have its new sizes. An edit that adds a node
// must then overwrite the last map entry with -1, as addPlace and addTransition do.
NetEditResult changed(NetDescription net, std::string said)
{
    NetEditResult result = unchanged(net, std::move(said));
    result.done = true;
    return result;
}

// Checks that both ends exist, not that the arc does: a valid pair may still have weight 0. It has
// to come before any use of entry() with a caller's arc.
bool validArc(const NetDescription& net, const ArcRef& arc)
{
    return arc.place >= 0 && arc.place < net.PosCount && arc.transition >= 0 &&
           arc.transition < net.PerCount;
}

// "P1, P3" or "переходы 2, 4": the numbers of a sorted list.
std::string listed(const std::vector<int>& items, bool places)
{
    std::string text;
    // Place names carry their own "P", while transitions are bare numbers and need the noun once
    // in front, singular or plural.
    if (!places)
        text = items.size() == 1 ? "переход " : "переходы ";
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0)
            text += ", ";
        text += places ? placeName(items[k]) : std::to_string(items[k] + 1);
    }
    return text;
}

// "a", "a и b", "a, b и c".
std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0)
            text += k + 1 == parts.size() ? " и " : ", ";
        text += parts[k];
    }
    return text;
}

// Runs of nodes whose number went down: "P3–P5 → P2–P4", "переход 4 → 3".
std::string renumbered(const std::vector<int>& from, bool places)
{
    std::vector<std::string> runs;
    std::size_t moved = 0;
    const auto name = [places](int n) { return places ? placeName(n) : std::to_string(n + 1); };
    for (std::size_t k = 0; k < from.size();) {
        // Nodes before the first gap keep their number and are left out of the text.
        if (from[k] == int(k)) {
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        // A run goes on while old numbers are consecutive; a second gap shifts the later nodes by
        // a different amount, so it starts a new run.
        while (end < from.size() && from[end] == from[end - 1] + 1)
            ++end;
        const int first = int(k), last = int(end) - 1;
        runs.push_back(first == last ? name(from[k]) + " → " + name(first)
                                     : name(from[k]) + "–" + name(from[end - 1]) + " → " +
                                           name(first) + "–" + name(last));
        // Counts nodes, not runs, because the noun's number depends on how many transitions moved:
        // one run of three still needs the plural.
        moved += end - k;
        k = end;
    }
    if (runs.empty())
        return {};
    std::string text = places ? "" : (moved == 1 ? "переход " : "переходы ");
    for (std::size_t k = 0; k < runs.size(); ++k)
        text += (k > 0 ? ", " : "") + runs[k];
    return text;
}

} // namespace

std::string placeName(int place)
{
    std::string name("P");
    name += std::to_string(place + 1);
    return name;
}

std::string transitionName(int transition)
{
    std::string name("переход ");
    name += std::to_string(transition + 1);
    return name;
}

std::string arcName(const ArcRef& arc)
{
    return (arc.kind == ArcKind::Inhibitor ? "ингибиторная дуга " : "дуга ") + arcEnds(arc);
}

// An input and an inhibitor arc share one InArcs cell and are told apart by its sign, so each pair
// yields at most one of them. The output arc has a table of its own, so a pair can yield two arcs
// in all.
std::vector<ArcRef> arcsOf(const NetDescription& net)
{
    std::vector<ArcRef> arcs;
    for (int t = 0; t < net.PerCount; ++t)
        for (int p = 0; p < net.PosCount; ++p) {
            const std::int32_t in = net.InArcs[entry(net, p, t)];
            if (in > 0)
                arcs.push_back({ArcKind::Input, p, t});
            else if (in < 0)
                arcs.push_back({ArcKind::Inhibitor, p, t});
            if (net.OutArcs[entry(net, p, t)] > 0)
                arcs.push_back({ArcKind::Output, p, t});
        }
    return arcs;
}

std::int64_t arcWeight(const NetDescription& net, const ArcRef& arc)
{
    // An arc out of range reads as weight 0, the same as one that is absent, so callers need no
    // check of their own before asking.
    if (!validArc(net, arc))
        return 0;
    const std::int32_t in = net.InArcs[entry(net, arc.place, arc.transition)];
    switch (arc.kind) {
    case ArcKind::Input:
        return in > 0 ? in : 0;
    case ArcKind::Inhibitor:
        // Thresholds are stored negated: a cell of -3 is a threshold of 3. Widening before the
        // negation matters, since the negative of the lowest 32-bit value does not fit in 32 bits.
        return in < 0 ? -std::int64_t(in) : 0;
    case ArcKind::Output:
        return std::max(0, net.OutArcs[entry(net, arc.place, arc.transition)]);
    }
    return 0;
}

NetEditResult addPlace(const NetDescription& net)
{
    if (net.PosCount >= CountLimit)
        return unchanged(net, "Позиций уже " + std::to_string(CountLimit) +
                                  ": больше описание не допускает");
    NetDescription edited;
    const int P = net.PosCount, T = net.PerCount;
    edited.PosCount = P + 1;
    edited.PerCount = T;
    // One more place widens each row, so the tables are rebuilt cell by cell and not extended at
    // the end. Going from 2 places to 3, place 0 of transition 1 moves from cell 2 to cell 3. The
    // new column stays 0, meaning no arcs.
    edited.InArcs.assign(std::size_t(T) * std::size_t(P + 1), 0);
    edited.OutArcs.assign(edited.InArcs.size(), 0);
    for (int t = 0; t < T; ++t)
        for (int p = 0; p < P; ++p) {
            edited.InArcs[entry(edited, p, t)] = net.InArcs[entry(net, p, t)];
            edited.OutArcs[entry(edited, p, t)] = net.OutArcs[entry(net, p, t)];
        }
    edited.Marks = net.Marks;
    edited.Marks.push_back(0);
    NetEditResult result = changed(edited, "Добавлена позиция " + placeName(P));
    // The identity map made by changed() claims the last place came from itself; -1 marks it as
    // new.
    result.placeFrom.back() = -1;
    return result;
}

NetEditResult addTransition(const NetDescription& net)
{
    if (net.PerCount >= CountLimit)
        return unchanged(net, "Переходов уже " + std::to_string(CountLimit) +
                                  ": больше описание не допускает");
    NetDescription edited = net;
    edited.PerCount = net.PerCount + 1;
    // A new transition is a whole row at the end of each table, so appending one zero per place is
    // enough and no existing cell moves.
    edited.InArcs.resize(edited.InArcs.size() + std::size_t(net.PosCount), 0);
    edited.OutArcs.resize(edited.OutArcs.size() + std::size_t(net.PosCount), 0);
    NetEditResult result = changed(edited, "Добавлен " + transitionName(net.PerCount));
    result.transitionFrom.back() = -1;
    return result;
}

// Works in old numbers until the end: marks the nodes that go, clears the named arcs in a copy,
// then copies the surviving cells into a smaller net. Numbers out of range are ignored, and flags
// make a node named twice count once.
NetEditResult removeParts(const NetDescription& net, const std::vector<int>& places,
                          const std::vector<int>& transitions, const std::vector<ArcRef>& arcs)
{
    std::vector<char> placeGoes(std::size_t(net.PosCount), 0);
    std::vector<char> transitionGoes(std::size_t(net.PerCount), 0);
    for (const int p : places)
        if (p >= 0 && p < net.PosCount)
            placeGoes[std::size_t(p)] = 1;
    for (const int t : transitions)
        if (t >= 0 && t < net.PerCount)
            transitionGoes[std::size_t(t)] = 1;

    NetDescription kept = net;
    std::int64_t arcsGone = 0;
    for (const ArcRef& arc : arcs) {
        // Looking up the weight in `kept` and not in `net` makes a repeated arc count once: its
        // cell is already 0 the second time.
        if (!validArc(net, arc) || arcWeight(kept, arc) == 0)
            continue;
        if (placeGoes[std::size_t(arc.place)] || transitionGoes[std::size_t(arc.transition)])
            continue; // counted with its node below
        const std::size_t at = entry(net, arc.place, arc.transition);
        (arc.kind == ArcKind::Output ? kept.OutArcs : kept.InArcs)[at] = 0;
        ++arcsGone;
    }
    // The named arcs are cleared by now, so this adds just those that fall with a node. An arc
    // whose both ends go is still counted once.
    for (const ArcRef& arc : arcsOf(kept))
        arcsGone +=
            placeGoes[std::size_t(arc.place)] || transitionGoes[std::size_t(arc.transition)];

    // These maps list the surviving old numbers in order: removing place 1 of four gives 0, 2, 3.
    // They drive the copying below and also tell the caller where each node came from.
    NetEditResult result;
    for (int p = 0; p < net.PosCount; ++p)
        if (!placeGoes[std::size_t(p)])
            result.placeFrom.push_back(p);
    for (int t = 0; t < net.PerCount; ++t)
        if (!transitionGoes[std::size_t(t)])
            result.transitionFrom.push_back(t);
    NetDescription& edited = result.net;
    edited.PosCount = int(result.placeFrom.size());
    edited.PerCount = int(result.transitionFrom.size());
    // Transitions outside and places inside gives the cell order that entry() expects of the new
    // net. The cells are read with the old net's width, which `kept` still has.
    for (const int t : result.transitionFrom)
        for (const int p : result.placeFrom) {
            edited.InArcs.push_back(kept.InArcs[entry(net, p, t)]);
            edited.OutArcs.push_back(kept.OutArcs[entry(net, p, t)]);
        }
    // A marking shorter than the place count reads as 0 for the places it lacks.
    for (const int p : result.placeFrom)
        edited.Marks.push_back(p < int(net.Marks.size()) ? net.Marks[std::size_t(p)] : 0);

    std::vector<int> placesGone, transitionsGone;
    for (int p = 0; p < net.PosCount; ++p)
        if (placeGoes[std::size_t(p)])
            placesGone.push_back(p);
    for (int t = 0; t < net.PerCount; ++t)
        if (transitionGoes[std::size_t(t)])
            transitionsGone.push_back(t);
    std::vector<std::string> parts;
    if (!placesGone.empty())
        parts.push_back(listed(placesGone, true));
    if (!transitionsGone.empty())
        parts.push_back(listed(transitionsGone, false));
    if (arcsGone > 0)
        parts.push_back(platform::counted(std::uint64_t(arcsGone), "дуга", "дуги", "дуг"));
    // Also reached when something was named but none of it exists, such as numbers out of range or
    // arcs of weight 0. The partly built result is dropped for an unchanged one.
    if (parts.empty()) {
        NetEditResult none = unchanged(net, "Удалять нечего: ничего не выбрано");
        return none;
    }
    result.said = "Удалено: " + joined(parts);
    std::vector<std::string> moves;
    if (std::string run = renumbered(result.placeFrom, true); !run.empty())
        moves.push_back(run);
    if (std::string run = renumbered(result.transitionFrom, false); !run.empty())
        moves.push_back(run);
    if (!moves.empty()) {
        result.said += ". Номера сдвинулись: ";
        for (std::size_t k = 0; k < moves.size(); ++k)
            result.said += (k > 0 ? "; " : "") + moves[k];
    }
    result.done = true;
    return result;
}

NetEditResult setArcWeight(const NetDescription& net, const ArcRef& arc, std::int64_t weight)
{
    if (!validArc(net, arc))
        return unchanged(net, "Такой дуги в сети нет");
    const std::size_t at = entry(net, arc.place, arc.transition);
    const std::int32_t in = net.InArcs[at];
    // Input and inhibitor arcs would overwrite each other in their shared cell, so making one over
    // the other is refused. A weight of 0 or less passes on to the check for a missing arc below.
    if (arc.kind == ArcKind::Inhibitor && in > 0 && weight > 0)
        return unchanged(net, "Из " + placeName(arc.place) + " в " +
                                  transitionName(arc.transition) +
                                  " уже идёт обычная дуга: ингибиторной между ними в описании "
                                  "нет места");
    if (arc.kind == ArcKind::Input && in < 0 && weight > 0)
        return unchanged(net, "Из " + placeName(arc.place) + " в " +
                                  transitionName(arc.transition) +
                                  " уже идёт ингибиторная дуга: обычной между ними в описании "
                                  "нет места");
    if (weight > MostWeight)
        return unchanged(net, std::string(arc.kind == ArcKind::Inhibitor ? "Порог" : "Вес") +
                                  " дуги не может быть больше " + std::to_string(MostWeight));
    const std::int64_t before = arcWeight(net, arc);
    // Protects the other kind of arc in the shared cell. Asked to remove an inhibitor arc where
    // the cell is 5, arcWeight gives 0 and the edit stops here; going on would write 0 and delete
    // the input arc.
    if (weight <= 0 && before == 0)
        return unchanged(net, "Такой дуги в сети нет");
    NetDescription edited = net;
    auto& cell = (arc.kind == ArcKind::Output ? edited.OutArcs : edited.InArcs)[at];
    // Negative weights mean removal just as 0 does, so they are raised to 0 before the sign is
    // applied; otherwise a negative input weight would be stored as an inhibitor arc.
    const std::int64_t value = std::max<std::int64_t>(0, weight);
    cell = static_cast<std::int32_t>(arc.kind == ArcKind::Inhibitor ? -value : value);
    const bool inhibitor = arc.kind == ArcKind::Inhibitor;
    if (weight <= 0)
        return changed(edited,
                       std::string(inhibitor ? "Удалена ингибиторная дуга " : "Удалена дуга ") +
                           arcEnds(arc));
    // The messages are chosen in order: removed, added, already so, changed. Each case relies on
    // the earlier ones having returned.
    if (before == 0)
        return changed(edited,
                       std::string(inhibitor ? "Добавлена ингибиторная дуга " : "Добавлена дуга ") +
                           arcEnds(arc) + (inhibitor ? ", порог " : ", вес ") +
                           std::to_string(weight));
    if (before == weight)
        return unchanged(net, std::string(inhibitor ? "Порог" : "Вес") + " дуги " + arcEnds(arc) +
                                  " уже " + std::to_string(weight));
    return changed(edited, std::string(inhibitor ? "Порог ингибиторной дуги " : "Вес дуги ") +
                               arcEnds(arc) + " теперь " + std::to_string(weight));
}

NetEditResult addArc(const NetDescription& net, const ArcRef& arc)
{
    if (!validArc(net, arc))
        return unchanged(net, "Такой дуги в сети нет");
    // This is the weight of the asked kind only. If the pair holds the other kind it is 0, the
    // request becomes weight 1, and setArcWeight refuses it with its explanation.
    const std::int64_t before = arcWeight(net, arc);
    if (before >= MostWeight)
        return unchanged(net, std::string(arc.kind == ArcKind::Inhibitor ? "Порог" : "Вес") +
                                  " дуги " + arcEnds(arc) +
                                  " уже наибольший: " + std::to_string(before));
    return setArcWeight(net, arc, before + 1);
}

// Changes only an arc that exists; making one is left to addArc. A step down to 0 or below removes
// the arc: weight 2 changed by -3 asks setArcWeight for -1, which deletes it.
NetEditResult changeArcWeight(const NetDescription& net, const ArcRef& arc, int by)
{
    const std::int64_t before = arcWeight(net, arc);
    if (before == 0)
        return unchanged(net, "Такой дуги в сети нет");
    // The sum is taken in 64 bits, so it cannot wrap before it is compared.
    if (before + by > MostWeight)
        return unchanged(net, std::string(arc.kind == ArcKind::Inhibitor ? "Порог" : "Вес") +
                                  " дуги " + arcEnds(arc) +
                                  " уже наибольший: " + std::to_string(before));
    return setArcWeight(net, arc, before + by);
}

NetEditResult setTokens(const NetDescription& net, int place, std::int64_t tokens)
{
    if (place < 0 || place >= net.PosCount)
        return unchanged(net, "Такой позиции в сети нет");
    if (tokens < 0)
        return unchanged(net, "Фишек в позиции не может быть меньше нуля");
    if (tokens > INT32_MAX)
        return unchanged(net, "Фишек в позиции не может быть больше " + std::to_string(INT32_MAX));
    NetDescription edited = net;
    // Pads a marking that is shorter than the place count, so that the write below has a cell to
    // land in.
    edited.Marks.resize(std::size_t(net.PosCount), 0);
    const std::int64_t before = edited.Marks[std::size_t(place)];
    const std::string now = platform::counted(std::uint64_t(tokens), "фишка", "фишки", "фишек");
    if (before == tokens)
        return unchanged(net, "В " + placeName(place) + " и так " + now);
    edited.Marks[std::size_t(place)] = static_cast<std::int32_t>(tokens);
    return changed(edited, "В " + placeName(place) + " теперь " + now);
}

// Works from the present count, which may be negative. A step that would end below 0 is refused
// whole, not cut to 0: 2 tokens changed by -5 stay 2.
NetEditResult changeTokens(const NetDescription& net, int place, int by)
{
    if (place < 0 || place >= net.PosCount)
        return unchanged(net, "Такой позиции в сети нет");
    const std::int64_t before =
        std::size_t(place) < net.Marks.size() ? net.Marks[std::size_t(place)] : 0;
    const std::int64_t after = before + by;
    if (after < 0 && by < 0)
        return unchanged(net, "В " + placeName(place) + " нет фишек");
    // Here `by` is not negative, so -3 changed by +1 gives -2 and is stored directly, because
    // setTokens refuses counts below 0. The value fits in 32 bits, lying between the old count and
    // -1. With +5 the result is 2 and takes the ordinary way below.
    if (after < 0) {
        // A description may give a count below zero; "+" moves it up as anywhere.
        NetDescription edited = net;
        edited.Marks.resize(std::size_t(net.PosCount), 0);
        edited.Marks[std::size_t(place)] = static_cast<std::int32_t>(after);
        return changed(edited, "В " + placeName(place) + " теперь " +
                                   platform::countedSigned(after, "фишка", "фишки", "фишек"));
    }
    return setTokens(net, place, after);
}

EditedText editedText(const NetDescription& net, bool lf)
{
    EditedText result;
    const std::string text = writeFittingDescription(net, {}, DescriptionLimit);
    if (lf) {
        result.text.reserve(text.size());
        // Drops a CR only when an LF follows it; a lone CR is kept.
        for (std::size_t k = 0; k < text.size(); ++k)
            if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n'))
                result.text += text[k];
    } else {
        result.text = text;
    }
    // The size is measured after the line breaks are converted, so a text can fit with LF though
    // it would not with CR LF. On a refusal the text is still filled in, so callers must ask ok()
    // before using it.
    if (result.text.size() > DescriptionLimit)
        result.refusal = "Правка не сделана: описание заняло бы " +
                         platform::counted(result.text.size(), "байт", "байта", "байт") +
                         ", а допустимо не больше " + std::to_string(DescriptionLimit);
    return result;
}

// Reports the size as given, without comparing it to the limit, so a text that is too long shows a
// first number larger than the second.
std::string budgetText(std::size_t bytes)
{
    return std::to_string(bytes) + " из " +
           platform::counted(DescriptionLimit, "байт", "байта", "байт");
}

} // namespace petri
