/*
 * Turns a scene edge into a curve, a head and a label, all in scene coordinates. rebuild() works
 * out the path, the arrow, the circle's centre and the bounds when the edge is set, and the
 * geometry and paint methods read those cached values. A change to m_edge therefore has to go
 * through setEdge(), or the cache goes stale.
 */
#include "layout/view/EdgeItem.h"

#include "layout/view/NodeItem.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace layout {

namespace {

QPointF qt(Point p)
{
    return {p.x, p.y};
}

constexpr double CircleRadius = 4;

QFont labelFont()
{
    QFont font;
    font.setPointSizeF(NodeItem::TextPoints);
    return font;
}

} // namespace

EdgeItem::EdgeItem(const SceneEdge& edge, int index) : m_edge(edge), m_index(index)
{
    rebuild();
}

void EdgeItem::setEdge(const SceneEdge& edge)
{
    // Has to come before the bounds change, because the scene's index still relies on the old
    // rectangle.
    prepareGeometryChange();
    m_edge = edge;
    rebuild();
    update();
}

QRectF EdgeItem::labelRect() const
{
    // A null rectangle adds nothing to the union that rebuild() makes for the bounds.
    if (m_edge.label.empty())
        return {};
    QRectF box = QFontMetricsF(labelFont()).boundingRect(QString::fromStdString(m_edge.label));
    box.adjust(-1, 0, 1, 0);
    box.moveCenter(qt(m_edge.labelAt));
    return box;
}

void EdgeItem::rebuild()
{
    m_path = QPainterPath();
    m_arrow.clear();
    const auto& points = m_edge.points;
    if (points.size() < 2) {
        m_bounds = labelRect();
        return;
    }
    const QPointF end = qt(points.back());
    // The head's direction: from the last point that differs from the end.
    QPointF before = end;
    // Skips points within half a unit of the end, which would give no dependable direction. If all
    // of them coincide with it, dir falls back to (1, 0).
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        if (std::hypot(it->x - end.x(), it->y - end.y()) > 0.5) {
            before = qt(*it);
            break;
        }
    }
    QPointF dir = end - before;
    const double length = std::hypot(dir.x(), dir.y());
    dir = length > 0 ? dir / length : QPointF(1, 0);
    const double headLength =
        m_edge.head == Head::Circle ? 2 * CircleRadius : (m_edge.head == Head::Arrow ? 9 : 0);
    // The line stops at the head's base: for an arrow running right to (100, 0), lineEnd is (91,
    // 0) and the head's corners are (91, 4) and (91, -4).
    const QPointF lineEnd = end - dir * headLength;

    m_path.moveTo(qt(points.front()));
    std::size_t i = 1;
    // After the start point come Bézier triples: with 7 points, i takes 1 and 4, and the second
    // curve ends at lineEnd. Points left over become straight segments, so two points give one
    // line.
    for (; i + 2 < points.size(); i += 3) {
        const bool last = i + 3 >= points.size();
        m_path.cubicTo(qt(points[i]), qt(points[i + 1]), last ? lineEnd : qt(points[i + 2]));
    }
    for (; i < points.size(); ++i)
        m_path.lineTo(i + 1 == points.size() ? lineEnd : qt(points[i]));

    if (m_edge.head == Head::Arrow) {
        const QPointF normal(-dir.y(), dir.x());
        m_arrow = QPolygonF{end, lineEnd + normal * 4, lineEnd - normal * 4};
    }
    m_circle = end - dir * CircleRadius;
    m_bounds = m_path.boundingRect().adjusted(-6, -6, 6, 6) | labelRect();
}

QRectF EdgeItem::boundingRect() const
{
    return m_bounds;
}

QPainterPath EdgeItem::shape() const
{
    QPainterPathStroker stroker;
    stroker.setWidth(6);
    QPainterPath hit = stroker.createStroke(m_path);
    hit.addRect(labelRect());
    return hit;
}

void EdgeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_path.isEmpty() && m_edge.label.empty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Selection wins over warning, and warning over highlight. The label below ignores selection
    // and keeps its own colour.
    const QColor colour = isSelected()         ? NodeItem::selectionColour()
                          : m_edge.warning     ? NodeItem::warningColour()
                          : m_edge.highlighted ? NodeItem::highlightColour()
                                               : QColor(Qt::black);
    painter->setPen(QPen(colour, m_edge.highlighted || m_edge.warning || isSelected() ? 3.0 : 1.2));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(m_path);
    if (!m_arrow.isEmpty()) {
        painter->setBrush(colour);
        painter->drawPolygon(m_arrow);
    } else if (m_edge.head == Head::Circle) {
        painter->setBrush(Qt::white);
        painter->drawEllipse(m_circle, CircleRadius, CircleRadius);
    }
    if (!m_edge.label.empty()) {
        const QRectF box = labelRect();
        painter->setFont(labelFont());
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 255, 255, 200));
        painter->drawRect(box);
        painter->setPen(m_edge.warning       ? NodeItem::warningColour()
                        : m_edge.highlighted ? NodeItem::highlightColour()
                                             : QColor(0x20, 0x20, 0xa0));
        painter->drawText(box, Qt::AlignCenter, QString::fromStdString(m_edge.label));
    }
    painter->restore();
}

} // namespace layout
