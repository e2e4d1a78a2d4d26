// The token game's history on the real main window: every command that
// changes the net makes its row (">>", F8, F9, a click in the drawing, a jump,
// a reset), stepping puts back what the grid and the count labels showed,
// byte for byte, a run is never disturbed, and traces and random play go
// through the same panel.

#include "app/TFormP.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "petri/core/Trace.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/MainWindow.h"
#include "support/Modal.h"
#include "support/QtTestMain.h"
#include "support/SplitMix.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <map>
#include <memory>
#include <vector>

using testing_support::shownMarks;

using platform::MessageBox;
using Kind = petri::GameHistory::Kind;

namespace {

using Marking = std::vector<int>;

// One transition with an all-zero input row: always open.
const QString NeverEnding = QStringLiteral("Pos 1,\nPer 1,\nIn {0},\nOut {1},\nMarks {0}\n");

// What the window shows of the net: the token cells and the count labels.
struct Shown
{
    // Kept as the texts on screen, not as numbers, so a difference in how a number is written
    // counts as well.
    QStringList marks, counts;
    // One entry for each ">>" button: enabled means that the transition is open.
    std::vector<bool> open;
    // The default compares all three members, so one differing cell, label or button makes two
    // states unequal.
    bool operator==(const Shown&) const = default;
};

} // namespace

// Lets Kind be a column of test data, which travels in a QVariant. It must stand outside any
// namespace and before the first use.
Q_DECLARE_METATYPE(petri::GameHistory::Kind)

class PanelHistoryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<app::TFormP> window;

    // findChild() gives null for an unknown name, and callers use the result at once, so the name
    // must match the action's object name exactly.
    QAction* action(const char* name)
    {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    petri::NetPanel& panel() { return window->netPanel(); }
    const petri::GameHistory& history() { return panel().history(); }
    void build() { action("mNetCreate")->trigger(); }

    QStringList shownCounts()
    {
        QStringList counts;
        for (QLabel* label : panel().countLabels())
            counts << label->text();
        return counts;
    }
    // Reads the widgets, not the net, so a panel that forgot to refresh them is caught. The tokens
    // are in row 1 of the marks grid, one column for each place.
    Shown shown()
    {
        Shown s;
        for (int p = 0; p < window->marksGrid()->colCount(); ++p)
            s.marks << window->marksGrid()->cell(p, 1);
        s.counts = shownCounts();
        for (QPushButton* button : panel().runButtons())
            s.open.push_back(button->isEnabled());
        return s;
    }
    // Both ends are included: lastStep() is the number of the last row, not one past it.
    std::vector<Kind> kinds()
    {
        std::vector<Kind> result;
        for (std::int64_t step = history().firstStep(); step <= history().lastStep(); ++step)
            result.push_back(history().kind(step));
        return result;
    }
    // Skips builds, jumps and resets. The history counts transitions from 0, the tests from 1 as
    // on screen, hence the +1.
    std::vector<int> fired()
    {
        std::vector<int> result;
        for (std::int64_t step = history().firstStep(); step <= history().lastStep(); ++step)
            if (history().kind(step) == Kind::Firing)
                result.push_back(history().transition(step) + 1);
        return result;
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        window = testing_support::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { testing_support::closeMainWindow(window); }

    // Each row names a command, the transitions it must fire in order, and the kind of the last
    // row it leaves. A jump and a reset fire nothing but still make a row.
    void everyCommandMakesItsRows_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<std::vector<int>>("transitions");
        QTest::addColumn<Kind>("last");
        QTest::newRow(">>") << ">>" << std::vector<int>{1} << Kind::Firing;
        QTest::newRow("F8") << "F8" << std::vector<int>{1, 2, 3, 4} << Kind::Firing;
        QTest::newRow("drawing") << "drawing" << std::vector<int>{2} << Kind::Firing;
        QTest::newRow("jump") << "jump" << std::vector<int>{} << Kind::Jump;
        QTest::newRow("reset") << "reset" << std::vector<int>{} << Kind::Reset;
    }
    void everyCommandMakesItsRows()
    {
        QFETCH(QString, command);
        QFETCH(std::vector<int>, transitions);
        QFETCH(Kind, last);
        build();
        QCOMPARE(kinds(), std::vector<Kind>{Kind::Build});
        if (command == ">>") {
            panel().runButtons()[0]->click();
        } else if (command == "F8") {
            action("mNetCycle")->trigger();
        } else if (command == "drawing") {
            action("mNetScheme")->trigger();
            auto* scheme = window->findChild<petri::NetSchemeWindow*>();
            QVERIFY(scheme);
            // Index 1 is transition 2, which the data row expects.
            scheme->fireNode(scheme->scheme()->transitionNode(1));
        } else if (command == "jump") {
            QVERIFY(panel().setCurrentMarking({0, 0, 1, 54, 0}));
        } else {
            action("mNetBegining")->trigger();
        }
        QCOMPARE(fired(), transitions);
        QCOMPARE(history().kind(history().lastStep()), last);
        QCOMPARE(history().position(), history().lastStep());
        // The build's row plus one for each firing, and at least one more since a jump or a reset
        // makes a row too: F8 gives 1+4=5, a reset 1+1=2.
        QCOMPARE(history().size(), std::int64_t(1 + std::max<std::size_t>(transitions.size(), 1)));
        // What the history holds for the last row is what the window shows.
        const petri::GameHistory::State state = history().stateAt(history().lastStep());
        QCOMPARE(shownMarks(*window), Marking(state.tokens.begin(), state.tokens.end()));
    }

    void continuousRunRecordsEveryFiring()
    {
        build();
        action("mNetHold")->setChecked(false);
        action("mNetStart")->trigger();
        // The run ends by itself when nothing is open. The build is row 0, so the number of the
        // last row equals the number of firings.
        QCOMPARE(history().lastStep(), 33); // 2 + 9 + 20 + 2 firings
        QCOMPARE(shownCounts(), (QStringList{"2", "9", "20", "2"}));
        // The first sweep fired transitions 1 to 4, the third only 2 and 3.
        const std::vector<int> all = fired();
        // Two full sweeps and the two firings of the third make these ten. After two sweeps P1 is
        // empty and transition 1 is closed.
        QCOMPARE(std::vector<int>(all.begin(), all.begin() + 10),
                 (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4, 2, 3}));
    }

    // Steps count firings, not sweeps: two sweeps end at step 8, and the third adds only two
    // firings and ends at step 10.
    void stepsPutBackTheWorkedExampleStates_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<Marking>("marks");
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<std::vector<bool>>("open");
        QTest::newRow("as built") << 0 << Marking{2, 5, 5, 6, 0} << QStringList{"0", "0", "0", "0"}
                                  << std::vector<bool>{true, true, true, false};
        QTest::newRow("one sweep")
            << 4 << Marking{1, 6, 7, 10, 0} << QStringList{"1", "1", "1", "1"}
            << std::vector<bool>{true, true, true, false};
        QTest::newRow("two sweeps")
            << 8 << Marking{0, 7, 9, 14, 0} << QStringList{"2", "2", "2", "2"}
            << std::vector<bool>{false, true, true, false};
        QTest::newRow("three sweeps")
            << 10 << Marking{0, 6, 11, 15, 0} << QStringList{"2", "3", "3", "2"}
            << std::vector<bool>{false, true, true, false};
        QTest::newRow("the end") << 33 << Marking{0, 0, 1, 54, 0}
                                 << QStringList{"2", "9", "20", "2"}
                                 << std::vector<bool>{false, false, false, false};
    }
    void stepsPutBackTheWorkedExampleStates()
    {
        QFETCH(int, step);
        QFETCH(Marking, marks);
        QFETCH(QStringList, counts);
        QFETCH(std::vector<bool>, open);
        build();
        action("mNetHold")->setChecked(false);
        action("mNetStart")->trigger();
        // Goes elsewhere first, so that the target is really travelled to: after the run the
        // position is already 33, and going there directly would prove nothing.
        QVERIFY(panel().goToStep(3));
        QVERIFY(panel().goToStep(step));
        QCOMPARE(shownMarks(*window), marks);
        QCOMPARE(shownCounts(), counts);
        QCOMPARE(shown().open, open);
        QCOMPARE(history().position(), std::int64_t(step));
        QCOMPARE(history().lastStep(), 33); // stepping keeps every row
        // One back and one forward come back to the same place.
        if (panel().stepBack())
            QVERIFY(panel().stepForward());
        // From step 0 there is no way back, so no step was taken; from the others one was taken
        // and undone. Either way the state is unchanged.
        QCOMPARE(shownMarks(*window), marks);
        QCOMPARE(shownCounts(), counts);
    }

    void aFiringAfterAStepBackDropsTheRowsAfterIt()
    {
        build();
        action("mNetCycle")->trigger();
        QVERIFY(panel().stepBack());
        QVERIFY(panel().stepBack());
        // The sweep left rows 0 to 4, so two steps back from 4 stand on 2.
        QCOMPARE(history().position(), 2);
        // A step beyond the last row is refused and the position stays, as the next firing shows
        // by following row 2.
        QVERIFY(!panel().goToStep(99));
        panel().runButtons()[2]->click();
        // Rows 3 and 4 were dropped and the new firing became row 3. Transition 4 from the old row
        // 4 must not be left behind it.
        QCOMPARE(fired(), (std::vector<int>{1, 2, 3}));
        QVERIFY(!history().canStepForward());
        QVERIFY(!panel().stepForward());
        // Back to the start and no further.
        while (panel().stepBack()) {
        }
        // stepBack() returns false at the first row, which is what ended the loop.
        QCOMPARE(history().position(), 0);
        QCOMPARE(shownMarks(*window), (Marking{2, 5, 5, 6, 0}));
    }

    void aNewBuildClearsAndNewEmpties()
    {
        build();
        action("mNetCycle")->trigger();
        build();
        QCOMPARE(history().size(), 1);
        QCOMPARE(history().kind(0), Kind::Build);
        // The editor's question is answered in advance, so the answer must be set before the
        // action that asks.
        MessageBox::setNextAnswer(platform::BoxAnswer::No); // do not save
        action("FileNew")->trigger();
        QVERIFY(!panel().net());
        QVERIFY(history().empty());
        QVERIFY(!panel().stepBack());
        // With no net even step 0 is refused; there is no row to go to.
        QVERIFY(!panel().goToStep(0));
    }

    void steppingWaitsForTheRun()
    {
        window->editor()->setPlainText(NeverEnding);
        build();
        action("mNetHold")->setChecked(false);
        bool stepped = true, jumped = false;
        std::int64_t before = -1;
        // Set up before the start, because the start does not return until the run ends. These
        // commands therefore come in the middle of the run.
        const auto during = testing_support::later(100, [&] {
            before = history().position();
            // The second call is made only if the first was refused, so stepped stays false only
            // when both were.
            stepped = panel().stepBack() || panel().goToStep(0);
            // A jump is a command like any other between two sweeps.
            jumped = panel().setCurrentMarking({-5});
            panel().requestStop();
        });
        action("mNetStart")->trigger();
        QVERIFY(!panel().isRunning());
        QVERIFY(before > 0);
        QVERIFY(!stepped);
        QVERIFY(jumped);
        QCOMPARE(history().position(), history().lastStep());
        // One row for each firing and one for the jump; the build is row 0 and adds nothing to the
        // number.
        QCOMPARE(history().lastStep(), std::int64_t(panel().net()->RunCounts[0]) + 1);
        QVERIFY(panel().stepBack()); // and once it is over
    }

    // Random commands through the window; after each, what is shown is what
    // was shown when the row now current was made.
    void randomCommandsComeBackByteForByte()
    {
        build();
        action("mNetHold")->setChecked(false);
        // For each row of the history, what the window showed when it was made. It must lose rows
        // exactly when the history does.
        std::map<std::int64_t, Shown> seen{{0, shown()}};
        std::int64_t longest = 0;
        // A fixed seed repeats the same game, so a failure can be found again by its command
        // number.
        testing_support::SplitMix random(31337);
        for (int command = 0; command < 1000; ++command) {
            // Sweeps are left out: the rows inside one were never shown.
            const int what = random.between(0, 99);
            const std::int64_t last = history().lastStep();
            const std::int64_t position = history().position();
            // Out of 100: 50 fire an open transition, 8 jump, 4 reset, 20 step back and 16 step
            // forward. The last 2 go to a step anywhere, and only now and then.
            if (what < 50) {
                std::vector<QPushButton*> open;
                for (QPushButton* button : panel().runButtons())
                    if (button->isEnabled())
                        open.push_back(button);
                // In a dead marking no button is enabled; the command then does nothing, and the
                // check at the end still applies.
                if (!open.empty())
                    open[std::size_t(random.between(0, int(open.size()) - 1))]->click();
            } else if (what < 58) {
                panel().setCurrentMarking({random.between(0, 3), random.between(0, 9),
                                           random.between(0, 9), random.between(0, 9),
                                           random.between(0, 4)});
            } else if (what < 62) {
                action("mNetBegining")->trigger();
            } else if (what < 82) {
                panel().stepBack();
            } else if (what < 98) {
                panel().stepForward();
            } else if (random.percent(20)) {
                // Anywhere, as a click on a row does.
                panel().goToStep(random.between(0, std::int32_t(history().lastStep())));
            }
            const std::int64_t now = history().position();
            longest = std::max(longest, history().lastStep());
            // Both numbers are needed: a firing from the row just before the last replaces it, so
            // lastStep() stays and only the position moves.
            if (what < 62 && (history().lastStep() != last || now != position)) {
                // A new row: the rows after the old position went.
                QCOMPARE(now, position + 1);
                QCOMPARE(history().lastStep(), now);
                // Standing on 5 with rows up to 9, a firing makes a new row 6: rows 6 to 9 are
                // forgotten here and 6 is noted again with what is shown now.
                seen.erase(seen.upper_bound(position), seen.end());
                seen[now] = shown();
            } else if (what >= 62) {
                // Stepping only moves the position; it neither adds nor drops a row.
                QCOMPARE(history().lastStep(), last);
            }
            // count() goes first because seen[now] would add an empty entry for a row that was
            // never noted.
            QVERIFY2(seen.count(now) && seen[now] == shown(),
                     qPrintable(QStringLiteral("command %1, step %2").arg(command).arg(now)));
        }
        QVERIFY(longest > 100); // the history grew and shrank
    }

    void replayGoesThroughThePanel()
    {
        build();
        const petri::TraceRead read = petri::readTrace("1 1 1 2");
        QVERIFY(read.ok());
        // Transition 1 takes 1 token from P1, which has 2, so the third firing is refused and done
        // stays at 2. Replay stops there: the 2 at the end is not tried, though transition 2 is
        // open.
        const petri::ReplayResult result = panel().replay(read.trace);
        QCOMPARE(result.done, std::size_t(2));
        QVERIFY(!result.finished);
        QCOMPARE(QString::fromStdString(result.why),
                 QStringLiteral("Шаг 3, переход 1: Закрыт: в P1 0 фишек, нужно 1"));
        // What was fired before the refusal is kept: P1 2-2=0, P2 5+4=9, P5 0+6=6.
        QCOMPARE(shownMarks(*window), (Marking{0, 9, 5, 6, 6}));
        QCOMPARE(shownCounts(), (QStringList{"2", "0", "0", "0"}));
        QCOMPARE(shown().open, (std::vector<bool>{false, true, true, true}));
        QCOMPARE(fired(), (std::vector<int>{1, 1}));

        // A saved history, replayed after a reset, ends where it ended.
        action("mNetCycle")->trigger();
        const std::string saved = petri::historyText(history());
        // Taken before the rebuild, which sets the marks and counts back to the start.
        const Shown end = shown();
        build();
        const petri::ReplayResult again = panel().replay(petri::readTrace(saved).trace);
        QVERIFY2(again.finished, again.why.c_str());
        QCOMPARE(shown(), end);
        // Not only the end but the whole way must match, so the new history is written out and
        // compared as text.
        QCOMPARE(petri::historyText(history()), saved);
    }

    void randomPlayGoesThroughThePanel()
    {
        build();
        petri::SplitMix64 random(42);
        // fireRandom() returns the index from 0, so 2 is transition 3, and fired() below gives 3.
        QCOMPARE(panel().fireRandom(random), 2); // transition 3, as the seed's game begins
        QCOMPARE(fired(), std::vector<int>{3});
        QCOMPARE(shownCounts(), (QStringList{"0", "0", "1", "0"}));
        std::vector<std::int64_t> asked;
        const petri::RandomRun run = panel().runRandom(random, 1000, [&](std::int64_t done) {
            asked.push_back(done);
            return true;
        });
        // With the one fired before, 33 in all: the same total, counts and final marking as the
        // run by sweeps.
        QCOMPARE(run.fired, 32);
        QVERIFY(run.deadlock);
        QVERIFY(asked.empty()); // asked only every 1024 firings
        QCOMPARE(history().lastStep(), 33);
        QCOMPARE(shownMarks(*window), (Marking{0, 0, 1, 54, 0}));
        QCOMPARE(shownCounts(), (QStringList{"2", "9", "20", "2"}));
        QVERIFY(!panel().isRunning());
        // A negative result means that nothing was open to fire.
        QVERIFY(panel().fireRandom(random) < 0);
    }

    void randomRunStopsOnEscapeAndWhenTheNetGoes()
    {
        window->editor()->setPlainText(NeverEnding);
        build();
        petri::SplitMix64 random(1);
        // The limit is far out of reach, so the run can only end by the Escape sent from the
        // callback. The callback returns true, so its own answer does not stop it.
        const petri::RandomRun stopped =
            panel().runRandom(random, 1'000'000'000, [&](std::int64_t) {
                QTest::keyClick(window->editor(), Qt::Key_Escape);
                return true;
            });
        QCOMPARE(stopped.fired, 1024);
        QVERIFY(!stopped.deadlock);
        QCOMPARE(shownCounts(), QStringList{"1024"});
        // The request is cleared when the run ends; left standing, it could stop the next one,
        // started just below.
        QVERIFY(!panel().stopRequested());

        // "Создать из описания" while it runs: it ends without touching the old net.
        const petri::RandomRun gone = panel().runRandom(random, 1'000'000'000, [&](std::int64_t) {
            // Replaces the net from inside the run, at its first callback.
            build();
            return true;
        });
        // These firings belong to the old net. The new one has only its build row and a count of
        // 0, so the run fired nothing more after the change.
        QCOMPARE(gone.fired, 1024);
        QCOMPARE(history().size(), 1);
        QCOMPARE(shownCounts(), QStringList{"0"});
    }
};

KORVALA_QTEST_MAIN(PanelHistoryTest)
#include "tst_panel_history.moc"
