// The token game in "Схема сети" and on the panel, on the real main window:
// why a transition is closed as the ">>" buttons' tip and description, as
// the drawing's tooltip, status line and warning arcs under the mouse and the
// keyboard, after a run that ends with no open transition, the frames of
// transitions in conflict, and random play from its tool bar row, repeated
// from a seed and stopped by Escape.

#include "app/Descriptions.h"
#include "app/TFormP.h"
#include "layout/view/NodeItem.h"
#include "layout/view/SceneView.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "petri/RandomRunDialog.h"
#include "petri/SchemeGame.h"
#include "petri/core/RandomPlay.h"
#include "petri/core/WhyClosed.h"
#include "petri/scheme/NetScheme.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "support/MainWindow.h"
#include "support/Modal.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolTip>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <set>
#include <vector>

using platform::MessageBox;
using Kind = petri::GameHistory::Kind;

namespace {

// The one transition takes nothing from P1 and puts one token there, so a lack of tokens cannot
// close it. Runs on this net end by their count or by a stop, and the run count of transition 1 is
// also the number of firings.
const QString NeverEnding = QStringLiteral("Pos 1,\nPer 1,\nIn {0},\nOut {1},\nMarks {0}\n");
// Transition 1 needs 2 tokens in P1 and fewer than 2 in P3; 2 and 3 both
// want P2's only token.
const QString Contended = QStringLiteral(
    "Pos 3, Per 3, In {2,0,-2, 0,1,0, 0,1,0}, Out {0,1,0, 1,0,0, 0,0,1}, Marks {1,1,2}");

// The texts expected in the tests below are worked out by hand from this net's five places and
// four transitions, so a change to the sample description means new numbers there.
QString sample()
{
    return app::sampleDescription().join(QLatin1Char('\n'));
}

} // namespace

// Each test starts on a fresh main window, calls build() and, where it needs the drawing,
// openScheme(), which sets the scheme pointer that view(), status(), warned() and the mouse
// helpers go through. Calling those helpers before openScheme() has succeeded would dereference
// null.
class SchemeGameTest : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    petri::NetSchemeWindow* scheme = nullptr;

    petri::NetPanel& panel() { return window->netPanel(); }
    const petri::GameHistory& history() { return panel().history(); }
    // Goes the user's way, through the editor's text and the menu action, so the panel gets its
    // net from the parser. A second build() in the same test starts the history again at step 0.
    void build(const QString& text)
    {
        window->editor()->setPlainText(text);
        action("mNetCreate")->trigger();
    }
    // Returns a bool rather than checking inside, so that the calling test can stop at its own
    // QVERIFY before it touches a null scheme window.
    bool openScheme()
    {
        action("mNetScheme")->trigger();
        scheme = window->findChild<petri::NetSchemeWindow*>();
        if (!scheme)
            return false;
        // The size is fixed and the pending events handled before any position is taken from the
        // view, because the mouse helpers turn node positions into points of this window.
        scheme->resize(640, 460);
        QCoreApplication::processEvents();
        scheme->activateWindow();
        // Focus and key checks need the scheme to be the active window, and activation is granted
        // by the window system some time after it is asked for, hence the wait.
        return QTest::qWaitFor([this] { return QApplication::activeWindow() == scheme; });
    }
    layout::SceneView* view() { return scheme->view(); }
    // Transitions are counted from 0 in the code and from 1 in the texts: transitionNode(3) is the
    // node of "Переход 4".
    int transitionNode(int t) { return scheme->scheme()->transitionNode(t); }
    QString status() { return scheme->game()->statusLine()->text(); }
    // The warning arcs, as (from node, to node).
    std::set<std::pair<int, int>> warned()
    {
        // A set, so that a comparison does not depend on the order in which the drawing keeps its
        // edges.
        std::set<std::pair<int, int>> arcs;
        for (const layout::SceneEdge& edge : view()->drawing().edges)
            if (edge.warning)
                arcs.insert({edge.from, edge.to});
        return arcs;
    }
    // The mouse moved through the window system, as a real one is.
    void moveMouse(QPoint onViewport)
    {
        // The event is given to the native window, so the point has to be mapped from the viewport
        // to the whole scheme window. Qt then works out which widget the mouse enters and leaves,
        // which the test of leaving the drawing relies on.
        QTest::mouseMove(scheme->windowHandle(), view()->viewport()->mapTo(scheme, onViewport));
    }
    void hover(int node) { moveMouse(view()->widgetPos(node).toPoint()); }
    // A spot of the drawing with no node on it.
    void hoverNothing()
    {
        // The corner is expected to be free of nodes; the check after the move catches a layout
        // that has put one there.
        moveMouse(QPoint(3, 3));
        QCOMPARE(view()->nodeAt(QPointF(3, 3)), -1);
    }
    void clickTool(const char* name)
    {
        // The action is found by its object name, then the tool bar that holds a widget for it is
        // searched for. Clicking that widget, instead of triggering the action, also proves that
        // the button is in sight.
        QAction* command = scheme->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY(command);
        QWidget* button = nullptr;
        for (QToolBar* bar : scheme->findChildren<QToolBar*>())
            if (!button)
                button = bar->widgetForAction(command);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::vector<int> firedSince(std::int64_t step)
    {
        // Collects the firings after the given step, that step excluded, and passes over history
        // steps of other kinds. With 0 it covers the whole history; with lastStep() taken after a
        // return to the start it covers just what was played since.
        std::vector<int> fired;
        for (std::int64_t s = step + 1; s <= history().lastStep(); ++s)
            if (history().kind(s) == Kind::Firing)
                fired.push_back(history().transition(s));
        return fired;
    }
    // Answers the random run's dialog with real keys.
    [[nodiscard]] testing_support::Pending
    answerRandomRun(const QString& count, const QString& seed, bool usePrevious = false)
    {
        // This has to be arranged before the tool button is clicked, and the returned object kept
        // until the click is over: the dialog is answered during the click, and the checks after
        // it expect the run to be finished.
        return testing_support::whenModal([count, seed, usePrevious](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Случайный запуск"));
            auto* spin = dialog->findChild<QSpinBox*>(QStringLiteral("RandomRunCount"));
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("RandomRunSeed"));
            QVERIFY(spin && field);
            QVERIFY(!field->text().isEmpty()); // a fresh seed, shown
            spin->setFocus();
            // The old value is selected first so that the typed digits replace it instead of being
            // added to it.
            spin->selectAll();
            QTest::keyClicks(spin, count);
            // Here the seed is not typed: the dialog's own button has to bring it back, and the
            // argument only says which seed that should be.
            if (usePrevious) {
                auto* again =
                    dialog->findChild<QPushButton*>(QStringLiteral("RandomRunPreviousSeed"));
                QVERIFY(again);
                QTest::mouseClick(again, Qt::LeftButton);
                QCOMPARE(field->text(), seed);
            } else {
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, seed);
            }
            // Return goes to the seed field in both branches, so the run is started from the
            // keyboard without pressing the start button.
            QTest::keyClick(field, Qt::Key_Return);
        });
    }

private slots:
    // cleanup() closes the main window after each test; by default Qt would quit the application
    // when its last window closes.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        window = testing_support::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // A tooltip is global to the application and could still be there for the next test to
        // read.
        QToolTip::hideText();
        // The scheme window was found among the children of the main window, so the pointer must
        // not outlive the window closed next.
        scheme = nullptr;
        testing_support::closeMainWindow(window);
    }

    void fireButtonsTellWhyTheirTransitionIsClosed()
    {
        build(sample());
        // Takes one text per transition, in order. The sizes are compared first, which keeps
        // expected[t] in range. The reason computed from the net is checked against the literal,
        // and then the button's description, its accessible interface and its tooltip against that
        // reason.
        const auto check = [this](const QStringList& expected) {
            const auto& buttons = panel().runButtons();
            QCOMPARE(int(buttons.size()), int(expected.size()));
            for (int t = 0; t < int(buttons.size()); ++t) {
                QPushButton* button = buttons[std::size_t(t)];
                const QString core =
                    QString::fromStdString(petri::explainTransition(*panel().net(), t));
                QCOMPARE(core, expected[t]);
                QCOMPARE(button->accessibleDescription(), core);
                QCOMPARE(
                    QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description),
                    core);
                // The button keeps its own tip; what shows is the tip and the reasons.
                QCOMPARE(button->toolTip(), QStringLiteral("Запустить переход"));
                // The help event is sent straight to the button, so the test neither moves the
                // mouse nor waits out the tooltip delay.
                const QPoint at(5, 5);
                QHelpEvent help(QEvent::ToolTip, at, button->mapToGlobal(at));
                QApplication::sendEvent(button, &help);
                QCOMPARE(QToolTip::text(), QStringLiteral("Запустить переход\n") + core);
                // Hidden before the next button, so that a tip which fails to appear cannot pass
                // on the text left by this one.
                QToolTip::hideText();
            }
        };
        // The sample's worked examples: as built, after transition 1, at the end.
        check({"Открыт", "Открыт", "Открыт", "Закрыт: в P5 0 фишек, нужно 3"});
        // Firing transition 1 brings P5 from 0 to at least the 3 tokens transition 4 needs, while
        // the other three stay open.
        QTest::mouseClick(panel().runButtons()[0], Qt::LeftButton);
        check({"Открыт", "Открыт", "Открыт", "Открыт"});
        // With mNetHold unchecked, mNetStart plays on until nothing is open. There P1, P2 and P5
        // are empty and P3 has 1 token of the 2 needed, so each transition is closed by one place.
        action("mNetHold")->setChecked(false);
        action("mNetStart")->trigger();
        check({"Закрыт: в P1 0 фишек, нужно 1", "Закрыт: в P2 0 фишек, нужно 1",
               "Закрыт: в P3 1 фишка, нужно 2", "Закрыт: в P5 0 фишек, нужно 3"});
        // An inhibitor arc and too few tokens at once.
        build(Contended);
        // Both reasons are given, joined by a semicolon. P1 has 1 token of 2, and the -2 in In
        // closes transition 1 as soon as P3 holds 2, which is exactly what it holds. Transitions 2
        // and 3 are judged each on its own, so both are open although P2 has a token for one of
        // them.
        check({"Закрыт: в P1 1 фишка, нужно 2; "
               "Закрыт ингибиторной дугой: в P3 2 фишки, допускается меньше 2",
               "Открыт", "Открыт"});
    }

    void theDrawingTellsWhyUnderTheMouseAndTheKeyboard()
    {
        build(sample());
        QVERIFY(openScheme());
        // P5 is node 4 because the places' nodes are counted from 0.
        const int four = transitionNode(3), five = 4; // transition 4, place P5
        const QString why = QStringLiteral("Закрыт: в P5 0 фишек, нужно 3");

        hover(four);
        QCOMPARE(view()->hoveredNode(), four);
        QCOMPARE(status(), QStringLiteral("Переход 4 — ") + why);
        // Just the arc that is short of tokens is warned of, from the place to the transition.
        QCOMPARE(warned(), (std::set<std::pair<int, int>>{{five, four}}));
        const layout::NodeItem* item = view()->drawingScene()->nodeItem(four);
        QCOMPARE(item->toolTip(), QStringLiteral("Переход 4, закрыт, срабатываний: 0\n") + why);
        // The accessible children of the view are numbered as the nodes of the drawing, so a node
        // index serves for both.
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(view());
        QCOMPARE(canvas->child(four)->text(QAccessible::Description), why);
        QCOMPARE(canvas->child(transitionNode(0))->text(QAccessible::Description),
                 QStringLiteral("Открыт"));

        // Over an open transition nothing is in its way.
        hover(transitionNode(1));
        QCOMPARE(status(), QStringLiteral("Переход 2 — Открыт"));
        QVERIFY(warned().empty());
        hoverNothing();
        QVERIFY(warned().empty());
        QCOMPARE(status(), QString());
        // Off the drawing altogether, onto the tab bar.
        hover(four);
        QVERIFY(!warned().empty());
        // Here the mouse leaves the view itself, with no further move over it to report an empty
        // spot; hoverNothing() above covers the other way of losing the node.
        QTest::mouseMove(scheme->windowHandle(),
                         scheme->tabs()->tabBar()->mapTo(scheme, QPoint(4, 4)));
        QCOMPARE(view()->hoveredNode(), -1);
        QVERIFY(warned().empty());
        QCOMPARE(status(), QString());

        // The keyboard's transition, while the drawing has the focus.
        view()->setFocus();
        // End goes to the last node, which in this net is transition 4; Left then steps back to
        // transition 3.
        QTest::keyClick(view(), Qt::Key_End);
        QCOMPARE(view()->focusedNode(), four);
        QCOMPARE(status(), QStringLiteral("Переход 4 — ") + why);
        QCOMPARE(warned(), (std::set<std::pair<int, int>>{{five, four}}));
        QTest::keyClick(view(), Qt::Key_Left);
        QCOMPARE(status(), QStringLiteral("Переход 3 — Открыт"));
        QVERIFY(warned().empty());
        QTest::keyClick(view(), Qt::Key_Right);
        QVERIFY(!warned().empty());
        // The focused node counts only while the view has the focus, so moving the focus to the
        // tab bar must clear the warning.
        scheme->tabs()->tabBar()->setFocus();
        QVERIFY(warned().empty());

        // Fired by a click, transition 1 opens transition 4: nothing to warn of.
        view()->setFocus();
        QTest::keyClick(view(), Qt::Key_End);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                          view()->widgetPos(transitionNode(0)).toPoint());
        // End is pressed again because the status should be that of transition 4, whichever node
        // the click left in focus.
        QTest::keyClick(view(), Qt::Key_End);
        QCOMPARE(status(), QStringLiteral("Переход 4 — Открыт"));
        QVERIFY(warned().empty());
    }

    void aTransitionSelectedInTheEditorShowsWhatBlocksIt()
    {
        build(sample());
        QVERIFY(openScheme());
        QAction* edit = scheme->findChild<QAction*>(QStringLiteral("NetSchemeEdit"));
        QVERIFY(edit);
        edit->trigger();
        // A failed check returns from the test early. The guard runs then too, so cleanup() closes
        // the window with editing off; isChecked() keeps it from switching editing on again.
        const testing_support::ScopeGuard stopEditing([edit] {
            if (edit->isChecked())
                edit->trigger();
        });
        QVERIFY(view()->isEditing());
        const int four = transitionNode(3);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                          view()->widgetPos(four).toPoint());
        // The mouse is taken off the transition, so that what is shown below comes from the
        // selection and not from hovering.
        hoverNothing();
        QVERIFY(view()->isNodeSelected(four));
        // Selected, it stays the one looked at when the drawing loses the focus.
        scheme->tabs()->tabBar()->setFocus();
        QCOMPARE(warned(), (std::set<std::pair<int, int>>{{4, four}}));
        QCOMPARE(status(), QStringLiteral("Переход 4 — Закрыт: в P5 0 фишек, нужно 3"));
        // Two selected: neither is the one looked at.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          view()->widgetPos(transitionNode(0)).toPoint());
        // The click with Ctrl added transition 1 to the selection, and with two selected the
        // warning goes instead of staying with the first.
        QVERIFY(warned().empty());
    }

    void aDeadEndSaysWhatClosedEveryTransition()
    {
        build(sample());
        QVERIFY(openScheme());
        // While something is open and no transition is looked at, the status line is empty, which
        // makes the text after the run the work of the dead end.
        QCOMPARE(status(), QString());
        action("mNetHold")->setChecked(false);
        action("mNetStart")->trigger();
        QCOMPARE(MessageBox::shown().back().text, QStringLiteral("Открытых переходов больше нет."));
        // The sample's end: (0, 0, 1, 54, 0).
        QCOMPARE(status(), QStringLiteral("Открытых переходов больше нет.\n"
                                          "Переход 1 — Закрыт: в P1 0 фишек, нужно 1\n"
                                          "Переход 2 — Закрыт: в P2 0 фишек, нужно 1\n"
                                          "Переход 3 — Закрыт: в P3 1 фишка, нужно 2\n"
                                          "Переход 4 — Закрыт: в P5 0 фишек, нужно 3"));
        QCOMPARE(scheme->game()->statusLine()->accessibleDescription(), status());
        // Back at the start something is open again.
        action("mNetBegining")->trigger();
        // The list goes away with the dead end: at the initial marking transitions 1 to 3 are
        // open.
        QCOMPARE(status(), QString());
    }

    void transitionsInConflictAreFramed()
    {
        build(Contended);
        QVERIFY(openScheme());
        // Reads the frame flag of the three transitions in their own order, whatever nodes the
        // scheme has given them.
        const auto framed = [this] {
            std::vector<bool> alert;
            for (int t = 0; t < 3; ++t)
                alert.push_back(
                    view()->drawing().nodes[std::size_t(transitionNode(t))].style.alert);
            return alert;
        };
        // Transition 1 is closed and so takes no part. Transitions 2 and 3 are both open, but
        // together want 1 + 1 = 2 tokens of P2, which has 1.
        QCOMPARE(framed(), (std::vector<bool>{false, true, true}));
        const QString conflict =
            QStringLiteral("Конфликт переходов 2 и 3: в P2 1 фишка, а им нужно 1 и 1");
        QCOMPARE(view()->drawingScene()->nodeItem(transitionNode(2))->toolTip(),
                 QStringLiteral("Переход 3, открыт, срабатываний: 0\nОткрыт\n") + conflict);
        hover(transitionNode(1));
        QCOMPARE(status(), QStringLiteral("Переход 2 — Открыт; ") + conflict);
        // Transition 2 takes the token: the conflict is over.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                          view()->widgetPos(transitionNode(1)).toPoint());
        // Firing transition 2 turns (1, 1, 2) into (2, 0, 2). P2 is empty, which closes 2 and 3,
        // and transition 1 now has its 2 tokens in P1 but is still held by the 2 in P3. With
        // nothing open there is no conflict to frame.
        QCOMPARE(framed(), (std::vector<bool>{false, false, false}));
    }

    void randomStepFiresAnOpenTransition()
    {
        build(NeverEnding);
        QVERIFY(openScheme());
        clickTool("NetSchemeRandomStep");
        QCOMPARE(history().lastStep(), 1);
        QCOMPARE(history().kind(1), Kind::Firing);
        QCOMPARE(status(), QStringLiteral("Случайный шаг: сработал переход 1."));
        QCOMPARE(panel().countLabels()[0]->text(), QStringLiteral("1"));

        // With nothing open, nothing fires, and it says so.
        build(QStringLiteral("Pos 1, Per 1, In {1}, Out {0}, Marks {0}"));
        // Messages shown earlier are dropped, so that the count of 1 below is this step's message
        // alone.
        MessageBox::clearShown();
        clickTool("NetSchemeRandomStep");
        // The new net began its history at 0, and a step that fires nothing must not add to it.
        QCOMPARE(history().lastStep(), 0);
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QVERIFY(status().startsWith(QStringLiteral("Случайный шаг: открытых переходов нет.\n"
                                                   "Открытых переходов больше нет.")));
    }

    void aRandomRunRepeatsFromItsSeed()
    {
        build(sample());
        QVERIFY(openScheme());
        // What the firing rule and the seed give, on a net of its own.
        petri::DmManager copy(*panel().net());
        // The copy is played with no view attached, so its firings stay out of the panel whose run
        // is compared with it.
        copy.setView(nullptr);
        // The same seed is typed into the dialog below. The sequences agree only if the run uses
        // this generator and draws from it just as randomStep() does here.
        petri::SplitMix64 random(2024);
        std::vector<int> expected;
        for (int i = 0; i < 25; ++i) {
            // A negative result means that nothing is open, so the expected sequence may be
            // shorter than the 25 steps asked for.
            const int t = petri::randomStep(copy, random);
            if (t < 0)
                break;
            expected.push_back(t);
        }
        // Makes sure there is a sequence worth comparing: two empty or very short lists would
        // match whatever the seed.
        QVERIFY(expected.size() > 10);

        {
            const testing_support::Pending answer = answerRandomRun("25", "2024");
            clickTool("NetSchemeRandomRun");
        }
        QCOMPARE(firedSince(0), expected);
        // The number is the firings made, not the 25 asked for. The comparison stops at the space
        // after it, so the wording that follows is left free.
        QVERIFY2(status().startsWith(
                     QStringLiteral("Случайный запуск с зерном 2024: %1 ").arg(expected.size())),
                 qPrintable(status()));
        QVERIFY(!scheme->game()->progress()->isVisible());

        // Again from the start, with the seed the dialog offers back.
        action("mNetBegining")->trigger();
        // Taken after the return to the start, so that the firings of the first run are not
        // counted with those of the second.
        const std::int64_t reset = history().lastStep();
        {
            const testing_support::Pending answer = answerRandomRun("25", "2024", true);
            clickTool("NetSchemeRandomRun");
        }
        QCOMPARE(firedSince(reset), expected);

        // Cancelled, nothing fires.
        const std::int64_t before = history().lastStep();
        {
            const testing_support::Pending cancel = testing_support::whenModal(
                [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
            clickTool("NetSchemeRandomRun");
        }
        QCOMPARE(history().lastStep(), before);
    }

    // The seed field takes the digits of a number of 64 bits and no key
    // more: what it shows is always a seed "Запустить" can take.
    void theSeedFieldHoldsSixtyFourBits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the largest") << "18446744073709551615"
                                     << "18446744073709551615";
        // The first 19 digits fit, but a final 6 would exceed 18446744073709551615 by one, so that
        // key alone is refused and 19 digits remain.
        QTest::newRow("one more") << "18446744073709551616"
                                  << "1844674407370955161";
        // A 1 with 19 zeros is 10^19 and still fits in 64 bits; the twentieth zero would make it
        // 10^20 and is refused.
        QTest::newRow("21 digits") << "100000000000000000000"
                                   << "10000000000000000000";
        // Refused characters do not end the input: the digits after them are still taken.
        QTest::newRow("letters and signs") << "-12a3 4+"
                                           << "1234";
        QTest::newRow("zero") << "0"
                              << "0";
    }
    void theSeedFieldHoldsSixtyFourBits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        petri::RandomRunDialog dialog(10, 5, std::nullopt, window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("RandomRunSeed"));
        auto* start = dialog.findChild<QPushButton*>(QStringLiteral("RandomRunStart"));
        QVERIFY(field && start);
        field->setFocus();
        // The dialog opens with a seed already in the field. Clearing it shows that an empty field
        // disables the start button, and lets the typed keys begin from nothing.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(!start->isEnabled());
        // The keys are sent one by one, so each is accepted or refused on its own, unlike a text
        // set or pasted whole.
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), shown);
        QVERIFY(start->isEnabled());
        QCOMPARE(dialog.seed(), std::optional<std::uint64_t>(shown.toULongLong()));
    }

    void escapeStopsARandomRun()
    {
        build(NeverEnding);
        QVERIFY(openScheme());
        bool sawProgress = false;
        // A count far beyond what can be fired before Escape comes, so the run cannot end by
        // itself first. The seed does not matter with a single transition to choose.
        const testing_support::Pending answer = answerRandomRun("1000000000", "7");
        // Arranged before the click as well, since these checks have to run in the middle of the
        // random run, while clickTool() has not yet returned.
        const testing_support::Pending escape = testing_support::later(300, [&] {
            // If a check below fails, the lambda returns early and the run would go on towards its
            // billion firings; the guard stops it on every way out.
            const testing_support::ScopeGuard stop([&] { panel().requestStop(); });
            QVERIFY(panel().isRunning());
            QVERIFY(scheme->game()->progress()->isVisible());
            QVERIFY(!scheme->game()->randomStepAction()->isEnabled());
            // Kept in a variable and checked after the run, which also shows that this callback
            // was really called.
            sawProgress = scheme->game()->progress()->value() > 0;
            QTest::keyClick(view(), Qt::Key_Escape);
            // Checked before the guard makes its own request, so the stop seen here can only be
            // the work of Escape.
            QVERIFY(panel().stopRequested()); // Escape reached the run
        });
        clickTool("NetSchemeRandomRun");
        QVERIFY(sawProgress);
        QVERIFY(!panel().isRunning());
        QVERIFY(scheme->isVisible()); // Escape stopped the run, and did not close the window
        const std::int64_t fired = panel().net()->RunCounts[0];
        QVERIFY(fired > 0 && fired < 1000000000);
        // Each firing is one history step, so an interrupted run must leave the run count and the
        // history equal.
        QCOMPARE(history().lastStep(), fired);
        QVERIFY2(status().endsWith(QStringLiteral(", остановлен.")), qPrintable(status()));
        // A stopped run has to put the tool bar back as a finished one does: the progress hidden
        // and the random step available again.
        QVERIFY(!scheme->game()->progress()->isVisible());
        QVERIFY(scheme->game()->randomStepAction()->isEnabled());
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so the generated .moc has to be included
// after it; without that include its meta-object code would be missing at link time.
KORVALA_QTEST_MAIN(SchemeGameTest)
#include "tst_scheme_game.moc"
