#pragma once
// Loading description text, the same way everywhere: the bytes (a file's or
// the editor's) are refused when there are more than DescriptionLimit, copied
// into the DescriptionBuffer (the text is what comes before the first zero
// byte), and an empty text stops there; then the reader takes the buffer.
// Open stops after the copy; "Создать из описания" and korvala-batch go on
// to read.

#include "petri/core/DescriptionReader.h"

#include <functional>
#include <string>
#include <string_view>

namespace petri {

enum class LoadStop
{
    None,
    TooLarge, // more bytes than DescriptionLimit; the buffer is left cleared
    Empty,    // no text before the first zero byte
    Refused,  // the reader refused the text
};

// The first two steps: the bytes into the buffer.
LoadStop fillDescriptionBuffer(std::string_view bytes, DescriptionBuffer& buffer);

struct LoadResult
{
    LoadStop stop = LoadStop::None;
    ReadResult read; // the net, or the reader's refusal
    bool ok() const { return stop == LoadStop::None; }
};

// Every step. beforeRead runs once the text is known not to be empty, just
// before the reader (the panel tears the old net down there); onMarkRead is
// handed to the reader.
LoadResult loadDescription(std::string_view bytes, DescriptionBuffer& buffer,
                           const std::function<void()>& beforeRead = {},
                           const std::function<void(std::int32_t)>& onMarkRead = {});

// The size messages: of a file being opened, and of the editor's text.
std::string fileTooLargeText();
std::string textTooLargeText();

} // namespace petri
