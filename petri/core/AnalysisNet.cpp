#include "petri/core/AnalysisNet.h"

#include "petri/core/DmManager.h"

#include <algorithm>

namespace petri {

AnalysisNet AnalysisNet::fromModel(const DmManager& model)
{
    AnalysisNet net;
    net.places = model.PosCount;
    net.transitions = model.PerCount;
    net.in = model.InArcs;
    net.out = model.OutArcs;
    return net;
}

bool AnalysisNet::hasInhibitors() const
{
    return std::any_of(in.begin(), in.end(), [](std::int32_t b) { return b < 0; });
}

} // namespace petri
