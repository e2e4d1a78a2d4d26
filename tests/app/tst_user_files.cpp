// Every command that reads or writes a file the user names, through the real
// windows: a named pipe is refused at once by each reader, and each writer,
// on a full disk, keeps the old file whole (or leaves no new one) and says so
// in the same words and the same box as every other save.

#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "petri/AnalysisWindow.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/SpinEdit.h"
#include "platform/StringGrid.h"
#include "support/Files.h"
#include "support/MainWindow.h"
#include "support/QtTestMain.h"
#include "support/SmallDisk.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::BoxAnswer;
using platform::BoxIcon;
using platform::FileDialog;
using platform::MessageBox;
using testing_support::readAll;
using testing_support::writeFile;

namespace {

// Triggers the windows' own actions with file-dialog answers queued beforehand, then judges the
// outcome by the recorded message boxes, the window's state and the bytes left on disk. The pipe
// test runs each reading command beside a watcher thread. Both save tests take their rows from one
// table and start the save through one helper, once on a filled disk and once with room. Each row
// gets fresh windows and a fresh temporary folder. The net built here moves one token between two
// places, so its markings are 1,0 and 0,1.
const QByteArray TwoMarkings = "Pos 2, Per 2, In {1,0, 0,1}, Out {0,1, 1,0}, Marks {1,0}";

// Should a reader block on the pipe after all, the pipe gets a writer every
// few seconds, which lets the open return: the fault shows as a failed test,
// not as one that never ends.
class PipeWatch
{
public:
    explicit PipeWatch(const QString& fifo)
        : m_fifo(QFile::encodeName(fifo)), m_thread([this] { watch(); })
    {}
    // Stops the thread before the members it uses go away. Destroying a std::thread that is still
    // joinable would end the program, so the join cannot be left out.
    ~PipeWatch()
    {
        {
            // The flag is set under the mutex so that the change cannot fall between the waiter's
            // check and its sleep, where the wake-up would be lost. The inner scope then frees the
            // mutex before the join, because watch() must take it again to leave its wait.
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // True once watch() has managed to open the pipe for writing, which means that a reader was
    // there. It takes no lock, so it can be asked while the thread is running.
    bool unblocked() const { return m_unblocked; }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        // wait_for returns the predicate's value: false after four seconds without m_done, which
        // runs the body, and true once the destructor has set it, which ends the loop.
        while (!m_wake.wait_for(lock, std::chrono::seconds(4), [this] { return m_done; })) {
            // With O_NONBLOCK, opening a pipe for writing fails at once when nobody has it open
            // for reading. The watcher therefore cannot hang itself, and a valid descriptor proves
            // that a reader is there. Closing it again gives that reader end of file.
            const int fd = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_unblocked = true;
                ::close(fd);
            }
        }
    }

    QByteArray m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    // Atomic because the watcher thread writes it while the test thread may read it without the
    // mutex.
    std::atomic<bool> m_unblocked = false;
    // Declared last: members are constructed in this order, so the path, mutex, condition and
    // flags exist before the thread starts to use them.
    std::thread m_thread;
};

} // namespace

class UserFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<app::TFormP> window;
    std::unique_ptr<graphs::TForm1> graphWindow;
    // Holds the pipe, the mount point of the small disk and the saved files of one row.
    std::unique_ptr<QTemporaryDir> dir;

    QAction* action(QObject* in, const char* name) { return testing_support::findAction(in, name); }
    QString path(const QString& name) const { return dir->filePath(name); }
    // Gives an empty text when no box was shown, so a comparison fails cleanly instead of calling
    // back() on an empty list. Once a comparison with a non-empty text has passed, the tests may
    // use back() directly.
    QString lastBox() const
    {
        return MessageBox::shown().empty() ? QString() : MessageBox::shown().back().text;
    }
    void build()
    {
        window->editor()->setTextBytes(TwoMarkings);
        action(window.get(), "mNetCreate")->trigger();
        QVERIFY(window->netPanel().net());
    }
    // Opens the analysis window and returns it when its work is over. The result is null if the
    // window is not found or the work takes more than 30 seconds, so callers check it first.
    petri::AnalysisWindow* analysis()
    {
        action(window.get(), "mAnalysisProperties")->trigger();
        auto* w = window->findChild<petri::AnalysisWindow*>("AnalysisProperties");
        if (w && w->isWorking()) {
            // The spy counts only signals sent after it exists. It is therefore set up just when
            // work is still running; waiting for work already over would use up the whole timeout.
            QSignalSpy done(w, &petri::AnalysisWindow::finished);
            if (!done.wait(30000))
                return nullptr;
        }
        return w;
    }
    QObject* netScheme()
    {
        action(window.get(), "mNetScheme")->trigger();
        return window->findChild<petri::NetSchemeWindow*>();
    }
    QObject* graphScheme()
    {
        // Fills a symmetric 3 by 3 matrix with a zero diagonal: 1-2 gets 3, 1-3 gets 4 and 2-3
        // gets 5. Being symmetric, it reads the same whichever index is the row.
        graphWindow->vertexCount()->setValue(3);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                graphWindow->matrix()->setCell(j, i, QString::number(i == j ? 0 : i + j));
        action(graphWindow.get(), "GraphSchemeOpen")->trigger();
        return graphWindow->findChild<QWidget*>(QStringLiteral("GraphScheme"));
    }

    // Sets up what `command` saves and starts it with the dialog answered.
    void startSave(const QString& command, const QString& file)
    {
        // The remaining commands work on a built net, so build() runs for them first. The prefix
        // "graph" matches the graph scheme rows only; "reachability" does not begin with it.
        if (command != QLatin1String("description") && command != QLatin1String("matrix csv") &&
            command != QLatin1String("log") && !command.startsWith(QLatin1String("graph")))
            build();
        // Queued after build(), which needs no file, and before the trigger, which asks for one.
        // The tests later check that no answer is left over.
        FileDialog::setNextAnswer(file);
        if (command == QLatin1String("description")) {
            // The description is saved from the editor's text, so a fragment that makes no net is
            // enough.
            window->editor()->setPlainText(QStringLiteral("Pos 1,"));
            action(window.get(), "FileSave")->trigger();
        } else if (command == QLatin1String("pnml")) {
            action(window.get(), "mExportPnml")->trigger();
        } else if (command == QLatin1String("report")) {
            petri::AnalysisWindow* w = analysis();
            QVERIFY(w);
            // The report is started by a push button rather than by an action, hence the click.
            w->findChild<QPushButton*>("SaveReport")->click();
        } else if (command.startsWith(QLatin1String("reachability"))) {
            petri::AnalysisWindow* w = analysis();
            QVERIFY(w);
            // The last word of the row's command picks the format: "reachability svg" takes the
            // first action, "reachability png" the second.
            action(w,
                   command.endsWith(QLatin1String("svg")) ? "ReachabilitySvg" : "ReachabilityPng")
                ->trigger();
        } else if (command.startsWith(QLatin1String("net scheme"))) {
            QObject* scheme = netScheme();
            QVERIFY(scheme);
            action(scheme, command.endsWith(QLatin1String("svg")) ? "NetSchemeSvg" : "NetSchemePng")
                ->trigger();
        } else if (command.startsWith(QLatin1String("plot"))) {
            // The plot's actions belong to the same window as the net scheme's.
            QObject* scheme = netScheme();
            QVERIFY(scheme);
            action(scheme, command.endsWith(QLatin1String("csv")) ? "MarkingCsv" : "MarkingPng")
                ->trigger();
        } else if (command == QLatin1String("matrix csv")) {
            action(graphWindow.get(), "mSaveMatrixCsv")->trigger();
        } else if (command == QLatin1String("log")) {
            // Gives the log a line of its own to save, with text outside ASCII.
            graphWindow->log()->addLine(QStringLiteral("Минимум по медиане точка: 1"));
            action(graphWindow.get(), "mSaveLog")->trigger();
        } else if (command.startsWith(QLatin1String("graph scheme"))) {
            QObject* scheme = graphScheme();
            QVERIFY(scheme);
            action(scheme,
                   command.endsWith(QLatin1String("svg")) ? "GraphSchemeSvg" : "GraphSchemePng")
                ->trigger();
        } else {
            // A row whose command matches no branch fails here instead of passing without a save.
            QFAIL("no such command");
        }
    }

private slots:
    // Each row closes its windows. With Qt's default, closing the last one would ask the
    // application to quit and could cut short the event loops of later rows.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        window = testing_support::openMainWindow();
        graphWindow = std::make_unique<graphs::TForm1>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    void cleanup()
    {
        // The windows go before the folder, so no window outlives the files it was working with.
        graphWindow.reset();
        testing_support::closeMainWindow(window);
        dir.reset();
    }

    void namedPipeIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Open") << "FileOpen";
        QTest::newRow("Create from an empty editor") << "mNetCreate";
        QTest::newRow("PNML import") << "mImportPnml";
        QTest::newRow("CSV load") << "mLoadMatrixCsv";
    }
    void namedPipeIsRefusedAtOnce()
    {
        QFETCH(QString, command);
        const QString fifo = path(QStringLiteral("pipe.dbr"));
        // Nobody writes to this pipe, so an ordinary blocking open for reading would wait without
        // end.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const bool graph = command == QLatin1String("mLoadMatrixCsv");
        if (command == QLatin1String("mNetCreate"))
            window->editor()->clear(); // the command opens a file first
        else if (!graph)
            MessageBox::setNextAnswer(BoxAnswer::No); // the offer to save the sample
        // The state before the command, to be compared after the refusal.
        const QString text = window->editor()->toPlainText();
        const QString cell = graphWindow->matrix()->cell(2, 1);
        FileDialog::setNextAnswer(fifo);
        {
            // The watcher lives only for this block; its destructor joins the thread even when the
            // check below returns early.
            const PipeWatch watch(fifo);
            action(graph ? static_cast<QObject*>(graphWindow.get()) : window.get(),
                   command.toLatin1().constData())
                ->trigger();
            QVERIFY2(!watch.unblocked(), "the command waited for a writer");
        }
        QCOMPARE(lastBox(), QStringLiteral("Открываются только обычные файлы, а %1 — именованный "
                                           "канал (FIFO)")
                                .arg(fifo));
        QCOMPARE(MessageBox::shown().back().icon, BoxIcon::Stop);
        // No answer left means that the command did ask for a file, so the refusal concerns the
        // pipe and not an earlier step.
        QCOMPARE(FileDialog::pendingAnswers(), 0);
        // What a refusal leaves differs: the CSV load keeps the matrix, the PNML import keeps the
        // editor's text, and the two commands that open a description end with the template and no
        // net.
        if (graph) {
            QCOMPARE(graphWindow->matrix()->cell(2, 1), cell);
        } else if (command == QLatin1String("mImportPnml")) {
            QCOMPARE(window->editor()->toPlainText(), text); // nothing was replaced
        } else {
            QCOMPARE(window->editor()->lines().first(), QStringLiteral("Pos 0,")); // the template
            QVERIFY(!window->netPanel().net());
        }
    }

    void everySaveKeepsTheOldFileOnAFullDisk_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing");
        const struct
        {
            const char* command;
            const char* name;
        } saves[] = {
            {"description", "net.dbr"},
            {"pnml", "net.pnml"},
            {"report", "report.txt"},
            {"reachability svg", "graph.svg"},
            {"reachability png", "graph.png"},
            {"net scheme svg", "net.svg"},
            {"net scheme png", "net.png"},
            {"plot csv", "plot.csv"},
            {"plot png", "plot.png"},
            {"matrix csv", "matrix.csv"},
            {"log", "log.txt"},
            {"graph scheme svg", "graph.svg"},
            {"graph scheme png", "graph.png"},
        };
        for (const auto& save : saves) {
            // Thirteen saves, each over an old file and as a new one, make 26 rows.
            for (const bool existing : {true, false})
                QTest::addRow("%s, %s", save.command, existing ? "over an old file" : "a new file")
                    << QString::fromLatin1(save.command) << QString::fromLatin1(save.name)
                    << existing;
        }
    }
    void everySaveKeepsTheOldFileOnAFullDisk()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(bool, existing);
        // A local object, so it is destroyed before cleanup() removes the folder that holds its
        // mount point.
        testing_support::SmallDisk disk(path(QStringLiteral("small")));
        if (!disk.mounted())
            QSKIP(qPrintable(
                QStringLiteral("cannot mount a small tmpfs here (%1); a full disk is not tested")
                    .arg(disk.error())));
        const QString file = path(QStringLiteral("small/") + name);
        const QByteArray old = "the old file, whole\n";
        // The old file must be written before the disk is filled, as there would be no room for it
        // afterwards.
        if (existing)
            QVERIFY(writeFile(file, old));
        QVERIFY2(disk.fill(), "the small disk did not fill up");

        startSave(command, file);
        QCOMPARE(FileDialog::pendingAnswers(), 0);
        QCOMPARE(lastBox(), QStringLiteral("Cannot create file %1.").arg(file));
        QCOMPARE(MessageBox::shown().back().icon, BoxIcon::Stop);
        QCOMPARE(MessageBox::shown().back().caption, QStringLiteral("Korvala"));
        // readAll gives "<unreadable>" for a file it cannot read, which is the expected result
        // when there was no old file.
        QCOMPARE(readAll(file), existing ? old : QByteArray("<unreadable>"));
        // Hidden files are listed too, so a leftover temporary file would show. The expected order
        // holds because "filler" sorts before each name in the table.
        QCOMPARE(QDir(path(QStringLiteral("small"))).entryList(QDir::Files | QDir::Hidden),
                 existing ? QStringList({QStringLiteral("filler"), name})
                          : QStringList({QStringLiteral("filler")}));
    }

    // The same saves with room: each writes a file that is there and whole.
    void everySaveWritesWithRoom_data() { everySaveKeepsTheOldFileOnAFullDisk_data(); }
    // Runs on the table of the full-disk test, so a save added there is tried both ways.
    void everySaveWritesWithRoom()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(bool, existing);
        const QString file = path(name);
        if (existing)
            QVERIFY(writeFile(file, "the old file, whole\n"));
        startSave(command, file);
        QVERIFY2(MessageBox::shown().empty(), qPrintable(lastBox()));
        const QByteArray bytes = readAll(file);
        QVERIFY(bytes != "the old file, whole\n" && bytes != "<unreadable>");
        // A PNG must decode and an SVG must reach its closing tag, which a file cut short would
        // not. For the other formats it is enough that the bytes are new and readable.
        if (name.endsWith(QLatin1String(".png")))
            QVERIFY(!QImage::fromData(bytes, "PNG").isNull());
        else if (name.endsWith(QLatin1String(".svg")))
            QVERIFY(bytes.trimmed().endsWith("</svg>"));
        // The saved file stands alone: no temporary file is left beside it.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }
};

KORVALA_QTEST_MAIN(UserFiles)
#include "tst_user_files.moc"
