/*
 * Keeps a graphics scene of node and line items in step with a plain Scene, and writes such a
 * Scene out as SVG or PNG bytes. A first show() builds the items; later ones rewrite them in
 * place, so item k stands for entry k of the drawing kept in m_drawing. When a node is moved, its
 * new place is copied back into that drawing and the lines touching it are routed again. The
 * exports work on temporary scenes built from the same data, one to measure the area and one to
 * paint it.
 */
#include "layout/view/DrawingScene.h"

#include "layout/view/EdgeItem.h"
#include "layout/view/NodeItem.h"

#include <QBuffer>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace layout {

namespace {

// Compares only the counts and each line's ends, position by position: new places, labels or
// styles leave the shape the same, while the same lines in another order make it different.
bool sameShape(const Scene& a, const Scene& b)
{
    if (a.nodes.size() != b.nodes.size() || a.edges.size() != b.edges.size())
        return false;
    for (std::size_t k = 0; k < a.edges.size(); ++k)
        if (a.edges[k].from != b.edges[k].from || a.edges[k].to != b.edges[k].to)
            return false;
    return true;
}

QFont textFont(double points)
{
    QFont font;
    font.setPointSizeF(points);
    return font;
}

} // namespace

DrawingScene::DrawingScene(QObject* parent) : QGraphicsScene(parent)
{
    setBackgroundBrush(Qt::white);
    setItemIndexMethod(QGraphicsScene::NoIndex); // the items move only when dragged
}

// Returns true on the first call or when the shape differs from the drawing shown before, and
// false when only places, texts or styles changed.
bool DrawingScene::show(const Scene& scene)
{
    // Must be worked out before m_drawing is overwritten, since it compares the new scene with the
    // old one. A null m_caption means that nothing has been built yet.
    const bool anew = !m_caption || !sameShape(scene, m_drawing);
    m_drawing = scene;
    if (!m_caption) {
        rebuild();
        return true;
    }
    // Another shape: the items there are kept and rewritten, only the ones
    // missing are made and the ones left over deleted; making and deleting
    // hundreds of items is what an edit of a large net would wait for.
    while (m_nodes.size() > m_drawing.nodes.size()) {
        // Deleting a graphics item also takes it out of its scene. Going from the back keeps the
        // numbers the remaining items were made with equal to their positions.
        delete m_nodes.back();
        m_nodes.pop_back();
    }
    while (m_edges.size() > m_drawing.edges.size()) {
        delete m_edges.back();
        m_edges.pop_back();
    }
    for (std::size_t k = m_edges.size(); k < m_drawing.edges.size(); ++k) {
        auto* item = new EdgeItem(m_drawing.edges[k], int(k));
        addItem(item);
        m_edges.push_back(item);
    }
    for (std::size_t i = m_nodes.size(); i < m_drawing.nodes.size(); ++i) {
        auto* item = new NodeItem(m_drawing.nodes[i], int(i));
        addItem(item);
        m_nodes.push_back(item);
    }
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        m_nodes[i]->setNode(m_drawing.nodes[i]);
    for (std::size_t k = 0; k < m_edges.size(); ++k)
        m_edges[k]->setEdge(m_drawing.edges[k]);
    m_caption->setText(QString::fromStdString(m_drawing.caption));
    m_caption->setVisible(!m_drawing.caption.empty());
    m_placeholder->setText(QString::fromStdString(m_drawing.placeholder));
    m_placeholder->setVisible(m_drawing.nodes.empty() && !m_drawing.placeholder.empty());
    return anew;
}

void DrawingScene::rebuild()
{
    // clear() deletes the scene's items, so the pointers in both lists dangle until they are
    // emptied, and the two text items have to be made again below.
    clear();
    m_nodes.clear();
    m_edges.clear();
    for (std::size_t k = 0; k < m_drawing.edges.size(); ++k) {
        auto* item = new EdgeItem(m_drawing.edges[k], int(k));
        addItem(item);
        m_edges.push_back(item);
    }
    for (std::size_t i = 0; i < m_drawing.nodes.size(); ++i) {
        auto* item = new NodeItem(m_drawing.nodes[i], int(i));
        addItem(item);
        m_nodes.push_back(item);
    }
    m_caption = addSimpleText(QString::fromStdString(m_drawing.caption), textFont(9));
    // Above the drawing's top edge at y = 0; drawingRect() grows upwards to take in a visible
    // caption.
    m_caption->setPos(0, -22);
    m_caption->setVisible(!m_drawing.caption.empty());
    m_placeholder = addSimpleText(QString::fromStdString(m_drawing.placeholder), textFont(12));
    m_placeholder->setBrush(QColor(0x60, 0x60, 0x60));
    m_placeholder->setPos(0, 0);
    m_placeholder->setVisible(m_drawing.nodes.empty() && !m_drawing.placeholder.empty());
}

QRectF DrawingScene::drawingRect() const
{
    // At least one point each way, so that an empty drawing still gives a usable area. Visible
    // items then widen it, as texts and dragged nodes may lie outside the layout's box.
    QRectF bounds(0, 0, std::max(1.0, m_drawing.width), std::max(1.0, m_drawing.height));
    for (const QGraphicsItem* item : items())
        if (item->isVisible())
            bounds |= item->sceneBoundingRect();
    return bounds.adjusted(-Margin, -Margin, Margin, Margin);
}

void DrawingScene::nodeMoved(int node)
{
    // The item has moved its texts with it.
    const SceneNode& item = m_nodes[std::size_t(node)]->node();
    // The drawing has to hold the new centre before the pins are gathered from it below, or the
    // lines would run to the old place.
    m_drawing.nodes[std::size_t(node)].centre = item.centre;
    m_drawing.nodes[std::size_t(node)].labelAt = item.labelAt;
    m_drawing.nodes[std::size_t(node)].noteAt = item.noteAt;
    // The node's lines, straight to where the nodes are now (two between the
    // same nodes bowed apart), as the layout draws lines between pinned nodes.
    Graph lines;
    for (const SceneNode& n : m_drawing.nodes) {
        lines.nodes.push_back({n.width, n.height, n.style.shape});
        // With every node pinned, computeLayout neither waits for Graphviz nor shifts anything, so
        // the routes come back in this scene's own coordinates.
        lines.pinned.push_back(n.centre);
    }
    std::vector<std::size_t> touched;
    for (std::size_t k = 0; k < m_drawing.edges.size(); ++k) {
        const SceneEdge& edge = m_drawing.edges[k];
        if (edge.from != node && edge.to != node)
            continue;
        // Routes come back in the order of lines.edges, so touched[j] leads from route j to its
        // line in the drawing. Twins share both ends and are therefore gathered together, which
        // lets them be bowed apart.
        touched.push_back(k);
        lines.edges.push_back({edge.from, edge.to, edge.label, 0});
    }
    const Result routed = computeLayout(lines, "neato");
    // A line for which no route came back keeps its former points.
    for (std::size_t j = 0; j < touched.size() && j < routed.edges.size(); ++j) {
        SceneEdge& edge = m_drawing.edges[touched[j]];
        edge.points = routed.edges[j].points;
        if (routed.edges[j].hasLabel)
            edge.labelAt = routed.edges[j].label;
        else if (!edge.points.empty())
            edge.labelAt = edge.points[edge.points.size() / 2];
        m_edges[touched[j]]->setEdge(edge);
    }
    // Sent last, when the drawing and the line items already agree with the node's new place.
    emit moved(node);
}

// ---- export ----

namespace {

// Paints a scene of its own, so that the window's focus frame and selection
// never end up in the file.
void paintScene(const Scene& scene, QPainter& painter, QSizeF size, const QRectF& source)
{
    DrawingScene drawing;
    drawing.show(scene);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    drawing.render(&painter, QRectF(QPointF(0, 0), size), source);
}

} // namespace

QByteArray svgBytes(const Scene& scene, const QString& title)
{
    DrawingScene measure;
    measure.show(scene);
    const QRectF source = measure.drawingRect();
    QByteArray bytes("");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setTitle(title);
    generator.setSize(source.size().toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), source.size()));
    QPainter p;
    if (!p.begin(&generator))
        return QByteArray();
    // The target has the size of the source, so one unit in the file is one point of the drawing.
    paintScene(scene, p, source.size(), source);
    // The generator writes the document out when painting ends, so the bytes are complete only
    // after this.
    if (!p.end())
        return QByteArray();
    return bytes;
}

QByteArray pngBytes(const Scene& scene)
{
    DrawingScene measure;
    measure.show(scene);
    const QRectF source = measure.drawingRect();
    const QSizeF size = source.size();
    // Twice the points, for a sharp picture; big drawings are held to a size
    // an image viewer opens.
    const double scale = std::min(2.0, 8000.0 / std::max(size.width(), size.height()));
    // A very narrow drawing scaled down could round to a side of 0, which would give a null image;
    // hence at least one pixel each way.
    QImage image((size * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    if (image.isNull())
        return QByteArray();
    image.fill(Qt::white);
    QPainter p(&image);
    paintScene(scene, p, size * scale, source);
    p.end();
    return pngBytes(image);
}

// Encodes in memory; the result is empty when the image cannot be written as PNG.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

} // namespace layout
