#include "layout/view/SceneView.h"

#include "layout/view/NodeItem.h"
#include "layout/view/SceneAccessible.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace layout {

namespace {

// Room around the drawing to pan into, in scene points.
constexpr double PanRoom = 100000;

} // namespace

SceneView::SceneView(QWidget* parent) : QGraphicsView(parent), m_scene(new DrawingScene(this))
{
    installSceneAccessibility();
    setScene(m_scene);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::Antialiasing);
    setDragMode(ScrollHandDrag);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundBrush(Qt::white);
    setTransformationAnchor(AnchorViewCenter);
    setResizeAnchor(AnchorViewCenter);
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setMouseTracking(true); // hover, without a button held
}

void SceneView::setDrawing(Scene scene, bool fit)
{
    const int current = m_current;
    const bool anew = m_scene->show(scene);
    setSceneRect(m_scene->drawingRect().adjusted(-PanRoom, -PanRoom, PanRoom, PanRoom));
    if (anew) {
        m_current = -1;
        m_hovered = -1;
        if (m_editing)
            setEditing(true);
    }
    if (fit || m_fitted)
        fitToWindow();
    if (!anew && current >= 0)
        m_scene->nodeItem(current)->setCurrent(true, hasFocus());
    viewport()->update();
}

void SceneView::setEditing(bool editing)
{
    m_editing = editing;
    setDragMode(editing ? RubberBandDrag : ScrollHandDrag);
    for (QGraphicsItem* item : m_scene->items())
        if (auto* node = dynamic_cast<NodeItem*>(item)) {
            node->setFlag(QGraphicsItem::ItemIsMovable, editing);
            node->setFlag(QGraphicsItem::ItemIsSelectable, editing);
        }
}

void SceneView::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    setTransform(QTransform::fromScale(m_zoom, m_zoom));
}

void SceneView::fitToWindow()
{
    const QRectF bounds = m_scene->drawingRect();
    const QSize room = viewport()->size();
    if (bounds.isEmpty() || room.width() <= 0 || room.height() <= 0)
        setZoom(1);
    else
        setZoom(
            std::min({room.width() / bounds.width(), room.height() / bounds.height(), MaxFitZoom}));
    centerOn(bounds.center());
    m_fitted = true;
}

void SceneView::zoomBy(double factor)
{
    const QPointF centre = mapToScene(viewport()->rect().center());
    setZoom(m_zoom * factor);
    centerOn(centre);
    m_fitted = false;
}

QPointF SceneView::widgetPos(int node) const
{
    const Point c = drawing().nodes.at(std::size_t(node)).centre;
    return viewportTransform().map(QPointF(c.x, c.y));
}

QRectF SceneView::nodeRect(int node) const
{
    const NodeItem* item = m_scene->nodeItem(node);
    return viewportTransform().mapRect(item->mapRectToScene(item->shapeRect()));
}

bool SceneView::nodeShowing(int node) const
{
    return isVisible() && QRectF(viewport()->rect()).intersects(nodeRect(node));
}

int SceneView::nodeAt(QPointF pos) const
{
    for (QGraphicsItem* item : items(pos.toPoint()))
        if (auto* node = dynamic_cast<NodeItem*>(item))
            return node->index();
    return -1;
}

bool SceneView::focusable(int node) const
{
    return node >= 0 && std::size_t(node) < drawing().nodes.size() &&
           drawing().nodes[std::size_t(node)].focusable;
}

void SceneView::setFocusedNode(int node)
{
    if (m_current >= 0 && std::size_t(m_current) < drawing().nodes.size())
        m_scene->nodeItem(m_current)->setCurrent(false, false);
    const bool moved = node != m_current;
    m_current = node;
    showCurrent();
    announceCurrent();
    if (moved)
        emit currentChanged(node);
}

void SceneView::setHovered(int node)
{
    if (node == m_hovered)
        return;
    m_hovered = node;
    emit hovered(node);
}

void SceneView::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsView::mouseMoveEvent(event);
    setHovered(nodeAt(event->position()));
}

void SceneView::leaveEvent(QEvent* event)
{
    QGraphicsView::leaveEvent(event);
    setHovered(-1);
}

void SceneView::showCurrent()
{
    if (m_current < 0)
        return;
    NodeItem* item = m_scene->nodeItem(m_current);
    item->setCurrent(true, hasFocus());
    if (hasFocus())
        ensureVisible(item->mapRectToScene(item->shapeRect()), 20, 20);
}

void SceneView::announceCurrent()
{
    if (m_current < 0 || !hasFocus())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_current);
    QAccessible::updateAccessibility(&event);
}

bool SceneView::moveCurrent(int step)
{
    const int count = int(drawing().nodes.size());
    int at = m_current;
    if (step == 0)
        return false;
    for (int i = at + step; i >= 0 && i<count; i += step> 0 ? 1 : -1) {
        if (focusable(i)) {
            setFocusedNode(i);
            return true;
        }
    }
    return false;
}

bool SceneView::event(QEvent* event)
{
    // One Tab stop for the whole drawing: Tab leaves it, whatever the
    // scene's own focus chain would do.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return QAbstractScrollArea::event(event);
    }
    return QGraphicsView::event(event);
}

void SceneView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (m_fitted)
        fitToWindow();
}

void SceneView::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        // The point under the mouse stays where it is.
        const QPointF under = mapToScene(event->position().toPoint());
        setZoom(m_zoom * std::pow(1.15, steps));
        const QPointF now = mapToScene(event->position().toPoint());
        const QPointF centre = mapToScene(viewport()->rect().center());
        centerOn(centre + (under - now));
        m_fitted = false;
    }
    event->accept();
}

void SceneView::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position().toPoint();
    m_pressNode = event->button() == Qt::LeftButton ? nodeAt(event->position()) : -1;
    QGraphicsView::mousePressEvent(event);
    if (!m_editing && event->button() == Qt::LeftButton)
        m_fitted = false; // a drag pans
}

void SceneView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    if (m_editing || event->button() != Qt::LeftButton)
        return;
    viewport()->setCursor(Qt::ArrowCursor);
    const QPoint moved = event->position().toPoint() - m_pressAt;
    const int node = m_pressNode;
    m_pressNode = -1;
    if (moved.manhattanLength() > 3 || node < 0)
        return; // a drag, not a click
    if (drawing().nodes[std::size_t(node)].clickable) {
        if (focusable(node))
            setFocusedNode(node);
        emit activated(node);
    }
}

void SceneView::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (ctrl)
            return zoomBy(1.25);
        break;
    case Qt::Key_Minus:
        if (ctrl)
            return zoomBy(1 / 1.25);
        break;
    case Qt::Key_0:
        if (ctrl)
            return fitToWindow();
        break;
    default:
        break;
    }
    if (m_editing) {
        // An editor's items come first.
        QGraphicsView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveCurrent(1);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveCurrent(-1);
        return;
    case Qt::Key_Home:
        m_current = -1;
        moveCurrent(1);
        return;
    case Qt::Key_End:
        m_current = int(drawing().nodes.size());
        moveCurrent(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_current >= 0 && drawing().nodes[std::size_t(m_current)].clickable) {
            emit activated(m_current);
            return;
        }
        break;
    default:
        break;
    }
    // Escape and the rest go on to the window.
    event->ignore();
}

void SceneView::focusInEvent(QFocusEvent* event)
{
    QGraphicsView::focusInEvent(event);
    if (!focusable(m_current)) {
        const bool back = event->reason() == Qt::BacktabFocusReason;
        m_current = back ? int(drawing().nodes.size()) : -1;
        moveCurrent(back ? -1 : 1);
    } else {
        showCurrent();
        announceCurrent();
    }
}

void SceneView::focusOutEvent(QFocusEvent* event)
{
    QGraphicsView::focusOutEvent(event);
    if (m_current >= 0 && std::size_t(m_current) < drawing().nodes.size())
        m_scene->nodeItem(m_current)->setCurrent(true, false);
}

} // namespace layout
