#pragma once
// Edits of a net as the drawing makes them, on the description's data: add
// or remove places and transitions (later ones are renumbered), add arcs or
// change their weight, change a place's tokens. Data flow: the editor reads
// the description it edits, asks one of these for the edited net, writes it
// as text (editedText) and keeps the edit only when that text fits the
// description's limit. Each edit says in words what it did, or why it did
// nothing, and where every node of the new net came from, so that a drawing
// can keep its nodes where they were.

#include "petri/core/DescriptionReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace petri {

enum class ArcKind
{
    Input,    // place -> transition, takes its weight when the transition fires
    Output,   // transition -> place, gives its weight
    Inhibitor // place -> transition, holds the transition while the place has weight tokens
};

struct ArcRef
{
    ArcKind kind = ArcKind::Input;
    int place = 0, transition = 0; // from 0
    bool operator==(const ArcRef&) const = default;
};

// The arcs of a net, in the order the drawing lists them: by transition,
// then place, the input or inhibitor arc before the output arc.
std::vector<ArcRef> arcsOf(const NetDescription& net);
// An arc's weight (an inhibitor arc's threshold); 0 when the net has no such arc.
std::int64_t arcWeight(const NetDescription& net, const ArcRef& arc);

struct NetEditResult
{
    NetDescription net;         // the edited net; the old one after a refusal
    std::vector<int> placeFrom; // by new place: its number before the edit, -1 when new
    std::vector<int> transitionFrom;
    std::string said; // UTF-8: what was done, or why nothing was
    bool done = false;
};

NetEditResult addPlace(const NetDescription& net);
NetEditResult addTransition(const NetDescription& net);
// Removes the places, transitions and arcs named (with the arcs of the nodes
// removed); the later nodes move down to fill the gaps.
NetEditResult removeParts(const NetDescription& net, const std::vector<int>& places,
                          const std::vector<int>& transitions, const std::vector<ArcRef>& arcs);
// A new arc of weight 1, or 1 more on the arc of that kind already there.
// A place and a transition hold either an input or an inhibitor arc, never both.
NetEditResult addArc(const NetDescription& net, const ArcRef& arc);
// weight 0 removes the arc; an arc not there yet is made.
NetEditResult setArcWeight(const NetDescription& net, const ArcRef& arc, std::int64_t weight);
NetEditResult changeArcWeight(const NetDescription& net, const ArcRef& arc, int by);
NetEditResult setTokens(const NetDescription& net, int place, std::int64_t tokens);
NetEditResult changeTokens(const NetDescription& net, int place, int by);

// The description text of an edited net: the readable layout when it fits
// the limit, else a shorter one; with lf, line breaks are LF instead of CR LF.
// When even the shortest passes the limit, the edit cannot be kept: refusal
// says how many bytes it would take.
struct EditedText
{
    std::string text;
    std::string refusal; // UTF-8, empty when the text fits
    bool ok() const { return refusal.empty(); }
};
EditedText editedText(const NetDescription& net, bool lf = false);

// "312 из 512 байт": how much of the description's room a text takes.
std::string budgetText(std::size_t bytes);

// Names as the drawing and the status line use them: "P3", "переход 2",
// and an arc: "дуга из P1 в переход 2", "ингибиторная дуга из P4 в переход 1".
std::string placeName(int place);
std::string transitionName(int transition);
std::string arcName(const ArcRef& arc);

} // namespace petri
