/*
 * Clears the kept geometry when the editor's text is replaced, and lets other code find the object
 * through the main window.
 */
#include "petri/DrawingMemory.h"

#include "platform/Memo.h"

namespace petri {

DrawingMemory::DrawingMemory(platform::Memo* editor, QObject* parent) : QObject(parent)
{
    // of() searches by this name, so the two strings must match.
    setObjectName(QStringLiteral("NetDrawingMemory"));
    if (editor)
        connect(editor, &platform::Memo::textReplaced, this, &DrawingMemory::forget);
}

DrawingMemory* DrawingMemory::of(const QObject* mainWindow)
{
    return mainWindow ? mainWindow->findChild<DrawingMemory*>(QStringLiteral("NetDrawingMemory"))
                      : nullptr;
}

} // namespace petri
