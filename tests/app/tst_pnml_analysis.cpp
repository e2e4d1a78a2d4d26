// «Анализ» → «Анализ файла PNML…» on the real main window: the report of a
// model read from its file opens beside the editor and leaves it and the net
// alone; places and transitions go by the file's names; «Перейти к этой
// разметке» is there only for a net a description can hold, and then brings
// the net into the editor with the marking chosen.

#include "app/PnmlCommands.h"
#include "app/TFormP.h"
#include "petri/AnalysisWindow.h"
#include "petri/FindMarkingTab.h"
#include "petri/NetPanel.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/Files.h"
#include "support/MainWindow.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testing_support::shownMarks;

using platform::BoxAnswer;
using platform::FileDialog;
using platform::MessageBox;
using testing_support::writeFile;

namespace {

// The objects are pasted into the page as raw XML, so the caller has to pass well-formed elements
// and keep their ids apart from "n" and "g", which the wrapper takes.
QByteArray pnml(const QByteArray& objects)
{
    return "<?xml version=\"1.0\"?>\n"
           "<pnml xmlns=\"http://www.pnml.org/version-2009/grammar/pnml\">\n"
           " <net id=\"n\" type=\"http://www.pnml.org/version-2009/grammar/ptnet\"><page "
           "id=\"g\">\n" +
           objects + "\n </page></net></pnml>\n";
}

// A token goes from «ready» to «done» and stays there: one deadlock.
const QByteArray oneStep =
    pnml("<place id=\"r\"><name><text>ready</text></name><initialMarking><text>1</text>"
         "</initialMarking></place><place id=\"d\"><name><text>done</text></name></place>"
         "<transition id=\"t\"><name><text>go</text></name></transition>"
         "<arc id=\"a1\" source=\"r\" target=\"t\"/><arc id=\"a2\" source=\"t\" target=\"d\"/>");

// A token walks along a chain of n places: from some 30 places on, more than a
// description's 512 bytes can hold.
QByteArray chain(int n)
{
    // Only c0 carries a token. The other places have no initialMarking element and so start empty.
    QByteArray objects = "<place id=\"c0\"><initialMarking><text>1</text></initialMarking></place>";
    for (int k = 1; k < n; ++k)
        objects += "<place id=\"c" + QByteArray::number(k) + "\"/>";
    // There is one transition fewer than places, and n = 1 gives no transition at all. For k = 0
    // the loop writes transition s0 with arc is0 from c0 and arc os0 to c1. The prefixes "i" and
    // "o" keep the two arc ids distinct from each other and from the transition's own id.
    for (int k = 0; k + 1 < n; ++k) {
        const QByteArray t = "s" + QByteArray::number(k);
        objects += "<transition id=\"" + t + "\"/><arc id=\"i" + t + "\" source=\"c" +
                   QByteArray::number(k) + "\" target=\"" + t + "\"/><arc id=\"o" + t +
                   "\" source=\"" + t + "\" target=\"c" + QByteArray::number(k + 1) + "\"/>";
    }
    return pnml(objects);
}

} // namespace

// Each test runs on its own main window and temporary directory. Dialogs and message boxes take
// their replies from static queues, so a test queues every reply before it triggers the action
// that will ask for it, and cleanup checks that no file dialog reply was left unused.
class PnmlAnalysis : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) const { return dir->filePath(name); }
    petri::NetPanel& panel() { return window->netPanel(); }
    QString editorText() const { return window->editor()->toPlainText(); }

    // Analyses the file and waits for its report.
    petri::AnalysisWindow* analyse(const QString& file)
    {
        // Queued before the trigger, because the file dialog opens while the action runs.
        FileDialog::setNextAnswer(file);
        action("mAnalysePnml")->trigger();
        // The window is looked up by object name among the main window's children. When none was
        // opened the result is null and goes back to the caller, which is why the tests check it
        // before use.
        auto* w = window->findChild<petri::AnalysisWindow*>("AnalysisFile");
        // The signal is awaited only while work is still going on. Waiting for one already emitted
        // would run through the full 20 seconds and return null for a report that is in fact
        // ready.
        if (w && w->isWorking()) {
            QSignalSpy done(w, &petri::AnalysisWindow::finished);
            if (!done.wait(20000))
                return nullptr;
        }
        return w;
    }

private slots:
    // Qt by default quits the application when its last window closes. The main window is closed
    // after every test, and the later tests still need a running application for their waits.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        MessageBox::clearShown();
        FileDialog::clearAnswers();
        dir = std::make_unique<QTemporaryDir>();
        window = testing_support::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        testing_support::closeMainWindow(window);
        dir.reset();
        // The count is taken before the queue is cleared and compared last: a failing QCOMPARE
        // returns at once and would skip the clearing, leaving old replies to the next test. A
        // count above zero means that a dialog the test expected did not open.
        const int pending = FileDialog::pendingAnswers();
        FileDialog::clearAnswers();
        MessageBox::clearShown();
        QCOMPARE(pending, 0);
    }

    void theReportLeavesTheEditorAlone()
    {
        QVERIFY(writeFile(path("step.pnml"), oneStep));
        action("mNetCreate")->trigger();
        const QString before = editorText();
        // The pointer is kept, not a copy, so the later comparison asks whether the panel still
        // holds the very same net object and not just an equal one.
        const petri::DmManager* net = panel().net();
        QVERIFY(net != nullptr);

        petri::AnalysisWindow* w = analyse(path("step.pnml"));
        QVERIFY(w != nullptr);
        QVERIFY(w->isFileWindow());
        QCOMPARE(w->windowTitle(), QStringLiteral("Свойства сети — step.pnml"));
        const QString text = w->reportText();
        QVERIFY2(text.contains(QStringLiteral("Начальная разметка (из файла): (ready = 1)")),
                 qPrintable(text));
        // Firing go takes the token from ready (1 to 0) and puts it on done (0 to 1). Empty places
        // are left out of a printed marking, so only done appears.
        QVERIFY2(text.contains(QStringLiteral("1) (done = 1) — после срабатываний переходов go ")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Границы позиций: ready ≤ 1, done ≤ 1")));
        // Only the file's marking to start from.
        auto* start = w->findChild<QComboBox*>("StartChoice");
        QCOMPARE(start->count(), 1);
        QVERIFY(!start->isEnabled());
        QCOMPARE(editorText(), before);
        QCOMPARE(panel().net(), net);
        QVERIFY(MessageBox::shown().empty());
    }

    void goingToAMarkingBringsTheNetIntoTheEditor()
    {
        QVERIFY(writeFile(path("step.pnml"), oneStep));
        petri::AnalysisWindow* w = analyse(path("step.pnml"));
        QVERIFY(w != nullptr);
        auto* deadlocks = w->findChild<QListWidget*>("Deadlocks");
        QCOMPARE(deadlocks->count(), 1);
        QCOMPARE(deadlocks->item(0)->text(), QStringLiteral("1) (done = 1)"));
        auto* goTo = w->findChild<QPushButton*>("GoToMarking");
        QVERIFY(goTo->isEnabled());
        // Going to a marking replaces the editor's text, so the window first offers to save it.
        // The reply must be waiting before the click.
        MessageBox::setNextAnswer(BoxAnswer::No); // "Сохранить текущий файл?"
        goTo->click();
        QVERIFY2(editorText().startsWith(QStringLiteral("Импорт из PNML: step.pnml")),
                 qPrintable(editorText()));
        QVERIFY(panel().net() != nullptr);
        QCOMPARE(panel().net()->PosCount, 2);
        // Marks stand in the file's order of places, ready and then done. The file itself starts
        // at {1, 0}, so {0, 1} shows that the chosen marking was set and not the initial one.
        QCOMPARE(shownMarks(*window), (std::vector<std::int32_t>{0, 1}));
    }

    // "Найти разметку" reads the file's names and brings its marking into the editor too.
    void aMarkingFoundInTheFileGoesThere()
    {
        QVERIFY(writeFile(path("step.pnml"), oneStep));
        petri::AnalysisWindow* w = analyse(path("step.pnml"));
        QVERIFY(w != nullptr);
        petri::FindMarkingTab* find = w->findTab();
        QVERIFY(find != nullptr);
        // Both names come from the file. The initial marking fails the condition, since done is 0
        // and go can fire; after one firing ready is empty and the condition holds, hence the
        // sequence of length 1 in the answer.
        find->setCondition(QStringLiteral("done = 1 and not fireable(go)"));
        // The spy is attached before the search starts, so a search that ends quickly cannot
        // finish unseen.
        QSignalSpy done(find, &petri::FindMarkingTab::finished);
        find->find();
        QVERIFY(done.wait(20000));
        QVERIFY2(find->answerText().contains(
                     QStringLiteral("Да: выполняется в разметке (done = 1) после срабатываний "
                                    "переходов go (кратчайшая последовательность, 1 "
                                    "срабатывание).")),
                 qPrintable(find->answerText()));
        auto* goTo = find->findChild<QPushButton*>("GoToFoundMarking");
        QVERIFY(goTo->isEnabled());
        MessageBox::setNextAnswer(BoxAnswer::No);
        goTo->click();
        QVERIFY(editorText().startsWith(QStringLiteral("Импорт из PNML: step.pnml")));
        QCOMPARE(shownMarks(*window), (std::vector<std::int32_t>{0, 1}));
    }

    void aNetTooLargeForADescriptionCannotGoThere()
    {
        // 150 places are well past what a description holds. The single token can stand on any one
        // of them, so there are also exactly 150 reachable markings, few enough to explore in
        // full.
        QVERIFY(writeFile(path("chain.pnml"), chain(150)));
        petri::AnalysisWindow* w = analyse(path("chain.pnml"));
        QVERIFY(w != nullptr);
        const QString text = w->reportText();
        QVERIFY2(text.contains(QStringLiteral("Сеть: 150 позиций, 149 переходов")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Достижимых разметок: 150")));
        // The only deadlock has the token on the last place, c149, after all 149 firings. The
        // check covers just the beginning of that sequence.
        QVERIFY(text.contains(QStringLiteral("(c149 = 1) — после срабатываний переходов s0, s1")));
        auto* goTo = w->findChild<QPushButton*>("GoToMarking");
        QVERIFY(!goTo->isEnabled());
        QVERIFY(goTo->toolTip().contains(QStringLiteral("Описание не вмещает эту сеть")));
        // No search has been run here, so only the tooltip of this button is checked: it must
        // already give the size of the net as the reason.
        auto* goToFound = w->findTab()->findChild<QPushButton*>("GoToFoundMarking");
        QVERIFY(goToFound->toolTip().contains(QStringLiteral("Описание не вмещает эту сеть")));
    }

    void aFileThatIsNoModelSaysWhy()
    {
        QVERIFY(writeFile(path("read.pnml"),
                          pnml("<place id=\"p\"/><transition id=\"t\"/><arc id=\"a\" "
                               "source=\"p\" target=\"t\"><type value=\"read\"/></arc>")));
        // The action is triggered directly and not through analyse(), since the refusal is
        // expected to come as a message box with no analysis window to wait for.
        FileDialog::setNextAnswer(path("read.pnml"));
        action("mAnalysePnml")->trigger();
        // The size is checked first because a failing QCOMPARE leaves the test, so element 0 is
        // not read from an empty list.
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(MessageBox::shown()[0].caption, QString::fromUtf8(app::PnmlAnalyseCaption));
        QVERIFY(MessageBox::shown()[0].text.contains(QStringLiteral("проверочная")));
        QVERIFY(window->findChild<petri::AnalysisWindow*>("AnalysisFile") == nullptr);
        // A cancelled dialog does nothing at all.
        MessageBox::clearShown();
        // An empty optional stands for a cancelled dialog. It still takes a place in the queue, so
        // cleanup would notice if the dialog had not been opened.
        FileDialog::setNextAnswer(std::nullopt);
        action("mAnalysePnml")->trigger();
        QVERIFY(MessageBox::shown().empty());
    }
};

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included after
// it, at the end.
KORVALA_QTEST_MAIN(PnmlAnalysis)
#include "tst_pnml_analysis.moc"
