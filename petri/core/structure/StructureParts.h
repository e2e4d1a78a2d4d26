#pragma once
// The steps analyseStructure runs, each in its own file.

#include "petri/core/structure/Structure.h"

#include <chrono>

namespace petri::structure {

// Products of 64-bit weights and 32-bit counts, summed, checked before they
// are narrowed back.
__extension__ typedef __int128 Wide;

// NetClasses.cpp: the classes decided by the arcs alone (ordinary to
// asymmetric choice); conservative and consistent come from LinearChecks.cpp.
std::vector<ClassAnswer> classifyArcs(const StructureNet& net);

// Siphons.cpp. A siphon S: every transition putting into S takes from S; a
// trap Q: every transition taking from Q puts into Q (inhibitor arcs move no
// token and take no part).
enum class SetKind
{
    Siphon,
    Trap,
};
// The largest siphon or trap inside `allowed` (per place, non-zero = allowed);
// siphons and traps are closed under union, so it is unique. Ascending.
std::vector<std::int32_t> largestSetIn(const StructureNet& net, SetKind kind,
                                       const std::vector<char>& allowed);

struct EnumerationLimits
{
    std::uint64_t count = 0, memory = 0;
    std::chrono::milliseconds time{0};
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(std::uint64_t found, std::uint64_t nodes, std::uint64_t bytes)> progress;
};
SetEnumeration enumerateMinimalSets(const StructureNet& net, SetKind kind,
                                    const std::vector<std::int32_t>& start,
                                    const EnumerationLimits& limits);

// LinearChecks.cpp.
ClassAnswer checkConservative(const StructureNet& net, const SolverLimits& limits);
ClassAnswer checkConsistent(const StructureNet& net, const SolverLimits& limits);
BoundednessReport checkBoundedness(const StructureNet& net, const std::vector<std::int32_t>& start,
                                   const SolverLimits& limits);

// Explanations.cpp.
SiphonTrapReport judgeSiphonTrap(const StructureReport& report);
DeadlockExplanation explainDeadlock(const StructureReport& report,
                                    const std::vector<std::int32_t>& marking);
DeadTransitionExplanation explainDead(const StructureReport& report, std::int32_t transition);

// A place set holds tokens when some place of it has a positive count.
bool marks(const std::vector<std::int32_t>& places, const std::vector<std::int32_t>& marking);

} // namespace petri::structure
