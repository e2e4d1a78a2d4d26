#pragma once
// What the operating system says of this process's memory.

#include <cstdint>

namespace petri {

// The most resident memory this process has held since it started (Linux:
// VmHWM; elsewhere the resource usage's maximum), 0 when unknown.
std::uint64_t processPeakBytes();

} // namespace petri
