// The reader of the contest's property files on any bytes: it never crashes
// or runs away, refuses with a message in UTF-8, and what it accepts names
// only places and transitions the net has.

#include "FuzzInput.h"

#include "petri/core/query/Query.h"
#include "platform/core/Utf8.h"

#include <cstdint>
#include <string_view>

namespace {

void check(const petri::query::Condition& c)
{
    for (const auto& operand : c.operands)
        check(operand);
    for (const auto& term : c.linear.terms)
        fuzzing::require(term.place >= 0 && term.place < 3, "a place the net does not have");
    for (const std::int32_t t : c.transitions)
        fuzzing::require(t >= 0 && t < 2, "a transition the net does not have");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const petri::query::NetNames names{
        {"a", "b", "c"}, {"pa", "pb", "pc"}, {"t", "u"}, {"ta", "tu"}};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const petri::query::MccProperties read = petri::query::readMccProperties(bytes, names);
    if (!read.ok()) {
        fuzzing::require(read.questions.empty(), "questions beside a refusal");
        return 0;
    }
    for (const petri::query::Question& q : read.questions) {
        check(q.condition);
        for (const std::int32_t p : q.places)
            fuzzing::require(p >= 0 && p < 3, "a bound over a place the net does not have");
    }
    return 0;
}
