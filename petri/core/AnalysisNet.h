#pragma once
// The net as the analyses see it: a copy of the model's matrices, so that the
// panel may go on running while an analysis works on it.

#include <cstdint>
#include <vector>

namespace petri {

class DmManager;

// T x P matrices, row = transition, exactly as DmManager keeps them (b > 0 an
// arc of weight b, b < 0 an inhibitor arc of threshold -b, outputs c > 0 add
// c tokens).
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

} // namespace petri
