// The delivered files met through the real windows: every example opens in the
// main window as it would from a file manager and builds without refusal, and
// the help page names every menu command, button and heading as the windows
// show it, the token game's in "Схема сети" too.

#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "petri/HistoryTab.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"
#include "support/QtTestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

#include <memory>

using platform::MessageBox;

// Two data-driven tests take the delivered files through the real windows. For each test the slot
// ending in _data builds the rows, and the slot of the same name then runs once per row. The
// example rows come from the folder listing, and each one is opened, compared with its file and
// built into a net. The caption rows are read off live windows and then looked up in the help page
// text. Both rely on one shared record of message boxes, which init() empties before every row so
// that no box carries over.
class DeliveryWindows : public QObject
{
    Q_OBJECT

    static QByteArray fileBytes(const QString& path)
    {
        // A file that cannot be opened gives empty bytes, so an unreadable help page makes every
        // caption lookup fail instead of passing.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QString helpPage()
    {
        return QString::fromUtf8(fileBytes(QStringLiteral(KORVALA_HELP_PAGE)));
    }

private slots:
    void init() { MessageBox::clearShown(); }

    void exampleBuildsInTheMainWindow_data()
    {
        QTest::addColumn<QString>("path");
        const QDir folder(QStringLiteral(KORVALA_EXAMPLES_DIR));
        const QStringList names = folder.entryList({QStringLiteral("*.dbr")}, QDir::Files);
        // A folder without examples has to fail here, because with no rows there would be nothing
        // to build.
        QVERIFY(!names.isEmpty());
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
    }
    void exampleBuildsInTheMainWindow()
    {
        QFETCH(QString, path);
        app::TFormP window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.openAtStart(path);
        QVERIFY2(MessageBox::shown().empty(), "loading the file showed a box");
        // The comparison is on bytes, so a changed encoding or line ending shows as well as
        // changed text.
        QCOMPARE(window.editor()->textBytes(), fileBytes(path));

        window.findChild<QAction*>(QStringLiteral("mNetCreate"))->trigger();
        // Boxes with other captions are let through; a refusal fails the row and prints its own
        // text as the reason.
        for (const platform::ShownBox& box : MessageBox::shown())
            QVERIFY2(box.caption != petri::NetPanel::refusalCaption(), qPrintable(box.text));
        const petri::DmManager* net = window.netPanel().net();
        // QVERIFY returns from the slot on null, which keeps the counts below from reading through
        // a null net.
        QVERIFY(net);
        QCOMPARE(int(window.netPanel().runButtons().size()), int(net->PerCount));
        QCOMPARE(window.marksGrid()->colCount(), int(net->PosCount));
        QVERIFY(window.findChild<QAction*>(QStringLiteral("mNetStart"))->isEnabled());
    }

    void helpPageNamesWhatTheWindowsShow_data()
    {
        QTest::addColumn<QString>("caption");
        app::TFormP mainWindow;
        // Both windows are gone when this function returns; the rows keep only the caption
        // strings.
        graphs::TForm1 graphWindow(&mainWindow);

        QStringList captions = {mainWindow.windowTitle(), graphWindow.windowTitle()};
        for (QAction* menu : mainWindow.menuBar()->actions()) {
            captions << menu->text();
            // Separators are left out because a blank caption would fail the emptiness check in
            // the test itself.
            for (QAction* item : menu->menu()->actions())
                if (!item->isSeparator())
                    captions << item->text();
        }
        for (const char* label : {"NameLab", "KolZapLab", "MarksLab"})
            captions << mainWindow.findChild<QLabel*>(QString::fromLatin1(label))->text();
        for (const char* label : {"MatLabel", "LabelK", "Label1"})
            captions << graphWindow.findChild<QLabel*>(QString::fromLatin1(label))->text();
        for (QPushButton* button : graphWindow.findChildren<QPushButton*>())
            captions << button->text();
        captions << graphWindow.findChild<QCheckBox*>(QStringLiteral("AutoBox"))->text();
        // The token game's tab and commands in "Схема сети".
        petri::NetSchemeWindow scheme(mainWindow.netPanel(), &mainWindow);
        captions << scheme.tabs()->tabText(scheme.tabs()->indexOf(scheme.historyTab()));
        for (const char* bar : {"HistoryBar", "NetSchemeGameBar"})
            for (QAction* command :
                 scheme.findChild<QToolBar*>(QString::fromLatin1(bar))->actions())
                if (!command->isSeparator())
                    captions << command->text();

        for (const QString& caption : captions)
            QTest::newRow(qPrintable(caption)) << caption;
    }
    void helpPageNamesWhatTheWindowsShow()
    {
        QFETCH(QString, caption);
        QVERIFY(!caption.isEmpty());
        // Quoted whole, trailing blanks included ("Запуск ", "Вершины ").
        const QString quoted = QStringLiteral("«%1»").arg(caption);
        // The quotation marks bound the caption on both sides, so a longer caption that merely
        // contains this one does not count as a mention.
        QVERIFY2(helpPage().contains(quoted), qPrintable(quoted));
    }
};

KORVALA_QTEST_MAIN(DeliveryWindows)
#include "tst_delivery_windows.moc"
