#pragma once
// What the net's structure alone says about its behaviour. Data flow: the
// analysis net is read once into a StructureNet (sparse arcs per transition,
// inhibitor arcs apart); analyseStructure classifies it, enumerates its
// minimal siphons and traps, asks GLPK the linear questions (boundedness,
// invariant cover, the state equation), and, given what an exploration found,
// explains its deadlocks and dead transitions. The StructureReport is plain
// data; formatStructureText and formatStructureJson print it for the report
// window and the command-line tool alike.

#include "petri/core/NetAnalysis.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace petri {

// An arc of a transition: the place (0..) and its weight; for an inhibitor
// arc the weight is the threshold (the transition is open while the place
// holds fewer tokens).
struct StructureArc
{
    std::int32_t place = 0;
    std::int64_t weight = 0;
};

struct StructureNet
{
    std::int32_t places = 0, transitions = 0;
    // Per transition, ascending by place.
    std::vector<std::vector<StructureArc>> pre, post, inhibitors;
    // Per place, ascending: transitions taking from it (p•), putting into it (•p).
    std::vector<std::vector<std::int32_t>> takers, givers;

    std::int64_t preWeight(int place, int transition) const;
    std::int64_t postWeight(int place, int transition) const;
    std::int64_t inhibitorThreshold(int place, int transition) const; // 0: no inhibitor arc
    std::int64_t incidence(int place, int transition) const
    {
        return postWeight(place, transition) - preWeight(place, transition);
    }
    // The non-zero entries of C in the transition's column, ascending by
    // place, each weight C[p][t] = Post - Pre.
    std::vector<StructureArc> changes(int transition) const;
    bool hasInhibitors() const;
};

// The one place that knows the analysis net's layout.
StructureNet fromAnalysisNet(const AnalysisNet& net);

enum class Verdict
{
    Yes,
    No,
    Unknown, // the solver gave no answer in its time, or was cancelled
};

enum class NetClass
{
    Ordinary,
    Pure,
    StateMachine,
    MarkedGraph,
    FreeChoice,
    ExtendedFreeChoice,
    AsymmetricChoice,
    Conservative,
    Consistent,
};
constexpr int NetClassCount = 9;

enum class ClassReasonKind
{
    None,
    NotOrdinary,         // the class is one of ordinary nets; see the ordinary answer
    InputWeight,         // place -> transition has weight != 1
    OutputWeight,        // transition -> place has weight != 1
    SelfLoop,            // transition takes from and puts into place
    TransitionInputs,    // transition takes from `places` (not exactly one)
    TransitionOutputs,   // transition puts into `places` (not exactly one)
    PlaceInputs,         // place is fed by `transitions` (not exactly one)
    PlaceOutputs,        // place feeds `transitions` (not exactly one)
    SharedPlace,         // place feeds `transitions`; transition of them takes from `places`
    PostsetsOverlap,     // place• = transitions, otherPlace• = otherTransitions
    PlaceUncovered,      // place is in no P-invariant; certificate x: C·x >= 0, (C·x)[place] > 0
    TransitionUncovered, // transition is in no T-invariant; certificate y: y·C >= 0, (y·C)[t] > 0
    Undecided,           // the solver gave no answer
};

struct ClassReason
{
    ClassReasonKind kind = ClassReasonKind::None;
    std::int32_t place = -1, otherPlace = -1, transition = -1;
    std::int64_t weight = 0;
    std::vector<std::int32_t> places, transitions, otherTransitions;
    std::vector<std::int64_t> certificate;
};

struct ClassAnswer
{
    NetClass netClass = NetClass::Ordinary;
    Verdict holds = Verdict::Unknown;
    ClassReason reason;                // when it does not hold
    std::vector<std::int64_t> witness; // conservative: y > 0, y·C = 0; consistent: x > 0, C·x = 0
};

enum class EnumerationStop
{
    Complete,
    CountLimit,  // more sets exist than the limit; the first ones are listed
    MemoryLimit, // the sets and the search passed the settable number of bytes
    TimeLimit,
    Cancelled,
};

struct PlaceSet
{
    std::vector<std::int32_t> places; // ascending, 0..
    bool marked = false;              // some place holds tokens at the start
    // Siphons only: the largest trap inside, when it holds tokens at the start.
    std::vector<std::int32_t> markedTrap;
};

struct SetEnumeration
{
    bool ran = false;
    EnumerationStop stop = EnumerationStop::Complete;
    std::vector<PlaceSet> sets; // minimal ones, by size, then by places
    std::uint64_t nodes = 0;    // search steps
    std::uint64_t bytes = 0;    // the most held at once
    std::uint64_t countLimit = 0, memoryLimit = 0;
    std::int64_t timeLimitMs = 0;

    bool complete() const { return ran && stop == EnumerationStop::Complete; }
};

// Commoner's theorem and what the siphon-trap property gives elsewhere.
enum class SiphonTrapStatus
{
    Holds,     // every minimal siphon that some transition takes from holds a marked trap
    Fails,     // siphon `failing` does not
    Undecided, // the enumeration stopped before finding either
};

enum class LivenessClaim
{
    None,
    LiveByCommoner,    // free-choice or extended free-choice: live exactly when it holds
    NotLiveByCommoner, // ... and it fails
    LiveAsymmetric,    // asymmetric choice: holding is enough for liveness
};

enum class ClaimBlock
{
    None,
    Inhibitors,    // the theorems are about nets without inhibitor arcs
    NegativeStart, // a negative count in the start marking
    NotFreeChoice, // the failure proves nothing outside (extended) free choice
    NotOrdinary,   // the deadlock argument needs weights of one
    NoTransitions, // every marking is dead, nothing can be live or not
};

struct SiphonTrapReport
{
    SiphonTrapStatus status = SiphonTrapStatus::Undecided;
    std::int32_t failing = -1; // index into the siphons
    LivenessClaim liveness = LivenessClaim::None;
    ClaimBlock livenessBlock = ClaimBlock::None;
    bool deadlockFree = false; // ordinary, no inhibitors, start >= 0 and it holds
    ClaimBlock deadlockBlock = ClaimBlock::None;
};

enum class SolverStatus
{
    Solved,
    TimeLimit,
    Cancelled,
    Failed, // the solver stopped on an error, or its answer did not check out
};

// y > 0 with y·C <= 0 (bounded for every start marking), or else x >= 0 with
// C·x >= 0 and C·x != 0 (some firings add tokens and take none).
struct BoundednessReport
{
    bool ran = false;
    Verdict bounded = Verdict::Unknown;
    SolverStatus status = SolverStatus::Solved;
    std::vector<std::int64_t> y, yC;  // Yes
    std::vector<std::int64_t> x, Cx;  // No
    std::vector<std::int64_t> bounds; // Yes with start >= 0: M(p) <= bounds[p]
};

// M = M0 + C·x with x >= 0 in integers.
struct StateEquationAnswer
{
    Verdict allows = Verdict::Unknown;
    SolverStatus status = SolverStatus::Solved;
    std::vector<std::int64_t> x; // Yes: the firing counts
    // No, with a rational certificate: y·C <= 0, so y·M never grows, and
    // y·M0 = yStart < yNeeded, what the marking asked for needs.
    std::vector<std::int64_t> y;
    std::int64_t yStart = 0, yNeeded = 0;
    bool integerGap = false; // No: rational solutions only, no certificate
};

// Whether M = M0 + C·x, x >= 0 integer, can hold; No means `marking` is not reachable.
struct SolverLimits
{
    std::chrono::milliseconds time{2'000};
    std::uint64_t memoryLimit = std::uint64_t(512) << 20;
    const std::atomic<bool>* cancel = nullptr;
};
StateEquationAnswer stateEquationAllows(const StructureNet& net,
                                        const std::vector<std::int32_t>& start,
                                        const std::vector<std::int32_t>& marking,
                                        const SolverLimits& limits = {});
// Whether some marking the state equation allows opens the transition.
StateEquationAnswer stateEquationOpens(const StructureNet& net,
                                       const std::vector<std::int32_t>& start,
                                       std::int32_t transition, const SolverLimits& limits = {});

// What an exploration found, for linking it to the structure.
struct ExplorationFacts
{
    std::vector<std::vector<std::int32_t>> deadlocks; // markings, each a real deadlock
    std::uint64_t deadlockCount = 0;                  // found; the list may be shorter
    bool deadKnown = false;                           // the exploration was complete
    std::vector<std::int32_t> deadTransitions;        // 0..; never open
};
ExplorationFacts factsFromReachability(const ReachabilityReport& reachability);

struct BlockedTransition
{
    std::int32_t transition = 0, place = 0;
    std::int64_t tokens = 0, needed = 0;
    bool inhibitor = false; // tokens >= needed, the threshold
};

struct DeadlockExplanation
{
    std::vector<std::int32_t> marking;
    std::vector<std::int32_t> emptySiphons;   // indices into the minimal siphons
    std::vector<std::int32_t> largestEmpty;   // the largest siphon empty here
    std::vector<std::int32_t> siphonBlocked;  // transitions taking from it
    std::vector<BlockedTransition> otherwise; // the rest, with the first arc that closes each
};

enum class DeadReasonKind
{
    EmptySiphon,   // `siphon` is empty at the start and the transition takes from it
    Invariant,     // y·C = 0: y·M stays yStart, the transition needs yNeeded
    NonIncreasing, // y·C <= 0: y·M never passes yStart
    IntegerGap,    // the state equation has rational solutions only
    None,          // nothing in the structure explains it
};

struct DeadTransitionExplanation
{
    std::int32_t transition = 0;
    DeadReasonKind kind = DeadReasonKind::None;
    std::vector<std::int32_t> siphon;
    std::vector<std::int64_t> y;
    std::int64_t yStart = 0, yNeeded = 0;
};

enum class StructurePhase
{
    Classes,
    Siphons,
    Traps,
    LinearPrograms,
    Behaviour,
};

struct StructureProgress
{
    StructurePhase phase = StructurePhase::Classes;
    std::uint64_t found = 0; // sets so far
    std::uint64_t nodes = 0; // search steps so far
    std::uint64_t bytes = 0;
};

struct StructureOptions
{
    std::uint64_t setLimit = 10'000;                      // minimal siphons; minimal traps again
    std::uint64_t memoryLimit = std::uint64_t(512) << 20; // each enumeration, and the solver
    std::chrono::milliseconds enumerationTime{20'000};    // each enumeration
    std::chrono::milliseconds solverTime{2'000};          // one linear program
    std::chrono::milliseconds equationTime{20'000};       // all transitions' state equations
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(const StructureProgress&)> progress; // about every 4096 search steps
    bool sets = true;                                       // siphons and traps
    bool linearPrograms = true; // conservative, consistent, boundedness, state equation
};

struct StructureReport
{
    StructureNet net;
    std::vector<std::int32_t> start;
    bool startIsInitial = true;
    bool cancelled = false;
    std::vector<ClassAnswer> classes; // in NetClass order
    SetEnumeration siphons, traps;
    SiphonTrapReport siphonTrap;
    BoundednessReport boundedness;
    // Per transition: can a marking the state equation allows open it.
    std::vector<StateEquationAnswer> opens;
    bool opensComplete = false; // false: the time ran out or a cancel came first
    bool factsGiven = false;
    std::uint64_t deadlockCount = 0;
    std::vector<DeadlockExplanation> deadlocks;
    bool deadKnown = false;
    std::vector<DeadTransitionExplanation> dead;

    const ClassAnswer& answer(NetClass c) const { return classes[std::size_t(c)]; }
};

StructureReport analyseStructure(const StructureNet& net, const std::vector<std::int32_t>& start,
                                 bool startIsInitial, const StructureOptions& options,
                                 const ExplorationFacts* facts = nullptr);

// The structure beside an analysis report of the same net: from the report's
// start, and explaining what its exploration found when one ran. The report
// window and the command-line tool both ask here, so they print the same.
StructureReport analyseStructure(const AnalysisNet& net, const NetReport& report,
                                 const StructureOptions& options);

// Russian text, UTF-8, lines ended by '\n'.
std::string formatStructureText(const StructureReport& report);
// One JSON object; field names in English, places and transitions from 1.
std::string formatStructureJson(const StructureReport& report);

} // namespace petri
