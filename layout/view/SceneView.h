#pragma once
// Painting a layout::Scene with Qt, and a widget that shows one: zoom with the
// wheel and Ctrl +/-, Ctrl+0 fits the drawing to the window, dragging pans.
// Clickable nodes (open transitions) answer a click or Enter with activated();
// Tab and Shift+Tab move the focus between the focusable nodes, and every node
// is a child of the widget for screen readers, named by its accessibleName.

#include "layout/Scene.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace layout {

// Paints a scene in scene points; the painter's transform places it.
class ScenePainter
{
public:
    static constexpr double Margin = 16;

    explicit ScenePainter(const Scene& scene) : m_scene(scene) {}
    // focused: a node index to frame, or -1.
    void paint(QPainter& painter, int focused = -1) const;
    // The scene's size with the margins, in points.
    QSizeF size() const;

    static QColor openColour() { return QColor(0x2e, 0x9d, 0x3e); }
    static QColor highlightColour() { return QColor(0xe0, 0x60, 0x10); }

private:
    void paintEdge(QPainter& painter, const SceneEdge& edge) const;
    void paintNode(QPainter& painter, const SceneNode& node, bool focused) const;

    const Scene& m_scene;
};

class SceneView : public QWidget
{
    Q_OBJECT

public:
    explicit SceneView(QWidget* parent = nullptr);

    // Which nodes take the focus with Tab (all transitions for a net).
    void setFocusable(std::function<bool(const SceneNode&)> focusable);
    // A new drawing: fitted to the window when `fit`, else zoom and pan stay.
    void setScene(Scene scene, bool fit);
    const Scene& scene() const { return m_scene; }

    void zoomBy(double factor);
    void fitToWindow();
    double zoom() const { return m_zoom; }

    int focusedNode() const { return m_focused; }
    void setFocusedNode(int node);
    // The node under a widget position, or -1.
    int nodeAt(QPointF widgetPos) const;
    // Where a node's centre is on the widget.
    QPointF widgetPos(int node) const;
    QRectF nodeRect(int node) const; // on the widget

signals:
    void activated(int node);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointF toScene(QPointF widgetPos) const;
    bool moveFocus(bool next);
    void announceFocus();

    Scene m_scene;
    std::function<bool(const SceneNode&)> m_focusable;
    double m_zoom = 1;
    QPointF m_pan; // widget position of the scene's origin (margins included)
    bool m_fitted = true;
    int m_focused = -1;
    bool m_dragging = false;
    bool m_dragged = false;
    QPointF m_dragFrom;
};

} // namespace layout
