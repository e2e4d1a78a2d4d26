#pragma once
// The view of a drawing: Qt's QGraphicsView over a DrawingScene. The wheel
// and Ctrl +/- zoom, Ctrl+0 fits the drawing to the window, dragging pans.
// The drawing is one Tab stop; inside it the arrow keys (and Home, End) move
// between the focusable nodes, and a click or Enter on a clickable node
// answers with activated(). Screen readers see every node and every line
// (SceneAccessible.cpp).
//
// With setEditing(true) the drawing is an editor's canvas: nodes and lines
// are selected by a click, by the rubber band or (nodes) by Tab, dragged or
// moved by the arrow keys, and the tool says what a click does besides:
// Add asks for a node where the click was, Link for a line from the node
// pressed to the node released on. The view changes nothing itself but the
// places of nodes; it asks (signals), and whoever edits answers with a new
// drawing.

#include "layout/Scene.h"
#include "layout/view/DrawingScene.h"

#include <QGraphicsView>
#include <QPointF>
#include <QSizeF>

#include <vector>

class QGraphicsLineItem;

namespace layout {

class SceneView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit SceneView(QWidget* parent = nullptr);

    // A new drawing: fitted to the window when `fit`, else zoom and pan stay.
    void setDrawing(Scene scene, bool fit);
    const Scene& drawing() const { return m_scene->drawing(); }
    DrawingScene* drawingScene() const { return m_scene; }

    void zoomBy(double factor);
    void fitToWindow();
    double zoom() const { return m_zoom; }

    // The keyboard's node, or -1.
    int focusedNode() const { return m_current; }
    void setFocusedNode(int node);
    // The node under a position on the viewport, or -1.
    int nodeAt(QPointF viewportPos) const;
    // Where a node's centre is on the viewport, and its shape's rectangle.
    QPointF widgetPos(int node) const;
    QRectF nodeRect(int node) const;
    // Whether any of the node shows in the viewport now.
    bool nodeShowing(int node) const;

    // Editing: nodes are selected and dragged, the rubber band selects.
    void setEditing(bool editing);
    bool isEditing() const { return m_editing; }
    enum class Tool
    {
        Select, // a click selects, a drag moves or catches in a rubber band
        Add,    // a click on the free canvas asks for a node there
        Link    // a drag from a node to a node asks for a line between them
    };
    void setTool(Tool tool);
    Tool tool() const { return m_tool; }

    bool isNodeSelected(int node) const;
    bool isEdgeSelected(int edge) const;
    std::vector<int> selectedNodes() const;
    std::vector<int> selectedEdges() const;
    void select(const std::vector<int>& nodes, const std::vector<int>& edges);
    // Selected nodes moved by this much, as a drag would (nodesDragged follows).
    void moveSelection(QPointF by);
    // A free place for a new node of this size beside the selection (or the
    // keyboard's node, or the drawing), in scene coordinates.
    QPointF freeSpotBesideSelection(QSizeF size) const;
    static constexpr double ArrowStep = 10; // points; Shift: 1

    static constexpr double MinZoom = 0.05;
    static constexpr double MaxZoom = 8;
    static constexpr double MaxFitZoom = 2; // a small drawing is not blown up past this

    // The node under the mouse, or -1.
    int hoveredNode() const { return m_hovered; }

signals:
    void activated(int node);
    // The mouse came over another node, or off every node (-1).
    void hovered(int node);
    // The keyboard's node moved.
    void currentChanged(int node);
    // Editing only.
    void addRequested(QPointF scenePos);
    void linkRequested(int fromNode, int toNode);
    void valueRequested(int node, int edge); // a double click: one of them, the other -1
    void nodesDragged(bool byKeys); // nodes were moved by hand (released now) or by the keys
    void selectionChanged();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setZoom(double zoom);
    bool moveCurrent(int step);
    void showCurrent();
    void announceCurrent();
    bool focusable(int node) const;
    void setHovered(int node);
    void applyTool();
    bool editingKey(QKeyEvent* event);
    bool tabThroughNodes(bool back);
    int edgeAt(QPointF viewportPos) const;
    std::vector<Point> nodeCentres() const;

    DrawingScene* m_scene;
    double m_zoom = 1;
    bool m_fitted = true;
    bool m_editing = false;
    Tool m_tool = Tool::Select;
    int m_current = -1;
    int m_hovered = -1;
    QPoint m_pressAt;
    int m_pressNode = -1;
    std::vector<Point> m_centresAtPress; // to tell a drag that moved nodes
    QGraphicsLineItem* m_link = nullptr; // the line drawn while linking
};

} // namespace layout
