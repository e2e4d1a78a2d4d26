/*
 * Shows a drawing in a QGraphicsView and turns mouse and keyboard input into signals, either for
 * reading the drawing or, with editing on, for changing it. Nodes and lines go by their index in
 * drawing(), and -1 means none. select passes its first node to setFocusedNode, so the selection
 * and the keyboard's node, m_current, go together. m_fitted says that the zoom still follows the
 * window: fitToWindow sets it, zooming or a left press outside editing clears it.
 */
#include "layout/view/SceneView.h"

#include "layout/view/EdgeItem.h"
#include "layout/view/NodeItem.h"
#include "layout/view/SceneAccessible.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QGraphicsLineItem>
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
    // ScrollHandDrag puts an open hand on the viewport, so the arrow has to be set after the drag
    // mode.
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setMouseTracking(true); // hover, without a button held
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &SceneView::selectionChanged);
}

// m_scene->show tells whether the items now stand for other nodes. If so, the current, hovered and
// selected state is dropped, as an old index would mean an unrelated node; if not, the keyboard's
// node gets its frame again. Resetting m_current and m_hovered here emits no signal.
void SceneView::setDrawing(Scene scene, bool fit)
{
    const int current = m_current;
    delete m_link; // a line half drawn belongs to the drawing before
    m_link = nullptr;
    const bool anew = m_scene->show(scene);
    if (anew) {
        // The items are now other nodes': no frame and no selection kept.
        const QSignalBlocker quiet(m_scene);
        m_scene->clearSelection();
        if (current >= 0 && std::size_t(current) < drawing().nodes.size())
            m_scene->nodeItem(current)->setCurrent(false, false);
    }
    // Panning cannot go beyond the scene rectangle, so it reaches PanRoom past the drawing on each
    // side; without that a drawing smaller than the window could not be moved at all.
    setSceneRect(m_scene->drawingRect().adjusted(-PanRoom, -PanRoom, PanRoom, PanRoom));
    if (anew) {
        m_current = -1;
        m_hovered = -1;
        if (m_editing)
            applyTool();
    }
    // A view that still follows the window is fitted again even when fit is false.
    if (fit || m_fitted)
        fitToWindow();
    if (!anew && current >= 0)
        m_scene->nodeItem(current)->setCurrent(true, hasFocus());
    viewport()->update();
}

void SceneView::setEditing(bool editing)
{
    m_editing = editing;
    if (!editing) {
        m_tool = Tool::Select;
        m_scene->clearSelection();
    }
    applyTool();
}

void SceneView::setTool(Tool tool)
{
    m_tool = tool;
    applyTool();
}

// Brings drag mode, item flags and cursor in line with m_editing and m_tool, so it must run after
// either changes and after the scene's items have become other nodes'. Nodes and lines are
// selectable under each editing tool, but nodes are movable under Select alone.
void SceneView::applyTool()
{
    delete m_link;
    m_link = nullptr;
    const bool selecting = m_editing && m_tool == Tool::Select;
    setDragMode(!m_editing ? ScrollHandDrag : selecting ? RubberBandDrag : NoDrag);
    for (QGraphicsItem* item : m_scene->items()) {
        if (auto* node = dynamic_cast<NodeItem*>(item)) {
            node->setFlag(QGraphicsItem::ItemIsMovable, selecting);
            node->setFlag(QGraphicsItem::ItemIsSelectable, m_editing);
            node->setEditing(m_editing);
        } else if (dynamic_cast<EdgeItem*>(item)) {
            item->setFlag(QGraphicsItem::ItemIsSelectable, m_editing);
        }
    }
    viewport()->setCursor(m_editing && m_tool != Tool::Select ? Qt::CrossCursor : Qt::ArrowCursor);
}

bool SceneView::isNodeSelected(int node) const
{
    return node >= 0 && std::size_t(node) < drawing().nodes.size() &&
           m_scene->nodeItem(node)->isSelected();
}

bool SceneView::isEdgeSelected(int edge) const
{
    return edge >= 0 && std::size_t(edge) < drawing().edges.size() &&
           m_scene->edgeItem(edge)->isSelected();
}

std::vector<int> SceneView::selectedNodes() const
{
    std::vector<int> nodes;
    for (QGraphicsItem* item : m_scene->selectedItems())
        if (auto* node = dynamic_cast<NodeItem*>(item))
            nodes.push_back(node->index());
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

std::vector<int> SceneView::selectedEdges() const
{
    std::vector<int> edges;
    for (QGraphicsItem* item : m_scene->selectedItems())
        if (auto* edge = dynamic_cast<EdgeItem*>(item))
            edges.push_back(edge->index());
    std::sort(edges.begin(), edges.end());
    return edges;
}

// Replaces the whole selection and emits selectionChanged once, even when nothing changed: the
// scene's signals are blocked while items change one by one. Indices out of range are passed over.
// currentChanged may come before selectionChanged; with no nodes given, the keyboard's node stays.
void SceneView::select(const std::vector<int>& nodes, const std::vector<int>& edges)
{
    {
        const QSignalBlocker quiet(m_scene);
        m_scene->clearSelection();
        for (const int node : nodes)
            if (node >= 0 && std::size_t(node) < drawing().nodes.size())
                m_scene->nodeItem(node)->setSelected(true);
        for (const int edge : edges)
            if (edge >= 0 && std::size_t(edge) < drawing().edges.size())
                m_scene->edgeItem(edge)->setSelected(true);
    }
    if (!nodes.empty() && nodes.front() >= 0 && std::size_t(nodes.front()) < drawing().nodes.size())
        setFocusedNode(nodes.front());
    emit selectionChanged();
}

void SceneView::moveSelection(QPointF by)
{
    const std::vector<int> nodes = selectedNodes();
    if (nodes.empty())
        return;
    for (const int node : nodes) {
        NodeItem* item = m_scene->nodeItem(node);
        item->setPos(item->pos() + by);
    }
    if (m_current >= 0)
        showCurrent();
    emit nodesDragged(true);
}

// Takes an anchor rectangle from the selected nodes, else the keyboard's node, else all nodes, and
// tries places around it in growing rings. The result is the new node's centre, not its corner;
// without any nodes it is the origin.
QPointF SceneView::freeSpotBesideSelection(QSizeF size) const
{
    QRectF anchor;
    for (const int node : selectedNodes())
        anchor |= m_scene->nodeItem(node)->sceneBoundingRect();
    if (anchor.isNull() && m_current >= 0 && std::size_t(m_current) < drawing().nodes.size())
        anchor = m_scene->nodeItem(m_current)->sceneBoundingRect();
    if (anchor.isNull() && !drawing().nodes.empty()) {
        for (std::size_t i = 0; i < drawing().nodes.size(); ++i)
            anchor |= m_scene->nodeItem(int(i))->sceneBoundingRect();
    }
    if (anchor.isNull())
        return {0, 0};
    // Free means that the new node's rectangle, widened by 14 points on each side, meets no node
    // and no line.
    const auto free = [this, size](QPointF centre) {
        QRectF room(QPointF(0, 0), size);
        room.moveCenter(centre);
        room.adjust(-14, -14, 14, 14);
        for (std::size_t i = 0; i < drawing().nodes.size(); ++i) {
            const NodeItem* item = m_scene->nodeItem(int(i));
            if (item->mapRectToScene(item->shapeRect()).intersects(room))
                return false;
        }
        // Nor on a line, which would seem to touch it.
        QPainterPath area;
        area.addRect(room);
        for (std::size_t k = 0; k < drawing().edges.size(); ++k)
            if (m_scene->edgeItem(int(k))->shape().intersects(area))
                return false;
        return true;
    };
    // Right of it first, as a net reads; then below, left, above; further
    // out each time round.
    const double gapX = size.width() / 2 + 40, gapY = size.height() / 2 + 30;
    // For a size of 100 by 40 and an anchor ending at x = 200, the first centre tried is at 200 +
    // 50 + 40 = 290, which leaves a gap of 40 points; the next ring adds 130, giving 420.
    for (int ring = 0; ring < 200; ++ring) {
        const double far = ring * (size.width() + 30);
        const double down = ring * (size.height() + 20);
        for (const QPointF at : {QPointF(anchor.right() + gapX + far, anchor.center().y()),
                                 QPointF(anchor.center().x(), anchor.bottom() + gapY + down),
                                 QPointF(anchor.left() - gapX - far, anchor.center().y()),
                                 QPointF(anchor.center().x(), anchor.top() - gapY - down)})
            if (free(at))
                return at;
    }
    // After 200 rings of four places the first place is returned although it is taken, so the
    // caller gets a position in any case.
    return {anchor.right() + gapX, anchor.center().y()};
}

std::vector<Point> SceneView::nodeCentres() const
{
    std::vector<Point> centres;
    for (const SceneNode& node : drawing().nodes)
        centres.push_back(node.centre);
    return centres;
}

void SceneView::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    setTransform(QTransform::fromScale(m_zoom, m_zoom));
}

// The smaller ratio lets the whole drawing in, and MaxFitZoom caps it: 400 by 300 in a viewport of
// 800 by 450 gives min(2, 1.5, 2) = 1.5. An empty drawing or viewport gets zoom 1, which avoids a
// division by zero.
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

// Throws std::out_of_range for an index not in the drawing, unlike nodeRect, which hands its index
// straight to the scene.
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

// isVisible is false in a hidden tab, where the rectangles alone could still say that the node
// shows.
bool SceneView::nodeShowing(int node) const
{
    return isVisible() && QRectF(viewport()->rect()).intersects(nodeRect(node));
}

// items() gives the topmost item first, so the upper of two overlapping nodes wins. Other items
// are passed over: a line above a node does not hide it.
int SceneView::nodeAt(QPointF pos) const
{
    for (QGraphicsItem* item : items(pos.toPoint()))
        if (auto* node = dynamic_cast<NodeItem*>(item))
            return node->index();
    return -1;
}

int SceneView::edgeAt(QPointF pos) const
{
    for (QGraphicsItem* item : items(pos.toPoint()))
        if (auto* edge = dynamic_cast<EdgeItem*>(item))
            return edge->index();
    return -1;
}

bool SceneView::focusable(int node) const
{
    // An editor reaches every node.
    return node >= 0 && std::size_t(node) < drawing().nodes.size() &&
           (m_editing || drawing().nodes[std::size_t(node)].focusable);
}

// showCurrent and announceCurrent run even for the same node, which scrolls it back into sight,
// while currentChanged is emitted only if node differs from m_current. The new index is not
// checked: it must be -1 or a node of the drawing.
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

void SceneView::leaveEvent(QEvent* event)
{
    QGraphicsView::leaveEvent(event);
    setHovered(-1);
}

// Scrolls only while the view has the focus, so a node chosen from another widget does not shift
// the drawing. The margins of 20 are viewport pixels.
void SceneView::showCurrent()
{
    if (m_current < 0)
        return;
    NodeItem* item = m_scene->nodeItem(m_current);
    item->setCurrent(true, hasFocus());
    if (hasFocus())
        ensureVisible(item->mapRectToScene(item->shapeRect()), 20, 20);
}

// The node's index serves as the child index, so the accessible children have to begin with the
// nodes in the drawing's order.
void SceneView::announceCurrent()
{
    if (m_current < 0 || !hasFocus())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_current);
    QAccessible::updateAccessibility(&event);
}

// After the first jump only the sign of step counts: the search goes node by node until one is
// focusable. If node 1 is not, a step of 1 from 0 tries 1 and lands on 2. It does not wrap round;
// with none found it returns false and m_current stays.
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

// Tab is caught here because QWidget::event turns it into a change of focus before keyPressEvent
// would see it. Going back may come as Backtab or as Tab with Shift, so both are looked at.
bool SceneView::event(QEvent* event)
{
    // One Tab stop for the whole drawing: Tab leaves it, whatever the
    // scene's own focus chain would do.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // An editor's Tab goes from node to node, and out past the last.
            const bool back =
                key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            if (m_editing && tabThroughNodes(back))
                return true;
            return QAbstractScrollArea::event(event);
        }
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
    // One notch of a common wheel is 120 and zooms by 1.15; a finer turn of 60 zooms by about
    // 1.07.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        // The point under the mouse stays where it is.
        const QPointF under = mapToScene(event->position().toPoint());
        // The transform is anchored to the view's centre, so the drift under the mouse is put
        // right by hand: if the place showed (100, 50) and now shows (90, 45), the centre moves by
        // (10, 5).
        setZoom(m_zoom * std::pow(1.15, steps));
        const QPointF now = mapToScene(event->position().toPoint());
        const QPointF centre = mapToScene(viewport()->rect().center());
        centerOn(centre + (under - now));
        m_fitted = false;
    }
    event->accept();
}

// Notes the place and node of the press for mouseReleaseEvent; m_pressNode is -1 for any button
// but the left. With Link, QGraphicsView does not see the press, and one on the free canvas is
// used up without starting a line.
void SceneView::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position().toPoint();
    m_pressNode = event->button() == Qt::LeftButton ? nodeAt(event->position()) : -1;
    if (m_editing && event->button() == Qt::LeftButton) {
        m_centresAtPress = nodeCentres();
        if (m_tool == Tool::Link) {
            // Nothing is selected or moved while a line is drawn.
            if (m_pressNode >= 0) {
                const Point c = drawing().nodes[std::size_t(m_pressNode)].centre;
                // The scene owns the line, yet it may be deleted through m_link, as a
                // QGraphicsItem takes itself out of its scene. m_link must be set to null with
                // each delete, since mouseMoveEvent tests it.
                m_link = m_scene->addLine(QLineF(QPointF(c.x, c.y), mapToScene(m_pressAt)),
                                          QPen(QColor(0x30, 0x60, 0xd0), 1.5, Qt::DashLine));
                m_link->setZValue(2);
            }
            event->accept();
            return;
        }
    }
    QGraphicsView::mousePressEvent(event);
    if (!m_editing && event->button() == Qt::LeftButton)
        m_fitted = false; // a drag pans
}

void SceneView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(nodeAt(event->position()));
    if (m_link) {
        QLineF line = m_link->line();
        line.setP2(mapToScene(event->position().toPoint()));
        m_link->setLine(line);
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void SceneView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint moved = event->position().toPoint() - m_pressAt;
    // Up to 3 pixels, across plus down, still make a click: a move of (2, 1) is one, (2, 2) is
    // not.
    const bool click = moved.manhattanLength() <= 3;
    if (m_editing && event->button() == Qt::LeftButton) {
        if (m_tool == Tool::Link) {
            delete m_link;
            m_link = nullptr;
            // m_pressNode is copied and cleared before the signal, since a slot may answer with a
            // new drawing, where the index would mean another node.
            const int from = m_pressNode, to = nodeAt(event->position());
            m_pressNode = -1;
            if (from >= 0 && to >= 0 && to != from)
                emit linkRequested(from, to);
            event->accept();
            return;
        }
        QGraphicsView::mouseReleaseEvent(event);
        const int node = m_pressNode;
        m_pressNode = -1;
        if (click && node >= 0 && focusable(node))
            setFocusedNode(node);
        // A drag is told by its result, the centres now against those at the press, so a rubber
        // band or a node put back exactly where it was is none. If the number of nodes changed
        // meanwhile, it is not taken for a drag.
        const std::vector<Point> now = nodeCentres();
        const bool dragged = now.size() == m_centresAtPress.size() &&
                             !std::equal(now.begin(), now.end(), m_centresAtPress.begin(),
                                         [](Point a, Point b) { return a.x == b.x && a.y == b.y; });
        if (dragged)
            emit nodesDragged(false);
        else if (m_tool == Tool::Add && click && node < 0 && edgeAt(event->position()) < 0)
            emit addRequested(mapToScene(event->position().toPoint()));
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
    if (m_editing || event->button() != Qt::LeftButton)
        return;
    // QGraphicsView puts the open hand back when a hand drag ends, so the arrow is set again.
    viewport()->setCursor(Qt::ArrowCursor);
    const int node = m_pressNode;
    m_pressNode = -1;
    if (!click || node < 0)
        return; // a drag, not a click
    // A clickable node that is not focusable still answers with activated; it just does not become
    // the keyboard's node.
    if (drawing().nodes[std::size_t(node)].clickable) {
        if (focusable(node))
            setFocusedNode(node);
        emit activated(node);
    }
}

void SceneView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_editing || event->button() != Qt::LeftButton) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    const int node = nodeAt(event->position());
    const int edge = node < 0 ? edgeAt(event->position()) : -1;
    if (node >= 0 || edge >= 0)
        emit valueRequested(node, edge);
    event->accept();
}

// Without a keyboard's node it begins at the first node, or at the last when going back. Past
// either end it returns false and event() lets Tab leave the view: with three nodes, forward from
// 2 gives 3, which is out. A drawing without nodes ends the same way.
bool SceneView::tabThroughNodes(bool back)
{
    const int count = int(drawing().nodes.size());
    const int next = m_current < 0 ? (back ? count - 1 : 0) : m_current + (back ? -1 : 1);
    if (next < 0 || next >= count)
        return false;
    select({next}, {});
    return true;
}

bool SceneView::editingKey(QKeyEvent* event)
{
    // Arrow keys on the number pad carry KeypadModifier, which would otherwise fail the modifier
    // test at the end.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const double step = (mods & Qt::ShiftModifier) ? 1 : ArrowStep;
    QPointF by;
    switch (event->key()) {
    case Qt::Key_Left:
        by = {-step, 0};
        break;
    case Qt::Key_Right:
        by = {step, 0};
        break;
    case Qt::Key_Up:
        by = {0, -step};
        break;
    case Qt::Key_Down:
        by = {0, step};
        break;
    case Qt::Key_Space:
        // The keyboard's node alone, chosen again after something else was.
        if (mods != Qt::NoModifier || m_current < 0)
            return false;
        select({m_current}, {});
        return true;
    case Qt::Key_A:
        if (mods == Qt::ControlModifier) {
            std::vector<int> nodes(drawing().nodes.size()), edges(drawing().edges.size());
            for (std::size_t i = 0; i < nodes.size(); ++i)
                nodes[i] = int(i);
            for (std::size_t k = 0; k < edges.size(); ++k)
                edges[k] = int(k);
            // select makes node 0, the first in its list, the keyboard's node, so the one before
            // is saved and set again afterwards.
            const int current = m_current;
            select(nodes, edges);
            if (current >= 0)
                setFocusedNode(current);
            return true;
        }
        return false;
    default:
        return false;
    }
    if (mods & ~Qt::ShiftModifier)
        return false;
    // With only lines selected there is no node to move either, so the keyboard's node replaces
    // them as the selection.
    if (selectedNodes().empty() && m_current >= 0)
        select({m_current}, {});
    moveSelection(by);
    return true;
}

// The Ctrl zoom keys come first and work in both modes. Outside editing an arrow is used up even
// when there is no further node. QGraphicsView::keyPressEvent is not called, so arrows do not
// scroll.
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
        if (editingKey(event))
            return;
        // The editor's own keys (Delete, +, -, Enter) go on to it.
        event->ignore();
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
        // Shift+Tab enters from the far end: m_current is put one past the last node so that
        // moveCurrent(-1) tries the last one first; otherwise -1 makes the search begin at node 0.
        const bool back = event->reason() == Qt::BacktabFocusReason;
        m_current = back ? int(drawing().nodes.size()) : -1;
        moveCurrent(back ? -1 : 1);
    } else {
        showCurrent();
        announceCurrent();
    }
    // An editor's keys act on the selection: the keyboard's node is it.
    if (m_editing && m_current >= 0 && m_scene->selectedItems().isEmpty())
        select({m_current}, {});
}

// The node stays current and loses only its focused look, so focusInEvent can return to it.
void SceneView::focusOutEvent(QFocusEvent* event)
{
    QGraphicsView::focusOutEvent(event);
    if (m_current >= 0 && std::size_t(m_current) < drawing().nodes.size())
        m_scene->nodeItem(m_current)->setCurrent(true, false);
}

} // namespace layout
