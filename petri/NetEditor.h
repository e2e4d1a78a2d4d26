#pragma once
// "Правка" in "Схема сети": the drawing becomes an editor of the net.
//
// Data flow: a tool, a key or a drag asks for an edit; the editor reads the
// net the description in the main window's editor gives, has the edit made
// by petri/core/NetEdit, writes the edited net as description text, refuses
// the edit when that text passes 512 bytes, and otherwise pushes a command
// on its QUndoStack. The command puts the text into the editor (as an edit
// of the text, which the editor's own undo takes back too) and builds the
// net from it as "Создать из описания" does; the drawing follows, the nodes
// that stayed where they were (NetScheme's Carried). Undo and redo put the
// text and the drawing back exactly as they were. Moving nodes is a command
// too. What each edit did, or why it did nothing, is said in the window's
// status line, and the description's budget ("312 из 512 байт") is shown
// while editing.

#include "petri/core/NetEdit.h"
#include "petri/scheme/NetScheme.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QKeyEvent;
class QLabel;
class QSpinBox;
class QToolBar;
class QUndoStack;

namespace layout {
class SceneView;
}

namespace petri {

class NetPanel;
class NetSchemeWindow;

class NetEditor : public QObject
{
    Q_OBJECT

public:
    // The tools of the edit bar; None selects, moves and edits values.
    enum class Tool
    {
        None,
        Place,
        Transition,
        Arc,
        Inhibitor
    };

    NetEditor(NetSchemeWindow& window, NetPanel& panel);
    ~NetEditor() override;

    // "Правка": checkable, on the drawing's own tool bar.
    QAction* editAction() const { return m_edit; }
    // The edit tools, shown under the drawing's tool bar while editing.
    QToolBar* toolBar() const { return m_bar; }
    QLabel* budget() const { return m_budget; }
    QUndoStack* undoStack() const { return m_stack; }

    bool isEditing() const;
    void setEditing(bool editing);
    Tool tool() const { return m_tool; }
    void setTool(Tool tool);

    // Escape: leaves a half drawn arc, then the tool, then editing. False
    // when not editing, so that the window does what Escape does there.
    bool escape();

    // The commands, also for tests.
    void addNode(bool place, std::optional<QPointF> at = std::nullopt);
    void link(int fromNode, int toNode, bool inhibitor);
    void removeSelection();
    void changeSelection(int by);
    void editValue(int node, int edge);
    void openArcDialog();

    // The drawing of the net as it is now, for the commands.
    void putText(const QString& text);
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class EditCommand;
    class MoveCommand;

    // What is chosen, in the net's own terms, so that it can be chosen again
    // in a drawing built anew.
    struct Chosen
    {
        std::vector<int> places, transitions;
        std::vector<ArcRef> arcs;
        // The keyboard's node, when no node is chosen: the place or transition.
        bool currentIsPlace = false;
        int current = -1;
    };

    void createActions();
    void say(const QString& text);
    QString noneOpen() const;
    void updateBudget();
    void followEditing();
    bool keyFromView(QKeyEvent* event);
    // True, and the status line says why, while a continuous run goes on.
    bool waitsForTheRun();
    std::optional<NetDescription> base();
    void apply(const NetEditResult& edit, std::optional<std::pair<int, layout::Point>> added,
               const Chosen& after);
    void nodesDragged(bool byKeys);
    void rebuildAs(const QString& text, const std::optional<NetGeometry>& exact,
                   const std::optional<Carried>& carried, const Chosen& chosen);
    Chosen chosen() const;
    void choose(const Chosen& chosen);
    std::optional<ArcRef> arcOfEdge(int edge) const;
    int edgeOfArc(const ArcRef& arc) const;
    void closeValueEditor();

    NetSchemeWindow& m_window;
    NetPanel& m_panel;
    layout::SceneView* m_view;
    QUndoStack* m_stack;
    QToolBar* m_bar = nullptr;
    QLabel* m_budget = nullptr;
    QAction* m_edit = nullptr;
    QActionGroup* m_tools = nullptr;
    std::vector<std::pair<Tool, QAction*>> m_toolActions;
    std::vector<QAction*> m_actions; // every command of editing, enabled while editing
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    Tool m_tool = Tool::None;
    int m_linkFrom = -1; // an arc begun from the keyboard, at this node
    QSpinBox* m_value = nullptr;
    bool m_building = false;
};

} // namespace petri
