/*
 * Explains in words why a transition is closed and finds open transitions that compete for tokens
 * or close one another. Each input entry of a transition is checked against its place's count; the
 * entries that fail become Block records, which are then put into sentences. Competition is found
 * by comparing the input rows of open transitions in pairs, and the effect of a firing by
 * comparing open flags before and after it. Places and transitions count from 0 in the records and
 * from 1 in the texts.
 */
#include "petri/core/WhyClosed.h"

#include "platform/core/Text.h"
#include "platform/core/Wrap32.h"

#include <cassert>
#include <climits>

namespace petri {

namespace {

std::string tokensIn(int place, std::int32_t tokens)
{
    return "в P" + std::to_string(place + 1) + " " +
           platform::countedSigned(tokens, "фишка", "фишки", "фишек");
}

} // namespace

// An entry of 0 sets no condition. With b = 3 a place needs at least 3 tokens. With b = -3 the
// counts from -3 to 2 pass, 3 gives InhibitorReached and -4 gives BelowInhibitorFloor. The rule
// must stay the same as that of IsOpen, or replayTrace would refuse a step and explain it as
// "Открыт".
std::vector<Block> blocksOf(const DmManager& net, int t)
{
    assert(t >= 0 && t < net.PerCount);
    std::vector<Block> blocks;
    const std::int32_t* in = net.InRows[std::size_t(t)];
    for (int p = 0; p < net.PosCount; ++p) {
        const std::int32_t b = in[p];
        const std::int32_t tokens = net.Poses[std::size_t(p)].Tokens;
        if (b > 0 && tokens < b) {
            blocks.push_back({BlockKind::TooFewTokens, p, tokens, b});
        } else if (b < 0) {
            // The threshold -b of the lowest entry wraps back to the entry
            // itself, and every count is at least that.
            if (tokens >= platform::wrapNeg(b))
                blocks.push_back(
                    {b == INT32_MIN ? BlockKind::InhibitorNeverHolds : BlockKind::InhibitorReached,
                     p, tokens, b});
            else if (tokens < b)
                blocks.push_back({BlockKind::BelowInhibitorFloor, p, tokens, b});
        }
    }
    return blocks;
}

// The entry is widened to 64 bits before its sign is turned, since the lowest 32-bit value has no
// positive counterpart in 32 bits.
std::string reasonText(const Block& block)
{
    const std::string where = tokensIn(block.place, block.tokens);
    switch (block.kind) {
    case BlockKind::TooFewTokens:
        return "Закрыт: " + where + ", нужно " + std::to_string(block.entry);
    case BlockKind::InhibitorReached:
        return "Закрыт ингибиторной дугой: " + where + ", допускается меньше " +
               std::to_string(-std::int64_t(block.entry));
    case BlockKind::BelowInhibitorFloor:
        // Only a count that fell below zero gets here: the arc holds from b
        // up to (not including) -b.
        return "Закрыт ингибиторной дугой: " + where + ", допускается не меньше " +
               std::to_string(block.entry) + " и меньше " +
               std::to_string(-std::int64_t(block.entry));
    case BlockKind::InhibitorNeverHolds:
        return "Закрыт ингибиторной дугой: " + where + ", а дуга с весом " +
               std::to_string(block.entry) + " не допускает ни одного числа фишек";
    }
    return {};
}

std::string explainTransition(const DmManager& net, int t, std::string_view separator)
{
    const std::vector<Block> blocks = blocksOf(net, t);
    if (blocks.empty())
        return "Открыт";
    std::string text;
    for (const Block& block : blocks) {
        if (!text.empty())
            text += separator;
        text += reasonText(block);
    }
    return text;
}

// Pairs are taken in rising order, so first is below second and no pair comes twice for one place.
// A pair that competes for several places gives one record for each.
std::vector<Conflict> conflictsIn(const DmManager& net)
{
    std::vector<int> open;
    for (int t = 0; t < net.PerCount; ++t)
        if (net.IsOpen(t))
            open.push_back(t);
    std::vector<Conflict> conflicts;
    for (std::size_t i = 0; i < open.size(); ++i) {
        const std::int32_t* a = net.InRows[std::size_t(open[i])];
        for (std::size_t j = i + 1; j < open.size(); ++j) {
            const std::int32_t* b = net.InRows[std::size_t(open[j])];
            for (int p = 0; p < net.PosCount; ++p) {
                // Only positive entries ask for tokens; a zero or inhibitor entry on either side
                // is no competition.
                if (a[p] <= 0 || b[p] <= 0)
                    continue;
                // One token with needs of 1 and 1 is a conflict, as 1 < 2; two tokens are enough
                // for both.
                const std::int32_t tokens = net.Poses[std::size_t(p)].Tokens;
                // Both are open, so each need fits alone; in 64 bits the sum cannot wrap.
                if (std::int64_t(tokens) < std::int64_t(a[p]) + b[p])
                    conflicts.push_back({open[i], open[j], p, tokens, a[p], b[p]});
            }
        }
    }
    return conflicts;
}

std::string conflictText(const Conflict& conflict)
{
    return "Конфликт переходов " + std::to_string(conflict.first + 1) + " и " +
           std::to_string(conflict.second + 1) + ": " + tokensIn(conflict.place, conflict.tokens) +
           ", а им нужно " + std::to_string(conflict.firstNeeds) + " и " +
           std::to_string(conflict.secondNeeds);
}

std::vector<char> openFlags(const DmManager& net)
{
    std::vector<char> open(std::size_t(net.PerCount));
    for (int t = 0; t < net.PerCount; ++t)
        open[std::size_t(t)] = net.IsOpen(t);
    return open;
}

// Leaves out t itself, even if its own firing closed it. Flags shorter than the net limit the
// comparison, so empty flags give an empty list.
std::vector<int> closedSince(const std::vector<char>& openBefore, const DmManager& after, int t)
{
    std::vector<int> closed;
    for (int u = 0; u < after.PerCount && std::size_t(u) < openBefore.size(); ++u)
        if (u != t && openBefore[std::size_t(u)] && !after.IsOpen(u))
            closed.push_back(u);
    return closed;
}

// Fires t on a copy with no view set, so the flags before and after come from two separate nets
// and the caller's marking stays put.
std::vector<int> disabledBy(const DmManager& net, int t)
{
    const std::vector<char> before = openFlags(net);
    DmManager after(net);
    after.setView(nullptr);
    after.RunPer(t);
    return closedSince(before, after, t);
}

} // namespace petri
