// "Схема сети" on the real main window: the menu item follows the net, the
// drawing follows building, firing, sweeps and deletion, a click or Enter on
// an open transition fires it as its ">>" button does, screen readers see
// every node, and the drawing and the plot are saved.

#include "app/TFormP.h"
#include "layout/Layout.h"
#include "layout/view/NodeItem.h"
#include "layout/view/SceneView.h"
#include "layout/view/SceneViewPage.h"
#include "petri/MarkingPlot.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/MainWindow.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"

#include <QAccessible>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using testing_support::shownMarks;

using platform::MessageBox;

namespace {

using Marking = std::vector<int>;

// One transition with an all-zero input row: always open.
const QString NeverEnding = QStringLiteral("Pos 1,\nPer 1,\nIn {0},\nOut {1},\nMarks {0}\n");

} // namespace

// Each test drives a fresh main window through its menu actions, then reads the results from the
// net panel and the scheme window. The inherited fixture supplies the window and the action
// lookup. Unless a test sets the editor's text, it runs on the net described there at start: five
// places with marks 2, 5, 5, 6, 0 and four transitions. The drawing numbers the places first, so
// places are nodes 0 to 4 and transitions nodes 5 to 8.
class NetSchemeTest : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    petri::NetPanel& panel() { return window->netPanel(); }
    // Builds from whatever text the editor holds at that moment, so a test sets the text first. A
    // second build starts over from the description's marks, with the counts at 0.
    void build() { action("mNetCreate")->trigger(); }
    // Goes through the menu item, then looks the window up among the main window's children, and
    // returns null if there is none. The fixed size gives the fitted zoom and the node positions
    // the same room each time.
    petri::NetSchemeWindow* openScheme()
    {
        action("mNetScheme")->trigger();
        auto* scheme = window->findChild<petri::NetSchemeWindow*>();
        if (scheme)
            scheme->resize(640, 460);
        return scheme;
    }
    // Looks the node up in the drawing as it is now; the tests ask again after each change of the
    // net.
    static const layout::SceneNode& node(petri::NetSchemeWindow* scheme, int index)
    {
        return scheme->view()->drawing().nodes.at(std::size_t(index));
    }
    // The press goes to the viewport, the widget of a scrolling view that receives the mouse.
    // widgetPos() supplies the place of the node there, so the click follows the current zoom and
    // pan; the node has to be in sight.
    static void click(petri::NetSchemeWindow* scheme, int node)
    {
        QTest::mouseClick(scheme->view()->viewport(), Qt::LeftButton, {},
                          scheme->view()->widgetPos(node).toPoint());
    }

private slots:
    // Tests close windows while the program must go on; without this, closing the last one would
    // end the application between two tests.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Waits for the window to be on screen, since sizes and focus are not settled before that.
    void init()
    {
        window = testing_support::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { testing_support::closeMainWindow(window); }

    void menuItemFollowsTheNet()
    {
        QAction* item = action("mNetScheme");
        QVERIFY(item);
        QVERIFY(window->analysisMenu()->actions().contains(item));
        QVERIFY(window->analysisMenu()->menuAction()->isVisible());
        QCOMPARE(item->text(), QStringLiteral("Схема сети"));
        // Nothing has been built yet, so the item starts disabled.
        QVERIFY(!item->isEnabled());
        build();
        QVERIFY(item->isEnabled());
        // A refused description tears the net down and builds none.
        window->editor()->setPlainText(QStringLiteral("Pos x"));
        build();
        // The net of the build before must be gone too: a refusal does not leave the old net in
        // place.
        QVERIFY(!panel().net());
        QVERIFY(!item->isEnabled());
    }

    void drawingFollowsBuildSweepAndDeletion()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        QVERIFY(scheme && scheme->isVisible());
        QVERIFY(scheme->parentWidget() == window.get());
        // Five places and four transitions make nine nodes.
        QCOMPARE(scheme->view()->drawing().nodes.size(), std::size_t(9));
        QCOMPARE(node(scheme, 1).text, std::string("5"));

        // One sweep: 1, 6, 7, 10, 0.
        action("mNetCycle")->trigger();
        QCOMPARE(shownMarks(*window), (Marking{1, 6, 7, 10, 0}));
        // A small count is drawn as dots and a larger one as a number: P1 with 1 token has one dot
        // here, while P3 and P4 below show "7" and "10".
        QCOMPARE(node(scheme, 0).dots, 1);
        QCOMPARE(node(scheme, 2).text, std::string("7"));
        QCOMPARE(node(scheme, 3).text, std::string("10"));
        // The plot takes one point for the whole sweep, not one for each of its four firings: the
        // marking as built, then the marking after the sweep.
        QCOMPARE(scheme->history().steps().size(), std::size_t(2));

        // Closed, it catches up when shown again.
        scheme->close();
        // This sweep runs while the scheme window is closed, so its effect can only be seen there
        // once the window is shown again.
        action("mNetCycle")->trigger();
        QCOMPARE(shownMarks(*window), (Marking{0, 7, 9, 14, 0}));
        // Closing does not destroy the window: the pointer taken at the start is used again below,
        // now with the new marking and a third point.
        openScheme();
        QCOMPARE(node(scheme, 3).text, std::string("14"));
        QCOMPARE(scheme->history().steps().size(), std::size_t(3));

        // Another net replaces the drawing; a refused one empties it.
        window->editor()->setPlainText(NeverEnding);
        build();
        QCOMPARE(scheme->view()->drawing().nodes.size(), std::size_t(2));
        // In this net the only place is node 0, so node 1 is its transition. Emphasis marks an
        // open transition, and this one is open with no tokens at all.
        QVERIFY(node(scheme, 1).style.emphasis);
        window->editor()->setPlainText(QStringLiteral("Pos x"));
        build();
        QVERIFY(scheme->view()->drawing().nodes.empty());
        QVERIFY(scheme->history().steps().empty());
        // The same window again, not a second one.
        build();
        openScheme();
        QCOMPARE(window->findChildren<petri::NetSchemeWindow*>().size(), 1);
    }

    void clickFiresOnlyOpenTransitions()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        QVERIFY(QTest::qWaitForWindowExposed(scheme));
        // transitionNode() takes the transition's index from 0, so 3 is transition 4. It is closed
        // at the first marking and opens once transition 1 has fired, which lets one node serve
        // for both cases.
        const int four = scheme->scheme()->transitionNode(3);
        QVERIFY(!node(scheme, four).style.emphasis);
        click(scheme, four);
        // A click on a closed transition must leave both its count and the marking as they were.
        QCOMPARE(panel().net()->RunCounts[3], 0);
        QCOMPARE(shownMarks(*window), (Marking{2, 5, 5, 6, 0}));

        // Transition 1, as its button: 1, 7, 5, 6, 3, and all four open.
        const int one = scheme->scheme()->transitionNode(0);
        QVERIFY(node(scheme, one).style.emphasis);
        click(scheme, one);
        QCOMPARE(panel().net()->RunCounts[0], 1);
        // Transition 1 takes 1 from P1, adds 2 to P2 and 3 to P5: 2-1=1, 5+2=7, 0+3=3, while P3
        // and P4 stay.
        QCOMPARE(shownMarks(*window), (Marking{1, 7, 5, 6, 3}));
        QCOMPARE(panel().countLabels()[0]->text(), QStringLiteral("1"));
        QVERIFY(node(scheme, four).style.emphasis);
        QCOMPARE(node(scheme, 4).dots, 3);

        // Dragging pans and fires nothing.
        const QPointF before = scheme->view()->widgetPos(one);
        // A mouse position in whole pixels may differ from the node's exact one, so both are kept:
        // the drag starts at the rounded point and the result is measured from the exact one.
        const QPoint start = before.toPoint();
        const QPoint end = start + QPoint(40, 10);
        QWidget* canvas = scheme->view()->viewport();
        QTest::mousePress(canvas, Qt::LeftButton, {}, start);
        // A move reports no button that changed, only the one held down: button() is NoButton and
        // buttons() is LeftButton. That is how a drag differs from plain hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(end), canvas->mapToGlobal(QPointF(end)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, end);
        // Still the 1 from the click above. The press began right on an open transition, so a
        // release taken for a click would have made it 2.
        QCOMPARE(panel().net()->RunCounts[0], 1);
        // The drawing moves by exactly what the pointer moved, 40 and 10, without snapping the
        // node to the pointer.
        QCOMPARE(scheme->view()->widgetPos(one), before + QPointF(40, 10));
    }

    void tabAndEnterFireTheFocusedTransition()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        QVERIFY(QTest::qWaitForWindowExposed(scheme));
        layout::SceneView* view = scheme->view();
        // Focus that arrives by Tab lands on the first transition, not on node 0, which is a
        // place.
        view->setFocus(Qt::TabFocusReason);
        QCOMPARE(view->focusedNode(), scheme->scheme()->transitionNode(0));
        // The drawing is one Tab stop: the arrows walk the transitions inside it.
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->focusedNode(), scheme->scheme()->transitionNode(1));
        QTest::keyClick(view, Qt::Key_Return);
        // Enter fires the node the arrow moved to, transition 2 with index 1; the line below makes
        // sure the one left behind did not fire.
        QCOMPARE(panel().net()->RunCounts[1], 1);
        QCOMPARE(panel().net()->RunCounts[0], 0);
        QTest::keyClick(view, Qt::Key_Left);
        QCOMPARE(view->focusedNode(), scheme->scheme()->transitionNode(0));
        QTest::keyClick(view, Qt::Key_End);
        // End goes straight to the last transition.
        QCOMPARE(view->focusedNode(), scheme->scheme()->transitionNode(3));
        QTest::keyClick(view, Qt::Key_Down); // the last one stays
        QCOMPARE(view->focusedNode(), scheme->scheme()->transitionNode(3));
        // Tab leaves the drawing at once, whichever node is chosen.
        QTest::keyClick(view, Qt::Key_Tab);
        // The focus is on a transition in the drawing when Tab is pressed, and Tab must not walk
        // to the next node as the arrows do.
        QVERIFY(!view->hasFocus());
    }

    void screenReadersSeeEveryNode()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(scheme->view());
        QVERIFY(canvas);
        // The accessible children come in the order of the nodes, so child(i) below can be read as
        // node i.
        QCOMPARE(canvas->childCount(), 9);
        QCOMPARE(canvas->child(1)->text(QAccessible::Name), QStringLiteral("Позиция P2, 5 фишек"));
        // Child 8 is 5 places plus index 3, transition 4. Its name carries the state and the
        // count, so a reader hears what sighted users see from the emphasis and the number.
        QCOMPARE(canvas->child(8)->text(QAccessible::Name),
                 QStringLiteral("Переход 4, закрыт, срабатываний: 0"));
        QCOMPARE(canvas->child(8)->role(), QAccessible::Button);
        // A closed transition is reported as a disabled button, in line with clicks that do
        // nothing on it.
        QVERIFY(canvas->child(8)->state().disabled);
        // Looking a child up and asking for its index must lead back to the same number, or a
        // reader loses its place among the nodes.
        QCOMPARE(canvas->indexOfChild(canvas->child(5)), 5);
        // One firing leaves 1 token in P1, enough for another, so the name must change its count
        // to 1 and still say open.
        click(scheme, scheme->scheme()->transitionNode(0));
        QCOMPARE(canvas->child(5)->text(QAccessible::Name),
                 QStringLiteral("Переход 1, открыт, срабатываний: 1"));
    }

    void continuousRunIsSampledAndSaysSo()
    {
        window->editor()->setPlainText(NeverEnding);
        build();
        // Without the delay the run sweeps as fast as it can, which is the case where points are
        // skipped.
        action("mNetHold")->setChecked(false);
        petri::NetSchemeWindow* scheme = openScheme();
        // The timer has to be set before the start: triggering the run returns only when the run
        // has ended, and this net never closes by itself. The run handles events between sweeps,
        // so the stop gets through.
        QTimer::singleShot(300, window.get(), [this] { panel().requestStop(); });
        action("mNetStart")->trigger();
        const auto& steps = scheme->history().steps();
        QVERIFY(steps.size() >= 2);
        QVERIFY(scheme->history().sampled());
        QVERIFY(!petri::PlotPainter(scheme->history()).samplingNote().isEmpty());
        // Far fewer steps than firings: one per display update.
        QVERIFY(steps.back().firings > std::int64_t(steps.size()));
        // However many points were skipped on the way, the last one must be the marking at which
        // the run stopped.
        QCOMPARE(steps.back().tokens[0], panel().net()->Poses[0].Tokens);
        QCOMPARE(node(scheme, 0).text, std::to_string(panel().net()->Poses[0].Tokens));

        // Reset starts the plot again.
        action("mNetBegining")->trigger();
        QCOMPARE(scheme->history().steps().size(), std::size_t(1));
        // The mark that points were skipped goes with the old points, or the fresh plot would
        // carry a note that is not true of it.
        QVERIFY(!scheme->history().sampled());
    }

    void plotTakesAJumpAndAResetAfterIt()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        panel().runButtons()[0]->click();
        // "Перейти к этой разметке" as the analysis window's button does it.
        QVERIFY(panel().setCurrentMarking({0, 0, 1, 54, 0}));
        const auto& steps = scheme->history().steps();
        // Three points: as built, after the firing, after the jump.
        QCOMPARE(steps.size(), std::size_t(3));
        // A jump changes the marking but is no firing, so the total stays at the 1 made by the
        // button. The plot has to accept two points with the same total.
        QCOMPARE(steps.back().firings, std::int64_t(1));
        QCOMPARE(steps.back().tokens, (std::vector<std::int32_t>{0, 0, 1, 54, 0}));
        // The row reads step 2, 1 firing, then the five marks.
        QVERIFY(scheme->history().csv().ends_with("\n2,1,0,0,1,54,0\n"));

        // Counts at 0 already: the reset is told by its marking.
        build();
        // Nothing has been fired since the build, so the total is 0 before and after the reset
        // below. A plot that watched only for a falling total would miss it.
        QVERIFY(panel().setCurrentMarking({9, 9, 9, 9, 9}));
        QCOMPARE(scheme->history().steps().size(), std::size_t(2));
        action("mNetBegining")->trigger();
        QCOMPARE(scheme->history().steps().size(), std::size_t(1));
        // Reset goes back to the marks of the description, not to those of the jump.
        QCOMPARE(scheme->history().steps().back().tokens,
                 (std::vector<std::int32_t>{2, 5, 5, 6, 0}));
    }

    void savesSvgPngAndCsv()
    {
        QTemporaryDir dir;
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        action("mNetCycle")->trigger();

        // The answer is queued for the next file dialog, so it must be set before the action is
        // triggered. The name has no extension, and the file is then looked for as net.svg: the
        // save adds it.
        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("net")));
        scheme->findChild<QAction*>(QStringLiteral("NetSchemeSvg"))->trigger();
        QFile svg(dir.filePath(QStringLiteral("net.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray vector = svg.readAll();
        QVERIFY(vector.contains("<svg"));
        // The last place's label must be in the file as readable text.
        QVERIFY(vector.contains("P5"));

        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("net.png")));
        scheme->findChild<QAction*>(QStringLiteral("NetSchemePng"))->trigger();
        // QImage is null when a file is absent or cannot be decoded, so this checks both that it
        // was written and that it is a picture.
        QVERIFY(!QImage(dir.filePath(QStringLiteral("net.png"))).isNull());

        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("marks.csv")));
        scheme->findChild<QAction*>(QStringLiteral("MarkingCsv"))->trigger();
        QFile csv(dir.filePath(QStringLiteral("marks.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // One sweep fired 4 transitions but is one step, hence the second row "1,4,...".
        QCOMPARE(
            QString::fromUtf8(csv.readAll()),
            QStringLiteral("шаг,срабатываний,P1,P2,P3,P4,P5\n0,0,2,5,5,6,0\n1,4,1,6,7,10,0\n"));

        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("plot.png")));
        scheme->findChild<QAction*>(QStringLiteral("MarkingPng"))->trigger();
        QVERIFY(!QImage(dir.filePath(QStringLiteral("plot.png"))).isNull());

        // A file that cannot be written is said so, in the words of every save.
        const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/net.svg"));
        platform::FileDialog::setNextAnswer(nowhere);
        scheme->findChild<QAction*>(QStringLiteral("NetSchemeSvg"))->trigger();
        // Exactly one box also means that the four saves before went through without a message.
        QCOMPARE(int(MessageBox::shown().size()), 1);
        QCOMPARE(MessageBox::shown().back().text,
                 QStringLiteral("Cannot create file %1.").arg(nowhere));
        QCOMPARE(MessageBox::shown().back().icon, platform::BoxIcon::Stop);
        // Each queued answer was taken by a dialog; one left over would be given to the wrong
        // dialog later.
        QCOMPARE(platform::FileDialog::pendingAnswers(), 0);
    }

    void zoomAndFit()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        QVERIFY(QTest::qWaitForWindowExposed(scheme));
        layout::SceneView* view = scheme->view();
        view->setFocus();
        // The zoom the window opens with is the fitted one; the steps below are measured against
        // it, and the fit at the end must come back to it.
        const double fitted = view->zoom();
        QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(view->zoom() > fitted * 1.2);
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        // Two steps out after one step in end below the fitted zoom, so fitting is no lower limit.
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(view->zoom() < fitted);
        // An angle of 120 is one notch of an ordinary wheel, away from the user. No modifier is
        // held: the plain wheel zooms here.
        QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        const double beforeWheel = view->zoom();
        QApplication::sendEvent(view->viewport(), &wheel);
        QVERIFY(view->zoom() > beforeWheel);
        scheme->findChild<QAction*>(QStringLiteral("NetSchemeFit"))->trigger();
        // The window has kept its size, so fitting again must give the first zoom, whatever was
        // done between.
        QCOMPARE(view->zoom(), fitted);
        // Fitted, the whole drawing is inside the view.
        for (std::size_t i = 0; i < view->drawing().nodes.size(); ++i)
            QVERIFY(view->rect().contains(view->nodeRect(int(i)).toRect()));
    }

    // The main window's hint says "ESC пауза": in this window too Escape
    // stops a run started there; with nothing running it closes the window.
    void escapeStopsTheRunThenCloses()
    {
        window->editor()->setPlainText(NeverEnding);
        build();
        action("mNetHold")->setChecked(false);
        petri::NetSchemeWindow* scheme = openScheme();
        QVERIFY(QTest::qWaitForWindowExposed(scheme));
        bool rescued = false;
        // Both timers are set before the run, as the start below does not return until the run
        // ends. Escape goes to the scheme's view, not to the main window.
        QTimer::singleShot(200, scheme,
                           [scheme] { QTest::keyClick(scheme->view(), Qt::Key_Escape); });
        // Should Escape be lost, the run still ends, and the test says so.
        QTimer::singleShot(5000, window.get(), [this, &rescued] {
            rescued = true;
            panel().requestStop();
        });
        action("mNetStart")->trigger();
        // A run ended by the rescue timer would look the same in the checks below, so the flag
        // tells the two endings apart.
        QVERIFY(!rescued);
        QVERIFY(!panel().isRunning());
        // The first Escape was used up by stopping the run; only the second, with nothing running,
        // closes the window.
        QVERIFY(scheme->isVisible());
        QTest::keyClick(scheme->view(), Qt::Key_Escape);
        QVERIFY(!scheme->isVisible());
    }

    // A count that does not fit its place is drawn smaller, then short; the
    // whole number stays in the tool tip and the name. The oracle: the
    // text's ink lies inside the place's circle, within its outline.
    void tokenCountsFitTheirPlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("4 digits") << QStringLiteral("9999") << QString() << false;
        // Five and six digits do get a short form, but it is not drawn: the whole number still
        // fits in a smaller font. From seven digits on the short form is what appears.
        QTest::newRow("5 digits") << QStringLiteral("12345") << QStringLiteral("1,2·10⁴") << false;
        QTest::newRow("6 digits") << QStringLiteral("100000") << QStringLiteral("1,0·10⁵") << false;
        QTest::newRow("7 digits") << QStringLiteral("1234567") << QStringLiteral("1,2·10⁶") << true;
        QTest::newRow("int max") << QStringLiteral("2147483647") << QStringLiteral("2,1·10⁹")
                                 << true;
        QTest::newRow("int min") << QStringLiteral("-2147483648") << QStringLiteral("-2,1·10⁹")
                                 << true;
    }
    void tokenCountsFitTheirPlace()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortText);
        QFETCH(bool, shortened);
        // A description with one place and no transition, so the place under test is node 0 and
        // its marking never changes.
        window->editor()->setPlainText(
            QStringLiteral("Pos 1,Per 0,In{},Out{},Marks{%1}").arg(text));
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        const layout::SceneNode& place = node(scheme, 0);
        QCOMPARE(QString::fromStdString(place.text), text);
        // Up to four characters the short form stays empty; from five on it is ready, whether or
        // not it is drawn.
        QCOMPARE(QString::fromStdString(place.shortText), text.size() > 4 ? shortText : QString());
        const layout::FittedText fitted = layout::fitText(
            QFont(), text, QString::fromStdString(place.shortText), layout::textRoom(place));
        QCOMPARE(fitted.text, shortened ? shortText : text);
        // Shrinking has a lower limit; past it the text is shortened instead of made unreadable.
        QVERIFY(fitted.pointSize >= layout::NodeItem::SmallestPoints);
        QFont font;
        font.setPointSizeF(fitted.pointSize);
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(fitted.text);
        // The outline is centred on the circle's edge, so half of its 1.5 points lies inside and
        // is taken off the radius.
        const double r = place.width / 2 - 0.75; // inside the 1.5-point outline
        const double x = ink.width() / 2, y = ink.height() / 2;
        // The ink is a rectangle centred in the circle, so it fits when its corners do. Ink 24
        // wide and 10 high gives 12*12 + 5*5 = 169 and needs a radius of 13; comparing the width
        // alone would let the corners stick out.
        QVERIFY2(x * x + y * y <= r * r, qPrintable(fitted.text));
    }
    void bigCountsKeepTheirNumberInTheToolTip()
    {
        window->editor()->setPlainText(
            QStringLiteral("Pos 2,Per 1,In{1,0},Out{0,1},Marks{2147483647,12345}"));
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        const layout::NodeItem* item = scheme->view()->drawingScene()->nodeItem(0);
        QCOMPARE(item->toolTip(), QStringLiteral("Позиция P1, 2147483647 фишек"));
        // The short form is kept beside the full number, which must not replace the one in the
        // tool tip.
        QCOMPARE(item->node().shortText, std::string("2,1·10⁹"));
    }

    // An analysis holds Graphviz: "Создать из описания" still returns at
    // once, the net stands on a grid, and is laid out when Graphviz is free.
    void layoutNeverWaitsForGraphviz()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        // Both flags are shared with the holder thread, hence atomic: it clears holding when it
        // gives up, and the test sets release to let it go.
        std::atomic<bool> holding{true};
        std::atomic<bool> release{false};
        std::thread holder([&] {
            auto held = layout::holdGraphviz();
            // The hold ends by itself after 500 waits of 10 ms, about 5 seconds. A build that did
            // wait for Graphviz would then go on and fail the check, not hang the test.
            for (int i = 0; i < 500 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Cleared before the lock is freed, since the lock object lives until the lambda ends.
            // A build that had waited for the lock would therefore find holding already false.
            holding = false;
        });
        while (holding && !scheme) // the holder has the lock once it sleeps
            break;
        // Gives the holder thread time to take the lock before the build below.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A text loaded anew, as Open loads one: its net is laid out afresh.
        window->editor()->setTextBytes(NeverEnding.toLatin1());
        build();
        // Read right after the build and before the release, as this is the only moment when it
        // tells whether the build waited.
        const bool returnedWhileHeld = holding;
        release = true;
        // Joined before the checks: a failed QVERIFY returns from the test at once, and destroying
        // a thread that is still joinable ends the whole program.
        holder.join();
        QVERIFY(returnedWhileHeld);
        QCOMPARE(scheme->view()->drawing().nodes.size(), std::size_t(2));
        // No event has been handled since the build, so the new layout cannot have been taken in
        // yet, and the net still stands on its grid.
        QVERIFY(scheme->isWaitingForLayout());
        QVERIFY(!scheme->scheme()->isPlaced());
        // Handles events while it waits, which is what lets the finished layout arrive.
        QTRY_VERIFY(scheme->scheme()->isPlaced());
        QVERIFY(scheme->scheme()->layoutError().empty());
        QVERIFY(!scheme->findChild<QLabel*>(QStringLiteral("NetSchemeWaiting"))->isVisible());
    }

    // For screen readers: a window, every arc under the node it leaves,
    // nodes out of sight not "showing"; the tool buttons take the focus.
    void screenReadersHearArcsAndWhatShows()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        QVERIFY(QTest::qWaitForWindowExposed(scheme));
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(scheme);
        QCOMPARE(frame->role(), QAccessible::Window);
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(scheme->view());
        // Transition 1 (node 5) gives 2 to P2 and 3 to P5.
        QAccessibleInterface* one = canvas->child(5);
        // An arc belongs to the node it starts from, so only the two outgoing arcs count here; the
        // arc from P1 into this transition is found under P1.
        QCOMPARE(one->childCount(), 2);
        QCOMPARE(one->child(0)->text(QAccessible::Name),
                 QStringLiteral("Дуга из перехода 1 в P2, вес 2"));
        // The way back up from an arc must reach its own node, not the canvas.
        QCOMPARE(one->child(1)->parent()->text(QAccessible::Name), one->text(QAccessible::Name));
        QCOMPARE(canvas->child(3)->child(0)->text(QAccessible::Name),
                 QStringLiteral("Дуга из P4 в переход 2, вес 2"));
        QVERIFY(!one->state().offscreen);
        QVERIFY(!one->state().invisible);
        // Zoomed in on one corner, most nodes are out of sight.
        for (int i = 0; i < 6; ++i)
            scheme->view()->zoomBy(1.5);
        // offscreen is a single bit, so adding it up counts the nodes out of sight. Six zooms by
        // 1.5 make about 11 times the fitted size, far too large for the view.
        int out = 0;
        for (int i = 0; i < canvas->childCount(); ++i)
            out += canvas->child(i)->state().offscreen;
        QVERIFY(out > 0);
        // On the hidden tab nothing shows.
        scheme->tabs()->setCurrentIndex(1);
        QVERIFY(canvas->child(0)->state().invisible);
        // Arcs must follow their node: hidden with the tab, not only the nodes themselves.
        QVERIFY(one->child(0)->state().invisible);
        // Back to the drawing first, because buttons on a hidden tab would not be visible either.
        scheme->tabs()->setCurrentIndex(0);
        for (const char* name : {"NetSchemeFit", "NetSchemeZoomIn", "NetSchemeZoomOut",
                                 "NetSchemeSvg", "NetSchemePng"}) {
            QToolBar* bar = scheme->findChild<layout::SceneViewPage*>()->toolBar();
            QWidget* button = bar->widgetForAction(scheme->findChild<QAction*>(name));
            QVERIFY2(button && button->focusPolicy() & Qt::TabFocus, name);
            QVERIFY2(button->isVisible(), name); // not behind the tool bar's "››"
        }
    }

    // The plot: round ticks, a summary for screen readers, and a table of
    // its last points.
    void plotSaysWhatItShows()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        action("mNetCycle")->trigger();
        action("mNetCycle")->trigger();
        scheme->tabs()->setCurrentIndex(1);
        // The plot may only become visible after events are handled, so this tries again for a
        // while.
        QTRY_VERIFY(scheme->plot()->isVisible());
        const QString summary = scheme->plot()->accessibleDescription();
        // Three points are the marking as built and two sweeps, and two sweeps of four firings
        // make 8.
        QVERIFY2(summary.startsWith(QStringLiteral("Точек: 3, срабатываний от 0 до 8")),
                 qPrintable(summary));
        QVERIFY2(summary.endsWith(QStringLiteral("сейчас (0, 7, 9, 14, 0)")), qPrintable(summary));
        const petri::RecentSteps* table = scheme->plot()->recentSteps();
        QCOMPARE(table->rowCount(), 3);
        // Step and firings come first, then one column for each of the five places. So place Pn
        // stands in column n+1, and P4 below in column 5.
        QCOMPARE(table->columnCount(), 7);
        QCOMPARE(table->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("P1"));
        QCOMPARE(table->index(2, 1).data().toString(), QStringLiteral("8"));
        QCOMPARE(table->index(2, 5).data().toString(), QStringLiteral("14"));
        QVERIFY(scheme->findChild<QTableView*>(QStringLiteral("MarkingTable")));
    }

    // Each row gives a range, the largest number of ticks allowed and the ticks expected. Steps
    // are round numbers and at least 1, as tokens are whole: 0..1 gets 0 and 1 though more would
    // be allowed. In 0..7 a step of 1 makes 8 ticks, over the limit of 5, so it becomes 2.
    void plotTicks_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("most");
        QTest::addColumn<QList<double>>("ticks");
        QTest::newRow("0..1") << 0.0 << 1.0 << 5 << QList<double>{0, 1};
        QTest::newRow("0..7") << 0.0 << 7.0 << 5 << QList<double>{0, 2, 4, 6};
        QTest::newRow("0..14") << 0.0 << 14.0 << 8 << QList<double>{0, 2, 4, 6, 8, 10, 12, 14};
        QTest::newRow("-5..5") << -5.0 << 5.0 << 3 << QList<double>{-5, 0, 5};
        // Ticks are multiples of the step inside the range, not counted from its lower end: with a
        // step of 1000 the first is 1000, as 0 lies below 3.
        QTest::newRow("3..3000") << 3.0 << 3000.0 << 4 << QList<double>{1000, 2000, 3000};
        QTest::newRow("int max") << 0.0 << 2147483647.0 << 3 << QList<double>{0, 1e9, 2e9};
    }
    void plotTicks()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, most);
        QFETCH(QList<double>, ticks);
        const std::vector<double> got = petri::PlotPainter::ticks(low, high, most);
        QCOMPARE(QList<double>(got.begin(), got.end()), ticks);
    }

    // With "Задержка" every sweep is a point: no note that points were skipped.
    void heldRunIsNotSampled()
    {
        window->editor()->setPlainText(NeverEnding);
        build();
        action("mNetHold")->setChecked(true);
        petri::NetSchemeWindow* scheme = openScheme();
        // Long enough for at least one delayed sweep, so the history has two points or more when
        // the run stops.
        QTimer::singleShot(1200, window.get(), [this] { panel().requestStop(); });
        action("mNetStart")->trigger();
        action("mNetHold")->setChecked(false);
        QVERIFY(scheme->history().steps().size() >= 2);
        // The same net as in the run without delay, so the difference comes from the delay alone.
        QVERIFY(!scheme->history().sampled());
        QVERIFY(petri::PlotPainter(scheme->history()).samplingNote().isEmpty());
    }
};

// The test class with Q_OBJECT stands in this .cpp, so its moc file has to be included after it.
KORVALA_QTEST_MAIN(NetSchemeTest)
#include "tst_net_scheme.moc"
