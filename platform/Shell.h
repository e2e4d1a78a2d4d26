#pragma once
// The desktop's "open" of a document, in place of the Windows shell. The name
// is resolved against the current folder. It is handed to the opener as a single
// argument; no shell command line is ever built from it.

#include <QString>
#include <QWidget>

#include <functional>

namespace platform {

class Shell
{
public:
    // False when the file does not exist or no application can open it.
    static bool openDocument(QWidget* owner, const QString& name);

    // Test seam: replaces the desktop's opener; it receives the absolute path.
    using Opener = std::function<bool(const QString& absolutePath)>;
    static void setOpener(Opener opener);
};

} // namespace platform
