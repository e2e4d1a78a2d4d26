// The real korvala executable, started offscreen the way a file manager
// starts it: with no argument, with a description file that opens, with one
// that does not. A probe plugin inside it reports the boxes and the editor's
// text and closes the main window; the program must then end with code 0.

#include "app/Descriptions.h"
#include "support/Files.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// What one run of the program left behind. boxes keeps the order in which the probe printed them;
// editor is overwritten by each editor line, so the last one counts.
struct Outcome
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QStringList boxes;
    QString editor;
    QString errors;
};

Outcome runProgram(const QStringList& arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt looks for plugins in this folder too, and the next variable names the one to load at
    // start. Without the pair nothing would report or close the window, and the run would last
    // until the wait gives up.
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(KORVALA_PROBE_PATH));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("korvalaprobe"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KORVALA_EXECUTABLE), arguments);
    Outcome outcome;
    // One minute at most. A run over that leaves finished false, which the test checks before it
    // looks at the status or the code.
    outcome.finished = program.waitForFinished(60000);
    if (!outcome.finished)
        program.kill();
    outcome.status = program.exitStatus();
    outcome.code = program.exitCode();
    outcome.errors = QString::fromLocal8Bit(program.readAllStandardError());
    for (const QByteArray& line : program.readAllStandardOutput().split('\n')) {
        // Texts come percent-encoded, so that one holding line breaks still fits on one output
        // line: "editor: Pos 2,%0APer 1," gives two lines of text.
        const auto text = [&](const char* prefix) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(qstrlen(prefix))));
        };
        if (line.startsWith("box: "))
            outcome.boxes << text("box: ");
        else if (line.startsWith("editor: "))
            outcome.editor = text("editor: ");
    }
    return outcome;
}

} // namespace

class Program : public QObject
{
    Q_OBJECT

private slots:
    void startsAndEndsWithCodeZero_data()
    {
        // "" no argument; "absent" a file that is not there; "fifo" a named pipe
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expectedText"); // "" the sample
        QTest::newRow("no argument") << QString() << QByteArray() << QString();
        // The file has CRLF line ends and Windows-1251 bytes, one per letter; the editor is
        // expected to hold single line feeds and the five Cyrillic letters.
        QTest::newRow("a file that opens")
            << QStringLiteral("net.dbr")
            << QByteArray("Pos 2,\r\nPer 1,\r\n\xD4\xE8\xF8\xEA\xE8\r\n")
            << QStringLiteral("Pos 2,\nPer 1,\nФишки\n");
        QTest::newRow("a file that does not open")
            << QStringLiteral("absent") << QByteArray() << QString();
        QTest::newRow("a named pipe") << QStringLiteral("fifo") << QByteArray() << QString();
    }
    void startsAndEndsWithCodeZero()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expectedText);
        QTemporaryDir dir;
        QStringList arguments;
        QString path;
        if (!file.isEmpty()) {
            path =
                dir.filePath(file == QLatin1String("absent") ? QStringLiteral("absent.dbr") : file);
            // Opening a pipe for reading waits until somebody writes to it, and nobody does here.
            // A program that tried would hang until the time limit.
            if (file == QLatin1String("fifo"))
                QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            else if (file != QLatin1String("absent"))
                QVERIFY(testing_support::writeFile(path, bytes));
            arguments << path;
        }

        const Outcome outcome = runProgram(arguments);
        QVERIFY2(outcome.finished, qPrintable(outcome.errors));
        QCOMPARE(outcome.status, QProcess::NormalExit);
        QVERIFY2(outcome.code == 0, qPrintable(outcome.errors));
        if (file == QLatin1String("absent"))
            QCOMPARE(outcome.boxes, QStringList{QStringLiteral("Cannot open file %1.").arg(path)});
        else if (file == QLatin1String("fifo"))
            QCOMPARE(outcome.boxes,
                     QStringList{QStringLiteral("Открываются только обычные файлы, а %1 — "
                                                "именованный канал (FIFO)")
                                     .arg(path)});
        else
            QCOMPARE(outcome.boxes, QStringList());
        // The rows without an expected text, the two refused files among them, must end with the
        // sample in the editor, the final line feed included.
        const QString sample = app::sampleDescription().join(QLatin1Char('\n')) + QLatin1Char('\n');
        QCOMPARE(outcome.editor, expectedText.isEmpty() ? sample : expectedText);
    }
};

// The test process itself shows no window; the child process has its own application, so a core
// application is enough here.
QTEST_GUILESS_MAIN(Program)
#include "tst_program.moc"
