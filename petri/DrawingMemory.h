#pragma once
// Where the nodes of the net were drawn last, kept beside the main window
// while the program runs: "Схема сети" draws a net built again with its
// nodes in place, "Экспорт в PNML…" writes these places, and "Импорт из
// PNML…" leaves the places a file gives for the net built from it. Text put
// into the editor anew (a file opened, the template) forgets them: a
// description has no room for places, so such a net is laid out afresh.

#include "petri/scheme/NetScheme.h"

#include <QObject>

#include <optional>

namespace platform {
class Memo;
}

namespace petri {

class DrawingMemory : public QObject
{
    Q_OBJECT

public:
    // Forgets whenever the editor's whole text is replaced.
    DrawingMemory(platform::Memo* editor, QObject* parent);

    // The one beside this main window (made by installNetScheme), or null.
    static DrawingMemory* of(const QObject* mainWindow);

    const std::optional<NetGeometry>& geometry() const { return m_geometry; }
    void keep(NetGeometry geometry) { m_geometry = std::move(geometry); }
    void forget() { m_geometry.reset(); }

private:
    std::optional<NetGeometry> m_geometry;
};

} // namespace petri
