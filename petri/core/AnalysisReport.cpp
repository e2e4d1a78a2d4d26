// One report, two spellings: Russian text for people (the report window and
// the command-line tool print exactly this) and JSON for programs.

#include "petri/core/NetAnalysis.h"

#include "platform/core/Text.h"
#include "platform/core/Utf8.h"

#include <algorithm>
#include <cstdio>

namespace petri {

namespace {

using platform::counted;

std::string number(std::int64_t v)
{
    return std::to_string(v);
}

std::string unsignedNumber(std::uint64_t v)
{
    return std::to_string(v);
}

// What the report calls places and transitions: P1, P2, … and 1, 2, … (T1, …
// in T-invariants) for a description's net, the file's names for a model.
class Labels
{
public:
    // Keeps a reference, so the report must outlive the labels; each writer below builds its own
    // on the stack.
    explicit Labels(const NetReport& report) : m_report(report) {}

    enum class Kind
    {
        Place,
        Transition,
        TransitionVariable, // in a T-invariant
    };

    // Takes a zero-based index. Index 0 gives "P1" for a place, "1" for a transition and "T1" for
    // a transition variable. The same numbering stands in when a named net has fewer names than
    // the index needs, so a short name list shows up as mixed labels rather than a read past the
    // end.
    std::string of(Kind kind, std::size_t i) const
    {
        const std::vector<std::string>& names =
            kind == Kind::Place ? m_report.placeNames : m_report.transitionNames;
        if (m_report.named && i < names.size())
            return names[i];
        const char* prefix = kind == Kind::Place ? "P" : kind == Kind::Transition ? "" : "T";
        return prefix + number(std::int64_t(i) + 1);
    }
    std::string place(std::size_t p) const { return of(Kind::Place, p); }
    std::string transition(std::size_t t) const { return of(Kind::Transition, t); }
    std::string marking(const std::vector<std::int32_t>& marks) const
    {
        return markingText(marks, m_report.placeNames, m_report.named);
    }
    bool named() const { return m_report.named; }

private:
    const NetReport& m_report;
};

// Joins the labels of the entries whose flag equals wanted, so one array serves both sides of a
// question: live and not live, covered and uncovered. No match gives an empty string, which
// callers test in order to write "нет" or to drop the line.
std::string list(const std::vector<char>& flags, bool wanted, const Labels& labels,
                 Labels::Kind kind)
{
    std::string s;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if ((flags[i] != 0) == wanted)
            s += (s.empty() ? "" : ", ") + labels.of(kind, i);
    return s;
}

// Zero weights are skipped and a weight of 1 is left unwritten: {2, 0, 1} over places gives "2·P1
// + P3". All zeros give an empty string.
std::string weightedSum(const std::vector<std::int64_t>& weights, const Labels& labels,
                        Labels::Kind kind)
{
    std::string s;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] == 0)
            continue;
        if (!s.empty())
            s += " + ";
        if (weights[i] != 1)
            s += number(weights[i]) + "·";
        s += labels.of(kind, i);
    }
    return s;
}

std::string mebibytes(std::uint64_t bytes)
{
    // The largest 64-bit count is about 17.6 trillion MiB, 16 characters with its decimal, so the
    // buffer cannot truncate it. 1572864 bytes give "1.5".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(bytes) / (1024.0 * 1024.0));
    return text;
}

// "20", "0.5": a time given in milliseconds.
std::string seconds(std::uint64_t milliseconds)
{
    // Whole seconds bypass %g, which keeps six significant digits and would turn 1234567 s into
    // "1.23457e+06". 1500 ms goes on to the second branch and gives "1.5".
    if (milliseconds % 1000 == 0)
        return unsignedNumber(milliseconds / 1000);
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(milliseconds) / 1000.0);
    return text;
}

// "достигнут предел памяти (2048.0 МиБ)", or the system's refusal before it.
std::string memoryStop(bool refused, std::uint64_t limit)
{
    return refused ? "системе не хватило памяти раньше предела в " + mebibytes(limit) + " МиБ"
                   : "достигнут предел памяти (" + mebibytes(limit) + " МиБ)";
}

// "8 999 990"
std::string grouped(std::uint64_t n)
{
    std::string digits = unsignedNumber(n), s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A space goes before a digit when the digits still to come, this one included, are a
        // multiple of three. For the seven digits of 8999990 that is at i = 1 and i = 4; i = 0 is
        // excluded so that 123 gets no leading space.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            s += ' ';
        s += digits[i];
    }
    return s;
}

// Writes the whole sequence when it is short enough, otherwise its two ends and the number of
// firings hidden between them. The entries are transition numbers counted from 1, hence the
// subtraction before a label is looked up.
void writeFirings(const std::vector<std::int32_t>& firings, std::size_t longest,
                  const Labels& labels, std::string& out)
{
    constexpr std::size_t Kept = 5; // at each end of a shortened sequence
    const auto write = [&](std::size_t from, std::size_t to) {
        // The separator depends on the position in the whole sequence, not in the part being
        // written. The tail therefore starts with a comma of its own, which follows the closing
        // ellipsis.
        for (std::size_t k = from; k < to; ++k)
            out += (k ? ", " : "") + labels.transition(std::size_t(firings[k] - 1));
    };
    const std::size_t count = firings.size();
    // At least ten firings are always written in full, whatever longest says. That floor keeps the
    // two ends from overlapping and the unsigned subtraction below from wrapping. With longest =
    // 0, ten firings appear whole, and eleven appear as five, one hidden, five.
    if (count <= std::max(longest, 2 * Kept)) {
        write(0, count);
        return;
    }
    const std::size_t hidden = count - 2 * Kept;
    write(0, Kept);
    out += ", … " + grouped(hidden) + " " +
           std::string(platform::plural(hidden, "срабатывание", "срабатывания", "срабатываний")) +
           " …";
    write(count - Kept, count);
}

// Separates what a finished graph proves from what a stopped one merely suggests. The same fields
// feed both wordings: highest is an exact bound when the graph is complete and a lower estimate
// otherwise, and a transition not seen enabled is dead only in the first case. A new line of
// output must go on the right side of that split.
void writeReachability(const NetReport& report, std::size_t longest, std::string& out)
{
    const ReachabilityReport& r = report.reachability;
    const Labels labels(report);
    out += "\nГраф достижимости\n";
    const bool complete = r.complete();
    switch (r.stop) {
    case StopReason::Complete:
        out += "  Построен полностью.\n";
        break;
    case StopReason::StateLimit:
        out += "  Построение остановлено: достигнут предел числа разметок (" +
               unsignedNumber(r.stateLimit) + ").\n";
        break;
    case StopReason::MemoryLimit:
        out += "  Построение остановлено: " + memoryStop(r.memoryRefused, r.memoryLimit) + ".\n";
        break;
    case StopReason::TokenOverflow:
        // The overflow's transition and place are counted from 1, while labels take zero-based
        // indexes.
        out += "  Построение остановлено: срабатывание перехода " +
               labels.transition(std::size_t(r.overflowTransition - 1)) + " в разметке " +
               labels.marking(r.overflowMarking) + " дало бы в позиции " +
               labels.place(std::size_t(r.overflowPlace - 1)) + " больше 2147483647 фишек.\n";
        break;
    case StopReason::Cancelled:
    case StopReason::Found: // only a search for one marking ends so
        out += "  Построение прервано.\n";
        break;
    case StopReason::TimeLimit:
        out += "  Построение остановлено: истекло отведённое время.\n";
        break;
    }
    if (complete) {
        out += "  Достижимых разметок: " + unsignedNumber(r.markings) + "\n";
        out += "  Дуг (срабатываний): " + unsignedNumber(r.arcs) + "\n";
        out += "  Тупиков: " + unsignedNumber(r.deadlocks) + "\n";
    } else {
        // Markings found and markings explored differ here: a marking may have been discovered
        // without its firings having been tried. Arcs and deadlocks are worded as belonging to the
        // explored ones, so they must not be read as totals for the net.
        out += "  Что уже известно (только по найденным разметкам):\n";
        out += "  Найдено разметок: " + unsignedNumber(r.markings) +
               " (всего их не меньше), из них " + unsignedNumber(r.explored) +
               " просмотрено со всеми срабатываниями\n";
        out += "  Срабатываний из просмотренных разметок: " + unsignedNumber(r.arcs) + "\n";
        out += "  Тупиков среди просмотренных разметок: " + unsignedNumber(r.deadlocks) +
               " (каждый найденный тупик — настоящий)\n";
    }
    for (std::size_t i = 0; i < r.deadlockExamples.size(); ++i) {
        const Deadlock& d = r.deadlockExamples[i];
        out += "    " + number(std::int64_t(i) + 1) + ") " + labels.marking(d.marking);
        // Must come before the test for an empty sequence: an unrecovered sequence may be empty as
        // well, and would then be reported as the initial marking.
        if (!d.firingsKnown) {
            out += " — последовательность срабатываний не восстановлена: не хватило памяти\n";
            continue;
        }
        if (d.firings.empty()) {
            out += " — это начальная разметка\n";
            continue;
        }
        out += " — после срабатываний переходов ";
        writeFirings(d.firings, longest, labels, out);
        out += " (кратчайшая последовательность, " +
               counted(d.firings.size(), "срабатывание", "срабатывания", "срабатываний") + ")\n";
    }
    // The examples may be fewer than the deadlocks counted. The comparison also keeps the unsigned
    // difference from wrapping.
    if (r.deadlocks > r.deadlockExamples.size())
        out += "    … и ещё " + unsignedNumber(r.deadlocks - r.deadlockExamples.size()) + "\n";

    std::string bounds;
    std::int64_t largest = 0;
    // Builds one string for both outcomes, with "≤" or "≥" chosen by completeness. lowest is
    // indexed alongside highest and must be at least as long.
    for (std::size_t p = 0; p < r.highest.size(); ++p) {
        bounds += (p ? ", " : "") + labels.place(p);
        // A place that went below zero gets its whole range, such as "P1 от -1 до 3", since an
        // upper figure alone would hide the negative values.
        if (r.lowest[p] < 0)
            bounds += " от " + number(r.lowest[p]) + " до " + number(r.highest[p]);
        else
            bounds += (complete ? " ≤ " : " ≥ ") + number(r.highest[p]);
        largest = std::max<std::int64_t>(largest, r.highest[p]);
    }
    if (complete) {
        if (!bounds.empty())
            out += "  Границы позиций: " + bounds + "\n";
        // largest starts at 0, so a net without places, or one whose places stay empty, also takes
        // this branch.
        if (largest <= 1)
            out += "  Сеть безопасна: ни в одной позиции не бывает больше одной фишки.\n";
        else
            out += "  Сеть ограничена: не больше " +
                   counted(std::uint64_t(largest), "фишки", "фишек", "фишек") + " в позиции.\n";
        // A flag still clear after every reachable marking was explored proves the transition
        // dead. The stopped branch below can't conclude that, so it lists the set flags instead:
        // one marking that enables a transition is enough to show it isn't dead.
        const std::string dead = list(r.enabledSomewhere, false, labels, Labels::Kind::Transition);
        out += "  Мёртвые переходы (не открыты ни в одной разметке): " +
               (dead.empty() ? std::string("нет") : dead) + "\n";
    } else {
        if (!bounds.empty())
            out +=
                "  Наибольшие числа фишек в найденных разметках (нижние оценки границ): " + bounds +
                "\n";
        const std::string seen = list(r.enabledSomewhere, true, labels, Labels::Kind::Transition);
        out += "  Переходы, открытые в найденных разметках (не мёртвые): " +
               (seen.empty() ? std::string("нет") : seen) + "\n";
        out += "  Ограниченность, мёртвые переходы, живость, обратимость и домашние разметки по "
               "графу достижимости не определены.\n";
    }
    // Liveness, reversibility and home markings come from the strongly connected components, which
    // have a stop reason of their own. A complete graph may therefore still lack them, and the
    // else branch then gives the reason. For an incomplete graph neither branch writes anything,
    // as that case was explained above.
    if (complete && r.componentsKnown) {
        const std::string live = list(r.live, true, labels, Labels::Kind::Transition),
                          notLive = list(r.live, false, labels, Labels::Kind::Transition);
        if (report.transitions > 0) {
            out += "  Живые переходы (могут сработать снова из любой достижимой разметки): " +
                   (live.empty() ? std::string("нет") : live) + "\n";
            // With no live transition the "нет" above already covers them all, so the second list
            // appears only when the transitions are split between the two.
            if (!live.empty() && !notLive.empty())
                out += "  Не живые: " + notLive + "\n";
        }
        out += "  Компонент сильной связности: " + unsignedNumber(r.components) +
               ", из них заключительных: " + unsignedNumber(r.terminalComponents) + "\n";
        out += r.reversible
                   ? "  Сеть обратима: начальная разметка достижима из любой достижимой.\n"
                   : "  Сеть не обратима: начальная разметка достижима не из всех разметок.\n";
        // homeExample is read only when the count is positive; at zero there is no marking to
        // show.
        if (r.homeMarkings > 0)
            out += "  Домашних разметок (достижимых из любой): " + unsignedNumber(r.homeMarkings) +
                   ", например " + labels.marking(r.homeExample) + "\n";
        else
            out += "  Домашних разметок нет.\n";
    } else if (complete) {
        out +=
            std::string("  Живость, обратимость и домашние разметки не определены: ") +
            (r.componentsStop == StopReason::Cancelled ? "расчёт прерван" : "не хватило памяти") +
            ".\n";
    }
    // The process's own peak where the system tells it: it holds every pass
    // and the program itself, which is what a user sees the program take.
    const std::uint64_t peak = report.processPeakBytes ? report.processPeakBytes : r.peakBytes;
    out += "  Хранение: " + counted(r.bytesPerMarking, "байт", "байта", "байт") +
           " на разметку, пик памяти " + mebibytes(peak) +
           " МиБ, потоков: " + unsignedNumber(r.threads) + "\n";
}

// Why a stopped tree leaves a place undecided.
const char* undecided(StopReason stop)
{
    // There is no default label, so a stop reason without a case of its own ends in the bare
    // wording after the switch.
    switch (stop) {
    case StopReason::TokenOverflow:
        return "не определено (переполнение)";
    case StopReason::StateLimit:
        return "не определено (предел вершин)";
    case StopReason::TimeLimit:
        return "не определено (истекло время)";
    case StopReason::MemoryLimit:
        return "не определено (не хватило памяти)";
    case StopReason::Cancelled:
    case StopReason::Found:
        return "не определено (прервано)";
    case StopReason::Complete:
        break;
    }
    return "не определено";
}

// "P1 ≤ 6, P3 ≤ 2": the places a P-invariant bounds.
std::string invariantBounds(const CoverabilityReport& c, const Labels& labels)
{
    std::string s;
    // A negative bound means that none was derived. Zero is a real bound and is written, as in "P3
    // ≤ 0".
    for (std::size_t p = 0; p < c.invariantBound.size(); ++p)
        if (c.invariantBound[p] >= 0)
            s += (s.empty() ? "" : ", ") + labels.place(p) + " ≤ " + number(c.invariantBound[p]);
    return s;
}

// "2·P1 + P2 ≤ 7; P3 ≤ 2": the sums that never grow and gave a bound.
std::string nonIncreasing(const CoverabilityReport& c, const Labels& labels)
{
    std::string s;
    for (const Invariant& y : c.nonIncreasing)
        s += (s.empty() ? "" : "; ") + weightedSum(y.weights, labels, Labels::Kind::Place) + " ≤ " +
             number(y.constant);
    return s;
}

// Goes through four outcomes in a fixed order: inhibitor arcs, every place already bounded without
// a tree, a finished tree, a stopped tree. The first three return early, so the code at the end
// may assume a tree that was started and not finished. The non-increasing sums are written before
// any of them, because they hold whatever became of the tree.
void writeCoverability(const NetReport& report, std::string& out)
{
    const CoverabilityReport& c = report.coverability;
    const Labels labels(report);
    out += "\nГраф покрытия (Карп — Миллер)\n";
    const std::string byInvariants = invariantBounds(c, labels), sums = nonIncreasing(c, labels);
    // Names the evidence behind the bounds. The sums are mentioned only if some were listed, so
    // the phrase never points to a line the reader can't find.
    const std::string source = sums.empty() ? "(оценки сверху по P-инвариантам)"
                                            : "(оценки сверху по P-инвариантам и этим суммам)";
    if (!sums.empty())
        out += "  Суммы фишек, которых не увеличивает ни одно срабатывание: " + sums + "\n";
    // Tested before byInvariants, since both may be set: the reader must first learn why no tree
    // is drawn for such a net. Bounds from invariants are still reported, because they don't
    // depend on the tree. byInvariants means that every place has one; otherwise the places not
    // listed are declared undecided.
    if (c.inhibitors) {
        out += "  В сети есть ингибиторные дуги: лишние фишки могут закрыть переход, и граф "
               "покрытия для такой сети неверен. Он не строится; ";
        out += byInvariants.empty() ? "об ограниченности судит только граф достижимости.\n"
                                    : "об ограниченности судят граф достижимости и "
                                      "P-инварианты.\n";
        if (c.byInvariants)
            out += "  Сеть ограничена " + source + ": " + byInvariants + "\n";
        else if (!byInvariants.empty())
            out += "  Ограничены " + source + ": " + byInvariants +
                   "; остальные позиции не определены.\n";
        return;
    }
    if (c.byInvariants) {
        out += "  Не понадобился: каждую позицию ограничивает P-инвариант или сумма фишек, "
               "которой не увеличивает ни одно срабатывание.\n";
        out += "  Сеть ограничена " + source + ": " + byInvariants + "\n";
        return;
    }
    out += "  Вершин: " + unsignedNumber(c.nodes) + "\n";
    const std::string unbounded = list(c.unbounded, true, labels, Labels::Kind::Place);
    // The bounds are printed only when no place is unbounded. With even one ω the report names the
    // unbounded places and leaves out figures for the rest.
    if (c.complete) {
        if (unbounded.empty()) {
            out += "  Все позиции ограничены: ";
            for (std::size_t p = 0; p < c.bounds.size(); ++p)
                out += (p ? ", " : "") + labels.place(p) + " ≤ " + number(c.bounds[p]);
            out += "\n";
        } else {
            out += "  Сеть не ограничена. Неограниченные позиции (ω): " + unbounded + "\n";
        }
        return;
    }
    switch (c.stop) {
    case StopReason::TokenOverflow:
        out += "  Построение остановлено: число фишек превысило бы 2147483647.\n";
        break;
    case StopReason::Cancelled:
    case StopReason::Found:
        out += "  Построение прервано.\n";
        break;
    case StopReason::TimeLimit:
        out += "  Построение остановлено: истекло отведённое время (" + seconds(c.milliseconds) +
               " с).\n";
        break;
    case StopReason::MemoryLimit:
        out += "  Построение остановлено: " + memoryStop(c.memoryRefused, c.memoryLimit) + ".\n";
        break;
    case StopReason::StateLimit:
    case StopReason::Complete:
        out += "  Построение остановлено: достигнут предел вершин (" + unsignedNumber(c.nodeLimit) +
               ").\n";
        break;
    }
    // An ω found before the stop is final, so the net can be called unbounded even though the tree
    // is unfinished.
    if (!unbounded.empty())
        out += "  Сеть не ограничена. Неограниченные позиции (ω), найденные до остановки: " +
               unbounded + "\n";
    // A stopped tree proves only its omegas; the P-invariants bound what they weigh.
    out += "  Ограниченность позиций: ";
    // Each place gets the strongest statement available: ω from the tree, else an upper bound from
    // the invariants, else the reason it stayed open. For example, with unbounded = {1, 0, 0},
    // invariantBound = {-1, 4, -1} and a time limit, P1 is ω, P2 is at most 4 and P3 is undecided
    // because time ran out.
    for (std::size_t p = 0; p < c.unbounded.size(); ++p) {
        out += (p ? ", " : "") + labels.place(p);
        if (c.unbounded[p])
            out += " — ω";
        else if (p < c.invariantBound.size() && c.invariantBound[p] >= 0)
            out += " ≤ " + number(c.invariantBound[p]) + " (оценка сверху)";
        else
            out += std::string(" — ") + undecided(c.stop);
    }
    out += "\n";
}

// Returns a complete line with its line break, or an empty string for Found. The limits quoted
// come from the progress record of the elimination that stopped, so the P and T passes can report
// different ones.
std::string invariantTrouble(InvariantStatus status, const InvariantProgress& limits)
{
    switch (status) {
    case InvariantStatus::Overflow:
        return "  Вычисление закончено, но веса минимального инварианта не помещаются в 64 "
               "бита.\n";
    case InvariantStatus::IntermediateOverflow:
        return "  Вычисление остановлено: промежуточные значения превысили бы 128 бит.\n";
    case InvariantStatus::TooMany:
        return "  Вычисление остановлено: промежуточных векторов стало больше " +
               unsignedNumber(limits.rowLimit) + ".\n";
    case InvariantStatus::MemoryLimit:
        return "  Вычисление остановлено: промежуточные векторы заняли бы больше " +
               mebibytes(limits.memoryLimit) + " МиБ.\n";
    case InvariantStatus::Cancelled:
        return "  Вычисление прервано.\n";
    case InvariantStatus::Found:
        break;
    }
    return "";
}

// A stopped elimination says how far it got and lists what was already final.
void writeStoppedInvariants(const std::vector<Invariant>& found, InvariantStatus status,
                            const InvariantProgress& progress, const Labels& labels,
                            Labels::Kind kind, const char* constraint, std::string& out)
{
    out += invariantTrouble(status, progress);
    // Overflow is the one trouble met after the elimination has finished, when a final weight
    // doesn't fit in 64 bits. A count of processed equations would make it look interrupted.
    if (status != InvariantStatus::Overflow)
        out += "  Учтено уравнений: " + unsignedNumber(progress.constraintsDone) + " из " +
               unsignedNumber(progress.constraints) + " (по одному на " + constraint + ").\n";
    if (found.empty()) {
        out += "  Готовых инвариантов к этому времени нет.\n";
        return;
    }
    // After an overflow the list holds the remaining minimal invariants. After any other stop it
    // holds those already final, and more might have followed.
    out += status == InvariantStatus::Overflow
               ? "  Остальные минимальные инварианты:\n"
               : "  Уже найденные минимальные инварианты (список может быть неполным):\n";
    for (const Invariant& w : found)
        out += "  " + weightedSum(w.weights, labels, kind) + "\n";
}

// Handles the P and T passes independently, so one may be stopped while the other is listed in
// full. In both, the status is tested before emptiness: an empty list means that no invariants
// exist only if the elimination ran to its end.
void writeInvariants(const NetReport& report, std::string& out)
{
    const InvariantsReport& inv = report.invariants;
    const Labels labels(report);
    out += "\nP-инварианты (минимальные неотрицательные)\n";
    if (inv.pStatus != InvariantStatus::Found) {
        // P-invariants solve one equation per transition, T-invariants one per place. The word
        // passed here says which: a net with 3 places and 2 transitions has 2 equations in this
        // pass and 3 in the other.
        writeStoppedInvariants(inv.p, inv.pStatus, inv.pProgress, labels, Labels::Kind::Place,
                               "переход", out);
    } else if (inv.p.empty()) {
        out += "  P-инвариантов нет.\n";
    } else {
        for (const Invariant& y : inv.p) {
            out += "  " + weightedSum(y.weights, labels, Labels::Kind::Place);
            // The weighted sum is constant in either case. Only its value may be unavailable, and
            // then the constant field must not be printed.
            out += y.constantKnown ? " = " + number(y.constant) + " в каждой достижимой разметке\n"
                                   : " постоянна (сумма не помещается в 64 бита)\n";
        }
        // Coverage is judged only here, with a full and non-empty list. A place left out isn't
        // thereby unbounded, so the text just names it.
        const std::string uncovered = list(inv.placeCovered, false, labels, Labels::Kind::Place);
        out += uncovered.empty() ? "  Сеть покрыта P-инвариантами, поэтому она ограничена.\n"
                                 : "  Не входят ни в один P-инвариант: " + uncovered + "\n";
    }
    out += "\nT-инварианты (минимальные неотрицательные)\n";
    if (inv.tStatus != InvariantStatus::Found) {
        writeStoppedInvariants(inv.t, inv.tStatus, inv.tProgress, labels,
                               Labels::Kind::TransitionVariable, "позицию", out);
    } else if (inv.t.empty()) {
        out += "  T-инвариантов нет.\n";
    } else {
        for (const Invariant& x : inv.t)
            out += "  " + weightedSum(x.weights, labels, Labels::Kind::TransitionVariable) + "\n";
        // The "Tn" notation appears only when transitions are numbered, so a named net gets the
        // note without that explanation.
        out += labels.named()
                   ? "  (Столько срабатываний каждого перехода возвращают сеть в ту же разметку.)\n"
                   : "  (Tn — переход n; столько срабатываний каждого перехода возвращают сеть в "
                     "ту же разметку.)\n";
    }
}

} // namespace

// Writes the header and then each analysis that ran, in a fixed order. Every section begins with a
// blank line of its own, so leaving one out needs no adjustment here. longestSequence affects only
// the firing sequences of deadlock examples.
std::string formatReportText(const NetReport& report, std::size_t longestSequence)
{
    std::string out =
        "Сеть: " + counted(std::uint64_t(report.places), "позиция", "позиции", "позиций") + ", " +
        counted(std::uint64_t(report.transitions), "переход", "перехода", "переходов") + "\n";
    const Labels labels(report);
    // startIsInitial is checked first: a start taken from the current marking is described as such
    // even for a named net.
    out += std::string(!report.startIsInitial ? "Начальная разметка (текущая разметка сети): "
                       : report.named ? "Начальная разметка (из файла): "
                                      : "Начальная разметка (из описания): ") +
           labels.marking(report.start) + "\n";
    if (report.reachability.ran)
        writeReachability(report, longestSequence, out);
    if (report.coverability.ran)
        writeCoverability(report, out);
    if (report.invariants.ran)
        writeInvariants(report, out);
    return out;
}

// Gives the words used in the JSON for both the graph's stop and the components' stop. Programs
// compare these strings, so changing one changes the output format. The empty string is reached
// only by a value outside the listed reasons.
const char* stopReasonName(StopReason stop)
{
    switch (stop) {
    case StopReason::Complete:
        return "complete";
    case StopReason::StateLimit:
        return "state-limit";
    case StopReason::MemoryLimit:
        return "memory-limit";
    case StopReason::TokenOverflow:
        return "token-overflow";
    case StopReason::Cancelled:
        return "cancelled";
    case StopReason::TimeLimit:
        return "time-limit";
    case StopReason::Found:
        return "found";
    }
    return "";
}

namespace {

// The counterpart for invariants. Overflow of a final weight and overflow of an intermediate value
// keep separate names, since only the first means that the elimination finished.
const char* statusName(InvariantStatus status)
{
    switch (status) {
    case InvariantStatus::Found:
        return "found";
    case InvariantStatus::Overflow:
        return "overflow";
    case InvariantStatus::IntermediateOverflow:
        return "intermediate-overflow";
    case InvariantStatus::MemoryLimit:
        return "memory-limit";
    case InvariantStatus::TooMany:
        return "too-many";
    case InvariantStatus::Cancelled:
        return "cancelled";
    }
    return "";
}

// Serves both 32-bit markings and 64-bit weights. A vector of char would come out as numbers, so
// flag arrays go through flags instead.
template <typename T> std::string array(const std::vector<T>& values)
{
    std::string s = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            s += ',';
        s += std::to_string(values[i]);
    }
    return s + "]";
}

std::string flags(const std::vector<char>& values)
{
    std::string s = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        s += std::string(i ? "," : "") + (values[i] ? "true" : "false");
    return s + "]";
}

std::string boolean(bool b)
{
    return b ? "true" : "false";
}

// No quotes are added here: each name becomes a JSON string in jsonString, which matters because
// names from a file may contain characters that need escaping.
std::string strings(const std::vector<std::string>& values)
{
    std::string s = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        s += (i ? "," : "") + platform::jsonString(values[i]);
    return s + "]";
}

} // namespace

// Builds the object by concatenation. Since "places" is always written first, every later key can
// bring its own leading comma, and an analysis that didn't run leaves out its key altogether.
// Arrays per place or transition follow the net's order from index 0, while transition and place
// numbers given as values, as in firings and overflow, count from 1.
std::string formatReportJson(const NetReport& report)
{
    std::string s = "{\"places\":" + number(report.places) +
                    ",\"transitions\":" + number(report.transitions) +
                    ",\"start\":" + array(report.start) +
                    ",\"startIsInitial\":" + boolean(report.startIsInitial);
    if (report.named)
        s += ",\"placeNames\":" + strings(report.placeNames) +
             ",\"transitionNames\":" + strings(report.transitionNames);
    const ReachabilityReport& r = report.reachability;
    if (r.ran) {
        s += ",\"reachability\":{\"stop\":\"" + std::string(stopReasonName(r.stop)) + "\"";
        s += ",\"complete\":" + boolean(r.complete());
        s += ",\"markings\":" + unsignedNumber(r.markings) +
             ",\"explored\":" + unsignedNumber(r.explored) + ",\"arcs\":" + unsignedNumber(r.arcs) +
             ",\"deadlocks\":" + unsignedNumber(r.deadlocks) + ",\"deadlockExamples\":[";
        // An empty firings array means that the starting marking is itself the deadlock; null
        // means that the sequence wasn't recovered. Unlike the text, the sequence is never
        // shortened here.
        for (std::size_t i = 0; i < r.deadlockExamples.size(); ++i)
            s += std::string(i ? "," : "") +
                 "{\"marking\":" + array(r.deadlockExamples[i].marking) + ",\"firings\":" +
                 (r.deadlockExamples[i].firingsKnown ? array(r.deadlockExamples[i].firings)
                                                     : std::string("null")) +
                 "}";
        s += "],\"lowest\":" + array(r.lowest) + ",\"highest\":" + array(r.highest);
        s += ",\"enabledSomewhere\":" + flags(r.enabledSomewhere);
        // The overflow fields describe something only after this stop, so their key is absent
        // otherwise.
        if (r.stop == StopReason::TokenOverflow)
            s += ",\"overflow\":{\"transition\":" + number(r.overflowTransition) +
                 ",\"place\":" + number(r.overflowPlace) +
                 ",\"marking\":" + array(r.overflowMarking) + "}";
        // The component pass has a meaningful stop reason only for a complete graph.
        // componentsKnown is written in both cases, so a reader can test it without looking at the
        // stop first.
        if (r.complete())
            s += ",\"componentsStop\":\"" + std::string(stopReasonName(r.componentsStop)) + "\"";
        s += ",\"componentsKnown\":" + boolean(r.componentsKnown);
        if (r.componentsKnown) {
            s += ",\"components\":" + unsignedNumber(r.components) +
                 ",\"terminalComponents\":" + unsignedNumber(r.terminalComponents) +
                 ",\"live\":" + flags(r.live) + ",\"reversible\":" + boolean(r.reversible) +
                 ",\"homeMarkings\":" + unsignedNumber(r.homeMarkings);
            if (r.homeMarkings > 0)
                s += ",\"homeExample\":" + array(r.homeExample);
        }
        s += ",\"bytesPerMarking\":" + unsignedNumber(r.bytesPerMarking) +
             ",\"threads\":" + unsignedNumber(r.threads) +
             ",\"peakBytes\":" + unsignedNumber(r.peakBytes) +
             ",\"memoryRefused\":" + boolean(r.memoryRefused) + "}";
    }
    const CoverabilityReport& c = report.coverability;
    if (c.ran) {
        s += ",\"coverability\":{\"inhibitors\":" + boolean(c.inhibitors) +
             ",\"byInvariants\":" + boolean(c.byInvariants);
        // With inhibitor arcs no tree is built, so its fields are left out rather than written
        // with empty values. The bounds, sums and boundedness below stay, as they can come from
        // invariants alone.
        if (!c.inhibitors)
            s += ",\"complete\":" + boolean(c.complete) + ",\"stop\":\"" + stopReasonName(c.stop) +
                 "\",\"nodes\":" + unsignedNumber(c.nodes) +
                 ",\"unbounded\":" + flags(c.unbounded) + ",\"bounds\":" + array(c.bounds) +
                 ",\"memoryRefused\":" + boolean(c.memoryRefused);
        // Per place what is proved: a stopped tree proves only its omegas.
        std::string bounds = "[", boundedness = "[";
        // Runs over the net's places rather than over either array, because an array may be
        // shorter or empty when its source didn't produce it; each is checked before being
        // indexed. Clamping at 0 keeps a negative count from becoming a huge unsigned one.
        for (std::size_t p = 0; p < std::size_t(std::max(report.places, 0)); ++p) {
            const bool byInvariant = p < c.invariantBound.size() && c.invariantBound[p] >= 0;
            const bool omega = p < c.unbounded.size() && c.unbounded[p];
            // null stands for no derived bound, which keeps it apart from a bound of 0.
            bounds += (p ? "," : "") + (byInvariant ? number(c.invariantBound[p]) : "null");
            // An ω decides first. After that either an invariant bound or a finished tree proves
            // the place bounded, since a finished tree would have marked it otherwise. A complete
            // tree with unbounded = {1, 0} and no invariant bounds gives "unbounded", "bounded";
            // the same flags from a stopped tree give "unbounded", "undecided".
            boundedness += std::string(p ? "," : "") +
                           (omega                                          ? "\"unbounded\""
                            : byInvariant || (c.complete && !c.inhibitors) ? "\"bounded\""
                                                                           : "\"undecided\"");
        }
        s += ",\"invariantBounds\":" + bounds + "],\"nonIncreasing\":[";
        for (std::size_t i = 0; i < c.nonIncreasing.size(); ++i)
            s += std::string(i ? "," : "") + "{\"weights\":" + array(c.nonIncreasing[i].weights) +
                 ",\"most\":" + number(c.nonIncreasing[i].constant) + "}";
        s += "],\"boundedness\":" + boundedness + "]}";
    }
    const InvariantsReport& inv = report.invariants;
    if (inv.ran) {
        s +=
            ",\"invariants\":{\"pStatus\":\"" + std::string(statusName(inv.pStatus)) + "\",\"p\":[";
        for (std::size_t i = 0; i < inv.p.size(); ++i) {
            s += std::string(i ? "," : "") + "{\"weights\":" + array(inv.p[i].weights);
            // The key is omitted when the value isn't known, so a reader must test for it rather
            // than expect a number.
            if (inv.p[i].constantKnown)
                s += ",\"constant\":" + number(inv.p[i].constant);
            s += "}";
        }
        s += "],\"coveredByP\":" + boolean(inv.coveredByP()) + ",\"tStatus\":\"" +
             statusName(inv.tStatus) + "\",\"t\":[";
        for (std::size_t i = 0; i < inv.t.size(); ++i)
            s += std::string(i ? "," : "") + "{\"weights\":" + array(inv.t[i].weights) + "}";
        // Both passes report their progress whatever their status, whereas the text shows it only
        // for a stopped one. peakRows appears only in the JSON.
        const auto progress = [](const InvariantProgress& p) {
            return "{\"constraintsDone\":" + unsignedNumber(p.constraintsDone) +
                   ",\"constraints\":" + unsignedNumber(p.constraints) +
                   ",\"peakRows\":" + unsignedNumber(p.peakRows) + "}";
        };
        s += "],\"pProgress\":" + progress(inv.pProgress) +
             ",\"tProgress\":" + progress(inv.tProgress) + "}";
    }
    // Both peaks are written as they are, while the text prints one figure, preferring the
    // process's peak when it is nonzero. The last brace closes the root object; each section has
    // already closed its own.
    return s + ",\"peakBytes\":" + unsignedNumber(report.peakBytes) +
           ",\"processPeakBytes\":" + unsignedNumber(report.processPeakBytes) + "}";
}

} // namespace petri
