// Both windows as a screen reader sees them through QAccessible: every
// control and menu item with its role and the name a person sees, the grids
// as tables whose cells read their text, the vertex count as a spin box with
// its value, fire buttons that say which transition they fire, and a rows
// area that takes no focus of its own.

#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "petri/NetPanel.h"
#include "platform/SpinEdit.h"
#include "platform/StringGrid.h"
#include "support/AccessibleHeads.h"
#include "support/QtTestMain.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include <memory>

namespace {

// A null object gives a null interface, so a control that was not found fails the caller's check.
// QAccessible owns the interface it returns; callers must not delete it.
QAccessibleInterface* accessible(QObject* object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each starts
// with two new windows. A net created, a cell set or a vertex count changed in one test is not
// seen by the next.
class Accessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<app::TFormP> main;
    std::unique_ptr<graphs::TForm1> graph;

    QWidget* window(const QString& which)
    {
        // Any word but "main" means the graph window, so a mistyped name in a data row looks in
        // the wrong window instead of failing here. The cast gives both branches one pointer type.
        return which == QLatin1String("main") ? static_cast<QWidget*>(main.get()) : graph.get();
    }

private slots:
    void init()
    {
        main = std::make_unique<app::TFormP>();
        graph = std::make_unique<graphs::TForm1>();
        main->show();
        graph->show();
        // When a check fails in init(), Qt Test does not run the test function, so no test works
        // on a window that never appeared.
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QVERIFY(QTest::qWaitForWindowExposed(graph.get()));
    }
    void cleanup()
    {
        graph.reset();
        main.reset();
        // Objects given to deleteLater() would otherwise wait for an event loop to delete them.
        // Sending these events now, for all receivers, finishes the teardown before the next
        // init() builds new windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void controls_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("spoken");

        // The window and control names serve twice: as the row's tag, such as "main MarksGr", and
        // as the columns controls() looks the widget up by. The window is needed because a Memo1
        // exists in both, with a different spoken name in each.
        const auto row = [](const char* which, const char* name, QAccessible::Role role,
                            const QString& spoken) {
            QTest::addRow("%s %s", which, name) << which << name << int(role) << spoken;
        };
        row("main", "NameLab", QAccessible::StaticText, QStringLiteral("Переходы"));
        row("main", "KolZapLab", QAccessible::StaticText, QStringLiteral("Количество запусков"));
        row("main", "MarksLab", QAccessible::StaticText, QStringLiteral("Количество фишек"));
        // A grid shows no caption itself, so it is expected to speak the text of its label, here
        // MarksLab. SG1 and SG2 below likewise share the names of MatLabel and LabelK.
        row("main", "MarksGr", QAccessible::Table, QStringLiteral("Количество фишек"));
        row("main", "Memo1", QAccessible::EditableText, QStringLiteral("Описание сети"));
        row("main", "ToolButton1", QAccessible::Button, QStringLiteral("Открыть"));
        row("main", "ToolButton2", QAccessible::Button, QStringLiteral("Сохранить"));
        row("main", "ToolButton5", QAccessible::Button, QStringLiteral("Создать из описания"));
        row("main", "ToolButton6", QAccessible::Button, QStringLiteral("Запуск по циклам"));
        row("main", "ToolButton7", QAccessible::Button, QStringLiteral("Запуск")); // trimmed
        row("main", "ToolButton8", QAccessible::Button, QStringLiteral("Начальное состояние"));
        row("main", "ToolButton3", QAccessible::Button, QStringLiteral("Графы"));
        row("main", "ToolButton10", QAccessible::Button, QStringLiteral("Инфо"));
        row("graph", "MatLabel", QAccessible::StaticText, QStringLiteral("Матрица расстояний"));
        row("graph", "LabelK", QAccessible::StaticText, QStringLiteral("Коэфф-ты"));
        row("graph", "AutoBox", QAccessible::CheckBox, QStringLiteral("Автозаполнение"));
        row("graph", "SG1", QAccessible::Table, QStringLiteral("Матрица расстояний"));
        row("graph", "SG2", QAccessible::Table, QStringLiteral("Коэфф-ты"));
        row("graph", "LabelAl", QAccessible::StaticText, QStringLiteral("Алгоритмы:"));
        row("graph", "Median", QAccessible::Button, QStringLiteral("Медианы"));
        row("graph", "Kraskal", QAccessible::Button, QStringLiteral("Краскала"));
        // The space at the end counts, because controls() compares names exactly. The label keeps
        // it, while the spin box next in the list speaks the same word without it.
        row("graph", "Label1", QAccessible::StaticText, QStringLiteral("Вершины "));
        row("graph", "SEdit1", QAccessible::SpinBox, QStringLiteral("Вершины"));
        row("graph", "Memo1", QAccessible::EditableText, QStringLiteral("Ход выполнения"));
    }
    void controls()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QString, spoken);
        QWidget* control = window(which)->findChild<QWidget*>(name);
        QVERIFY(control);
        QAccessibleInterface* iface = accessible(control);
        QVERIFY(iface && iface->isValid());
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), spoken);
    }

    // Whatever the keyboard can reach has a name and says what it is.
    void everyFocusableControlIsNamed_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("main window") << "main";
        QTest::newRow("graph window") << "graph";
    }
    void everyFocusableControlIsNamed()
    {
        QFETCH(QString, which);
        if (which == QLatin1String("main"))
            main->findChild<QAction*>(QStringLiteral("mNetCreate"))->trigger(); // rows too
        int seen = 0;
        for (QWidget* w : window(which)->findChildren<QWidget*>()) {
            // Hidden widgets and those without a focus policy are out of the keyboard's reach. A
            // widget with a focus proxy hands the focus on, so what matters is the name of the
            // proxy.
            if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || w->focusProxy())
                continue;
            QAccessibleInterface* iface = accessible(w);
            QVERIFY(iface);
            const QString where =
                w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
            QVERIFY2(!iface->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(where));
            // Client is the role Qt gives a plain widget that nobody described, so a control
            // reporting it tells a listener nothing about what it does.
            QVERIFY2(iface->role() != QAccessible::Client && iface->role() != QAccessible::NoRole,
                     qPrintable(where));
            ++seen;
        }
        // Keeps the test from passing on an empty loop, for instance if every widget were skipped
        // as invisible. It is a lower bound for both windows, not an exact count.
        QVERIFY(seen >= 5);
    }

    void menuItems()
    {
        QAccessibleInterface* bar = accessible(main->menuBar());
        QVERIFY(bar);
        QStringList menus;
        for (int i = 0; i < bar->childCount(); ++i) {
            QCOMPARE(bar->child(i)->role(), QAccessible::MenuItem);
            menus << bar->child(i)->text(QAccessible::Name);
        }
        // Order matters as well as wording. The extra parentheses keep the commas inside the
        // braces from splitting the macro's arguments.
        QCOMPARE(menus, (QStringList{"Файл", "Сеть", "Анализ", "О программе"}));

        int items = 0;
        for (QMenu* menu : main->menuBar()->findChildren<QMenu*>()) {
            QAccessibleInterface* iface = accessible(menu);
            QVERIFY(iface);
            const QList<QAction*> actions = menu->actions();
            // Equal counts are what allow child i and action i to be compared as a pair below.
            // Separators count on both sides.
            QCOMPARE(iface->childCount(), int(actions.size()));
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface* item = iface->child(i);
                if (actions[i]->isSeparator()) {
                    QCOMPARE(item->role(), QAccessible::Separator);
                    continue;
                }
                QCOMPARE(item->role(), QAccessible::MenuItem);
                QCOMPARE(item->text(QAccessible::Name), actions[i]->text());
                // An action with a blank text would pass the comparison above, since both sides
                // would be equally blank.
                QVERIFY(!item->text(QAccessible::Name).trimmed().isEmpty());
                ++items;
            }
        }
        QVERIFY(items >= 12);
        // The check mark of "Задержка" is there for the ear as for the eye.
        QMenu* net = main->findChild<QMenu*>(QStringLiteral("mNet"));
        // The index counts separators too, so 4 is the fifth entry of the menu. Inserting an entry
        // before it shifts the number, which the name check on the next line then reports.
        QAccessibleInterface* hold = accessible(net)->child(4);
        QCOMPARE(hold->text(QAccessible::Name), QStringLiteral("Задержка"));
        QVERIFY(hold->state().checkable && hold->state().checked);
    }

    // The one header a cell has, read; Qt makes header cells for the caller
    // and keeps no hold of them.
    static QString headerText(const QList<QAccessibleInterface*>& heads)
    {
        // Any count but one turns into a text such as "<0 headers>", so the caller's comparison
        // fails and shows how many there were.
        const QString text = heads.size() == 1 ? heads.front()->text(QAccessible::Name)
                                               : QStringLiteral("<%1 headers>").arg(heads.size());
        // Must follow the reading of the name, and runs whatever the count, so that a wrong number
        // of headers is released as well.
        testing_support::releaseHeads(heads);
        return text;
    }

    void gridCellsReadTheirText()
    {
        platform::StringGrid* sg1 = graph->matrix();
        // setCell takes the column first, cellAt the row first, and the accessible table leaves
        // out the heading row and column. Grid cell (3, 1) is therefore cellAt(0, 2): row 1 - 1,
        // column 3 - 1.
        sg1->setCell(3, 1, QStringLiteral("7"));
        QAccessibleTableInterface* table = accessible(sg1)->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->columnCount(), 10);
        QCOMPARE(table->rowCount(), 10);
        QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("0")); // (1, 1)
        QCOMPARE(table->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("7")); // (3, 1)
        QAccessibleTableCellInterface* cell = table->cellAt(0, 2)->tableCellInterface();
        QCOMPARE(headerText(cell->columnHeaderCells()), QStringLiteral("3"));
        QCOMPARE(headerText(cell->rowHeaderCells()), QStringLiteral("1"));

        QAccessibleTableInterface* coefficients =
            accessible(graph->coefficients())->tableInterface();
        QCOMPARE(coefficients->columnCount(), 1);
        QCOMPARE(coefficients->rowCount(), 10);
        QCOMPARE(coefficients->cellAt(9, 0)->text(QAccessible::Name), QStringLiteral("1"));

        // The marks grid is read only after the net is created from the sample, whose marking is
        // 2, 5, 5, 6, 0. Column 3, counted from 0, is then P4 with its 6 tokens.
        main->findChild<QAction*>(QStringLiteral("mNetCreate"))->trigger();
        QAccessibleTableInterface* marks = accessible(main->marksGrid())->tableInterface();
        QCOMPARE(marks->columnCount(), 5);
        QCOMPARE(marks->rowCount(), 1);
        QCOMPARE(marks->cellAt(0, 3)->text(QAccessible::Name), QStringLiteral("6"));
        QCOMPARE(headerText(marks->cellAt(0, 3)->tableCellInterface()->columnHeaderCells()),
                 QStringLiteral("P4"));
    }

    void vertexCountIsASpinBoxWithItsValue()
    {
        platform::SpinEdit* spin = graph->vertexCount();
        QAccessibleInterface* iface = accessible(spin);
        QCOMPARE(iface->role(), QAccessible::SpinBox);
        QAccessibleValueInterface* value = iface->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), 10);
        QCOMPARE(value->minimumValue().toInt(), 2);
        QCOMPARE(value->maximumValue().toInt(), 100);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("10"));

        spin->setFocus();
        // With the old "10" selected, the typed digits replace it; otherwise they would be added
        // to it. The value passes through 5 on the way to 57, and both lie within 2..100.
        spin->lineEdit()->selectAll();
        QTest::keyClicks(spin, QStringLiteral("57"));
        QCOMPARE(value->currentValue().toInt(), 57);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("57"));
        // A screen reader may set it, within the range.
        value->setCurrentValue(500);
        // 500 is cut to the maximum of 100, and the matrix follows the new count: 100 vertex
        // columns and one for the headings make 101.
        QCOMPARE(spin->text(), QStringLiteral("100"));
        QCOMPARE(graph->matrix()->colCount(), 101);
    }

    void fireButtonsSayTheirTransition()
    {
        main->findChild<QAction*>(QStringLiteral("mNetCreate"))->trigger();
        const auto& buttons = main->netPanel().runButtons();
        QCOMPARE(buttons.size(), std::size_t(4));
        // The description says why the transition is closed: on the sample's
        // marking (2, 5, 5, 6, 0) transition 4 lacks the 3 tokens it takes from P5.
        const QStringList why = {QStringLiteral("Открыт"), QStringLiteral("Открыт"),
                                 QStringLiteral("Открыт"),
                                 QStringLiteral("Закрыт: в P5 0 фишек, нужно 3")};
        // Buttons are indexed from 0 but transitions are spoken from 1, so buttons[3] is
        // "Запустить переход 4", the only one expected to be closed.
        for (std::size_t t = 0; t < buttons.size(); ++t) {
            QAccessibleInterface* iface = accessible(buttons[t]);
            QCOMPARE(iface->role(), QAccessible::Button);
            QCOMPARE(iface->text(QAccessible::Name),
                     QStringLiteral("Запустить переход %1").arg(t + 1));
            QCOMPARE(iface->text(QAccessible::Description), why[qsizetype(t)]);
        }
    }

    void rowsAreaTakesNoFocus()
    {
        main->findChild<QAction*>(QStringLiteral("mNetCreate"))->trigger();
        auto* area = main->findChild<QScrollArea*>(QStringLiteral("PanelArea"));
        QVERIFY(area);
        // The area, its viewport and the widget inside it are separate widgets, each with a focus
        // policy of its own, so one left focusable would add a stop for Tab.
        for (QWidget* part : {static_cast<QWidget*>(area), area->viewport(), area->widget()}) {
            QCOMPARE(part->focusPolicy(), Qt::NoFocus);
            QVERIFY(!accessible(part)->state().focusable);
        }
        // Tab goes from fire button to fire button (the sample's fourth
        // transition is closed, its button greyed), then to the marks grid.
        main->activateWindow();
        // Until its window is active, setFocus() only notes the wish and
        // QApplication::focusWidget() may be null, which would leave the key presses below without
        // a receiver.
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        const auto& buttons = main->netPanel().runButtons();
        QVERIFY(!buttons.back()->isEnabled());
        buttons.front()->setFocus();
        // Stops before the last button, because Tab passes over disabled widgets. With four
        // buttons the loop checks indexes 1 and 2, and the Tab after it must skip index 3 and land
        // on the grid.
        for (std::size_t t = 1; t + 1 < buttons.size(); ++t) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(buttons[t]));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(main->marksGrid()));
    }
};

KORVALA_QTEST_MAIN(Accessibility)
#include "tst_accessibility.moc"
