#pragma once

#include <functional>

namespace platform {

// Waits for `milliseconds` on the calling thread while letting every message
// through (repaints, keys, clicks, screen readers), so the windows stay
// responsive. Returns early, true, as soon as `stop()` holds after a message;
// false when the time ran out.
bool waitLettingMessagesThrough(int milliseconds, const std::function<bool()>& stop);

} // namespace platform
