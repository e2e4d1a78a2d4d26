/*
 * Converts dense matrices, one row per transition, into the sparse arc list the analyses walk, and
 * answers single-entry lookups from it. Both factories build the net in fromMatrices and then add
 * only the initial marking. Arcs are appended by transition and then by place, so firstArc can
 * delimit each transition's slice and findArc can bisect it; anything else that fills arcs must
 * keep that order.
 */
#include "petri/core/AnalysisNet.h"

#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace petri {

namespace {

AnalysisNet fromMatrices(std::int32_t P, std::int32_t T, const std::vector<std::int32_t>& in,
                         const std::vector<std::int32_t>& out)
{
    AnalysisNet net;
    net.places = std::max(P, 0);
    net.transitions = std::max(T, 0);
    net.firstArc.reserve(std::size_t(net.transitions) + 1);
    for (std::int32_t t = 0; t < net.transitions; ++t) {
        net.firstArc.push_back(std::uint32_t(net.arcs.size()));
        for (std::int32_t p = 0; p < net.places; ++p) {
            // Row-major by transition: with 3 places, transition 1 and place 2 sit at 1 * 3 + 2 =
            // 5. The index is unchecked, so both matrices need transitions * places entries.
            const std::size_t at = std::size_t(t) * std::size_t(net.places) + std::size_t(p);
            const std::int32_t b = in[at], c = out[at];
            // A negative output counts as none, so such an entry alone makes no arc.
            if (b == 0 && c <= 0)
                continue;
            net.arcs.push_back({p, b > 0 ? b : 0, b < 0 ? b : 0, c > 0 ? c : 0});
        }
    }
    // The closing entry lets arcsOf read firstArc[t + 1] for the last transition too.
    net.firstArc.push_back(std::uint32_t(net.arcs.size()));
    for (std::int32_t p = 1; p <= net.places; ++p)
        net.placeNames.push_back("P" + std::to_string(p));
    for (std::int32_t t = 1; t <= net.transitions; ++t)
        net.transitionNames.push_back(std::to_string(t));
    return net;
}

const AnalysisNet::Arc* findArc(const AnalysisNet& net, int t, int p)
{
    const std::span<const AnalysisNet::Arc> arcs = net.arcsOf(std::size_t(t));
    const auto at =
        std::lower_bound(arcs.begin(), arcs.end(), p,
                         [](const AnalysisNet::Arc& a, int place) { return a.place < place; });
    return at != arcs.end() && at->place == p ? &*at : nullptr;
}

} // namespace

AnalysisNet AnalysisNet::fromModel(const DmManager& model)
{
    AnalysisNet net = fromMatrices(model.PosCount, model.PerCount, model.InArcs, model.OutArcs);
    for (const DmPos& pos : model.Poses)
        net.marks.push_back(pos.Tokens);
    return net;
}

AnalysisNet AnalysisNet::fromDescription(const NetDescription& description)
{
    AnalysisNet net = fromMatrices(description.PosCount, description.PerCount, description.InArcs,
                                   description.OutArcs);
    net.marks = description.Marks;
    return net;
}

std::int32_t AnalysisNet::inArc(int t, int p) const
{
    const Arc* arc = findArc(*this, t, p);
    // An ordinary weight wins over an inhibitor entry if an arc carries both.
    return arc == nullptr ? 0 : arc->in != 0 ? arc->in : arc->inhibitor;
}

std::int32_t AnalysisNet::outArc(int t, int p) const
{
    const Arc* arc = findArc(*this, t, p);
    return arc == nullptr ? 0 : arc->out;
}

bool AnalysisNet::hasInhibitors() const
{
    return std::any_of(arcs.begin(), arcs.end(), [](const Arc& a) { return a.inhibitor != 0; });
}

std::string markingText(const std::vector<std::int32_t>& marks,
                        const std::vector<std::string>& names, bool named)
{
    if (!named)
        return platform::markingText(marks);
    std::string s;
    for (std::size_t p = 0; p < marks.size(); ++p) {
        if (marks[p] == 0)
            continue;
        // A place beyond the names gets its number, so index 2 becomes "P3".
        s += (s.empty() ? "" : ", ") + (p < names.size() ? names[p] : "P" + std::to_string(p + 1)) +
             " = " + std::to_string(marks[p]);
    }
    return s.empty() ? "(все позиции пусты)" : "(" + s + ")";
}

} // namespace petri
