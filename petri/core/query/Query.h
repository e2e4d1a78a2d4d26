#pragma once
// Questions about the reachable markings of a net. Data flow: a question is
// written as text ("P1 + P3 >= 2 and not fireable(4)", parseCondition) or
// read from the contest's property files (readMccProperties); either way
// places and transitions are resolved to their numbers against the net's
// names once, so a Condition is plain data that holds() decides on one
// marking. The search (Answers.h) asks it of every marking it stores.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace petri::query {

// Σ coefficient · tokens(place) + constant, compared with 0. Both sides of a
// comparison are moved to the left, and each place appears once.
struct Linear
{
    struct Term
    {
        std::int32_t place = 0; // from 0
        std::int64_t coefficient = 0;
    };
    std::vector<Term> terms; // by place
    std::int64_t constant = 0;
};

// The terms of one place added into one and zero terms dropped, in place
// order; false, leaving linear as it was, when a sum passes `largest` in size.
bool mergeTerms(Linear& linear, std::int64_t largest);

enum class Relation : std::uint8_t
{
    Less,
    LessOrEqual,
    Equal,
    NotEqual,
    GreaterOrEqual,
    Greater,
};

struct Condition
{
    enum class Kind : std::uint8_t
    {
        True,
        False,
        Not,      // operands[0]
        And,      // every operand
        Or,       // any operand
        Compare,  // linear relation 0
        Fireable, // one of the transitions is open
        Deadlock, // no transition is open
    };
    Kind kind = Kind::True;
    std::vector<Condition> operands;
    Linear linear;
    Relation relation = Relation::GreaterOrEqual;
    std::vector<std::int32_t> transitions; // from 0
};

// What a question may name, as the net gives it: places and transitions with
// their names and ids. A description's net has no ids (the lists are empty).
struct NetNames
{
    std::vector<std::string> placeNames, placeIds, transitionNames, transitionIds;
};

struct ParsedCondition
{
    Condition condition;
    std::string error;       // UTF-8, Russian, with the character it is at; empty on success
    std::size_t errorAt = 0; // the character (from 1) the error is at
    bool ok() const { return error.empty(); }
};

// The text of "Найти разметку:" and of korvala-batch query, UTF-8. Places are
// named by id, by name or as P<n> (the n-th place); transitions in
// fireable(...) by number, id, name or T<n>; quotes "..." take any name.
ParsedCondition parseCondition(std::string_view text, const NetNames& names);

// A question of the Model Checking Contest's property files.
struct Question
{
    enum class Kind : std::uint8_t
    {
        Reachable, // EF condition: some reachable marking satisfies it
        Invariant, // AG condition: every reachable marking does
        Bound,     // the most tokens the places hold together
    };
    std::string id; // the property's id, as the answer names it
    Kind kind = Kind::Reachable;
    Condition condition;
    std::vector<std::int32_t> places; // Bound
};

struct MccProperties
{
    std::vector<Question> questions;
    std::string error; // UTF-8, Russian; empty on success
    bool ok() const { return error.empty(); }
};

// ReachabilityCardinality.xml, ReachabilityFireability.xml and
// UpperBounds.xml: EF / AG formulas over integer-le, tokens-count,
// integer-constant, is-fireable, conjunction, disjunction and negation, and
// place-bound. Places and transitions are named by id (or, failing that, by
// name). Any DOCTYPE is refused, as in PNML.
MccProperties readMccProperties(std::string_view bytes, const NetNames& names);

// The places and transitions a condition reads: a search must not lose what
// happens to them.
struct Visible
{
    std::vector<std::int32_t> places, transitions;
    bool allTransitions = false; // deadlock asks of every transition
};
Visible visibleOf(const Condition& condition);

namespace detail {
__extension__ typedef __int128 Wide;

inline bool related(Wide value, Relation relation)
{
    switch (relation) {
    case Relation::Less:
        return value < 0;
    case Relation::LessOrEqual:
        return value <= 0;
    case Relation::Equal:
        return value == 0;
    case Relation::NotEqual:
        return value != 0;
    case Relation::GreaterOrEqual:
        return value >= 0;
    case Relation::Greater:
        return value > 0;
    }
    return false;
}
} // namespace detail

// Net is anything with transitions() and isOpen(t, marking), as CompiledNet.
template <class Net> bool holds(const Condition& c, const Net& net, const std::int32_t* marking)
{
    switch (c.kind) {
    case Condition::Kind::True:
        return true;
    case Condition::Kind::False:
        return false;
    case Condition::Kind::Not:
        return !holds(c.operands[0], net, marking);
    case Condition::Kind::And:
        for (const Condition& operand : c.operands)
            if (!holds(operand, net, marking))
                return false;
        return true;
    case Condition::Kind::Or:
        for (const Condition& operand : c.operands)
            if (holds(operand, net, marking))
                return true;
        return false;
    case Condition::Kind::Compare: {
        // 128 bits: a coefficient times a count, summed over many places.
        detail::Wide value = c.linear.constant;
        for (const Linear::Term& term : c.linear.terms)
            value += detail::Wide(term.coefficient) * marking[term.place];
        return detail::related(value, c.relation);
    }
    case Condition::Kind::Fireable:
        for (const std::int32_t t : c.transitions)
            if (net.isOpen(std::size_t(t), marking))
                return true;
        return false;
    case Condition::Kind::Deadlock:
        for (std::size_t t = 0; t < net.transitions(); ++t)
            if (net.isOpen(t, marking))
                return false;
        return true;
    }
    return false;
}

} // namespace petri::query
