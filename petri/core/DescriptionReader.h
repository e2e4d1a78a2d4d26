#pragma once
// The net description reader. Data flow: the caller copies the editor's text
// into a DescriptionBuffer; readDescription upper-cases it, finds the keywords,
// reads the two counts and cuts the three sections into comma fields in place;
// it returns the counts, the two T x P matrices and the marking, or the reason
// it refused. It never shows anything: the panel turns a refusal into its box.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace petri {

// The one limit of description text: the buffer's size, the largest file the
// loader takes and the figure its messages name.
inline constexpr std::size_t DescriptionLimit = 512;

// Largest place or transition count accepted. A 512-byte text holds at most
// 256 entries, so with one place or more no larger count could be read anyway;
// the limit keeps a place-less net from asking for millions of rows.
inline constexpr std::int32_t CountLimit = 512;

// 512 bytes of Windows-1251 text and a terminating zero.
struct DescriptionBuffer
{
    std::array<char, DescriptionLimit + 1> bytes{};

    void clear();
    // Clears, then copies. False (and the buffer left cleared) when the text
    // does not fit.
    bool assign(std::string_view text);
    // Bytes before the first zero, at most DescriptionLimit.
    std::size_t length() const;
    bool empty() const;
    char* data() { return bytes.data(); }
    const char* data() const { return bytes.data(); }
};

enum class Refusal
{
    None,
    MissingCountKeyword, // no "POS" or no "PER"
    NegativeCount,
    CountTooLarge,  // a count above CountLimit
    MissingSection, // "IN", "OUT" or "MARKS" absent while entries are needed
    MoveRanOff,     // the search for an entry's first character reached the end of the text
    NoField,        // an entry is still to be read and no comma field is left
};

struct NetDescription
{
    std::int32_t PosCount = 0, PerCount = 0;
    std::vector<std::int32_t> InArcs, OutArcs, Marks; // T x P row-major, T x P, P
};

struct ReadResult
{
    Refusal refusal = Refusal::None;
    NetDescription net; // empty after a refusal
    bool ok() const { return refusal == Refusal::None; }
};

// Works in place on the buffer (upper-cases it, cuts its fields). onMarkRead(P)
// runs each time a mark has been read (the caller sets the marks grid's column
// count to P there).
ReadResult readDescription(DescriptionBuffer& buffer,
                           const std::function<void(std::int32_t)>& onMarkRead = {});

// The same reading on any writable text: the text ends at its first zero byte
// or at the end of the span, whichever comes first, and nothing outside it is
// read or written. readDescription(buffer) is this on the buffer's text.
ReadResult readDescriptionText(std::span<char> text,
                               const std::function<void(std::int32_t)>& onMarkRead = {});

} // namespace petri
