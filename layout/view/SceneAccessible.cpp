/*
 * Presents a SceneView to screen readers as a tree: the canvas, its nodes, and under each node the
 * edges that leave it. Nodes and edges are not QObjects, so their interfaces hold the view and an
 * index and read the current drawing on each query. They are made on first request and found again
 * by id, so that a repeated query gets the same interface. The factory at the end is where Qt
 * enters, once installSceneAccessibility() has registered it.
 */
#include "layout/view/SceneAccessible.h"

#include "layout/view/SceneView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace layout {

namespace {

// Qt's registry keeps an interface per id; ours are made on first use and
// dropped with their parent.
class Children
{
public:
    template <typename Make> QAccessibleInterface* get(int index, Make make) const
    {
        // An id of 0 marks a child not made yet: if index 3 is asked for first, four slots appear
        // and the first three stay 0.
        if (m_ids.size() <= std::size_t(index))
            m_ids.resize(std::size_t(index) + 1, 0);
        QAccessible::Id& id = m_ids[std::size_t(index)];
        // An id whose interface has left Qt's registry is replaced by a new one instead of giving
        // null.
        if (!id || !QAccessible::accessibleInterface(id))
            id = QAccessible::registerAccessibleInterface(make());
        return QAccessible::accessibleInterface(id);
    }
    // Finds only children that get() has already made; for anything else, including a part nobody
    // has asked for yet, the answer is -1.
    int indexOf(const QAccessibleInterface* child) const
    {
        for (std::size_t i = 0; i < m_ids.size(); ++i)
            if (m_ids[i] && QAccessible::accessibleInterface(m_ids[i]) == child)
                return int(i);
        return -1;
    }
    // The registry owns the interfaces, so they are deleted through it. Deleting a node's
    // interface runs the destructor of its own Children, which takes the edges with it.
    ~Children()
    {
        for (const QAccessible::Id id : m_ids)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

private:
    // Mutable because QAccessibleInterface::child() is const, yet it is the call that makes the
    // children.
    mutable std::vector<QAccessible::Id> m_ids;
};

// A part of the drawing: no object of its own, only the view and an index.
class PartAccessible : public QAccessibleInterface
{
public:
    explicit PartAccessible(SceneView* view) : m_view(view) {}
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // Becomes null when the view is destroyed, while a registered interface may still be queried;
    // isValid() in the subclasses tests it.
    QPointer<SceneView> m_view;
};

class EdgeAccessible : public PartAccessible
{
public:
    EdgeAccessible(SceneView* view, int edge, int node)
        : PartAccessible(view), m_edge(edge), m_node(node)
    {}
    bool isValid() const override
    {
        // The index is compared with the drawing as it is now, since a later scene may have fewer
        // edges than the one this interface was made for.
        return m_view && std::size_t(m_edge) < m_view->drawing().edges.size();
    }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        const SceneEdge& edge = m_view->drawing().edges[std::size_t(m_edge)];
        std::string name = edge.accessibleName.empty() ? edge.label : edge.accessibleName;
        // selectedName is appended as it stands, so any separator has to be part of it.
        if (m_view->isEdgeSelected(m_edge))
            name += edge.selectedName;
        return QString::fromStdString(name);
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const SceneEdge& edge = m_view->drawing().edges[std::size_t(m_edge)];
        QRectF bounds;
        // Uniting rectangles ignores a null one, so bare points would be lost; the size of 0.01
        // makes each count. Control points are included, so the result may be larger than the
        // visible curve.
        for (const Point& p : edge.points)
            bounds |= QRectF(QPointF(p.x, p.y), QSizeF(0.01, 0.01));
        const QRect r = m_view->viewportTransform().mapRect(bounds).toAlignedRect();
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.invisible = !m_view->isVisible();
        s.selectable = m_view->isEditing();
        s.selected = m_view->isEdgeSelected(m_edge);
        // Both rectangles are in global coordinates here, as rect() has already mapped the edge to
        // the screen.
        s.offscreen = !m_view->isVisible() || !QRect(m_view->viewport()->mapToGlobal(QPoint(0, 0)),
                                                     m_view->viewport()->size())
                                                   .intersects(rect());
        return s;
    }

private:
    int m_edge;
    int m_node;
};

class NodeAccessible : public PartAccessible
{
public:
    NodeAccessible(SceneView* view, int node) : PartAccessible(view), m_node(node) {}
    bool isValid() const override
    {
        return m_view && std::size_t(m_node) < m_view->drawing().nodes.size();
    }
    // Requires isValid(): neither the view nor the index is checked here.
    const SceneNode& node() const { return m_view->drawing().nodes[std::size_t(m_node)]; }
    // The lines that leave this node.
    std::vector<int> edges() const
    {
        std::vector<int> out;
        if (!isValid())
            return out;
        const auto& all = m_view->drawing().edges;
        for (std::size_t k = 0; k < all.size(); ++k)
            if (all[k].from == m_node)
                out.push_back(int(k));
        return out;
    }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    int childCount() const override { return int(edges().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<int> out = edges();
        if (index < 0 || std::size_t(index) >= out.size())
            return nullptr;
        SceneView* view = m_view.data();
        // A child's number is its place among the leaving edges, not its index in the drawing: if
        // edges 2 and 5 leave this node, child 1 is edge 5.
        const int edge = out[std::size_t(index)], node = m_node;
        return m_children.get(index,
                              [view, edge, node] { return new EdgeAccessible(view, edge, node); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return m_children.indexOf(child);
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Description)
            return QString::fromStdString(node().description);
        if (t != QAccessible::Name)
            return {};
        std::string name = node().accessibleName;
        if (m_view->isNodeSelected(m_node))
            name += node().selectedName;
        return QString::fromStdString(name);
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRectF r = m_view->nodeRect(m_node);
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    QAccessible::Role role() const override
    {
        if (!isValid())
            return QAccessible::NoRole;
        // A node that answers a click or the keyboard is a button.
        return node().focusable || node().clickable ? QAccessible::Button : QAccessible::Graphic;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        const bool editing = m_view->isEditing();
        // Being clickable is enough to count as focusable. Outside an editor, a node that takes
        // the focus but no click is reported below as disabled, so a reader can still reach it and
        // hear that it is unavailable.
        s.focusable = editing || node().focusable || node().clickable;
        s.focused = m_view->hasFocus() && m_view->focusedNode() == m_node;
        // In an editor a closed transition is there to be edited, not greyed.
        s.disabled = !editing && node().focusable && !node().clickable;
        s.selectable = editing;
        s.selected = m_view->isNodeSelected(m_node);
        s.invisible = !m_view->isVisible();
        s.offscreen = !m_view->nodeShowing(m_node);
        return s;
    }

private:
    int m_node;
    Children m_children;
};

// Goes through the canvas's child() so that the answer is the node interface already registered
// there, not a second one for the same node. Null once the view is gone.
QAccessibleInterface* EdgeAccessible::parent() const
{
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(m_view.data());
    return canvas ? canvas->child(m_node) : nullptr;
}

class SceneAccessible : public QAccessibleWidget
{
public:
    explicit SceneAccessible(SceneView* view) : QAccessibleWidget(view, QAccessible::Canvas) {}
    // The cast relies on factory(), which makes this class only for the class name
    // layout::SceneView.
    SceneView* view() const { return static_cast<SceneView*>(widget()); }
    int childCount() const override { return int(view()->drawing().nodes.size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        SceneView* v = view();
        return m_children.get(index, [v, index] { return new NodeAccessible(v, index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return m_children.indexOf(child);
    }
    QAccessibleInterface* focusChild() const override
    {
        // A negative focusedNode() means that no node is current, and the canvas then reports no
        // focused child.
        return view()->focusedNode() >= 0 ? child(view()->focusedNode()) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        // A description set on the widget itself wins; otherwise the scene's placeholder is read
        // out, so that an empty drawing is explained.
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Description && text.isEmpty())
            text = QString::fromStdString(view()->drawing().placeholder);
        return text;
    }

private:
    Children m_children;
};

// Qt asks with the object's class name and then with those of its base classes, so a subclass of
// either widget is matched here too. The names are compared as qualified strings: renaming a class
// or its namespace would lose the match without a compile error. Null leaves the object to other
// factories.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("layout::SceneView"))
        return new SceneAccessible(static_cast<SceneView*>(object));
    if (className == QLatin1String("layout::DrawingWindow"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

void installSceneAccessibility()
{
    // The initialiser of a local static runs once, so every DrawingWindow can call this and the
    // factory is still installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace layout
