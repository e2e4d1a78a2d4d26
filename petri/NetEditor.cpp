/*
 * Turns gestures on the drawing into edits of the description text, from which the panel then
 * builds the net anew. A view signal or key leads to base(), which reads the text or refuses; an
 * edit function makes a NetEditResult from it; apply() pushes an EditCommand, whose redo() calls
 * rebuildAs() to put the text, net, drawing and selection in place. Moving nodes leaves the text
 * alone and goes through MoveCommand. Text and drawing must number their nodes alike, places first
 * and then transitions, since edits and selections name nodes by number.
 */
#include "petri/NetEditor.h"

#include "layout/view/SceneView.h"
#include "petri/ArcDialog.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "platform/Application.h"
#include "platform/Command.h"
#include "platform/Memo.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QTextCursor>
#include <QToolBar>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <climits>

namespace petri {

namespace {

QString qtext(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Description bytes (Windows-1251, CR LF or LF) as editor text.
QString asEditorText(const std::string& bytes, bool lf)
{
    return platform::fromDescriptionBytes(QByteArray(bytes.data(), qsizetype(bytes.size())),
                                          lf ? platform::LineBreak::Lf : platform::LineBreak::CrLf);
}

} // namespace

// One edit of the net: the editor's text and the drawing before and after.
class NetEditor::EditCommand : public QUndoCommand
{
public:
    // Holds whole texts and whole drawings, not differences, so undo and redo need no reverse
    // edit. drawnBefore is empty when nothing was drawn before the edit.
    EditCommand(NetEditor& editor, QString before, QString after,
                std::optional<NetGeometry> drawnBefore, Carried carried, Chosen chosenBefore,
                Chosen chosenAfter, const QString& said)
        : QUndoCommand(said), m_editor(editor), m_before(std::move(before)),
          m_after(std::move(after)), m_drawnBefore(std::move(drawnBefore)),
          m_carried(std::move(carried)), m_chosenBefore(std::move(chosenBefore)),
          m_chosenAfter(std::move(chosenAfter))
    {}

    // QUndoStack::push() calls this at once, so the edit is first made here, not only repeated. On
    // that first call the new drawing is recorded after the build; if there was no drawing to
    // record, m_drawnAfter stays empty and the next redo starts from the carried places again.
    void redo() override
    {
        // The first time the new nodes are placed; after that the drawing
        // comes back as it was then.
        std::optional<Carried> carried;
        if (!m_drawnAfter)
            carried = m_carried;
        m_editor.rebuildAs(m_after, m_drawnAfter, carried, m_chosenAfter);
        if (!m_drawnAfter && m_editor.m_window.scheme())
            m_drawnAfter = m_editor.m_window.scheme()->geometry();
        // noneOpen() is asked after the rebuild, so it speaks of the edited net.
        m_editor.say(m_done ? QStringLiteral("Повторено: ") + text()
                            : text() + m_editor.noneOpen());
        m_done = true;
    }

    void undo() override
    {
        // The old drawing is complete, so nothing has to be carried over.
        m_editor.rebuildAs(m_before, m_drawnBefore, std::nullopt, m_chosenBefore);
        m_editor.say(QStringLiteral("Отменено: ") + text());
    }

private:
    NetEditor& m_editor;
    QString m_before, m_after;
    std::optional<NetGeometry> m_drawnBefore, m_drawnAfter;
    Carried m_carried;
    Chosen m_chosenBefore, m_chosenAfter;
    bool m_done = false;
};

// Nodes moved by hand. Moves by the arrow keys, one after another, are one.
class NetEditor::MoveCommand : public QUndoCommand
{
public:
    // Keeps the places of all the nodes before and after, not only of those that moved.
    MoveCommand(NetEditor& editor, NetGeometry before, NetGeometry after, const QString& said,
                bool byKeys)
        : QUndoCommand(said), m_editor(editor), m_before(std::move(before)),
          m_after(std::move(after)), m_byKeys(byKeys)
    {}

    // The stack tries to merge only neighbours with the same id other than -1. EditCommand keeps
    // the default -1 and so never merges; this id also makes the cast in mergeWith() right, as no
    // other command here uses it.
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* move = static_cast<const MoveCommand*>(other);
        // The text lists the nodes moved, so equal texts stand for the same nodes. Two key moves
        // from A to B and B to C become one from A to C: m_before stays, m_after is taken from the
        // later one, and a single undo returns to A. A mouse drag on either side keeps the two
        // apart.
        if (!m_byKeys || !move->m_byKeys || move->text() != text())
            return false;
        m_after = move->m_after;
        return true;
    }
    void redo() override
    {
        m_editor.m_window.applyGeometry(m_after);
        // Silent the first time, because nodesDragged() says its own line after the push.
        if (m_done)
            m_editor.say(QStringLiteral("Повторено: ") + text());
        m_done = true;
    }
    void undo() override
    {
        m_editor.m_window.applyGeometry(m_before);
        m_editor.say(QStringLiteral("Отменено: ") + text());
    }

private:
    NetEditor& m_editor;
    NetGeometry m_before, m_after;
    bool m_byKeys;
    bool m_done = false;
};

// createActions() runs before followEditing(), which switches the actions, the bar and the budget
// label. The editor is the window's child and the undo stack is the editor's, so both go with the
// window.
NetEditor::NetEditor(NetSchemeWindow& window, NetPanel& panel)
    : QObject(&window), m_window(window), m_panel(panel), m_view(window.view()),
      m_stack(new QUndoStack(this))
{
    createActions();
    // Key presses on the drawing reach eventFilter() before the view handles them.
    m_view->installEventFilter(this);
    // The view knows only that something is to be added; m_tool tells what, and a request that
    // comes under another tool is dropped.
    connect(m_view, &layout::SceneView::addRequested, this, [this](QPointF at) {
        platform::Application::run([&] {
            if (m_tool == Tool::Place || m_tool == Tool::Transition)
                addNode(m_tool == Tool::Place, at);
        });
    });
    connect(m_view, &layout::SceneView::linkRequested, this, [this](int from, int to) {
        platform::Application::run([&] { link(from, to, m_tool == Tool::Inhibitor); });
    });
    connect(m_view, &layout::SceneView::valueRequested, this, [this](int node, int edge) {
        platform::Application::run([&] { editValue(node, edge); });
    });
    connect(m_view, &layout::SceneView::nodesDragged, this,
            [this](bool byKeys) { platform::Application::run([&] { nodesDragged(byKeys); }); });
    // The stack is cleared on a newly loaded text because its commands hold whole texts: undoing
    // an old one would write the former description over the new.
    if (platform::Memo* memo = m_panel.descriptionEditor()) {
        connect(memo, &QPlainTextEdit::textChanged, this, &NetEditor::updateBudget);
        // A text loaded anew is not an edit to take back.
        connect(memo, &platform::Memo::textReplaced, m_stack, &QUndoStack::clear);
    }
    followEditing();
}

NetEditor::~NetEditor() = default;

// Actions made through add() land in m_actions, which lets followEditing() switch them together.
// m_edit stays out of that list, since it must remain enabled while editing is off in order to
// turn it on.
void NetEditor::createActions()
{
    m_edit = new QAction(QStringLiteral("Правка"), this);
    m_edit->setObjectName(QStringLiteral("NetSchemeEdit"));
    m_edit->setCheckable(true);
    m_edit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_edit->setShortcutContext(Qt::WindowShortcut);
    m_edit->setToolTip(QStringLiteral("Рисовать сеть: позиции, переходы, дуги и фишки (Ctrl+E)"));
    // toggled comes for a click, for Ctrl+E and for setChecked() from code, so each way into or
    // out of editing ends in setEditing().
    connect(m_edit, &QAction::toggled, this,
            [this](bool on) { platform::Application::run([&] { setEditing(on); }); });
    m_window.addAction(m_edit);

    m_bar = new QToolBar;
    m_bar->setObjectName(QStringLiteral("NetSchemeEditBar"));
    m_bar->setAccessibleName(QStringLiteral("Правка сети"));
    // Makes an action and hangs it on the drawing; the caller puts it on the bar or, for keys of
    // the drawing alone, does not. The first key is the one shown in the tip.
    const auto add = [this](const char* name, const QString& caption, const QString& tip,
                            const QList<QKeySequence>& keys, Qt::ShortcutContext context,
                            std::function<void()> command) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(context);
        QString shown = tip;
        if (!keys.isEmpty())
            shown += QStringLiteral(" (") + keys.front().toString(QKeySequence::NativeText) +
                     QLatin1Char(')');
        action->setToolTip(shown);
        // The tools pass no command, as their group handles them; calling an empty std::function
        // would throw.
        if (command)
            connect(action, &QAction::triggered, this,
                    [command = std::move(command)] { platform::Application::run(command); });
        // Both the drawing and the bar take its keys.
        m_view->addAction(action);
        m_actions.push_back(action);
        return action;
    };

    m_tools = new QActionGroup(this);
    // Lets a click on the active tool switch it off, which a plainly exclusive group would not
    // allow.
    m_tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const struct
    {
        Tool tool;
        const char* name;
        const char* caption;
        const char* tip;
        Qt::Key key;
    } tools[] = {
        {Tool::Place, "NetSchemePlaceTool", "Позиция",
         "Поставить позицию: щелчок по свободному месту, Enter — рядом с выбранным", Qt::Key_1},
        {Tool::Transition, "NetSchemeTransitionTool", "Переход",
         "Поставить переход: щелчок по свободному месту, Enter — рядом с выбранным", Qt::Key_2},
        {Tool::Arc, "NetSchemeArcTool", "Дуга",
         "Провести дугу: от позиции к переходу или от перехода к позиции", Qt::Key_3},
        {Tool::Inhibitor, "NetSchemeInhibitorTool", "Ингибиторная дуга",
         "Провести ингибиторную дугу: от позиции к переходу", Qt::Key_4},
    };
    for (const auto& t : tools) {
        QAction* action = add(t.name, QString::fromUtf8(t.caption), QString::fromUtf8(t.tip),
                              {QKeySequence(Qt::CTRL | t.key)}, Qt::WindowShortcut, {});
        action->setCheckable(true);
        m_tools->addAction(action);
        m_bar->addAction(action);
        m_toolActions.emplace_back(t.tool, action);
    }
    // The group names only the action, so its tool is looked up. setTool() then sets the checks
    // with setChecked(), which does not emit triggered, so this does not call itself.
    connect(m_tools, &QActionGroup::triggered, this, [this](QAction* action) {
        for (const auto& [tool, a] : m_toolActions)
            if (a == action)
                setTool(action->isChecked() ? tool : Tool::None);
    });
    m_bar->addSeparator();
    m_bar->addAction(add("NetSchemeArcDialog", QStringLiteral("Дуга…"),
                         QStringLiteral("Дуга с клавиатуры: откуда, куда, вид и вес"),
                         {QKeySequence(Qt::CTRL | Qt::Key_L)}, Qt::WindowShortcut,
                         [this] { openArcDialog(); }));
    // Delete works only with the focus in the drawing or its children, unlike the tools'
    // window-wide keys: elsewhere in the window, as in a text field, it keeps its usual meaning.
    // Undo and redo below are limited in the same way.
    m_bar->addAction(add("NetSchemeDelete", QStringLiteral("Удалить"),
                         QStringLiteral("Удалить выбранное вместе с его дугами"),
                         {QKeySequence(Qt::Key_Delete)}, Qt::WidgetWithChildrenShortcut,
                         [this] { removeSelection(); }));
    m_bar->addSeparator();
    m_undo = add("NetSchemeUndo", QStringLiteral("Отменить"),
                 QStringLiteral("Отменить последнюю правку"), {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                 Qt::WidgetWithChildrenShortcut, [this] {
                     if (!waitsForTheRun())
                         m_stack->undo();
                 });
    m_redo = add(
        "NetSchemeRedo", QStringLiteral("Повторить"), QStringLiteral("Повторить отменённую правку"),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
        Qt::WidgetWithChildrenShortcut, [this] {
            if (!waitsForTheRun())
                m_stack->redo();
        });
    m_bar->addAction(m_undo);
    m_bar->addAction(m_redo);
    // indexChanged comes on a push, an undo, a redo and a clear, so the tips name the edit that is
    // next in line. Turning editing on or off matters too, because both actions are off outside
    // it.
    const auto followStack = [this] {
        m_undo->setEnabled(isEditing() && m_stack->canUndo());
        m_redo->setEnabled(isEditing() && m_stack->canRedo());
        m_undo->setToolTip(m_stack->canUndo()
                               ? QStringLiteral("Отменить: ") + m_stack->undoText() +
                                     QStringLiteral(" (Ctrl+Z)")
                               : QStringLiteral("Отменить последнюю правку (Ctrl+Z)"));
        m_redo->setToolTip(m_stack->canRedo()
                               ? QStringLiteral("Повторить: ") + m_stack->redoText() +
                                     QStringLiteral(" (Ctrl+Shift+Z)")
                               : QStringLiteral("Повторить отменённую правку (Ctrl+Shift+Z)"));
    };
    connect(m_stack, &QUndoStack::indexChanged, this, followStack);
    connect(m_stack, &QUndoStack::cleanChanged, this, followStack);
    connect(m_edit, &QAction::toggled, this, followStack);

    // Keys of the drawing alone, not on the bar.
    add("NetSchemeMore", QStringLiteral("Добавить фишку или вес"), {},
        {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
         QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
        Qt::WidgetWithChildrenShortcut, [this] { changeSelection(+1); });
    add("NetSchemeLess", QStringLiteral("Убрать фишку или вес"), {},
        {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)},
        Qt::WidgetWithChildrenShortcut, [this] { changeSelection(-1); });
    add("NetSchemeValue", QStringLiteral("Изменить фишки или вес"), {}, {QKeySequence(Qt::Key_F2)},
        Qt::WidgetWithChildrenShortcut, [this] {
            // Exactly one place or one arc must be selected, and -1 is passed for the kind not
            // meant. A lone transition gets through here and is refused in editValue().
            const std::vector<int> nodes = m_view->selectedNodes(), edges = m_view->selectedEdges();
            if (nodes.size() == 1 && edges.empty())
                editValue(nodes.front(), -1);
            else if (edges.size() == 1 && nodes.empty())
                editValue(-1, edges.front());
            else
                say(QStringLiteral("Выберите одну позицию или одну дугу"));
        });
    platform::letTabReach(m_bar);

    m_budget = new QLabel;
    m_budget->setObjectName(QStringLiteral("NetSchemeBudget"));
}

bool NetEditor::isEditing() const
{
    return m_edit->isChecked();
}

// The check mark of m_edit is the state itself. A call that changes it only sets the mark and
// returns; the toggled signal has by then called this method a second time, with the mark already
// equal to editing, and that call did the work.
void NetEditor::setEditing(bool editing)
{
    if (m_edit->isChecked() != editing) {
        m_edit->setChecked(editing); // comes back here through toggled
        return;
    }
    // An open number box and a chosen tool belong to editing and would otherwise outlive it.
    if (!editing) {
        closeValueEditor();
        setTool(Tool::None);
    }
    followEditing();
    if (editing && !m_panel.net()) {
        // The net the editor's text describes, to edit it as it is drawn.
        const std::optional<NetDescription> net = base();
        // An empty description builds nothing and gets the hint about a first node. When base()
        // refused, it has already said why, so neither line is shown.
        if (net && !m_panel.descriptionEditor()->isEmpty() && m_panel.CreateNetForEdit())
            say(QStringLiteral("Сеть создана по описанию для правки"));
        else if (net)
            say(QStringLiteral("Правка: первая позиция или первый переход начнут сеть"));
        return;
    }
    say(editing ? QStringLiteral("Правка: инструменты — Ctrl+1…Ctrl+4, выход — Esc")
                : QStringLiteral("Правка закончена"));
}

// The label's visibility is set before updateBudget() is called, as that does nothing for a hidden
// label.
void NetEditor::followEditing()
{
    const bool editing = isEditing();
    m_view->setEditing(editing);
    m_bar->setVisible(editing);
    m_budget->setVisible(editing);
    for (QAction* action : m_actions)
        action->setEnabled(editing);
    // Both are in m_actions, so the loop above has just enabled them whatever the stack holds;
    // these lines must stay after it.
    m_undo->setEnabled(editing && m_stack->canUndo());
    m_redo->setEnabled(editing && m_stack->canRedo());
    updateBudget();
}

// A half-drawn arc is dropped with any change of tool. The view has just three modes; which node
// to add, or which kind of arc, stays in m_tool and is read when the view's request arrives.
void NetEditor::setTool(Tool tool)
{
    m_tool = tool;
    m_linkFrom = -1;
    for (const auto& [t, action] : m_toolActions)
        action->setChecked(t == tool);
    m_view->setTool(tool == Tool::None ? layout::SceneView::Tool::Select
                    : tool == Tool::Place || tool == Tool::Transition
                        ? layout::SceneView::Tool::Add
                        : layout::SceneView::Tool::Link);
}

// Takes back one layer per key press, the innermost first: the number box, an arc begun, the tool,
// and last the editing itself. False means Esc had nothing to do here and is free for the caller.
bool NetEditor::escape()
{
    if (!isEditing())
        return false;
    if (m_value) {
        closeValueEditor();
        return true;
    }
    if (m_linkFrom >= 0) {
        m_linkFrom = -1;
        say(QStringLiteral("Дуга не проведена"));
        return true;
    }
    if (m_tool != Tool::None) {
        setTool(Tool::None);
        say(QStringLiteral("Инструмент снят: щелчок выбирает, перетаскивание двигает"));
        return true;
    }
    setEditing(false);
    return true;
}

void NetEditor::say(const QString& text)
{
    m_window.showStatus(text);
}

QString NetEditor::noneOpen() const
{
    return m_panel.net() && m_panel.noneOpen() ? QStringLiteral(". Открытых переходов нет")
                                               : QString();
}

// Counts the text's bytes as they are stored, line breaks included, not its characters. Exactly
// DescriptionLimit bytes still fit, in agreement with base(), which refuses only more.
void NetEditor::updateBudget()
{
    const platform::Memo* memo = m_panel.descriptionEditor();
    if (!memo || !m_budget->isVisible())
        return;
    const std::size_t bytes = std::size_t(memo->textBytes().size());
    m_budget->setText(qtext(budgetText(bytes)));
    m_budget->setStyleSheet(bytes > DescriptionLimit ? QStringLiteral("color: #b00020")
                                                     : QString());
}

QString NetEditor::text() const
{
    return m_panel.descriptionEditor()->text();
}

void NetEditor::putText(const QString& text)
{
    platform::Memo* memo = m_panel.descriptionEditor();
    // Equal text is left alone, so that a rebuild without a change adds no step to the editor's
    // undo.
    if (memo->text() == text)
        return;
    // An edit of the text, as if typed: the editor's own undo takes it back.
    QTextCursor cursor(memo->document());
    // The edit block joins removing the old text and inserting the new into one undo step. Setting
    // the document's text outright would drop the editor's undo history instead.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
}

bool NetEditor::waitsForTheRun()
{
    // An undo or redo rebuilds the net as an edit does, so it waits too.
    if (!m_panel.isRunning())
        return false;
    say(QStringLiteral("Идёт непрерывный запуск: правка — после него (Esc останавливает)"));
    return true;
}

// Each change of the net starts here. An empty result means the reason has already been said, so
// callers simply return. The description is read from the text each time, so changes typed by hand
// since the last edit are taken along.
std::optional<NetDescription> NetEditor::base()
{
    if (waitsForTheRun())
        return std::nullopt;
    const platform::Memo* memo = m_panel.descriptionEditor();
    // No text stands for a net without nodes, so the first place or transition can start one.
    if (memo->isEmpty())
        return NetDescription{};
    const QByteArray bytes = memo->textBytes();
    // Tested before the buffer is filled, so an overlong text never reaches it.
    if (bytes.size() > qsizetype(DescriptionLimit)) {
        say(QStringLiteral("Описание длиннее %1 байт: правка не сделана").arg(DescriptionLimit));
        return std::nullopt;
    }
    DescriptionBuffer buffer;
    buffer.assign(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    ReadResult read = readDescription(buffer);
    if (!read.ok()) {
        say(QStringLiteral("Описание в редакторе не читается: правка не сделана. "
                           "Исправьте его или отмените последние изменения текста"));
        return std::nullopt;
    }
    // The drawing's numbers must name the description's nodes.
    const NetScheme* scheme = m_window.scheme();
    // Only the counts are compared. With 3 places drawn and 4 in the text the edit is refused,
    // because node 3 would be a transition in one and a place in the other. A text in which just
    // weights or tokens were changed passes. Without a net there is nothing drawn to disagree
    // with.
    if (scheme && m_panel.net() &&
        (scheme->places() != read.net.PosCount || scheme->transitions() != read.net.PerCount)) {
        say(QStringLiteral("Описание изменено после создания сети: правка не сделана. "
                           "Нажмите «Создать из описания», и рисунок покажет его сеть"));
        return std::nullopt;
    }
    // read.net is a member of a local, so without the move it would be copied.
    return std::move(read.net);
}

// Both refusals come before the push, so a refused edit leaves text, net and stack untouched.
// added is the new node's number in the edited net with its place on the drawing; after is what to
// select there.
void NetEditor::apply(const NetEditResult& edit, std::optional<std::pair<int, layout::Point>> added,
                      const Chosen& after)
{
    if (!edit.done) {
        say(qtext(edit.said));
        return;
    }
    const platform::Memo* memo = m_panel.descriptionEditor();
    // The text is written with the editor's own kind of line break, and turned back into editor
    // text below by the same flag.
    const bool lf = memo->lineBreak() != platform::LineBreak::CrLf;
    const EditedText written = editedText(edit.net, lf);
    if (!written.ok()) {
        say(qtext(written.refusal)); // before anything changed
        return;
    }
    const NetScheme* scheme = m_window.scheme();
    std::optional<NetGeometry> drawn;
    if (scheme)
        drawn = scheme->geometry();
    Carried carried;
    // placeFrom and transitionFrom give, for each node of the new net, its number in the old one;
    // through them the nodes that remain keep their places though their numbers shift.
    if (drawn)
        carried = carry(*drawn, edit.placeFrom, edit.transitionFrom);
    // Gives each node of the new net a slot, places first, so that the added node's number is in
    // range even when there was no drawing to carry from.
    carried.at.resize(edit.placeFrom.size() + edit.transitionFrom.size());
    if (added)
        carried.at[std::size_t(added->first)] = added->second;
    const Chosen before = chosen();
    Chosen next = after;
    // The keyboard's node is followed through the renumbering. With P3 (number 2) focused and P1
    // removed, placeFrom is {1, 2}: 2 is found at position 1, so the focus goes to number 1. If
    // the focused node itself was removed, nothing is found and no node is current.
    if (next.current < 0 && before.current >= 0) {
        const std::vector<int>& from = before.currentIsPlace ? edit.placeFrom : edit.transitionFrom;
        const auto at = std::find(from.begin(), from.end(), before.current);
        if (at != from.end()) {
            next.currentIsPlace = before.currentIsPlace;
            next.current = int(at - from.begin());
        }
    }
    // The push runs redo() at once, so the net is rebuilt when this returns. The old drawing and
    // selection therefore had to be collected above.
    m_stack->push(new EditCommand(*this, memo->text(), asEditorText(written.text, lf), drawn,
                                  std::move(carried), before, next, qtext(edit.said)));
}

// The common path of doing, undoing and redoing an edit. The order matters: the number box and the
// begun arc name nodes of the old net and go first, the text must be in place before the panel
// builds from it, and the next drawing must be handed over before that build. exact brings a
// recorded drawing back; carried gives places to nodes that remain.
void NetEditor::rebuildAs(const QString& text, const std::optional<NetGeometry>& exact,
                          const std::optional<Carried>& carried, const Chosen& chosenNow)
{
    closeValueEditor();
    m_linkFrom = -1;
    putText(text);
    NetSchemeWindow::NextDrawing next;
    next.exact = exact;
    next.carried = carried;
    m_window.setNextDrawing(std::move(next));
    // True just while the panel builds for an edit, and lowered before the selection is restored.
    m_building = true;
    m_panel.CreateNetForEdit();
    m_building = false;
    m_window.setNextDrawing({}); // used, or of no use to a build that failed
    // Comes last, because the numbers are those of the net just built.
    choose(chosenNow);
}

// Translates the view's node numbers into place and transition numbers: with 3 places, node 4 is
// transition 1. Arcs are kept by kind and ends, not by edge number, so that they can be found
// again after a rebuild has numbered the edges anew.
NetEditor::Chosen NetEditor::chosen() const
{
    Chosen now;
    const NetScheme* scheme = m_window.scheme();
    if (!scheme)
        return now;
    for (const int node : m_view->selectedNodes()) {
        if (node < scheme->places())
            now.places.push_back(node);
        else
            now.transitions.push_back(node - scheme->places());
    }
    for (const int edge : m_view->selectedEdges())
        if (const std::optional<ArcRef> arc = arcOfEdge(edge))
            now.arcs.push_back(*arc);
    // The focus is kept apart from the selection, since a node can have the keyboard without being
    // selected.
    if (const int node = m_view->focusedNode(); node >= 0) {
        now.currentIsPlace = node < scheme->places();
        now.current = now.currentIsPlace ? node : node - scheme->places();
    }
    return now;
}

// The reverse of chosen(). Numbers the present drawing does not have are passed over, as after a
// build that failed or an arc that went.
void NetEditor::choose(const Chosen& chosenNow)
{
    const NetScheme* scheme = m_window.scheme();
    if (!scheme)
        return;
    std::vector<int> nodes, edges;
    for (const int p : chosenNow.places)
        if (p < scheme->places())
            nodes.push_back(scheme->placeNode(p));
    for (const int t : chosenNow.transitions)
        if (t < scheme->transitions())
            nodes.push_back(scheme->transitionNode(t));
    for (const ArcRef& arc : chosenNow.arcs)
        if (const int edge = edgeOfArc(arc); edge >= 0)
            edges.push_back(edge);
    m_view->select(nodes, edges);
    // The keyboard stays where it was, so that Tab goes on from there.
    if (nodes.empty() && chosenNow.current >= 0) {
        const int node = chosenNow.currentIsPlace ? chosenNow.current
                                                  : scheme->transitionNode(chosenNow.current);
        if (chosenNow.current <
            (chosenNow.currentIsPlace ? scheme->places() : scheme->transitions()))
            m_view->setFocusedNode(node);
    }
}

// The direction and the head tell the kind. With P = 3, an edge from 1 to 4 is an input arc of
// place 1 and transition 1, or an inhibitor if its head is a circle; an edge from 4 to 1 is the
// output arc between the same two.
std::optional<ArcRef> NetEditor::arcOfEdge(int edge) const
{
    const NetScheme* scheme = m_window.scheme();
    if (!scheme || edge < 0 || std::size_t(edge) >= scheme->scene().edges.size())
        return std::nullopt;
    const layout::SceneEdge& e = scheme->scene().edges[std::size_t(edge)];
    const int P = scheme->places();
    if (e.from < P)
        return ArcRef{e.head == layout::Head::Circle ? ArcKind::Inhibitor : ArcKind::Input, e.from,
                      e.to - P};
    return ArcRef{ArcKind::Output, e.to, e.from - P};
}

// Tries the edges one by one through arcOfEdge(), so both directions of the translation follow one
// rule.
int NetEditor::edgeOfArc(const ArcRef& arc) const
{
    const NetScheme* scheme = m_window.scheme();
    if (!scheme)
        return -1;
    const auto& edges = scheme->scene().edges;
    for (std::size_t k = 0; k < edges.size(); ++k)
        if (arcOfEdge(int(k)) == arc)
            return int(k);
    return -1;
}

void NetEditor::addNode(bool place, std::optional<QPointF> at)
{
    const std::optional<NetDescription> net = base();
    if (!net)
        return;
    const NetEditResult edit = place ? addPlace(*net) : addTransition(*net);
    // Without a click to go by, as with Enter, the view looks for a free spot of the size the new
    // node will take.
    if (!at)
        at = m_view->freeSpotBesideSelection(
            place ? QSizeF(NetScheme::PlaceSize, NetScheme::PlaceSize)
                  : QSizeF(NetScheme::BarWidth, NetScheme::BarHeight));
    // A new node comes last of its kind. With 3 places and 2 transitions a new place is node 3 and
    // pushes the transitions to 4 and 5, while a new transition is node 5. The selection below
    // wants the number within the kind, hence the plain count there.
    const int node = place ? net->PosCount : edit.net.PosCount + net->PerCount;
    Chosen after;
    (place ? after.places : after.transitions).push_back(place ? net->PosCount : net->PerCount);
    apply(edit, std::pair(node, layout::Point{at->x(), at->y()}), after);
}

void NetEditor::link(int fromNode, int toNode, bool inhibitor)
{
    const std::optional<NetDescription> net = base();
    if (!net)
        return;
    const int P = net->PosCount;
    const int nodes = P + net->PerCount;
    // Node numbers come from the view or from an arc begun earlier, so they are held against the
    // net just read.
    if (fromNode < 0 || toNode < 0 || fromNode >= nodes || toNode >= nodes)
        return;
    const bool fromPlace = fromNode < P, toPlace = toNode < P;
    if (fromPlace == toPlace) {
        say(fromPlace ? QStringLiteral("Дуга идёт от позиции к переходу или от перехода к позиции, "
                                       "а не между двумя позициями")
                      : QStringLiteral("Дуга идёт от позиции к переходу или от перехода к позиции, "
                                       "а не между двумя переходами"));
        return;
    }
    // Tested after the ends are known to differ in kind, so what is left to refuse is an inhibitor
    // that starts at a transition.
    if (inhibitor && !fromPlace) {
        say(QStringLiteral("Ингибиторная дуга идёт только от позиции к переходу"));
        return;
    }
    // An ArcRef names the place before the transition whichever way the arc runs: with P = 3,
    // link(4, 1) gives an output arc of place 1 and transition 1.
    const ArcRef arc =
        fromPlace ? ArcRef{inhibitor ? ArcKind::Inhibitor : ArcKind::Input, fromNode, toNode - P}
                  : ArcRef{ArcKind::Output, toNode, fromNode - P};
    Chosen after;
    after.arcs.push_back(arc);
    apply(addArc(*net, arc), std::nullopt, after);
}

void NetEditor::removeSelection()
{
    const std::optional<NetDescription> net = base();
    if (!net)
        return;
    const Chosen now = chosen();
    // No new selection is asked for; apply() then keeps the keyboard on its node if that one
    // remains.
    apply(removeParts(*net, now.places, now.transitions, now.arcs), std::nullopt, {});
}

void NetEditor::changeSelection(int by)
{
    const std::optional<NetDescription> net = base();
    if (!net)
        return;
    const Chosen now = chosen();
    if (now.places.empty() && now.arcs.empty()) {
        say(QStringLiteral("Выберите позицию (фишки) или дугу (вес)"));
        return;
    }
    // Every place and arc chosen, as one edit.
    NetEditResult result;
    // Each change goes on from the result of the one before, so several selected places and arcs
    // end up in a single command and one undo takes them all back.
    result.net = *net;
    std::vector<std::string> said;
    for (const int p : now.places) {
        NetEditResult step = changeTokens(result.net, p, by);
        said.push_back(step.said);
        // A refused step adds only its message. One success is enough to make the edit, and if all
        // are refused apply() just says why.
        if (step.done) {
            result.net = std::move(step.net);
            result.done = true;
        }
    }
    for (const ArcRef& arc : now.arcs) {
        NetEditResult step = changeArcWeight(result.net, arc, by);
        said.push_back(step.said);
        if (step.done) {
            result.net = std::move(step.net);
            result.done = true;
        }
    }
    for (std::size_t k = 0; k < said.size(); ++k)
        result.said += (k > 0 ? "; " : "") + said[k];
    // No node comes or goes.
    result.placeFrom.resize(std::size_t(net->PosCount));
    // Each node maps to itself. apply() counts and carries the nodes by these two maps, so left
    // empty they would lose every place on the drawing.
    for (int p = 0; p < net->PosCount; ++p)
        result.placeFrom[std::size_t(p)] = p;
    result.transitionFrom.resize(std::size_t(net->PerCount));
    for (int t = 0; t < net->PerCount; ++t)
        result.transitionFrom[std::size_t(t)] = t;
    Chosen after = now;
    // An arc taken down to nothing is gone.
    std::erase_if(after.arcs, [&](const ArcRef& arc) { return arcWeight(result.net, arc) == 0; });
    apply(result, std::nullopt, after);
}

// The pointer is cleared first, because hiding the box and moving the focus can send events that
// come back to this class, which must then find no open box. The deletion is put off since the
// call may come from the box's own key press.
void NetEditor::closeValueEditor()
{
    if (!m_value)
        return;
    QSpinBox* value = m_value;
    m_value = nullptr;
    value->setObjectName(QString()); // gone, though deleted only later
    value->hide();
    value->deleteLater();
    // Returns the keyboard to the drawing, where the editing keys work.
    m_view->setFocus();
}

// Takes a place's node number or an edge number, with -1 for the other. A box still open is closed
// first, so there is one at most.
void NetEditor::editValue(int node, int edge)
{
    const NetScheme* scheme = m_window.scheme();
    if (!isEditing() || !scheme)
        return;
    closeValueEditor();
    const std::optional<NetDescription> net = base();
    if (!net)
        return;
    QRectF where;
    std::int64_t value = 0;
    std::optional<ArcRef> arc;
    QString name;
    if (node >= 0 && node < scheme->places()) {
        // Marks may be shorter than the number of places; a place beyond its end has no tokens.
        value = std::size_t(node) < net->Marks.size() ? net->Marks[std::size_t(node)] : 0;
        where = m_view->nodeRect(node);
        name = QStringLiteral("Фишки в ") + qtext(placeName(node));
    } else if (edge >= 0) {
        arc = arcOfEdge(edge);
        if (!arc)
            return;
        value = arcWeight(*net, *arc);
        const layout::Point at = scheme->scene().edges[std::size_t(edge)].labelAt;
        // labelAt is in scene coordinates, while the box is a child of the viewport and placed in
        // its pixels.
        const QPointF c = m_view->viewportTransform().map(QPointF(at.x, at.y));
        where = QRectF(c - QPointF(10, 10), QSizeF(20, 20));
        name = (arc->kind == ArcKind::Inhibitor ? QStringLiteral("Порог: ")
                                                : QStringLiteral("Вес: ")) +
               qtext(arcName(*arc));
    } else {
        say(QStringLiteral("У перехода нет числа: выберите позицию или дугу"));
        return;
    }
    m_value = new QSpinBox(m_view->viewport());
    m_value->setObjectName(QStringLiteral("NetSchemeValueEditor"));
    m_value->setAccessibleName(name);
    m_value->setToolTip(name + QStringLiteral(": Enter — записать, Esc — оставить как было"));
    m_value->setRange(0, INT_MAX);
    // The value has 64 bits and the box an int, so a larger value is capped at INT_MAX, where a
    // plain cast could turn it negative.
    m_value->setValue(int(std::min<std::int64_t>(value, INT_MAX)));
    m_value->setMinimumWidth(90);
    m_value->adjustSize();
    QRect box(QPoint(0, 0), m_value->sizeHint().expandedTo(QSize(90, 0)));
    box.moveCenter(where.center().toPoint());
    m_value->setGeometry(box);
    m_value->installEventFilter(this);
    // Tells the Enter handler what is being edited. "edge" is set for arcs alone, and its presence
    // decides there; for an arc "place" holds -1.
    m_value->setProperty("place", node);
    if (arc)
        m_value->setProperty("edge", edge);
    m_value->show();
    m_value->setFocus();
    // With everything selected, the first digit typed replaces the old number.
    m_value->selectAll();
    say(name + QStringLiteral(": введите число и нажмите Enter"));
}

void NetEditor::openArcDialog()
{
    const NetScheme* scheme = m_window.scheme();
    const std::optional<NetDescription> net = base();
    if (!net)
        return;
    if (net->PosCount == 0 || net->PerCount == 0) {
        say(QStringLiteral("Для дуги нужны позиция и переход"));
        return;
    }
    // The first two selected nodes fill in the dialog's ends, with -1 when there is no second.
    const std::vector<int> nodes = m_view->selectedNodes();
    int from = nodes.empty() ? 0 : nodes.front();
    int to = nodes.size() > 1 ? nodes[1] : -1;
    // Node numbers of the drawing mean something in the dialog only if it agrees with the
    // description, and base() compares the two only when there is a net.
    if (!scheme || scheme->places() != net->PosCount || scheme->transitions() != net->PerCount)
        from = 0, to = -1;
    // The dialog shows this description and the edit is made from it, so the numbers in the answer
    // refer to the same nodes.
    const NetDescription shown = *net;
    ArcDialog dialog(shown, from, to, &m_window);
    const int answered = dialog.exec();
    m_window.activateWindow(); // the keyboard goes on in the drawing
    m_view->setFocus();
    if (answered != QDialog::Accepted)
        return;
    const ArcDialog::Answer answer = dialog.answer();
    if (!answer.refusal.isEmpty()) {
        say(answer.refusal);
        return;
    }
    Chosen after;
    after.arcs.push_back(answer.arc);
    // Weight 0 leaves no arc behind, so then there is nothing to select.
    apply(setArcWeight(shown, answer.arc, answer.weight), std::nullopt,
          answer.weight > 0 ? after : Chosen{});
}

// The scheme still has the places from before the move and the view's drawing has the new ones, so
// comparing them tells which nodes moved.
void NetEditor::nodesDragged(bool byKeys)
{
    const NetScheme* scheme = m_window.scheme();
    if (!scheme)
        return;
    const NetGeometry before = scheme->geometry();
    const NetGeometry after =
        geometryOf(m_view->drawing(), scheme->places(), scheme->transitions());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < before.nodes.size() && i < after.nodes.size(); ++i) {
        const layout::Point a = before.nodes[i].centre, b = after.nodes[i].centre;
        if (a.x == b.x && a.y == b.y)
            continue;
        const int node = int(i);
        names.push_back(node < scheme->places() ? placeName(node)
                                                : transitionName(node - scheme->places()));
    }
    // Nodes put back exactly where they were leave no command on the stack.
    if (names.empty())
        return;
    std::string said = "Передвинуто: ";
    // Six names at most: with eight nodes moved the line ends in "и ещё 2". This text also becomes
    // the command's, which mergeWith() compares.
    for (std::size_t k = 0; k < names.size() && k < 6; ++k)
        said += (k > 0 ? ", " : "") + names[k];
    if (names.size() > 6)
        said += " и ещё " + std::to_string(names.size() - 6);
    m_stack->push(new MoveCommand(*this, before, after, qtext(said), byKeys));
    say(qtext(said));
}

// True means the key was used. The keypad's Enter carries a modifier of its own, which is taken
// off first; with Ctrl, Shift or Alt held the key is left to others.
bool NetEditor::keyFromView(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                        event->key() == Qt::Key_Insert) &&
                       mods == Qt::NoModifier;
    if (!enter)
        return false;
    const int current = m_view->focusedNode();
    switch (m_tool) {
    case Tool::Place:
    case Tool::Transition:
        addNode(m_tool == Tool::Place);
        return true;
    case Tool::Arc:
    case Tool::Inhibitor:
        // An arc takes two presses: the first keeps the focused node in m_linkFrom, then Tab moves
        // the focus, and the second press links to the node reached.
        if (current < 0) {
            say(QStringLiteral("Выберите узел (Tab), от которого пойдёт дуга"));
        } else if (m_linkFrom < 0) {
            m_linkFrom = current;
            const NetScheme* scheme = m_window.scheme();
            const bool place = scheme && current < scheme->places();
            say(place ? QStringLiteral("Дуга от %1: выберите переход (Tab) и нажмите Enter, "
                                       "Esc — отказаться")
                            .arg(qtext(placeName(current)))
                      : QStringLiteral("Дуга от перехода %1: выберите позицию (Tab) и нажмите "
                                       "Enter, Esc — отказаться")
                            .arg(current - (scheme ? scheme->places() : 0) + 1));
        } else {
            const int from = m_linkFrom;
            // Cleared before the link is tried, so that a refused arc does not leave its start
            // behind for the next press.
            m_linkFrom = -1;
            link(from, current, m_tool == Tool::Inhibitor);
        }
        return true;
    case Tool::None:
        // Insert stands in for Enter only with a tool; without one it is passed on.
        if (event->key() == Qt::Key_Insert)
            return false;
        // A single selected arc goes before the focused node, because the focus is on nodes only
        // and could not point at an arc.
        if (const std::vector<int> edges = m_view->selectedEdges();
            edges.size() == 1 && m_view->selectedNodes().empty())
            editValue(-1, edges.front());
        else if (current >= 0)
            editValue(current, -1);
        else
            say(QStringLiteral("Выберите позицию (Tab) или дугу (щелчком)"));
        return true;
    }
    return false;
}

// Watches the drawing and, while it is open, the number box. Returning true keeps the key from the
// watched widget.
bool NetEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_value && m_value) {
        if (key->key() == Qt::Key_Escape) {
            closeValueEditor();
            say(QStringLiteral("Число не изменено"));
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Everything needed is read before the box is closed, since closing clears m_value.
            // interpretText() makes the box take up digits typed but not yet committed, or value()
            // could still give the old number.
            const int node = m_value->property("place").toInt();
            const QVariant edge = m_value->property("edge");
            m_value->interpretText();
            const std::int64_t value = m_value->value();
            closeValueEditor();
            platform::Application::run([&] {
                // The text is read again, because it may have changed while the box was open.
                const std::optional<NetDescription> net = base();
                if (!net)
                    return;
                Chosen after;
                if (edge.isValid()) {
                    const std::optional<ArcRef> arc = arcOfEdge(edge.toInt());
                    if (!arc)
                        return;
                    // An arc set to 0 goes, so it is not selected afterwards.
                    if (value > 0)
                        after.arcs.push_back(*arc);
                    apply(setArcWeight(*net, *arc, value), std::nullopt, after);
                } else {
                    after.places.push_back(node);
                    apply(setTokens(*net, node, value), std::nullopt, after);
                }
            });
            return true;
        }
        // Digits, arrows and the other keys are for the box itself.
        return false;
    }
    if (watched == m_view && isEditing()) {
        bool taken = false;
        // taken stays false for a key the editor has no use for, and the view then handles it in
        // its own way.
        platform::Application::run([&] { taken = keyFromView(key); });
        return taken;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace petri
