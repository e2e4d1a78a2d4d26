/*
 * Ends an error text with a full stop, judging by its last byte alone.
 */
#include "platform/core/Error.h"

namespace platform {

std::string errorBoxText(std::string text)
{
    // The cast keeps bytes from 0x80 up above '.' where char is signed. "Done!" stays as it is,
    // since '!' sorts lower.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace platform
