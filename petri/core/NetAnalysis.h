#pragma once
// Questions asked of a net without running it. Data flow: an AnalysisNet is a
// copy of the model's matrices (the panel may go on running meanwhile);
// exploreNet walks the reachability graph breadth first from a start marking
// on the panel's own firing rule, coverNet builds the Karp-Miller tree,
// findInvariants solves y'C = 0 and Cx = 0 exactly; analyseNet gathers them
// into one NetReport, plain data that formatReportText and formatReportJson
// turn into what the report window and the command-line tool print.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace petri {

class DmManager;

// The net as the analyses see it: T x P matrices, row = transition, exactly
// as DmManager keeps them (b > 0 an arc of weight b, b < 0 an inhibitor arc
// of threshold -b, outputs c > 0 add c tokens).
struct AnalysisNet
{
    std::int32_t places = 0, transitions = 0;
    std::vector<std::int32_t> in, out;

    static AnalysisNet fromModel(const DmManager& model);
    std::int32_t inArc(int t, int p) const { return in[std::size_t(t) * std::size_t(places) + p]; }
    std::int32_t outArc(int t, int p) const
    {
        return out[std::size_t(t) * std::size_t(places) + p];
    }
    bool hasInhibitors() const;
};

// Why an exploration ended.
enum class StopReason
{
    Complete,      // every reachable marking was found
    StateLimit,    // the settable number of markings
    MemoryLimit,   // the settable number of bytes
    TokenOverflow, // a firing would pass 2^31 - 1 tokens in a place
    Cancelled,
};

struct AnalysisProgress
{
    std::uint64_t explored = 0; // markings whose successors are known
    std::uint64_t found = 0;    // markings stored
    std::uint64_t bytes = 0;    // memory held by the exploration
    const char* phase = "";     // "reachability", "components", "coverability", "invariants"
};

struct AnalysisOptions
{
    std::uint64_t stateLimit = 10'000'000;
    std::uint64_t memoryLimit = std::uint64_t(2) << 30;
    std::uint64_t coverabilityNodeLimit = 200'000;
    std::size_t deadlockExamples = 10;      // deadlocks listed with a firing sequence
    std::size_t invariantRowLimit = 20'000; // rows of the invariants' elimination at once
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(const AnalysisProgress&)> progress; // about every 64k markings
    bool reachability = true, coverability = true, invariants = true;
    bool components = true; // liveness, reversibility, home markings
    // Keeps the arcs for the components pass (4 bytes each, while memory
    // allows); without them it fires every marking again, slower.
    bool keepArcs = true;
};

struct Deadlock
{
    std::vector<std::int32_t> marking;
    std::vector<std::int32_t> firings; // transitions 1.. as the panel numbers them
};

struct ReachabilityReport
{
    bool ran = false;
    StopReason stop = StopReason::Complete;
    std::uint64_t markings = 0;                    // stored (a lower bound unless complete)
    std::uint64_t explored = 0;                    // of which the successors are known
    std::uint64_t arcs = 0;                        // firings from the explored markings
    std::uint64_t deadlocks = 0;                   // among the explored markings
    std::vector<Deadlock> deadlockExamples;        // the first ones, shortest sequences
    std::vector<std::int32_t> lowest, highest;     // per place over the stored markings
    std::vector<char> enabledSomewhere;            // per transition: open in an explored marking
    std::uint64_t stateLimit = 0, memoryLimit = 0; // the limits it ran under
    std::uint64_t bytesPerMarking = 0;             // the packed marking
    std::uint64_t peakBytes = 0;
    // An overflow: the transition (1..) and place (1..) and the marking it fired in.
    std::int32_t overflowTransition = 0, overflowPlace = 0;
    std::vector<std::int32_t> overflowMarking;
    // Known only when complete (and the components fitted in memory).
    bool componentsKnown = false;
    std::uint64_t components = 0, terminalComponents = 0;
    std::vector<char> live; // per transition
    bool reversible = false;
    std::uint64_t homeMarkings = 0;
    std::vector<std::int32_t> homeExample;

    bool complete() const { return ran && stop == StopReason::Complete; }
};

struct CoverabilityReport
{
    bool ran = false;
    bool inhibitors = false; // then it was not built: unsound with inhibitor arcs
    bool complete = false;   // false: node limit, overflow or cancel
    StopReason stop = StopReason::Complete;
    std::uint64_t nodes = 0;
    std::vector<char> unbounded;      // per place: omega somewhere
    std::vector<std::int64_t> bounds; // per place, the largest finite count
};

struct Invariant
{
    std::vector<std::int64_t> weights; // per place (P) or per transition (T)
    bool constantKnown = false;        // P only: the weighted sum of the start marking
    std::int64_t constant = 0;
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
    ReachabilityReport reachability;
    CoverabilityReport coverability;
    InvariantsReport invariants;

    // Stopped by a cancel before every pass asked for had finished.
    bool cancelled() const
    {
        return reachability.stop == StopReason::Cancelled ||
               coverability.stop == StopReason::Cancelled ||
               invariants.pStatus == InvariantStatus::Cancelled ||
               invariants.tStatus == InvariantStatus::Cancelled;
    }
};

ReachabilityReport exploreNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                              const AnalysisOptions& options);
CoverabilityReport coverNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                            const AnalysisOptions& options);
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

// What options ask for, in this order; the coverability tree only when the
// exploration did not finish.
NetReport analyseNet(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                     bool startIsInitial, const AnalysisOptions& options);

// Russian text, UTF-8, lines ended by '\n'. A firing sequence longer than
// `longestSequence` is written as its first and last few firings around
// "… 8 999 990 срабатываний …": a window need not hold megabytes of them.
std::string formatReportText(const NetReport& report,
                             std::size_t longestSequence = std::size_t(-1));
// One JSON object; field names in English.
std::string formatReportJson(const NetReport& report);

} // namespace petri
