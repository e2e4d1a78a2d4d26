// The net commands on the real main window: building the sample net, firing
// by button, sweeps (F8), continuous runs (F9) with Escape, reset, and the
// commands that end a run.

#include "app/TFormP.h"
#include "petri/NetPanel.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/Modal.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <memory>
#include <vector>

using platform::MessageBox;
using testing_support::later;

namespace {

using Marking = std::vector<int>;

// Must equal the panel's box text character for character, since boxesWithText compares whole
// strings. A box with this text appears when a run comes to its natural end, and also on building,
// sweeping or running a net that has no transitions.
const QString NoOpenText = QStringLiteral("Открытых переходов больше нет.");

// One transition with an all-zero input row: always open, one token per firing.
const QString NeverEnding = QStringLiteral("Pos 1,\nPer 1,\nIn {0},\nOut {1},\nMarks {0}\n");

// Counts over everything shown since the last clearShown, so successive checks in one test are
// cumulative: templateNetFromAnEmptyEditor expects 1, then 2, then 3. The comparison yields a
// bool, which adds 0 or 1.
int boxesWithText(const QString& text)
{
    int count = 0;
    for (const auto& box : MessageBox::shown())
        count += box.text == text;
    return count;
}

} // namespace

// Drives a real main window, and reads most results back from its widgets rather than from the
// model, so the tests cover the refresh of the screen as well as the net. Triggering mNetStart
// blocks until the run is over. Whatever has to happen during a run is therefore scheduled before
// the trigger and executes inside it, when the run lets messages through.
class NetPanelTest : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    petri::NetPanel& panel() { return window->netPanel(); }
    QWidget* client() { return window->centralWidget(); }

    // Row 0 of the grid holds the headings and row 1 the tokens. toInt turns an empty cell into 0,
    // so a result of zeros does not tell a blanked grid from real zero markings; a test that cares
    // must read the cell text itself.
    Marking shownMarks()
    {
        Marking marks;
        auto* grid = window->marksGrid();
        for (int p = 0; p < grid->colCount(); ++p)
            marks.push_back(grid->cell(p, 1).toInt());
        return marks;
    }
    QStringList shownCounts()
    {
        QStringList counts;
        for (QLabel* label : panel().countLabels())
            counts << label->text();
        return counts;
    }
    // The value returned is the button's state. A label that disagrees with its button leaves a
    // warning in the test log and does not change the result.
    std::vector<bool> enabledRows()
    {
        std::vector<bool> rows;
        for (std::size_t t = 0; t < panel().runButtons().size(); ++t) {
            const bool button = panel().runButtons()[t]->isEnabled();
            if (panel().perLabels()[t]->isEnabled() != button)
                qWarning("row %d: label and button disagree", int(t));
            rows.push_back(button);
        }
        return rows;
    }
    void setDescription(const QString& text) { window->editor()->setPlainText(text); }
    void build() { action("mNetCreate")->trigger(); }
    // The single answer stands for sweep, run and reset together, because the three are expected
    // to be switched as a group. The sweep command's state is the one returned; a disagreement is
    // logged.
    bool netCommandsEnabled()
    {
        const bool cycle = action("mNetCycle")->isEnabled();
        if (action("mNetStart")->isEnabled() != cycle ||
            action("mNetBegining")->isEnabled() != cycle)
            qWarning("net commands disagree");
        return cycle;
    }
    // Searches the window's whole widget tree by object name instead of asking the panel for its
    // lists. Row widgets that had been dropped from those lists but were still children of the
    // window, and still on the screen, would be counted here.
    int visibleRowWidgets()
    {
        int visible = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if ((name.startsWith(QLatin1String("RunButton")) ||
                 name.startsWith(QLatin1String("PerLabel")) ||
                 name.startsWith(QLatin1String("CountLabel"))) &&
                w->isVisible())
                ++visible;
        }
        return visible;
    }

private slots:
    // Some tests close the one main window. By default Qt would then ask the application to quit,
    // which would disturb the event loop the remaining tests depend on.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Shown boxes and queued dialog answers are static, so they outlive a window and have to be
    // cleared before the next test. The window is really shown because visibility checks and
    // simulated clicks need it.
    void init()
    {
        MessageBox::clearShown();
        platform::FileDialog::clearAnswers();
        window = std::make_unique<app::TFormP>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        window.reset();
        // Objects released with deleteLater wait for a deferred-delete event. Delivering those
        // events now, after the window is gone, keeps leftovers of one test from being destroyed
        // in the middle of the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The editor is not touched first, so the net comes from what a new window offers by itself.
    // The other tests that call build without setDescription rely on these same starting numbers.
    void sampleBuildsFourRows()
    {
        build();
        QVERIFY(panel().net());
        QCOMPARE(panel().runButtons().size(), std::size_t(4));
        // Transition 4 is closed because place 5 is empty. The markings expected in the later
        // tests show that one firing of it takes 3 tokens from place 5.
        QCOMPARE(enabledRows(), (std::vector<bool>{true, true, true, false}));
        QCOMPARE(shownMarks(), (Marking{2, 5, 5, 6, 0}));
        QCOMPARE(shownCounts(), (QStringList{"0", "0", "0", "0"}));
        QVERIFY(netCommandsEnabled());
        QVERIFY(MessageBox::shown().empty());
        QCOMPARE(panel().initialMarks(), (std::vector<std::int32_t>{2, 5, 5, 6, 0}));
        for (int c = 0; c < 5; ++c)
            QCOMPARE(window->marksGrid()->cell(c, 0), QStringLiteral("P%1").arg(c + 1));
    }

    void rowsStandAtTheirPixels()
    {
        build();
        for (int t = 0; t < 4; ++t) {
            QLabel* name = panel().perLabels()[std::size_t(t)];
            QPushButton* button = panel().runButtons()[std::size_t(t)];
            QLabel* count = panel().countLabels()[std::size_t(t)];
            // The pitch of 18 equals the button height, so rows touch without a gap: the tops are
            // 71, 89, 107 and 125.
            const int top = 71 + 18 * t;
            // Mapping the widget's own origin into the central widget gives a position that does
            // not depend on how many containers lie between them.
            QCOMPARE(name->mapTo(client(), QPoint()), QPoint(16, top));
            QCOMPARE(button->mapTo(client(), QPoint()), QPoint(100, top));
            QCOMPARE(count->mapTo(client(), QPoint()), QPoint(140, top));
            QCOMPARE(button->size(), QSize(25, 18));
            QCOMPARE(name->text(), QStringLiteral("Переход %1").arg(t + 1));
            QCOMPARE(button->text(), QStringLiteral(">>"));
            QCOMPARE(button->toolTip(), QStringLiteral("Запустить переход"));
            QCOMPARE(button->accessibleName(), QStringLiteral("Запустить переход %1").arg(t + 1));
            // The tag is the zero-based transition index, while the visible texts count from 1:
            // tag 0 belongs to "Переход 1".
            QCOMPARE(button->property("tag").toInt(), t);
            QCOMPARE(count->property("tag").toInt(), t);
            QVERIFY(name->isVisible() && button->isVisible() && count->isVisible());
        }
        // Tab goes from button to button, then on to the marks grid.
        const auto nextTab = [](QWidget* w) {
            // The focus chain is a ring that also contains widgets Tab skips, such as labels. The
            // walk passes over those and stops at the start again if nothing else accepts Tab, so
            // it cannot loop for ever.
            QWidget* next = w->nextInFocusChain();
            while (next != w && !(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            return next;
        };
        QCOMPARE(nextTab(panel().runButtons()[0]), static_cast<QWidget*>(panel().runButtons()[1]));
        QCOMPARE(nextTab(panel().runButtons()[3]), static_cast<QWidget*>(window->marksGrid()));
    }

    // With no places the matrices have no entries, so forty transitions can be described by empty
    // braces. Forty rows of 18 pixels need 720 pixels, more than the panel area shows at once.
    void manyRowsScroll()
    {
        QString text = QStringLiteral("Pos 0, Per 40, In {}, Out {}, Marks {}");
        setDescription(text);
        build();
        QCOMPARE(panel().runButtons().size(), std::size_t(40));
        auto* area = window->findChild<QScrollArea*>(QStringLiteral("PanelArea"));
        QVERIFY(area);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QPushButton* last = panel().runButtons().back();
        // Takes the bottom left corner of the last button in viewport coordinates. With the bar at
        // its maximum that corner has to lie inside the viewport, which proves that the scrolled
        // content is tall enough to reach the last row.
        const QPoint inViewport = last->mapTo(area->viewport(), QPoint(0, last->height()));
        QVERIFY(inViewport.y() <= area->viewport()->height());
        QVERIFY(inViewport.y() > 0);
    }

    void sweepsWithF8_data()
    {
        QTest::addColumn<int>("sweeps");
        QTest::addColumn<Marking>("marks");
        QTest::addColumn<QStringList>("counts");
        QTest::newRow("first") << 1 << Marking{1, 6, 7, 10, 0} << QStringList{"1", "1", "1", "1"};
        QTest::newRow("second") << 2 << Marking{0, 7, 9, 14, 0} << QStringList{"2", "2", "2", "2"};
        // In the first two sweeps all four transitions fire, changing the marking by -1, +1, +2,
        // +4, 0. The third sweep finds place 1 empty, so transition 1 is closed and puts nothing
        // into place 5, which keeps transition 4 closed too. Transitions 2 and 3 alone change it
        // by 0, -1, +2, +1, 0, giving 0, 6, 11, 15, 0.
        QTest::newRow("third") << 3 << Marking{0, 6, 11, 15, 0} << QStringList{"2", "3", "3", "2"};
    }
    void sweepsWithF8()
    {
        QFETCH(int, sweeps);
        QFETCH(Marking, marks);
        QFETCH(QStringList, counts);
        build();
        // F8 arrives as a keyboard shortcut, and Qt matches shortcuts against the active window.
        // Without activation the key would go to the editor and no sweep would run.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        for (int i = 0; i < sweeps; ++i)
            QTest::keyClick(window->editor(), Qt::Key_F8);
        QCOMPARE(shownMarks(), marks);
        QCOMPARE(shownCounts(), counts);
        QVERIFY(MessageBox::shown().empty());
    }

    void f8AndF9DoNothingWithoutANet()
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window->editor(), Qt::Key_F8);
        QTest::keyClick(window->editor(), Qt::Key_F9);
        QVERIFY(!panel().net());
        QVERIFY(MessageBox::shown().empty());
        // Compares the raw cell text, because shownMarks would read both a blank cell and a
        // written "0" as 0.
        QCOMPARE(window->marksGrid()->cell(0, 1), QString());
    }

    void continuousRunToTheEnd()
    {
        build();
        action("mNetHold")->trigger(); // the pause off
        QVERIFY(!action("mNetHold")->isChecked());
        action("mNetStart")->trigger();
        // No waiting is needed here: the trigger returned after the last sweep.
        QVERIFY(!panel().isRunning());
        QCOMPARE(boxesWithText(NoOpenText), 1);
        QCOMPARE(MessageBox::shown().back().caption, QStringLiteral("Выполнение сети Петри"));
        QCOMPARE(MessageBox::shown().back().icon, platform::BoxIcon::Information);
        QCOMPARE(MessageBox::shown().back().owner.data(), static_cast<QWidget*>(window.get()));
        // Net effects per firing are: transition 1 gives -1, +2, 0, 0, +3; transition 2 gives 0,
        // -1, +4, -2, 0; transition 3 gives 0, 0, -2, +3, 0; transition 4 gives 0, 0, 0, +3, -3.
        // With the counts 2, 9, 20, 2 place 2 ends at 5 + 4 - 9 = 0, place 3 at 5 + 36 - 40 = 1
        // and place 4 at 6 - 18 + 60 + 6 = 54.
        QCOMPARE(shownMarks(), (Marking{0, 0, 1, 54, 0}));
        QCOMPARE(shownCounts(), (QStringList{"2", "9", "20", "2"}));
        QCOMPARE(enabledRows(), (std::vector<bool>{false, false, false, false}));
    }

    void continuousRunWithThePause()
    {
        // The pause lets messages through: a key pressed during the first
        // sweep's pause is seen in it, before that sweep's marking is shown,
        // and ends the run with that marking on the screen.
        build();
        QVERIFY(action("mNetHold")->isChecked());
        bool running = false;
        // A value no run can produce, so a callback that did not execute is not mistaken for a run
        // with zero sweeps.
        std::int32_t sweeps = -1;
        Marking shownInThePause;
        const auto escape = later(100, [&] {
            running = panel().isRunning();
            // Read from the model, while the marking on the next line is read from the grid. The
            // two differ during the pause: the model has already counted the first sweep, and the
            // grid still shows 2, 5, 5, 6, 0.
            sweeps = panel().net()->RunCounts[0];
            shownInThePause = shownMarks();
            QTest::keyClick(window->editor(), Qt::Key_Escape);
        });
        action("mNetStart")->trigger();
        QVERIFY(running);
        QCOMPARE(sweeps, 1);
        QCOMPARE(shownInThePause, (Marking{2, 5, 5, 6, 0}));
        QCOMPARE(shownMarks(), (Marking{1, 6, 7, 10, 0}));
        QCOMPARE(shownCounts(), (QStringList{"1", "1", "1", "1"}));
        // The run that obeys a stop request also clears it; otherwise the next run would end after
        // one sweep.
        QVERIFY(!panel().stopRequested());
        QVERIFY(!panel().isRunning());
    }

    void windowAnswersDuringThePause_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("fire button") << "fire button";
        QTest::newRow("New") << "New";
        QTest::newRow("close window") << "close window";
    }
    void windowAnswersDuringThePause()
    {
        QFETCH(QString, what);
        setDescription(NeverEnding);
        build();
        QVERIFY(action("mNetHold")->isChecked());
        // Declared outside the callback that fills it, so that the scheduled key press is still
        // held when that callback has returned.
        testing_support::Pending escape;
        const auto during = later(100, [&] {
            if (what == QLatin1String("fire button")) {
                panel().runButtons()[0]->click();
                // Firing a transition does not end the run, so this case needs its own Escape. It
                // comes about 150 ms after the start and must still fall into the first pause: a
                // second sweep would make the count 3 instead of the expected 2.
                escape = later(50, [this] { QTest::keyClick(window->editor(), Qt::Key_Escape); });
            } else if (what == QLatin1String("New")) {
                MessageBox::setNextAnswer(platform::BoxAnswer::No);
                action("FileNew")->trigger();
            } else {
                window->close();
            }
        });
        action("mNetStart")->trigger();
        QVERIFY(!panel().isRunning());
        if (what == QLatin1String("fire button")) {
            // One sweep, then the click during its pause: two firings, shown.
            QCOMPARE(panel().net()->RunCounts[0], 2);
            QCOMPARE(shownCounts(), QStringList{"2"});
            QCOMPARE(shownMarks(), Marking{2});
        } else if (what == QLatin1String("New")) {
            QVERIFY(!panel().net());
        } else {
            // Closing hides the window, but the fixture still owns the object, so it can be asked
            // about its state here and is destroyed in cleanup.
            QVERIFY(!window->isVisible());
        }
    }

    void escapeBeforeTheRunStopsItAfterOneSweep()
    {
        build();
        action("mNetHold")->trigger();
        // With no run going, Escape leaves the request pending. Starting does not discard it: the
        // run makes its first sweep, then finds the request and clears it.
        QTest::keyClick(window->editor(), Qt::Key_Escape);
        QVERIFY(panel().stopRequested());
        action("mNetStart")->trigger();
        QCOMPARE(shownMarks(), (Marking{1, 6, 7, 10, 0}));
        QCOMPARE(shownCounts(), (QStringList{"1", "1", "1", "1"}));
        QVERIFY(!panel().stopRequested());
        // After a run stopped by Escape every row shows how its sweep found it.
        QCOMPARE(enabledRows(), (std::vector<bool>{true, true, true, true}));
    }

    void escapeStopsANeverEndingRun()
    {
        setDescription(NeverEnding);
        build();
        action("mNetHold")->trigger();
        const auto escape =
            later(150, [this] { QTest::keyClick(window->editor(), Qt::Key_Escape); });
        action("mNetStart")->trigger();
        QVERIFY(!panel().isRunning());
        const int count = panel().countLabels()[0]->text().toInt();
        // Shows that the run was sweeping freely. With the pause on, the same 150 ms would be
        // enough for about one sweep.
        QVERIFY(count > 100);
        // What is shown is the model's state at the end.
        QCOMPARE(count, panel().net()->RunCounts[0]);
        QCOMPARE(shownMarks(), (Marking{panel().net()->Poses[0].Tokens}));
        // A run stopped on request ends silently; the box about closed transitions belongs to the
        // natural end.
        QVERIFY(MessageBox::shown().empty());
    }

    void resetAfterARun()
    {
        build();
        action("mNetHold")->trigger();
        action("mNetStart")->trigger();
        // The finished run has left its closing box. Dropping it lets the check at the end speak
        // for the reset alone.
        MessageBox::clearShown();
        // Replaces the description with text that is no net at all. The reset still succeeds, so
        // it works from the marks kept when the net was built and does not parse the editor again.
        window->editor()->setPlainText(QStringLiteral("edited afterwards"));
        action("mNetBegining")->trigger();
        QCOMPARE(shownMarks(), (Marking{2, 5, 5, 6, 0}));
        QCOMPARE(shownCounts(), (QStringList{"0", "0", "0", "0"}));
        QCOMPARE(enabledRows(), (std::vector<bool>{true, true, true, false}));
        QVERIFY(MessageBox::shown().empty());
    }

    void fireButtonFiresOneTransition()
    {
        build();
        QTest::mouseClick(panel().runButtons()[0], Qt::LeftButton);
        QCOMPARE(shownMarks(), (Marking{1, 7, 5, 6, 3}));
        QCOMPARE(shownCounts(), (QStringList{"1", "0", "0", "0"}));
        // Transition 1 has just put 3 tokens into place 5, which opens transition 4. A single
        // firing refreshes every row against the new marking, whereas a sweep leaves the rows as
        // it found them.
        QCOMPARE(enabledRows(), (std::vector<bool>{true, true, true, true}));
    }

    void greyedButtonCannotBeClicked()
    {
        build();
        QTest::mouseClick(panel().runButtons()[3], Qt::LeftButton);
        QCOMPARE(shownCounts(), (QStringList{"0", "0", "0", "0"}));
        QCOMPARE(shownMarks(), (Marking{2, 5, 5, 6, 0}));
    }

    void staleButtonAfterASweepDoesNotFire()
    {
        build();
        action("mNetCycle")->trigger(); // 1, 6, 7, 10, 0: transition 4 is closed now
        // The sweep reached transition 4 while place 5 held the 3 tokens from transition 1, and
        // then consumed them. The row therefore still looks open although the marking no longer
        // allows a firing.
        QVERIFY(panel().runButtons()[3]->isEnabled());
        QTest::mouseClick(panel().runButtons()[3], Qt::LeftButton);
        QCOMPARE(shownCounts(), (QStringList{"1", "1", "1", "1"}));
        QCOMPARE(shownMarks(), (Marking{1, 6, 7, 10, 0}));
        // The refused click has one effect: it brings the row up to date, so the button is now
        // grey.
        QVERIFY(!panel().runButtons()[3]->isEnabled());
        for (const auto& pos : panel().net()->Poses)
            QVERIFY(pos.Tokens >= 0);
    }

    void templateNetFromAnEmptyEditor()
    {
        window->editor()->clear();
        platform::FileDialog::setNextAnswer(std::nullopt); // the open dialog is cancelled
        build();
        QVERIFY(panel().net());
        QVERIFY(panel().runButtons().empty());
        QCOMPARE(window->editor()->lines(), (QStringList{"Pos 0,", "", "Per 0,", "", "In {},", "",
                                                         "Out {},", "", "Marks {}"}));
        // This net has no transitions, so nothing can be open and the build itself already reports
        // it. The sweep and the run below each add one more box.
        QCOMPARE(boxesWithText(NoOpenText), 1);
        QVERIFY(netCommandsEnabled());
        // No place columns were written: the old headings stay.
        QCOMPARE(window->marksGrid()->colCount(), 5);
        action("mNetCycle")->trigger();
        QCOMPARE(boxesWithText(NoOpenText), 2);
        action("mNetStart")->trigger();
        QCOMPARE(boxesWithText(NoOpenText), 3);
    }

    void newAndOpenTearTheNetDown_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("New") << "FileNew";
        QTest::newRow("Open") << "FileOpen";
    }
    void newAndOpenTearTheNetDown()
    {
        QFETCH(QString, command);
        build();
        // Moves counts and marks away from their starting values, so that the teardown is checked
        // on a net that has been used.
        action("mNetCycle")->trigger();
        // Both answers are queued for both rows of the table. The old net goes away even when Open
        // ends in a cancelled dialog, because the teardown does not depend on a file being chosen.
        MessageBox::setNextAnswer(platform::BoxAnswer::No); // do not save
        platform::FileDialog::setNextAnswer(std::nullopt);  // Open: cancel the dialog
        window->findChild<QAction*>(command)->trigger();
        QVERIFY(!panel().net());
        QVERIFY(panel().runButtons().empty());
        QCOMPARE(visibleRowWidgets(), 0);
        QCOMPARE(shownMarks(), (Marking{0, 0, 0, 0, 0}));
        QCOMPARE(window->marksGrid()->cell(4, 0), QStringLiteral("P5"));
        QCOMPARE(window->marksGrid()->colCount(), 5);
        QVERIFY(!netCommandsEnabled());
    }

    void smallerNetShrinksTheMarksGrid()
    {
        build();
        setDescription(QStringLiteral("Pos 2, Per 1, In {1,0}, Out {0,1}, Marks {3,4}"));
        build();
        QCOMPARE(window->marksGrid()->colCount(), 2);
        QCOMPARE(shownMarks(), (Marking{3, 4}));
        QCOMPARE(window->marksGrid()->cell(1, 0), QStringLiteral("P2"));
        QCOMPARE(panel().runButtons().size(), std::size_t(1));
    }

    void refusedDescription()
    {
        build();
        // There is no Per section, and one mark is given for five places, so no net can be made
        // from this text.
        const QString text = QStringLiteral("Pos 5,\nIn {1}, Out {1}, Marks {1}\n");
        setDescription(text);
        build();
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        const auto& box = MessageBox::shown().front();
        QCOMPARE(box.text, QStringLiteral("Проверьте правильность описания сети"));
        QCOMPARE(box.caption, QStringLiteral("Ошибка создания структуры сети"));
        QCOMPARE(box.icon, platform::BoxIcon::Warning);
        // Unlike the box at the end of a run, which belongs to the main window, this one is shown
        // without an owner.
        QVERIFY(!box.hadOwner);
        QVERIFY(!panel().net()); // the previous net is gone all the same
        QVERIFY(!netCommandsEnabled());
        QCOMPARE(window->editor()->toPlainText(), text);
    }

    void oversizedEditorTextIsRefused()
    {
        build();
        // One character over the limit of 512. The length is checked before the current net is
        // torn down, which is why the net survives here, while a description refused by the parser
        // loses it.
        setDescription(QString(513, QLatin1Char('x')));
        build();
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(MessageBox::shown().front().text,
                 QStringLiteral("Размер описания превышает допустимый размер - 512"));
        QCOMPARE(MessageBox::shown().front().caption, QStringLiteral("Ошибка"));
        QCOMPARE(MessageBox::shown().front().icon, platform::BoxIcon::Warning);
        QVERIFY(panel().net()); // the current net stays
        QCOMPARE(panel().runButtons().size(), std::size_t(4));
        QVERIFY(netCommandsEnabled());
    }

    void countBoundsRefuseHugeNets_data()
    {
        QTest::addColumn<QString>("text");
        // The expected number of rows, or -1 when the description has to be refused.
        QTest::addColumn<int>("rows");
        QTest::newRow("a billion transitions") << "Pos 0, Per 1000000000," << -1;
        // 65536 times 65536 is 2 to the power of 32, which wraps to 0 in 32-bit arithmetic, so a
        // bound checked on the wrapped product would let this net pass. In the row above the
        // product is 0 even without overflow, so the number of transitions needs a bound of its
        // own.
        QTest::newRow("T x P overflowing") << "Pos 65536, Per 65536," << -1;
        QTest::newRow("two billion places") << "Pos 2000000000," << -1;
        QTest::newRow("513 transitions") << "Pos 0, Per 513," << -1;
        QTest::newRow("512 transitions") << "Pos 0, Per 512," << 512;
    }
    void countBoundsRefuseHugeNets()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        setDescription(text);
        build();
        if (rows < 0) {
            QCOMPARE(MessageBox::shown().size(), std::size_t(1));
            QCOMPARE(MessageBox::shown().front().text, petri::NetPanel::refusalText());
            QVERIFY(!panel().net());
            return;
        }
        QCOMPARE(panel().runButtons().size(), std::size_t(rows));
        // With no places a transition has no input to wait for, so it is open. One sweep fires all
        // 512, and the last label shows that the sweep reached the end of the rows.
        action("mNetCycle")->trigger();
        QCOMPARE(panel().countLabels().back()->text(), QStringLiteral("1"));
    }

    void secondF9DuringARunDoesNothing()
    {
        setDescription(NeverEnding);
        build();
        action("mNetHold")->trigger();
        int reentered = 0;
        // Called from inside the first run, so the second start is a nested call on the same
        // stack. It has to return without sweeping and without taking the stop request meant for
        // the outer run.
        const auto again = later(40, [&] {
            action("mNetStart")->trigger();
            ++reentered;
        });
        const auto stop = later(120, [this] { panel().requestStop(); });
        action("mNetStart")->trigger();
        QCOMPARE(reentered, 1);
        QVERIFY(!panel().isRunning());
        QVERIFY(!panel().stopRequested()); // seen once, by the one run
    }

    void commandsThatEndARun_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("New") << "FileNew";
        QTest::newRow("Open") << "FileOpen";
        QTest::newRow("Create") << "mNetCreate";
        // The empty name stands for closing the window, which has no action to look up.
        QTest::newRow("close window") << "";
    }
    void commandsThatEndARun()
    {
        QFETCH(QString, command);
        setDescription(NeverEnding);
        build();
        action("mNetHold")->trigger();
        // The command executes while the run is still on the call stack. The run must notice, once
        // control comes back to it, that its net has been removed or replaced, and must not go on
        // with the old one.
        const auto give = later(60, [&] {
            MessageBox::setNextAnswer(platform::BoxAnswer::No);
            platform::FileDialog::setNextAnswer(std::nullopt);
            if (command.isEmpty())
                window->close();
            else
                window->findChild<QAction*>(command)->trigger();
        });
        // A run the command failed to end is ended here, and the test fails.
        bool outlived = false;
        const auto stop = later(3000, [&] {
            outlived = panel().isRunning();
            panel().requestStop();
        });
        action("mNetStart")->trigger();
        QVERIFY(!outlived);
        QVERIFY(!panel().isRunning());
        if (command == QLatin1String("mNetCreate")) {
            // A new net, untouched by the old run.
            QVERIFY(panel().net());
            // A zero count and a zero mark prove that the old run made no further sweep on the net
            // that took its place.
            QCOMPARE(shownCounts(), QStringList{"0"});
            QCOMPARE(shownMarks(), Marking{0});
        } else if (!command.isEmpty()) {
            QVERIFY(!panel().net());
            QVERIFY(!netCommandsEnabled());
        } else {
            QVERIFY(!window->isVisible());
        }
    }

    void graphWindowHoldsTheRun()
    {
        QDialog graphWindow(window.get());
        window->setGraphWindow(&graphWindow);
        setDescription(NeverEnding);
        build();
        action("mNetHold")->trigger();
        std::int32_t atOpen = -1;
        // Different from the starting value of atOpen, so the later comparison fails if the dialog
        // callbacks did not execute.
        std::int32_t atClose = -2;
        testing_support::Pending watch;
        const auto show = later(40, [&] {
            // The watcher is set before the action is triggered, because opening the modal dialog
            // blocks this callback until the dialog is closed.
            watch = testing_support::whenModal([&](QWidget* modal) {
                atOpen = panel().net()->RunCounts[0];
                // The dialog is the timer's context object, so the callback is dropped if the
                // dialog is destroyed first. The modal pointer is captured by value because the
                // parameter is gone when the timer fires.
                QTimer::singleShot(100, modal, [&, modal] {
                    atClose = panel().net()->RunCounts[0];
                    modal->close();
                });
            });
            action("mNetGraph")->trigger();
        });
        // Late enough for the dialog to have come and gone: it opens at about 40 ms and closes at
        // about 140 ms, which leaves the run some 100 ms to show that it continues.
        const auto stop = later(250, [this] { panel().requestStop(); });
        action("mNetStart")->trigger();
        QVERIFY(atOpen > 0);
        QCOMPARE(atClose, atOpen);
        QVERIFY(panel().net()->RunCounts[0] > atClose); // it went on afterwards
        // The dialog is a local that dies with this function, while the main window lives until
        // cleanup, so its pointer has to be taken back first.
        window->setGraphWindow(nullptr);
    }

    void marksAndCountsChangeOnScreenDuringARun()
    {
        setDescription(NeverEnding);
        build();
        action("mNetHold")->trigger();
        // What the window shows, read from the event loop while the run goes on.
        QStringList seenCounts;
        QStringList seenMarks;
        QTimer watch;
        watch.setInterval(1);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!panel().isRunning())
                return;
            // Reads the label, not the model, so a run that counted without repainting its numbers
            // would leave the list short. The mark is recorded in the same tick so that the pairs
            // belong together.
            const QString count = shownCounts().value(0);
            if (seenCounts.isEmpty() || seenCounts.back() != count) {
                seenCounts << count;
                seenMarks << window->marksGrid()->cell(0, 1);
            }
            // Four different counts give three increases to compare. The first pair serves as the
            // starting point.
            if (seenCounts.size() >= 4)
                panel().requestStop();
        });
        watch.start();
        bool outlived = false;
        // Ends a run whose display stands still, which would otherwise keep this test from
        // finishing.
        const auto stop = later(5000, [&] {
            outlived = panel().isRunning();
            panel().requestStop();
        });
        action("mNetStart")->trigger();
        watch.stop();
        QVERIFY2(!outlived, qPrintable(seenCounts.join(',')));
        QCOMPARE(seenCounts.size(), 4);
        for (int k = 1; k < seenCounts.size(); ++k) {
            QVERIFY2(seenCounts[k].toInt() > seenCounts[k - 1].toInt(),
                     qPrintable(seenCounts.join(',')));
            // The one place gains a token per firing: marks and counts move together.
            QCOMPARE(seenMarks[k], seenCounts[k]);
        }
    }

    void holdTickedOrUntickedDuringARunAppliesFromTheNextSweep()
    {
        setDescription(NeverEnding);
        build();
        action("mNetHold")->trigger(); // unticked: sweeps without a pause
        QVERIFY(!action("mNetHold")->isChecked());
        // Phase 0 ticks "Задержка" once the run is under way; from then on the
        // count moves one firing per paused sweep, and the pause lets the
        // callbacks see each step. Phase 2 unticks it; the next callbacks see
        // the run racing again.
        int phase = 0;
        std::int32_t last = 0;
        std::vector<std::int32_t> heldSteps;
        std::int32_t afterUntick = 0;
        QTimer watch;
        // A zero interval makes the timer fire whenever the event loop has nothing else to do, so
        // the callback gets a look at each pause and at each break between slices of sweeps.
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!panel().isRunning())
                return;
            const std::int32_t count = panel().net()->RunCounts[0];
            switch (phase) {
            case 0:
                if (count > 0) {
                    action("mNetHold")->trigger();
                    last = count;
                    phase = 1;
                }
                break;
            case 1:
                if (count == last)
                    break; // still in the same pause
                // If the tick came at a count of 500, the paused sweeps are seen at 501, 502 and
                // 503 and are stored as 1, 1, 1. A larger step would mean that sweeps had passed
                // without a pause.
                heldSteps.push_back(count - last);
                last = count;
                if (heldSteps.size() == 3) {
                    action("mNetHold")->trigger();
                    phase = 2;
                }
                break;
            case 2:
                if (count == last)
                    break; // the pause under way when it was unticked
                // The sweep that saw the tick gone runs without a pause and the
                // run lets messages through only after a slice of sweeps.
                afterUntick = count - last;
                phase = 3;
                panel().requestStop();
                break;
            default:
                break;
            }
        });
        watch.start();
        bool outlived = false;
        const auto stop = later(10000, [&] {
            outlived = panel().isRunning();
            panel().requestStop();
        });
        action("mNetStart")->trigger();
        watch.stop();
        QVERIFY(!outlived);
        QCOMPARE(phase, 3);
        QCOMPARE(heldSteps, (std::vector<std::int32_t>{1, 1, 1}));
        QVERIFY2(afterUntick > 1, qPrintable(QString::number(afterUntick)));
    }

    void fireButtonsWorkDuringARun()
    {
        // Both input rows are zero, so both transitions stay open and a sweep fires each of them
        // once. After n sweeps the counts are equal, and the single click makes them n and n + 1.
        setDescription(QStringLiteral("Pos 2, Per 2, In {0,0, 0,0}, Out {1,0, 0,1}, Marks {0,0}"));
        build();
        action("mNetHold")->trigger();
        const auto click = later(50, [this] { panel().runButtons()[1]->click(); });
        const auto stop = later(120, [this] { panel().requestStop(); });
        action("mNetStart")->trigger();
        const std::int32_t first = panel().net()->RunCounts[0];
        const std::int32_t second = panel().net()->RunCounts[1];
        QCOMPARE(second, first + 1); // the click fired transition 2 once more, between sweeps
        // The labels must agree with the model at the end, including the firing that came from the
        // click and not from a sweep.
        QCOMPARE(shownCounts(), (QStringList{QString::number(first), QString::number(second)}));
    }
};

KORVALA_QTEST_MAIN(NetPanelTest)
#include "tst_net_panel.moc"
