#pragma once

namespace platform {

// Blocks the calling thread; the windows do not respond meanwhile.
void sleepMs(int milliseconds);

} // namespace platform
