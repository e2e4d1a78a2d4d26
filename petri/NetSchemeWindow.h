#pragma once
// "Схема сети": a window beside the main window that draws the current net
// and follows it. netChanged() lays a new net out once (or empties the
// drawing); displayUpdated() rewrites only tokens and open marks, at the
// panel's own cadence, so a continuous run is never waited for. A click on an
// open transition (or Enter on the focused one) presses that transition's
// ">>" button, so it fires through the same command.
//
// The second tab, "График разметки", plots the marking over the firings.

#include "petri/scheme/MarkingHistory.h"
#include "petri/scheme/NetScheme.h"

#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QTabWidget;

namespace layout {
class SceneView;
}

namespace petri {

class MarkingPlot;
class NetPanel;

class NetSchemeWindow : public QWidget
{
    Q_OBJECT

public:
    NetSchemeWindow(NetPanel& panel, QWidget* parent);

    layout::SceneView* view() const { return m_view; }
    MarkingPlot* plot() const { return m_plot; }
    QTabWidget* tabs() const { return m_tabs; }
    const NetScheme* scheme() const { return m_scheme.get(); }
    const MarkingHistory& history() const { return m_history; }

    // Presses the ">>" button of the transition drawn as `node`.
    void fireNode(int node);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void follow();
    QWidget* createSchemeTab();
    QWidget* createPlotTab();

    NetPanel& m_panel;
    std::unique_ptr<NetScheme> m_scheme;
    MarkingHistory m_history;
    QTabWidget* m_tabs = nullptr;
    layout::SceneView* m_view = nullptr;
    MarkingPlot* m_plot = nullptr;
};

// Adds "Схема сети" to the menu; the window is made on first use.
QAction* installNetScheme(QMenu* menu, NetPanel& panel, QWidget* mainWindow);

} // namespace petri
