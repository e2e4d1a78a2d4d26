#pragma once
// A layout::Scene as a QGraphicsScene: one NodeItem per node, one EdgeItem
// per edge, the caption over them and the placeholder word when there is
// nothing to draw. show() with a scene of the same shape only rewrites the
// items (tokens, open marks, results), so nothing moves while a net runs.
// Also the SVG and PNG pictures for export, which paint a scene of their own.

#include "layout/Scene.h"

#include <QByteArray>
#include <QGraphicsScene>
#include <QString>

#include <vector>

class QGraphicsSimpleTextItem;

class QImage;

namespace layout {

class EdgeItem;
class NodeItem;

class DrawingScene : public QGraphicsScene
{
    Q_OBJECT

public:
    static constexpr double Margin = 16;

    explicit DrawingScene(QObject* parent = nullptr);

    // Returns whether the drawing has another shape (other nodes or lines);
    // its items are then rewritten, made or deleted as the count needs.
    bool show(const Scene& scene);
    const Scene& drawing() const { return m_drawing; }

    NodeItem* nodeItem(int node) const { return m_nodes.at(std::size_t(node)); }
    EdgeItem* edgeItem(int edge) const { return m_edges.at(std::size_t(edge)); }
    // Every item with the margins, in scene coordinates.
    QRectF drawingRect() const;

    // A node was moved by hand: its lines are drawn straight to it again.
    void nodeMoved(int node);

signals:
    void moved(int node);

private:
    void rebuild();

    Scene m_drawing;
    std::vector<NodeItem*> m_nodes;
    std::vector<EdgeItem*> m_edges;
    QGraphicsSimpleTextItem* m_caption = nullptr;
    QGraphicsSimpleTextItem* m_placeholder = nullptr;
};

// The scene as an SVG document, or as a PNG picture at twice its size; made in
// memory, to be written through the one save path (SaveCommands.h). Null
// when the picture could not be made.
QByteArray svgBytes(const Scene& scene, const QString& title);
QByteArray pngBytes(const Scene& scene);
// Any picture as a PNG file's bytes; a null array when it cannot be made.
QByteArray pngBytes(const QImage& image);

} // namespace layout
