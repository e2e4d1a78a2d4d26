/*
 * Puts the reasons why transitions are closed onto a scene and into status texts. Markings on the
 * scene are worked out afresh from the net at each call: first the warning arcs, then, if asked
 * for, descriptions and alert frames. The status functions only read the net and count transitions
 * from 1 in what they show.
 */
#include "petri/scheme/WhyClosedMarks.h"

#include "petri/core/WhyClosed.h"
#include "platform/core/Text.h"

#include <vector>

namespace petri {

namespace {

std::string transitionName(int t)
{
    std::string name("Переход ");
    name += std::to_string(t + 1);
    return name;
}

} // namespace

void markWhyClosed(layout::Scene& scene, const NetScheme& scheme, const DmManager& net, int watched,
                   bool explain)
{
    const int places = net.PosCount, transitions = net.PerCount;
    if (scene.nodes.size() != std::size_t(places) + std::size_t(transitions))
        return; // a drawing of another net
    std::vector<char> blocking(std::size_t(places), 0);
    if (watched >= 0 && watched < transitions)
        for (const Block& block : blocksOf(net, watched))
            blocking[std::size_t(block.place)] = 1;
    // With 3 places, transition 1 is node 4, and an arc from node 2 to node 4 warns when place 2
    // blocks. At -1 no edge matches. Each edge is assigned, so warnings from an earlier call go
    // out.
    const int watchedNode = watched >= 0 ? scheme.transitionNode(watched) : -1;
    for (layout::SceneEdge& edge : scene.edges) {
        // Input arcs run from a place to a transition.
        edge.warning =
            edge.to == watchedNode && edge.from < places && blocking[std::size_t(edge.from)] != 0;
    }
    // Descriptions and alert frames stay as the scene brought them.
    if (!explain)
        return;

    std::vector<std::string> descriptions(static_cast<std::size_t>(transitions));
    for (int t = 0; t < transitions; ++t)
        descriptions[std::size_t(t)] = explainTransition(net, t);
    std::vector<char> contended(std::size_t(transitions), 0);
    // Both transitions of a pair get the text, so one in several conflicts collects a line for
    // each.
    for (const Conflict& conflict : conflictsIn(net)) {
        const std::string text = conflictText(conflict);
        for (const int t : {conflict.first, conflict.second}) {
            contended[std::size_t(t)] = 1;
            descriptions[std::size_t(t)] += "\n" + text;
        }
    }
    for (int t = 0; t < transitions; ++t) {
        layout::SceneNode& node = scene.nodes[std::size_t(scheme.transitionNode(t))];
        node.description = std::move(descriptions[std::size_t(t)]);
        node.style.alert = contended[std::size_t(t)] != 0;
    }
}

std::string transitionStatus(const DmManager& net, int t)
{
    std::string text = transitionName(t) + " — " + explainTransition(net, t);
    for (const Conflict& conflict : conflictsIn(net))
        if (conflict.first == t || conflict.second == t)
            text += "; " + conflictText(conflict);
    return text;
}

// A net without transitions counts as a dead end too.
bool isDeadEnd(const DmManager& net)
{
    for (int t = 0; t < net.PerCount; ++t)
        if (net.IsOpen(t))
            return false;
    return true;
}

// Does not check that the net is a dead end; the caller does. With 7 transitions and most = 5,
// five lines are followed by a count of 2.
std::string deadEndStatus(const DmManager& net, std::size_t most)
{
    std::string text = "Открытых переходов больше нет.";
    const std::size_t all = std::size_t(net.PerCount);
    for (std::size_t t = 0; t < all && t < most; ++t)
        text += "\n" + transitionName(int(t)) + " — " + explainTransition(net, int(t));
    if (all > most)
        text += "\nи ещё " + platform::counted(all - most, "переход", "перехода", "переходов") +
                ": выберите переход мышью или стрелками, чтобы узнать, что его закрыло";
    return text;
}

} // namespace petri
