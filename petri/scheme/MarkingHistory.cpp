/*
 * Keeps a bounded record of a net's marking and turns it into CSV text. start() empties the record
 * and stores the current marking as step 0; record() then compares the net with the last kept step
 * and ignores it, appends it or starts again. Both append through add(), which numbers the steps
 * and drops the oldest beyond Capacity, so the first row of csv() may carry a number above 0.
 */
#include "petri/scheme/MarkingHistory.h"

namespace petri {

namespace {

std::int64_t firingTotal(const DmManager& net)
{
    // Each count wraps at 32 bits on its own; a wrapped count is read as the
    // unsigned number of firings it stands for.
    std::int64_t total = 0;
    for (const std::int32_t count : net.RunCounts)
        total += std::int64_t(std::uint32_t(count));
    return total;
}

bool sameTokens(const DmManager& net, const std::vector<std::int32_t>& tokens)
{
    if (net.Poses.size() != tokens.size())
        return false;
    for (std::size_t p = 0; p < tokens.size(); ++p)
        if (net.Poses[p].Tokens != tokens[p])
            return false;
    return true;
}

} // namespace

void MarkingHistory::start(const DmManager* net)
{
    m_steps.clear();
    m_nextNumber = 0;
    m_sampled = false;
    m_places = net ? net->PosCount : 0;
    m_startTokens.clear();
    if (net) {
        add(*net, firingTotal(*net));
        // Copied, because step 0 itself leaves m_steps once more than Capacity steps have been
        // added.
        m_startTokens = m_steps.back().tokens;
    }
}

bool MarkingHistory::record(const DmManager& net, bool sampled)
{
    if (net.PosCount != m_places) {
        start(&net);
        return true;
    }
    const std::int64_t firings = firingTotal(net);
    // An empty history counts as moved, so back() is not called on an empty deque here or in the
    // next test.
    const bool moved = m_steps.empty() || firings != m_steps.back().firings;
    if (!moved && sameTokens(net, m_steps.back().tokens))
        return false;
    // A total falling from 7 to 0 restarts. A total staying at 0 restarts only if the starting
    // marking came back; another marking is added as a step.
    if (firings == 0 && (moved || sameTokens(net, m_startTokens))) {
        start(&net); // reset: counts back to 0
        return true;
    }
    if (moved)
        m_sampled = m_sampled || sampled;
    add(net, firings);
    return true;
}

void MarkingHistory::add(const DmManager& net, std::int64_t firings)
{
    Step step;
    step.number = m_nextNumber++;
    step.firings = firings;
    step.tokens.reserve(net.Poses.size());
    for (const DmPos& pos : net.Poses)
        step.tokens.push_back(pos.Tokens);
    m_steps.push_back(std::move(step));
    while (m_steps.size() > Capacity)
        m_steps.pop_front();
}

std::string MarkingHistory::csv() const
{
    std::string text = "шаг,срабатываний";
    for (int p = 0; p < m_places; ++p)
        text += std::string(",P").append(std::to_string(p + 1));
    text += '\n';
    for (const Step& step : m_steps) {
        text += std::to_string(step.number) + ',' + std::to_string(step.firings);
        for (const std::int32_t tokens : step.tokens)
            text += ',' + std::to_string(tokens);
        text += '\n';
    }
    return text;
}

} // namespace petri
