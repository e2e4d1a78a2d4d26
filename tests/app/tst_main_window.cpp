// The main window as it starts, and its window-level commands: Escape, the
// splitter, the minimum size, "Инфо", "Автор", "Графы" and "Выход".

#include "app/TFormP.h"
#include "petri/NetPanel.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Splitter.h"
#include "platform/StringGrid.h"
#include "support/Files.h"
#include "support/Modal.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using platform::MessageBox;

namespace {

// Adjacent literals join into one string of 19 lines, each ending in \r\n, with the blank lines
// counted. Bytes above 0x7F are written as escapes so that the encoding of this source cannot
// alter them. A hex escape swallows every hex digit after it, so each one here is followed by a
// backslash or a space; keep that when editing the text.
const char* const SampleBytes =
    "Pos 5,\r\n"
    "Per 4,\r\n"
    "\r\n"
    "\xcc\xe0\xf2\xf0\xe8\xf6\xe0 \xe2\xf5\xee\xe4\xff\xf9\xe8\xf5 \xe4\xf3\xe3\r\n"
    "In { \r\n"
    " 1,0,0,0,0,\r\n"
    " 0,1,0,2,0,\r\n"
    " 0,0,2,0,0,\r\n"
    " 0,0,0,0,3},\r\n"
    "\r\n"
    "\xcc\xe0\xf2\xf0\xe8\xf6\xe0 \xe2\xfb\xf5\xee\xe4\xff\xf9\xe8\xf5 \xe4\xf3\xe3\r\n"
    "Out {\r\n"
    " 0,2,0,0,3,\r\n"
    " 0,0,4,0,0,\r\n"
    " 0,0,0,3,0,\r\n"
    " 0,0,0,3,0},\r\n"
    "\r\n"
    "\xd4\xe8\xf8\xea\xe8\r\n"
    "Marks {2,5,5,6,0}\r\n";

// Maps the widget's own origin, so the result does not depend on how deeply the widget is nested.
// QWidget::mapTo needs client to be an ancestor of widget.
QPoint clientPos(const QWidget* widget, const QWidget* client)
{
    return widget->mapTo(client, QPoint(0, 0));
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of its _data
// function, so every row starts with a new window and no test sees text, focus or sizes left by
// another.
class MainWindow : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    template <class T = QWidget> T* child(const char* name)
    {
        // The search goes through all descendants, and both the name and the type T must match. A
        // child with the right name but another class gives null and the warning, which puts the
        // missing name in the log.
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qWarning("no child named %s", name);
        return found;
    }
    QWidget* client() { return window->centralWidget(); }

private slots:
    void init()
    {
        // The record of shown boxes is static and outlives the window, while the tests below count
        // its entries exactly. It is emptied before the window is made, so a box shown during
        // construction would count too.
        MessageBox::clearShown();
        window = std::make_unique<app::TFormP>();
        window->show();
        // Positions, sizes and visibility are compared straight away in many tests, so the window
        // has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void captionAndGeometry()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Создание сетей Петри"));
        // This is the central widget alone, without the menu bar: the tool bar's 25 pixels plus
        // the 300 below it make 325.
        QCOMPARE(client()->size(), QSize(449, 325));
        QCOMPARE(window->font().pixelSize(), 11);
        QVERIFY(!window->windowIcon().isNull());
    }

    // The bounds fit together in the 449 by 325 client area: the splitter ends at 271 + 9 = 280,
    // where the panel starts, and the panel ends at 280 + 169 = 449. The bevel is 273 wide, so it
    // runs 2 pixels under the splitter, and it stops at 25 + 299 = 324, one pixel above the
    // bottom.
    void controlsStandWhereTheyBelong_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("ToolBar1") << "ToolBar1" << QRect(0, 0, 449, 25);
        QTest::newRow("Bevel1") << "Bevel1" << QRect(0, 25, 273, 299);
        QTest::newRow("Splitter1") << "Splitter1" << QRect(271, 25, 9, 300);
        QTest::newRow("Panel1") << "Panel1" << QRect(280, 25, 169, 300);
    }
    void controlsStandWhereTheyBelong()
    {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        auto* widget = window->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(QRect(clientPos(widget, client()), widget->size()), bounds);
    }

    // Checks a stack without gaps: a heading 13 high, the grid 69 high right under it, then the
    // editor filling the rest of the panel.
    void panelHoldsHeadingGridAndEditor()
    {
        auto* panel = child("Panel1");
        auto* marksLab = child<QLabel>("MarksLab");
        auto* grid = window->marksGrid();
        auto* memo = window->editor();
        QCOMPARE(marksLab->text(), QStringLiteral("Количество фишек"));
        QVERIFY(marksLab->alignment() & Qt::AlignHCenter);
        QCOMPARE(marksLab->height(), 13);
        QCOMPARE(grid->parentWidget(), panel);
        QCOMPARE(grid->y(), marksLab->y() + 13);
        QCOMPARE(grid->height(), 69);
        QCOMPARE(grid->width(), marksLab->width());
        QCOMPARE(memo->y(), grid->y() + 69);
        // QRect::bottom() is top + height - 1, the last row inside the rectangle, so 1 is added to
        // compare it with y + height.
        QCOMPARE(memo->y() + memo->height(), panel->contentsRect().bottom() + 1);
        QCOMPARE(child<QLabel>("NameLab")->text(), QStringLiteral("Переходы"));
        QCOMPARE(clientPos(child("NameLab"), client()), QPoint(24, 33));
        QCOMPARE(child<QLabel>("KolZapLab")->text(), QStringLiteral("Количество запусков"));
        QCOMPARE(clientPos(child("KolZapLab"), client()), QPoint(90, 33));
    }

    // Texts are compared exactly, so the trailing spaces in some captions and hints are part of
    // what is expected. The commands that act on an existing net, mNetCycle, mNetStart and
    // mNetBegining, start disabled because the window opens without one.
    void menuItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("FileOpen") << "FileOpen"
                                  << "Открыть"
                                  << "Открыть файл " << true << QKeySequence() << true;
        QTest::newRow("FileNew") << "FileNew"
                                 << "Создать"
                                 << "" << true << QKeySequence() << true;
        QTest::newRow("FileSave") << "FileSave"
                                  << "Сохранить"
                                  << "Сохранить файл из формы" << true << QKeySequence() << true;
        QTest::newRow("Exit") << "Exit"
                              << "Выход"
                              << "Выход из программы" << false << QKeySequence() << true;
        QTest::newRow("mNetCreate")
            << "mNetCreate"
            << "Создать из описания"
            << "Создать сеть с установками из текущего описания" << true << QKeySequence() << true;
        QTest::newRow("mNetCycle")
            << "mNetCycle"
            << "Запуск по циклам"
            << "Однократный старт всех переходов  F8" << true << QKeySequence(Qt::Key_F8) << false;
        QTest::newRow("mNetStart")
            << "mNetStart"
            << "Запуск "
            << "Старт сети F9 (ESC пауза)" << true << QKeySequence(Qt::Key_F9) << false;
        QTest::newRow("mNetBegining")
            << "mNetBegining"
            << "Начальное состояние"
            << "Вернутся к исходному состоянию" << true << QKeySequence() << false;
        QTest::newRow("mNetHold") << "mNetHold"
                                  << "Задержка"
                                  << "Паузы при запуске цикла" << false << QKeySequence() << true;
        QTest::newRow("mNetGraph")
            << "mNetGraph"
            << "Графы"
            << "Форма для составления графов" << true << QKeySequence() << true;
        QTest::newRow("AboutInfo") << "AboutInfo"
                                   << "Инфо"
                                   << "" << true << QKeySequence() << true;
        QTest::newRow("AboutAthor") << "AboutAthor"
                                    << "Автор"
                                    << "" << false << QKeySequence() << true;
    }
    void menuItems()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(bool, picture);
        QFETCH(QKeySequence, shortcut);
        QFETCH(bool, enabled);
        auto* item = window->findChild<QAction*>(name);
        QVERIFY(item);
        QCOMPARE(item->text(), caption);
        if (hint.isEmpty())
            QCOMPARE(item->toolTip(), caption); // Qt's fallback: no tooltip of its own
        else
            QCOMPARE(item->toolTip(), hint);
        QCOMPARE(!item->icon().isNull(), picture);
        QCOMPARE(item->shortcut(), shortcut);
        QCOMPARE(item->isEnabled(), enabled);
    }

    void menusInTheirOrder()
    {
        QStringList titles;
        for (QAction* top : window->menuBar()->actions())
            titles << top->text();
        QCOMPARE(titles, (QStringList{"Файл", "Сеть", "Анализ", "О программе"}));
        // Lists object names instead of captions, so the separator N1, which has no caption to
        // compare, still shows its place in the menu.
        const auto names = [](QMenu* menu) {
            QStringList list;
            for (QAction* a : menu->actions())
                list << a->objectName();
            return list;
        };
        QCOMPARE(names(child<QMenu>("File")),
                 (QStringList{"FileOpen", "FileNew", "FileSave", "N1", "Exit"}));
        QVERIFY(action("N1")->isSeparator());
        QCOMPARE(names(child<QMenu>("mNet")),
                 (QStringList{"mNetCreate", "mNetCycle", "mNetStart", "mNetBegining", "mNetHold",
                              "mNetGraph"}));
        QCOMPARE(names(child<QMenu>("About")), (QStringList{"AboutInfo", "AboutAthor"}));
        QVERIFY(action("mNetHold")->isCheckable());
        QVERIFY(action("mNetHold")->isChecked());
        QVERIFY(child<QMenu>("mNet")->toolTipsVisible());
    }

    // The enabled column repeats the state of each button's menu item. ToolButton10 expects an
    // empty tooltip although its action AboutInfo reports its caption as one through Qt's
    // fallback, so that fallback must not reach the button.
    void toolBarButtons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ToolButton1") << "ToolButton1"
                                     << "FileOpen"
                                     << "Открыть файл " << true;
        QTest::newRow("ToolButton2") << "ToolButton2"
                                     << "FileSave"
                                     << "Сохранить файл из формы" << true;
        QTest::newRow("ToolButton5") << "ToolButton5"
                                     << "mNetCreate"
                                     << "Создать сеть с установками из текущего описания" << true;
        QTest::newRow("ToolButton6") << "ToolButton6"
                                     << "mNetCycle"
                                     << "Однократный старт всех переходов  F8" << false;
        QTest::newRow("ToolButton7") << "ToolButton7"
                                     << "mNetStart"
                                     << "Старт сети F9 (ESC пауза)" << false;
        QTest::newRow("ToolButton8") << "ToolButton8"
                                     << "mNetBegining"
                                     << "Вернутся к исходному состоянию" << false;
        QTest::newRow("ToolButton3") << "ToolButton3"
                                     << "mNetGraph"
                                     << "Форма для составления графов" << true;
        QTest::newRow("ToolButton10") << "ToolButton10"
                                      << "AboutInfo"
                                      << "" << true;
    }
    void toolBarButtons()
    {
        QFETCH(QString, name);
        QFETCH(QString, item);
        QFETCH(QString, tooltip);
        QFETCH(bool, enabled);
        auto* button = window->findChild<QToolButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->defaultAction(), window->findChild<QAction*>(item));
        QCOMPARE(button->toolTip(), tooltip);
        QCOMPARE(button->isEnabled(), enabled);
        QCOMPARE(button->size(), QSize(23, 22));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // The picture is really drawn: some pixels of the icon are not transparent.
        const QImage image = button->icon().pixmap(16, 16).toImage();
        // A non-null icon can still be blank, which the check in menuItems would not notice.
        // Counting pixels with any alpha, and asking for more than 30 of the 256 in a 16 by 16
        // picture, catches that. The pixmap is taken in normal mode, so disabled buttons are held
        // to the same number.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(opaque > 30, qPrintable(name));
    }

    void toolBarOrderAndSeparators()
    {
        QStringList order;
        QList<QWidget*> widgets;
        // The separators are named widgets too, ToolButton4 and ToolButton9, so they appear in the
        // order at indexes 2 and 8, the two whose width is checked below.
        for (QAction* a : child<QToolBar>("ToolBar1")->actions()) {
            QWidget* w = child<QToolBar>("ToolBar1")->widgetForAction(a);
            order << w->objectName();
            widgets << w;
        }
        QCOMPARE(order, (QStringList{"ToolButton1", "ToolButton2", "ToolButton4", "ToolButton5",
                                     "ToolButton6", "ToolButton7", "ToolButton8", "ToolButton3",
                                     "ToolButton9", "ToolButton10"}));
        QCOMPARE(widgets[2]->width(), 8);
        QCOMPARE(widgets[8]->width(), 8);
        // The order of the actions says nothing about where the widgets stand, so the x positions
        // must also grow strictly from left to right.
        for (int i = 1; i < widgets.size(); ++i)
            QVERIFY(widgets[i]->x() > widgets[i - 1]->x());
    }

    void toolButtonRunsItsMenuItem()
    {
        bool ran = false;
        // The lambda writes to a local variable, so the action must not be triggered after this
        // function returns. The connection goes with the action when cleanup() destroys the
        // window.
        connect(action("mNetGraph"), &QAction::triggered, this, [&] { ran = true; });
        child<QToolButton>("ToolButton3")->click();
        QVERIFY(ran);
    }

    // cell() takes the column first and then the row. Row 0 is the fixed heading P1 to P5; row 1
    // stays empty although the sample in the editor has marks, since no net has been built from it
    // yet.
    void marksGridStartsWithHeadings()
    {
        auto* grid = window->marksGrid();
        QCOMPARE(grid->colCount(), 5);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->fixedCols(), 0);
        QCOMPARE(grid->fixedRows(), 1);
        QCOMPARE(grid->defaultColWidth(), 30);
        QCOMPARE(grid->defaultRowHeight(), 20);
        QVERIFY(!grid->editing());
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(grid->cell(c, 0), QStringLiteral("P%1").arg(c + 1));
            QCOMPARE(grid->cell(c, 1), QString());
        }
        QCOMPARE(grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void editorHoldsTheSampleByteForByte()
    {
        platform::Memo* memo = window->editor();
        QCOMPARE(memo->lines().size(), 19);
        QCOMPARE(memo->lines().at(4), QStringLiteral("In { "));
        QCOMPARE(memo->lines().at(5), QStringLiteral(" 1,0,0,0,0,"));
        // Comparing bytes also covers what the decoded lines cannot show: the \r\n line ends and
        // the encoding of the Cyrillic headings.
        QCOMPARE(memo->textBytes(), QByteArray(SampleBytes));
    }

    void noNetAtStart()
    {
        // The editor already holds a complete description, but a net appears only on command.
        // stopRequested() being false here is what gives the Escape test below its meaning.
        QVERIFY(!window->netPanel().net());
        QVERIFY(!window->netPanel().stopRequested());
        QVERIFY(window->netPanel().runButtons().empty());
    }

    // An empty target stands for the window itself; the other rows name the child that gets the
    // focus and the key.
    void escapeIsSeenWhateverHasTheFocus_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("editor") << "Memo1";
        QTest::newRow("marks grid") << "MarksGr";
        QTest::newRow("window") << "";
    }
    void escapeIsSeenWhateverHasTheFocus()
    {
        QFETCH(QString, target);
        QWidget* widget = target.isEmpty() ? static_cast<QWidget*>(window.get())
                                           : window->findChild<QWidget*>(target);
        QVERIFY(widget);
        widget->setFocus();
        const QString before = window->editor()->toPlainText();
        QTest::keyClick(widget, Qt::Key_Escape);
        QVERIFY(window->netPanel().stopRequested());
        QCOMPARE(window->editor()->toPlainText(), before); // passed on, changing nothing
        QTest::keyClick(window->editor(), Qt::Key_X);
        QVERIFY(window->editor()->toPlainText() != before); // other keys reach the editor
    }

    // The bar is 9 wide and the client area 449. Dragged to 440 the panel would get 449 - 9 - 440
    // = 0, so it is held at 160. Dragged to 5 the bar stops at 160, which leaves 449 - 9 - 160 =
    // 280 for the panel. At 200 neither limit applies and the panel gets 240.
    void splitterKeepsPanelAndBevelWide_data()
    {
        QTest::addColumn<int>("dragTo");
        QTest::addColumn<int>("panelWidth");
        QTest::newRow("far right") << 440 << 160;
        QTest::newRow("far left") << 5 << 449 - 9 - 160;
        QTest::newRow("in between") << 200 << 449 - 9 - 200;
    }
    void splitterKeepsPanelAndBevelWide()
    {
        QFETCH(int, dragTo);
        QFETCH(int, panelWidth);
        auto* splitter = child<platform::Splitter>("Splitter1");
        auto* panel = child("Panel1");
        auto* bevel = child("Bevel1");
        // A real drag: press on the bar, move, release.
        const QPoint grab(4, 100);
        QMouseEvent press(QEvent::MouseButtonPress, grab, splitter->mapToGlobal(grab),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(splitter, &press);
        // Adding 4, the x of the grab point, makes the bar's left edge land on dragTo. For 200 the
        // pointer goes to 204 in the parent, which is 204 - 271 = -67 in the splitter, a move of
        // -71 from the grab and so from 271 to 200. It is worked out while the bar still stands at
        // its old place.
        const QPoint target = splitter->mapFromParent(QPoint(dragTo + 4, 100));
        // A move is caused by no button, so the first button argument is NoButton, and the held
        // left button goes in the second. On release it is the other way round: the left button
        // caused the event and none is held any more.
        QMouseEvent move(QEvent::MouseMove, target, splitter->mapToGlobal(target), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(splitter, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, target, splitter->mapToGlobal(target),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(splitter, &release);

        QCOMPARE(panel->width(), panelWidth);
        // Whatever the drag, the panel's right edge stays at the client's edge and the bar stays
        // against its left edge; only the division between the two sides changes.
        QCOMPARE(panel->x() + panel->width(), 449);
        QCOMPARE(splitter->x() + splitter->width(), panel->x());
        QCOMPARE(bevel->width(), splitter->x()); // Splitter1Moved
    }

    void windowCannotBeMadeSmallerThanItsMinimum()
    {
        const int menu = window->menuBar()->height();
        // The menu bar's height is read from the window because it depends on the style and the
        // font; the rest of the minimum is fixed.
        QCOMPARE(window->minimumSize(), QSize(400 - 8, 300 - 34 - 20 + menu));
        window->resize(10, 10);
        QCOMPARE(window->size(), window->minimumSize());
    }

    // All the extra width goes to the bevel, while the panel keeps its 169 and moves right with
    // the splitter. The tool bar spans the whole width, 449 + 100 = 549, and the extra 40 of
    // height reaches both the bevel (339) and the panel (340).
    void wideningMovesPanelAndWidensBevel()
    {
        auto* panel = child("Panel1");
        auto* bevel = child("Bevel1");
        auto* splitter = child("Splitter1");
        const int panelX = panel->x();
        const int bevelWidth = bevel->width();
        const int splitterX = splitter->x();
        window->resize(window->width() + 100, window->height() + 40);
        QCOMPARE(panel->x(), panelX + 100);
        QCOMPARE(panel->width(), 169);
        QCOMPARE(splitter->x(), splitterX + 100);
        QCOMPARE(bevel->width(), bevelWidth + 100);
        QCOMPARE(bevel->height(), 299 + 40);
        QCOMPARE(child("ToolBar1")->width(), 549);
        QCOMPARE(panel->height(), 340);
    }

    // Two separate failures that must end in the same box. In the first row the opener would
    // report success, so the message can only come from the page being absent; in the second the
    // page exists and the opener reports failure.
    void infoWithoutTheHelpPage_data()
    {
        QTest::addColumn<bool>("pagePresent");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no page") << false << true;
        QTest::newRow("no application for it") << true << false;
    }
    void infoWithoutTheHelpPage()
    {
        QFETCH(bool, pagePresent);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        // Declared after dir, so it is destroyed first and the temporary folder is removed last.
        // The page is looked up by its bare name, which makes the current folder decide whether it
        // is found.
        const testing_support::CurrentFolder folder(dir.path());
        if (pagePresent) {
            QFile page(QStringLiteral("Dobran.htm"));
            QVERIFY(page.open(QIODevice::WriteOnly));
        }
        const testing_support::ShellOpener opener([opens](const QString&) { return opens; });
        const QString text = window->editor()->toPlainText();
        action("AboutInfo")->trigger();

        // A failed QCOMPARE returns from the test, so front() below is never called on an empty
        // record.
        QCOMPARE(MessageBox::shown().size(), size_t(1));
        const auto& box = MessageBox::shown().front();
        QCOMPARE(box.text, QStringLiteral("Не могу открыть файл \"Dobran.htm\""));
        QCOMPARE(box.caption, QStringLiteral("Ошибка"));
        QCOMPARE(box.icon, platform::BoxIcon::Information);
        QCOMPARE(box.buttons, platform::BoxButtons::Ok);
        QCOMPARE(box.owner.data(), static_cast<QWidget*>(window.get()));
        QCOMPARE(window->editor()->toPlainText(), text);
    }

    // The desktop's own opener, with xdg-mime and xdg-open replaced on PATH by
    // scripts: one that knows no application for the page, one that knows one.
    void infoThroughTheDesktopOpener_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::newRow("no application to open it") << false;
        QTest::newRow("an application for it") << true;
    }
    void infoThroughTheDesktopOpener()
    {
        QFETCH(bool, registered);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bin")));
        const QString bin = dir.filePath(QStringLiteral("bin"));
        const QString opened = dir.filePath(QStringLiteral("opened"));
        // A QVERIFY that fails in here marks the test as failed but returns only from the lambda.
        // The file is closed before it can be run, because Linux refuses to execute a file that is
        // still open for writing, and the owner's execute permission is needed for it to be found
        // on PATH.
        const auto script = [&](const QString& name, const QByteArray& body) {
            QFile file(QDir(bin).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + body);
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner));
        };
        // Both variants exit with success; only the empty output says that no application is
        // registered.
        script(QStringLiteral("xdg-mime"), registered ? "echo browser.desktop\n" : "exit 0\n");
        // Records its first argument without a newline, so the file can be compared with the
        // expected path exactly.
        script(QStringLiteral("xdg-open"),
               "printf '%s' \"$1\" > '" + QFile::encodeName(opened) + "'\n");
        const QByteArray path = qgetenv("PATH");
        // Made before PATH is changed, so the old value comes back on every way out, including the
        // early return below and a failed check.
        const testing_support::ScopeGuard restorePath([path] { qputenv("PATH", path); });
        qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
        const testing_support::CurrentFolder folder(dir.path());
        QVERIFY(testing_support::writeFile(QStringLiteral("Dobran.htm"), "<html></html>"));

        action("AboutInfo")->trigger();
        if (!registered) {
            QCOMPARE(MessageBox::shown().size(), size_t(1));
            const auto& box = MessageBox::shown().front();
            QCOMPARE(box.text, QStringLiteral("Не могу открыть файл \"Dobran.htm\""));
            QCOMPARE(box.caption, QStringLiteral("Ошибка"));
            QCOMPARE(box.icon, platform::BoxIcon::Information);
            QVERIFY(!QFile::exists(opened));
            return;
        }
        QVERIFY(MessageBox::shown().empty());
        // The opener is a separate process, so its result is waited for. The shell creates the
        // output file before printf writes to it, so the file existing is not enough and the
        // content is waited for as well.
        QTRY_VERIFY(QFile::exists(opened));
        QTRY_COMPARE(
            testing_support::readAll(opened),
            QFile::encodeName(QDir(dir.path()).absoluteFilePath(QStringLiteral("Dobran.htm"))));
    }

    void infoOpensThePageFromTheCurrentFolder()
    {
        QTemporaryDir dir;
        const testing_support::CurrentFolder folder(dir.path());
        QFile page(QStringLiteral("Dobran.htm"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        QString opened;
        // The page is named relative to the current folder, but the opener must receive an
        // absolute path. opened is declared before the opener that writes to it and therefore
        // outlives it.
        const testing_support::ShellOpener opener([&](const QString& path) {
            opened = path;
            return true;
        });
        action("AboutInfo")->trigger();
        QCOMPARE(opened, QDir(dir.path()).absoluteFilePath(QStringLiteral("Dobran.htm")));
        QVERIFY(MessageBox::shown().empty());
    }

    void creditsBox()
    {
        action("AboutAthor")->trigger();
        QCOMPARE(MessageBox::shown().size(), size_t(1));
        const auto& box = MessageBox::shown().front();
        QCOMPARE(box.caption, QStringLiteral("Информация о программе"));
        QCOMPARE(box.icon, platform::BoxIcon::Information);
        QVERIFY(box.text.startsWith(QStringLiteral("Korvala — программа для построения и испытания "
                                                   "сетей Петри.")));
        QCOMPARE(box.owner.data(), static_cast<QWidget*>(window.get()));
    }

    void graphsShowsTheGraphWindowModally()
    {
        // The dialog lives on the stack with the window as its parent. It is destroyed at the end
        // of this function, before cleanup() deletes the window, and so takes itself off the
        // parent's list of children. The window's pointer to it is cleared at the end for the same
        // reason.
        QDialog graphWindow(window.get());
        graphWindow.setObjectName(QStringLiteral("Form1"));
        window->setGraphWindow(&graphWindow);
        const QString text = window->editor()->toPlainText();
        QWidget* seen = nullptr;
        // Has to be set up before the trigger, which does not return while the dialog is modal.
        // The callback runs inside that wait, and closing the dialog there lets trigger() return.
        const auto watch = testing_support::whenModal([&](QWidget* modal) {
            seen = modal;
            modal->close();
        });
        action("mNetGraph")->trigger();
        QCOMPARE(seen, static_cast<QWidget*>(&graphWindow));
        QVERIFY(!graphWindow.isVisible());
        QCOMPARE(window->editor()->toPlainText(), text);
        window->setGraphWindow(nullptr);
    }

    void exitClosesTheWindow()
    {
        action("Exit")->trigger();
        QVERIFY(!window->isVisible());
    }

    // The keyboard can leave the editor: Tab moves on, Ctrl+Tab types a tab.
    void tabLeavesTheEditor()
    {
        window->show();
        window->activateWindow();
        // hasFocus() is true only in the active window, so without this wait the checks that the
        // editor has lost the focus would pass for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        platform::Memo* memo = window->editor();
        memo->setFocus();
        const QString before = memo->toPlainText();
        QTest::keyClick(memo, Qt::Key_Tab);
        QCOMPARE(memo->toPlainText(), before);
        QVERIFY(!memo->hasFocus());
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(memo->toPlainText(), before);
        QVERIFY(!memo->hasFocus());
        memo->setFocus();
        // With the cursor at the start, the typed tab must be the first character, which makes the
        // expected text simply a tab followed by the old text.
        memo->moveCursor(QTextCursor::Start);
        QTest::keyClick(memo, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), QLatin1Char('\t') + before);
        QVERIFY(memo->hasFocus());
    }

    // Enter on a focused fire button fires it, as Space does.
    void enterPressesAFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterPressesAFocusedButton()
    {
        QFETCH(int, key);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Built from the sample in the editor. Its transition 1 needs 1 token from P1, which holds
        // 2, so the first button is enabled and can be fired.
        window->netPanel().CreateNet();
        QVERIFY(!window->netPanel().runButtons().empty());
        QWidget* button = window->netPanel().runButtons().front();
        QVERIFY(button->isEnabled());
        button->setFocus();
        QVERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key(key));
        // Exactly 1 also shows that a single key click, a press and a release, does not fire the
        // transition twice.
        QCOMPARE(window->netPanel().countLabels().front()->text(), QStringLiteral("1"));
    }

    void accessibleNames()
    {
        QCOMPARE(window->marksGrid()->accessibleName(), QStringLiteral("Количество фишек"));
        QCOMPARE(window->editor()->accessibleName(), QStringLiteral("Описание сети"));
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated .moc included in the same file,
// after the class.
KORVALA_QTEST_MAIN(MainWindow)
#include "tst_main_window.moc"
