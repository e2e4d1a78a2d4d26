#pragma once
// Answers to questions about the reachable markings. Data flow:
// answerQuestions runs the breadth-first search (reach/Search.h) with a
// goal that decides every question on each marking in breadth-first order,
// and stops as soon as every question is decided; a witness is
// the first marking that decides, so its firing sequence is a shortest one.
// mccAnswers reads the contest's global properties and state space off a
// NetReport. formatQueryText, formatQueryJson and the formatMcc* functions
// turn both into what korvala-batch prints.

#include "petri/core/NetAnalysis.h"
#include "petri/core/query/Query.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace petri::query {

enum class Verdict : std::uint8_t
{
    Unknown, // the search stopped before it could tell
    True,
    False,
};

struct Witness
{
    std::vector<std::int32_t> marking;
    std::vector<std::int32_t> firings; // transitions from 1: a shortest sequence from the start
};

struct Answer
{
    Verdict verdict = Verdict::Unknown; // Reachable and Invariant questions
    // The marking that decided: one that satisfies a Reachable condition,
    // one that breaks an Invariant; for a Bound, one that holds the most.
    std::optional<Witness> witness;
    std::int64_t bound = 0; // Bound: the most tokens seen together
    bool exact = false;     // Bound: every reachable marking was seen
};

struct QueryReport
{
    std::int32_t places = 0, transitions = 0;
    bool named = false; // a model's names, not P1, …, and 1, …
    std::vector<std::string> placeNames, transitionNames; // as the net names them
    std::vector<Question> questions;
    std::vector<Answer> answers; // one per question
    // How the search ended: Complete (every marking seen), Found (every
    // question decided sooner) or the limit that stopped it.
    StopReason stop = StopReason::Complete;
    std::uint64_t markings = 0, explored = 0;
    std::uint64_t stateLimit = 0, memoryLimit = 0;
    std::uint64_t peakBytes = 0;
    unsigned threads = 1; // the search ran on
};

// What the net calls its places and transitions, for the readers of questions.
NetNames namesOf(const AnalysisNet& net);

QueryReport answerQuestions(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                            std::vector<Question> questions, const AnalysisOptions& options);

// The contest's examinations that one exploration answers.
struct MccAnswers
{
    bool stateSpaceKnown = false; // the exploration was complete
    std::uint64_t states = 0, firings = 0;
    std::int64_t maxTokenInPlace = 0, maxTokenPerMarking = 0;
    Verdict deadlock = Verdict::Unknown, quasiLiveness = Verdict::Unknown,
            liveness = Verdict::Unknown, oneSafe = Verdict::Unknown,
            stableMarking = Verdict::Unknown;
};

// What the report proves, complete or not: a deadlock or a second token
// found is found for good; "no deadlock" needs every marking.
MccAnswers mccAnswers(const NetReport& report);

// The contest's one-line answers: "STATE_SPACE STATES n TECHNIQUES …",
// "FORMULA ReachabilityDeadlock TRUE TECHNIQUES …"; an unknown answer has
// no line.
std::string formatMccStateSpace(const MccAnswers& answers);
std::string formatMccGlobal(const MccAnswers& answers);
// "FORMULA id TRUE|FALSE TECHNIQUES …", a bound as its number; questions
// without an id are named by their number from 1.
std::string formatMccQuestions(const QueryReport& report);

// Russian text, UTF-8, lines ended by '\n'; the conditions as written, one
// per question (empty for the contest's, which are named by id).
std::string formatQueryText(const QueryReport& report, const std::vector<std::string>& texts);
std::string formatQueryJson(const QueryReport& report);

} // namespace petri::query
