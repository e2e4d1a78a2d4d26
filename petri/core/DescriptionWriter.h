#pragma once
// Writing a net back as description text: the counts, both matrices one row
// per line, and the marking, as Windows-1251 bytes with CR LF line breaks.
// The reader finds its keywords anywhere, even inside words, so the only other
// text is one comment line, cleaned of every keyword it could hold.

#include "petri/core/DescriptionReader.h"

#include <string>
#include <string_view>

namespace petri {

// commentUtf8 goes first on its own line (nothing when empty); characters
// without a Windows-1251 byte become "?", line breaks and other control
// characters "_", and every keyword in it is broken up by a "_" so the reader
// passes over it. The net's arrays must have the sizes its counts give.
std::string writeDescription(const NetDescription& net, std::string_view commentUtf8 = {});

// The shortest text the reader reads back to this net: no blanks, braces,
// line breaks or comment, the sections in the order that lets each end the
// one before it, a value the reader would find next anyway written once, and
// each count beside an entry that holds the same number. Any net the reader
// gives, with entries that the firing rule tells apart, can be written so in
// no more bytes than its description took.
std::string writeShortestDescription(const NetDescription& net);

// The first of these that fits in limit bytes: writeDescription with the
// comment, without it, the same on one line without blanks, the shortest.
// When none fits, the shortest (the caller says how long it is).
std::string writeFittingDescription(const NetDescription& net, std::string_view commentUtf8,
                                    std::size_t limit = DescriptionLimit);

// The comment as writeDescription puts it: Windows-1251, no keyword left.
std::string descriptionComment(std::string_view commentUtf8);

// Text as the editor keeps it: the file's bytes up to the first zero byte. The
// editor keeps a file's own line breaks, so building from it sees these bytes
// and the 512-byte limit is measured on them.
std::string editorBytes(std::string_view fileBytes);

} // namespace petri
