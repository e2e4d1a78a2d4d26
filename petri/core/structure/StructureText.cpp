// One structure report, two spellings: Russian text for people (the report
// window and the command-line tool print exactly this) and JSON for programs.
// Places and transitions are numbered from 1 in both.

#include "petri/core/structure/Structure.h"

#include <algorithm>
#include <cstdio>

namespace petri {

namespace {

// Matrices wider or taller than this are left to the tables and the JSON.
constexpr std::int32_t MatrixTextLimit = 40;

std::string number(std::int64_t v)
{
    return std::to_string(v);
}

// "1 переход", "2 перехода", "5 переходов".
std::string counted(std::uint64_t n, const char* one, const char* few, const char* many)
{
    // The last two digits matter because 11 to 14 take the third form whatever their last digit:
    // 21 ends in 1 and takes the first form, 11 takes the third; 22 takes the second form, 112 the
    // third.
    const std::uint64_t last = n % 10, lastTwo = n % 100;
    const char* word = (last == 1 && lastTwo != 11)                                 ? one
                       : (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) ? few
                                                                                    : many;
    return std::to_string(n) + " " + word;
}

// The magnitude is taken in unsigned arithmetic, so even the smallest 64-bit value can be negated
// without overflow. The word form follows the magnitude and the sign is put back afterwards: -2
// becomes "-2 фишки".
std::string tokens(std::int64_t n)
{
    const std::uint64_t magnitude = n < 0 ? 0 - std::uint64_t(n) : std::uint64_t(n);
    const std::string text = counted(magnitude, "фишка", "фишки", "фишек");
    return n < 0 ? "-" + text : text;
}

// Prints values as they are, in index order and with zeros kept, because an entry's position tells
// which place or transition it belongs to. An empty vector gives "()".
template <typename T> std::string vector(const std::vector<T>& values)
{
    std::string s = "(";
    for (std::size_t i = 0; i < values.size(); ++i)
        s += (i ? ", " : "") + number(values[i]);
    return s + ")";
}

// Takes indices from 0 and prints numbers from 1, so {0, 2} becomes "{P1, P3}". The sections on
// siphons, traps and deadlocks refer to a set by this spelling, so the reader can match them by
// eye.
std::string placeSet(const std::vector<std::int32_t>& places)
{
    std::string s = "{";
    for (std::size_t i = 0; i < places.size(); ++i)
        s += (i ? ", P" : "P") + number(places[i] + 1);
    return s + "}";
}

// The same list without braces, for sentences that name places after a colon or a preposition.
std::string placeList(const std::vector<std::int32_t>& places)
{
    std::string s;
    for (std::size_t i = 0; i < places.size(); ++i)
        s += (i ? ", P" : "P") + number(places[i] + 1);
    return s;
}

// Gives bare numbers; the callers supply the noun, since its singular or plural form depends on
// the sentence around it.
std::string transitionList(const std::vector<std::int32_t>& transitions)
{
    std::string s;
    for (std::size_t i = 0; i < transitions.size(); ++i)
        s += (i ? ", " : "") + number(transitions[i] + 1);
    return s;
}

// Zero weights are skipped and a weight of 1 is left out: {2, 0, -1} becomes "2·P1 − P3". When
// nothing remains the sum reads "0", so the sentence around it still has a subject.
std::string weightedSum(const std::vector<std::int64_t>& weights)
{
    std::string s;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] == 0)
            continue;
        // The sign is written apart from the number: as a spaced operator between terms, but tight
        // against the first term. The factor that follows is therefore the absolute value, or the
        // minus would appear twice.
        if (!s.empty())
            s += weights[i] < 0 ? " − " : " + ";
        else if (weights[i] < 0)
            s += "−";
        const std::int64_t w = weights[i] < 0 ? -weights[i] : weights[i];
        if (w != 1)
            s += number(w) + "·";
        s += "P" + number(std::int64_t(i) + 1);
    }
    return s.empty() ? "0" : s;
}

std::string mebibytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(bytes) / (1024.0 * 1024.0));
    return text;
}

// Whole seconds drop the fraction and the rest is rounded to one decimal: 2000 gives "2", 1500
// gives "1.5".
std::string seconds(std::int64_t ms)
{
    char text[32];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(ms / 1000));
    else
        std::snprintf(text, sizeof text, "%.1f", double(ms) / 1000.0);
    return text;
}

// Width is counted in bytes, which equals columns here because the callers pass only digits and a
// minus sign. Cyrillic text would come out misaligned. A string that is already wide enough is
// returned unchanged.
std::string padLeft(const std::string& s, std::size_t width)
{
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// The cell reader is passed as a pointer to a member function, so Pre, Post and C share one
// layout. Each cell is read twice, once to measure and once to print; the caller's size limit
// keeps that cheap.
void writeMatrix(const StructureNet& net, const char* title,
                 std::int64_t (StructureNet::*entry)(int, int) const, std::string& out)
{
    // One width serves every column: it starts from the longest transition number in the header
    // and grows to the longest cell, minus sign included, so headers and cells line up.
    std::size_t width = number(net.transitions).size();
    for (int p = 0; p < net.places; ++p)
        for (int t = 0; t < net.transitions; ++t)
            width = std::max(width, number((net.*entry)(p, t)).size());
    // One character for the letter P plus the digits of the largest place number. With 12 places
    // this is 3, so P1 is followed by one space of padding and P12 by none.
    const std::size_t head = number(net.places).size() + 1;
    out += std::string("  ") + title + "\n";
    out += "    " + std::string(head, ' ');
    for (int t = 0; t < net.transitions; ++t)
        out += " " + padLeft(number(t + 1), width);
    out += "\n";
    for (int p = 0; p < net.places; ++p) {
        // The subtraction cannot wrap below zero, because p + 1 is at most net.places and so has
        // no more digits than head allowed for.
        out += "    " + std::string("P") + number(p + 1) +
               std::string(head - 1 - number(p + 1).size(), ' ');
        for (int t = 0; t < net.transitions; ++t)
            out += " " + padLeft(number((net.*entry)(p, t)), width);
        out += "\n";
    }
}

// Only the three tables depend on the size of the net. An empty or oversized net gets a sentence
// in their place and still goes on to the inhibitor arcs, which are printed as a list and need no
// columns.
void writeMatrices(const StructureReport& report, std::string& out)
{
    const StructureNet& net = report.net;
    out += "\nМатрицы (строки — позиции, столбцы — переходы)\n";
    if (net.places == 0 || net.transitions == 0) {
        out += "  Матрицы пусты: в сети нет позиций или переходов.\n";
    } else if (net.places > MatrixTextLimit || net.transitions > MatrixTextLimit) {
        out += "  Текстом матрицы не выводятся: в сети больше " + number(MatrixTextLimit) +
               " позиций или переходов.\n";
    } else {
        writeMatrix(
            net, "Pre — сколько фишек переход забирает из позиции:", &StructureNet::preWeight, out);
        writeMatrix(
            net, "Post — сколько фишек переход кладёт в позицию:", &StructureNet::postWeight, out);
        writeMatrix(net, "C = Post − Pre — как срабатывание перехода меняет разметку:",
                    &StructureNet::incidence, out);
    }
    // Inhibitor arcs move no tokens, so no matrix above shows them; saying outright that there are
    // none tells the reader the matrices describe the net completely.
    if (!net.hasInhibitors()) {
        out += "  Ингибиторных дуг нет.\n";
        return;
    }
    out += "  Ингибиторные дуги (в C не входят; переход открыт, только пока в позиции меньше "
           "фишек, чем порог):\n";
    for (int t = 0; t < net.transitions; ++t) {
        const auto& arcs = net.inhibitors[std::size_t(t)];
        if (arcs.empty())
            continue;
        out += "    переход " + number(t + 1) + ":";
        // An arc to place index 1 with threshold 3 prints " P2 < 3", the condition under which it
        // lets the transition open. Several arcs are joined by commas, and all of them must hold
        // at once.
        for (std::size_t i = 0; i < arcs.size(); ++i)
            out += std::string(i ? "," : "") + " P" + number(arcs[i].place + 1) + " < " +
                   number(arcs[i].weight);
        out += "\n";
    }
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a class is added. The same holds for the other enum-to-text functions below; classKey needs
// the matching entry.
const char* className(NetClass c)
{
    switch (c) {
    case NetClass::Ordinary:
        return "Ординарная (веса всех дуг равны 1)";
    case NetClass::Pure:
        return "Чистая (нет петель: ни одна позиция не бывает для перехода и входной, и "
               "выходной)";
    case NetClass::StateMachine:
        return "Автоматная (у каждого перехода одна входная и одна выходная позиция)";
    case NetClass::MarkedGraph:
        return "Маркированный граф (у каждой позиции один входной и один выходной переход)";
    case NetClass::FreeChoice:
        return "Свободного выбора (позиция, из которой берут несколько переходов, — "
               "единственная входная для каждого из них)";
    case NetClass::ExtendedFreeChoice:
        return "Расширенного свободного выбора (позиции с общим выходным переходом имеют "
               "одни и те же выходные переходы)";
    case NetClass::AsymmetricChoice:
        return "Несимметричного выбора (у позиций с общим выходным переходом набор выходных "
               "переходов одной содержит набор другой)";
    case NetClass::Conservative:
        return "Консервативная (сумма фишек с положительными весами постоянна)";
    case NetClass::Consistent:
        return "Согласованная (есть T-инвариант, в который входят все переходы)";
    }
    return "";
}

// "из P1 забирает переход 2", "из P1 забирают переходы 1, 2".
std::string takenBy(std::int32_t place, const std::vector<std::int32_t>& transitions)
{
    return "из P" + number(place + 1) +
           (transitions.size() == 1 ? " забирает переход " : " забирают переходы ") +
           transitionList(transitions);
}

std::string reasonText(const ClassReason& r)
{
    // Both phrases are built before the kind is known. A reason that has no place or transition
    // leaves its index negative, and the phrase made from it is then simply not used.
    const std::string place = "P" + number(r.place + 1);
    const std::string transition = "переход " + number(r.transition + 1);
    switch (r.kind) {
    case ClassReasonKind::None:
        return "";
    case ClassReasonKind::NotOrdinary:
        return "сеть не ординарна";
    case ClassReasonKind::InputWeight:
        return "дуга из " + place + " в переход " + number(r.transition + 1) + " имеет вес " +
               number(r.weight);
    case ClassReasonKind::OutputWeight:
        return "дуга из перехода " + number(r.transition + 1) + " в " + place + " имеет вес " +
               number(r.weight);
    case ClassReasonKind::SelfLoop:
        return transition + " и забирает из " + place + ", и кладёт в неё";
    case ClassReasonKind::TransitionInputs:
        // An empty list is a reason of its own: a transition with no input place breaks the state
        // machine rule just as one with two does. The word forms passed to counted are genitive
        // because they follow "из": "из 1 позиции", "из 2 позиций".
        return r.places.empty() ? transition + " не забирает ни из одной позиции"
                                : transition + " забирает из " +
                                      counted(r.places.size(), "позиции", "позиций", "позиций") +
                                      ": " + placeList(r.places);
    // Here the forms are accusative, since they follow "в": "в 1 позицию", "в 2 позиции". That is
    // why the words differ from the case above although both count places.
    case ClassReasonKind::TransitionOutputs:
        return r.places.empty() ? transition + " не кладёт ни в одну позицию"
                                : transition + " кладёт в " +
                                      counted(r.places.size(), "позицию", "позиции", "позиций") +
                                      ": " + placeList(r.places);
    // The marked graph rule wants exactly one transition on each side of a place, so none and
    // several both fail. The empty case needs its own sentence because there is no list to print.
    case ClassReasonKind::PlaceInputs:
        return r.transitions.empty()
                   ? "в " + place + " не кладёт ни один переход"
                   : "в " + place + " кладут " +
                         counted(r.transitions.size(), "переход", "перехода", "переходов") + ": " +
                         transitionList(r.transitions);
    case ClassReasonKind::PlaceOutputs:
        return r.transitions.empty()
                   ? "из " + place + " не забирает ни один переход"
                   : "из " + place + " забирают " +
                         counted(r.transitions.size(), "переход", "перехода", "переходов") + ": " +
                         transitionList(r.transitions);
    // Counterexample to free choice: r.transitions all take from r.place, yet r.transition among
    // them also needs the other places in r.places, so the choice at that place is not free.
    case ClassReasonKind::SharedPlace:
        return takenBy(r.place, r.transitions) + ", но " + transition + " забирает из " +
               placeList(r.places);
    // Names only the two places and who takes from each. What is wrong with the pair depends on
    // the class being tested, so writeClasses adds that ending.
    case ClassReasonKind::PostsetsOverlap:
        return takenBy(r.place, r.transitions) + ", а из P" + number(r.otherPlace + 1) + " — " +
               (r.otherTransitions.size() == 1 ? "переход " : "переходы ") +
               transitionList(r.otherTransitions);
    case ClassReasonKind::PlaceUncovered:
        return place + " не входит ни в один P-инвариант";
    case ClassReasonKind::TransitionUncovered:
        return transition + " не входит ни в один T-инвариант";
    case ClassReasonKind::Undecided:
        return "решатель не дал проверяемого ответа";
    }
    return "";
}

// Each answer makes one line. Unknown and No leave the loop body early with their reason, so the
// code after them deals only with classes that hold and may show a witness.
void writeClasses(const StructureReport& report, std::string& out)
{
    out += "\nКлассы сети\n";
    for (const ClassAnswer& a : report.classes) {
        out += std::string("  ") + className(a.netClass) + ": ";
        if (a.holds == Verdict::Unknown) {
            out += "не определено — " + reasonText(a.reason) + "\n";
            continue;
        }
        if (a.holds == Verdict::No) {
            out += "нет — " + reasonText(a.reason);
            // Two classes share this reason but ask different things of the two sets: extended
            // free choice needs them equal, asymmetric choice only needs one to contain the other.
            // Sets {1, 2} and {1} break the first rule and keep the second.
            if (a.reason.kind == ClassReasonKind::PostsetsOverlap)
                out += a.netClass == NetClass::ExtendedFreeChoice
                           ? ": общий переход есть, а наборы разные"
                           : ": общий переход есть, но ни один набор не содержит другой";
            out += "\n";
            continue;
        }
        out += "да";
        // The two witnesses are indexed differently. A conservative one holds a weight per place
        // and reads as a sum, (1, 2) giving "P1 + 2·P2"; a consistent one holds a firing count per
        // transition and reads as a vector.
        if (a.netClass == NetClass::Conservative)
            out += " — " + weightedSum(a.witness) + " не меняется при срабатываниях";
        else if (a.netClass == NetClass::Consistent)
            out += " — x = " + vector(a.witness) + ": C·x = 0";
        out += "\n";
    }
    // The classes are decided on ordinary arcs alone, so with inhibitor arcs present the answers
    // above describe the net without them. This note keeps a "да" from being read as a claim about
    // the whole net.
    if (report.net.hasInhibitors())
        out += "  В сети есть ингибиторные дуги: с ними она не входит ни в один из этих классов; "
               "выше — классы той же сети без ингибиторных дуг.\n";
}

// Tells the reader how far the list below can be trusted as complete. The parameter many is a
// capitalised genitive plural, "Сифонов" or "Ловушек", and is used only when a finished search
// found nothing.
void writeStop(const SetEnumeration& e, const char* many, std::string& out)
{
    const std::string found = number(std::int64_t(e.sets.size()));
    switch (e.stop) {
    case EnumerationStop::Complete:
        out += e.sets.empty() ? std::string("  ") + many + " нет.\n" : "  Всего: " + found + ".\n";
        return;
    // Of the early stops, only this one says that more sets exist. The memory, time and cancel
    // cases leave it open whether the list happens to be complete, and their wording says so.
    case EnumerationStop::CountLimit:
        out += "  Перечисление остановлено: их больше предела (" + number(e.countLimit) +
               "); ниже первые " + found + ".\n";
        return;
    case EnumerationStop::MemoryLimit:
        out += "  Перечисление остановлено: достигнут предел памяти (" + mebibytes(e.memoryLimit) +
               " МиБ); найдено " + found +
               ", есть ли другие, не "
               "известно.\n";
        return;
    case EnumerationStop::TimeLimit:
        out += "  Перечисление остановлено: истекло время (" + seconds(e.timeLimitMs) +
               " с); найдено " + found + ", есть ли другие, не известно.\n";
        return;
    case EnumerationStop::Cancelled:
        out += "  Перечисление прервано; найдено " + found + ", есть ли другие, не известно.\n";
        return;
    }
}

void writeSets(const StructureReport& report, std::string& out)
{
    // A search that did not run leaves no heading at all, which keeps it distinct from one that
    // ran and found nothing.
    if (report.siphons.ran) {
        out += "\nМинимальные сифоны (в пустой сифон фишки больше не попадут: всякий переход, "
               "который кладёт в него, из него же и забирает)\n";
        writeStop(report.siphons, "Сифонов", out);
        for (std::size_t i = 0; i < report.siphons.sets.size(); ++i) {
            const PlaceSet& s = report.siphons.sets[i];
            // The number is the index in report.siphons.sets plus one. The JSON uses the same
            // numbering for failingSiphon and emptySiphons, so a number found there can be looked
            // up in this list.
            out += "    " + number(std::int64_t(i) + 1) + ") " + placeSet(s.places) +
                   (s.marked ? " — с фишками" : " — пуст в начальной разметке");
            // An empty markedTrap stands for "no marked trap inside". This can be true of a siphon
            // that has tokens now: they may still drain away, because no trap holds them back.
            out += s.markedTrap.empty()
                       ? "; ловушки с фишками не содержит\n"
                       : "; содержит ловушку с фишками " + placeSet(s.markedTrap) + "\n";
        }
    }
    // Traps get no markedTrap remark: a marked trap keeps a token by itself, so whether it is
    // marked says all there is to say.
    if (report.traps.ran) {
        out += "\nМинимальные ловушки (ловушка с фишками их не теряет: всякий переход, который "
               "забирает из неё, в неё же и кладёт)\n";
        writeStop(report.traps, "Ловушек", out);
        for (std::size_t i = 0; i < report.traps.sets.size(); ++i) {
            const PlaceSet& s = report.traps.sets[i];
            out += "    " + number(std::int64_t(i) + 1) + ") " + placeSet(s.places) +
                   (s.marked ? " — с фишками\n" : " — пуста в начальной разметке\n");
        }
    }
}

// "переход 2 больше не откроется", "переходы 1, 2 больше не откроются".
std::string neverAgain(const std::vector<std::int32_t>& transitions)
{
    return transitions.size() == 1
               ? "переход " + transitionList(transitions) + " больше не откроется"
               : "переходы " + transitionList(transitions) + " больше не откроются";
}

// A transition that takes from several places of the set appears once per place, so duplicates are
// removed; std::unique drops only neighbours, hence the sort before it. Takers {0, 2} and {0, 1}
// merge into {0, 1, 2}.
std::vector<std::int32_t> takersOf(const StructureNet& net, const std::vector<std::int32_t>& places)
{
    std::vector<std::int32_t> ts;
    for (std::int32_t p : places)
        ts.insert(ts.end(), net.takers[std::size_t(p)].begin(), net.takers[std::size_t(p)].end());
    std::sort(ts.begin(), ts.end());
    ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
    return ts;
}

// These phrases finish the sentence that explains why no liveness claim is made, so they are
// clauses without a capital or a full stop.
const char* blockText(ClaimBlock b)
{
    switch (b) {
    case ClaimBlock::Inhibitors:
        return "в сети есть ингибиторные дуги";
    case ClaimBlock::NegativeStart:
        return "в начальной разметке есть отрицательные числа фишек";
    case ClaimBlock::NotFreeChoice:
        return "сеть не свободного выбора";
    case ClaimBlock::NotOrdinary:
        return "сеть не ординарна";
    case ClaimBlock::NoTransitions:
        return "в сети нет переходов";
    case ClaimBlock::None:
        break;
    }
    return "";
}

// Works in two stages: first whether the siphons contain marked traps, then what follows for
// liveness and deadlocks. The second stage needs the first, so an undecided status returns before
// any claim is printed.
void writeSiphonTrap(const StructureReport& report, std::string& out)
{
    if (!report.siphons.ran)
        return;
    const SiphonTrapReport& s = report.siphonTrap;
    out += "\nСифоны и ловушки вместе\n";
    // Filled only when the status is Fails and read again by the "not live" claim below. That
    // claim must therefore come only with Fails, or the sentence would name no siphon.
    std::string failing;
    switch (s.status) {
    case SiphonTrapStatus::Holds:
        out += "  Каждый сифон, из которого забирает какой-нибудь переход, содержит ловушку с "
               "фишками: такой сифон никогда не опустеет.\n";
        break;
    case SiphonTrapStatus::Fails: {
        // s.failing indexes the enumerated siphons and must be valid whenever the status is Fails.
        // Once that siphon is empty no token can return to it, so every transition taking from it
        // stays closed; takersOf collects exactly those.
        const PlaceSet& f = report.siphons.sets[std::size_t(s.failing)];
        failing = placeSet(f.places);
        out += "  Сифон " + failing +
               " не содержит ловушки с фишками: он может опустеть, и тогда " +
               neverAgain(takersOf(report.net, f.places)) + ".\n";
        break;
    }
    case SiphonTrapStatus::Undecided:
        out += "  Не решено, содержит ли каждый сифон ловушку с фишками: перечислены не все "
               "сифоны.\n";
        return;
    }
    // Commoner's theorem covers both free choice and extended free choice, and the text names the
    // narrower class when it applies. Anything else falls to the extended wording, which is read
    // only in the two Commoner cases.
    const bool fc = report.answer(NetClass::FreeChoice).holds == Verdict::Yes;
    const std::string kind = fc ? "свободного выбора" : "расширенного свободного выбора";
    switch (s.liveness) {
    case LivenessClaim::LiveByCommoner:
        out += "  Сеть " + kind + " без ингибиторных дуг, поэтому по теореме Коммонера она жива.\n";
        break;
    case LivenessClaim::NotLiveByCommoner:
        out += "  Сеть " + kind +
               " без ингибиторных дуг, поэтому по теореме Коммонера она не жива: сифон " + failing +
               " можно опустошить.\n";
        break;
    // For asymmetric choice the siphon condition is sufficient but not necessary, so there is a
    // positive claim and no matching "not live" one.
    case LivenessClaim::LiveAsymmetric:
        out += "  Сеть несимметричного выбора без ингибиторных дуг: этого достаточно, чтобы она "
               "была жива.\n";
        break;
    case LivenessClaim::None:
        out += std::string("  О живости по теореме Коммонера не судим: ") +
               blockText(s.livenessBlock) + ".\n";
        break;
    }
    // Tested apart from liveness, since a net can be free of deadlocks where no liveness claim is
    // possible. The argument needs weights of 1: with weight 2, a place holding one token blocks a
    // transition without being empty, and the empty places need not form a siphon.
    if (s.deadlockFree)
        out += "  Сеть ординарна и без ингибиторных дуг, поэтому тупиков в ней нет: в тупике "
               "пустые входные позиции переходов составили бы пустой сифон.\n";
}

// Called only where the verdict is Unknown. Solved shares the last sentence with Failed for that
// reason: the solver finished, but its result did not settle the question.
const char* statusText(SolverStatus s)
{
    switch (s) {
    case SolverStatus::TimeLimit:
        return "решатель не успел за отведённое время";
    case SolverStatus::Cancelled:
        return "расчёт прерван";
    case SolverStatus::Failed:
    case SolverStatus::Solved:
        break;
    }
    return "решатель не дал проверяемого ответа";
}

// Each verdict is printed with its certificate, so a reader can multiply by C and check it by hand
// instead of relying on the solver.
void writeBoundedness(const StructureReport& report, std::string& out)
{
    const BoundednessReport& b = report.boundedness;
    if (!b.ran)
        return;
    out += "\nСтруктурная ограниченность (есть ли y > 0, при котором y·C ≤ 0)\n";
    switch (b.bounded) {
    case Verdict::Yes:
        // With all y positive and y·C ≤ 0, firing cannot raise y·M, so each place is capped by the
        // starting sum. For y = (1, 2) and y·M0 = 6, the second place can hold at most 3 tokens.
        out += "  Да: y = " + vector(b.y) + ", y·C = " + vector(b.yC) +
               ". Сумма y·M не растёт, поэтому сеть ограничена при любой начальной разметке.\n";
        // The verdict holds for any start, while the bounds belong to this one; they may be
        // absent, and then the line is left out.
        if (!b.bounds.empty()) {
            out += "  При этой разметке:";
            for (std::size_t p = 0; p < b.bounds.size(); ++p)
                out += std::string(p ? "," : "") + " P" + number(std::int64_t(p) + 1) + " ≤ " +
                       number(b.bounds[p]);
            out += "\n";
        }
        break;
    case Verdict::No:
        out += "  Нет: x = " + vector(b.x) + ", C·x = " + vector(b.Cx) +
               " — такие срабатывания добавляют фишки и ни одной не убирают, ";
        // Firing x over and over adds tokens without end only if nothing forbids the firings.
        // Inhibitor arcs can close a transition as tokens pile up, so with them the claim is
        // limited to the net without those arcs.
        out += report.net.hasInhibitors()
                   ? "так что без ингибиторных дуг при достаточной начальной разметке сеть была "
                     "бы не ограничена; ингибиторные дуги могут это остановить.\n"
                   : "так что при достаточной начальной разметке сеть не ограничена.\n";
        break;
    case Verdict::Unknown:
        out += std::string("  Не определено: ") + statusText(b.status) + ".\n";
        break;
    }
}

// Runs on the same flag as the boundedness section and has none of its own; the JSON nests the two
// in the same way.
void writeStateEquation(const StructureReport& report, std::string& out)
{
    if (!report.boundedness.ran)
        return;
    out += "\nУравнение состояния M = M0 + C·x (x ≥ 0 — целые числа срабатываний)\n";
    out += "  Разметка M достижима, только если уравнение решается. Может ли открыться каждый "
           "переход:\n";
    // Goes by the answers present, not by the number of transitions: opens[t] belongs to
    // transition t, and the list is shorter when the work stopped early. The line after the loop
    // accounts for the rest.
    for (std::size_t t = 0; t < report.opens.size(); ++t) {
        const StateEquationAnswer& a = report.opens[t];
        out += "    Переход " + number(std::int64_t(t) + 1) + ": ";
        if (a.allows == Verdict::Yes) {
            // No firings needed means the start marking already meets the transition's demands,
            // which deserves plainer words than a row of zeros.
            const bool zero =
                std::all_of(a.x.begin(), a.x.end(), [](std::int64_t v) { return v == 0; });
            out += zero ? "уравнение не мешает: x = 0 (открыт в начальной разметке).\n"
                        : "уравнение не мешает: x = " + vector(a.x) + ".\n";
        } else if (a.allows == Verdict::No && a.integerGap) {
            // Fractional firing counts would satisfy the equation but whole ones cannot, so no
            // weight vector y proves it and none is printed.
            out += "не откроется никогда: уравнение решается только дробными x.\n";
        } else if (a.allows == Verdict::No) {
            // The proof in numbers: if y = (1, 1) does not grow and starts at 1, while the
            // transition needs a token in both places and so a sum of 2, no reachable marking can
            // open it.
            out += "не откроется никогда: y = " + vector(a.y) +
                   ", y·C ≤ 0, так что y·M не "
                   "больше y·M0 = " +
                   number(a.yStart) + ", а для перехода нужно y·M ≥ " + number(a.yNeeded) + ".\n";
        } else {
            out += std::string("не определено: ") + statusText(a.status) + ".\n";
        }
    }
    // Says why the list is short, so a missing transition is not taken for one that cannot open.
    // Cancellation is named first; otherwise the time limit is given as the cause.
    if (!report.opensComplete && report.opens.size() < std::size_t(report.net.transitions))
        out += "  Остальные переходы не проверены: " +
               std::string(report.cancelled ? "расчёт прерван" : "истекло отведённое время") +
               ".\n";
}

// Explains a deadlock in three layers: the enumerated siphons that are empty in it, the largest
// empty siphon if it says more than those, and the transitions blocked for some other reason.
void writeDeadlock(const StructureReport& report, const DeadlockExplanation& d, std::string& out)
{
    out += "    Тупик " + vector(d.marking) + ": ";
    // Collects the places of all the siphons named, to be compared later with the largest empty
    // siphon.
    std::vector<std::int32_t> listed;
    std::vector<std::string> names;
    for (std::int32_t i : d.emptySiphons) {
        const auto& places = report.siphons.sets[std::size_t(i)].places;
        names.push_back(placeSet(places));
        listed.insert(listed.end(), places.begin(), places.end());
    }
    // An enumeration that stopped early may have missed every siphon that is empty here. The
    // largest empty one is then named instead, and listed is set to it so the comparison below
    // does not print it twice.
    if (names.empty() && !d.largestEmpty.empty()) {
        names.push_back(placeSet(d.largestEmpty));
        listed = d.largestEmpty;
    }
    // Siphons may overlap, and the comparison below is element by element, so the list must ascend
    // without repeats, as d.largestEmpty does. {0, 1} and {1, 2} become {0, 1, 2}.
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    if (names.empty()) {
        out += "пустых сифонов нет.\n";
    } else {
        std::string all;
        for (std::size_t i = 0; i < names.size(); ++i)
            all += (i ? ", " : "") + names[i];
        out += names.size() == 1 ? "в тупике пуст сифон " + all +
                                       ": ни один переход, берущий из него, больше не откроется.\n"
                                 : "в тупике пусты сифоны " + all +
                                       ": ни один переход, берущий из них, больше не откроется.\n";
        // The largest empty siphon may include places that belong to none of the siphons named.
        // With {0, 1, 2} listed and {0, 1, 2, 4} as the largest, P5 is the extra place and the
        // line is printed.
        if (listed != d.largestEmpty)
            out += "      Вместе с другими пустыми позициями это сифон " +
                   placeSet(d.largestEmpty) + ": " + neverAgain(d.siphonBlocked) + ".\n";
    }
    // These transitions are closed without help from an empty siphon. The meaning of b.needed
    // depends on b.inhibitor: a weight the place falls short of, or a threshold its tokens have
    // reached.
    for (const BlockedTransition& b : d.otherwise)
        out += "      Переход " + number(b.transition + 1) + " закрыт иначе: в P" +
               number(b.place + 1) + " " + tokens(b.tokens) +
               (b.inhibitor ? ", а ингибиторный порог " + number(b.needed) + ".\n"
                            : ", а нужно " + number(b.needed) + ".\n");
}

// Uses results of a reachability graph supplied to the analysis; without them the section is
// skipped, since structure alone cannot list actual deadlocks.
void writeBehaviour(const StructureReport& report, std::string& out)
{
    if (!report.factsGiven)
        return;
    out += "\nСтруктура и поведение (по графу достижимости)\n";
    // deadKnown also tells whether the graph was built in full. If it was not, finding no deadlock
    // says something only about the markings visited, and the sentence is weakened to match.
    if (report.deadlockCount == 0) {
        out +=
            report.deadKnown ? "  Тупиков нет.\n" : "  Среди просмотренных разметок тупиков нет.\n";
    } else {
        // deadlockCount covers every deadlock found, while report.deadlocks holds only those
        // explained. With 50 found and 10 explained, the line gives both numbers.
        out += "  Тупиков найдено: " + number(std::int64_t(report.deadlockCount)) +
               (report.deadlocks.size() < report.deadlockCount
                    ? "; разобраны первые " + number(std::int64_t(report.deadlocks.size())) + ".\n"
                    : ".\n");
        for (const DeadlockExplanation& d : report.deadlocks)
            writeDeadlock(report, d, out);
    }
    // A transition is dead only if it opens in no reachable marking, and a marking not yet visited
    // could open it. A partial graph therefore cannot support the list.
    if (!report.deadKnown) {
        out += "  Мёртвые переходы не известны: граф достижимости построен не полностью.\n";
        return;
    }
    if (report.dead.empty()) {
        out += "  Мёртвых переходов нет.\n";
        return;
    }
    out += "  Мёртвые переходы (не открываются ни в одной достижимой разметке):\n";
    for (const DeadTransitionExplanation& e : report.dead) {
        out += "    Переход " + number(e.transition + 1) + ": ";
        switch (e.kind) {
        case DeadReasonKind::EmptySiphon:
            out += "сифон " + placeSet(e.siphon) +
                   " пуст с самого начала, а переход из него забирает.\n";
            break;
        // The weighted sum stays at yStart for good, so a transition that needs a larger sum
        // cannot open. With P1 + P2 fixed at 1, one that takes a token from both needs 2.
        case DeadReasonKind::Invariant:
            out += "P-инвариант " + weightedSum(e.y) + " всегда равен " + number(e.yStart) +
                   ", а чтобы переход открылся, нужно не меньше " + number(e.yNeeded) + ".\n";
            break;
        // A weaker certificate than the invariant: the sum may fall but not rise. The start value
        // is then an upper limit instead of a constant, and the conclusion is the same.
        case DeadReasonKind::NonIncreasing:
            out += "сумма " + weightedSum(e.y) + " не растёт (y·C ≤ 0) и в начале равна " +
                   number(e.yStart) + ", а чтобы переход открылся, нужно не меньше " +
                   number(e.yNeeded) + ".\n";
            break;
        case DeadReasonKind::IntegerGap:
            out += "уравнение состояния разрешает ему открыться только при дробных числах "
                   "срабатываний.\n";
            break;
        // The transition is dead by the graph, yet none of the structural proofs covers it. That
        // is a normal outcome, since these proofs give sufficient reasons only.
        case DeadReasonKind::None:
            out += "по структуре сети это не объясняется.\n";
            break;
        }
    }
}

} // namespace

// Fixes the order of the sections. Siphons and traps are listed before the parts that draw on
// them, so every set named later has already been introduced. Each writer decides for itself
// whether its results exist, so this function tests nothing but the cancel flag.
std::string formatStructureText(const StructureReport& report)
{
    std::string out =
        "Структура сети: " +
        counted(std::uint64_t(report.net.places), "позиция", "позиции", "позиций") + ", " +
        counted(std::uint64_t(report.net.transitions), "переход", "перехода", "переходов") + "\n";
    // The bounds and the siphon marks below hold for this marking only, so the heading says
    // whether it is the described start or the net's current state.
    out += std::string(report.startIsInitial ? "Начальная разметка (из описания): "
                                             : "Начальная разметка (текущая разметка сети): ") +
           vector(report.start) + "\n";
    // Comes ahead of the sections so that short or absent ones further down are read as unfinished
    // work.
    if (report.cancelled)
        out += "Расчёт прерван: ниже то, что успели найти.\n";
    writeMatrices(report, out);
    writeClasses(report, out);
    writeSets(report, out);
    writeSiphonTrap(report, out);
    writeBoundedness(report, out);
    writeStateEquation(report, out);
    writeBehaviour(report, out);
    return out;
}

namespace {

std::string boolean(bool b)
{
    return b ? "true" : "false";
}

// Adds quotes but escapes nothing. That is enough for the fixed keys passed to it here; a string
// with quotes, backslashes or control characters would break the JSON.
std::string text(const char* s)
{
    return std::string("\"") + s + "\"";
}

// For values such as weights, counts and markings, which are written unchanged. Index lists must
// go through ones instead.
template <typename T> std::string array(const std::vector<T>& values)
{
    std::string s = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        s += (i ? "," : "") + number(values[i]);
    return s + "]";
}

// Indices from 1.
std::string ones(const std::vector<std::int32_t>& values)
{
    // Passing token counts here would raise each by one and still look plausible, so the choice
    // between ones and array has to follow what the numbers mean.
    std::string s = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        s += (i ? "," : "") + number(values[i] + 1);
    return s + "]";
}

// Unknown shares the final return with any value outside the enumeration, so an unexpected verdict
// reads as undecided and not as an answer.
const char* verdictName(Verdict v)
{
    switch (v) {
    case Verdict::Yes:
        return "yes";
    case Verdict::No:
        return "no";
    case Verdict::Unknown:
        break;
    }
    return "unknown";
}

// Programs compare these keys literally, so rewording one breaks its readers, while the Russian
// sentences in className can change freely.
const char* classKey(NetClass c)
{
    switch (c) {
    case NetClass::Ordinary:
        return "ordinary";
    case NetClass::Pure:
        return "pure";
    case NetClass::StateMachine:
        return "state-machine";
    case NetClass::MarkedGraph:
        return "marked-graph";
    case NetClass::FreeChoice:
        return "free-choice";
    case NetClass::ExtendedFreeChoice:
        return "extended-free-choice";
    case NetClass::AsymmetricChoice:
        return "asymmetric-choice";
    case NetClass::Conservative:
        return "conservative";
    case NetClass::Consistent:
        return "consistent";
    }
    return "";
}

const char* reasonKey(ClassReasonKind k)
{
    switch (k) {
    case ClassReasonKind::None:
        return "none";
    case ClassReasonKind::NotOrdinary:
        return "not-ordinary";
    case ClassReasonKind::InputWeight:
        return "input-weight";
    case ClassReasonKind::OutputWeight:
        return "output-weight";
    case ClassReasonKind::SelfLoop:
        return "self-loop";
    case ClassReasonKind::TransitionInputs:
        return "transition-inputs";
    case ClassReasonKind::TransitionOutputs:
        return "transition-outputs";
    case ClassReasonKind::PlaceInputs:
        return "place-inputs";
    case ClassReasonKind::PlaceOutputs:
        return "place-outputs";
    case ClassReasonKind::SharedPlace:
        return "shared-place";
    case ClassReasonKind::PostsetsOverlap:
        return "postsets-overlap";
    case ClassReasonKind::PlaceUncovered:
        return "place-uncovered";
    case ClassReasonKind::TransitionUncovered:
        return "transition-uncovered";
    case ClassReasonKind::Undecided:
        return "undecided";
    }
    return "";
}

// A reason over place 0, transition 1 and weight 3 becomes kind "input-weight", place 1,
// transition 2, weight 3. Members that do not apply are left out, so a reader should look at kind
// before the rest.
std::string reasonJson(const ClassReason& r)
{
    std::string s = "{\"kind\":" + text(reasonKey(r.kind));
    // A negative index means "not set". The test must come before adding 1, or an unset place
    // would be written as 0.
    if (r.place >= 0)
        s += ",\"place\":" + number(r.place + 1);
    if (r.otherPlace >= 0)
        s += ",\"otherPlace\":" + number(r.otherPlace + 1);
    if (r.transition >= 0)
        s += ",\"transition\":" + number(r.transition + 1);
    // Weight has no value that means "not set", so the kind decides whether it is written.
    if (r.kind == ClassReasonKind::InputWeight || r.kind == ClassReasonKind::OutputWeight)
        s += ",\"weight\":" + number(r.weight);
    // The lists go by kind and not by whether they are empty, because an empty one carries
    // meaning: for "transition-inputs" it says the transition takes from no place.
    if (r.kind == ClassReasonKind::TransitionInputs ||
        r.kind == ClassReasonKind::TransitionOutputs || r.kind == ClassReasonKind::SharedPlace)
        s += ",\"places\":" + ones(r.places);
    if (r.kind == ClassReasonKind::PlaceInputs || r.kind == ClassReasonKind::PlaceOutputs ||
        r.kind == ClassReasonKind::SharedPlace || r.kind == ClassReasonKind::PostsetsOverlap)
        s += ",\"transitions\":" + ones(r.transitions);
    if (r.kind == ClassReasonKind::PostsetsOverlap)
        s += ",\"otherTransitions\":" + ones(r.otherTransitions);
    // Written for whatever kind comes with one; its presence is the only signal.
    if (!r.certificate.empty())
        s += ",\"certificate\":" + array(r.certificate);
    return s + "}";
}

const char* stopKey(EnumerationStop s)
{
    switch (s) {
    case EnumerationStop::Complete:
        return "complete";
    case EnumerationStop::CountLimit:
        return "count-limit";
    case EnumerationStop::MemoryLimit:
        return "memory-limit";
    case EnumerationStop::TimeLimit:
        return "time-limit";
    case EnumerationStop::Cancelled:
        return "cancelled";
    }
    return "";
}

// Gives the limits beside the result, so a program can tell which one ended the search and by how
// much to raise it.
std::string setsJson(const SetEnumeration& e, bool siphons)
{
    std::string s =
        "{\"stop\":" + text(stopKey(e.stop)) + ",\"complete\":" + boolean(e.complete()) +
        ",\"nodes\":" + std::to_string(e.nodes) + ",\"bytes\":" + std::to_string(e.bytes) +
        ",\"countLimit\":" + std::to_string(e.countLimit) +
        ",\"memoryLimit\":" + std::to_string(e.memoryLimit) +
        ",\"timeLimitMs\":" + number(e.timeLimitMs) + ",\"sets\":[";
    for (std::size_t i = 0; i < e.sets.size(); ++i) {
        s += std::string(i ? "," : "") + "{\"places\":" + ones(e.sets[i].places) +
             ",\"marked\":" + boolean(e.sets[i].marked);
        // Only siphons have this member. There an empty array means no marked trap inside, while
        // its absence in the traps list means the question does not arise.
        if (siphons)
            s += ",\"markedTrap\":" + ones(e.sets[i].markedTrap);
        s += "}";
    }
    return s + "]}";
}

const char* solverKey(SolverStatus s)
{
    switch (s) {
    case SolverStatus::Solved:
        return "solved";
    case SolverStatus::TimeLimit:
        return "time-limit";
    case SolverStatus::Cancelled:
        return "cancelled";
    case SolverStatus::Failed:
        break;
    }
    return "failed";
}

// Unlike blockText, None has a key of its own, because the JSON writes the block in every
// siphonTrap object, including when a claim was made.
const char* blockKey(ClaimBlock b)
{
    switch (b) {
    case ClaimBlock::None:
        return "none";
    case ClaimBlock::Inhibitors:
        return "inhibitors";
    case ClaimBlock::NegativeStart:
        return "negative-start";
    case ClaimBlock::NotFreeChoice:
        return "not-free-choice";
    case ClaimBlock::NotOrdinary:
        return "not-ordinary";
    case ClaimBlock::NoTransitions:
        return "no-transitions";
    }
    return "";
}

const char* livenessKey(LivenessClaim c)
{
    switch (c) {
    case LivenessClaim::None:
        return "none";
    case LivenessClaim::LiveByCommoner:
        return "live-commoner";
    case LivenessClaim::NotLiveByCommoner:
        return "not-live-commoner";
    case LivenessClaim::LiveAsymmetric:
        return "live-asymmetric-choice";
    }
    return "";
}

const char* siphonTrapKey(SiphonTrapStatus s)
{
    switch (s) {
    case SiphonTrapStatus::Holds:
        return "holds";
    case SiphonTrapStatus::Fails:
        return "fails";
    case SiphonTrapStatus::Undecided:
        break;
    }
    return "undecided";
}

const char* deadKey(DeadReasonKind k)
{
    switch (k) {
    case DeadReasonKind::EmptySiphon:
        return "empty-siphon";
    case DeadReasonKind::Invariant:
        return "invariant";
    case DeadReasonKind::NonIncreasing:
        return "non-increasing";
    case DeadReasonKind::IntegerGap:
        return "integer-gap";
    case DeadReasonKind::None:
        break;
    }
    return "none";
}

// Writes [place, transition, weight] triples, both indices from 1: transition 0 taking 2 from
// place 3 gives [4,1,2]. Only existing arcs appear, so large nets that get no text matrix are
// still given in full.
std::string arcsJson(const StructureNet& net, const std::vector<std::vector<StructureArc>>& arcs)
{
    std::string s = "[";
    // With two nested loops and transitions that may have no arcs, neither index tells when the
    // first triple is written, so a flag decides on the comma.
    bool first = true;
    for (int t = 0; t < net.transitions; ++t)
        for (const StructureArc& a : arcs[std::size_t(t)]) {
            s += std::string(first ? "" : ",") + "[" + number(a.place + 1) + "," + number(t + 1) +
                 "," + number(a.weight) + "]";
            first = false;
        }
    return s + "]";
}

// Returns members without the enclosing braces; formatStructureJson opens the object with the
// transition number and closes it.
std::string answerJson(const StateEquationAnswer& a)
{
    std::string s =
        "\"opens\":" + text(verdictName(a.allows)) + ",\"status\":" + text(solverKey(a.status));
    if (a.allows == Verdict::Yes)
        s += ",\"x\":" + array(a.x);
    if (a.allows == Verdict::No) {
        s += ",\"integerGap\":" + boolean(a.integerGap);
        // The y proof exists only when the equation fails even for fractional x. With an integer
        // gap there is none, and leaving the members out avoids offering values that prove
        // nothing.
        if (!a.integerGap)
            s += ",\"y\":" + array(a.y) + ",\"yStart\":" + number(a.yStart) +
                 ",\"yNeeded\":" + number(a.yNeeded);
    }
    return s;
}

} // namespace

// Builds the same report as the text, in one pass and with no size limit on the arcs. Parts that
// were not computed are left out as whole keys and not written as null, so readers must test for
// the key.
std::string formatStructureJson(const StructureReport& report)
{
    const StructureNet& net = report.net;
    std::string s = "{\"places\":" + number(net.places) +
                    ",\"transitions\":" + number(net.transitions) +
                    ",\"start\":" + array(report.start) +
                    ",\"startIsInitial\":" + boolean(report.startIsInitial) +
                    ",\"cancelled\":" + boolean(report.cancelled);
    s += ",\"pre\":" + arcsJson(net, net.pre) + ",\"post\":" + arcsJson(net, net.post) +
         ",\"inhibitors\":" + arcsJson(net, net.inhibitors) + ",\"incidence\":[";
    bool first = true;
    for (int t = 0; t < net.transitions; ++t)
        for (const StructureArc& c : net.changes(t)) {
            s += std::string(first ? "" : ",") + "[" + number(c.place + 1) + "," + number(t + 1) +
                 "," + number(c.weight) + "]";
            first = false;
        }
    s += "],\"classes\":[";
    for (std::size_t i = 0; i < report.classes.size(); ++i) {
        const ClassAnswer& a = report.classes[i];
        s += std::string(i ? "," : "") + "{\"class\":" + text(classKey(a.netClass)) +
             ",\"holds\":" + text(verdictName(a.holds));
        // Unknown gets a reason as well as No, so a program can see why a class was left
        // undecided.
        if (a.holds != Verdict::Yes)
            s += ",\"reason\":" + reasonJson(a.reason);
        if (!a.witness.empty())
            s += ",\"witness\":" + array(a.witness);
        s += "}";
    }
    s += "],\"inhibitorsOutsideClasses\":" + boolean(net.hasInhibitors());
    if (report.siphons.ran)
        s += ",\"siphons\":" + setsJson(report.siphons, true);
    if (report.traps.ran)
        s += ",\"traps\":" + setsJson(report.traps, false);
    if (report.siphons.ran) {
        const SiphonTrapReport& st = report.siphonTrap;
        s += ",\"siphonTrap\":{\"status\":" + text(siphonTrapKey(st.status));
        // The same number as the siphon's position in the siphons array, counted from 1. A
        // negative index means no siphon failed, and the key is absent.
        if (st.failing >= 0)
            s += ",\"failingSiphon\":" + number(st.failing + 1);
        s += ",\"liveness\":" + text(livenessKey(st.liveness)) +
             ",\"livenessBlock\":" + text(blockKey(st.livenessBlock)) +
             ",\"deadlockFree\":" + boolean(st.deadlockFree) +
             ",\"deadlockBlock\":" + text(blockKey(st.deadlockBlock)) + "}";
    }
    const BoundednessReport& b = report.boundedness;
    // Both boundedness and stateEquation depend on this one flag and are absent together. Inside,
    // the certificate follows the verdict: y for yes, x for no, and neither for unknown.
    if (b.ran) {
        s += ",\"boundedness\":{\"bounded\":" + text(verdictName(b.bounded)) +
             ",\"status\":" + text(solverKey(b.status));
        if (b.bounded == Verdict::Yes)
            s += ",\"y\":" + array(b.y) + ",\"yC\":" + array(b.yC) +
                 ",\"bounds\":" + array(b.bounds);
        if (b.bounded == Verdict::No)
            s += ",\"x\":" + array(b.x) + ",\"Cx\":" + array(b.Cx);
        // Tells whether every transition got an answer. When it is false the array may be short,
        // and missing transitions are undecided.
        s += "},\"stateEquation\":{\"complete\":" + boolean(report.opensComplete) +
             ",\"transitions\":[";
        for (std::size_t t = 0; t < report.opens.size(); ++t)
            s += std::string(t ? "," : "") + "{\"transition\":" + number(std::int64_t(t) + 1) +
                 "," + answerJson(report.opens[t]) + "}";
        s += "]}";
    }
    if (report.factsGiven) {
        s += ",\"behaviour\":{\"deadlockCount\":" + std::to_string(report.deadlockCount) +
             ",\"deadlocks\":[";
        for (std::size_t i = 0; i < report.deadlocks.size(); ++i) {
            const DeadlockExplanation& d = report.deadlocks[i];
            // emptySiphons holds positions in the siphons array, while largestEmptySiphon holds
            // places and siphonBlocked transitions. All three count from 1, so only the key tells
            // them apart; marking holds token counts and stays as it is.
            s += std::string(i ? "," : "") + "{\"marking\":" + array(d.marking) +
                 ",\"emptySiphons\":" + ones(d.emptySiphons) +
                 ",\"largestEmptySiphon\":" + ones(d.largestEmpty) +
                 ",\"siphonBlocked\":" + ones(d.siphonBlocked) + ",\"otherwise\":[";
            for (std::size_t k = 0; k < d.otherwise.size(); ++k) {
                const BlockedTransition& o = d.otherwise[k];
                s += std::string(k ? "," : "") + "{\"transition\":" + number(o.transition + 1) +
                     ",\"place\":" + number(o.place + 1) + ",\"tokens\":" + number(o.tokens) +
                     ",\"needed\":" + number(o.needed) + ",\"inhibitor\":" + boolean(o.inhibitor) +
                     "}";
            }
            s += "]}";
        }
        // The dead array is written even when deadKnown is false, so a reader must check that flag
        // before taking an empty array to mean there are no dead transitions.
        s += "],\"deadKnown\":" + boolean(report.deadKnown) + ",\"dead\":[";
        for (std::size_t i = 0; i < report.dead.size(); ++i) {
            const DeadTransitionExplanation& e = report.dead[i];
            s += std::string(i ? "," : "") + "{\"transition\":" + number(e.transition + 1) +
                 ",\"reason\":" + text(deadKey(e.kind));
            // Each kind brings only its own proof: a siphon, or the weights with both sums. The
            // integer gap and the unexplained case have nothing to add beyond the reason key.
            if (e.kind == DeadReasonKind::EmptySiphon)
                s += ",\"siphon\":" + ones(e.siphon);
            if (e.kind == DeadReasonKind::Invariant || e.kind == DeadReasonKind::NonIncreasing)
                s += ",\"y\":" + array(e.y) + ",\"yStart\":" + number(e.yStart) +
                     ",\"yNeeded\":" + number(e.yNeeded);
            s += "}";
        }
        s += "]}";
    }
    return s + "}";
}

} // namespace petri
