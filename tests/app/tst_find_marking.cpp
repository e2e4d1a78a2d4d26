// "Найти разметку" in the report window of "Свойства сети…" on the real main
// window: the answer is the core's own text for the same net and start, a
// condition that does not read is refused with the cursor on the fault and
// the text kept, a marking found goes into the net, and an answer for a net
// made again is no longer offered to it.

#include "app/TFormP.h"
#include "petri/AnalysisWindow.h"
#include "petri/FindMarkingTab.h"
#include "petri/NetPanel.h"
#include "petri/core/query/Answers.h"
#include "platform/Memo.h"
#include "platform/StringGrid.h"
#include "support/MainWindow.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using testing_support::shownMarks;

class FindMarking : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    petri::NetPanel& panel() { return window->netPanel(); }

    // "Свойства сети…" with its report done, and its tab "Найти разметку".
    petri::FindMarkingTab* openFind()
    {
        action("mNetCreate")->trigger();
        action("mAnalysisProperties")->trigger();
        auto* w = window->findChild<petri::AnalysisWindow*>("AnalysisProperties");
        if (!w)
            return nullptr;
        if (w->isWorking()) {
            QSignalSpy done(w, &petri::AnalysisWindow::finished);
            if (!done.wait(20000))
                return nullptr;
        }
        petri::FindMarkingTab* tab = w->findTab();
        if (tab)
            w->tabs()->setCurrentWidget(tab);
        return tab;
    }
    static bool search(petri::FindMarkingTab* tab, const QString& condition)
    {
        tab->setCondition(condition);
        QSignalSpy done(tab, &petri::FindMarkingTab::finished);
        tab->findChild<QPushButton*>("FindMarking")->click();
        return done.wait(20000);
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        window = testing_support::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { testing_support::closeMainWindow(window); }

    // The sample: the answer the core gives, and its marking put into the net.
    void aMarkingFoundGoesIntoTheNet()
    {
        petri::FindMarkingTab* tab = openFind();
        QVERIFY(tab != nullptr);
        const QString condition = QStringLiteral("P1 + P3 >= 2 and not fireable(4)");
        QVERIFY(search(tab, condition));

        const petri::AnalysisNet net = petri::AnalysisNet::fromModel(*panel().net());
        const auto parsed =
            petri::query::parseCondition(condition.toStdString(), petri::query::namesOf(net));
        QVERIFY(parsed.ok());
        petri::query::Question question;
        question.condition = parsed.condition;
        const petri::query::QueryReport expected =
            petri::query::answerQuestions(net, panel().initialMarks(), {question}, {});
        QCOMPARE(tab->answerText(), QString::fromStdString(petri::query::formatQueryText(
                                        expected, {condition.toStdString()})));
        QVERIFY(tab->answerText().contains(QStringLiteral("Да: выполняется в ")));
        QCOMPARE(tab->statusText(), QStringLiteral("Разметка найдена."));

        auto* goTo = tab->findChild<QPushButton*>("GoToFoundMarking");
        QVERIFY(goTo->isEnabled());
        goTo->click();
        QCOMPARE(shownMarks(*window), expected.answers[0].witness->marking);
    }

    void noSuchMarkingIsProvedByTheWholeGraph()
    {
        petri::FindMarkingTab* tab = openFind();
        QVERIFY(tab != nullptr);
        QVERIFY(search(tab, QStringLiteral("P5 > 1000 or deadlock and P4 != 54")));
        QVERIFY2(tab->answerText().contains(
                     QStringLiteral("Нет: не выполняется ни в одной из 522 достижимых разметок.")),
                 qPrintable(tab->answerText()));
        QCOMPARE(tab->statusText(), QStringLiteral("Такой разметки нет."));
        QVERIFY(!tab->findChild<QPushButton*>("GoToFoundMarking")->isEnabled());
    }

    void aConditionThatDoesNotReadKeepsItsText()
    {
        petri::FindMarkingTab* tab = openFind();
        QVERIFY(tab != nullptr);
        QVERIFY(search(tab, QStringLiteral("deadlock")));
        auto* line = tab->findChild<QLineEdit*>("FindCondition");
        const QString text = QStringLiteral("P1 + Q7 >= 1");
        line->setText(text);
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY(!tab->isWorking());
        QCOMPARE(tab->statusText(), QStringLiteral("Нет позиции «Q7» (символ 6)."));
        QCOMPARE(line->text(), text);
        QCOMPARE(line->cursorPosition(), 5);
        // The answer to the condition before is gone with it.
        QVERIFY(tab->answerText().isEmpty());
        QVERIFY(!tab->findChild<QPushButton*>("GoToFoundMarking")->isEnabled());
    }

    void anAnswerForANetMadeAgainStaysWithIt()
    {
        petri::FindMarkingTab* tab = openFind();
        QVERIFY(tab != nullptr);
        QVERIFY(search(tab, QStringLiteral("deadlock")));
        auto* goTo = tab->findChild<QPushButton*>("GoToFoundMarking");
        QVERIFY(goTo->isEnabled());
        const std::vector<std::int32_t> before = shownMarks(*window);
        action("mNetCreate")->trigger();
        QVERIFY(!goTo->isEnabled());
        QVERIFY(tab->statusText().contains(QStringLiteral("относится к прежней сети")));
        goTo->click();
        QCOMPARE(shownMarks(*window), before);
    }
};

KORVALA_QTEST_MAIN(FindMarking)
#include "tst_find_marking.moc"
