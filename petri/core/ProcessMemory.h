#pragma once
// What the operating system says of this process's memory.

#include <cstdint>

namespace petri {

// The most resident memory this process has held since it started, or since
// restartProcessPeak (Linux: VmHWM; elsewhere the resource usage's maximum),
// 0 when unknown.
std::uint64_t processPeakBytes();

// The peak starts again from what the process holds now, so that the next
// reading is one job's and not an earlier job's. False where the system does
// not offer it: the peak then stays the one since the start.
bool restartProcessPeak();

} // namespace petri
