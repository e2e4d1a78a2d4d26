#pragma once
// "Схема сети": a window beside the main window that draws the current net
// and follows it. netChanged() lays a new net out once (or empties the
// drawing); displayUpdated() rewrites only tokens and open marks, at the
// panel's own cadence, so a continuous run is never waited for. A click on an
// open transition (or Enter on the chosen one) presses that transition's
// ">>" button, so it fires through the same command. Escape stops a run,
// and closes the window when nothing runs.
//
// The layout never waits on this thread: when Graphviz is busy (an analysis
// lays its graph out), the net is shown on a plain grid and laid out by a
// LayoutJob as soon as Graphviz is free.
//
// The second tab, "График разметки", plots the marking over the firings; the
// third, "История", lists the token game's steps and goes back and forth in
// them (HistoryTab). The token game's marks on the drawing, its status line
// and random play are SchemeGame's.

#include "layout/view/DrawingWindow.h"
#include "petri/scheme/MarkingHistory.h"
#include "petri/scheme/NetScheme.h"

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;

namespace layout {
class LayoutJob;
class SceneView;
class SceneViewPage;
struct Result;
} // namespace layout

namespace petri {

class HistoryTab;
class MarkingPlot;
class NetPanel;
class SchemeGame;

class NetSchemeWindow : public layout::DrawingWindow
{
    Q_OBJECT

public:
    NetSchemeWindow(NetPanel& panel, QWidget* parent);
    ~NetSchemeWindow() override;

    layout::SceneView* view() const;
    MarkingPlot* plot() const { return m_plot; }
    HistoryTab* historyTab() const { return m_historyTab; }
    SchemeGame* game() const { return m_game; }
    QTabWidget* tabs() const { return m_tabs; }
    const NetScheme* scheme() const { return m_scheme.get(); }
    const MarkingHistory& history() const { return m_history; }
    // The drawing waits for Graphviz, shown meanwhile on a plain grid.
    bool isWaitingForLayout() const;

    // Presses the ">>" button of the transition drawn as `node`.
    void fireNode(int node);

protected:
    void showEvent(QShowEvent* event) override;
    void escape() override;

private:
    void rebuild();
    void follow();
    void placed(const layout::Result& result);
    QWidget* createSchemeTab();
    QWidget* createPlotTab();
    layout::Scene drawnScene() const;
    void redraw();

    NetPanel& m_panel;
    std::unique_ptr<NetScheme> m_scheme;
    MarkingHistory m_history;
    QTabWidget* m_tabs = nullptr;
    layout::SceneViewPage* m_page = nullptr;
    QLabel* m_waiting = nullptr;
    layout::LayoutJob* m_job = nullptr;
    MarkingPlot* m_plot = nullptr;
    HistoryTab* m_historyTab = nullptr;
    SchemeGame* m_game = nullptr;
};

// Adds "Схема сети" to the menu; the window is made on first use.
QAction* installNetScheme(QMenu* menu, NetPanel& panel, QWidget* mainWindow);

} // namespace petri
