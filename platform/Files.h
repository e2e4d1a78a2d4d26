#pragma once
// The files the user names, read and written one way everywhere.
//
// Reading takes a regular file only (core/RegularFile.h), so a named pipe or
// a device never blocks a window. Writing goes through saveFile: the whole new
// content is written beside the file and put in its place only once written
// (QSaveFile, the commit checked), so a full disk or a lost connection leaves
// the old file as it was. Both throw platform::Error, which the dispatch point
// shows in the standard error box: "Cannot open file NAME" and
// "Cannot create file NAME", the same words in every window.

#include "platform/core/RegularFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

namespace platform {

// A file name as the boxes show it.
std::string shownFileName(const QString& fileName);

// At most limit + 1 bytes of the file, so a caller can tell that it is larger
// than limit.
QByteArray readUserFile(const QString& fileName, std::size_t limit);

// The file opened for reading as the caller goes, for files too large to hold
// whole; the same errors.
OpenedFile openUserFile(const QString& fileName);

// Replaces the file's content with bytes, or leaves the old file untouched and
// throws. A link is followed and kept. In a folder the user may not write but
// with a file the user may, there is no room for a new file beside it: the
// file is rewritten in place, but only after room for the new bytes has been
// reserved, and its old bytes are put back if the writing fails all the same.
void saveFile(const QString& fileName, const QByteArray& bytes);

// The error saveFile throws, for commands that find a fault of their own.
[[noreturn]] void cannotCreate(const QString& fileName);

} // namespace platform
