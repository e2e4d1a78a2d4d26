#pragma once
// The drawing of one line of a scene: its route, its head (an arrow, or the
// small circle of an inhibitor arc) and its label on a white patch, so that
// a weight stays readable where lines cross.

#include "layout/Scene.h"

#include <QGraphicsItem>
#include <QPainterPath>

namespace layout {

class EdgeItem : public QGraphicsItem
{
public:
    EdgeItem(const SceneEdge& edge, int index);

    void setEdge(const SceneEdge& edge);
    const SceneEdge& edge() const { return m_edge; }
    int index() const { return m_index; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void rebuild();
    QRectF labelRect() const;

    SceneEdge m_edge;
    int m_index;
    QPainterPath m_path;
    QPolygonF m_arrow; // the filled head, or empty
    QPointF m_circle;  // the inhibitor circle's centre
    QRectF m_bounds;
};

} // namespace layout
