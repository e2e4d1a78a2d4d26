// The drawing of the reachability graph in the report of "Свойства сети…":
// the tab is there for a complete graph of at most 300 markings and 2000
// arcs that Graphviz lays out quickly, and gives way to a line saying why
// otherwise; a marking chosen on it by mouse or keyboard is put into the net
// with the run counts kept; the drawing saves as SVG/PNG. Its markings say
// "showing" only while the tab is shown, and only one "Перейти к этой
// разметке" is ever in sight.

#include "app/TFormP.h"
#include "layout/view/SceneView.h"
#include "petri/AnalysisWindow.h"
#include "petri/NetPanel.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/Files.h"
#include "support/MainWindow.h"
#include "support/Nets.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"

#include <QAccessible>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testing_support::shownMarks;

using platform::MessageBox;
using Marking = std::vector<std::int32_t>;

namespace {

QByteArray ring(int n, int k)
{
    return QByteArray::fromStdString(testing_support::ring(n, k));
}

// 299 tokens shuttle between two places, j = 1..k at a time either way:
// 300 markings, 300 * 2k - k(k + 1) arcs.
QByteArray shuttle(int k)
{
    QStringList in, out;
    for (int back = 0; back < 2; ++back)
        for (int j = 1; j <= k; ++j) {
            in << QString::number(back ? 0 : j) << QString::number(back ? j : 0);
            out << QString::number(back ? j : 0) << QString::number(back ? 0 : j);
        }
    return QStringLiteral("Pos 2,Per %1,In{%2},Out{%3},Marks{299,0}")
        .arg(2 * k)
        .arg(in.join(','), out.join(','))
        .toLatin1();
}

// Two processes take two resources in opposite orders; one deadlock.
const QByteArray twoResources(
    "Pos 8,Per 6,In{1,0,0,0,0,0,1,0, 0,1,0,0,0,0,0,1, 0,0,0,1,0,0,0,1, 0,0,0,0,1,0,1,0, "
    "0,0,1,0,0,0,0,0, 0,0,0,0,0,1,0,0},Out{0,1,0,0,0,0,0,0, 0,0,1,0,0,0,0,0, "
    "0,0,0,0,1,0,0,0, 0,0,0,0,0,1,0,0, 1,0,0,0,0,0,1,1, 0,0,0,1,0,0,1,1},Marks{1,0,0,1,0,0,1,1}");

QByteArray mutex()
{
    return testing_support::readAll(QStringLiteral(KORVALA_EXAMPLES_DIR "/mutex.dbr"));
}

} // namespace

class ReachabilityTabTest : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    petri::NetPanel& panel() { return window->netPanel(); }
    void build(const QByteArray& text)
    {
        window->editor()->setTextBytes(text);
        action("mNetCreate")->trigger();
        QVERIFY(panel().net());
    }
    petri::AnalysisWindow* openAndWait()
    {
        action("mAnalysisProperties")->trigger();
        auto* w = window->findChild<petri::AnalysisWindow*>("AnalysisProperties");
        if (w && w->isWorking()) {
            QSignalSpy done(w, &petri::AnalysisWindow::finished);
            if (!done.wait(30000))
                return nullptr;
        }
        return w;
    }
    static bool hasGraphTab(petri::AnalysisWindow* w)
    {
        auto* page = w->findChild<QWidget*>("ReachabilityPage");
        const int tab = w->tabs()->indexOf(page);
        return tab >= 0 && w->tabs()->tabText(tab) == QStringLiteral("Граф достижимости");
    }
    static QString note(petri::AnalysisWindow* w)
    {
        auto* label = w->findChild<QLabel*>("GraphNote");
        return label->isHidden() ? QString() : label->text();
    }
    // Shows the drawing's tab and returns its view.
    static layout::SceneView* showDrawing(petri::AnalysisWindow* w)
    {
        w->tabs()->setCurrentWidget(w->findChild<QWidget*>("ReachabilityPage"));
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            return nullptr;
        return w->graphView();
    }
    static int nodeWithText(layout::SceneView* view, const char* text)
    {
        const auto& nodes = view->drawing().nodes;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].text == text)
                return int(i);
        return -1;
    }
    QStringList shownCounts()
    {
        QStringList counts;
        for (QLabel* label : panel().countLabels())
            counts << label->text();
        return counts;
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        window = testing_support::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { testing_support::closeMainWindow(window); }

    void tabOnlyForSmallCompleteGraphs_data()
    {
        QTest::addColumn<QByteArray>("net");
        QTest::addColumn<int>("nodes"); // -1: no drawing
        QTest::addColumn<QString>("note");
        QTest::newRow("mutex") << mutex() << 3 << QString();
        QTest::newRow("ring 252") << ring(6, 5) << 252 << QString();
        QTest::newRow("ring 462") << ring(6, 6) << -1
                                  << QStringLiteral("Граф слишком велик для рисунка: 462 разметки "
                                                    "(рисуются графы до 300).");
        QTest::newRow("ring 1001") << ring(5, 10) << -1
                                   << QStringLiteral("Граф слишком велик для рисунка: 1001 "
                                                     "разметка (рисуются графы до 300).");
        // The net of 48 transitions whose drawing took Graphviz 11 s or more.
        QTest::newRow("shuttle 13800 arcs")
            << shuttle(24) << -1
            << QStringLiteral("Граф слишком велик для рисунка: 13800 дуг (рисуются графы до 2000 "
                              "дуг, чтобы Graphviz раскладывал рисунок за доли секунды).");
        QTest::newRow("shuttle 1788 arcs") << shuttle(3) << 300 << QString();
        // Few arcs, but 100 tokens go back at once past 100 ranks, and
        // Graphviz would route each through every one of them.
        QTest::newRow("long jumps")
            << QByteArray("Pos 2,Per 2,In{1,0,0,100},Out{0,1,100,0},Marks{299,0}") << -1
            << QStringLiteral("Граф слишком запутан для рисунка: его дуги тянутся через много "
                              "рядов, и Graphviz раскладывал бы рисунок не одну секунду.");
        QTest::newRow("overflow") << QByteArray("Pos 1,Per 1,In{0},Out{1000},Marks{2147483000}")
                                  << -1
                                  << QStringLiteral(
                                         "Граф достижимости построен не до конца: рисунка нет.");
    }
    void tabOnlyForSmallCompleteGraphs()
    {
        QFETCH(QByteArray, net);
        QFETCH(int, nodes);
        QFETCH(QString, note);
        build(net);
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w && w->report());
        QCOMPARE(hasGraphTab(w), nodes >= 0);
        QCOMPARE(ReachabilityTabTest::note(w), note);
        QCOMPARE(int(w->graphView()->drawing().nodes.size()), std::max(nodes, 0));
        if (nodes >= 0)
            QCOMPARE(w->graphView()->drawing().nodes[0].text,
                     petri::markingTuple(panel().initialMarks()));
    }

    // The window is reused for the next net: the drawing goes and comes back.
    void drawingFollowsTheNextRun()
    {
        build(mutex());
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w && hasGraphTab(w));
        build(ring(6, 6));
        QVERIFY(openAndWait() == w);
        QVERIFY(!hasGraphTab(w));
        QVERIFY(w->graphView()->drawing().nodes.empty());
        QVERIFY(!note(w).isEmpty());
        build(mutex());
        QVERIFY(openAndWait() == w);
        QVERIFY(hasGraphTab(w));
        QCOMPARE(note(w), QString());
    }

    // mutex.dbr fired once by hand (transition 1): then the drawing's
    // (1, 0, 0, 0, 1), where only transition 4 is open, is chosen by a click.
    void clickChoosesAMarkingAndGoesThere()
    {
        build(mutex());
        panel().runButtons()[0]->click();
        const QStringList counts = shownCounts();
        QCOMPARE(counts[0], QStringLiteral("1"));
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w && hasGraphTab(w));
        layout::SceneView* view = showDrawing(w);
        QVERIFY(view);
        const int node = nodeWithText(view, "(1, 0, 0, 0, 1)");
        QVERIFY(node >= 0);
        auto* goTo = w->findChild<QPushButton*>("GoToChosenMarking");
        QVERIFY(!goTo->isEnabled());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->widgetPos(node).toPoint());
        QCOMPARE(w->chosenMarking(), node);
        QVERIFY(w->findChild<QLabel*>("ChosenMarking")->text().contains("(1, 0, 0, 0, 1)"));
        QVERIFY(goTo->isEnabled());
        goTo->click();
        QCOMPARE(shownMarks(*window), (Marking{1, 0, 0, 0, 1}));
        QCOMPARE(shownCounts(), counts);
        const auto& buttons = panel().runButtons();
        for (std::size_t t = 0; t < buttons.size(); ++t)
            QCOMPARE(buttons[t]->isEnabled(), t == 3);

        build(mutex()); // another net: the drawing belongs to the one analysed
        QVERIFY(!goTo->isEnabled());
    }

    // The arrows walk the markings in breadth-first order; Enter chooses one
    // and hands the focus to the button, which Space presses.
    void keyboardChoosesAMarking()
    {
        build(mutex());
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w && hasGraphTab(w));
        layout::SceneView* view = showDrawing(w);
        QVERIFY(view);
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        QCOMPARE(view->focusedNode(), 0);
        // Screen readers hear each marking as a button they can move to.
        QAccessibleInterface* drawing = QAccessible::queryAccessibleInterface(view);
        QVERIFY(drawing && drawing->childCount() == 3);
        QAccessibleInterface* start = drawing->child(0);
        QCOMPARE(start->role(), QAccessible::Button);
        QVERIFY(start->state().focusable);
        QVERIFY(start->state().focused);
        QCOMPARE(start->text(QAccessible::Name),
                 QStringLiteral("Разметка 1: (1, 0, 1, 1, 0), начальная"));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->focusedNode(), 1);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->focusedNode(), 2);
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(view->focusedNode(), 1);
        QCOMPARE(w->chosenMarking(), -1);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(w->chosenMarking(), 1);
        auto* goTo = w->findChild<QPushButton*>("GoToChosenMarking");
        QTRY_VERIFY(goTo->hasFocus());
        QTest::keyClick(goTo, Qt::Key_Space);
        // Breadth first from 1,0,1,1,0: transition 1 is tried before 3.
        QCOMPARE(shownMarks(*window), (Marking{0, 1, 0, 1, 0}));
    }

    // The markings of the drawing are "showing" to screen readers only while
    // its tab is the one shown.
    void hiddenTabIsNotShowing()
    {
        build(mutex());
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w && hasGraphTab(w));
        QAccessibleInterface* drawing = QAccessible::queryAccessibleInterface(w->graphView());
        QVERIFY(drawing && drawing->childCount() == 3);
        QCOMPARE(w->tabs()->currentIndex(), 0);
        for (int i = 0; i < 3; ++i)
            QVERIFY(drawing->child(i)->state().invisible);
        w->tabs()->setCurrentWidget(w->findChild<QWidget*>("ReachabilityPage"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!drawing->child(i)->state().invisible);
        w->close();
        QVERIFY(drawing->child(0)->state().invisible);
    }

    // One "Перейти к этой разметке" in sight on either tab: the deadlocks'
    // on the report, the chosen marking's on the drawing.
    void oneGoToButtonInSight_data()
    {
        QTest::addColumn<QByteArray>("net");
        QTest::addColumn<int>("onReport");
        QTest::newRow("a deadlock") << twoResources << 1;
        QTest::newRow("no deadlock") << mutex() << 0;
    }
    void oneGoToButtonInSight()
    {
        QFETCH(QByteArray, net);
        QFETCH(int, onReport);
        build(net);
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w && hasGraphTab(w));
        const auto inSight = [w] {
            int count = 0;
            for (QPushButton* button : w->findChildren<QPushButton*>())
                count += button->isVisible() &&
                         button->text() == QStringLiteral("Перейти к этой разметке");
            return count;
        };
        QCOMPARE(inSight(), onReport);
        w->tabs()->setCurrentWidget(w->findChild<QWidget*>("ReachabilityPage"));
        QCOMPARE(inSight(), 1);
        QVERIFY(w->findChild<QPushButton*>("GoToChosenMarking")->isVisible());
    }

    void drawingSavesAsSvgAndPng()
    {
        build(mutex());
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w && hasGraphTab(w));
        QTemporaryDir dir;
        const QString svg = dir.filePath(QStringLiteral("граф.svg"));
        platform::FileDialog::setNextAnswer(svg);
        w->findChild<QAction*>("ReachabilitySvg")->trigger();
        QCOMPARE(platform::FileDialog::pendingAnswers(), 0);
        const QByteArray text = testing_support::readAll(svg);
        for (const char* tuple : {"(1, 0, 1, 1, 0)", "(0, 1, 0, 1, 0)", "(1, 0, 0, 0, 1)"})
            QVERIFY2(text.contains(tuple), tuple);

        const QString png = dir.filePath(QStringLiteral("граф.png"));
        platform::FileDialog::setNextAnswer(png);
        w->findChild<QAction*>("ReachabilityPng")->trigger();
        QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > 100 && image.height() > 100);
        QVERIFY(MessageBox::shown().empty());
    }
};

KORVALA_QTEST_MAIN(ReachabilityTabTest)
#include "tst_reachability_tab.moc"
