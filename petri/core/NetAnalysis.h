#pragma once
// Questions asked of a net without running it. Data flow: an AnalysisNet is a
// copy of the model's arcs (the panel may go on running meanwhile) or a
// model read from PNML, compiled once into a CompiledNet, the one firing rule
// of the analyses;
// exploreNet walks the reachability graph breadth first from a start marking
// (reach/: the marking store, the search, the paths, the components pass),
// coverNet builds the Karp-Miller tree, findInvariants solves y'C = 0 and
// Cx = 0 exactly; analyseNet gathers them into one NetReport, plain data that
// formatReportText and formatReportJson turn into what the report window and
// the command-line tool print.

#include "petri/core/AnalysisNet.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace petri {

class MemoryBudget;

// Why an exploration ended.
enum class StopReason
{
    Complete,      // every reachable marking was found
    StateLimit,    // the settable number of markings
    MemoryLimit,   // the settable number of bytes
    TokenOverflow, // a firing would pass 2^31 - 1 tokens in a place
    Cancelled,
    TimeLimit, // the settable time (the coverability tree)
    Found,     // a search for some marking found it (answerQuestions)
};

enum class AnalysisPhase
{
    Reachability,
    Components, // liveness, reversibility, home markings
    Coverability,
    Invariants,
    Drawing, // the report window lays out a small graph
    // The structure analyses beside the report.
    StructureClasses,
    Siphons,
    Traps,
    LinearPrograms,
    StructureBehaviour,
};

struct AnalysisProgress
{
    std::uint64_t explored = 0; // markings whose successors are known
    std::uint64_t found = 0;    // markings stored
    std::uint64_t bytes = 0;    // memory held by the exploration
    AnalysisPhase phase = AnalysisPhase::Reachability;
};

struct AnalysisOptions
{
    std::uint64_t stateLimit = 10'000'000;
    std::uint64_t memoryLimit = std::uint64_t(2) << 30;
    std::uint64_t coverabilityNodeLimit = 200'000;
    std::uint64_t coverabilityMilliseconds = 20'000;
    std::size_t deadlockExamples = 10;      // deadlocks listed with a firing sequence
    std::size_t invariantRowLimit = 20'000; // rows of the invariants' elimination at once
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(const AnalysisProgress&)> progress; // about every 64k markings
    bool reachability = true, coverability = true, invariants = true;
    bool components = true; // liveness, reversibility, home markings
    // Kept for callers of old: the passes after the exploration fire every
    // marking again instead of keeping its arcs.
    bool keepArcs = true;
    unsigned threads = 0; // of the exploration; 0: every core
};

struct Deadlock
{
    std::vector<std::int32_t> marking;
    std::vector<std::int32_t> firings; // transitions 1.. as the panel numbers them
    bool firingsKnown = true;          // false: no memory was left to rebuild them
};

struct ReachabilityReport
{
    bool ran = false;
    StopReason stop = StopReason::Complete;
    std::uint64_t markings = 0;                // stored (a lower bound unless complete)
    std::uint64_t explored = 0;                // of which the successors are known
    std::uint64_t arcs = 0;                    // firings from the explored markings
    std::uint64_t deadlocks = 0;               // among the explored markings
    std::vector<Deadlock> deadlockExamples;    // the first ones, shortest sequences
    std::vector<std::int32_t> lowest, highest; // per place over the stored markings
    std::vector<char> enabledSomewhere;        // per transition: open in a stored marking
    std::int64_t largestSum = 0; // the most tokens of one stored marking, all places together
    std::uint64_t stateLimit = 0, memoryLimit = 0; // the limits it ran under
    std::uint64_t bytesPerMarking = 0;             // the packed marking
    unsigned threads = 1;                          // the exploration ran on
    std::uint64_t peakBytes = 0;                   // the most it held at once
    bool memoryRefused = false; // the system gave no more memory before the limit
    // An overflow: the transition (1..) and place (1..) and the marking it fired in.
    std::int32_t overflowTransition = 0, overflowPlace = 0;
    std::vector<std::int32_t> overflowMarking;
    // Known only when complete (and the components fitted in memory).
    // componentsStop: Complete, MemoryLimit or Cancelled, when the pass ran.
    bool componentsKnown = false;
    StopReason componentsStop = StopReason::Complete;
    std::uint64_t components = 0, terminalComponents = 0;
    std::vector<char> live; // per transition
    bool reversible = false;
    std::uint64_t homeMarkings = 0;
    std::vector<std::int32_t> homeExample;

    bool complete() const { return ran && stop == StopReason::Complete; }
};

struct Invariant
{
    std::vector<std::int64_t> weights; // per place (P) or per transition (T)
    bool constantKnown = false;        // P only: the weighted sum of the start marking
    std::int64_t constant = 0;
};

// Whether the places are bounded, when the exploration did not finish: the
// P-invariants and the sums that never grow first, then the Karp-Miller tree
// for what they leave open.
struct CoverabilityReport
{
    bool ran = false;
    bool inhibitors = false;   // then it was not built: unsound with inhibitor arcs
    bool byInvariants = false; // not built: the P-invariants (and sums) bound every place
    bool complete = false;     // false: not built, or stopped (stop says why)
    StopReason stop = StopReason::Complete;
    std::uint64_t nodes = 0;
    std::vector<char> unbounded;      // per place: omega somewhere
    std::vector<std::int64_t> bounds; // per place, the largest finite count
    // Per place the least bound a P-invariant or a sum that never grows
    // gives, or -1 when none weighs the place (counts may start below 0,
    // these bounds never do).
    std::vector<std::int64_t> invariantBound;
    // The sums that never grow (y·M <= constant), not invariants, that gave
    // a bound: weights per place.
    std::vector<Invariant> nonIncreasing;
    std::uint64_t nodeLimit = 0, milliseconds = 0, memoryLimit = 0; // what it ran under
    bool memoryRefused = false;
};

enum class InvariantStatus
{
    Found,
    Overflow,             // a minimal invariant's weight does not fit in 64 bits
    IntermediateOverflow, // a value of the elimination passed 128 bits
    TooMany,              // the elimination passed its row limit
    MemoryLimit,          // its rows passed the options' memory limit
    Cancelled,
};

// How far one elimination got: constraints are transitions for P-invariants
// and places for T-invariants.
struct InvariantProgress
{
    std::size_t constraintsDone = 0, constraints = 0;
    std::uint64_t peakRows = 0, peakBytes = 0;
    std::uint64_t rowLimit = 0, memoryLimit = 0; // the limits it ran under
};

struct InvariantsReport
{
    bool ran = false;
    InvariantStatus pStatus = InvariantStatus::Found, tStatus = InvariantStatus::Found;
    // Minimal supports, smallest weights. When a status is not Found these are
    // the ones already final when it stopped (every one listed is minimal, but
    // the list may lack some).
    std::vector<Invariant> p, t;
    InvariantProgress pProgress, tProgress;
    std::vector<char> placeCovered, transitionCovered;
    bool coveredByP() const;
};

struct NetReport
{
    std::int32_t places = 0, transitions = 0;
    std::vector<std::int32_t> start;
    bool startIsInitial = true; // the description's marking, or the panel's current one
    // A model's names, for the text; a description's net is P1, …, and 1, ….
    bool named = false;
    std::vector<std::string> placeNames, transitionNames;
    ReachabilityReport reachability;
    CoverabilityReport coverability;
    InvariantsReport invariants;
    std::uint64_t peakBytes = 0;        // the most the passes held at once, as counted
    std::uint64_t processPeakBytes = 0; // the whole process's over the analysis

    // Some pass was stopped by the cancel flag: the report is what was
    // known by then.
    bool cancelled() const;
};

// With a budget, what a pass holds is counted in it (analyseNet gives one to
// all of them); without, in one of its own with the options' limit.
ReachabilityReport exploreNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                              const AnalysisOptions& options, MemoryBudget* budget = nullptr);
CoverabilityReport coverNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                            const AnalysisOptions& options, MemoryBudget* budget = nullptr);
InvariantsReport findInvariants(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                                const AnalysisOptions& options);
// The reachability graph itself, for a drawing: markings in breadth-first
// order (0 is the start), every firing an arc. Only for small graphs: stop is
// StateLimit once more than `limit` markings are found, TokenOverflow when a
// firing would pass 2^31 - 1 tokens; the lists are then what was found.
struct ReachabilityArc
{
    std::uint32_t from = 0, to = 0; // marking indices
    std::int32_t transition = 0;    // 1.. as the panel numbers them
};

struct ReachabilityGraph
{
    StopReason stop = StopReason::Complete;
    std::vector<std::vector<std::int32_t>> markings;
    std::vector<ReachabilityArc> arcs; // by source marking, then by transition

    bool complete() const { return stop == StopReason::Complete; }
};

ReachabilityGraph listReachabilityGraph(const AnalysisNet& net,
                                        const std::vector<std::int32_t>& start, std::size_t limit);

// What options ask for. When the exploration did not finish, the
// invariants come first and decide what boundedness they can, then the
// coverability tree the rest. Never throws for want of memory: that is
// reported as the memory limit.
NetReport analyseNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                     bool startIsInitial, const AnalysisOptions& options);

// Russian text, UTF-8, lines ended by '\n'. A firing sequence longer than
// `longestSequence` is written as its first and last few firings around
// "… 8 999 990 срабатываний …": a window need not hold megabytes of them.
std::string formatReportText(const NetReport& report,
                             std::size_t longestSequence = std::size_t(-1));
// The stop's name in JSON: "complete", "state-limit", …
const char* stopReasonName(StopReason stop);
// One JSON object; field names in English.
std::string formatReportJson(const NetReport& report);

} // namespace petri
