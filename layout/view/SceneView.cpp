#include "layout/view/SceneView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgGenerator>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace layout {

namespace {

QPointF qt(Point p)
{
    return {p.x, p.y};
}

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

constexpr double MinZoom = 0.05;
constexpr double MaxZoom = 8;

} // namespace

// ---- painting ----

QSizeF ScenePainter::size() const
{
    return {m_scene.width + 2 * Margin,
            m_scene.height + 2 * Margin + (m_scene.caption.empty() ? 0 : 18)};
}

void ScenePainter::paint(QPainter& painter, int focused) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPointSizeF(9);
    painter.setFont(font);
    double top = Margin;
    if (!m_scene.caption.empty()) {
        painter.setPen(Qt::black);
        painter.drawText(QPointF(Margin, Margin + 10), text(m_scene.caption));
        top += 18;
    }
    painter.translate(Margin, top);
    for (const SceneEdge& edge : m_scene.edges)
        paintEdge(painter, edge);
    for (std::size_t i = 0; i < m_scene.nodes.size(); ++i)
        paintNode(painter, m_scene.nodes[i], int(i) == focused);
    painter.restore();
}

void ScenePainter::paintEdge(QPainter& painter, const SceneEdge& edge) const
{
    const auto& points = edge.points;
    if (points.size() < 2)
        return;
    const QColor colour = edge.highlighted ? highlightColour() : QColor(Qt::black);
    painter.setPen(QPen(colour, edge.highlighted ? 3.0 : 1.2));
    painter.setBrush(Qt::NoBrush);

    QPointF end = qt(points.back());
    // The head's direction: from the last point that differs from the end.
    QPointF before = end;
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        if (std::hypot(it->x - end.x(), it->y - end.y()) > 0.5) {
            before = qt(*it);
            break;
        }
    }
    QPointF dir = end - before;
    const double length = std::hypot(dir.x(), dir.y());
    dir = length > 0 ? dir / length : QPointF(1, 0);
    const double headLength = edge.head == Head::Circle ? 8 : (edge.head == Head::Arrow ? 9 : 0);
    const QPointF lineEnd = end - dir * headLength;

    QPainterPath path(qt(points.front()));
    std::size_t i = 1;
    for (; i + 2 < points.size(); i += 3) {
        const bool last = i + 3 >= points.size();
        path.cubicTo(qt(points[i]), qt(points[i + 1]), last ? lineEnd : qt(points[i + 2]));
    }
    for (; i < points.size(); ++i)
        path.lineTo(i + 1 == points.size() ? lineEnd : qt(points[i]));
    painter.drawPath(path);

    if (edge.head == Head::Arrow) {
        const QPointF normal(-dir.y(), dir.x());
        const QPointF base = end - dir * headLength;
        const QPolygonF head{end, base + normal * 4, base - normal * 4};
        painter.setBrush(colour);
        painter.drawPolygon(head);
    } else if (edge.head == Head::Circle) {
        painter.setBrush(Qt::white);
        painter.drawEllipse(end - dir * 4, 4, 4);
    }
    if (!edge.label.empty()) {
        const QString label = text(edge.label);
        const QFontMetricsF metrics(painter.font());
        QRectF box = metrics.boundingRect(label);
        box.moveCenter(qt(edge.labelAt));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawRect(box.adjusted(-1, 0, 1, 0));
        painter.setPen(edge.highlighted ? highlightColour() : QColor(0x20, 0x20, 0xa0));
        painter.drawText(box, Qt::AlignCenter, label);
    }
}

void ScenePainter::paintNode(QPainter& painter, const SceneNode& node, bool focused) const
{
    QRectF shape(0, 0, node.width, node.height);
    shape.moveCenter(qt(node.centre));
    const QFontMetricsF metrics(painter.font());

    if (node.kind == ItemKind::Transition) {
        // A bar: black while closed, coloured with a thicker outline while open.
        painter.setPen(QPen(node.highlighted ? openColour().darker(160) : QColor(Qt::black),
                            node.highlighted ? 3.0 : 1.0));
        painter.setBrush(node.highlighted ? openColour() : QColor(Qt::black));
        painter.drawRect(shape);
    } else {
        const bool marked = node.highlighted;
        painter.setPen(QPen(marked ? highlightColour() : QColor(Qt::black), marked ? 3.0 : 1.5));
        painter.setBrush(marked ? QColor(0xff, 0xe8, 0xc0) : QColor(Qt::white));
        if (node.shape == Shape::Box)
            painter.drawRect(shape);
        else
            painter.drawEllipse(shape);
        if (node.dots > 0) {
            static const double offsets[5][4][2] = {{},
                                                    {{0, 0}},
                                                    {{-5, 0}, {5, 0}},
                                                    {{-5, 4}, {5, 4}, {0, -5}},
                                                    {{-5, -5}, {5, -5}, {-5, 5}, {5, 5}}};
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            const int dots = std::min(node.dots, 4);
            for (int d = 0; d < dots; ++d)
                painter.drawEllipse(
                    qt(node.centre) + QPointF(offsets[dots][d][0], offsets[dots][d][1]), 2.6, 2.6);
        } else if (!node.text.empty()) {
            painter.setPen(Qt::black);
            painter.drawText(shape, Qt::AlignCenter, text(node.text));
        }
    }
    painter.setPen(Qt::black);
    if (!node.label.empty()) {
        const QString label = text(node.label);
        QRectF box = metrics.boundingRect(label);
        box.moveCenter(QPointF(node.centre.x, shape.top() - box.height() / 2 - 1));
        painter.drawText(box, Qt::AlignCenter, label);
    }
    if (!node.note.empty()) {
        const QString note = text(node.note);
        QRectF box = metrics.boundingRect(note);
        box.moveCenter(QPointF(node.centre.x, shape.bottom() + box.height() / 2 + 1));
        painter.setPen(node.highlighted ? highlightColour() : QColor(Qt::black));
        painter.drawText(box, Qt::AlignCenter, note);
    }
    if (focused) {
        painter.setPen(QPen(QColor(0x30, 0x60, 0xd0), 1.5, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(shape.adjusted(-4, -4, 4, 4));
    }
}

bool saveSvg(const Scene& scene, const QString& fileName, const QString& title)
{
    const ScenePainter painter(scene);
    const QSizeF size = painter.size();
    QSvgGenerator generator;
    generator.setFileName(fileName);
    generator.setTitle(title);
    generator.setSize(size.toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), size));
    QPainter p;
    if (!p.begin(&generator))
        return false;
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    painter.paint(p);
    p.end();
    return QFile::exists(fileName);
}

bool savePng(const Scene& scene, const QString& fileName)
{
    const ScenePainter painter(scene);
    const QSizeF size = painter.size();
    // Twice the points, for a sharp picture; big drawings are held to a size
    // an image viewer opens.
    const double scale = std::min(2.0, 8000.0 / std::max(size.width(), size.height()));
    QImage image((size * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(scale, scale);
    painter.paint(p);
    p.end();
    return image.save(fileName, "PNG");
}

// ---- accessibility ----

namespace {

class NodeAccessible : public QAccessibleInterface
{
public:
    NodeAccessible(SceneView* view, int node) : m_view(view), m_node(node) {}
    bool isValid() const override { return m_view && m_node < int(m_view->scene().nodes.size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return QString::fromStdString(m_view->scene().nodes[std::size_t(m_node)].accessibleName);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRectF r = m_view->nodeRect(m_node);
        return QRect(m_view->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    QAccessible::Role role() const override
    {
        if (!isValid())
            return QAccessible::NoRole;
        // A node that answers a click (a marking of a reachability graph) is a button too.
        const SceneNode& node = m_view->scene().nodes[std::size_t(m_node)];
        return node.kind == ItemKind::Transition || node.clickable ? QAccessible::Button
                                                                   : QAccessible::Graphic;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        const SceneNode& node = m_view->scene().nodes[std::size_t(m_node)];
        s.focusable = node.kind == ItemKind::Transition || node.clickable;
        s.focused = m_view->hasFocus() && m_view->focusedNode() == m_node;
        s.disabled = node.kind == ItemKind::Transition && !node.clickable;
        // On a tab not shown, or in a window closed, nothing is "showing".
        s.invisible = !m_view->isVisible();
        return s;
    }

private:
    QPointer<SceneView> m_view;
    int m_node;
};

class SceneAccessible : public QAccessibleWidget
{
public:
    explicit SceneAccessible(SceneView* view) : QAccessibleWidget(view, QAccessible::Canvas) {}
    SceneView* view() const { return static_cast<SceneView*>(widget()); }
    int childCount() const override { return int(view()->scene().nodes.size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Cached per widget and index by Qt's registry of interfaces.
        auto& cache = m_children;
        if (cache.size() <= std::size_t(index))
            cache.resize(std::size_t(index) + 1, 0);
        if (!cache[std::size_t(index)] ||
            !QAccessible::accessibleInterface(cache[std::size_t(index)])) {
            auto* node = new NodeAccessible(view(), index);
            cache[std::size_t(index)] = QAccessible::registerAccessibleInterface(node);
        }
        return QAccessible::accessibleInterface(cache[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (std::size_t i = 0; i < m_children.size(); ++i)
            if (m_children[i] && QAccessible::accessibleInterface(m_children[i]) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        return view()->focusedNode() >= 0 ? child(view()->focusedNode()) : nullptr;
    }
    ~SceneAccessible() override
    {
        for (const QAccessible::Id id : m_children)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

private:
    mutable std::vector<QAccessible::Id> m_children;
};

QAccessibleInterface* sceneAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("layout::SceneView") && object && object->isWidgetType())
        return new SceneAccessible(static_cast<SceneView*>(object));
    return nullptr;
}

} // namespace

// ---- the view ----

SceneView::SceneView(QWidget* parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(sceneAccessibleFactory);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, Qt::white);
    setPalette(look);
    m_focusable = [](const SceneNode& node) { return node.kind == ItemKind::Transition; };
}

void SceneView::setFocusable(std::function<bool(const SceneNode&)> focusable)
{
    m_focusable = std::move(focusable);
}

void SceneView::setScene(Scene scene, bool fit)
{
    const bool sameShape = scene.nodes.size() == m_scene.nodes.size();
    m_scene = std::move(scene);
    if (!sameShape)
        m_focused = -1;
    if (fit || m_fitted)
        fitToWindow();
    else
        update();
}

QPointF SceneView::toScene(QPointF widgetPos) const
{
    const double top = ScenePainter::Margin + (m_scene.caption.empty() ? 0 : 18);
    return (widgetPos - m_pan) / m_zoom - QPointF(ScenePainter::Margin, top);
}

QPointF SceneView::widgetPos(int node) const
{
    const double top = ScenePainter::Margin + (m_scene.caption.empty() ? 0 : 18);
    const Point c = m_scene.nodes[std::size_t(node)].centre;
    return m_pan + (QPointF(c.x, c.y) + QPointF(ScenePainter::Margin, top)) * m_zoom;
}

QRectF SceneView::nodeRect(int node) const
{
    const SceneNode& n = m_scene.nodes[std::size_t(node)];
    QRectF r(0, 0, n.width * m_zoom, n.height * m_zoom);
    r.moveCenter(widgetPos(node));
    return r;
}

int SceneView::nodeAt(QPointF pos) const
{
    const QPointF at = toScene(pos);
    for (std::size_t i = 0; i < m_scene.nodes.size(); ++i) {
        const SceneNode& n = m_scene.nodes[i];
        // A little slack, so that the thin bars can be hit.
        if (std::abs(at.x() - n.centre.x) <= n.width / 2 + 3 &&
            std::abs(at.y() - n.centre.y) <= n.height / 2 + 3)
            return int(i);
    }
    return -1;
}

void SceneView::fitToWindow()
{
    const QSizeF size = ScenePainter(m_scene).size();
    if (size.isEmpty() || width() <= 0 || height() <= 0) {
        m_zoom = 1;
        m_pan = {};
    } else {
        m_zoom =
            std::clamp(std::min(width() / size.width(), height() / size.height()), MinZoom, 2.0);
        m_pan =
            QPointF((width() - size.width() * m_zoom) / 2, (height() - size.height() * m_zoom) / 2);
    }
    m_fitted = true;
    update();
}

void SceneView::zoomBy(double factor)
{
    const double zoom = std::clamp(m_zoom * factor, MinZoom, MaxZoom);
    const QPointF centre(width() / 2.0, height() / 2.0);
    m_pan = centre - (centre - m_pan) * (zoom / m_zoom);
    m_zoom = zoom;
    m_fitted = false;
    update();
}

void SceneView::setFocusedNode(int node)
{
    m_focused = node;
    announceFocus();
    update();
}

void SceneView::announceFocus()
{
    if (m_focused < 0 || !hasFocus())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_focused);
    QAccessible::updateAccessibility(&event);
}

void SceneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.translate(m_pan);
    painter.scale(m_zoom, m_zoom);
    ScenePainter(m_scene).paint(painter, hasFocus() ? m_focused : -1);
}

void SceneView::resizeEvent(QResizeEvent*)
{
    if (m_fitted)
        fitToWindow();
}

void SceneView::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.15, steps));
    event->accept();
}

void SceneView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_dragged = false;
    m_dragFrom = event->position();
}

void SceneView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        const QPointF delta = event->position() - m_dragFrom;
        if (m_dragged || std::hypot(delta.x(), delta.y()) > 3) {
            m_dragged = true;
            m_pan += delta;
            m_dragFrom = event->position();
            m_fitted = false;
            update();
        }
        return;
    }
    const int node = nodeAt(event->position());
    const bool clickable = node >= 0 && m_scene.nodes[std::size_t(node)].clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SceneView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    if (m_dragged)
        return;
    const int node = nodeAt(event->position());
    if (node >= 0 && m_scene.nodes[std::size_t(node)].clickable) {
        if (m_focusable(m_scene.nodes[std::size_t(node)]))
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
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_focused >= 0 && m_scene.nodes[std::size_t(m_focused)].clickable) {
            emit activated(m_focused);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void SceneView::focusInEvent(QFocusEvent* event)
{
    if (m_focused < 0) {
        m_focused = -1;
        moveFocus(event->reason() != Qt::BacktabFocusReason);
    }
    announceFocus();
    update();
}

void SceneView::focusOutEvent(QFocusEvent*)
{
    update();
}

bool SceneView::moveFocus(bool next)
{
    const int count = int(m_scene.nodes.size());
    for (int i = next ? m_focused + 1 : (m_focused < 0 ? count - 1 : m_focused - 1);
         i >= 0 && i < count; i += next ? 1 : -1) {
        if (m_focusable(m_scene.nodes[std::size_t(i)])) {
            setFocusedNode(i);
            return true;
        }
    }
    return false;
}

bool SceneView::focusNextPrevChild(bool next)
{
    // Tab walks the transitions; past the last one the focus leaves the drawing.
    if (moveFocus(next))
        return true;
    m_focused = -1;
    update();
    return QWidget::focusNextPrevChild(next);
}

} // namespace layout
