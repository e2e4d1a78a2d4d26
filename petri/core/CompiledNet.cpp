/*
 * Flattens the arcs of a net into three shared arrays, with one record of start offsets per
 * transition. One arc can add to several arrays or to none.
 */
#include "petri/core/CompiledNet.h"

#include <algorithm>

namespace petri {

CompiledNet::CompiledNet(const AnalysisNet& net)
    : m_places(std::size_t(std::max(net.places, 0))), m_constant(m_places, 1)
{
    const int T = std::max(net.transitions, 0);
    m_ranges.reserve(std::size_t(T) + 1);
    for (int t = 0; t < T; ++t) {
        m_ranges.push_back({std::uint32_t(m_inputs.size()), std::uint32_t(m_inhibitors.size()),
                            std::uint32_t(m_changes.size())});
        for (const AnalysisNet::Arc& arc : net.arcsOf(std::size_t(t))) {
            const std::int32_t p = arc.place, b = arc.in, h = arc.inhibitor, c = arc.out;
            if (b > 0)
                m_inputs.push_back({p, b});
            // An inhibitor of -3 gives low -3 and high 3, so 2 tokens open it and 3 close it. The
            // minimum is tested first because negating it would overflow.
            if (h == std::numeric_limits<std::int32_t>::min())
                m_inhibitors.push_back({p, 1, 0}); // its threshold wraps: never open
            else if (h < 0)
                m_inhibitors.push_back({p, h, -h});
            // Both parts are at most 2^31 - 1, so the difference fits.
            const std::int32_t delta = c - b;
            if (delta != 0) {
                m_changes.push_back({p, delta});
                m_constant[std::size_t(p)] = 0;
            }
        }
    }
    // The lists of t end where those of t + 1 start, so the last transition needs this extra
    // record.
    m_ranges.push_back({std::uint32_t(m_inputs.size()), std::uint32_t(m_inhibitors.size()),
                        std::uint32_t(m_changes.size())});
    for (std::size_t t = 0; t < transitions(); ++t)
        m_mostChanges = std::max(m_mostChanges, changes(t).size());
}

} // namespace petri
