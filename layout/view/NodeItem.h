#pragma once
// The drawing of one node: a place is an ellipse with its tokens as dots or a
// number, a transition a bar, a marking or a vertex an ellipse or a box with
// its text; the style (shape, fill, emphasis) comes from the scene, chosen by
// whoever built it. The label sits beside the shape and the note under it,
// where the scene says. A number that does not fit is drawn smaller, then in
// its short form.

#include "layout/Scene.h"

#include <QFont>
#include <QGraphicsItem>
#include <QString>

namespace layout {

// What a text inside a shape is drawn as: the text or its short form, at a
// point size that lets it fit `width` (or the smallest size, elided).
struct FittedText
{
    QString text;
    double pointSize = 9;
};
FittedText fitText(const QFont& font, const QString& text, const QString& shortText, double width);
// How wide a line of text inside the node's shape may be.
double textRoom(const SceneNode& node);

class NodeItem : public QGraphicsItem
{
public:
    static constexpr double TextPoints = 9;
    static constexpr double SmallestPoints = 6;

    NodeItem(const SceneNode& node, int index);

    // New texts and style; the place stays unless the node moved.
    void setNode(const SceneNode& node);
    const SceneNode& node() const { return m_node; }
    int index() const { return m_index; }
    // The keyboard's node: framed while the view has the focus.
    void setCurrent(bool current, bool shown);
    // In an editor a node is moved, not clicked: no hand over it.
    void setEditing(bool editing);

    QRectF shapeRect() const; // in item coordinates: centred on (0, 0)
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    static QColor openColour() { return QColor(0x2e, 0x9d, 0x3e); }
    static QColor highlightColour() { return QColor(0xe0, 0x60, 0x10); }
    static QColor selectionColour() { return QColor(0x20, 0x70, 0xe0); }
    // What stands in the way: a blocking arc, a transition in conflict.
    static QColor warningColour() { return QColor(0xd0, 0x10, 0x30); }
    // The name, and under it the description when there is one.
    static QString toolTipOf(const SceneNode& node);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    QRectF textRect(const std::string& text, const std::optional<Point>& at, bool above) const;
    void paintShape(QPainter& painter) const;
    void paintInside(QPainter& painter) const;
    void updateCursor();

    SceneNode m_node;
    int m_index;
    bool m_current = false;
    bool m_editing = false;
};

} // namespace layout
