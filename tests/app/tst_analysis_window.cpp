// The analysis commands on the real main window: the menu follows the net,
// the report window shows exactly the core's text, works off the window's
// thread on a copy, can be cancelled, saves its text and puts a deadlock
// into the net for the token game to go on from. It says at once when its
// report no longer fits the net, shortens huge firing sequences (saving
// keeps them whole), answers Escape, is a window to screen readers with its
// parts named, and gives a deadlock list room only when there is one.

#include "app/TFormP.h"
#include "petri/AnalysisWindow.h"
#include "petri/NetPanel.h"
#include "petri/core/ReportKind.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/Batch.h"
#include "support/Files.h"
#include "support/MainWindow.h"
#include "support/QtTestMain.h"
#include "support/ReportText.h"
#include "support/WindowTest.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testing_support::shownMarks;

using platform::MessageBox;

namespace {

// Puts a token in either place without end: the analysis runs until it is
// cancelled (or reaches its limit of ten million markings).
const QByteArray unbounded("Pos 2,Per 2,In{0,0,0,0},Out{1,0,0,1},Marks{0,0}");

// The text as two runs share it.
QString withoutStorage(const QString& text)
{
    return QString::fromStdString(testing_support::withoutStorage(text.toStdString()));
}

// One token drains in n steps: one deadlock after n firings.
QByteArray drain(int n)
{
    return "Pos 1,Per 1,In{1},Out{0},Marks{" + QByteArray::number(n) + "}";
}

// One token goes to one of k places: k deadlocks.
QByteArray fan(int k)
{
    QStringList in, out, marks{QStringLiteral("1")};
    for (int t = 0; t < k; ++t)
        for (int p = 0; p <= k; ++p) {
            in << QString::number(p == 0 ? 1 : 0);
            out << QString::number(p == t + 1 ? 1 : 0);
        }
    for (int p = 0; p < k; ++p)
        marks << QStringLiteral("0");
    return QStringLiteral("Pos %1,Per %2,In{%3},Out{%4},Marks{%5}")
        .arg(k + 1)
        .arg(k)
        .arg(in.join(','), out.join(','), marks.join(','))
        .toLatin1();
}

} // namespace

class AnalysisWindowTest : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    petri::NetPanel& panel() { return window->netPanel(); }
    petri::AnalysisWindow* report(const char* name)
    {
        return window->findChild<petri::AnalysisWindow*>(QString::fromLatin1(name));
    }
    void build(const QByteArray& text = {})
    {
        if (!text.isEmpty())
            window->editor()->setTextBytes(text);
        action("mNetCreate")->trigger();
    }
    // Opens the report window by its menu item and waits for its report.
    petri::AnalysisWindow* openAndWait(const char* item, const char* name)
    {
        action(item)->trigger();
        petri::AnalysisWindow* w = report(name);
        if (!w)
            return nullptr;
        if (w->isWorking()) {
            QSignalSpy done(w, &petri::AnalysisWindow::finished);
            if (!done.wait(20000))
                return nullptr;
        }
        return w;
    }
    static QString status(petri::AnalysisWindow* w)
    {
        return w->findChild<QLabel*>("AnalysisStatus")->text();
    }
    // Opens "Свойства сети…" on the unbounded net, still working.
    petri::AnalysisWindow* openWorking()
    {
        build(unbounded);
        action("mAnalysisProperties")->trigger();
        petri::AnalysisWindow* w = report("AnalysisProperties");
        return w && w->isWorking() ? w : nullptr;
    }
    static petri::NetReport expectedReport(const petri::DmManager& net,
                                           const std::vector<std::int32_t>& start, bool initial,
                                           bool properties)
    {
        const petri::AnalysisOptions options = petri::reportOptions(
            properties ? petri::ReportKind::Properties : petri::ReportKind::Invariants);
        return petri::analyseNet(petri::AnalysisNet::fromModel(net), start, initial, options);
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        window = testing_support::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { testing_support::closeMainWindow(window); }

    void menuItemsFollowTheNet()
    {
        QVERIFY(action("mAnalysisProperties"));
        QVERIFY(action("mAnalysisInvariants"));
        QVERIFY(!action("mAnalysisProperties")->isEnabled());
        QVERIFY(!action("mAnalysisInvariants")->isEnabled());
        build();
        QVERIFY(action("mAnalysisProperties")->isEnabled());
        QVERIFY(action("mAnalysisInvariants")->isEnabled());
        build("Pos 1,Per 1,In{1},Out{0},Marks{"); // refused: the net is gone
        QVERIFY(!panel().net());
        QVERIFY(!action("mAnalysisProperties")->isEnabled());
    }

    void windowShowsTheCoreText_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("properties");
        QTest::newRow("properties")
            << QByteArray("mAnalysisProperties") << QByteArray("AnalysisProperties") << true;
        QTest::newRow("invariants")
            << QByteArray("mAnalysisInvariants") << QByteArray("AnalysisInvariants") << false;
    }
    void windowShowsTheCoreText()
    {
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, name);
        QFETCH(bool, properties);
        build();
        petri::AnalysisWindow* w = openAndWait(item.constData(), name.constData());
        QVERIFY(w);
        QVERIFY(w->isVisible());
        const petri::NetReport expected =
            expectedReport(*panel().net(), panel().initialMarks(), true, properties);
        QCOMPARE(withoutStorage(w->reportText()),
                 withoutStorage(QString::fromStdString(petri::formatReportText(expected))));
        QCOMPARE(w->reportText().contains(QStringLiteral("Хранение:")), properties);
        QVERIFY(w->findChild<QPlainTextEdit*>("ReportText")->isReadOnly());
        QVERIFY(w->reportText().contains(QStringLiteral("P-инварианты")));
        QCOMPARE(w->reportText().contains(QStringLiteral("Граф достижимости")), properties);
    }

    // korvala-batch analyse prints, byte for byte, what the window shows for
    // the same file opened and built, for each example and both reports, but
    // for the memory each process took.
    void batchAnalysePrintsWhatTheWindowShows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("properties");
        for (const char* name : {"mutex.dbr", "producer.dbr", "inhibitor.dbr"}) {
            const QString file = QStringLiteral(KORVALA_EXAMPLES_DIR "/") + QLatin1String(name);
            QTest::addRow("%s properties", name) << file << true;
            QTest::addRow("%s invariants", name) << file << false;
        }
    }
    void batchAnalysePrintsWhatTheWindowShows()
    {
        QFETCH(QString, file);
        QFETCH(bool, properties);
        MessageBox::setNextAnswer(platform::BoxAnswer::No); // the offer to save the sample
        platform::FileDialog::setNextAnswer(file);
        action("FileOpen")->trigger();
        build();
        QVERIFY(panel().net());
        petri::AnalysisWindow* w = properties
                                       ? openAndWait("mAnalysisProperties", "AnalysisProperties")
                                       : openAndWait("mAnalysisInvariants", "AnalysisInvariants");
        QVERIFY(w);

        QStringList args{QStringLiteral("analyse"), file};
        if (!properties)
            args << QStringLiteral("--invariants");
        QCOMPARE(withoutStorage(QString::fromUtf8(
                     testing_support::runBatch(QStringLiteral(KORVALA_BATCH), args))),
                 withoutStorage(w->reportText()));
    }

    // Fired once by hand, the net's current marking is 1, 7, 5, 6, 3.
    void currentMarkingAsStart()
    {
        build();
        panel().runButtons()[0]->click();
        action("mAnalysisProperties")->trigger();
        petri::AnalysisWindow* w = report("AnalysisProperties");
        QVERIFY(w);
        QSignalSpy done(w, &petri::AnalysisWindow::finished);
        w->setStartIsCurrent(true);
        w->start();
        QVERIFY(done.wait(20000));
        QVERIFY(w->report());
        QCOMPARE(w->report()->start, (std::vector<std::int32_t>{1, 7, 5, 6, 3}));
        QVERIFY(!w->report()->startIsInitial);
        QVERIFY(w->reportText().contains(
            QStringLiteral("Начальная разметка (текущая разметка сети): (1, 7, 5, 6, 3)")));
    }

    void goToADeadlockKeepsTheCounts()
    {
        build();
        panel().runButtons()[0]->click();
        petri::AnalysisWindow* w = openAndWait("mAnalysisProperties", "AnalysisProperties");
        QVERIFY(w && w->report());
        auto* list = w->findChild<QListWidget*>("Deadlocks");
        const auto& deadlocks = w->report()->reachability.deadlockExamples;
        QCOMPARE(std::size_t(list->count()), deadlocks.size());
        QVERIFY(list->count() >= 1);
        list->setCurrentRow(list->count() - 1);
        auto* goTo = w->findChild<QPushButton*>("GoToMarking");
        QVERIFY(goTo->isEnabled());
        MessageBox::clearShown();
        goTo->click();
        QCOMPARE(shownMarks(*window), deadlocks.back().marking);
        QCOMPARE(panel().countLabels()[0]->text(), QStringLiteral("1"));
        for (QPushButton* button : panel().runButtons())
            QVERIFY(!button->isEnabled());
        QCOMPARE(MessageBox::shown().size(), std::size_t(1)); // "Открытых переходов больше нет."

        build(); // another net: the listed markings no longer apply
        QVERIFY(!goTo->isEnabled());
    }

    // Unbounded: the exploration would run to its limit; cancelling ends it
    // and the report says what is known. Rebuilding the net meanwhile is safe.
    void cancelAndRebuildWhileWorking()
    {
        build("Pos 2,Per 2,In{0,0,0,0},Out{1,0,0,1},Marks{0,0}");
        action("mAnalysisProperties")->trigger();
        petri::AnalysisWindow* w = report("AnalysisProperties");
        QVERIFY(w && w->isWorking());
        QSignalSpy done(w, &petri::AnalysisWindow::finished);
        build();
        panel().runButtons()[0]->click();
        w->findChild<QPushButton*>("CancelAnalysis")->click();
        QVERIFY(done.wait(20000));
        QVERIFY(!w->isWorking());
        QVERIFY(w->report());
        QCOMPARE(w->report()->reachability.stop, petri::StopReason::Cancelled);
        QVERIFY(w->reportText().contains(QStringLiteral("Построение прервано.")));
        QVERIFY(!w->findChild<QPushButton*>("GoToMarking")->isEnabled());

        // Closing the window ends a run as well.
        build("Pos 2,Per 2,In{0,0,0,0},Out{1,0,0,1},Marks{0,0}");
        w->start();
        QVERIFY(w->isWorking());
        w->close();
        QVERIFY(done.wait(20000));
        QCOMPARE(w->report()->reachability.stop, petri::StopReason::Cancelled);
    }

    // Escape, wherever the focus is in the window: first it cancels the
    // run, then it closes the window.
    void escapeCancelsThenCloses_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("report text") << QStringLiteral("ReportText");
        QTest::newRow("start choice") << QStringLiteral("StartChoice");
        QTest::newRow("deadlock list") << QStringLiteral("Deadlocks");
    }
    void escapeCancelsThenCloses()
    {
        QFETCH(QString, focus);
        petri::AnalysisWindow* w = openWorking();
        QVERIFY(w);
        QSignalSpy done(w, &petri::AnalysisWindow::finished);
        auto* target = w->findChild<QWidget*>(focus);
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(done.wait(20000));
        QVERIFY(w->isVisible());
        QVERIFY(w->report() && w->report()->cancelled());
        QCOMPARE(status(w), QStringLiteral("Расчёт прерван: ниже то, что успели узнать."));
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    // A new net while the report is shown, or still being made: the window
    // says so at once, and a run still going is cancelled, not "Готово.".
    void staleReportIsMarkedAtOnce_data()
    {
        QTest::addColumn<bool>("working");
        QTest::addColumn<QString>("atOnce");
        QTest::addColumn<QString>("atEnd");
        QTest::newRow("while working")
            << true << QStringLiteral("Сеть создана заново: расчёт для прежней сети прерывается.")
            << QStringLiteral(
                   "Расчёт прерван, сеть создана заново: отчёт относится к прежней сети.");
        QTest::newRow("report shown")
            << false << QStringLiteral("Сеть создана заново: отчёт относится к прежней сети.")
            << QString();
    }
    void staleReportIsMarkedAtOnce()
    {
        QFETCH(bool, working);
        QFETCH(QString, atOnce);
        QFETCH(QString, atEnd);
        petri::AnalysisWindow* w =
            working ? openWorking()
                    : (build(), openAndWait("mAnalysisProperties", "AnalysisProperties"));
        QVERIFY(w);
        QSignalSpy done(w, &petri::AnalysisWindow::finished);
        build();
        QCOMPARE(status(w), atOnce);
        if (working) {
            QVERIFY(done.wait(20000));
            QCOMPARE(status(w), atEnd);
            QVERIFY(w->report()->cancelled());
        }
        QVERIFY(!w->findChild<QPushButton*>("GoToMarking")->isEnabled());
    }

    // A drain of 100 000 steps: the window shows the sequence's ends and how
    // many firings lie between; the saved report has every one of them.
    void longSequenceIsShortenedInTheWindowOnly()
    {
        build(drain(100000));
        petri::AnalysisWindow* w = openAndWait("mAnalysisProperties", "AnalysisProperties");
        QVERIFY(w && w->report());
        const QString line = QStringLiteral(
            "    1) (0) — после срабатываний переходов 1, 1, 1, 1, 1, … 99 990 срабатываний …, "
            "1, 1, 1, 1, 1 (кратчайшая последовательность, 100000 срабатываний)\n");
        QVERIFY2(w->reportText().contains(line), qPrintable(w->reportText()));
        QVERIFY(w->reportText().size() < 3000);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("отчёт.txt"));
        platform::FileDialog::setNextAnswer(path);
        w->findChild<QPushButton*>("SaveReport")->click();
        const QString saved = QString::fromUtf8(testing_support::readAll(path));
        const QString head = QStringLiteral("после срабатываний переходов ");
        const qsizetype from = saved.indexOf(head) + head.size();
        const qsizetype to = saved.indexOf(QStringLiteral(" (кратчайшая"), from);
        QVERIFY(from >= head.size() && to > from);
        const QStringList firings = saved.mid(from, to - from).split(QStringLiteral(", "));
        QCOMPARE(firings.size(), 100000);
        QCOMPARE(firings.count(QStringLiteral("1")), 100000);
    }

    // Screen readers meet a window, not a "filler", and every part by a name
    // of its own or by its label. (Qt on Linux names a combo box by what it
    // holds, as AT-SPI expects, and tells its label by a relation.)
    void accessibleRoleAndNames_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name"); // null: not asked
        QTest::addColumn<QString>("label");
        QTest::newRow("window") << QStringLiteral("AnalysisProperties") << int(QAccessible::Window)
                                << QStringLiteral("Свойства сети") << QString();
        QTest::newRow("report") << QStringLiteral("ReportText") << int(QAccessible::EditableText)
                                << QStringLiteral("Отчёт") << QString();
        QTest::newRow("deadlocks") << QStringLiteral("Deadlocks") << int(QAccessible::List)
                                   << QStringLiteral("Тупики") << QString();
        QTest::newRow("progress") << QStringLiteral("AnalysisProgress")
                                  << int(QAccessible::ProgressBar) << QStringLiteral("Ход расчёта")
                                  << QString();
        QTest::newRow("start choice") << QStringLiteral("StartChoice") << int(QAccessible::ComboBox)
                                      << QString() << QStringLiteral("Начальная разметка:");
    }
    void accessibleRoleAndNames()
    {
        QFETCH(QString, object);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, label);
        build();
        petri::AnalysisWindow* w = openAndWait("mAnalysisProperties", "AnalysisProperties");
        QVERIFY(w);
        QWidget* widget = w->objectName() == object ? w : w->findChild<QWidget*>(object);
        QVERIFY(widget);
        for (int start : {0, 1}) {
            w->setStartIsCurrent(start == 1);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(iface);
            QCOMPARE(int(iface->role()), role);
            if (!name.isNull())
                QCOMPARE(iface->text(QAccessible::Name), name);
            const auto labels = iface->relations(QAccessible::Label);
            QCOMPARE(labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name),
                     label);
        }
    }

    // The deadlock list is there only when there are deadlocks, as tall as
    // its rows up to five, and leaves the report the room.
    void deadlockListTakesOnlyItsRoom_data()
    {
        QTest::addColumn<QByteArray>("net");
        QTest::addColumn<int>("rows"); // shown without scrolling
        QTest::newRow("none") << QByteArray("Pos 1,Per 1,In{1},Out{1},Marks{1}") << 0;
        QTest::newRow("one") << drain(3) << 1;
        QTest::newRow("seven") << fan(7) << 5;
    }
    void deadlockListTakesOnlyItsRoom()
    {
        QFETCH(QByteArray, net);
        QFETCH(int, rows);
        build(net);
        petri::AnalysisWindow* w = openAndWait("mAnalysisProperties", "AnalysisProperties");
        QVERIFY(w && w->report());
        QCOMPARE(w->size(), QSize(780, 560));
        auto* list = w->findChild<QListWidget*>("Deadlocks");
        auto* text = w->findChild<QPlainTextEdit*>("ReportText");
        QCOMPARE(list->isVisible(), rows > 0);
        QCOMPARE(w->findChild<QPushButton*>("GoToMarking")->isVisible(), rows > 0);
        QCOMPARE(w->findChild<QLabel*>("GraphNote")->isVisible(), false);
        if (rows > 0) {
            const int row = list->sizeHintForRow(0);
            QVERIFY(list->height() >= rows * row);
            QVERIFY(list->height() < (rows + 1) * row);
            QVERIFY(list->height() < w->height() / 4);
        }
        QVERIFY(text->height() > w->height() / 2);
    }

    void saveWritesTheTextAsUtf8()
    {
        build();
        petri::AnalysisWindow* w = openAndWait("mAnalysisInvariants", "AnalysisInvariants");
        QVERIFY(w);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("отчёт.txt"));
        platform::FileDialog::setNextAnswer(path);
        w->findChild<QPushButton*>("SaveReport")->click();
        QCOMPARE(platform::FileDialog::pendingAnswers(), 0);
        QCOMPARE(testing_support::readAll(path), w->reportText().toUtf8());
    }
};

KORVALA_QTEST_MAIN(AnalysisWindowTest)
#include "tst_analysis_window.moc"
