// "Схема графа…" on the real graph window: offered by the context menus of
// the matrix and the log, usable while the graph window is modal, following
// the cells and the vertex count, showing what "Краскала" and "Медианы" wrote
// to the log, and saved as SVG.

#include "graphs/GraphSchemeWindow.h"
#include "graphs/TForm1.h"
#include "layout/Layout.h"
#include "layout/view/SceneView.h"
#include "layout/view/SceneViewPage.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/SpinEdit.h"
#include "platform/StringGrid.h"
#include "support/ContextMenu.h"
#include "support/Modal.h"
#include "support/QtTestMain.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using platform::MessageBox;

// Drives the scheme window through the real graph form: tests write cells with setMatrix, open the
// drawing through its menu action, press the calculation buttons and read the result from
// scheme->view()->drawing(). Every test starts with a new form from init, and cleanup destroys it
// together with the scheme window, which is its child. Cell edits reach the drawing through a
// check that needs the event loop or a direct followMatrix call, so those are awaited with QTRY,
// while a new vertex count is expected at once.
class GraphSchemeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<graphs::TForm1> form;

    QAction* openAction() { return form->findChild<QAction*>(QStringLiteral("GraphSchemeOpen")); }
    // Goes through the same action as the user. A second call returns the window that already
    // exists, as contextMenusOfferTheDrawing checks.
    graphs::GraphSchemeWindow* openScheme()
    {
        openAction()->trigger();
        return form->findChild<graphs::GraphSchemeWindow*>();
    }
    // The count goes first because changing it resizes the grids and puts coefficients back to 1.
    // Grid cells are addressed as (column, row) with headings at 0, so rows[0][1] lands in cell
    // (2, 1). A zero is written as empty text, and vertex i gets the coefficient i + 1, so node 2
    // shows k=3.
    void setMatrix(const std::vector<std::vector<int>>& rows)
    {
        form->vertexCount()->setText(QString::number(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            form->coefficients()->setCell(0, int(i), QString::number(i + 1));
            for (std::size_t j = 0; j < rows.size(); ++j)
                form->matrix()->setCell(int(j) + 1, int(i) + 1,
                                        rows[i][j] ? QString::number(rows[i][j]) : QString());
        }
    }
    static int highlightedEdges(graphs::GraphSchemeWindow* scheme)
    {
        int count = 0;
        for (const auto& edge : scheme->view()->drawing().edges)
            count += edge.highlighted;
        return count;
    }
    void click(const char* button)
    {
        form->findChild<QPushButton*>(QLatin1String(button))->click();
    }

    // A square of four vertices with one diagonal: 1-2 4, 2-3 3, 3-4 2, 4-1 5, 1-3 6.
    const std::vector<std::vector<int>> square{
        {0, 4, 6, 5}, {4, 0, 3, 0}, {6, 3, 0, 2}, {5, 0, 2, 0}};

private slots:
    // Tests hide and close windows on purpose. Without this, closing the last visible one would
    // ask the application to quit in the middle of the run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // The recorded message boxes and the queued dialog answers are static and outlive the form, so
    // they are emptied before each test.
    void init()
    {
        MessageBox::clearShown();
        platform::FileDialog::clearAnswers();
        form = std::make_unique<graphs::TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup()
    {
        platform::FileDialog::clearAnswers();
        form.reset();
    }

    void contextMenusOfferTheDrawing()
    {
        QAction* item = openAction();
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("Схема графа…"));
        for (QWidget* widget :
             {static_cast<QWidget*>(form->matrix()), static_cast<QWidget*>(form->log())}) {
            QVERIFY(widget->actions().contains(item));
            QVERIFY(testing_support::contextMenuTexts(widget).contains(item->text()));
        }
        graphs::GraphSchemeWindow* scheme = openScheme();
        QVERIFY(scheme && scheme->isVisible());
        QVERIFY(scheme->isWindow());
        QVERIFY(scheme->parentWidget() == form.get());
        // Opening again must bring back the same window, hence exactly one child of this type.
        openScheme();
        QCOMPARE(form->findChildren<graphs::GraphSchemeWindow*>().size(), 1);
        // It closes with the graph window.
        form->hide();
        QVERIFY(!scheme->isVisible());
    }

    void usableWhileTheGraphWindowIsModal()
    {
        // init has already shown the form without modality, and a visible window does not become
        // modal until it is hidden and shown again, which exec does.
        form->hide();
        bool shown = false;
        bool modal = false;
        // Installed before exec, which blocks until the callback calls done. The callback only
        // records flags, because a QVERIFY inside the lambda would return from the lambda and not
        // from the test.
        const auto watch = testing_support::whenModal([&](QWidget* modalWidget) {
            modal = modalWidget == form.get();
            graphs::GraphSchemeWindow* scheme = openScheme();
            shown = scheme && scheme->isVisible() && scheme->isEnabled();
            // A window of the modal one's own is not blocked by it.
            shown = shown && scheme->parentWidget() == modalWidget;
            form->done(0);
        });
        form->exec();
        QVERIFY(modal);
        QVERIFY(shown);
    }

    void followsTheCellsAndTheVertexCount()
    {
        setMatrix(square);
        graphs::GraphSchemeWindow* scheme = openScheme();
        QCOMPARE(scheme->view()->drawing().nodes.size(), std::size_t(4));
        // The ten non-zero entries form five symmetric pairs, and each equal pair is drawn as one
        // edge.
        QCOMPARE(scheme->view()->drawing().edges.size(), std::size_t(5));
        QCOMPARE(scheme->view()->drawing().nodes[2].note, std::string("k=3"));

        // An edit of one entry splits the pair into two arrows, seen by the check.
        form->matrix()->setCell(2, 1, QStringLiteral("9"));
        QTRY_COMPARE(scheme->view()->drawing().edges.size(), std::size_t(6));
        form->coefficients()->setCell(0, 2, QStringLiteral("7"));
        QTRY_COMPARE(scheme->view()->drawing().nodes[2].note, std::string("k=7"));

        // The vertex count at once.
        form->vertexCount()->setText(QStringLiteral("6"));
        // Compared without waiting: unlike a cell edit, a new count must be in the drawing when
        // setText returns.
        QCOMPARE(scheme->view()->drawing().nodes.size(), std::size_t(6));
        form->vertexCount()->setText(QStringLiteral("2"));
        QCOMPARE(scheme->view()->drawing().nodes.size(), std::size_t(2));
        QCOMPARE(scheme->view()->drawing().edges.size(), std::size_t(2)); // 4 and 9
    }

    // An analysis holds Graphviz: a change of the cells is still seen at
    // once, the graph stands on a grid, a result shown meanwhile stays when
    // the graph is laid out as soon as Graphviz is free.
    void layoutNeverWaitsForGraphviz()
    {
        setMatrix(square);
        graphs::GraphSchemeWindow* scheme = openScheme();
        QVERIFY(QTest::qWaitForWindowExposed(scheme));
        std::promise<void> held;
        std::atomic<bool> release{false};
        std::atomic<bool> holding{true};
        // Holds Graphviz for at most 500 waits of 10 ms, about five seconds. If the window did
        // wait for Graphviz, the calls below would return after that time with holding already
        // false, so the test would fail instead of hanging.
        std::thread holder([&] {
            auto lock = layout::holdGraphviz();
            held.set_value();
            for (int i = 0; i < 500 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            holding = false;
        });
        // The checks below return from the test on failure. The guard still releases and joins the
        // thread, since destroying a joinable std::thread terminates the program.
        const auto letGo = qScopeGuard([&] {
            release = true;
            holder.join();
        });
        // Without this wait the cell change could run before the other thread has the lock, and
        // the test would prove nothing.
        held.get_future().wait();
        form->coefficients()->setCell(0, 2, QStringLiteral("7"));
        // Called directly because no event loop runs between here and the comparisons.
        scheme->followMatrix();
        click("Kraskal");
        // Sampled right after the click, before the slower checks, so it tells whether both calls
        // returned while the lock was still held.
        const bool returnedWhileHeld = holding;
        QCOMPARE(scheme->scheme()->placement(), std::string("grid"));
        QVERIFY(scheme->isWaitingForLayout());
        auto* waiting = scheme->findChild<QLabel*>(QStringLiteral("GraphSchemeWaiting"));
        QVERIFY(waiting->isVisible());
        QCOMPARE(highlightedEdges(scheme), 3);
        QCOMPARE(scheme->view()->drawing().nodes[2].note, std::string("k=7"));
        release = true;
        QVERIFY(returnedWhileHeld);
        // The new layout arrives through the event loop, which QTRY keeps running. The tree and
        // its caption must survive the change from grid to neato.
        QTRY_VERIFY(scheme->scheme()->isPlaced());
        QCOMPARE(scheme->scheme()->placement(), std::string("neato"));
        QVERIFY(!scheme->isWaitingForLayout());
        QVERIFY(!waiting->isVisible());
        QCOMPARE(highlightedEdges(scheme), 3);
        QCOMPARE(scheme->view()->drawing().caption,
                 std::string("Остов по Краскалу, суммарный вес 9"));
    }

    void showsTheResultsOfBothCalculations()
    {
        setMatrix(square);
        graphs::GraphSchemeWindow* scheme = openScheme();

        click("Kraskal");
        // Tree 3-4 (2), 2-3 (3), 1-2 (4): total 9.
        QCOMPARE(highlightedEdges(scheme), 3);
        // The total follows the last dash of the log line, so section -1 picks out the 9.
        const QString total = form->log()->lines().back().section(QLatin1Char('-'), -1).trimmed();
        QCOMPARE(total, QStringLiteral("9"));
        QCOMPARE(scheme->view()->drawing().caption,
                 std::string("Остов по Краскалу, суммарный вес 9"));
        for (const auto& edge : scheme->view()->drawing().edges) {
            // Either end of an edge may come first, so the ends are ordered before comparing.
            // Indexes count from 0: tree edge 3-4 is the pair (2, 3).
            const int a = std::min(edge.from, edge.to), b = std::max(edge.from, edge.to);
            const bool inTree = (a == 2 && b == 3) || (a == 1 && b == 2) || (a == 0 && b == 1);
            QCOMPARE(edge.highlighted, inTree);
        }

        click("Median");
        // The medians replace the tree, so none of its edges stays highlighted.
        QCOMPARE(highlightedEdges(scheme), 0);
        // If no node is emphasised this stays -1, and the search below looks for 0, which is no
        // vertex number, so the check fails.
        int highlighted = -1;
        for (const auto& node : scheme->view()->drawing().nodes) {
            QVERIFY(node.note.find(" m=") != std::string::npos);
            if (node.style.emphasis)
                highlighted = node.index;
        }
        // The log's last line names the median vertex.
        QVERIFY(form->log()->lines().back().contains(QString::number(highlighted + 1)));

        // A cell that is not an integer stops "Краскала": no tree is drawn.
        form->matrix()->setCell(2, 1, QStringLiteral("x"));
        click("Kraskal");
        QCOMPARE(highlightedEdges(scheme), 0);
        QVERIFY(!MessageBox::shown().empty());
    }

    // At its first size the whole tool bar shows, nothing behind "››"; every
    // button takes the focus; Escape closes the window.
    void toolBarShowsAndEscapeCloses()
    {
        setMatrix(square);
        graphs::GraphSchemeWindow* scheme = openScheme();
        QVERIFY(QTest::qWaitForWindowExposed(scheme));
        QToolBar* bar = scheme->findChild<layout::SceneViewPage*>()->toolBar();
        // A tool bar hides the buttons that do not fit, so visibility of each button shows that
        // the first size is wide enough. Separators have nothing to press and are skipped.
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            QWidget* button = bar->widgetForAction(action);
            QVERIFY2(button && button->isVisible(), qPrintable(action->text()));
            QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(action->text()));
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(scheme)->role(), QAccessible::Window);
        // Escape is sent to the focused view, not to the window, so the key must close the scheme
        // from there. The graph window has to stay open.
        scheme->view()->setFocus();
        QTest::keyClick(scheme->view(), Qt::Key_Escape);
        QVERIFY(!scheme->isVisible());
        QVERIFY(form->isVisible());
    }

    void savesSvg()
    {
        QTemporaryDir dir;
        setMatrix(square);
        graphs::GraphSchemeWindow* scheme = openScheme();
        // The answer must be queued before the action is triggered, because the file dialog is
        // asked during trigger. Each save needs an answer of its own.
        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("graph.svg")));
        scheme->findChild<QAction*>(QStringLiteral("GraphSchemeSvg"))->trigger();
        QFile svg(dir.filePath(QStringLiteral("graph.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains("<svg"));
        platform::FileDialog::setNextAnswer(dir.filePath(QStringLiteral("graph.png")));
        scheme->findChild<QAction*>(QStringLiteral("GraphSchemePng"))->trigger();
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("graph.png"))));
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the moc output has to be included after it for
// the slots to be found.
KORVALA_QTEST_MAIN(GraphSchemeTest)
#include "tst_graph_scheme.moc"
