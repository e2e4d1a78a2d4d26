/*
 * Draws a scene node and keeps its own copy of the node in step with the item's position. The
 * item's origin is the node's centre, so the shape is laid out around (0, 0), while the label and
 * note positions stay in scene coordinates until textRect() converts them. New data comes in
 * through setNode(); a drag comes in through itemChange(), which shifts the copy and tells the
 * DrawingScene. paint() works in layers: shape, contents, label and note, then the frames.
 */
#include "layout/view/NodeItem.h"

#include "layout/view/DrawingScene.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace layout {

namespace {

QString qtext(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QFont sized(QFont font, double points)
{
    font.setPointSizeF(points);
    return font;
}

QColor fillColour(Fill fill)
{
    switch (fill) {
    case Fill::White:
        return Qt::white;
    case Fill::Dark:
        return Qt::black;
    case Fill::Green:
        return NodeItem::openColour();
    case Fill::Amber:
        return QColor(0xff, 0xe8, 0xc0);
    }
    return Qt::white;
}

} // namespace

// Tries the whole text at 9, 8.5 and so on down to 6 points, then the short form over the same
// sizes, so a whole text at 6 points is preferred to a short form at 9. Only when neither fits is
// the short form, or the text if there is none, elided at 6 points.
FittedText fitText(const QFont& font, const QString& text, const QString& shortText, double width)
{
    for (const QString& candidate : {text, shortText}) {
        if (candidate.isEmpty())
            continue;
        for (double points = NodeItem::TextPoints; points >= NodeItem::SmallestPoints;
             points -= 0.5) {
            if (QFontMetricsF(sized(font, points)).horizontalAdvance(candidate) <= width)
                return {candidate, points};
        }
    }
    const QString last = shortText.isEmpty() ? text : shortText;
    const QFontMetricsF metrics(sized(font, NodeItem::SmallestPoints));
    return {metrics.elidedText(last, Qt::ElideRight, width), NodeItem::SmallestPoints};
}

double textRoom(const SceneNode& node)
{
    if (node.style.shape != Shape::Ellipse)
        return node.width - 4;
    // The chord through the digits' top and bottom, less the outline: a
    // line of digits is about 9 points high.
    const double a = node.width / 2, b = node.height / 2, half = 4.5;
    // An ellipse 40 by 40 gives 40 * sqrt(1 - 20.25 / 400) - 4, about 35. std::max keeps a shape
    // lower than 9 from asking for the root of a negative number; the result is then -4.
    return 2 * a * std::sqrt(std::max(0.0, 1 - half * half / (b * b))) - 4;
}

QString NodeItem::toolTipOf(const SceneNode& node)
{
    QString tip = qtext(node.accessibleName);
    if (!node.description.empty())
        tip += QLatin1Char('\n') + qtext(node.description);
    return tip;
}

NodeItem::NodeItem(const SceneNode& node, int index) : m_node(node), m_index(index)
{
    setPos(node.centre.x, node.centre.y);
    // Without this flag QGraphicsItem does not report position changes and itemChange() would miss
    // a drag. It is set after setPos(), so the first placement is not reported.
    setFlag(ItemSendsGeometryChanges);
    setToolTip(toolTipOf(node));
    updateCursor();
    setZValue(1); // over the arcs
}

void NodeItem::updateCursor()
{
    setCursor(m_editing          ? Qt::SizeAllCursor
              : m_node.clickable ? Qt::PointingHandCursor
                                 : Qt::ArrowCursor);
}

void NodeItem::setEditing(bool editing)
{
    m_editing = editing;
    updateCursor();
}

void NodeItem::setNode(const SceneNode& node)
{
    prepareGeometryChange();
    // Must be stored before setPos(): itemChange() then finds the position equal to the centre. In
    // the other order it would take the move for a drag and call nodeMoved().
    m_node = node;
    setPos(node.centre.x, node.centre.y);
    setToolTip(toolTipOf(node));
    updateCursor();
    update();
}

void NodeItem::setCurrent(bool current, bool shown)
{
    const bool framed = current && shown;
    // Repaints only when the frame appears or disappears, so repeated calls with the same state
    // cost nothing.
    if (framed != m_current) {
        m_current = framed;
        update();
    }
}

QRectF NodeItem::shapeRect() const
{
    return {-m_node.width / 2, -m_node.height / 2, m_node.width, m_node.height};
}

QRectF NodeItem::textRect(const std::string& text, const std::optional<Point>& at, bool above) const
{
    const QFontMetricsF metrics(sized(QFont(), TextPoints));
    QRectF box = metrics.boundingRect(qtext(text));
    box.setWidth(box.width() + 2);
    // A given position is in scene coordinates, so the centre is subtracted: a label at (110, 50)
    // on a node at (100, 80) is centred on (10, -30). Without one, the box sits one unit above or
    // below the shape.
    if (at)
        box.moveCenter(QPointF(at->x - m_node.centre.x, at->y - m_node.centre.y));
    else if (above)
        box.moveCenter(QPointF(0, shapeRect().top() - box.height() / 2 - 1));
    else
        box.moveCenter(QPointF(0, shapeRect().bottom() + box.height() / 2 + 1));
    return box;
}

QRectF NodeItem::boundingRect() const
{
    // The alert frame reaches furthest, 5 units out plus half of its 2-unit pen, which uses up the
    // 6 exactly. A wider frame in paint() needs a larger margin here.
    QRectF bounds = shapeRect().adjusted(-6, -6, 6, 6); // outline and focus frame
    if (!m_node.label.empty())
        bounds |= textRect(m_node.label, m_node.labelAt, true);
    if (!m_node.note.empty())
        bounds |= textRect(m_node.note, m_node.noteAt, false);
    return bounds;
}

QPainterPath NodeItem::shape() const
{
    // A little slack, so that the thin bars can be hit.
    QPainterPath path;
    path.addRect(shapeRect().adjusted(-3, -3, 3, 3));
    return path;
}

void NodeItem::paintShape(QPainter& painter) const
{
    const NodeStyle& style = m_node.style;
    const QColor fill = fillColour(style.fill);
    const QRectF rect = shapeRect();
    if (style.shape == Shape::Bar) {
        // A bar: black while closed, coloured with a thicker outline while open.
        painter.setPen(QPen(style.emphasis ? fill.darker(160) : QColor(Qt::black),
                            style.emphasis ? 3.0 : 1.0));
        painter.setBrush(fill);
        painter.drawRect(rect);
        return;
    }
    painter.setPen(
        QPen(style.emphasis ? highlightColour() : QColor(Qt::black), style.emphasis ? 3.0 : 1.5));
    painter.setBrush(fill);
    if (style.shape == Shape::Box)
        painter.drawRect(rect);
    else
        painter.drawEllipse(rect);
}

void NodeItem::paintInside(QPainter& painter) const
{
    if (m_node.dots > 0) {
        // The first index is the number of dots, so row 0 is a filler that the test above keeps
        // out of reach. std::min below holds larger counts to the last row, inside the table.
        static const double offsets[5][4][2] = {{},
                                                {{0, 0}},
                                                {{-5, 0}, {5, 0}},
                                                {{-5, 4}, {5, 4}, {0, -5}},
                                                {{-5, -5}, {5, -5}, {-5, 5}, {5, 5}}};
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_node.style.fill == Fill::Dark ? Qt::white : Qt::black);
        const int dots = std::min(m_node.dots, 4);
        for (int d = 0; d < dots; ++d)
            painter.drawEllipse(QPointF(offsets[dots][d][0], offsets[dots][d][1]), 2.6, 2.6);
        return;
    }
    if (m_node.text.empty())
        return;
    const QRectF rect = shapeRect();
    const double room = textRoom(m_node);
    const FittedText fitted =
        fitText(painter.font(), qtext(m_node.text), qtext(m_node.shortText), room);
    painter.setFont(sized(painter.font(), fitted.pointSize));
    painter.setPen(m_node.style.fill == Fill::Dark ? Qt::white : Qt::black);
    painter.drawText(rect, Qt::AlignCenter, fitted.text);
}

void NodeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(sized(painter->font(), TextPoints));
    paintShape(*painter);
    paintInside(*painter);
    // paintInside() may have left a smaller font in the painter, so the size is set again for the
    // label and the note.
    painter->setFont(sized(QFont(), TextPoints));
    painter->setPen(Qt::black);
    if (!m_node.label.empty())
        painter->drawText(textRect(m_node.label, m_node.labelAt, true), Qt::AlignCenter,
                          qtext(m_node.label));
    if (!m_node.note.empty()) {
        painter->setPen(m_node.style.emphasis ? highlightColour() : QColor(Qt::black));
        painter->drawText(textRect(m_node.note, m_node.noteAt, false), Qt::AlignCenter,
                          qtext(m_node.note));
    }
    if (m_node.style.alert) {
        painter->setPen(QPen(warningColour(), 2.0, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        // Beside the shape, clear of the label above it.
        painter->drawRoundedRect(shapeRect().adjusted(-5, -1, 5, 1), 2, 2);
    }
    if (isSelected()) {
        painter->setPen(QPen(selectionColour(), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(shapeRect().adjusted(-3, -3, 3, 3));
    }
    if (m_current) {
        painter->setPen(QPen(QColor(0x30, 0x60, 0xd0), 1.5, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(shapeRect().adjusted(-4, -4, 4, 4));
    }
    painter->restore();
}

QVariant NodeItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionHasChanged) {
        // Dragged in an editor: the node's arcs follow it.
        const QPointF at = value.toPointF();
        const Point moved{at.x(), at.y()};
        if (moved.x != m_node.centre.x || moved.y != m_node.centre.y) {
            // Label and note hold scene positions and would stay behind, so they get the same
            // offset: a move from (100, 80) to (110, 80) takes a label at (100, 60) to (110, 60).
            // Since centre and texts shift alike, the bounding rectangle in item coordinates is
            // unchanged and prepareGeometryChange() is not needed.
            const Point by{moved.x - m_node.centre.x, moved.y - m_node.centre.y};
            m_node.centre = moved;
            if (m_node.labelAt)
                m_node.labelAt = Point{m_node.labelAt->x + by.x, m_node.labelAt->y + by.y};
            if (m_node.noteAt)
                m_node.noteAt = Point{m_node.noteAt->x + by.x, m_node.noteAt->y + by.y};
            // The copy is complete by now, so a reader of node() sees the new place. In a scene of
            // another class, or in none, the cast gives null and nobody is told.
            if (auto* drawing = dynamic_cast<DrawingScene*>(scene()))
                drawing->nodeMoved(m_index);
        }
    }
    return QGraphicsItem::itemChange(change, value);
}

} // namespace layout
