// "Схема сети" on the real main window: the menu item follows the net, the
// drawing follows building, firing, sweeps and deletion, a click or Enter on
// an open transition fires it as its ">>" button does, screen readers see
// every node, and the drawing and the plot are saved.

#include "app/TFormP.h"
#include "layout/view/SceneView.h"
#include "petri/MarkingPlot.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/MainWindow.h"
#include "support/QtTestMain.h"

#include <QAccessible>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

using platform::MessageBox;

namespace {

using Marking = std::vector<int>;

// One transition with an all-zero input row: always open.
const QString NeverEnding = QStringLiteral("Pos 1,\nPer 1,\nIn {0},\nOut {1},\nMarks {0}\n");

} // namespace

class NetSchemeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<app::TFormP> window;

    QAction* action(const char* name)
    {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    petri::NetPanel& panel() { return window->netPanel(); }
    void build() { action("mNetCreate")->trigger(); }
    petri::NetSchemeWindow* openScheme()
    {
        action("mNetScheme")->trigger();
        auto* scheme = window->findChild<petri::NetSchemeWindow*>();
        if (scheme)
            scheme->resize(640, 460);
        return scheme;
    }
    Marking shownMarks()
    {
        Marking marks;
        for (int p = 0; p < window->marksGrid()->colCount(); ++p)
            marks.push_back(window->marksGrid()->cell(p, 1).toInt());
        return marks;
    }
    static const layout::SceneNode& node(petri::NetSchemeWindow* scheme, int index)
    {
        return scheme->view()->scene().nodes.at(std::size_t(index));
    }
    static void click(petri::NetSchemeWindow* scheme, int node)
    {
        QTest::mouseClick(scheme->view(), Qt::LeftButton, {},
                          scheme->view()->widgetPos(node).toPoint());
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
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
        QVERIFY(!item->isEnabled());
        build();
        QVERIFY(item->isEnabled());
        // A refused description tears the net down and builds none.
        window->editor()->setPlainText(QStringLiteral("Pos x"));
        build();
        QVERIFY(!panel().net());
        QVERIFY(!item->isEnabled());
    }

    void drawingFollowsBuildSweepAndDeletion()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        QVERIFY(scheme && scheme->isVisible());
        QVERIFY(scheme->parentWidget() == window.get());
        QCOMPARE(scheme->view()->scene().nodes.size(), std::size_t(9));
        QCOMPARE(node(scheme, 1).text, std::string("5"));

        // One sweep: 1, 6, 7, 10, 0.
        action("mNetCycle")->trigger();
        QCOMPARE(shownMarks(), (Marking{1, 6, 7, 10, 0}));
        QCOMPARE(node(scheme, 0).dots, 1);
        QCOMPARE(node(scheme, 2).text, std::string("7"));
        QCOMPARE(node(scheme, 3).text, std::string("10"));
        QCOMPARE(scheme->history().steps().size(), std::size_t(2));

        // Closed, it catches up when shown again.
        scheme->close();
        action("mNetCycle")->trigger();
        QCOMPARE(shownMarks(), (Marking{0, 7, 9, 14, 0}));
        openScheme();
        QCOMPARE(node(scheme, 3).text, std::string("14"));
        QCOMPARE(scheme->history().steps().size(), std::size_t(3));

        // Another net replaces the drawing; a refused one empties it.
        window->editor()->setPlainText(NeverEnding);
        build();
        QCOMPARE(scheme->view()->scene().nodes.size(), std::size_t(2));
        QVERIFY(node(scheme, 1).highlighted);
        window->editor()->setPlainText(QStringLiteral("Pos x"));
        build();
        QVERIFY(scheme->view()->scene().nodes.empty());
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
        const int four = scheme->scheme()->transitionNode(3);
        QVERIFY(!node(scheme, four).highlighted);
        click(scheme, four);
        QCOMPARE(panel().net()->RunCounts[3], 0);
        QCOMPARE(shownMarks(), (Marking{2, 5, 5, 6, 0}));

        // Transition 1, as its button: 1, 7, 5, 6, 3, and all four open.
        const int one = scheme->scheme()->transitionNode(0);
        QVERIFY(node(scheme, one).highlighted);
        click(scheme, one);
        QCOMPARE(panel().net()->RunCounts[0], 1);
        QCOMPARE(shownMarks(), (Marking{1, 7, 5, 6, 3}));
        QCOMPARE(panel().countLabels()[0]->text(), QStringLiteral("1"));
        QVERIFY(node(scheme, four).highlighted);
        QCOMPARE(node(scheme, 4).dots, 3);

        // Dragging pans and fires nothing.
        const QPointF before = scheme->view()->widgetPos(one);
        const QPoint start = before.toPoint();
        const QPoint end = start + QPoint(40, 10);
        QTest::mousePress(scheme->view(), Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(end), scheme->view()->mapToGlobal(QPointF(end)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(scheme->view(), &move);
        QTest::mouseRelease(scheme->view(), Qt::LeftButton, {}, end);
        QCOMPARE(panel().net()->RunCounts[0], 1);
        QCOMPARE(scheme->view()->widgetPos(one), before + QPointF(40, 10));
    }

    void tabAndEnterFireTheFocusedTransition()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        QVERIFY(QTest::qWaitForWindowExposed(scheme));
        layout::SceneView* view = scheme->view();
        view->setFocus(Qt::TabFocusReason);
        QCOMPARE(view->focusedNode(), scheme->scheme()->transitionNode(0));
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(view->focusedNode(), scheme->scheme()->transitionNode(1));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(panel().net()->RunCounts[1], 1);
        QCOMPARE(panel().net()->RunCounts[0], 0);
        QTest::keyClick(view, Qt::Key_Backtab);
        QCOMPARE(view->focusedNode(), scheme->scheme()->transitionNode(0));
        // Past the last transition the focus leaves the drawing.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(!view->hasFocus());
    }

    void screenReadersSeeEveryNode()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(scheme->view());
        QVERIFY(canvas);
        QCOMPARE(canvas->childCount(), 9);
        QCOMPARE(canvas->child(1)->text(QAccessible::Name), QStringLiteral("Позиция P2, фишек: 5"));
        QCOMPARE(canvas->child(8)->text(QAccessible::Name),
                 QStringLiteral("Переход 4, закрыт, срабатываний: 0"));
        QCOMPARE(canvas->child(8)->role(), QAccessible::Button);
        QVERIFY(canvas->child(8)->state().disabled);
        QCOMPARE(canvas->indexOfChild(canvas->child(5)), 5);
        click(scheme, scheme->scheme()->transitionNode(0));
        QCOMPARE(canvas->child(5)->text(QAccessible::Name),
                 QStringLiteral("Переход 1, открыт, срабатываний: 1"));
    }

    void continuousRunIsSampledAndSaysSo()
    {
        window->editor()->setPlainText(NeverEnding);
        build();
        action("mNetHold")->setChecked(false);
        petri::NetSchemeWindow* scheme = openScheme();
        QTimer::singleShot(300, window.get(), [this] { panel().requestStop(); });
        action("mNetStart")->trigger();
        const auto& steps = scheme->history().steps();
        QVERIFY(steps.size() >= 2);
        QVERIFY(scheme->history().sampled());
        QVERIFY(!petri::PlotPainter(scheme->history()).samplingNote().isEmpty());
        // Far fewer steps than firings: one per display update.
        QVERIFY(steps.back().firings > std::int64_t(steps.size()));
        QCOMPARE(steps.back().tokens[0], panel().net()->Poses[0].Tokens);
        QCOMPARE(node(scheme, 0).text, std::to_string(panel().net()->Poses[0].Tokens));

        // Reset starts the plot again.
        action("mNetBegining")->trigger();
        QCOMPARE(scheme->history().steps().size(), std::size_t(1));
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
        QCOMPARE(steps.size(), std::size_t(3));
        QCOMPARE(steps.back().firings, std::int64_t(1));
        QCOMPARE(steps.back().tokens, (std::vector<std::int32_t>{0, 0, 1, 54, 0}));
        QVERIFY(scheme->history().csv().ends_with("\n2,1,0,0,1,54,0\n"));

        // Counts at 0 already: the reset is told by its marking.
        build();
        QVERIFY(panel().setCurrentMarking({9, 9, 9, 9, 9}));
        QCOMPARE(scheme->history().steps().size(), std::size_t(2));
        action("mNetBegining")->trigger();
        QCOMPARE(scheme->history().steps().size(), std::size_t(1));
        QCOMPARE(scheme->history().steps().back().tokens,
                 (std::vector<std::int32_t>{2, 5, 5, 6, 0}));
    }

    void savesSvgPngAndCsv()
    {
        QTemporaryDir dir;
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        action("mNetCycle")->trigger();

        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("net")));
        scheme->findChild<QAction*>(QStringLiteral("NetSchemeSvg"))->trigger();
        QFile svg(dir.filePath(QStringLiteral("net.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray vector = svg.readAll();
        QVERIFY(vector.contains("<svg"));
        QVERIFY(vector.contains("P5"));

        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("net.png")));
        scheme->findChild<QAction*>(QStringLiteral("NetSchemePng"))->trigger();
        QVERIFY(!QImage(dir.filePath(QStringLiteral("net.png"))).isNull());

        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("marks.csv")));
        scheme->findChild<QAction*>(QStringLiteral("MarkingCsv"))->trigger();
        QFile csv(dir.filePath(QStringLiteral("marks.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(
            QString::fromUtf8(csv.readAll()),
            QStringLiteral("шаг,срабатываний,P1,P2,P3,P4,P5\n0,0,2,5,5,6,0\n1,4,1,6,7,10,0\n"));

        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("plot.png")));
        scheme->findChild<QAction*>(QStringLiteral("MarkingPng"))->trigger();
        QVERIFY(!QImage(dir.filePath(QStringLiteral("plot.png"))).isNull());

        // A file that cannot be written is said so.
        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("no/such/folder/net.svg")));
        scheme->findChild<QAction*>(QStringLiteral("NetSchemeSvg"))->trigger();
        QCOMPARE(int(MessageBox::shown().size()), 1);
        QVERIFY(
            MessageBox::shown().back().text.startsWith(QStringLiteral("Не удалось записать файл")));
        QCOMPARE(platform::FileDialog::pendingAnswers(), 0);
    }

    void zoomAndFit()
    {
        build();
        petri::NetSchemeWindow* scheme = openScheme();
        QVERIFY(QTest::qWaitForWindowExposed(scheme));
        layout::SceneView* view = scheme->view();
        view->setFocus();
        const double fitted = view->zoom();
        QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(view->zoom() > fitted * 1.2);
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(view->zoom() < fitted);
        QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        const double beforeWheel = view->zoom();
        QApplication::sendEvent(view, &wheel);
        QVERIFY(view->zoom() > beforeWheel);
        scheme->findChild<QAction*>(QStringLiteral("NetSchemeFit"))->trigger();
        QCOMPARE(view->zoom(), fitted);
        // Fitted, the whole drawing is inside the view.
        for (std::size_t i = 0; i < view->scene().nodes.size(); ++i)
            QVERIFY(view->rect().contains(view->nodeRect(int(i)).toRect()));
    }
};

KORVALA_QTEST_MAIN(NetSchemeTest)
#include "tst_net_scheme.moc"
