// The graph window on real widgets: the matrix follows the vertex count, typed
// values mirror into the symmetric cell when a cell is painted, cells are
// coloured by value, the layout follows the splitter, and both calculations
// write their lines to the log.

#include "graphs/TForm1.h"
#include "platform/Look.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/SpinEdit.h"
#include "platform/Splitter.h"
#include "platform/StringGrid.h"
#include "support/QtTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include <algorithm>
#include <memory>

using platform::MessageBox;
using platform::StringGrid;

namespace {

// Exercises TForm1 with keystrokes, clicks and direct cell writes, then reads back cell text,
// pixels, geometry and log lines. Painting is part of the behaviour under test: a value is copied
// into its symmetric cell when the grid paints, so tests call paintMatrix, or grab an image,
// before they look at the mirror. Expected colours are written with red in the lowest byte and go
// through rgb before they are compared with image pixels. Tests with a matching _data slot run
// once for each of its rows.
QRgb rgb(unsigned colorRef)
{
    return qRgb(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

} // namespace

// init and cleanup run around every test and every data row, so each starts from a new window with
// ten vertices and no edit carries over.
class GraphWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<graphs::TForm1> window;

    StringGrid* sg1() { return window->matrix(); }
    StringGrid* sg2() { return window->coefficients(); }
    platform::SpinEdit* spin() { return window->vertexCount(); }
    // The type takes part in the search: a widget with the right name but another class gives
    // null.
    template <class T = QWidget> T* child(const char* name)
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    // Types a value into a matrix cell the way a user does, and leaves the cell.
    void typeInto(int col, int row, const QString& text)
    {
        sg1()->setFocus();
        sg1()->setCurrentCell(col, row);
        // The keys go to the grid itself, which opens its editor on typing. Return then commits
        // the text and closes the editor.
        QTest::keyClicks(sg1(), text);
        // A failed QVERIFY leaves only this helper. The test is marked as failed, but its next
        // lines still run.
        QVERIFY(sg1()->isEditorOpen());
        QTest::keyClick(sg1()->editor(), Qt::Key_Return);
        QVERIFY(!sg1()->isEditorOpen());
    }
    // Makes the grid paint every visible cell now.
    void paintMatrix() { (void)sg1()->grab(); }

    // Samples just inside the bottom right corner, because text starts at the top left and would
    // spoil the colour there. Grabbing paints the grid, so with auto-fill on this call can also
    // write mirrored values.
    QRgb fillOf(int col, int row)
    {
        const QImage image = sg1()->grab().toImage();
        const QRect r = sg1()->cellRect(col, row);
        return image.pixel(r.right() - 1, r.bottom() - 1) & 0xFFFFFF;
    }

    // Selecting all makes the first key replace the old text. The grids follow each key, so typing
    // 150 passes through 1 and 15, and typing 10 shrinks the matrix to one vertex before it grows.
    void setVertexCount(const QString& text)
    {
        spin()->lineEdit()->setFocus();
        spin()->lineEdit()->selectAll();
        QTest::keyClicks(spin()->lineEdit(), text);
    }

    QStringList logLines() { return window->log()->lines(); }

private slots:
    void init()
    {
        MessageBox::clearShown();
        window = std::make_unique<graphs::TForm1>();
        window->show();
        // Only an active window gives its widgets real keyboard focus, which the typing and focus
        // tests depend on.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() { window.reset(); }

    void startState()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Постороение и вычисление графов"));
        QCOMPARE(window->size(), QSize(533, 326));
        // This comes to 482 by 326, so the window starts at its minimum height and can lose 51
        // pixels of width.
        QCOMPARE(window->minimumSize(), QSize(490 - 8, 360 - 34));
        QCOMPARE(sg1()->colCount(), 11);
        QCOMPARE(sg1()->rowCount(), 11);
        // The coefficient grid has no heading row, so vertex k is in row k - 1 there and in row k
        // of the matrix.
        for (int k = 1; k <= 10; ++k) {
            QCOMPARE(sg1()->cell(k, 0), QString::number(k));
            QCOMPARE(sg1()->cell(0, k), QString::number(k));
            QCOMPARE(sg1()->cell(k, k), QStringLiteral("0"));
            QCOMPARE(sg2()->cell(0, k - 1), QStringLiteral("1"));
        }
        QCOMPARE(sg1()->cell(0, 0), QString());
        QCOMPARE(sg1()->cell(2, 1), QString());
        QCOMPARE(sg2()->rowCount(), 10);
        QCOMPARE(sg2()->colCount(), 1);
        QCOMPARE(logLines(), (QStringList{"Ход выполнения", ""}));
        QVERIFY(window->autoFill()->isChecked());
        QCOMPARE(spin()->value(), 10);
        QCOMPARE(child<QPushButton>("Median")->text(), QStringLiteral("Медианы"));
        QCOMPARE(child<QPushButton>("Kraskal")->text(), QStringLiteral("Краскала"));
        QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("Вершины "));
        QCOMPARE(child<QLabel>("LabelAl")->text(), QStringLiteral("Алгоритмы:"));
        QCOMPARE(child<QLabel>("MatLabel")->text(), QStringLiteral("Матрица расстояний"));
        QCOMPARE(child<QLabel>("LabelK")->text(), QStringLiteral("Коэфф-ты"));
        QCOMPARE(window->autoFill()->text(), QStringLiteral("Автозаполнение"));
        QCOMPARE(paintedWhite(), true);
    }
    // Qt Test runs only private slots that return void, so this one is a helper and not a test.
    // Empty cells and the zeros of the diagonal both count as white.
    bool paintedWhite()
    {
        for (int c = 1; c <= 10; ++c)
            for (int r = 1; r <= 10; ++r)
                if (fillOf(c, r) != 0xFFFFFF)
                    return false;
        return true;
    }

    void layoutAtStart()
    {
        // The layout step has run once: SG1 ends 3 pixels under SG2's left part.
        auto* splitter = child("Splitter1");
        // The parts fill the width of 533: the splitter takes 367 to 371, and the panel starts at
        // 372 and is 161 wide.
        QCOMPARE(splitter->geometry(), QRect(367, 0, 5, 326));
        QCOMPARE(child("Panel1")->geometry(), QRect(372, 0, 161, 326));
        QCOMPARE(sg2()->x(), 367 - 55);
        QCOMPARE(sg2()->width(), 50);
        QCOMPARE(sg1()->width(), 367 - 60);
        // With the splitter at 367, SG2 starts at 312 and SG1 ends at 315, which makes the overlap
        // of 3.
        QCOMPARE(sg1()->x() + sg1()->width(), sg2()->x() + 3);
        QCOMPARE(sg1()->geometry().top(), 32);
        QCOMPARE(child("SEdit1")->geometry(), QRect(81, 8, 65, 22));
        QCOMPARE(child("LabelVer")->geometry(), QRect(1, 1, 159, 40));
        QCOMPARE(window->log()->geometry(), QRect(1, 41, 159, 284));
        // SG2 lies above SG1 where they overlap.
        const QPoint overlap = sg2()->mapTo(window.get(), QPoint(1, 10));
        // childAt returns the deepest widget, here the viewport inside the grid, so its parent is
        // compared.
        QCOMPARE(window->childAt(overlap)->parentWidget(), static_cast<QWidget*>(sg2()));
    }

    void tabOrder()
    {
        const QList<QWidget*> expected{child("Median"),   sg1(),  sg2(),
                                       child("Kraskal"),  spin(), window->log(),
                                       window->autoFill()};
        // Checks neighbours in pairs, so the last entry has no successor to look up.
        for (int i = 0; i + 1 < expected.size(); ++i) {
            QWidget* next = expected[i]->nextInFocusChain();
            // Tab passes over parts that hand the focus to their control.
            while (next && (next->focusPolicy() == Qt::NoFocus || next->focusProxy()))
                next = next->nextInFocusChain();
            QCOMPARE(next, expected[i + 1]);
        }
    }

    // Cells that fall outside a smaller matrix keep their text and come back when it grows, as
    // cell (7, 8) does. A change of count resets the diagonal to 0 and the coefficients to 1,
    // while distances inside both sizes stay.
    void vertexCountShrinksAndGrows()
    {
        typeInto(7, 8, QStringLiteral("4"));
        sg1()->setCell(3, 3, QStringLiteral("9")); // a diagonal the user changed
        sg2()->setCell(0, 1, QStringLiteral("5")); // a coefficient the user changed
        sg1()->setCell(2, 1, QStringLiteral("6")); // a distance inside both sizes
        setVertexCount(QStringLiteral("5"));
        QCOMPARE(sg1()->colCount(), 6);
        QCOMPARE(sg1()->rowCount(), 6);
        QCOMPARE(sg2()->rowCount(), 5);
        QCOMPARE(sg1()->cell(3, 3), QStringLiteral("0"));
        QCOMPARE(sg2()->cell(0, 1), QStringLiteral("1"));
        QCOMPARE(sg1()->cell(2, 1), QStringLiteral("6"));
        setVertexCount(QStringLiteral("10"));
        QCOMPARE(sg1()->colCount(), 11);
        QCOMPARE(sg1()->cell(7, 8), QStringLiteral("4"));
        QCOMPARE(sg2()->cell(0, 9), QStringLiteral("1"));
    }

    // The rows show the rule: a value is copied when it reads as non-zero and the mirror reads as
    // zero, which includes empty text and letters. Leading digits count, and the number is
    // written, not the typed text, so 12abc arrives as 12. A mirror that holds 5 is left alone.
    void mirror_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mirrorBefore");
        QTest::addColumn<bool>("autoFill");
        QTest::addColumn<QString>("mirrorAfter");
        QTest::newRow("empty mirror") << "3"
                                      << "" << true << "3";
        QTest::newRow("mirror holds 0") << "3"
                                        << "0" << true << "3";
        QTest::newRow("mirror holds text") << "3"
                                           << "abc" << true << "3";
        QTest::newRow("mirror holds 5") << "3"
                                        << "5" << true << "5";
        QTest::newRow("auto-fill off") << "3"
                                       << "" << false << "";
        QTest::newRow("007 mirrors as 7") << "007"
                                          << "" << true << "7";
        QTest::newRow("12abc mirrors as 12") << "12abc"
                                             << "" << true << "12";
        QTest::newRow("not a number") << "x"
                                      << "" << true << "";
        QTest::newRow("zero is not mirrored") << "0"
                                              << "" << true << "";
    }
    void mirror()
    {
        QFETCH(QString, typed);
        QFETCH(QString, mirrorBefore);
        QFETCH(bool, autoFill);
        QFETCH(QString, mirrorAfter);
        window->autoFill()->setChecked(autoFill);
        // The mirror is filled before typing, so the paint finds it in the state given by the row.
        sg1()->setCell(1, 2, mirrorBefore);
        typeInto(2, 1, typed);
        paintMatrix();
        // The typed cell keeps its exact text, even where its mirror gets the plain number.
        QCOMPARE(sg1()->cell(2, 1), typed);
        QCOMPARE(sg1()->cell(1, 2), mirrorAfter);
    }

    void valueBeingTypedIsMirroredOnlyWhenEditingEnds()
    {
        sg1()->setFocus();
        sg1()->setCurrentCell(3, 1);
        QTest::keyClicks(sg1(), QStringLiteral("8"));
        paintMatrix();
        // The text reaches the cell with each key, but the copy waits for the editor to close.
        // Otherwise the first digit of a longer number would fill the mirror, and a non-zero
        // mirror is not overwritten.
        QCOMPARE(sg1()->cell(3, 1), QStringLiteral("8"));
        QCOMPARE(sg1()->cell(1, 3), QString());
        QTest::keyClick(sg1()->editor(), Qt::Key_Return);
        paintMatrix();
        QCOMPARE(sg1()->cell(1, 3), QStringLiteral("8"));
    }

    void valueTypedBeforeAutoFillIsMirroredAtTheNextPaint()
    {
        // Turned off first so that the paint after typing leaves the mirror empty. The copy
        // depends on the state at paint time, not at typing time.
        window->autoFill()->setChecked(false);
        typeInto(4, 2, QStringLiteral("6"));
        paintMatrix();
        QCOMPARE(sg1()->cell(2, 4), QString());
        window->autoFill()->setChecked(true);
        QCOMPARE(sg1()->cell(2, 4), QString()); // ticking does not repaint by itself
        paintMatrix();
        QCOMPARE(sg1()->cell(2, 4), QStringLiteral("6"));
    }

    void headersNeverWrite()
    {
        paintMatrix();
        QCOMPARE(sg1()->cell(0, 0), QString());
        for (int k = 1; k <= 10; ++k)
            QCOMPARE(sg1()->cell(k, 0), QString::number(k));
        // Ten column headings, ten row headings and ten diagonal zeros make 30. Painting empty
        // cells must store nothing.
        QCOMPARE(sg1()->storedCellCount(), 10 * 3);
    }

    void cellColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<unsigned>("colorRef");
        // Indexed by the value from 0 to 9. The lowest byte is red: 0xF0CAA6 for 1 means red A6,
        // green CA, blue F0.
        const unsigned table[] = {0xFFFFFF, 0xF0CAA6, 0xC0DCC0, 0x008000, 0x00FF00,
                                  0x008080, 0x808000, 0x00FFFF, 0xFFFF00, 0xFF0000};
        for (int v = 0; v < 10; ++v)
            QTest::addRow("%d", v) << QString::number(v) << table[v];
        QTest::newRow("empty") << "" << 0xFFFFFFu;
        // Matches the colour of the last digit plus 1000 for each ten: 3 has 0x008000, and adding
        // 1000 gives 0x0083E8. For 10 the sum 0xFFFFFF + 1000 is 0x10003E7, of which the low 24
        // bits are 0x0003E7.
        QTest::newRow("13") << "13" << 0x0083E8u;
        QTest::newRow("007 as 7") << "007" << 0x00FFFFu;
        QTest::newRow("letters as 0") << "abc" << 0xFFFFFFu;
        QTest::newRow("10 wraps past white") << "10" << 0x0003E7u;
        QTest::newRow("negative") << "-4" << 0xC0C0FFu;
    }
    void cellColours()
    {
        QFETCH(QString, text);
        QFETCH(unsigned, colorRef);
        // Keeps the paint inside fillOf from writing the value into cell (3, 5) as well.
        window->autoFill()->setChecked(false);
        sg1()->setCell(5, 3, text);
        QCOMPARE(fillOf(5, 3), rgb(colorRef) & 0xFFFFFF);
    }

    void headerCellsUseTheMenuColour()
    {
        const QRgb menu = platform::clMenu().rgb() & 0xFFFFFF;
        // The corner, a column heading and a row heading are each sampled, since all three kinds
        // lie outside the values and must ignore the value colours.
        QCOMPARE(fillOf(0, 0), menu);
        QCOMPARE(fillOf(3, 0), menu);
        QCOMPARE(fillOf(0, 7), menu);
    }

    void textStartsAtTheCellsTopLeft()
    {
        window->autoFill()->setChecked(false);
        sg1()->setCell(4, 4, QStringLiteral("88"));
        const QImage image = sg1()->grab().toImage();
        const QRect r = sg1()->cellRect(4, 4);
        // Starting from the full cell size makes the test fail if no dark pixel is found at all.
        // Both minimums are offsets from the corner of the cell.
        int left = r.width();
        int top = r.height();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(image.pixel(x, y)) < 100) {
                    left = qMin(left, x - r.left());
                    top = qMin(top, y - r.top());
                }
        QVERIFY2(left <= 1, qPrintable(QString::number(left)));
        QVERIFY2(top <= 3, qPrintable(QString::number(top)));
    }

    void focusFrameOnlyWhileTheGridHasFocus()
    {
        window->autoFill()->setChecked(false);
        sg1()->setCurrentCell(6, 6);
        // The diagonal holds 0 at the start. It is emptied so that no digit can darken a sampled
        // pixel.
        sg1()->setCell(6, 6, QString());
        child("Median")->setFocus();
        QTRY_VERIFY(!sg1()->hasFocus());
        QImage image = sg1()->grab().toImage();
        QRect r = sg1()->cellRect(6, 6);
        // The middle of the top edge is white without focus and black with it. The left edge is
        // sampled too, so a line along the top alone would not pass as a frame.
        QCOMPARE(image.pixel(r.left() + r.width() / 2, r.top()) & 0xFFFFFF, 0xFFFFFFu);
        sg1()->setFocus();
        QTRY_VERIFY(sg1()->hasFocus());
        image = sg1()->grab().toImage();
        QCOMPARE(image.pixel(r.left() + r.width() / 2, r.top()) & 0xFFFFFF, 0x000000u);
        QCOMPARE(image.pixel(r.left(), r.top() + r.height() / 2) & 0xFFFFFF, 0x000000u);
        // Another cell is not framed.
        const QRect other = sg1()->cellRect(5, 5);
        QCOMPARE(image.pixel(other.left() + other.width() / 2, other.top()) & 0xFFFFFF, 0xFFFFFFu);
    }

    void spinEditReadings_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("text");
        // The columns are the count plus one heading column. Typed values are used as they stand,
        // here 1 and 150, and are limited to 2..100 when the focus leaves. Letters are replaced by
        // 2 at once.
        QTest::newRow("typed 1") << "1" << false << 2 << "1";
        QTest::newRow("typed 150") << "150" << false << 151 << "150";
        QTest::newRow("typed 150 then focus leaves") << "150" << true << 101 << "100";
        QTest::newRow("typed 1 then focus leaves") << "1" << true << 3 << "2";
        QTest::newRow("letters") << "ab" << false << 3 << "2";
    }
    void spinEditReadings()
    {
        QFETCH(QString, typed);
        QFETCH(bool, leave);
        QFETCH(int, columns);
        QFETCH(QString, text);
        setVertexCount(typed);
        if (leave) {
            child("Median")->setFocus();
            // The limit is applied on loss of focus, so the readings below must wait until the
            // field has really lost it.
            QTRY_VERIFY(!spin()->lineEdit()->hasFocus());
        }
        QCOMPARE(sg1()->colCount(), columns);
        QCOMPARE(sg2()->rowCount(), columns - 1);
        QCOMPARE(spin()->text(), text);
    }

    void emptyVertexCountBecomesTwo()
    {
        spin()->lineEdit()->setFocus();
        spin()->lineEdit()->selectAll();
        // Backspace removes the selected text and leaves the field empty, which is replaced by 2
        // without waiting for the focus to leave.
        QTest::keyClick(spin()->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(spin()->text(), QStringLiteral("2"));
        QCOMPARE(sg1()->colCount(), 3);
    }

    void vertexCountTakesThreeCharacters()
    {
        setVertexCount(QStringLiteral("1234"));
        // The fourth key is dropped, so the count is 123 and the matrix has 124 columns with its
        // heading.
        QCOMPARE(spin()->text(), QStringLiteral("123"));
        QCOMPARE(sg1()->colCount(), 124);
    }

    void extremeCountsLeaveTheWindowUsable_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>(
            "pasted"); // "-" alone is put back to "2", so "-5" can only be pasted
        QTest::addColumn<int>("columns");
        QTest::newRow("999") << "999" << false << 1000;
        QTest::newRow("0") << "0" << false << 1;
        QTest::newRow("-5") << "-5" << true << 1;
    }
    // Takes the count to an extreme, paints there, then returns to ten vertices and checks that
    // two distances survived and the medians still run. The headings and diagonal of 999 vertices
    // come to 3 * 999 = 2997 cells, and the two distances make 2999, which is why 4000 is a
    // fitting limit.
    void extremeCountsLeaveTheWindowUsable()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(int, columns);
        sg1()->setCell(2, 1, QStringLiteral("7"));
        sg1()->setCell(9, 4, QStringLiteral("2"));
        if (pasted) {
            spin()->lineEdit()->setFocus();
            spin()->lineEdit()->selectAll();
            // insert replaces the selection in a single change, so the field goes straight to -5
            // and does not pass through a lone minus.
            spin()->lineEdit()->insert(typed);
        } else {
            setVertexCount(typed);
        }
        QCOMPARE(sg1()->colCount(), columns);
        // With a count of 0 or less the matrix keeps only its heading column, but the coefficient
        // grid still has a row.
        QVERIFY(sg2()->rowCount() >= 1);
        paintMatrix();
        setVertexCount(QStringLiteral("10"));
        QCOMPARE(sg1()->cell(2, 1), QStringLiteral("7"));
        QCOMPARE(sg1()->cell(9, 4), QStringLiteral("2"));
        // Only cells that hold text are kept, not the million a 999-grid has.
        QVERIFY(sg1()->storedCellCount() < 4000);
        child<QPushButton>("Median")->click();
        // Two opening lines, three blocks with one value for each of ten vertices, and eight fixed
        // lines: four blank ones, three titles and the result.
        QCOMPARE(logLines().size(), 2 + 3 * 10 + 8);
    }

    void wideningMovesTheRightHandSide()
    {
        const QPoint labelK = child("LabelK")->pos();
        const int splitterX = child("Splitter1")->x();
        const int panelX = child("Panel1")->x();
        const int sg2X = sg2()->x();
        const int sg1W = sg1()->width();
        // Extra width goes to the matrix: the splitter, the panel and SG2 move by the full 100,
        // and SG1 grows by it. LabelK keeps its place, so it does not follow SG2.
        window->resize(window->width() + 100, window->height());
        QCOMPARE(child("Splitter1")->x(), splitterX + 100);
        QCOMPARE(child("Panel1")->x(), panelX + 100);
        QCOMPARE(sg2()->x(), sg2X + 100);
        QCOMPARE(sg1()->width(), sg1W + 100);
        QCOMPARE(child("LabelK")->pos(), labelK);
        window->resize(window->width(), window->height() + 50);
        // The button keeps its distance from the bottom edge, while SG2 takes the extra height.
        QCOMPARE(child("Median")->y(), 296 + 50);
        QCOMPARE(sg2()->height(), 257 + 50);
    }

    void splitterKeepsBothSidesWide_data()
    {
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("panelWidth");
        // Position 520 would leave the panel 533 - 5 - 520 = 8 pixels. It is held at 160, so the
        // splitter stops at 368.
        QTest::newRow("far right") << 520 << 160;
        // The left side keeps 160 as well, so the panel gets the remaining 368.
        QTest::newRow("far left") << 10 << 533 - 5 - 160;
    }
    void splitterKeepsBothSidesWide()
    {
        QFETCH(int, to);
        QFETCH(int, panelWidth);
        auto* splitter = child<platform::Splitter>("Splitter1");
        splitter->moveTo(to);
        QCOMPARE(child("Panel1")->width(), panelWidth);
        // The same offsets as at the start must hold after a move, measured from where the
        // splitter stopped and not from the requested position.
        QCOMPARE(sg2()->x(), splitter->x() - 55);
        QCOMPARE(sg1()->width(), splitter->x() - 60);
        QCOMPARE(child("Panel1")->x(), splitter->x() + 5);
    }

    // Row 1 holds the distance 5 to vertex 2, row 2 holds 1 to vertex 1, and the coefficients are
    // 2 and 3. The outer values weigh the columns: 3 * 1 = 3 and 2 * 5 = 10. The inner ones weigh
    // the rows: 3 * 5 = 15 and 2 * 1 = 2. The sums are 18 and 12, so vertex 2 is the result.
    void mediansAppendTheirBlock()
    {
        setVertexCount(QStringLiteral("2"));
        sg1()->setCell(2, 1, QStringLiteral("5"));
        sg1()->setCell(1, 2, QStringLiteral("1"));
        sg2()->setCell(0, 0, QStringLiteral("2"));
        sg2()->setCell(0, 1, QStringLiteral("3"));
        child<QPushButton>("Median")->click();
        const QStringList expected{"    ", "Внешняя медиана",
                                   "3",    "10",
                                   "    ", "Внутренняя медиана",
                                   "15",   "2",
                                   "    ", "Результирующая медиана",
                                   "18",   "12",
                                   "    ", "Минимум по медиане точка: 2"};
        QCOMPARE(logLines(), QStringList({"Ход выполнения", ""}) + expected);
        child<QPushButton>("Median")->click();
        // A second run appends a whole block and leaves the earlier output in place.
        QCOMPARE(logLines(), QStringList({"Ход выполнения", ""}) + expected + expected);
    }

    // The pairs weigh 1 for 1-2, 2 for 2-3 and 3 for 1-3. The first two already connect all
    // vertices, so 1-3 would close a cycle, and the total is 3. Pairs are logged as (column,row),
    // which gives (2,1) and (3,2).
    void spanningTreeOfTheWorkedExample()
    {
        setVertexCount(QStringLiteral("3"));
        sg1()->setCell(2, 1, QStringLiteral("1"));
        sg1()->setCell(3, 1, QStringLiteral("3"));
        sg1()->setCell(3, 2, QStringLiteral("2"));
        sg1()->setCell(1, 2, QStringLiteral("1"));
        sg1()->setCell(1, 3, QStringLiteral("3"));
        sg1()->setCell(2, 3, QStringLiteral("2"));
        child<QPushButton>("Kraskal")->click();
        QCOMPARE(logLines(),
                 (QStringList{"Ход выполнения", "", " (2,1) (3,2)", "Минимальн путь покрытия -3"}));
        QVERIFY(MessageBox::shown().empty());
    }

    // Unlike painting, which reads letters as 0, this calculation refuses text that is not a whole
    // integer. An empty error marks the accepted rows, and both hexadecimal forms stand for 16.
    void spanningTreeReadsCellsStrictly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("letters") << "abc"
                                 << "'abc' is not a valid integer value.";
        QTest::newRow("fraction") << "1.5"
                                  << "'1.5' is not a valid integer value.";
        QTest::newRow("blanks") << "   "
                                << "'   ' is not a valid integer value.";
        QTest::newRow("hex with $") << "$10"
                                    << "";
        QTest::newRow("hex with 0x") << "0x10"
                                     << "";
    }
    void spanningTreeReadsCellsStrictly()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        setVertexCount(QStringLiteral("2"));
        // Keeps any paint from copying the value, so cell (2, 1) is the only one that holds the
        // tested text.
        window->autoFill()->setChecked(false);
        sg1()->setCell(2, 1, text);
        const QStringList before = logLines();
        child<QPushButton>("Kraskal")->click();
        if (error.isEmpty()) {
            QCOMPARE(logLines(), before + QStringList({" (2,1)", "Минимальн путь покрытия -16"}));
            return;
        }
        // The log must be unchanged, so the failure has to stop the calculation before its first
        // line is written.
        QCOMPARE(logLines(), before); // nothing logged
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(MessageBox::shown().front().text, error);
        QCOMPARE(MessageBox::shown().front().caption, QStringLiteral("Korvala"));
        QCOMPARE(MessageBox::shown().front().icon, platform::BoxIcon::Stop);
        // The refused text stays in the cell for the user to correct.
        QCOMPARE(sg1()->cell(2, 1), text);
    }

    void focusLeavingTheSpinEditClampsBeforeTheCommandRuns()
    {
        setVertexCount(QStringLiteral("150"));
        QCOMPARE(sg1()->colCount(), 151);
        // A real mouse click moves the focus to the button before pressing it, which limits 150 to
        // 100 first. Calling click() would leave the focus in the field. The log then has 2 + 300
        // + 8 lines, one value per vertex in each block.
        QTest::mouseClick(child<QPushButton>("Median"), Qt::LeftButton);
        QCOMPARE(spin()->text(), QStringLiteral("100"));
        QCOMPARE(logLines().size(), 2 + 3 * 100 + 8);
    }

    void closingOnlyHides()
    {
        setVertexCount(QStringLiteral("4"));
        sg1()->setCell(2, 1, QStringLiteral("9"));
        window->autoFill()->setChecked(false);
        child<QPushButton>("Median")->click();
        const QStringList log = logLines();
        // Closing must keep the object and its state: the count, the cells, the check box and the
        // log are compared after showing the same window again.
        window->close();
        QVERIFY(!window->isVisible());
        window->show();
        QCOMPARE(spin()->text(), QStringLiteral("4"));
        QCOMPARE(sg1()->cell(2, 1), QStringLiteral("9"));
        QVERIFY(!window->autoFill()->isChecked());
        QCOMPARE(logLines(), log);
    }

    // The log's own lines never merge with what the user typed at its end.
    void outputStartsOnALineOfItsOwn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("added"); // lines after the typed one
        // With no distances entered there are no edges, so the spanning tree adds an empty edge
        // line and a total of 0.
        QTest::newRow("Краскала") << "Kraskal" << 2;
        QTest::newRow("Медианы") << "Median" << 3 * 10 + 8;
    }
    void outputStartsOnALineOfItsOwn()
    {
        QFETCH(QString, command);
        QFETCH(int, added);
        platform::Memo* log = window->log();
        log->setFocus();
        log->moveCursor(QTextCursor::End);
        QTest::keyClicks(log, QStringLiteral("note"));
        // The cursor was on an empty last line that lines() does not report, so the typed text
        // becomes a third line.
        QCOMPARE(logLines(), (QStringList{"Ход выполнения", "", "note"}));
        window->findChild<QPushButton*>(command)->click();
        const QStringList lines = logLines();
        // Exactly the lines of the calculation are added after the note: no blank line slips in
        // between, and the first of them is not glued to the typed text.
        QCOMPARE(lines.size(), 3 + added);
        QCOMPARE(lines.at(2), QStringLiteral("note"));
        if (command == QLatin1String("Kraskal"))
            QCOMPARE(lines.mid(3), (QStringList{"", "Минимальн путь покрытия -0"}));
        else
            QCOMPARE(lines.at(3), QStringLiteral("    "));
    }

    void logFollowsNewOutput()
    {
        // Puts the cursor at the top so that only new output can bring the view to the end. Two
        // runs add 76 lines, more than the log can show at once.
        window->log()->moveCursor(QTextCursor::Start);
        child<QPushButton>("Median")->click();
        child<QPushButton>("Median")->click();
        QCoreApplication::processEvents();
        QScrollBar* bar = window->log()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // The output ends with a line break, so the last block is empty and the last written line
        // is the one before it.
        const QTextBlock last = window->log()->document()->lastBlock().previous();
        QVERIFY(last.text().startsWith(QStringLiteral("Минимум по медиане точка: ")));
        QVERIFY(window->log()->viewport()->rect().contains(
            window->log()->cursorRect(QTextCursor(last))));
    }

    void logStartsWithNothingToUndo()
    {
        // The opening text is set by the program. If it were on the undo stack, the first Ctrl+Z
        // would erase it.
        QVERIFY(!window->log()->document()->isUndoAvailable());
        window->log()->setFocus();
        QTest::keyClick(window->log(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(logLines(), (QStringList{"Ход выполнения", ""}));
    }

    void tabLeavesTheLog()
    {
        window->log()->setFocus();
        QTest::keyClick(window->log(), Qt::Key_Tab);
        // A text editor may take Tab as a character. Here the text must stay as it was, and the
        // focus must go to the next control of the tab order.
        QCOMPARE(logLines(), (QStringList{"Ход выполнения", ""}));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->autoFill()));
    }

    void enterPressesAFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        // Both Enter keys are listed because Qt reports the main and the keypad one with different
        // key codes.
        QTest::newRow("Медианы, Enter") << "Median" << int(Qt::Key_Return);
        QTest::newRow("Медианы, keypad Enter") << "Median" << int(Qt::Key_Enter);
        QTest::newRow("Краскала, Enter") << "Kraskal" << int(Qt::Key_Return);
        QTest::newRow("Краскала, Space") << "Kraskal" << int(Qt::Key_Space);
    }
    void enterPressesAFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        auto* pressed = window->findChild<QPushButton*>(button);
        pressed->setFocus();
        QVERIFY(pressed->hasFocus());
        const int before = int(logLines().size());
        QTest::keyClick(pressed, Qt::Key(key));
        // Growth of the log shows that the key really ran the calculation and did not just reach
        // the button.
        QVERIFY(int(logLines().size()) > before);
    }

    // At the splitter's left limit the right-hand pane covers AutoBox and
    // must hide it: the pane paints its own background.
    void rightPaneHidesWhatLiesUnderIt()
    {
        auto* splitter = child<platform::Splitter>("Splitter1");
        // The left side is held at 160, so with a splitter of 5 the panel starts at 165.
        splitter->moveTo(0);
        QWidget* panel = child("Panel1");
        QCOMPARE(panel->x(), 165);
        // The overlap is shrunk by 2 pixels on each side to keep borders out of the comparison. An
        // empty rectangle would let the loops below pass without looking at a pixel, hence the
        // check that follows.
        const QRect covered =
            panel->geometry().intersected(window->autoFill()->geometry()).adjusted(2, 2, -2, -2);
        QVERIFY(!covered.isEmpty());
        const QImage image = window->grab().toImage();
        const QRgb face = window->palette().color(QPalette::Window).rgb();
        const QList<QWidget*> own{child("Label1"), spin()}; // what the pane itself shows there
        int other = 0;
        for (int y = covered.top(); y <= covered.bottom(); ++y)
            for (int x = covered.left(); x <= covered.right(); ++x) {
                const QPoint at(x, y);
                const bool ownControl = std::any_of(own.begin(), own.end(), [&](QWidget* w) {
                    // The control is mapped to window coordinates, which are those of the grabbed
                    // image.
                    return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()).contains(at);
                });
                if (!ownControl && image.pixel(at) != face)
                    ++other;
            }
        QCOMPARE(other, 0);
    }

    void escapeAndEnterDoNotCloseOrCalculate()
    {
        const QStringList before = logLines();
        // In a dialog Escape normally rejects and Enter presses the default button. Both keys go
        // to the window itself here, so neither may hide it or add to the log.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTest::keyClick(window.get(), Qt::Key_Return);
        QVERIFY(window->isVisible());
        QCOMPARE(logLines(), before);
    }
};

KORVALA_QTEST_MAIN(GraphWindow)
#include "tst_graph_window.moc"
