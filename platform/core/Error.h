#pragma once
// An error that leaves a command: a file that cannot be opened or created, a
// cell that is not an integer. Commands let it escape; the application's one
// dispatch point shows it in the standard error box (see Application.h).

#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error
{
public:
    explicit Error(const std::string& utf8Text) : std::runtime_error(utf8Text) {}
};

// The text the standard error box shows: a full stop is added when the last
// character sorts after ".". Works on UTF-8 bytes: the last byte of a multi-byte
// character is at least 0x80, so it sorts after "." just as the character does.
std::string errorBoxText(std::string text);

} // namespace platform
