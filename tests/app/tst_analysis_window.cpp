// The analysis commands on the real main window: the menu follows the net,
// the report window shows exactly the core's text, works off the window's
// thread on a copy, can be cancelled, saves its text and puts a deadlock
// into the net for the token game to go on from.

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
#include "support/WindowTest.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using platform::MessageBox;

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
    std::vector<std::int32_t> shownMarks()
    {
        std::vector<std::int32_t> marks;
        for (int p = 0; p < window->marksGrid()->colCount(); ++p)
            marks.push_back(window->marksGrid()->cell(p, 1).toInt());
        return marks;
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
        QCOMPARE(w->reportText(), QString::fromStdString(petri::formatReportText(expected)));
        QVERIFY(w->findChild<QPlainTextEdit*>("ReportText")->isReadOnly());
        QVERIFY(w->reportText().contains(QStringLiteral("P-инварианты")));
        QCOMPARE(w->reportText().contains(QStringLiteral("Граф достижимости")), properties);
    }

    // korvala-batch analyse prints, byte for byte, what the window shows for
    // the same file opened and built, for each example and both reports.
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
        QCOMPARE(QString::fromUtf8(testing_support::runBatch(QStringLiteral(KORVALA_BATCH), args)),
                 w->reportText());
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
        QCOMPARE(shownMarks(), deadlocks.back().marking);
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
