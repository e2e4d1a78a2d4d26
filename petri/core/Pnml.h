#pragma once
// PNML exchange (ISO/IEC 15909-2), Place/Transition nets only.
//
// Export: a built net (its counts, matrices and initial marking) becomes one
// PNML P/T net on one page: places P1.., transitions numbered as on the panel,
// one arc per matrix entry with its weight as inscription. Inhibitor entries
// become arcs carrying <type value="inhibitor"/>, the arc-type extension that
// PIPE, GreatSPN and TINA read, since the P/T grammar has no inhibitor arc.
//
// Import: libxml2 parses the file with no network, no DTD and no entities,
// and says nothing on stderr; each place, transition, reference and arc is
// read as the parser closes it and then dropped, so memory follows the net
// rather than the file. Every page is flattened, reference nodes are followed
// to their place or transition, places and transitions are numbered in
// document order (readPnmlNet), and for the editor the net is written as
// description text that reads back to the same net (readPnml). Anything the
// description cannot say is refused with a message saying what and how much.

#include "petri/core/DescriptionReader.h"
#include "petri/core/NetAnalysis.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace petri {

inline constexpr const char* PnmlNamespace = "http://www.pnml.org/version-2009/grammar/pnml";
inline constexpr const char* PtNetType = "http://www.pnml.org/version-2009/grammar/ptnet";

// The largest PNML file imported into the editor, in bytes.
inline constexpr std::size_t PnmlSizeLimit = 4 * 1024 * 1024;
// The largest PNML file analysed as it is (real models run to tens of MB).
inline constexpr std::size_t PnmlAnalysisSizeLimit = 64 * 1024 * 1024;

struct PnmlPoint
{
    double x = 0, y = 0;
};

// Where the drawing puts each place and transition (index = number - 1).
struct PnmlPositions
{
    std::vector<PnmlPoint> places, transitions;
};

struct PnmlWriteResult
{
    std::string xml;   // UTF-8
    std::string error; // UTF-8, empty on success
    bool ok() const { return error.empty(); }
};

// netName (UTF-8) becomes the net's name. Positions, when given, are written
// as graphics for the nodes they cover.
PnmlWriteResult writePnml(const NetDescription& net, std::string_view netName,
                          const PnmlPositions* positions = nullptr);

// A P/T net as the file gives it, before any description is written: places
// and transitions numbered in document order across all pages, with their
// ids and names, and the arcs gathered per (transition, place) pair.
struct PnmlNode
{
    std::string id, name;              // UTF-8; name empty when the file gives none
    std::optional<PnmlPoint> position; // the node's graphics, when the file gives them
};

struct PnmlArcs
{
    std::int32_t transition = 0, place = 0; // 0-based
    std::int32_t in = 0;                    // ordinary arcs from the place, weights summed
    std::int32_t inhibitor = 0;             // the inhibitor arc's threshold, 0 for none
    std::int32_t out = 0;                   // arcs to the place, weights summed
};

struct PnmlNet
{
    std::vector<PnmlNode> places, transitions;
    std::vector<std::int32_t> marks; // one per place
    std::vector<PnmlArcs> arcs;      // by transition, then place
};

struct PnmlLimits
{
    std::size_t bytes = PnmlSizeLimit;
    std::int32_t nodes = CountLimit; // places, and transitions, each
    // A description holds one input arc per pair of place and transition,
    // ordinary or inhibitor; the analysis takes one of each.
    bool oneInputPerPair = true;
};

struct PnmlNetResult
{
    PnmlNet net;
    std::string error; // UTF-8, empty on success
    bool ok() const { return error.empty(); }
};

PnmlNetResult readPnmlNet(std::string_view bytes, const PnmlLimits& limits = {});
// The same from an open file, read as the parser goes.
PnmlNetResult readPnmlNet(std::FILE* file, const PnmlLimits& limits);

// For analysis: any number of places and transitions, files up to
// PnmlAnalysisSizeLimit.
inline constexpr PnmlLimits PnmlAnalysisLimits{PnmlAnalysisSizeLimit,
                                               std::numeric_limits<std::int32_t>::max(), false};

// The net for analysis: the places and transitions with their names (the id
// where a node has none) and ids, arcs and initial marking as read.
AnalysisNet analysisNetOf(PnmlNet net);

struct PnmlReadResult
{
    NetDescription net;
    // Where the file draws each place and transition (by number), if it does.
    std::vector<std::optional<PnmlPoint>> placeAt, transitionAt;
    std::string description; // Windows-1251, at most DescriptionLimit bytes
    std::string error;       // UTF-8, empty on success
    bool ok() const { return error.empty(); }
};

// The net as description text: the readable layout (with sourceName, UTF-8,
// usually the file's name, in a comment line) when it fits, else the
// shortest text that reads back to the same net; refused when even that
// passes DescriptionLimit.
PnmlReadResult readPnml(std::string_view bytes, std::string_view sourceName);

} // namespace petri
