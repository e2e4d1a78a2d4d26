// The graph window's matrix and log in files, on real widgets: a CSV file
// loads whole or not at all, a saved matrix loads back, the saved log holds
// the log's lines, and korvala-batch prints byte for byte the lines the
// window writes to its log for the same file.

#include "graphs/MatrixFiles.h"
#include "graphs/TForm1.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/SpinEdit.h"
#include "platform/StringGrid.h"
#include "support/Batch.h"
#include "support/ContextMenu.h"
#include "support/Files.h"
#include "support/QtTestMain.h"
#include "support/WindowTest.h"
#include "tests/support/SplitMix.h"

#include <QAction>
#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using platform::FileDialog;
using platform::MessageBox;
using testing_support::readAll;
using testing_support::writeFile;

// Drives the graph window through its own menu actions and buttons, with files in a temporary
// folder, and compares the grids, the message boxes, the log and the saved bytes with what each
// case expects. Qt Test calls init before and cleanup after every data row, so each row has a new
// window and folder. A typical test writes a file, queues its path as the file dialog's answer,
// triggers the action and reads the widgets back. The queued answers and shown boxes are kept
// outside the window, so init has to clear them as well. The last test runs the batch program on
// the file the window has just loaded and compares the two outputs.
class MatrixFiles : public testing_support::WindowTest<graphs::TForm1>
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) const { return dir->filePath(name); }
    int N() const { return window->vertexCount()->value(); }
    QString cell(int col, int row) const { return window->matrix()->cell(col, row); }

    void load(const QString& file)
    {
        // The answer has to be queued before the trigger, because the action asks for its file
        // while trigger() is still running.
        FileDialog::setNextAnswer(file);
        action("mLoadMatrixCsv")->trigger();
    }
    // All cells of the matrix and the coefficients, for "nothing changed".
    QStringList grids() const
    {
        // The count comes first, and row 0 and column 0 take in the headers, so a change in size
        // or header shows up too. With 3 vertices the list has 1 + 16 + 3 = 20 entries.
        QStringList all{QString::number(N())};
        for (int row = 0; row <= N(); ++row)
            for (int col = 0; col <= N(); ++col)
                all << cell(col, row);
        for (int row = 0; row < N(); ++row)
            all << window->coefficients()->cell(0, row);
        return all;
    }
    QStringList logLines() const { return window->log()->lines(); }

    static QByteArray batch(const QStringList& args)
    {
        // QStringLiteral accepts only a literal, so the build must define KORVALA_BATCH as a
        // quoted string.
        return testing_support::runBatch(QStringLiteral(KORVALA_BATCH), args);
    }

private slots:
    void init()
    {
        MessageBox::clearShown();
        FileDialog::clearAnswers();
        dir = std::make_unique<QTemporaryDir>();
        window = std::make_unique<graphs::TForm1>();
        // Nothing is painted offscreen, so the mirror fill never runs; keep it
        // off all the same, so that the grids hold exactly the file.
        window->autoFill()->setChecked(false);
    }
    void cleanup()
    {
        window.reset();
        dir.reset();
        // An answer still queued means that an expected file dialog never opened. The check stands
        // last because a failing QCOMPARE returns at once and would skip the resets above it.
        QCOMPARE(FileDialog::pendingAnswers(), 0);
    }

    void commandsAreInTheContextMenus()
    {
        const QStringList matrixMenu = testing_support::contextMenuTexts(window->matrix());
        QVERIFY(matrixMenu.contains(action("mLoadMatrixCsv")->text()));
        QVERIFY(matrixMenu.contains(action("mSaveMatrixCsv")->text()));
        QVERIFY(
            testing_support::contextMenuTexts(window->log()).contains(action("mSaveLog")->text()));
        QVERIFY(window->matrix()->actions().contains(action("mLoadMatrixCsv")));
        QVERIFY(window->matrix()->actions().contains(action("mSaveMatrixCsv")));
        QVERIFY(window->log()->actions().contains(action("mSaveLog")));
        // The checks above compare each action's text with itself and would pass with any wording;
        // these three fix the wording.
        QCOMPARE(action("mLoadMatrixCsv")->text(), QStringLiteral("Загрузить матрицу из CSV…"));
        QCOMPARE(action("mSaveMatrixCsv")->text(), QStringLiteral("Сохранить матрицу в CSV…"));
        QCOMPARE(action("mSaveLog")->text(), QStringLiteral("Сохранить журнал…"));
    }

    // Our commands come after Qt's own, which the log keeps.
    void logMenuKeepsQtsCommands()
    {
        window->log()->setLines({QStringLiteral("Ход выполнения"), QStringLiteral("    ")});
        const QStringList menu = testing_support::contextMenuTexts(window->log());
        const auto copy = menu.indexOf(QStringLiteral("Копировать"));
        const auto selectAll = menu.indexOf(QStringLiteral("Выделить всё"));
        const auto save = menu.indexOf(action("mSaveLog")->text());
        const QByteArray shown = menu.join(QLatin1Char('|')).toUtf8();
        // indexOf gives -1 for a missing entry, so this chain proves that all three are present as
        // well as in order. The whole menu is printed on failure.
        QVERIFY2(copy >= 0 && selectAll > copy && save > selectAll, shown.constData());
        // The slice runs from "select all" up to, but not including, the save command, so the "-"
        // entry must lie between the two groups.
        QVERIFY2(menu.mid(selectAll, save - selectAll).contains(QStringLiteral("-")),
                 shown.constData());
    }

    void loadSetsTheCountTheCellsAndTheCoefficients_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("coefficients");
        // The header line is not counted as a vertex, and a fourth column beside three rows is the
        // coefficients. The empty one in the middle stays empty, since its column has other
        // values.
        QTest::newRow("with coefficients")
            << QByteArray("В1;В2;В3;К\n0;4;;7\n4;0;-2;\n;9;0;1\n") << QStringList{"7", "", "1"};
        QTest::newRow("without") << QByteArray("0,4,\n4,0,-2\n,9,0\n")
                                 << QStringList{"1", "1", "1"};
        // Not a column of empty coefficients, which would make every median 0.
        QTest::newRow("a separator ending every line")
            << QByteArray("0;4;;\n4;0;-2;\n;9;0;\n") << QStringList{"1", "1", "1"};
    }
    void loadSetsTheCountTheCellsAndTheCoefficients()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, coefficients);
        window->matrix()->setCell(3, 1, QStringLiteral("old")); // overwritten by an empty cell
        // The second coefficient is expected to be empty in the first case and 1 in the others, so
        // a leftover 5 fails in all of them.
        window->coefficients()->setCell(0, 1, QStringLiteral("5"));
        QVERIFY(writeFile(path("m.csv"), file));
        load(path("m.csv"));
        QVERIFY(MessageBox::shown().empty());
        QCOMPARE(N(), 3);
        const QStringList rows[] = {{"0", "4", ""}, {"4", "0", "-2"}, {"", "9", "0"}};
        for (int i = 0; i < 3; ++i) {
            // Matrix cells are addressed column first and start at 1, after the headers:
            // rows[0][1], the "4", is cell(2, 1). The coefficient grid has no header row, so its
            // rows start at 0.
            for (int j = 0; j < 3; ++j)
                QCOMPARE(cell(j + 1, i + 1), rows[i][j]);
            QCOMPARE(window->coefficients()->cell(0, i), coefficients[i]);
        }
        QCOMPARE(cell(1, 0), QStringLiteral("1")); // the headers follow the count
    }

    void aBadFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        // Rows and columns in the messages count from 1. The bad cell is in the last row, after
        // two good ones, so a loader that filled the grid while reading would be caught.
        QTest::newRow("text") << QByteArray("0;1;2\n1;0;2\n2;zwei;0\n")
                              << QStringLiteral("Строка 3, столбец 2: «zwei»");
        // The second row has two cells of three, and the message names the first missing one,
        // column 3.
        QTest::newRow("short row")
            << QByteArray("0;1;2\n1;0\n2;1;0\n") << QStringLiteral("Строка 2, столбец 3");
        QTest::newRow("one row") << QByteArray("0;1\n") << QStringLiteral("Строка 1: в файле 1");
    }
    void aBadFileChangesNothing()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        // Four vertices, where the longer files have three rows, so that a load which only changed
        // the count would also show.
        window->vertexCount()->setValue(4);
        window->matrix()->setCell(2, 1, QStringLiteral("8"));
        window->coefficients()->setCell(0, 3, QStringLiteral("6"));
        const QStringList before = grids();
        QVERIFY(writeFile(path("bad.csv"), file));
        load(path("bad.csv"));
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        const auto& box = MessageBox::shown().front();
        // Only the start of the message is compared; the rest of its wording is free to change.
        QVERIFY2(box.text.startsWith(message), qPrintable(box.text));
        QCOMPARE(box.caption, QString::fromUtf8(graphs::MatrixCsvCaption));
        QCOMPARE(box.icon, platform::BoxIcon::Warning);
        QCOMPARE(grids(), before);
    }

    void aSavedMatrixLoadsBack()
    {
        window->vertexCount()->setValue(3);
        window->matrix()->setCell(2, 1, QStringLiteral("12"));
        window->matrix()->setCell(1, 3, QStringLiteral("-4"));
        window->coefficients()->setCell(0, 2, QStringLiteral("9"));
        const QStringList saved = grids();
        FileDialog::setNextAnswer(path("saved.csv"));
        action("mSaveMatrixCsv")->trigger();
        // The exact bytes are fixed: a UTF-8 byte order mark, a header line, semicolons and CRLF
        // line ends. Cell (2, 1) is column 2 of row 1, so the 12 is the second field of the first
        // data line.
        QCOMPARE(readAll(path("saved.csv")),
                 QByteArray("\xEF\xBB\xBF"
                            "В1;В2;В3;Коэфф-ты\r\n0;12;;1\r\n;0;;1\r\n-4;;0;9\r\n"));

        // Both the count and a saved cell are changed, so the final comparison passes only if the
        // load brings back 3 vertices and the 12.
        window->vertexCount()->setValue(5);
        window->matrix()->setCell(2, 1, QStringLiteral("1"));
        load(path("saved.csv"));
        QVERIFY(MessageBox::shown().empty());
        QCOMPARE(grids(), saved);
    }

    void theSavedLogHoldsItsLines()
    {
        window->findChild<QPushButton*>(QStringLiteral("Median"))->click();
        FileDialog::setNextAnswer(path("log.txt"));
        action("mSaveLog")->trigger();
        const QByteArray saved = readAll(path("log.txt"));
        QVERIFY(saved.startsWith("Ход выполнения\n\n    \nВнешняя медиана\n"));
        // The log is read again after saving, so the save itself must not add a line to it. Every
        // line ends in a bare LF, the last one included.
        QCOMPARE(saved, (logLines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }

    // The same file in the window (loaded, then the button) and in korvala-batch.
    void batchPrintsTheWindowsLogLines_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("medians, worked example") << "medians" << QByteArray("0;5;2\n1;0;3\n");
        QTest::newRow("medians, no coefficients")
            << "medians" << QByteArray("0,1,3\n1,0,2\n3,2,0\n");
        QTest::newRow("kruskal, worked example")
            << "kruskal" << QByteArray("0,1,3\n1,0,2\n3,2,0\n");
        QTest::newRow("kruskal, loops and negatives")
            << "kruskal" << QByteArray("В1;В2;В3;В4\n-1;2;;7\n2;3;1;\n;1;0;-1\n7;;-1;4\n");
        // Random matrices from a fixed seed, asymmetric, with empty cells and coefficients.
        testing_support::SplitMix random(1717);
        // All rounds draw from one generator, so adding, removing or reordering a draw changes
        // every matrix after it.
        for (int round = 0; round < 6; ++round) {
            const int n = random.between(2, 12);
            QByteArray file;
            for (int i = 0; i < n; ++i) {
                // The loop runs to n inclusive: n matrix cells and then one coefficient, n + 1
                // fields in a row.
                for (int j = 0; j <= n; ++j) {
                    if (j > 0)
                        file += ';';
                    if (!random.percent(20))
                        file += QByteArray::number(random.between(-50, 1000));
                }
                file += "\r\n";
            }
            // Both commands get the same file, so each round makes two rows.
            for (const char* command : {"medians", "kruskal"})
                QTest::addRow("%s, random %d", command, round) << command << file;
        }
        QTest::newRow("medians, 100 vertices, wrapping sums") << "medians" << [] {
            QByteArray file;
            for (int i = 0; i < 100; ++i) {
                // The cells run from 2000000000 down to 2000000000 - 99 * 99 = 1999990199. Each
                // fits a 32-bit int, whose limit is 2147483647, but the sum of any two does not,
                // so the window and the batch program must wrap alike.
                for (int j = 0; j < 100; ++j)
                    file += QByteArray::number(2000000000 - i * j) + ',';
                file += "70000\n";
            }
            return file;
        }();
    }
    void batchPrintsTheWindowsLogLines()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, file);
        QVERIFY(writeFile(path("g.csv"), file));
        load(path("g.csv"));
        QVERIFY(MessageBox::shown().empty());
        // The log may already hold lines, and the batch program prints only the result, so just
        // the lines added by the click are compared.
        const int before = int(logLines().size());
        window
            ->findChild<QPushButton*>(command == "medians" ? QStringLiteral("Median")
                                                           : QStringLiteral("Kraskal"))
            ->click();
        QByteArray shown;
        for (const QString& line : logLines().mid(before))
            shown += line.toUtf8() + '\n';
        // Without this, two empty outputs would count as a match.
        QVERIFY(shown.size() > 0);
        QCOMPARE(batch({command, path("g.csv")}), shown);
    }
};

// The moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file gets
// its meta-object code from there.
KORVALA_QTEST_MAIN(MatrixFiles)
#include "tst_matrix_files.moc"
