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
// under it and random play are SchemeGame's.
//
// "Правка" on the drawing's tool bar makes it an editor of the net
// (NetEditor). A net built again keeps its nodes where the drawing before
// had them (DrawingMemory): an edit says exactly where, a description typed
// anew keeps the nodes whose numbers are still there. The status line under
// the tabs says what an edit did, and why nothing was done when it refused.

#include "layout/view/DrawingWindow.h"
#include "petri/scheme/MarkingHistory.h"
#include "petri/scheme/NetScheme.h"

#include <memory>
#include <optional>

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

class DrawingMemory;
class HistoryTab;
class MarkingPlot;
class NetEditor;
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

    NetEditor* editor() const { return m_editor; }
    layout::SceneViewPage* page() const { return m_page; }
    QLabel* status() const { return m_status; }
    void showStatus(const QString& text);

    // How the next net built is to be drawn: exactly as a drawing was (a
    // geometry of the same net), or with what is carried over from one.
    // Without either, from what the drawing memory keeps.
    struct NextDrawing
    {
        std::optional<NetGeometry> exact;
        std::optional<Carried> carried;
    };
    void setNextDrawing(NextDrawing next) { m_next = std::move(next); }
    // Puts the nodes, lines and texts where a geometry of this net says.
    void applyGeometry(const NetGeometry& geometry);

protected:
    void showEvent(QShowEvent* event) override;
    void escape() override;

private:
    void rebuild();
    void follow();
    void placed(const layout::Result& result);
    void remember();
    QWidget* createSchemeTab();
    QWidget* createPlotTab();
    layout::Scene drawnScene() const;
    void draw(layout::Scene scene, bool fit);
    void redraw();

    NetPanel& m_panel;
    std::unique_ptr<NetScheme> m_scheme;
    MarkingHistory m_history;
    QTabWidget* m_tabs = nullptr;
    layout::SceneViewPage* m_page = nullptr;
    QLabel* m_waiting = nullptr;
    layout::LayoutJob* m_job = nullptr;
    MarkingPlot* m_plot = nullptr;
    QLabel* m_status = nullptr;
    NetEditor* m_editor = nullptr;
    DrawingMemory* m_memory = nullptr;
    NextDrawing m_next;
    HistoryTab* m_historyTab = nullptr;
    SchemeGame* m_game = nullptr;
    bool m_drawing = false; // in view()->setDrawing
};

// Adds "Схема сети" and "Правка сети…" (the same window, editing) to the
// menu; the window is made on first use.
QAction* installNetScheme(QMenu* menu, NetPanel& panel, QWidget* mainWindow);

} // namespace petri
