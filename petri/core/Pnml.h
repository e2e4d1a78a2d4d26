#pragma once
// PNML exchange (ISO/IEC 15909-2), Place/Transition nets only.
//
// Export: a built net (its counts, matrices and initial marking) becomes one
// PNML P/T net on one page: places P1.., transitions numbered as on the panel,
// one arc per matrix entry with its weight as inscription. Inhibitor entries
// become arcs carrying <type value="inhibitor"/>, the arc-type extension that
// PIPE, GreatSPN and TINA read, since the P/T grammar has no inhibitor arc.
//
// Import: libxml2 parses the file with no network, no DTD and no entities;
// every page is flattened, reference nodes are followed to their place or
// transition, places and transitions are numbered in document order, and the
// net is written as description text that reads back to the same net. Anything
// the description cannot say is refused with a message saying what and how much.

#include "petri/core/DescriptionReader.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace petri {

inline constexpr const char* PnmlNamespace = "http://www.pnml.org/version-2009/grammar/pnml";
inline constexpr const char* PtNetType = "http://www.pnml.org/version-2009/grammar/ptnet";

// The largest PNML file read, in bytes.
inline constexpr std::size_t PnmlSizeLimit = 4 * 1024 * 1024;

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

struct PnmlReadResult
{
    NetDescription net;
    std::string description; // Windows-1251, CR LF, at most DescriptionLimit bytes
    std::string error;       // UTF-8, empty on success
    bool ok() const { return error.empty(); }
};

// sourceName (UTF-8, usually the file's name) goes into the description's
// comment line.
PnmlReadResult readPnml(std::string_view bytes, std::string_view sourceName);

} // namespace petri
