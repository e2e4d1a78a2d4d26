// "История" in "Схема сети" on the real main window, driven by real keys and
// clicks: a row for every command, Alt+Left and Alt+Right putting back what
// the grid, the panel and the drawing showed, a chosen row going there,
// stepping refused while a run goes on, saving and replaying through the file
// dialog's seam, and the tab as the keyboard and a screen reader meet it.

#include "app/TFormP.h"
#include "layout/view/SceneView.h"
#include "petri/HistoryModel.h"
#include "petri/HistoryTab.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "petri/SchemeGame.h"
#include "petri/core/Trace.h"
#include "petri/scheme/NetScheme.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/MainWindow.h"
#include "support/Modal.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>
#include <optional>
#include <vector>

using platform::BoxIcon;
using platform::FileDialog;
using platform::MessageBox;

namespace {

// One transition with an all-zero input row: always open.
const QString NeverEnding = QStringLiteral("Pos 1,\nPer 1,\nIn {0},\nOut {1},\nMarks {0}\n");
// Transition 2 takes P2's only token, which transition 3 wants too.
const QString Contended = QStringLiteral(
    "Pos 3, Per 3, In {2,0,-2, 0,1,0, 0,1,0}, Out {0,1,0, 1,0,0, 0,0,1}, Marks {1,1,2}");

// What the window shows of the net: the grid's tokens, the panel's counts and
// the drawing's tokens.
struct Shown
{
    // The lists hold text as displayed, not numbers taken from the net, so a display left behind
    // after a step back makes two snapshots differ. They are compared with an earlier snapshot or
    // with literals, not with one another.
    QStringList marks, counts, drawn;
    bool operator==(const Shown&) const = default;
};

// QCOMPARE finds this by argument-dependent lookup, so it has to stay in the namespace of Shown.
// The string from QTest::toString is heap memory that QCOMPARE frees. One place with 3 tokens and
// one transition fired twice would print as "3|2|3".
char* toString(const Shown& s)
{
    return QTest::toString(s.marks.join(',') + QLatin1Char('|') + s.counts.join(',') +
                           QLatin1Char('|') + s.drawn.join(','));
}

// QLocale writes thousands apart with a no-break space.
QString plain(QString text)
{
    return text.replace(QChar(0x00A0), QLatin1Char(' '));
}

} // namespace

// Tests call build() and then openHistory(), which finds the scheme window. tab(), table(), row(),
// clickRow() and shown() go through that pointer, so none of them may be used before openHistory()
// has succeeded. Tests then act through keys, clicks and actions and compare what the window
// displays.
class HistoryTabTest : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    petri::NetSchemeWindow* scheme = nullptr;

    petri::NetPanel& panel() { return window->netPanel(); }
    const petri::GameHistory& history() { return panel().history(); }
    petri::HistoryTab* tab() { return scheme->historyTab(); }
    QTableView* table() { return tab()->table(); }
    // An empty text leaves the editor as it is. In a fresh window that is the sample net with four
    // transitions and the marking (2, 5, 5, 6, 0), on which the numbers in most tests rest. The
    // build itself becomes step 0 of the history.
    void build(const QString& text = {})
    {
        if (!text.isEmpty())
            window->editor()->setPlainText(text);
        action("mNetCreate")->trigger();
    }
    // "Схема сети" open on "История", active.
    bool openHistory()
    {
        action("mNetScheme")->trigger();
        // The search goes by type alone, so it relies on the scheme window being a child of the
        // main window by the time the action returns.
        scheme = window->findChild<petri::NetSchemeWindow*>();
        if (!scheme)
            return false;
        scheme->resize(640, 460);
        scheme->tabs()->setCurrentWidget(tab());
        return activateScheme();
    }
    // A click on the main window may activate it later: its events first.
    bool activateScheme()
    {
        QCoreApplication::processEvents();
        scheme->activateWindow();
        // Activation is asynchronous, so the wait runs the event loop until Qt reports the window
        // active, and gives false on a timeout. Qt matches window-wide shortcuts against the
        // active window, which is why Alt+Left needs this first.
        return QTest::qWaitFor([this] { return QApplication::activeWindow() == scheme; });
    }
    // The display texts of one row in column order: step, event, marking, closed transitions.
    // After the first firing of transition 1 in the sample, row(1) is "1", "Переход 1", "(1, 7, 5,
    // 6, 3)" and an empty text.
    QStringList row(int r)
    {
        QStringList texts;
        for (int c = 0; c < petri::HistoryModel::ColumnCount; ++c)
            texts << tab()->model()->index(r, c).data().toString();
        return texts;
    }
    // Needs a built net and an open scheme window, as it reads the place count from the net and
    // the drawing from the scheme.
    Shown shown()
    {
        Shown s;
        for (int p = 0; p < window->marksGrid()->colCount(); ++p)
            s.marks << window->marksGrid()->cell(p, 1);
        for (QLabel* label : panel().countLabels())
            s.counts << label->text();
        // The view is drawn while its tab is shown; behind another tab the
        // drawing's data is kept, to be drawn when it comes to the front.
        const layout::Scene& drawing =
            scheme->view()->isVisible() ? scheme->view()->drawing() : scheme->scheme()->scene();
        // The places come first among the scene's nodes, so the place index is also the node
        // index.
        for (int p = 0; p < panel().net()->PosCount; ++p) {
            const layout::SceneNode& node = drawing.nodes[std::size_t(p)];
            // A node with text is read by its text, one without by its number of dots, so a place
            // with nothing drawn in it reads as "0" rather than as an empty string.
            s.drawn << (node.text.empty() ? QString::number(node.dots)
                                          : QString::fromStdString(node.text));
        }
        return s;
    }
    void clickRow(int r)
    {
        // Scrolling comes first because a row outside the visible part has a rectangle outside the
        // viewport, and the click would miss it. visualRect() is in viewport coordinates, so the
        // viewport and not the table gets the click.
        const QModelIndex at = tab()->model()->index(r, petri::HistoryModel::EventColumn);
        table()->scrollTo(at);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
                          table()->visualRect(at).center());
    }
    // F8 or F9 where they belong, in the main window.
    void pressInMain(Qt::Key key)
    {
        QCoreApplication::processEvents();
        window->activateWindow();
        // A QVERIFY that fails here leaves this helper, not the test that called it: the failure
        // is recorded and the test goes on. Afterwards the main window is the active one, so a
        // test that wants Alt+arrows next calls activateScheme().
        QVERIFY(QTest::qWaitFor([this] { return QApplication::activeWindow() == window.get(); }));
        QTest::keyClick(window->editor(), key);
    }
    // QTest::keyClick offers the key to shortcuts before the widget sees it, so an action's
    // shortcut can answer whichever widget in the active window is the target.
    void altKey(QWidget* target, Qt::Key key) { QTest::keyClick(target, key, Qt::AltModifier); }

private slots:
    // cleanup() closes the main window after every test. With Qt's default, closing the last
    // window would ask the application to quit while more tests are still to run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        window = testing_support::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // The scheme window is a child of the main window, so the pointer is dropped before that
        // window closes and cannot be carried into the next test.
        scheme = nullptr;
        testing_support::closeMainWindow(window);
    }

    // The nine rows are the build, one firing by button, four by the sweep, one by the click on
    // the drawing, the jump and the reset. The order of the commands matters, as every marking
    // follows from the one before.
    void everyCommandHasItsRow()
    {
        build();
        QVERIFY(openHistory());
        QCOMPARE(tab()->model()->rowCount(), 1);
        QTest::mouseClick(panel().runButtons()[0], Qt::LeftButton);       // ">>" of transition 1
        // The sweep tries transitions 1 to 4 in turn and here fires all four, giving steps 2 to 5.
        pressInMain(Qt::Key_F8);                                          // one sweep
        // transitionNode() counts from 0, so 1 is transition 2. The drawing is behind the
        // history's tab at this point, and the click is sent straight to its viewport.
        QTest::mouseClick(scheme->view()->viewport(), Qt::LeftButton, {}, // transition 2 drawn
                          scheme->view()->widgetPos(scheme->scheme()->transitionNode(1)).toPoint());
        QVERIFY(panel().setCurrentMarking({0, 0, 1, 54, 0})); // "Перейти к этой разметке"
        // Going back to the start is a command like the others: it adds step 8 and keeps the rows
        // before it.
        action("mNetBegining")->trigger();

        // Step 2 empties P1 and so closes transition 1, yet its last column is empty: a firing
        // does not list itself among the transitions it closed.
        const QList<QStringList> expected = {
            {"0", "Создать из описания", "(2, 5, 5, 6, 0)", ""},
            {"1", "Переход 1", "(1, 7, 5, 6, 3)", ""},
            {"2", "Переход 1", "(0, 9, 5, 6, 6)", ""},
            {"3", "Переход 2", "(0, 8, 9, 4, 6)", ""},
            {"4", "Переход 3", "(0, 8, 7, 7, 6)", ""},
            {"5", "Переход 4", "(0, 8, 7, 10, 3)", ""},
            {"6", "Переход 2", "(0, 7, 11, 8, 3)", ""},
            {"7", "Перейти к этой разметке", "(0, 0, 1, 54, 0)", ""},
            {"8", "Начальное состояние", "(2, 5, 5, 6, 0)", ""},
        };
        QCOMPARE(tab()->model()->rowCount(), int(expected.size()));
        for (int r = 0; r < int(expected.size()); ++r)
            QCOMPARE(row(r), expected[r]);
        // The current row follows the net, and bold type marks the same row in the model, so both
        // are checked, with row 7 as the plain one.
        QCOMPARE(table()->currentIndex().row(), 8);
        QVERIFY(tab()->model()->index(8, 0).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!tab()->model()->index(7, 0).data(Qt::FontRole).value<QFont>().bold());
        // Nine rows although the net is on step 8, because the build counts as step 0.
        QCOMPARE(plain(tab()->findChild<QLabel*>(QStringLiteral("HistoryKept"))->text()),
                 QStringLiteral("В истории 9 строк (хранится не меньше 1 000 000 последних "
                                "шагов); сеть — на шаге 8."));

        // The row of a firing names what it closed: transition 2 takes the
        // token transition 3 wanted.
        build(Contended);
        // A new build starts the history over: the nine rows before it are gone.
        QCOMPARE(tab()->model()->rowCount(), 1);
        QTest::mouseClick(panel().runButtons()[1], Qt::LeftButton);
        // Transition 2 moves P2's token to P1, so (1, 1, 2) becomes (2, 0, 2) and transition 3
        // closes. Transition 1 is not listed, as it was closed before too, with one token in P1
        // where it needs two.
        QCOMPARE(row(1), (QStringList{"1", "Переход 2", "(2, 0, 2)", "3"}));

        // A refused description leaves no net and no rows.
        build(QStringLiteral("Pos x"));
        QCOMPARE(tab()->model()->rowCount(), 0);
        QVERIFY(!tab()->stepBackAction()->isEnabled());
        QVERIFY(!tab()->findChild<QAction*>(QStringLiteral("HistoryReplay"))->isEnabled());
    }

    // The run returns when nothing is open, so the rows can be counted at once. From (2, 5, 5, 6,
    // 0), transition 1 fires 2 times and brings P2 to 9, transition 2 fires 9 times and brings P3
    // to 41, transition 3 fires 20 times and leaves 1, and transition 4 fires twice on P5's 6
    // tokens. P4 ends at 6 - 18 + 60 + 6 = 54.
    void continuousRunFillsTheTableWhileShown()
    {
        build();
        QVERIFY(openHistory());
        action("mNetHold")->setChecked(false);
        pressInMain(Qt::Key_F9);
        QCOMPARE(tab()->model()->rowCount(), 34); // 2 + 9 + 20 + 2 firings after the build
        QCOMPARE(row(33), (QStringList{"33", "Переход 3", "(0, 0, 1, 54, 0)", ""}));
        QCOMPARE(table()->currentIndex().row(), 33);
    }

    void altArrowsStepBackAndForth()
    {
        build();
        QVERIFY(openHistory());
        // Each snapshot is kept with its step. The steps are 0, 1, 5 and 6, as the sweep adds four
        // firings at once.
        std::vector<std::pair<int, Shown>> seen{{0, shown()}};
        QTest::mouseClick(panel().runButtons()[0], Qt::LeftButton);
        seen.push_back({1, shown()});
        pressInMain(Qt::Key_F8);
        seen.push_back({5, shown()});
        QTest::mouseClick(panel().runButtons()[2], Qt::LeftButton);
        seen.push_back({6, shown()});
        // Transitions 1 and 3 fired once by button and once in the sweep, the other two in the
        // sweep alone.
        QCOMPARE(seen.back().second.counts, (QStringList{"2", "1", "2", "1"}));
        QVERIFY(activateScheme());

        // Back to the build, from the table and then from the drawing's tab.
        table()->setFocus();
        // Starts one before the last snapshot, because the net is already there, and visits steps
        // 5, 1 and 0.
        for (auto it = seen.rbegin() + 1; it != seen.rend(); ++it) {
            // The longest stretch is four steps, from 5 to 1. The limit of 10 ends the loop if the
            // key does nothing, and the comparison below then fails instead of the test hanging.
            for (int i = 0; i < 10 && history().position() > it->first; ++i)
                altKey(QApplication::focusWidget(), Qt::Key_Left);
            QCOMPARE(shown(), it->second);
            // The table's current row is compared while its tab is in front; behind the drawing it
            // may lag until shown again.
            if (tab()->isVisible())
                QCOMPARE(table()->currentIndex().row(), it->first);
            // From step 1 the drawing has the focus, so the last step back is made without the
            // table.
            if (it->first == 1) {
                scheme->tabs()->setCurrentIndex(0);
                scheme->view()->setFocus();
            }
        }
        QVERIFY(!tab()->stepBackAction()->isEnabled());
        altKey(scheme->view(), Qt::Key_Left); // nothing before the build
        QCOMPARE(history().position(), 0);
        QCOMPARE(shown(), seen.front().second);

        // And forward again, the drawing's tab still shown.
        for (const auto& [step, state] : seen) {
            for (int i = 0; i < 10 && history().position() < step; ++i)
                altKey(scheme->view(), Qt::Key_Right);
            QCOMPARE(shown(), state);
        }
        QVERIFY(!tab()->stepForwardAction()->isEnabled());
        QVERIFY(tab()->stepBackAction()->isEnabled());
        // Shown again, the table is where the net is; so is the drawing.
        scheme->tabs()->setCurrentWidget(tab());
        QCOMPARE(table()->currentIndex().row(), 6);
        // This step is taken while the drawing is hidden, so the drawing has to catch up when its
        // tab is shown. Step 5 is seen[2].
        altKey(table(), Qt::Key_Left);
        scheme->tabs()->setCurrentIndex(0);
        QCOMPARE(shown(), seen[2].second);
    }

    void aChosenRowIsWhereTheNetGoes()
    {
        build();
        QVERIFY(openHistory());
        pressInMain(Qt::Key_F8);
        pressInMain(Qt::Key_F8);
        // The build and two sweeps of four firings each.
        QCOMPARE(tab()->model()->rowCount(), 9);

        clickRow(4); // after one sweep
        QCOMPARE(history().position(), 4);
        QCOMPARE(shown().marks, (QStringList{"1", "6", "7", "10", "0"}));
        // The firing counts go back with the marking: after one sweep every transition has fired
        // once, although the later rows are still there.
        QCOMPARE(shown().counts, (QStringList{"1", "1", "1", "1"}));

        // Arrows in the table walk the steps.
        table()->setFocus();
        QTest::keyClick(table(), Qt::Key_Up);
        QCOMPARE(history().position(), 3);
        QCOMPARE(shown().marks, (QStringList{"1", "6", "7", "7", "3"}));
        QTest::keyClick(table(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(history().position(), 0);
        QCOMPARE(shown().marks, (QStringList{"2", "5", "5", "6", "0"}));
        // Walking back dropped nothing, so the last step can still be reached.
        QTest::keyClick(table(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(history().position(), 8);
        QCOMPARE(shown().marks, (QStringList{"0", "7", "9", "14", "0"}));

        // A firing one step back takes the last row's place: the row reads anew.
        QCOMPARE(row(8), (QStringList{"8", "Переход 4", "(0, 7, 9, 14, 0)", ""}));
        clickRow(7);
        QTest::mouseClick(panel().runButtons()[1], Qt::LeftButton);
        // The count stays at 9 while the content of row 8 changes, so a table that watched the
        // number of rows alone would keep showing the old text.
        QCOMPARE(tab()->model()->rowCount(), 9);
        QCOMPARE(row(8), (QStringList{"8", "Переход 2", "(0, 6, 13, 9, 3)", ""}));

        // A firing after going back drops the rows after it, as undo does.
        clickRow(1);
        QTest::mouseClick(panel().runButtons()[1], Qt::LeftButton);
        // Steps 0 and 1 stay and the new firing is step 2; the seven rows that followed step 1 are
        // gone.
        QCOMPARE(tab()->model()->rowCount(), 3);
        QCOMPARE(row(2), (QStringList{"2", "Переход 2", "(1, 6, 9, 4, 3)", ""}));
        QCOMPARE(table()->currentIndex().row(), 2);
        QVERIFY(!tab()->stepForwardAction()->isEnabled());
    }

    // The net here never runs dry, so the run ends when it is asked to stop. The checks are made
    // from a timer that fires inside the run's own event processing, while trigger() below has not
    // yet returned.
    void aRunIsNeverDisturbed()
    {
        build(NeverEnding);
        QVERIFY(openHistory());
        action("mNetHold")->setChecked(false);
        // A QVERIFY that fails inside the lambda leaves just the lambda, so this flag tells the
        // test that the checks were reached and got to the end.
        bool checked = false;
        const testing_support::Pending during = testing_support::later(80, [&] {
            // Asks for the stop however the lambda is left. Without it a failed check would return
            // early and the run would go on for ever.
            const testing_support::ScopeGuard stop([&] { panel().requestStop(); });
            QVERIFY(panel().isRunning());
            for (const char* name : {"HistoryStepBack", "HistoryStepForward", "HistoryReplay",
                                     "NetSchemeRandomStep", "NetSchemeRandomRun"})
                QVERIFY2(!scheme->findChild<QAction*>(QString::fromLatin1(name))->isEnabled(),
                         name);
            const std::int64_t before = history().position();
            QVERIFY(before > 0);
            table()->setFocus();
            altKey(table(), Qt::Key_Left);
            clickRow(0);
            // The run went on from where it was, never from row 0.
            QVERIFY(history().position() >= before);
            // The net is still on the newest step: neither Alt+Left nor the click on row 0 moved
            // it.
            QCOMPARE(history().position(), history().lastStep());
            // After the build every step is a firing of the one transition, so its count cannot be
            // below the step number read earlier.
            QVERIFY(panel().net()->RunCounts[0] >= before);
            checked = true;
        });
        action("mNetStart")->trigger();
        QVERIFY(checked);
        QVERIFY(!panel().isRunning());
        QVERIFY(tab()->stepBackAction()->isEnabled());
        QCOMPARE(table()->currentIndex().row(), tab()->model()->rowCount() - 1);
    }

    void savedHistoryReplaysToTheSameState_data()
    {
        QTest::addColumn<QString>("name");
        // A line the saved file must contain. Text separates the columns by tabs and the marking
        // by spaces; CSV gives each place a field of its own and ends with an empty one when
        // nothing was closed.
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("text") << "history.txt" << QByteArray("1\tПереход 1\t1 7 5 6 3\n");
        QTest::newRow("CSV") << "history.csv" << QByteArray("1,Переход 1,1,1,7,5,6,3,\n");
        QTest::newRow("no extension: text") << "history" << QByteArray("2\tПереход 1\t0 9 5 6 6\n");
    }
    void savedHistoryReplaysToTheSameState()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, line);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        build();
        QVERIFY(openHistory());
        QTest::mouseClick(panel().runButtons()[0], Qt::LeftButton);
        pressInMain(Qt::Key_F8);
        const Shown saved = shown();

        const QString path = folder.filePath(name);
        FileDialog::setNextAnswer(path);
        tab()->findChild<QAction*>(QStringLiteral("HistorySave"))->trigger();
        // No answer left over proves that the save really asked the file dialog.
        QCOMPARE(FileDialog::pendingAnswers(), 0);
        // A name without an extension is expected to be saved with ".txt" added.
        const QString written = QFileInfo(path).suffix().isEmpty() ? path + ".txt" : path;
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(bytes.contains(line), bytes.constData());
        // One heading line is taken off for CSV and two for text, leaving the build and five
        // firings.
        QCOMPARE(bytes.count('\n') - (name.endsWith(".csv") ? 1 : 2), 6); // the rows

        action("mNetBegining")->trigger();
        // Makes sure the reset changed the display, so that the match after the replay is the
        // replay's doing.
        QVERIFY(shown() != saved);
        FileDialog::setNextAnswer(written);
        tab()->findChild<QAction*>(QStringLiteral("HistoryReplay"))->trigger();
        QCOMPARE(shown(), saved);
        QVERIFY(MessageBox::shown().empty());
        QCOMPARE(scheme->game()->statusLine()->text(), QStringLiteral("Воспроизведено: 5 шагов."));
        // The replayed firings are rows of their own.
        QCOMPARE(tab()->model()->rowCount(), 12);
        QCOMPARE(row(11), (QStringList{"11", "Переход 4", "(0, 8, 7, 10, 3)", ""}));
    }

    void replayStopsAndSaysWhy_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("content"); // none: no such file
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("box");
        QTest::addColumn<BoxIcon>("icon");
        QTest::addColumn<QStringList>("marks");
        // P1 starts with 2 tokens, so two firings succeed and the third is refused. What was
        // replayed before the stop stays in the net.
        QTest::newRow("a closed transition")
            << std::optional<QByteArray>("1 1 1\n") << false
            << "Воспроизведено: 2 шага. Шаг 3, переход 1: Закрыт: в P1 0 фишек, нужно 1"
            << BoxIcon::Information << QStringList{"0", "9", "5", "6", "6"};
        // Transition 2 takes (2, 5, 5, 6, 0) to (2, 4, 9, 4, 0); then 7 is beyond the net's four
        // transitions.
        QTest::newRow("no such transition")
            << std::optional<QByteArray>("2;7\n") << false
            << "Воспроизведено: 1 шаг. Шаг 2, переход 7: в сети нет такого перехода"
            << BoxIcon::Information << QStringList{"2", "4", "9", "4", "0"};
        // The expected text comes from readTrace() itself, so the test follows its wording.
        // Nothing fires, and the marking stays as built.
        QTest::newRow("not a trace") << std::optional<QByteArray>("1 x\n") << false
                                     << QString::fromStdString(petri::readTrace("1 x\n").error)
                                     << BoxIcon::Warning << QStringList{"2", "5", "5", "6", "0"};
        QTest::newRow("cancelled") << std::optional<QByteArray>("1\n") << true << QString()
                                   << BoxIcon::None << QStringList{"2", "5", "5", "6", "0"};
        QTest::newRow("no such file") << std::optional<QByteArray>() << false << "Cannot open file "
                                      << BoxIcon::Stop << QStringList{"2", "5", "5", "6", "0"};
    }
    void replayStopsAndSaysWhy()
    {
        QFETCH(std::optional<QByteArray>, content);
        QFETCH(bool, cancel);
        QFETCH(QString, box);
        QFETCH(BoxIcon, icon);
        QFETCH(QStringList, marks);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("trace.txt"));
        // With no content the file is not created, which is the "no such file" case. The QFile
        // lives in this block, so it is closed and its bytes are written out before the replay
        // reads them.
        if (content) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(*content);
        }
        build();
        QVERIFY(openHistory());
        FileDialog::setNextAnswer(cancel ? std::nullopt : std::optional<QString>(path));
        tab()->findChild<QAction*>(QStringLiteral("HistoryReplay"))->trigger();
        QCOMPARE(shown().marks, marks);
        // Every text starts with an empty string, so the cancelled case needs its own check that
        // no box was shown.
        if (box.isEmpty()) {
            QVERIFY(MessageBox::shown().empty());
            return;
        }
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        // The expected text is the beginning of the message; what may follow it is left open.
        QVERIFY2(MessageBox::shown().front().text.startsWith(box),
                 qPrintable(MessageBox::shown().front().text));
        QCOMPARE(MessageBox::shown().front().icon, icon);
        // A replay that stopped part way also reports in the status line, where the text must
        // match in full.
        if (icon == BoxIcon::Information)
            QCOMPARE(scheme->game()->statusLine()->text(), box);
    }

    void keyboardAndScreenReaderReachTheTab()
    {
        build();
        QVERIFY(openHistory());
        pressInMain(Qt::Key_F8);
        QVERIFY(activateScheme());

        // The table reads as a table of its rows.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(table());
        QVERIFY(iface && iface->tableInterface());
        QCOMPARE(iface->role(), QAccessible::Table);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("История сети"));
        QCOMPARE(iface->tableInterface()->rowCount(), 5);
        QCOMPARE(iface->tableInterface()->cellAt(2, 1)->text(QAccessible::Name),
                 QStringLiteral("Переход 2"));
        QCOMPARE(iface->tableInterface()->cellAt(2, 2)->text(QAccessible::Name),
                 QStringLiteral("(1, 6, 9, 4, 3)"));

        // Tab from the tab bar: the enabled commands, then the table.
        scheme->tabs()->tabBar()->setFocus();
        QStringList stops;
        // Walks by Tab and notes the accessible name of every stop. The limit of 6 keeps a table
        // that cannot be reached from making the loop endless.
        for (int i = 0; i < 6 && QApplication::focusWidget() != table(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* at = QApplication::focusWidget();
            QVERIFY(at);
            stops << (at == table()
                          ? QStringLiteral("table")
                          : QAccessible::queryAccessibleInterface(at)->text(QAccessible::Name));
        }
        // The net is on its last step, so the command to step forward is disabled and Tab passes
        // over it.
        QCOMPARE(stops,
                 (QStringList{"Шаг назад", "Сохранить историю…", "Воспроизвести…", "table"}));
        // Space on "Шаг назад", reached back by Shift+Tab.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Three stops back from the table is "Шаг назад"; Space presses it and the net goes from
        // step 4 to 3.
        QCOMPARE(history().position(), 3);
        QCOMPARE(iface->tableInterface()->selectedRowCount(), 1);
        QCOMPARE(iface->tableInterface()->selectedRows(), QList<int>{3});
        // The description says in words what bold type shows to the eye, so the net's place in the
        // history is not lost on a screen reader.
        QCOMPARE(table()->model()->index(3, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("сеть сейчас на этом шаге"));
    }
};

KORVALA_QTEST_MAIN(HistoryTabTest)
#include "tst_history_tab.moc"
