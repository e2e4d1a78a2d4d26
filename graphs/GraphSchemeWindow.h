#pragma once
// "Схема графа": a window beside the graph window (its child, so it stays
// usable while the graph window is modal) that draws the graph of the matrix.
// It reads the cells through TForm1's accessors, lays the graph out again when
// they or the vertex count change (checked while the window is shown), and
// lays the results of "Медианы" and "Краскала" over the drawing, computed by
// the same core functions from the same cells. Escape closes it.
//
// The layout never waits on this thread: when Graphviz is busy (an analysis
// lays its graph out), the graph is shown on a plain grid and laid out by a
// LayoutJob as soon as Graphviz is free.

#include "graphs/scheme/GraphScheme.h"
#include "layout/view/DrawingWindow.h"

#include <memory>

class QAction;
class QLabel;
class QTimer;

namespace layout {
class LayoutJob;
class SceneView;
class SceneViewPage;
struct Result;
} // namespace layout

namespace graphs {

class TForm1;

class GraphSchemeWindow : public layout::DrawingWindow
{
    Q_OBJECT

public:
    explicit GraphSchemeWindow(TForm1& form);

    layout::SceneView* view() const;
    const GraphScheme* scheme() const { return m_scheme.get(); }
    // The drawing waits for Graphviz, shown meanwhile on a plain grid.
    bool isWaitingForLayout() const;

    // Reads the cells; lays the graph out again when they changed.
    void followMatrix();
    void showSpanningTree();
    void showMedians();

    static constexpr int CheckMs = 400; // how often the cells are compared

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    GraphInput readInput() const;
    void present();
    void placed(const layout::Result& result);

    TForm1& m_form;
    std::unique_ptr<GraphScheme> m_scheme;
    layout::SceneViewPage* m_page = nullptr;
    QTimer* m_check = nullptr;
    QLabel* m_waiting = nullptr;
    layout::LayoutJob* m_job = nullptr;
};

// Appends "Схема графа…" to the context menus of the matrix and of the log.
QAction* installGraphScheme(TForm1& form);

} // namespace graphs
