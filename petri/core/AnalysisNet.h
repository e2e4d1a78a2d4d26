#pragma once
// The net as the analyses see it: a copy of the model's arcs, so that the
// panel may go on running while an analysis works on it, or a model read
// from PNML.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace petri {

class DmManager;
struct NetDescription;

// Any place/transition net as the analyses see it, a description's or a
// PNML model's of thousands of places: each transition's arcs by place, only
// the places it touches. A description's entries keep their meaning: an
// input b > 0 takes b tokens, an inhibitor entry b < 0 keeps the transition
// open while the place holds fewer than -b tokens (and -2^31, as the panel
// computes it, never), an output c > 0 adds c tokens.
struct AnalysisNet
{
    struct Arc
    {
        std::int32_t place = 0;
        std::int32_t in = 0;        // ordinary input arc's weight; 0 for none
        std::int32_t inhibitor = 0; // a description's inhibitor entry (negative); 0 for none
        std::int32_t out = 0;       // output arc's weight; 0 for none
    };

    std::int32_t places = 0, transitions = 0;
    std::vector<std::uint32_t> firstArc; // per transition, then one past the last
    std::vector<Arc> arcs;               // by transition, then place
    // What reports and witnesses call them: P1, P2, … and 1, 2, … for a
    // description's net (as the panel does), the file's names for a model.
    std::vector<std::string> placeNames, transitionNames;
    // PNML ids; empty for a description's net.
    std::vector<std::string> placeIds, transitionIds;
    std::vector<std::int32_t> marks; // the initial marking
    bool named = false;              // the names are a file's, not P1, 1, …

    static AnalysisNet fromModel(const DmManager& model);
    static AnalysisNet fromDescription(const NetDescription& description);

    std::span<const Arc> arcsOf(std::size_t t) const
    {
        return {arcs.data() + firstArc[t], arcs.data() + firstArc[t + 1]};
    }
    // The entries of a description's matrices: the ordinary input arc's
    // weight, else the inhibitor entry, else 0; the output arc's weight.
    std::int32_t inArc(int t, int p) const;
    std::int32_t outArc(int t, int p) const;
    bool hasInhibitors() const;
};

// The marking as reports write it: "(2, 0, 1)" for a description's net;
// for a named net only the places that hold tokens, "(Think_1 = 1, Fork_2 = 3)".
std::string markingText(const std::vector<std::int32_t>& marks,
                        const std::vector<std::string>& names, bool named);

} // namespace petri
