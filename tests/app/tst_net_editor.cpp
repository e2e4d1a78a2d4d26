// "Правка" in "Схема сети" on the real main window, with real mouse and key
// events: places and transitions put by a click or by Enter, arcs drawn by a
// drag or through "Дуга…", tokens and weights by + and - or typed in place,
// the selection removed with the later nodes renumbered, the 512-byte
// refusal, undo and redo giving back the description byte for byte, the
// editor's own undo and the offer to save, keyboard alone from the empty
// template, what a screen reader hears, and Escape. The expected nets are
// read from the editor's text by the description reader.

#include "app/TFormP.h"
#include "layout/Layout.h"
#include "layout/view/NodeItem.h"
#include "layout/view/SceneView.h"
#include "layout/view/SceneViewPage.h"
#include "petri/NetEditor.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "petri/core/DescriptionReader.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "support/MainWindow.h"
#include "support/Modal.h"
#include "support/QtTestMain.h"
#include "support/SplitMix.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using platform::MessageBox;

namespace {

// 10 places, 11 transitions, digits that do not repeat: 489 bytes in its
// shortest text, and one transition more would take 514.
QByteArray tangled()
{
    QStringList in, out;
    for (int k = 0; k < 110; ++k) {
        in << QString::number((k * 7) % 10);
        out << QString::number((k * 3 + 1) % 10);
    }
    return QStringLiteral("Pos 10,Per 11,In{%1},Out{%2},Marks{1,1,1,1,1,1,1,1,1,1}")
        .arg(in.join(QLatin1Char(',')), out.join(QLatin1Char(',')))
        .toLatin1();
}

layout::Point bezier(const layout::Point* p, double t)
{
    const double u = 1 - t;
    return {
        u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
        u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
}

} // namespace

class NetEditorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<app::TFormP> window;

    QAction* action(const char* name) const
    {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    petri::NetPanel& panel() { return window->netPanel(); }
    void build() { action("mNetCreate")->trigger(); }
    petri::NetSchemeWindow* scheme() const { return window->findChild<petri::NetSchemeWindow*>(); }
    layout::SceneView* view() const { return scheme()->view(); }
    QWidget* canvas() const { return view()->viewport(); }
    QAction* schemeAction(const char* name) const
    {
        return scheme()->findChild<QAction*>(QString::fromLatin1(name));
    }
    petri::NetSchemeWindow* openEditor()
    {
        action("mNetEdit")->trigger();
        petri::NetSchemeWindow* shown = scheme();
        if (shown && QTest::qWaitForWindowExposed(shown))
            shown->activateWindow();
        return shown;
    }
    QByteArray text() const { return window->editor()->textBytes(); }
    petri::NetDescription described() const
    {
        QByteArray bytes = text();
        const petri::ReadResult read =
            petri::readDescriptionText(std::span<char>(bytes.data(), std::size_t(bytes.size())));
        return read.net;
    }
    QString status() const { return scheme()->status()->text(); }
    QPoint nodeAt(int node) const { return view()->widgetPos(node).toPoint(); }
    QPoint edgeAt(int edge) const
    {
        const auto& points = view()->drawing().edges.at(std::size_t(edge)).points;
        const std::size_t pieces = (points.size() - 1) / 3;
        const layout::Point at = bezier(&points[3 * (pieces / 2)], pieces % 2 ? 0.5 : 0.0);
        return view()->viewportTransform().map(QPointF(at.x, at.y)).toPoint();
    }
    int edgeOf(int from, int to) const
    {
        const auto& edges = view()->drawing().edges;
        for (std::size_t k = 0; k < edges.size(); ++k)
            if (edges[k].from == from && edges[k].to == to)
                return int(k);
        return -1;
    }
    void moveWithButton(QPoint to)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas()->mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &move);
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        moveWithButton((from + to) / 2);
        moveWithButton(to);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : view(), Qt::Key(key), modifiers);
    }
    // A spot of the canvas with no node and no line under it.
    QPoint freeSpot()
    {
        const QPointF at = view()->freeSpotBesideSelection(QSizeF(60, 60));
        return view()->mapFromScene(at);
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        window = testing_support::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { testing_support::closeMainWindow(window); }

    // Unchecked, a click fires an open transition as before; checked, it
    // chooses it, the tools and the budget show, and Escape leaves editing.
    void editingIsAModeOfTheDrawing()
    {
        build();
        action("mNetScheme")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(scheme()));
        QAction* edit = schemeAction("NetSchemeEdit");
        QVERIFY(edit && edit->isCheckable() && !edit->isChecked());
        QToolBar* tools = scheme()->editor()->toolBar();
        QVERIFY(!tools->isVisible());
        const int one = scheme()->scheme()->transitionNode(0);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(one));
        QCOMPARE(panel().net()->RunCounts[0], 1);

        view()->setFocus();
        // The edit commands wait for "Правка".
        key(Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(scheme()->editor()->tool(), petri::NetEditor::Tool::None);
        for (const char* name :
             {"NetSchemeDelete", "NetSchemeUndo", "NetSchemeArcDialog", "NetSchemeMore"})
            QVERIFY2(!schemeAction(name)->isEnabled(), name);
        key(Qt::Key_E, Qt::ControlModifier);
        QVERIFY(edit->isChecked());
        QVERIFY(schemeAction("NetSchemeDelete")->isEnabled());
        QVERIFY(tools->isVisible());
        // At its own size every command of both bars shows, none behind "››".
        for (QToolBar* bar : {scheme()->page()->toolBar(), tools})
            for (QAction* a : bar->actions())
                if (!a->isSeparator())
                    QVERIFY2(bar->widgetForAction(a)->isVisible(), qPrintable(a->text()));
        QCOMPARE(scheme()->editor()->budget()->text(),
                 QStringLiteral("%1 из 512 байт").arg(text().size()));
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(one));
        QCOMPARE(panel().net()->RunCounts[0], 1); // chosen, not fired
        QCOMPARE(view()->selectedNodes(), std::vector<int>{one});

        key(Qt::Key_Escape);
        QVERIFY(!edit->isChecked());
        QVERIFY(!tools->isVisible());
        QVERIFY(view()->selectedNodes().empty());
        QCOMPARE(status(), QStringLiteral("Правка закончена"));
        QVERIFY(scheme()->isVisible());
    }

    // A click with "Позиция" puts a place there, chosen; a drag with "Дуга"
    // draws an arc, and again adds 1 to its weight; what cannot be an arc is
    // refused with the text as it was. Firing counts start again from 0.
    void mouseMakesNodesAndArcs()
    {
        build();
        action("mNetCycle")->trigger();
        QVERIFY(openEditor());
        QCOMPARE(panel().net()->RunCounts[0], 1);
        QWidget* placeTool =
            scheme()->editor()->toolBar()->widgetForAction(schemeAction("NetSchemePlaceTool"));
        QTest::mouseClick(placeTool, Qt::LeftButton);
        QCOMPARE(scheme()->editor()->tool(), petri::NetEditor::Tool::Place);
        const QPoint spot = freeSpot();
        const QPointF sceneSpot = view()->mapToScene(spot);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, spot);
        QCOMPARE(described().PosCount, 6);
        QCOMPARE(status(), QStringLiteral("Добавлена позиция P6"));
        QCOMPARE(view()->selectedNodes(), std::vector<int>{5});
        QVERIFY(std::abs(view()->drawing().nodes[5].centre.x - sceneSpot.x()) < 1);
        QVERIFY(std::abs(view()->drawing().nodes[5].centre.y - sceneSpot.y()) < 1);
        QCOMPARE(panel().net()->RunCounts[0], 0);
        QCOMPARE(panel().net()->PosCount, 6);

        key(Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(scheme()->editor()->tool(), petri::NetEditor::Tool::Arc);
        const int one = scheme()->scheme()->transitionNode(0);
        drag(nodeAt(5), nodeAt(one));
        QCOMPARE(described().InArcs[5], 1); // transition 1, place 6
        QCOMPARE(status(), QStringLiteral("Добавлена дуга из P6 в переход 1, вес 1"));
        drag(nodeAt(5), nodeAt(one));
        QCOMPARE(described().InArcs[5], 2);
        QCOMPARE(status(), QStringLiteral("Вес дуги из P6 в переход 1 теперь 2"));
        drag(nodeAt(one), nodeAt(5));
        QCOMPARE(described().OutArcs[5], 1);

        const QByteArray before = text();
        const int undoable = scheme()->editor()->undoStack()->count();
        key(Qt::Key_4, Qt::ControlModifier);
        drag(nodeAt(5), nodeAt(one));
        QVERIFY2(status().contains(QStringLiteral("уже идёт обычная дуга")), qPrintable(status()));
        drag(nodeAt(one), nodeAt(5));
        QCOMPARE(status(), QStringLiteral("Ингибиторная дуга идёт только от позиции к переходу"));
        key(Qt::Key_3, Qt::ControlModifier);
        drag(nodeAt(0), nodeAt(1));
        QVERIFY2(status().contains(QStringLiteral("между двумя позициями")), qPrintable(status()));
        QCOMPARE(text(), before);
        QCOMPARE(scheme()->editor()->undoStack()->count(), undoable);
    }

    // + and - on a chosen place or arc; a double click or Enter edits the
    // number in place, Escape leaves it as it was.
    void keysAndTypingChangeTokensAndWeights()
    {
        build();
        QVERIFY(openEditor());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(0));
        key(Qt::Key_Plus);
        QCOMPARE(described().Marks[0], 3);
        QCOMPARE(status(), QStringLiteral("В P1 теперь 3 фишки"));
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_Minus);
        QCOMPARE(described().Marks[0], 0);
        const QByteArray none = text();
        key(Qt::Key_Minus);
        QCOMPARE(status(), QStringLiteral("В P1 нет фишек"));
        QCOMPARE(text(), none);

        // Transition 2 takes 2 from P4.
        const int arc = edgeOf(3, scheme()->scheme()->transitionNode(1));
        QVERIFY(arc >= 0);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, edgeAt(arc));
        QCOMPARE(view()->selectedEdges(), std::vector<int>{arc});
        key(Qt::Key_Plus);
        QCOMPARE(described().InArcs[5 + 3], 3);
        QCOMPARE(status(), QStringLiteral("Вес дуги из P4 в переход 2 теперь 3"));
        QCOMPARE(view()->selectedEdges().size(), std::size_t(1));

        QTest::mouseDClick(canvas(), Qt::LeftButton, {}, nodeAt(1));
        auto* value = scheme()->findChild<QSpinBox*>(QStringLiteral("NetSchemeValueEditor"));
        QVERIFY(value && value->hasFocus());
        QCOMPARE(value->value(), 5);
        QTest::keyClicks(value, QStringLiteral("12"));
        QTest::keyClick(value, Qt::Key_Return);
        QCOMPARE(described().Marks[1], 12);
        QCOMPARE(status(), QStringLiteral("В P2 теперь 12 фишек"));

        const QByteArray twelve = text();
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(1));
        key(Qt::Key_Return);
        value = scheme()->findChild<QSpinBox*>(QStringLiteral("NetSchemeValueEditor"));
        QVERIFY(value && value->isVisible());
        QTest::keyClicks(value, QStringLiteral("99"));
        QTest::keyClick(value, Qt::Key_Escape);
        QCOMPARE(text(), twelve);
        QCOMPARE(status(), QStringLiteral("Число не изменено"));
        QVERIFY(scheme()->editor()->isEditing()); // that Escape was the editor's
    }

    // Delete removes what is chosen with its arcs; the later nodes take the
    // numbers and their places, and the status line says so. A rubber band
    // catches everything.
    void deleteRenumbersAndSaysSo()
    {
        build();
        QVERIFY(openEditor());
        view()->zoomBy(0.8); // an edit keeps the zoom
        const double zoom = view()->zoom();
        const layout::Point third = view()->drawing().nodes[2].centre;
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(1));
        key(Qt::Key_Delete);
        QCOMPARE(described().PosCount, 4);
        QCOMPARE(status(),
                 QStringLiteral("Удалено: P2 и 2 дуги. Номера сдвинулись: P3–P5 → P2–P4"));
        QCOMPARE(view()->drawing().nodes[1].label, std::string("P2"));
        QCOMPARE(view()->drawing().nodes[1].centre.x, third.x);
        QCOMPARE(view()->drawing().nodes[1].centre.y, third.y);
        QCOMPARE(view()->zoom(), zoom);

        const QRect all = canvas()->rect();
        drag(all.topLeft() + QPoint(2, 2), all.bottomRight() - QPoint(2, 2));
        QCOMPARE(view()->selectedNodes().size(), std::size_t(8));
        key(Qt::Key_Delete);
        const petri::NetDescription empty = described();
        QCOMPARE(empty.PosCount, 0);
        QCOMPARE(empty.PerCount, 0);
        QVERIFY(
            status().startsWith(QStringLiteral("Удалено: P1, P2, P3, P4, переходы 1, 2, 3, 4")));
    }

    // An edit whose text would pass 512 bytes changes nothing at all: the
    // status line names the bytes it would take.
    void pastTheLimitIsRefusedBeforeAnythingChanges()
    {
        window->editor()->setTextBytes(tangled());
        build();
        QVERIFY(openEditor());
        const QByteArray before = text();
        QVERIFY(before.size() <= 512);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(3));
        key(Qt::Key_2, Qt::ControlModifier);
        key(Qt::Key_Return);
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("^Правка не сделана: описание заняло бы (\\d+) байт, "
                                              "а допустимо не больше 512$"))
                .match(status());
        QVERIFY2(said.hasMatch(), qPrintable(status()));
        QVERIFY(said.captured(1).toInt() > 512);
        QCOMPARE(text(), before);
        QCOMPARE(panel().net()->PerCount, 11);
        QCOMPARE(scheme()->editor()->undoStack()->count(), 0);
        QCOMPARE(scheme()->editor()->budget()->text(),
                 QStringLiteral("%1 из 512 байт").arg(before.size()));
        // The budget follows typing too, red past the limit.
        window->editor()->moveCursor(QTextCursor::End);
        window->editor()->insertPlainText(QString(40, QLatin1Char(' ')));
        QCOMPARE(scheme()->editor()->budget()->text(),
                 QStringLiteral("%1 из 512 байт").arg(before.size() + 40));
        QVERIFY(scheme()->editor()->budget()->styleSheet().contains(QStringLiteral("color")));
    }

    // A description typed into another net since the drawing was made is
    // not edited through a drawing whose numbers are no longer its own; one
    // that does not read is not edited at all. The text stays as typed.
    void aTextChangedSinceTheBuildIsLeftAsTyped()
    {
        build();
        QVERIFY(openEditor());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(0));
        QString typed = window->editor()->text();
        typed.replace(QStringLiteral("Pos 5"), QStringLiteral("Pos 4"));
        window->editor()->setPlainText(typed);
        const QByteArray before = text();
        key(Qt::Key_Plus);
        QVERIFY2(status().startsWith(QStringLiteral("Описание изменено после создания сети")),
                 qPrintable(status()));
        QCOMPARE(text(), before);
        window->editor()->setPlainText(QStringLiteral("Pos x"));
        key(Qt::Key_Plus);
        QVERIFY2(status().startsWith(QStringLiteral("Описание в редакторе не читается")),
                 qPrintable(status()));
        QCOMPARE(window->editor()->text(), QStringLiteral("Pos x"));
        QCOMPARE(scheme()->editor()->undoStack()->count(), 0);
    }

    // Every kind of command, then Ctrl+Z back to the start and Ctrl+Shift+Z
    // forward again: at each step the description is the same byte for byte
    // and the drawing is the same point for point. The sample's own text,
    // comments and all, comes back at the start.
    void undoAndRedoGiveBackTheTextByteForByte()
    {
        build();
        QVERIFY(openEditor());
        std::vector<QByteArray> texts{text()};
        std::vector<petri::NetGeometry> drawn{scheme()->scheme()->geometry()};
        const auto done = [&] {
            texts.push_back(text());
            drawn.push_back(scheme()->scheme()->geometry());
        };
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(4));
        key(Qt::Key_1, Qt::ControlModifier);
        key(Qt::Key_Return); // P6 beside P5
        done();
        key(Qt::Key_2, Qt::ControlModifier);
        key(Qt::Key_Return); // transition 5 beside P6
        done();
        key(Qt::Key_Escape);
        for (int i = 0; i < 5; ++i)
            key(Qt::Key_Backtab); // transitions 4 to 1, then P6
        QCOMPARE(view()->selectedNodes(), std::vector<int>{5});
        key(Qt::Key_Plus);
        done();
        key(Qt::Key_Right);
        key(Qt::Key_Right); // one move, not two
        done();
        key(Qt::Key_3, Qt::ControlModifier);
        key(Qt::Key_Return); // from P6
        key(Qt::Key_Tab);    // to transition 1
        key(Qt::Key_Return);
        done();
        key(Qt::Key_Escape);
        key(Qt::Key_Tab);
        key(Qt::Key_Delete); // transition 2, renumbering the later ones
        done();
        QCOMPARE(scheme()->editor()->undoStack()->count(), int(texts.size()) - 1);
        for (std::size_t k = 1; k < texts.size(); ++k)
            QVERIFY2(texts[k] != texts[k - 1] || !(drawn[k] == drawn[k - 1]),
                     qPrintable(QString::number(k)));

        for (std::size_t k = texts.size() - 1; k > 0; --k) {
            key(Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(text(), texts[k - 1]);
            QVERIFY2(scheme()->scheme()->geometry() == drawn[k - 1],
                     qPrintable(QString::number(k)));
        }
        QVERIFY(window->editor()->text().contains(QStringLiteral("Матрица входящих дуг")));
        for (std::size_t k = 1; k < texts.size(); ++k) {
            key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(text(), texts[k]);
            QVERIFY2(scheme()->scheme()->geometry() == drawn[k], qPrintable(QString::number(k)));
        }
        QVERIFY(status().startsWith(QStringLiteral("Повторено: ")));
    }

    // An edit waits for a continuous run to end, and so do its undo and
    // redo: the text, the net and the stack stay as they are, and the status
    // line says why.
    void undoAndRedoWaitForTheRun()
    {
        window->editor()->setPlainText(
            QStringLiteral("Pos 1,\nPer 1,\nIn {0},\nOut {1},\nMarks {0}\n"));
        build();
        QVERIFY(openEditor());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(0));
        key(Qt::Key_Plus);
        key(Qt::Key_Plus);
        key(Qt::Key_Z, Qt::ControlModifier); // one to undo, one to redo
        QCOMPARE(described().Marks[0], 1);
        QUndoStack* stack = scheme()->editor()->undoStack();
        QCOMPARE(stack->index(), 1);
        action("mNetHold")->setChecked(false);
        const testing_support::ScopeGuard hold([this] { action("mNetHold")->setChecked(true); });

        const QByteArray before = text();
        QStringList said;
        bool ran = false;
        const petri::DmManager* net = nullptr;
        const testing_support::Pending during = testing_support::later(100, [&] {
            ran = panel().isRunning();
            net = panel().net();
            for (const char* command : {"NetSchemeUndo", "NetSchemeRedo"}) {
                schemeAction(command)->trigger();
                said << status();
            }
            panel().requestStop();
            QCOMPARE(text(), before);
            QCOMPARE(stack->index(), 1);
            QCOMPARE(panel().net(), net);
        });
        // Should the commands hang, the run still ends and the test says so.
        const testing_support::Pending rescue =
            testing_support::later(5000, [this] { panel().requestStop(); });
        action("mNetStart")->trigger();
        QVERIFY(ran);
        const QString waits =
            QStringLiteral("Идёт непрерывный запуск: правка — после него (Esc останавливает)");
        QCOMPARE(said, (QStringList{waits, waits}));
        QCOMPARE(text(), before);

        // After the run both work again.
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(described().Marks[0], 0);
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(described().Marks[0], 1);
    }

    // 120 commands chosen at random (seed 22) among every kind the editor
    // has, on whatever is chosen at the time (52 of them change something):
    // each undone and redone in turn gives back the description byte for
    // byte and the drawing exactly.
    void randomCommandsUndoAndRedoByteForByte()
    {
        build();
        QVERIFY(openEditor());
        petri::NetEditor* editor = scheme()->editor();
        testing_support::SplitMix random(22);
        std::vector<QByteArray> texts{text()};
        std::vector<petri::NetGeometry> drawn{scheme()->scheme()->geometry()};
        for (int step = 0; step < 120; ++step) {
            const int nodes = int(view()->drawing().nodes.size());
            const int edges = int(view()->drawing().edges.size());
            const int before = editor->undoStack()->count();
            // Something chosen first: a node, an arc, or nothing.
            const int pick = random.between(0, 2);
            if (pick == 0 && nodes > 0)
                view()->select({random.between(0, nodes - 1)}, {});
            else if (pick == 1 && edges > 0)
                view()->select({}, {random.between(0, edges - 1)});
            else
                view()->select({}, {});
            switch (random.between(0, 6)) {
            case 0:
                editor->addNode(random.percent(50));
                break;
            case 1:
                if (nodes > 1)
                    editor->link(random.between(0, nodes - 1), random.between(0, nodes - 1),
                                 random.percent(30));
                break;
            case 2:
                editor->changeSelection(random.percent(70) ? +1 : -1);
                break;
            case 3:
                if (random.percent(30))
                    editor->removeSelection();
                break;
            case 4:
                view()->moveSelection(QPointF(random.between(-30, 30), random.between(-30, 30)));
                break;
            case 5:
                editor->addNode(true,
                                QPointF(random.between(-200, 600), random.between(-200, 400)));
                break;
            default:
                // Weights and tokens typed in place: the edit a value makes.
                if (!view()->selectedNodes().empty() || !view()->selectedEdges().empty()) {
                    const int node =
                        view()->selectedNodes().empty() ? -1 : view()->selectedNodes()[0];
                    const int edge = node < 0 ? view()->selectedEdges()[0] : -1;
                    editor->editValue(node, edge);
                    if (auto* value = scheme()->findChild<QSpinBox*>(
                            QStringLiteral("NetSchemeValueEditor"))) {
                        value->setValue(random.between(0, 12));
                        QTest::keyClick(value, Qt::Key_Return);
                    }
                }
                break;
            }
            // A refused or empty command pushes nothing.
            if (editor->undoStack()->count() > before) {
                QCOMPARE(editor->undoStack()->count(), before + 1);
                texts.push_back(text());
                drawn.push_back(scheme()->scheme()->geometry());
            } else {
                QCOMPARE(text(), texts.back());
                // Moves by the keys, one after another, are one command.
                drawn.back() = scheme()->scheme()->geometry();
            }
        }
        QCOMPARE(texts.size(), std::size_t(53)); // the others were refused or did nothing
        for (std::size_t k = texts.size() - 1; k > 0; --k) {
            editor->undoStack()->undo();
            QCOMPARE(text(), texts[k - 1]);
            QVERIFY2(scheme()->scheme()->geometry() == drawn[k - 1],
                     qPrintable(QString::number(k)));
            QCOMPARE(panel().net()->PosCount, described().PosCount);
        }
        for (std::size_t k = 1; k < texts.size(); ++k) {
            editor->undoStack()->redo();
            QCOMPARE(text(), texts[k]);
            QVERIFY2(scheme()->scheme()->geometry() == drawn[k], qPrintable(QString::number(k)));
        }
    }

    // An edit is a change of the text: the editor's own undo takes it back
    // byte for byte, and New offers to save it first. Text loaded anew is no
    // edit to undo in the drawing.
    void anEditIsAChangeOfTheText()
    {
        build();
        const QByteArray sample = text();
        QVERIFY(openEditor());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(0));
        key(Qt::Key_Plus);
        QVERIFY(text() != sample);
        QVERIFY(window->editor()->document()->isUndoAvailable());
        window->editor()->undo();
        QCOMPARE(text(), sample);
        window->editor()->redo();
        QVERIFY(text() != sample);

        MessageBox::clearShown();
        MessageBox::setNextAnswer(platform::BoxAnswer::No);
        action("FileNew")->trigger();
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(MessageBox::shown().front().text, QStringLiteral("Сохранить текущий файл?"));
        QVERIFY(!scheme()->editor()->undoStack()->canUndo());
    }

    // From "Создать" to a whole net by the keyboard alone: two places, a
    // transition, an arc by the keys, an arc of weight 3 through "Дуга…",
    // two tokens.
    void keyboardAloneMakesANetFromTheTemplate()
    {
        MessageBox::setNextAnswer(platform::BoxAnswer::No);
        action("FileNew")->trigger();
        QVERIFY(!panel().net());
        QVERIFY(openEditor());
        QVERIFY(panel().net()); // the template's empty net, built for editing
        QVERIFY(view()->hasFocus());
        key(Qt::Key_1, Qt::ControlModifier);
        key(Qt::Key_Return); // P1
        key(Qt::Key_Return); // P2 beside it
        key(Qt::Key_2, Qt::ControlModifier);
        key(Qt::Key_Return); // transition 1 beside P2
        QCOMPARE(status(), QStringLiteral("Добавлен переход 1"));
        key(Qt::Key_3, Qt::ControlModifier);
        key(Qt::Key_Return); // from transition 1
        QVERIFY2(status().startsWith(QStringLiteral("Дуга от перехода 1")), qPrintable(status()));
        key(Qt::Key_Backtab); // P2
        key(Qt::Key_Return);
        QCOMPARE(status(), QStringLiteral("Добавлена дуга из перехода 1 в P2, вес 1"));
        key(Qt::Key_Escape); // the tool
        QVERIFY(scheme()->editor()->isEditing());
        key(Qt::Key_Backtab); // P1
        QCOMPARE(view()->selectedNodes(), std::vector<int>{0});

        const auto answer = testing_support::whenModal([this](QWidget* dialog) {
            QCOMPARE(dialog->objectName(), QStringLiteral("ArcDialog"));
            auto* from = dialog->findChild<QComboBox*>(QStringLiteral("ArcFrom"));
            QTRY_VERIFY(from->hasFocus());
            QCOMPARE(from->currentText(), QStringLiteral("P1"));
            key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ArcTo"));
            QCOMPARE(static_cast<QComboBox*>(QApplication::focusWidget())->currentText(),
                     QStringLiteral("Переход 1"));
            key(Qt::Key_Tab); // the kind: ordinary
            key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ArcWeight"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
            key(Qt::Key_Return);
        });
        key(Qt::Key_L, Qt::ControlModifier);
        // P1 has no token for it yet: the drawing says what the box would.
        QCOMPARE(status(),
                 QStringLiteral("Добавлена дуга из P1 в переход 1, вес 3. Открытых переходов нет"));
        QTRY_VERIFY(view()->hasFocus());
        QCOMPARE(view()->focusedNode(), 0);
        key(Qt::Key_Space); // P1 chosen again, instead of the arc
        QCOMPARE(view()->selectedNodes(), std::vector<int>{0});
        key(Qt::Key_Plus);
        key(Qt::Key_Plus);
        key(Qt::Key_Escape);
        QVERIFY(!scheme()->editor()->isEditing());

        const petri::NetDescription net = described();
        QCOMPARE(net.PosCount, 2);
        QCOMPARE(net.PerCount, 1);
        QCOMPARE(net.InArcs, (std::vector<std::int32_t>{3, 0}));
        QCOMPARE(net.OutArcs, (std::vector<std::int32_t>{0, 1}));
        QCOMPARE(net.Marks, (std::vector<std::int32_t>{2, 0}));
        QCOMPARE(panel().net()->PosCount, 2);
        // Built for each edit, the nets without an open transition said so
        // in the status line, never in a box.
        for (const auto& box : MessageBox::shown())
            QVERIFY(box.text != QStringLiteral("Открытых переходов больше нет."));
    }

    // Tab reaches the tool bars' buttons, each of which says what it does,
    // and never a separator between them, which would say nothing.
    void everyTabStopWhileEditingIsNamed()
    {
        build();
        QVERIFY(openEditor());
        int stops = 0;
        for (QWidget* w : scheme()->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
                continue;
            const QString where = QString::fromLatin1(w->metaObject()->className()) +
                                  QLatin1Char(' ') + w->objectName();
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(iface, qPrintable(where));
            QVERIFY2(!iface->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(where));
            QVERIFY2(iface->role() != QAccessible::Client &&
                         iface->role() != QAccessible::Separator,
                     qPrintable(where));
            ++stops;
        }
        QVERIFY(stops >= 15); // the drawing's, the editor's and the game's buttons, the view
    }

    // Each node and arc says what it is and whether it is chosen, and the
    // status line says each edit's result.
    void screenReadersHearNodesArcsAndResults()
    {
        build();
        QVERIFY(openEditor());
        QAccessibleInterface* drawing = QAccessible::queryAccessibleInterface(view());
        key(Qt::Key_Tab);
        key(Qt::Key_Tab); // from P1 to P3
        QCOMPARE(drawing->child(2)->text(QAccessible::Name),
                 QStringLiteral("Позиция P3, 5 фишек, выбрана"));
        QVERIFY(drawing->child(2)->state().selected);
        QVERIFY(drawing->child(2)->state().focused);
        QCOMPARE(drawing->child(0)->text(QAccessible::Name), QStringLiteral("Позиция P1, 2 фишки"));
        QVERIFY(!drawing->child(0)->state().selected);
        // Transition 2 takes 2 from P4: the arc is heard under P4.
        QAccessibleInterface* four = drawing->child(3);
        QCOMPARE(four->child(0)->text(QAccessible::Name),
                 QStringLiteral("Дуга из P4 в переход 2, вес 2"));
        QTest::mouseClick(canvas(), Qt::LeftButton, {},
                          edgeAt(edgeOf(3, scheme()->scheme()->transitionNode(1))));
        key(Qt::Key_Plus);
        four = drawing->child(3);
        QCOMPARE(four->child(0)->text(QAccessible::Name),
                 QStringLiteral("Дуга из P4 в переход 2, вес 3, выбрана"));
        QVERIFY(four->child(0)->state().selected);
        QCOMPARE(scheme()->status()->text(), QStringLiteral("Вес дуги из P4 в переход 2 теперь 3"));
        QAccessibleInterface* line = QAccessible::queryAccessibleInterface(scheme()->status());
        QCOMPARE(line->text(QAccessible::Name), status());
    }

    // The panel follows every edit as after "Создать из описания": a row per
    // transition, its count 0, each enabled while open; the rows of the
    // transitions still there are the same controls as before.
    void thePanelFollowsEachEdit()
    {
        build();
        action("mNetCycle")->trigger();
        QVERIFY(openEditor());
        const std::vector<QPushButton*> before = panel().runButtons();
        QTest::mouseClick(canvas(), Qt::LeftButton, {},
                          nodeAt(scheme()->scheme()->transitionNode(3)));
        key(Qt::Key_2, Qt::ControlModifier);
        key(Qt::Key_Return);
        QCOMPARE(panel().runButtons().size(), std::size_t(5));
        for (std::size_t t = 0; t < 4; ++t)
            QCOMPARE(panel().runButtons()[t], before[t]);
        for (std::size_t t = 0; t < 5; ++t) {
            QCOMPARE(panel().countLabels()[t]->text(), QStringLiteral("0"));
            QCOMPARE(panel().perLabels()[t]->text(), QStringLiteral("Переход %1").arg(t + 1));
            QVERIFY(panel().runButtons()[t]->isVisible());
            QCOMPARE(panel().runButtons()[t]->isEnabled(), panel().net()->Pers[t].Open);
        }
        // The sample's transition 4 waits for P5, a new transition never does.
        QVERIFY(!panel().runButtons()[3]->isEnabled());
        QVERIFY(panel().runButtons()[4]->isEnabled());
        QTest::mouseClick(panel().runButtons()[4], Qt::LeftButton);
        QCOMPARE(panel().countLabels()[4]->text(), QStringLiteral("1"));

        key(Qt::Key_Escape);
        QTest::mouseClick(canvas(), Qt::LeftButton, {},
                          nodeAt(scheme()->scheme()->transitionNode(0)));
        key(Qt::Key_Delete);
        QCOMPARE(panel().runButtons().size(), std::size_t(4));
        QCOMPARE(panel().runButtons()[0], before[0]); // the row is transition 2's now
        QCOMPARE(panel().perLabels()[3]->text(), QStringLiteral("Переход 4"));
        QCOMPARE(panel().countLabels()[3]->text(), QStringLiteral("0"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(
            window->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^RunButton")))
                .size(),
            4);
    }

    // A net of another shape built while editing uses the drawing's items
    // again for other nodes: none of them stays chosen.
    void anotherNetChoosesNothing()
    {
        build();
        QVERIFY(openEditor());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(0));
        QCOMPARE(view()->selectedNodes(), std::vector<int>{0});
        window->editor()->setPlainText(QStringLiteral("Pos 2,Per 1,In{1,0},Out{0,1},Marks{1,0}"));
        build();
        QCOMPARE(view()->drawing().nodes.size(), std::size_t(3));
        QVERIFY(view()->selectedNodes().empty());
        QAccessibleInterface* drawing = QAccessible::queryAccessibleInterface(view());
        QCOMPARE(drawing->child(0)->text(QAccessible::Name), QStringLiteral("Позиция P1, 1 фишка"));
        QVERIFY(!drawing->child(0)->state().selected);
        QVERIFY(view()->drawingScene()->nodeItem(0)->flags() & QGraphicsItem::ItemIsMovable);

        // A drawing of one node more straight after, its items kept and one made.
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, nodeAt(1));
        const layout::NodeItem* kept = view()->drawingScene()->nodeItem(1);
        layout::Scene more = view()->drawing();
        more.nodes.push_back(more.nodes[1]);
        more.nodes.back().centre.x += 80;
        view()->setDrawing(more, false);
        QCOMPARE(view()->drawingScene()->nodeItem(1), kept);
        QCOMPARE(view()->drawing().nodes.size(), std::size_t(4));
        QVERIFY(view()->selectedNodes().empty());
        QVERIFY(view()->drawingScene()->nodeItem(3)->flags() & QGraphicsItem::ItemIsSelectable);
        QCOMPARE(view()->drawingScene()->nodeItem(3)->index(), 3);
    }

    // Escape leaves the tool, then editing, then (as before) the window.
    void escapeLeavesTheToolThenEditing()
    {
        build();
        QVERIFY(openEditor());
        key(Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(scheme()->editor()->tool(), petri::NetEditor::Tool::Place);
        key(Qt::Key_Escape);
        QCOMPARE(scheme()->editor()->tool(), petri::NetEditor::Tool::None);
        QVERIFY(scheme()->editor()->isEditing());
        key(Qt::Key_Escape);
        QVERIFY(!scheme()->editor()->isEditing());
        QVERIFY(scheme()->isVisible());
        key(Qt::Key_Escape);
        QVERIFY(!scheme()->isVisible());
    }

    // Typed and built again, a description keeps the nodes whose numbers are
    // still there where they were, and with all of them there it waits for
    // nothing, not even a Graphviz held elsewhere. Text loaded anew is laid
    // out afresh.
    void aNetTypedAnewKeepsItsNodesInPlace()
    {
        build();
        action("mNetScheme")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(scheme()));
        const petri::NetGeometry before = scheme()->scheme()->geometry();
        QString more = window->editor()->text();
        more.replace(QStringLiteral("Pos 5"), QStringLiteral("Pos 6"));
        more.replace(QStringLiteral("0,0,0,0,3},"), QStringLiteral("0,0,0,0,3,1, 0,0,0,0,0,0},"));
        more.replace(QStringLiteral(" 0,2,0,0,3,"), QStringLiteral(" 0,2,0,0,3,0,"));
        more.replace(QStringLiteral(" 0,1,0,2,0,"), QStringLiteral(" 0,1,0,2,0,0,"));
        more.replace(QStringLiteral(" 0,0,2,0,0,"), QStringLiteral(" 0,0,2,0,0,0,"));
        more.replace(QStringLiteral(" 0,0,4,0,0,"), QStringLiteral(" 0,0,4,0,0,0,"));
        more.replace(QStringLiteral(" 0,0,0,3,0,\n 0,0,0,3,0},"),
                     QStringLiteral(" 0,0,0,3,0,0,\n 0,0,0,3,0,0},"));
        more.replace(QStringLiteral("Marks {2,5,5,6,0}"), QStringLiteral("Marks {2,5,5,6,0,4}"));
        window->editor()->setPlainText(more);
        build();
        QVERIFY(panel().net());
        QCOMPARE(panel().net()->PosCount, 6);
        QTRY_VERIFY(scheme()->scheme()->isPlaced());
        const layout::Scene& now = scheme()->view()->drawing();
        for (int p = 0; p < 5; ++p) {
            QCOMPARE(now.nodes[std::size_t(p)].centre.x, before.nodes[std::size_t(p)].centre.x);
            QCOMPARE(now.nodes[std::size_t(p)].centre.y, before.nodes[std::size_t(p)].centre.y);
        }
        for (int t = 0; t < 4; ++t)
            QCOMPARE(now.nodes[std::size_t(6 + t)].centre.x,
                     before.nodes[std::size_t(5 + t)].centre.x);

        // Every node still there: nothing to wait for.
        const petri::NetGeometry six = scheme()->scheme()->geometry();
        more.replace(QStringLiteral("Marks {2,5,5,6,0,4}"), QStringLiteral("Marks {9,5,5,6,0,4}"));
        window->editor()->setPlainText(more);
        std::promise<void> held;
        std::atomic<bool> release{false};
        std::thread holder([&] {
            auto lock = layout::holdGraphviz();
            held.set_value();
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        held.get_future().wait();
        build();
        release = true;
        holder.join();
        QVERIFY(!scheme()->isWaitingForLayout());
        QVERIFY(scheme()->scheme()->isPlaced());
        QVERIFY(scheme()->scheme()->geometry() == six);

        // Loaded anew: laid out afresh.
        window->editor()->setTextBytes(platform::toDescriptionBytes(more));
        build();
        QTRY_VERIFY(scheme()->scheme()->isPlaced());
        QVERIFY(!(scheme()->scheme()->geometry() == six));
    }
};

KORVALA_QTEST_MAIN(NetEditorTest)
#include "tst_net_editor.moc"
