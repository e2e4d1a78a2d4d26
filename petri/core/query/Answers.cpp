// answerQuestions: the breadth-first search with a visitor that decides each
// question on every marking it takes from the queue, and the texts of the
// answers.

#include "petri/core/query/Answers.h"

#include "petri/core/CompiledNet.h"
#include "petri/core/MemoryBudget.h"
#include "petri/core/reach/Paths.h"
#include "petri/core/reach/Search.h"
#include "platform/core/Text.h"
#include "platform/core/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace petri::query {

namespace {

// Decides the questions while the search runs, one marking at a time, so no second pass over the
// markings is needed. Answers, deciding markings and questions share one index. It only ever
// settles what a single marking can prove; what follows from having seen all of them is added by
// answerQuestions after the search.
class Answerer
{
public:
    Answerer(const CompiledNet& net, const std::vector<Question>& questions)
        : m_net(net), m_questions(questions), m_answers(questions.size()),
          m_decided(questions.size())
    {
        // Counts the questions a single marking can settle; taken() brings the count down, and at
        // zero the search may end early unless a bound is asked for.
        for (const Question& q : questions)
            if (q.kind != Question::Kind::Bound)
                ++m_open;
        m_bounded = std::any_of(questions.begin(), questions.end(),
                                [](const Question& q) { return q.kind == Question::Kind::Bound; });
    }

    // Every marking in breadth-first order: the first that decides a
    // question is one of the nearest.
    bool taken(std::uint64_t id, const std::int32_t* marking)
    {
        for (std::size_t q = 0; q < m_questions.size(); ++q) {
            const Question& question = m_questions[q];
            Answer& answer = m_answers[q];
            switch (question.kind) {
            case Question::Kind::Reachable:
            case Question::Kind::Invariant: {
                // The first deciding marking stands. Without this check a later one would replace
                // it, the path would no longer be a shortest one, and m_open would be lowered
                // twice.
                if (answer.verdict != Verdict::Unknown)
                    break;
                // The namespace is needed: the new variable has the same name and would hide the
                // function in its own initializer.
                const bool holds = query::holds(question.condition, m_net, marking);
                const bool reachable = question.kind == Question::Kind::Reachable;
                // A reachable question is settled by a marking where the condition holds, an
                // invariant by one where it fails. The two other combinations prove nothing yet.
                if (holds == reachable) {
                    answer.verdict = reachable ? Verdict::True : Verdict::False;
                    keep(q, marking);
                    --m_open;
                }
                break;
            }
            case Question::Kind::Bound: {
                // Summed in 64 bits, since several 32-bit counts together may not fit into 32.
                std::int64_t sum = 0;
                for (const std::int32_t p : question.places)
                    sum += marking[p];
                // The first marking is taken whatever its sum, so the starting value of bound does
                // not matter. After that only a larger sum replaces it: sums 2, 5, 5, 3 leave 5
                // with the earlier of the two markings.
                if (m_decided[q].empty() || sum > answer.bound) {
                    answer.bound = sum;
                    keep(q, marking);
                }
                break;
            }
            }
        }
        // Ids run from 0 in the order markings are taken, so the id plus one is the number seen.
        m_explored = id + 1;
        // True asks for further markings. One Bound question keeps the search going to its end,
        // because any later marking may hold more; an empty question list ends it at the first
        // marking.
        return m_open > 0 || m_bounded;
    }

    // Not const, because answerQuestions moves the answers out once the search is over.
    std::vector<Answer>& answers() { return m_answers; }
    // The marking that decided, or the best bound's; empty while none did.
    const std::vector<std::vector<std::int32_t>>& decided() const { return m_decided; }
    std::uint64_t explored() const { return m_explored; }

private:
    // Copies the marking, so that it can be used after the search no matter what becomes of the
    // pointer.
    void keep(std::size_t q, const std::int32_t* marking)
    {
        m_decided[q].assign(marking, marking + m_net.places());
    }

    const CompiledNet& m_net;
    // Held by reference: the list must outlive this object and stay unchanged, as the indexes of
    // the other vectors rest on it.
    const std::vector<Question>& m_questions;
    std::vector<Answer> m_answers;
    std::vector<std::vector<std::int32_t>> m_decided;
    std::size_t m_open = 0; // Reachable and Invariant questions undecided
    bool m_bounded = false; // a Bound question needs every marking
    std::uint64_t m_explored = 0;
};

} // namespace

NetNames namesOf(const AnalysisNet& net)
{
    return {net.placeNames, net.placeIds, net.transitionNames, net.transitionIds};
}

// Runs one search for all questions together, then completes the verdicts and looks up the paths.
// A search cut short still returns a report: questions decided by then keep their verdicts, the
// rest stay unknown, and stop tells why.
QueryReport answerQuestions(const AnalysisNet& net, const std::vector<std::int32_t>& start,
                            std::vector<Question> questions, const AnalysisOptions& options)
{
    QueryReport report;
    report.places = net.places;
    report.transitions = net.transitions;
    report.named = net.named;
    report.placeNames = net.placeNames;
    report.transitionNames = net.transitionNames;
    report.stateLimit = options.stateLimit;
    report.memoryLimit = options.memoryLimit;
    // Moved into the report before the Answerer is made, since that keeps a reference to the list;
    // moving it later would leave the reference on an emptied vector.
    report.questions = std::move(questions);

    const CompiledNet compiled(net);
    const std::size_t P = compiled.places();
    // A start marking shorter than the net is filled up with zeros and a longer one is cut: {1, 2}
    // on three places becomes {1, 2, 0}.
    std::vector<std::int32_t> first(P, 0);
    std::copy_n(start.begin(), std::min(start.size(), P), first.begin());

    // One budget serves both the store of markings and the search, so the limit applies to their
    // sum.
    MemoryBudget budget(options.memoryLimit);
    reach::Explored explored(compiled, first, budget);
    Answerer answerer(compiled, report.questions);
    reach::SearchGoal goal;
    goal.taken = [&answerer](std::uint64_t id, const std::int32_t* marking) {
        return answerer.taken(id, marking);
    };
    reach::SearchSettings settings;
    settings.stateLimit = options.stateLimit;
    settings.threads = options.threads;
    // The answers use no deadlock examples, so none are collected.
    settings.deadlockExamples = 0;
    settings.cancel = options.cancel;
    settings.progress = options.progress;
    reach::SearchResult r;
    // Running out of memory becomes an ordinary stop. The assignment did not happen then, so r
    // still has its initial values apart from the two set in the handler, while the answers found
    // so far are kept in answerer.
    try {
        r = reach::searchBreadthFirst(explored, first, settings, goal, budget);
    } catch (const std::bad_alloc&) {
        r.stop = StopReason::MemoryLimit;
        r.usable = false;
    }
    report.stop = r.stop;
    report.markings = r.markings;
    report.threads = r.threads;
    // Taken from the answerer rather than from r, so the count is right even after the search
    // threw.
    report.explored = answerer.explored();

    // Only the answers are moved out; the deciding markings stay in answerer and are read in the
    // loop below.
    report.answers = std::move(answerer.answers());
    const bool complete = r.stop == StopReason::Complete;
    for (std::size_t q = 0; q < report.answers.size(); ++q) {
        Answer& answer = report.answers[q];
        const Question& question = report.questions[q];
        const std::vector<std::int32_t>& marking = answerer.decided()[q];
        // Having seen every marking settles the rest: a condition never met is not reachable
        // (False), and an invariant never broken holds (True). After any other stop the verdict
        // stays unknown.
        if (complete && answer.verdict == Verdict::Unknown &&
            question.kind != Question::Kind::Bound)
            answer.verdict =
                question.kind == Question::Kind::Reachable ? Verdict::False : Verdict::True;
        // Only a full search proves the largest sum; otherwise bound is just the largest one seen.
        answer.exact = complete && question.kind == Question::Kind::Bound;
        // No witness when no marking decided the question, or when the store cannot be used to
        // trace a path. The verdict itself is kept in the second case.
        if (marking.empty() || !r.usable)
            continue;
        Witness witness;
        witness.marking = marking;
        // The path is looked up after the search, in the store it filled, which must therefore
        // still exist here.
        witness.firings = reach::shortestFirings(explored, marking);
        answer.witness = std::move(witness);
    }
    // Read last, so that memory used while tracing the paths is counted if the store's budget is
    // charged for it.
    report.peakBytes = budget.peak();
    return report;
}

// ---- the contest's examinations from a report ----

MccAnswers mccAnswers(const NetReport& report)
{
    // Draws the verdicts from a finished reachability report without searching again. If that part
    // did not run, the result is left with its initial values.
    MccAnswers a;
    const ReachabilityReport& r = report.reachability;
    if (!r.ran)
        return a;
    const bool complete = r.complete();
    // A proof found along the way counts even in a partial search. Without a proof, a complete
    // search gives the opposite verdict and a partial one gives Unknown: with no deadlock found
    // the answer is False after a full search and Unknown after a cut one.
    const auto known = [complete](bool proved, Verdict whenProved) {
        return proved ? whenProved
                      : (complete ? (whenProved == Verdict::True ? Verdict::False : Verdict::True)
                                  : Verdict::Unknown);
    };
    a.stateSpaceKnown = complete;
    // These figures are filled in for a partial search too, where they cover only the part seen;
    // stateSpaceKnown tells whether they may be printed.
    a.states = r.markings;
    a.firings = r.arcs;
    for (const std::int32_t high : r.highest)
        a.maxTokenInPlace = std::max<std::int64_t>(a.maxTokenInPlace, high);
    a.maxTokenPerMarking = r.largestSum;

    a.deadlock = known(r.deadlocks > 0, Verdict::True);
    // Seeing each transition open at least once is proof enough, even if the search was cut short.
    // A net without transitions counts as proved.
    a.quasiLiveness = known(std::all_of(r.enabledSomewhere.begin(), r.enabledSomewhere.end(),
                                        [](char open) { return open != 0; }),
                            Verdict::True);
    // Here the proof works the other way: one place with more than one token settles the question
    // as False, while True needs the full search.
    a.oneSafe = known(
        std::any_of(r.highest.begin(), r.highest.end(), [](std::int32_t high) { return high > 1; }),
        Verdict::False);
    // A stable place has the same lowest and highest count. Once every place has been seen to
    // change, no further marking can make one stable, so False is certain early; a place that has
    // not changed yet proves something only after a full search.
    bool allMoved = true;
    for (std::size_t p = 0; p < r.highest.size(); ++p)
        allMoved = allMoved && r.lowest[p] != r.highest[p];
    a.stableMarking = known(allMoved, Verdict::False);
    // A deadlock or a transition that never opens leaves some transition dead for good.
    const bool someDead = report.transitions > 0 &&
                          (r.deadlocks > 0 || (complete && a.quasiLiveness == Verdict::False));
    // A deadlock is enough even in a partial search. Otherwise the live flags are used, and only
    // when the search was complete and the components are known; failing that, the verdict keeps
    // its initial value.
    if (someDead)
        a.liveness = Verdict::False;
    else if (complete && r.componentsKnown)
        a.liveness = std::all_of(r.live.begin(), r.live.end(), [](char live) { return live != 0; })
                         ? Verdict::True
                         : Verdict::False;
    return a;
}

namespace {

// Starts with a blank and ends the line, so callers append it straight after the value and add no
// line end.
const char* const Techniques = " TECHNIQUES EXPLICIT\n";

// Has no word for Unknown, which would come out as FALSE; callers must leave such verdicts out
// beforehand.
std::string verdictWord(Verdict v)
{
    return v == Verdict::True ? "TRUE" : "FALSE";
}

} // namespace

// Prints nothing for a partial search, because its counts would be too low and the format has no
// way to say so here.
std::string formatMccStateSpace(const MccAnswers& a)
{
    if (!a.stateSpaceKnown)
        return {};
    std::string out;
    out += "STATE_SPACE STATES " + std::to_string(a.states) + Techniques;
    out += "STATE_SPACE TRANSITIONS " + std::to_string(a.firings) + Techniques;
    out += "STATE_SPACE MAX_TOKEN_IN_PLACE " + std::to_string(a.maxTokenInPlace) + Techniques;
    out += "STATE_SPACE MAX_TOKEN_PER_MARKING " + std::to_string(a.maxTokenPerMarking) + Techniques;
    return out;
}

std::string formatMccGlobal(const MccAnswers& a)
{
    std::string out;
    const std::pair<const char*, Verdict> lines[] = {
        {"ReachabilityDeadlock", a.deadlock},
        {"QuasiLiveness", a.quasiLiveness},
        {"Liveness", a.liveness},
        {"OneSafe", a.oneSafe},
        {"StableMarking", a.stableMarking},
    };
    // An unknown verdict gives no line at all instead of a guess.
    for (const auto& [name, verdict] : lines)
        if (verdict != Verdict::Unknown)
            out += std::string("FORMULA ") + name + " " + verdictWord(verdict) + Techniques;
    return out;
}

std::string formatMccQuestions(const QueryReport& report)
{
    std::string out;
    for (std::size_t q = 0; q < report.questions.size(); ++q) {
        const Question& question = report.questions[q];
        const Answer& answer = report.answers[q];
        // A question without an id is named by its place in the list, from 1.
        const std::string name = question.id.empty() ? std::to_string(q + 1) : question.id;
        if (question.kind == Question::Kind::Bound) {
            // A bound that is not exact is only a lower limit, so it is left out like an unknown
            // verdict.
            if (answer.exact)
                out += "FORMULA " + name + " " + std::to_string(answer.bound) + Techniques;
        } else if (answer.verdict != Verdict::Unknown) {
            out += "FORMULA " + name + " " + verdictWord(answer.verdict) + Techniques;
        }
    }
    return out;
}

// ---- Russian text ----

namespace {

using platform::counted;

// Takes the place from 0 and falls back to P1, P2 and so on when the report has no name for it.
std::string placeName(const QueryReport& r, std::size_t p)
{
    return p < r.placeNames.size() ? r.placeNames[p] : "P" + std::to_string(p + 1);
}

std::string transitionName(const QueryReport& r, std::int32_t t)
{
    // Firings number transitions from 1, unlike places. A 0 would turn into a huge index here,
    // fail the check below and be printed as a plain number.
    const auto k = std::size_t(t - 1);
    return k < r.transitionNames.size() ? r.transitionNames[k] : std::to_string(t);
}

std::string markingOf(const QueryReport& r, const std::vector<std::int32_t>& marking)
{
    return markingText(marking, r.placeNames, r.named);
}

std::string path(const QueryReport& r, const Witness& w)
{
    // No firings means the start marking itself decides the question, so there is no sequence to
    // print.
    if (w.firings.empty())
        return "в начальной разметке " + markingOf(r, w.marking);
    std::string s = "в разметке " + markingOf(r, w.marking) + " после срабатываний переходов ";
    for (std::size_t k = 0; k < w.firings.size(); ++k)
        s += (k ? ", " : "") + transitionName(r, w.firings[k]);
    return s + " (кратчайшая последовательность, " +
           counted(w.firings.size(), "срабатывание", "срабатывания", "срабатываний") + ")";
}

// A question decided by a marking whose path the store lost (memory ran out
// while it was repacked) still has its verdict; only the path is missing.
std::string pathOrLost(const QueryReport& r, const std::optional<Witness>& w)
{
    return w ? path(r, *w) : "в одной из найденных разметок (путь к ней не сохранился)";
}

std::string unknownWhy(const QueryReport& r)
{
    switch (r.stop) {
    case StopReason::StateLimit:
        return "достигнут предел числа разметок (" + std::to_string(r.stateLimit) + ")";
    case StopReason::MemoryLimit:
        return "достигнут предел памяти";
    case StopReason::TokenOverflow:
        return "в позиции стало бы больше 2147483647 фишек";
    case StopReason::Cancelled:
        return "расчёт прерван";
    case StopReason::TimeLimit:
        return "вышло время";
    // A complete search, or one that stopped because all was decided, leaves nothing to explain,
    // so the reason is empty.
    case StopReason::Complete:
    case StopReason::Found:
        break;
    }
    return "";
}

} // namespace

// The texts go by the same index as the questions and are used only for reachable questions
// without an id; a missing one is printed as empty. A verdict is reported as definite even when
// the search was cut short, since one marking was enough to prove it. The Russian word forms
// differ from line to line because each phrase needs its own grammatical case.
std::string formatQueryText(const QueryReport& r, const std::vector<std::string>& texts)
{
    std::string out =
        "Сеть: " + counted(std::uint64_t(r.places), "позиция", "позиции", "позиций") + ", " +
        counted(std::uint64_t(r.transitions), "переход", "перехода", "переходов") + "\n";
    const bool complete = r.stop == StopReason::Complete;
    const std::string all =
        counted(r.markings, "достижимой разметке", "достижимых разметках", "достижимых разметках");
    for (std::size_t q = 0; q < r.questions.size(); ++q) {
        const Question& question = r.questions[q];
        const Answer& a = r.answers[q];
        const std::string text = q < texts.size() ? texts[q] : std::string();
        out += "\n";
        switch (question.kind) {
        case Question::Kind::Reachable:
            out += question.id.empty() ? "Условие " + std::to_string(q + 1) + ": " + text + "\n"
                                       : "Свойство " + question.id +
                                             " (есть ли достижимая разметка, где оно верно)\n";
            // The negative answer below can name the number of all reachable markings, because
            // False is given to a reachable question only after a complete search.
            if (a.verdict == Verdict::True)
                out += "  Да: выполняется " + pathOrLost(r, a.witness) + ".\n";
            else if (a.verdict == Verdict::False)
                out += "  Нет: не выполняется ни в одной из " +
                       counted(r.markings, "достижимой разметки", "достижимых разметок",
                               "достижимых разметок") +
                       ".\n";
            else
                out += "  Не определено: " + unknownWhy(r) + ", а среди просмотренных " +
                       counted(r.explored, "разметки", "разметок", "разметок") + " такой нет.\n";
            break;
        case Question::Kind::Invariant:
            out += "Свойство " + (question.id.empty() ? std::to_string(q + 1) : question.id) +
                   " (верно ли во всех достижимых разметках)\n";
            // The other way round from a reachable question: False comes with a marking that
            // breaks the property, and True rests on the complete search.
            if (a.verdict == Verdict::False)
                out += "  Нет: нарушается " + pathOrLost(r, a.witness) + ".\n";
            else if (a.verdict == Verdict::True)
                out += "  Да: выполняется во всех " + all + ".\n";
            else
                out += "  Не определено: " + unknownWhy(r) + ", а в просмотренных " +
                       counted(r.explored, "разметке", "разметках", "разметках") +
                       " оно выполняется.\n";
            break;
        case Question::Kind::Bound: {
            out += "Свойство " + (question.id.empty() ? std::to_string(q + 1) : question.id) +
                   " (наибольшее число фишек ";
            if (question.places.size() == 1)
                out += "в позиции " + placeName(r, std::size_t(question.places[0]));
            else
                out += "в " + counted(question.places.size(), "позиции", "позициях", "позициях") +
                       " вместе";
            out += ")\n";
            // Stays empty when the path could not be traced; the bound is then printed without
            // saying where it was reached.
            const std::string where = a.witness ? "; столько их " + path(r, *a.witness) : "";
            // An exact bound is worded as an upper limit, any other as a lower one together with
            // the reason the search ended.
            if (a.exact)
                out += "  Не больше " + std::to_string(a.bound) + where + ".\n";
            else
                out += "  Не меньше " + std::to_string(a.bound) + where + "; больше ли, не " +
                       "определено: " + unknownWhy(r) + ".\n";
            break;
        }
        }
    }
    out += "\n";
    // A complete search reports the number of reachable markings, the other two endings the number
    // the questions were checked on.
    if (complete)
        out += "Просмотрены все " +
               counted(r.markings, "достижимая разметка", "достижимые разметки",
                       "достижимых разметок") +
               ".\n";
    else if (r.stop == StopReason::Found)
        out += "Поиск остановлен, как только стали известны все ответы: просмотрено " +
               counted(r.explored, "разметка", "разметки", "разметок") + ".\n";
    else
        out += "Поиск остановлен: " + unknownWhy(r) + "; просмотрено " +
               counted(r.explored, "разметка", "разметки", "разметок") + ".\n";
    return out;
}

namespace {

using platform::jsonString;

// Writes numbers only, so nothing needs escaping; an empty vector gives "[]".
template <typename T> std::string array(const std::vector<T>& values)
{
    std::string s = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        s += (i ? "," : "") + std::to_string(values[i]);
    return s + "]";
}

// Unlike verdictWord this one has a word for an undecided question, so the JSON can list it.
const char* verdictName(Verdict v)
{
    switch (v) {
    case Verdict::True:
        return "true";
    case Verdict::False:
        return "false";
    case Verdict::Unknown:
        break;
    }
    return "unknown";
}

const char* kindName(Question::Kind kind)
{
    switch (kind) {
    case Question::Kind::Reachable:
        return "reachable";
    case Question::Kind::Invariant:
        return "invariant";
    case Question::Kind::Bound:
        break;
    }
    return "bound";
}

} // namespace

// Every question gets an entry in the given order, decided or not. The id goes through jsonString
// because it is free text; the other values are numbers or fixed names.
std::string formatQueryJson(const QueryReport& r)
{
    std::string s = "{\"places\":" + std::to_string(r.places) +
                    ",\"transitions\":" + std::to_string(r.transitions) + ",\"stop\":\"" +
                    stopReasonName(r.stop) + "\",\"markings\":" + std::to_string(r.markings) +
                    ",\"explored\":" + std::to_string(r.explored) +
                    ",\"threads\":" + std::to_string(r.threads) + ",\"answers\":[";
    for (std::size_t q = 0; q < r.questions.size(); ++q) {
        const Question& question = r.questions[q];
        const Answer& a = r.answers[q];
        s += std::string(q ? "," : "") + "{\"id\":" + jsonString(question.id) + ",\"kind\":\"" +
             kindName(question.kind) + "\"";
        // The fields depend on the kind: a bound has "bound" and "exact", the others have
        // "verdict". A reader must check "exact" before taking the bound as final.
        if (question.kind == Question::Kind::Bound)
            s += ",\"bound\":" + std::to_string(a.bound) +
                 ",\"exact\":" + (a.exact ? "true" : "false");
        else
            s += ",\"verdict\":\"" + std::string(verdictName(a.verdict)) + "\"";
        // The key is left out when there is no path. An empty "firings" array means the start
        // marking; its numbers count transitions from 1, while "marking" lists the counts in place
        // order.
        if (a.witness)
            s += ",\"witness\":{\"marking\":" + array(a.witness->marking) +
                 ",\"firings\":" + array(a.witness->firings) + "}";
        s += "}";
    }
    return s + "]}";
}

} // namespace petri::query
