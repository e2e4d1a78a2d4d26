// The tab "Структура" of "Свойства сети…": its tables hold Pre, Post, C and
// the inhibitor thresholds apart, and copy a selection as tab-separated
// text; its text is what korvala-batch analyse --structure prints after the
// report; a marking typed in is checked against the state equation, and
// "Перейти к этой разметке" is offered only when the equation does not rule
// it out. The tab is reached by Ctrl+Tab, and screen readers hear its parts
// by name.

#include "app/TFormP.h"
#include "petri/AnalysisWindow.h"
#include "petri/NetPanel.h"
#include "petri/StructureTab.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/Batch.h"
#include "support/ContextMenu.h"
#include "support/MainWindow.h"
#include "support/QtTestMain.h"
#include "support/ReportText.h"
#include "support/WindowTest.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using testing_support::shownMarks;

using petri::MatrixModel;
using platform::MessageBox;
using Marking = std::vector<std::int32_t>;

namespace {

// Transition 1 takes 1 from P1, is held back by 2 tokens in P2 and puts 1
// into P2; transition 2 takes 3 from P2 and puts 2 into P1.
const QByteArray weighted("Pos 2,Per 2,In{1,-2, 0,3},Out{0,1, 2,0},Marks{1,0}");

// Two processes share P3; P1 + P2 = 1 and P4 + P5 = 1 always.
const QByteArray mutex("Pos 5,Per 4,In{1,0,1,0,0, 0,1,0,0,0, 0,0,1,1,0, 0,0,0,0,1},"
                       "Out{0,1,0,0,0, 1,0,1,0,0, 0,0,0,0,1, 0,0,1,1,0},Marks{1,0,1,1,0}");

// Two tokens at a time move from P1 to P2: from (4, 0), (3, 1) needs half a
// firing.
const QByteArray pairs("Pos 2,Per 1,In{2,0},Out{0,2},Marks{4,0}");

// A table as text: rows by ";", cells by spaces, an empty cell as ".".
QString tableText(const QAbstractItemModel* model)
{
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString text = model->index(r, c).data().toString();
            cells << (text.isEmpty() ? QStringLiteral(".") : text);
        }
        rows << cells.join(QLatin1Char(' '));
    }
    return rows.join(QLatin1Char(';'));
}

// The clipboard as it was before a test wrote to it.
class ClipboardKept
{
public:
    ClipboardKept() : m_text(QGuiApplication::clipboard()->text()) {}
    ~ClipboardKept() { QGuiApplication::clipboard()->setText(m_text); }

private:
    QString m_text;
};

} // namespace

class StructureTabTest : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    petri::NetPanel& panel() { return window->netPanel(); }
    void build(const QByteArray& text)
    {
        window->editor()->setTextBytes(text);
        action("mNetCreate")->trigger();
    }
    petri::AnalysisWindow* openAndWait()
    {
        action("mAnalysisProperties")->trigger();
        auto* w = window->findChild<petri::AnalysisWindow*>("AnalysisProperties");
        if (!w)
            return nullptr;
        if (w->isWorking()) {
            QSignalSpy done(w, &petri::AnalysisWindow::finished);
            if (!done.wait(30000))
                return nullptr;
        }
        return w;
    }
    // Waits for the check of the marking the tab shows.
    static bool checked(petri::StructureTab* tab)
    {
        if (!tab->isChecking())
            return true;
        QSignalSpy done(tab, &petri::StructureTab::checked);
        return done.wait(20000);
    }
    static void type(petri::StructureTab* tab, const Marking& marking)
    {
        QAbstractItemModel* model = tab->markingEdit()->model();
        for (std::size_t p = 0; p < marking.size(); ++p)
            model->setData(model->index(0, int(p)), int(marking[p]), Qt::EditRole);
    }
    static QString verdict(petri::StructureTab* tab)
    {
        return tab->findChild<QLabel*>("CheckVerdict")->text();
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        window = testing_support::openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { testing_support::closeMainWindow(window); }

    // Rows are places, columns transitions; an inhibitor arc is only in its
    // own table, and that table is there only when the net has one.
    void tablesHoldTheMatrices_data()
    {
        QTest::addColumn<QByteArray>("net");
        QTest::addColumn<QString>("pre");
        QTest::addColumn<QString>("post");
        QTest::addColumn<QString>("incidence");
        QTest::addColumn<QString>("inhibitors"); // null: no such table shown
        QTest::newRow("weights and an inhibitor arc") << weighted << "1 0;0 3"
                                                      << "0 2;1 0"
                                                      << "-1 2;1 -3"
                                                      << ". .;2 .";
        QTest::newRow("mutex") << mutex << "1 0 0 0;0 1 0 0;1 0 1 0;0 0 1 0;0 0 0 1"
                               << "0 1 0 0;1 0 0 0;0 1 0 1;0 0 0 1;0 0 1 0"
                               << "-1 1 0 0;1 -1 0 0;-1 1 -1 1;0 0 -1 1;0 0 1 -1" << QString();
    }
    void tablesHoldTheMatrices()
    {
        QFETCH(QByteArray, net);
        QFETCH(QString, pre);
        QFETCH(QString, post);
        QFETCH(QString, incidence);
        QFETCH(QString, inhibitors);
        build(net);
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w);
        petri::StructureTab* tab = w->structureTab();
        QVERIFY(tab);
        w->tabs()->setCurrentWidget(tab);
        QCOMPARE(tableText(tab->matrix(MatrixModel::Kind::Pre)->model()), pre);
        QCOMPARE(tableText(tab->matrix(MatrixModel::Kind::Post)->model()), post);
        QCOMPARE(tableText(tab->matrix(MatrixModel::Kind::Incidence)->model()), incidence);
        petri::MatrixView* inhibitorView = tab->matrix(MatrixModel::Kind::Inhibitors);
        QCOMPARE(inhibitorView->isVisible(), !inhibitors.isNull());
        if (!inhibitors.isNull())
            QCOMPARE(tableText(inhibitorView->model()), inhibitors);

        const QAbstractItemModel* model = tab->matrix(MatrixModel::Kind::Pre)->model();
        QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("P1"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("2"));
        QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("Переход 2"));
        QCOMPARE(int(model->flags(model->index(0, 0)) & Qt::ItemIsEditable), 0);
    }

    // Ctrl+C puts the selection's box on the clipboard, cells by tabs and
    // rows by line breaks, unselected cells left empty; the context menu
    // offers the same.
    void copyPutsTheSelectionAsTabs()
    {
        const ClipboardKept kept;
        build(weighted);
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w);
        w->tabs()->setCurrentWidget(w->structureTab());
        petri::MatrixView* view = w->structureTab()->matrix(MatrixModel::Kind::Incidence);
        // The copy shortcut belongs to the view: it fires only where the view
        // has the focus of the active window.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("-1\t2\n1\t-3"));

        QItemSelectionModel* selection = view->selectionModel();
        selection->clear();
        selection->select(view->model()->index(0, 0), QItemSelectionModel::Select);
        selection->select(view->model()->index(1, 1), QItemSelectionModel::Select);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("-1\t\n\t-3"));

        selection->clear();
        selection->select(view->model()->index(1, 0), QItemSelectionModel::Select);
        view->findChild<QAction*>("CopyMatrix")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1"));

        QCOMPARE(testing_support::contextMenuTexts(view),
                 (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить всё")}));
    }

    // korvala-batch analyse --structure prints the report, an empty line and
    // then, byte for byte, what the tab shows for the same file.
    void textIsWhatTheBatchPrints_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* name : {"mutex.dbr", "sample.dbr", "inhibitor.dbr", "producer.dbr"})
            QTest::newRow(name) << QStringLiteral(KORVALA_EXAMPLES_DIR "/") + QLatin1String(name);
    }
    void textIsWhatTheBatchPrints()
    {
        QFETCH(QString, file);
        MessageBox::setNextAnswer(platform::BoxAnswer::No); // the offer to save the sample
        platform::FileDialog::setNextAnswer(file);
        action("FileOpen")->trigger();
        action("mNetCreate")->trigger();
        QVERIFY(panel().net());
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w);
        const QString tab = w->structureTab()->text();
        QVERIFY(tab.startsWith(QStringLiteral("Структура сети: ")));
        const QString printed = QString::fromUtf8(testing_support::runBatch(
            QStringLiteral(KORVALA_BATCH),
            {QStringLiteral("analyse"), file, QStringLiteral("--structure")}));
        // The report's storage line names the memory each process took.
        QCOMPARE(QString::fromStdString(testing_support::withoutStorage(printed.toStdString())),
                 QString::fromStdString(testing_support::withoutStorage(
                     (w->reportText() + QStringLiteral("\n") + tab).toStdString())));
    }

    // The marking typed in is checked; "Перейти" puts it into the net only
    // when the state equation does not rule it out, and says why not.
    void goToOnlyWhereTheEquationAllows_data()
    {
        QTest::addColumn<QByteArray>("net");
        QTest::addColumn<Marking>("marking");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("words");
        QTest::newRow("the start") << mutex << Marking{1, 0, 1, 1, 0} << true
                                   << QStringLiteral("допускает: x = 0, это начальная разметка");
        QTest::newRow("after transition 1")
            << mutex << Marking{0, 1, 0, 1, 0} << true
            << QStringLiteral("допускает: x = (1, 0, 0, 0). Это необходимое условие");
        QTest::newRow("P1 + P2 = 2") << mutex << Marking{1, 1, 1, 1, 0} << false
                                     << QStringLiteral("Разметка недостижима: уравнение "
                                                       "состояния M = M0 + C·x её исключает.");
        QTest::newRow("half a firing")
            << pairs << Marking{3, 1} << false
            << QStringLiteral("Разметка недостижима: уравнение состояния M = M0 + C·x "
                              "решается только дробными числами срабатываний. Перейти к ней "
                              "нельзя.");
        QTest::newRow("two firings")
            << pairs << Marking{0, 4} << true << QStringLiteral("допускает: x = (2)");
    }
    void goToOnlyWhereTheEquationAllows()
    {
        QFETCH(QByteArray, net);
        QFETCH(Marking, marking);
        QFETCH(bool, offered);
        QFETCH(QString, words);
        build(net);
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w);
        petri::StructureTab* tab = w->structureTab();
        w->tabs()->setCurrentWidget(tab);
        QVERIFY(checked(tab)); // the start marking, filled in
        QCOMPARE(tab->typedMarking(), panel().initialMarks());
        type(tab, marking);
        QCOMPARE(tab->typedMarking(), marking);
        QVERIFY(tab->isChecking() || verdict(tab) != QString());
        QVERIFY(checked(tab));
        QVERIFY2(verdict(tab).contains(words), qPrintable(verdict(tab)));
        QCOMPARE(tab->goToButton()->isEnabled(), offered);

        const Marking before = shownMarks(*window);
        w->GoToCheckedClick(tab->goToButton()); // as a click would, enabled or not
        QCOMPARE(shownMarks(*window), offered ? marking : before);
        if (offered) {
            // Another net: the marking is of no use to it.
            build(net);
            QVERIFY(!tab->goToButton()->isEnabled());
        }
    }

    // Typed into the editor by keyboard, a count is checked at once.
    void typingACountChecksIt()
    {
        build(mutex);
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w);
        petri::StructureTab* tab = w->structureTab();
        w->tabs()->setCurrentWidget(tab);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QVERIFY(checked(tab));
        QVERIFY(tab->goToButton()->isEnabled());
        QTableView* edit = tab->markingEdit();
        edit->setFocus();
        edit->setCurrentIndex(edit->model()->index(0, 1));
        QTest::keyClick(edit, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != edit);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("1"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits from the event loop.
        QTRY_COMPARE(tab->typedMarking(), (Marking{1, 1, 1, 1, 0}));
        QVERIFY(checked(tab));
        QVERIFY(verdict(tab).contains(QStringLiteral("недостижима")));
        QVERIFY(!tab->goToButton()->isEnabled());
    }

    // Arrows move within a matrix, Tab goes on to the next control; in the
    // marking editor Tab moves from count to count.
    void tabLeavesAMatrix()
    {
        build(weighted);
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w);
        petri::StructureTab* tab = w->structureTab();
        w->tabs()->setCurrentWidget(tab);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        petri::MatrixView* pre = tab->matrix(MatrixModel::Kind::Pre);
        pre->setFocus();
        pre->setCurrentIndex(pre->model()->index(0, 0));
        QTest::keyClick(pre, Qt::Key_Right);
        QCOMPARE(pre->currentIndex(), pre->model()->index(0, 1));
        QTest::keyClick(pre, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), tab->matrix(MatrixModel::Kind::Post));
        QTableView* edit = tab->markingEdit();
        edit->setFocus();
        edit->setCurrentIndex(edit->model()->index(0, 0));
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->currentIndex(), edit->model()->index(0, 1));
    }

    // Cancelled while it explores a net without end, the run never reaches
    // the structure, and the tab says so; nothing can go into the net.
    void cancelledRunSaysWhyThereIsNone()
    {
        build("Pos 2,Per 2,In{0,0,0,0},Out{1,0,0,1},Marks{0,0}");
        action("mAnalysisProperties")->trigger();
        auto* w = window->findChild<petri::AnalysisWindow*>("AnalysisProperties");
        QVERIFY(w && w->isWorking());
        QSignalSpy done(w, &petri::AnalysisWindow::finished);
        w->cancel();
        QVERIFY(done.wait(20000));
        petri::StructureTab* tab = w->structureTab();
        QCOMPARE(tab->text(), QStringLiteral("Структура не рассчитана: расчёт прерван."));
        QCOMPARE(tab->matrix(MatrixModel::Kind::Pre)->model()->rowCount(), 0);
        QVERIFY(!tab->markingEdit()->isEnabled());
        QVERIFY(!tab->goToButton()->isEnabled());
    }

    // Ctrl+Tab from the report reaches the tab; its tables, text and
    // marking editor are named for screen readers (item views tell no label
    // relation, so each has a name of its own).
    void reachedByCtrlTabAndNamed_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("pre") << "PreMatrix" << int(QAccessible::Table) << "Матрица Pre";
        QTest::newRow("post") << "PostMatrix" << int(QAccessible::Table) << "Матрица Post";
        QTest::newRow("incidence")
            << "IncidenceMatrix" << int(QAccessible::Table) << "Матрица C = Post − Pre";
        QTest::newRow("inhibitors")
            << "InhibitorMatrix" << int(QAccessible::Table) << "Ингибиторные дуги";
        QTest::newRow("text") << "StructureText" << int(QAccessible::EditableText) << "Структура";
        QTest::newRow("marking") << "CheckMarking" << int(QAccessible::Table)
                                 << "Разметка для проверки";
        QTest::newRow("verdict") << "CheckVerdict" << int(QAccessible::StaticText)
                                 << "Уравнение состояния M = M0 + C·x эту разметку допускает: "
                                    "x = 0, это начальная разметка. Это необходимое условие "
                                    "достижимости, но не достаточное.";
    }
    void reachedByCtrlTabAndNamed()
    {
        QFETCH(QString, object);
        QFETCH(int, role);
        QFETCH(QString, name);
        build(weighted);
        petri::AnalysisWindow* w = openAndWait();
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(w->tabs()->currentIndex(), 0);
        auto* report = w->findChild<QPlainTextEdit*>("ReportText");
        report->setFocus();
        QTest::keyClick(report, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->tabs()->currentWidget(), w->structureTab());
        QCOMPARE(w->tabs()->tabText(w->tabs()->currentIndex()), QStringLiteral("Структура"));

        auto* widget = w->structureTab()->findChild<QWidget*>(object);
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QVERIFY(checked(w->structureTab()));
        QCOMPARE(iface->text(QAccessible::Name), name);
    }
};

KORVALA_QTEST_MAIN(StructureTabTest)
#include "tst_structure_tab.moc"
