// The string grid driven as a user drives it: real keys and clicks on a shown
// window, paints forced with grab() and read back through the draw handler or
// from the pixels.

#include "platform/StringGrid.h"

#include "support/AccessibleHeads.h"
#include "support/QtTestMain.h"

#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>

using platform::StringGrid;

namespace {

// Cells 18 x 18 and a line after each: a stride of 19 pixels.
constexpr int Cell = 18;
constexpr int Stride = Cell + 1;

// A shown, active window holding one grid (no frame, no scroll bars, so the
// viewport is the grid) and a line edit to move the focus to.
struct GridWindow
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    StringGrid* grid = new StringGrid(window.get());
    QLineEdit* other = new QLineEdit(window.get());

    GridWindow(int cols, int rows, QSize viewport = {200, 200})
    {
        grid->setFrameStyle(QFrame::NoFrame);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setColCount(cols);
        grid->setRowCount(rows);
        grid->setDefaultColWidth(Cell);
        grid->setDefaultRowHeight(Cell);
        grid->setEditing(true);
        grid->setGeometry(QRect(QPoint(0, 0), viewport));
        other->setGeometry(0, viewport.height() + 5, 100, 20);
        window->resize(viewport.width() + 10, viewport.height() + 40);
        window->show();
        window->activateWindow();
        grid->setFocus();
    }

    bool ready() const { return QTest::qWaitForWindowActive(window.get()) && grid->hasFocus(); }

    // The whole grid, headers and all, in the grid's own coordinates.
    QImage grab() const { return grid->grab().toImage(); }

    // The centre of a cell in the grid's coordinates.
    QPoint centre(int col, int row) const { return grid->cellRect(col, row).center(); }

    // A click lands on whichever part of the grid shows the cell.
    void click(int col, int row, bool twice = false) const
    {
        const QPoint at = centre(col, row);
        QWidget* target = grid->childAt(at);
        QVERIFY(target);
        const QPoint local = target->mapFrom(grid, at);
        if (twice)
            QTest::mouseDClick(target, Qt::LeftButton, {}, local);
        else
            QTest::mouseClick(target, Qt::LeftButton, {}, local);
    }
};

struct Painted
{
    int calls = 0;
    StringGrid::CellState state = 0;
    QRect rect;
};

// Records what the grid hands its draw handler.
struct DrawLog
{
    QMap<QPair<int, int>, Painted> cells;

    StringGrid::DrawCellHandler handler()
    {
        return [this](QPainter& painter, int col, int row, const QRect& rect,
                      StringGrid::CellState state) {
            Painted& p = cells[{col, row}];
            ++p.calls;
            p.state = state;
            p.rect = rect;
            painter.fillRect(rect, Qt::yellow);
        };
    }
    int calls(int col, int row) const { return cells.value({col, row}).calls; }
};

// The ordinary cells a model said had changed, as (column, row) of the grid:
// what Qt's item view turns into an accessibility event for screen readers.
// (Qt sends the event itself only while an assistive tool listens, which the
// offscreen platform never has, so the test watches the model.)
QList<QPoint> changedCells(const QSignalSpy& spy, const StringGrid& grid)
{
    QList<QPoint> cells;
    for (const QList<QVariant>& call : spy) {
        const QModelIndex from = call.at(0).toModelIndex();
        const QModelIndex to = call.at(1).toModelIndex();
        if (from == to)
            cells << QPoint(from.column() + grid.fixedCols(), from.row() + grid.fixedRows());
    }
    return cells;
}

QRect inkBounds(const QImage& image, const QRect& area, QRgb background)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace

class StringGridTest : public QObject
{
    Q_OBJECT

private slots:
    void textOutsideTheCountsComesBack();
    void emptyTextTakesNoRoom();
    void hugeGridAllocatesNothingPerCell();
    void cellGeometry_data();
    void cellGeometry();
    void ownerDrawingPaintsEachVisibleCellOnce_data();
    void ownerDrawingPaintsEachVisibleCellOnce();
    void cellUnderTheEditorIsNotPainted();
    void defaultDrawing();
    void typingOpensTheEditorAndWritesAtOnce();
    void editorEndings_data();
    void editorEndings();
    void editorOpensOnWholeText_data();
    void editorOpensOnWholeText();
    void focusLeavingClosesTheEditor();
    void closingRepaintsAtOnce();
    void tabMoves_data();
    void tabMoves();
    void tabWithoutTabsLeavesTheGrid();
    void headersNeverBecomeCurrent();
    void scrollingKeepsTheHeaders();
    void shrinkingKeepsCurrentAndEditorInside();
    void notEditableNeverOpensAnEditor();
    void readableAsATable();
};

void StringGridTest::textOutsideTheCountsComesBack()
{
    GridWindow w(11, 11);
    StringGrid& g = *w.grid;
    g.setCell(9, 9, QStringLiteral("42"));
    g.setCell(3, 2, QStringLiteral("x"));
    g.setCell(30, 40, QStringLiteral("far")); // never inside the counts

    g.setColCount(6);
    g.setRowCount(6);
    QCOMPARE(g.colCount(), 6);
    QCOMPARE(g.cell(9, 9), QStringLiteral("42"));
    DrawLog log;
    g.setDefaultDrawing(false);
    g.setDrawCellHandler(log.handler());
    w.grab();
    QCOMPARE(log.calls(9, 9), 0);

    g.setColCount(11);
    g.setRowCount(11);
    log.cells.clear();
    w.grab();
    QCOMPARE(log.calls(9, 9), 1);
    QCOMPARE(g.cell(9, 9), QStringLiteral("42"));
    QCOMPARE(g.cell(3, 2), QStringLiteral("x"));
    QCOMPARE(g.cell(30, 40), QStringLiteral("far"));
    QCOMPARE(g.storedCellCount(), 3);

    // Counts below 1 are taken as 1 and lose nothing.
    g.setColCount(0);
    g.setRowCount(-5);
    QCOMPARE(g.colCount(), 1);
    QCOMPARE(g.rowCount(), 1);
    QCOMPARE(g.storedCellCount(), 3);
    // and the headers are headers again once there is room.
    g.setColCount(11);
    g.setRowCount(11);
    QCOMPARE(g.fixedCols(), 1);
    QCOMPARE(g.fixedRows(), 1);
}

void StringGridTest::emptyTextTakesNoRoom()
{
    GridWindow w(5, 5);
    StringGrid& g = *w.grid;
    QSignalSpy changed(&g, &StringGrid::cellChanged);
    g.setCell(2, 2, QStringLiteral("a"));
    g.setCell(2, 2, QStringLiteral("a")); // no change, no signal
    g.setCell(3, 3, QString());           // was empty already
    QCOMPARE(changed.count(), 1);
    QCOMPARE(g.storedCellCount(), 1);
    g.setCell(2, 2, QString());
    QCOMPARE(g.storedCellCount(), 0);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toInt(), 2);
    QCOMPARE(changed.last().at(1).toInt(), 2);
}

void StringGridTest::hugeGridAllocatesNothingPerCell()
{
    GridWindow w(11, 11, {300, 260});
    StringGrid& g = *w.grid;
    g.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    g.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int k = 1; k <= 10; ++k)
        g.setCell(k, k, QStringLiteral("0"));
    DrawLog log;
    g.setDefaultDrawing(false);
    g.setDrawCellHandler(log.handler());

    g.setColCount(1000);
    g.setRowCount(1000);
    w.grab();
    g.setCurrentCell(999, 999); // scrolls to the far corner
    w.grab();

    QCOMPARE(g.storedCellCount(), 10);
    // Only what the viewport shows is painted: two paints of at most a
    // screenful of cells each.
    int calls = 0;
    for (const Painted& p : log.cells)
        calls += p.calls;
    const int screen = (g.width() / Stride + 1) * (g.height() / Stride + 1);
    QVERIFY2(calls <= 2 * screen, qPrintable(QString::number(calls)));
    QCOMPARE(log.calls(999, 999), 1);
    // The scroll range counts cells: the last column ends wholly in view,
    // its line included, and the far corner is shown.
    const int shownCols = g.viewport()->width() / Stride;
    QCOMPARE(g.horizontalScrollBar()->maximum(), 1000 - 1 - shownCols);
    const QRect corner = g.cellRect(999, 999);
    QVERIFY(!corner.isEmpty());
    QVERIFY(corner.right() + 1 <= g.viewport()->geometry().right());
    QVERIFY(g.leftCol() >= 1000 - shownCols - 1);

    g.setColCount(11);
    g.setRowCount(11);
    QCOMPARE(g.storedCellCount(), 10);
    QCOMPARE(g.currentCell(), QPoint(10, 10));
    QCOMPARE(g.leftCol(), 1);
    QCOMPARE(g.horizontalScrollBar()->maximum(), 0);
}

void StringGridTest::cellGeometry_data()
{
    QTest::addColumn<int>("fixed");
    QTest::addColumn<int>("leftCol");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QRect>("rect");

    QTest::newRow("corner") << 1 << 1 << 0 << 0 << QRect(0, 0, Cell, Cell);
    QTest::newRow("header of column 3") << 1 << 1 << 3 << 0 << QRect(3 * Stride, 0, Cell, Cell);
    QTest::newRow("ordinary cell") << 1 << 1 << 2 << 4 << QRect(2 * Stride, 4 * Stride, Cell, Cell);
    QTest::newRow("no headers") << 0 << 0 << 0 << 1 << QRect(0, Stride, Cell, Cell);
    QTest::newRow("scrolled: first shown follows the header")
        << 1 << 5 << 5 << 1 << QRect(Stride, Stride, Cell, Cell);
    QTest::newRow("scrolled: header stays") << 1 << 5 << 0 << 2 << QRect(0, 2 * Stride, Cell, Cell);
    QTest::newRow("scrolled out") << 1 << 5 << 4 << 1 << QRect();
    QTest::newRow("partly in view counts as shown")
        << 1 << 1 << 5 << 1 << QRect(5 * Stride, Stride, Cell, Cell);
    QTest::newRow("beyond the right edge") << 1 << 1 << 6 << 1 << QRect();
    QTest::newRow("outside the counts") << 1 << 1 << 1 << 20 << QRect();
}

void StringGridTest::cellGeometry()
{
    QFETCH(int, fixed);
    QFETCH(int, leftCol);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QRect, rect);

    // 100 pixels wide: columns start at 0, 19, ..., 95; the sixth shows in part.
    GridWindow w(12, 10, {100, 200});
    StringGrid& g = *w.grid;
    g.setFixedCols(fixed);
    g.setFixedRows(fixed);
    g.horizontalScrollBar()->setValue(leftCol - fixed);
    QCOMPARE(g.leftCol(), leftCol);
    QCOMPARE(g.cellRect(col, row), rect);
    if (!rect.isEmpty() && rect.right() + 1 < g.width()) {
        // The line after the cell is drawn in a colour of its own.
        const QImage image = w.grab();
        const QRgb inside = image.pixel(rect.center());
        QVERIFY(image.pixel(rect.right() + 1, rect.center().y()) != inside);
        QVERIFY(image.pixel(rect.center().x(), rect.bottom() + 1) != inside);
    }
}

void StringGridTest::ownerDrawingPaintsEachVisibleCellOnce_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<int>("scrollTo");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QList<int>>("cols");
    QTest::addColumn<QList<int>>("rows");

    const QList<int> all = {0, 1, 2, 3, 4, 5};
    QTest::newRow("all cells, focused") << QSize(200, 200) << 0 << true << all << all;
    QTest::newRow("all cells, not focused") << QSize(200, 200) << 0 << false << all << all;
    // 100 x 60: columns at x < 100 (0 .. 95), rows at y < 60 (0 .. 57).
    QTest::newRow("clipped by the viewport")
        << QSize(100, 60) << 0 << true << QList<int>{0, 1, 2, 3, 4, 5} << QList<int>{0, 1, 2, 3};
    QTest::newRow("scrolled right")
        << QSize(100, 60) << 5 << true << QList<int>{0, 5, 6, 7, 8, 9} << QList<int>{0, 1, 2, 3};
}

void StringGridTest::ownerDrawingPaintsEachVisibleCellOnce()
{
    QFETCH(QSize, viewport);
    QFETCH(int, scrollTo);
    QFETCH(bool, focused);
    QFETCH(QList<int>, cols);
    QFETCH(QList<int>, rows);

    const int count = viewport.width() < 200 ? 20 : 6;
    GridWindow w(count, count, viewport);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setDefaultDrawing(false);
    g.horizontalScrollBar()->setValue(scrollTo > 0 ? scrollTo - 1 : 0);
    const QPoint current(cols.at(2), rows.at(2));
    g.setCurrentCell(current.x(), current.y());
    if (!focused)
        w.other->setFocus();
    DrawLog log;
    g.setDrawCellHandler(log.handler());
    w.grab();

    QCOMPARE(log.cells.size(), int(cols.size() * rows.size()));
    for (int row : rows) {
        for (int col : cols) {
            const QString where = QStringLiteral("cell %1,%2").arg(col).arg(row);
            const Painted p = log.cells.value({col, row});
            QVERIFY2(p.calls == 1, qPrintable(where));
            StringGrid::CellState want = 0;
            if (col == 0 || row == 0)
                want |= StringGrid::CellFixed;
            if (QPoint(col, row) == current)
                want |= focused ? StringGrid::CellSelected | StringGrid::CellFocused
                                : StringGrid::CellSelected;
            QVERIFY2(p.state == want, qPrintable(where));
            QVERIFY2(p.rect.size() == QSize(Cell, Cell), qPrintable(where));
        }
    }
}

void StringGridTest::cellUnderTheEditorIsNotPainted()
{
    GridWindow w(6, 6);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setDefaultDrawing(false);
    DrawLog log;
    g.setDrawCellHandler(log.handler());
    g.setCurrentCell(2, 3);
    g.openEditor();
    QVERIFY(g.isEditorOpen());
    log.cells.clear();
    w.grab();
    QCOMPARE(log.calls(2, 3), 0);
    QCOMPARE(log.cells.size(), 35);
    QCOMPARE(QRect(g.editor()->mapTo(&g, QPoint()), g.editor()->size()), g.cellRect(2, 3));
}

void StringGridTest::defaultDrawing()
{
    GridWindow w(6, 6);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setDefaultColWidth(40);
    g.setCell(1, 1, QStringLiteral("Wy"));
    g.setCell(2, 1, QStringLiteral("WWWWWWWWWWWWWWWW")); // longer than its cell
    g.setCurrentCell(3, 4);
    w.other->setFocus(); // no focus frame in the cells looked at
    const QImage image = w.grab();
    const QPalette pal = g.palette();
    const QRgb base = pal.color(QPalette::Base).rgb();

    const QRect cell = g.cellRect(1, 1);
    const QRect ink = inkBounds(image, cell, base);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(ink.left() >= cell.left() + 2 && ink.left() <= cell.left() + 4,
             qPrintable(QString::number(ink.left() - cell.left())));
    QVERIFY2(ink.top() >= cell.top() + 2 && ink.top() <= cell.top() + 6,
             qPrintable(QString::number(ink.top() - cell.top())));
    // Clipped: nothing of the long text reaches the next cell.
    QCOMPARE(inkBounds(image, g.cellRect(3, 1), base), QRect());
    // Headers in the face colour, ordinary cells in the base colour.
    QCOMPARE(QColor(image.pixel(g.cellRect(2, 0).center())), pal.color(QPalette::Window));
    QCOMPARE(QColor(image.pixel(g.cellRect(0, 3).center())), pal.color(QPalette::Window));
    QCOMPARE(QColor(image.pixel(g.cellRect(3, 3).center())), pal.color(QPalette::Base));

    // The focus frame: the current cell's edge, only while the grid has focus.
    const QRect current = g.cellRect(3, 4);
    QCOMPARE(QColor(image.pixel(current.topLeft())), pal.color(QPalette::Base));
    g.setFocus();
    QVERIFY(w.ready());
    const QImage focused = w.grab();
    QVERIFY(focused.pixel(current.topLeft()) != base);
    QVERIFY(focused.pixel(current.bottomRight()) != base);
    QCOMPARE(focused.pixel(current.center()), base);
}

void StringGridTest::typingOpensTheEditorAndWritesAtOnce()
{
    GridWindow w(6, 6);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setCell(2, 2, QStringLiteral("old"));
    g.setCurrentCell(2, 2);
    QSignalSpy changed(&g, &StringGrid::cellChanged);

    QTest::keyClick(&g, Qt::Key_7);
    QVERIFY(g.isEditorOpen());
    QCOMPARE(g.editor()->text(), QStringLiteral("7"));
    QCOMPARE(g.cell(2, 2), QStringLiteral("7"));
    QCOMPARE(changed.count(), 1);

    QTest::keyClicks(g.editor(), QStringLiteral("3a"));
    QCOMPARE(g.cell(2, 2), QStringLiteral("73a"));
    QCOMPARE(changed.count(), 3);
    QTest::keyClick(g.editor(), Qt::Key_Backspace);
    QCOMPARE(g.cell(2, 2), QStringLiteral("73"));
    QCOMPARE(changed.count(), 4);

    // A write from elsewhere shows in the open editor.
    g.setCell(2, 2, QStringLiteral("5"));
    QCOMPARE(g.editor()->text(), QStringLiteral("5"));
}

void StringGridTest::editorEndings_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("current");

    // The editor opens on (2, 2) holding "old" and "12" is typed over it.
    QTest::newRow("Enter keeps, stays") << int(Qt::Key_Return) << "12" << QPoint(2, 2);
    QTest::newRow("keypad Enter keeps, stays") << int(Qt::Key_Enter) << "12" << QPoint(2, 2);
    QTest::newRow("Escape puts back") << int(Qt::Key_Escape) << "old" << QPoint(2, 2);
    QTest::newRow("Up keeps, moves") << int(Qt::Key_Up) << "12" << QPoint(2, 1);
    QTest::newRow("Down keeps, moves") << int(Qt::Key_Down) << "12" << QPoint(2, 3);
}

void StringGridTest::editorEndings()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QPoint, current);

    GridWindow w(6, 6);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setCell(2, 2, QStringLiteral("old"));
    g.setCurrentCell(2, 2);
    QTest::keyClicks(&g, QStringLiteral("12"));
    QCOMPARE(g.cell(2, 2), QStringLiteral("12"));

    QTest::keyClick(g.editor(), Qt::Key(key));
    QVERIFY(!g.isEditorOpen());
    QVERIFY(!g.editor());
    QVERIFY(g.hasFocus());
    QCOMPARE(g.cell(2, 2), text);
    QCOMPARE(g.currentCell(), current);
}

void StringGridTest::editorOpensOnWholeText_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("F2") << "F2";
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("double click") << "double click";
}

void StringGridTest::editorOpensOnWholeText()
{
    QFETCH(QString, how);
    GridWindow w(6, 6);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setCell(3, 2, QStringLiteral("135"));
    if (how == QLatin1String("double click")) {
        w.click(3, 2);
        w.click(3, 2, true);
    } else {
        g.setCurrentCell(3, 2);
        QTest::keyClick(&g, how == QLatin1String("F2") ? Qt::Key_F2 : Qt::Key_Return);
    }
    QVERIFY(g.isEditorOpen());
    QCOMPARE(g.currentCell(), QPoint(3, 2));
    QVERIFY(g.editor()->hasFocus());
    QCOMPARE(g.editor()->selectedText(), QStringLiteral("135"));
    // Typing replaces the selection, cell and all.
    QTest::keyClicks(g.editor(), QStringLiteral("8"));
    QCOMPARE(g.cell(3, 2), QStringLiteral("8"));
}

void StringGridTest::focusLeavingClosesTheEditor()
{
    GridWindow w(6, 6);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setCurrentCell(1, 1);
    QTest::keyClicks(&g, QStringLiteral("44"));
    QVERIFY(g.isEditorOpen());

    // A click on a header keeps the edit going.
    w.click(3, 0);
    QVERIFY(g.isEditorOpen());
    QVERIFY(g.editor()->hasFocus());

    w.other->setFocus(Qt::MouseFocusReason);
    QVERIFY(!g.isEditorOpen());
    QCOMPARE(g.cell(1, 1), QStringLiteral("44"));
    QVERIFY(w.other->hasFocus());

    // A click on another cell while editing: closes, keeps, moves.
    g.setFocus();
    QTest::keyClicks(&g, QStringLiteral("9"));
    w.click(4, 3);
    QVERIFY(!g.isEditorOpen());
    QCOMPARE(g.cell(1, 1), QStringLiteral("9"));
    QCOMPARE(g.currentCell(), QPoint(4, 3));
    QVERIFY(g.hasFocus());
}

// What the graph window's mirror fill relies on: the edited cell is painted
// by the time the focus has moved on, before anything else runs.
void StringGridTest::closingRepaintsAtOnce()
{
    GridWindow w(6, 6);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setDefaultDrawing(false);
    QStringList seen;
    g.setDrawCellHandler([&](QPainter&, int col, int row, const QRect&, StringGrid::CellState) {
        if (col == 2 && row == 3)
            seen << g.cell(col, row);
    });
    g.setCurrentCell(2, 3);
    QTest::keyClicks(&g, QStringLiteral("5"));
    seen.clear();
    w.other->setFocus(Qt::MouseFocusReason);
    QCOMPARE(seen, QStringList{QStringLiteral("5")});

    g.setFocus();
    QTest::keyClicks(&g, QStringLiteral("6"));
    seen.clear();
    QTest::keyClick(g.editor(), Qt::Key_Return);
    QCOMPARE(seen, QStringList{QStringLiteral("6")});
}

void StringGridTest::tabMoves_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("tabs"); // the grid's Tab option
    QTest::addColumn<QPoint>("to"); // (-1, -1): the focus went to the next control

    // A 4 x 3 grid with one header row and column: ordinary cells (1..3, 1..2).
    QTest::newRow("next in the row") << QPoint(1, 1) << false << false << true << QPoint(2, 1);
    QTest::newRow("wraps to the next row")
        << QPoint(3, 1) << false << false << true << QPoint(1, 2);
    QTest::newRow("back in the row") << QPoint(2, 2) << true << false << true << QPoint(1, 2);
    QTest::newRow("back wraps to the row above")
        << QPoint(1, 2) << true << false << true << QPoint(3, 1);
    QTest::newRow("last cell leaves") << QPoint(3, 2) << false << false << true << QPoint(-1, -1);
    QTest::newRow("first cell leaves backwards")
        << QPoint(1, 1) << true << false << true << QPoint(-1, -1);
    QTest::newRow("closes the editor, then moves")
        << QPoint(3, 1) << false << true << true << QPoint(1, 2);
    QTest::newRow("closes the editor, then leaves")
        << QPoint(3, 2) << false << true << true << QPoint(-1, -1);
    // Without the option Tab leaves the grid either way, the editor too.
    QTest::newRow("no Tab option: leaves")
        << QPoint(2, 1) << false << false << false << QPoint(-1, -1);
    QTest::newRow("no Tab option: leaves backwards")
        << QPoint(2, 1) << true << false << false << QPoint(-1, -1);
    QTest::newRow("no Tab option: closes the editor, leaves")
        << QPoint(2, 1) << false << true << false << QPoint(-1, -1);
    QTest::newRow("no Tab option: closes the editor, leaves backwards")
        << QPoint(2, 1) << true << true << false << QPoint(-1, -1);
}

void StringGridTest::tabMoves()
{
    QFETCH(QPoint, from);
    QFETCH(bool, back);
    QFETCH(bool, editing);
    QFETCH(bool, tabs);
    QFETCH(QPoint, to);

    auto window = std::make_unique<QWidget>();
    auto* before = new QLineEdit(window.get());
    auto* grid = new StringGrid(window.get());
    auto* after = new QLineEdit(window.get());
    before->setGeometry(0, 0, 100, 20);
    grid->setGeometry(0, 25, 300, 100);
    after->setGeometry(0, 130, 100, 20);
    window->resize(300, 150);
    grid->setColCount(4);
    grid->setRowCount(3);
    grid->setEditing(true);
    grid->setTabs(tabs);
    window->show();
    grid->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    grid->setCurrentCell(from.x(), from.y());
    QWidget* keys = grid;
    if (editing) {
        QTest::keyClicks(grid, QStringLiteral("77"));
        QVERIFY(grid->isEditorOpen());
        keys = grid->editor();
    }

    QTest::keyClick(keys, back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY(!grid->isEditorOpen());
    if (editing)
        QCOMPARE(grid->cell(from.x(), from.y()), QStringLiteral("77"));
    if (to.x() < 0) {
        QCOMPARE(grid->currentCell(), from);
        QVERIFY(back ? before->hasFocus() : after->hasFocus());
    } else {
        QCOMPARE(grid->currentCell(), to);
        QVERIFY(grid->hasFocus());
    }
}

void StringGridTest::tabWithoutTabsLeavesTheGrid()
{
    GridWindow w(6, 6);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setCurrentCell(2, 2);
    QTest::keyClicks(&g, QStringLiteral("3"));
    QTest::keyClick(g.editor(), Qt::Key_Tab);
    QVERIFY(w.other->hasFocus());
    QVERIFY(!g.isEditorOpen());
    QCOMPARE(g.cell(2, 2), QStringLiteral("3"));
    QCOMPARE(g.currentCell(), QPoint(2, 2));
}

void StringGridTest::headersNeverBecomeCurrent()
{
    GridWindow w(6, 6);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    QCOMPARE(g.currentCell(), QPoint(1, 1));

    w.click(0, 3);
    w.click(3, 0);
    w.click(0, 0);
    QCOMPARE(g.currentCell(), QPoint(1, 1));
    g.setCurrentCell(0, 2);
    QCOMPARE(g.currentCell(), QPoint(1, 1));
    QTest::keyClick(&g, Qt::Key_Left);
    QTest::keyClick(&g, Qt::Key_Up);
    QCOMPARE(g.currentCell(), QPoint(1, 1));

    w.click(4, 2);
    QCOMPARE(g.currentCell(), QPoint(4, 2));
    QTest::keyClick(&g, Qt::Key_Home);
    QCOMPARE(g.currentCell(), QPoint(1, 2));
    QTest::keyClick(&g, Qt::Key_End);
    QCOMPARE(g.currentCell(), QPoint(5, 2));
    QTest::keyClick(&g, Qt::Key_Right);
    QTest::keyClick(&g, Qt::Key_PageDown);
    QCOMPARE(g.currentCell(), QPoint(5, 5));
    QTest::keyClick(&g, Qt::Key_PageUp);
    QCOMPARE(g.currentCell(), QPoint(5, 1));

    // A header row without a header column: every column can be current.
    g.setFixedCols(0);
    QCOMPARE(g.currentCell(), QPoint(0, 1));
    w.click(2, 0);
    QCOMPARE(g.currentCell(), QPoint(0, 1));
}

void StringGridTest::scrollingKeepsTheHeaders()
{
    // Room for the header and four ordinary cells each way (5 x 19 = 95).
    GridWindow w(30, 30, {95, 95});
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setCell(0, 12, QStringLiteral("row 12"));
    g.setCell(12, 0, QStringLiteral("col 12"));
    g.setDefaultDrawing(false);
    DrawLog log;
    g.setDrawCellHandler(log.handler());

    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(&g, Qt::Key_Right);
        QTest::keyClick(&g, Qt::Key_Down);
    }
    QCOMPARE(g.currentCell(), QPoint(12, 12));
    QCOMPARE(g.leftCol(), 9); // the current cell is the last one wholly shown
    QCOMPARE(g.topRow(), 9);
    QCOMPARE(g.cellRect(12, 12), QRect(4 * Stride, 4 * Stride, Cell, Cell));
    QCOMPARE(g.cellRect(0, 12), QRect(0, 4 * Stride, Cell, Cell));
    QCOMPARE(g.cellRect(12, 0), QRect(4 * Stride, 0, Cell, Cell));
    QCOMPARE(g.cellRect(8, 12), QRect());
    w.grab();
    QCOMPARE(log.cells.value({0, 12}).rect, QRect(0, 4 * Stride, Cell, Cell));
    QCOMPARE(log.cells.value({12, 0}).rect, QRect(4 * Stride, 0, Cell, Cell));
    QCOMPARE(log.cells.value({0, 0}).rect, QRect(0, 0, Cell, Cell));

    // Scrolling by the bar moves whole cells, the headers stay.
    g.horizontalScrollBar()->setValue(0);
    QCOMPARE(g.leftCol(), 1);
    QCOMPARE(g.cellRect(1, 0), QRect(Stride, 0, Cell, Cell));
    QCOMPARE(g.cellRect(0, 12), QRect(0, 4 * Stride, Cell, Cell));
    QCOMPARE(g.horizontalScrollBar()->maximum(), 30 - 1 - 4);
    g.horizontalScrollBar()->setValue(g.horizontalScrollBar()->maximum());
    QCOMPARE(g.leftCol(), 26);
    QCOMPARE(g.cellRect(29, 12).right(), 4 * Stride + Cell - 1);
}

void StringGridTest::shrinkingKeepsCurrentAndEditorInside()
{
    GridWindow w(11, 11);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setCurrentCell(3, 3);
    QTest::keyClicks(&g, QStringLiteral("8"));
    g.setColCount(6); // the editor's cell stays
    QVERIFY(g.isEditorOpen());

    g.setCurrentCell(5, 5);
    QTest::keyClicks(&g, QStringLiteral("9"));
    QVERIFY(g.isEditorOpen());
    g.setColCount(4);
    QVERIFY(!g.isEditorOpen());
    QCOMPARE(g.currentCell(), QPoint(3, 5));
    QCOMPARE(g.cell(5, 5), QStringLiteral("9"));
    g.setRowCount(2);
    QCOMPARE(g.currentCell(), QPoint(3, 1));
    QVERIFY(g.hasFocus());
}

void StringGridTest::notEditableNeverOpensAnEditor()
{
    GridWindow w(5, 2);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setEditing(false);
    g.setFixedCols(0);
    g.setCell(1, 1, QStringLiteral("3"));
    g.setCurrentCell(1, 1);

    QTest::keyClicks(&g, QStringLiteral("12"));
    QTest::keyClick(&g, Qt::Key_F2);
    QTest::keyClick(&g, Qt::Key_Return);
    w.click(1, 1, true);
    g.openEditor();
    QVERIFY(!g.isEditorOpen());
    QVERIFY(!g.editor());
    QCOMPARE(g.cell(1, 1), QStringLiteral("3"));
}

// What a screen reader sees: a table of the ordinary cells with the fixed
// row and column as its headers, each cell with its text, and an event for
// every change of a shown cell's text.
void StringGridTest::readableAsATable()
{
    GridWindow w(4, 3);
    StringGrid& g = *w.grid;
    QVERIFY(w.ready());
    g.setAccessibleName(QStringLiteral("Матрица расстояний"));
    g.setCell(2, 0, QStringLiteral("2"));
    g.setCell(0, 1, QStringLiteral("1"));
    g.setCell(2, 1, QStringLiteral("15"));
    g.setCurrentCell(2, 1);

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&g);
    QVERIFY(grid);
    QCOMPARE(grid->role(), QAccessible::Table);
    QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Матрица расстояний"));
    QAccessibleTableInterface* table = grid->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 3); // the headers are not cells
    QCOMPARE(table->rowCount(), 2);

    QAccessibleInterface* cell = table->cellAt(0, 1); // grid cell (2, 1)
    QVERIFY(cell && cell->isValid());
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("15"));
    QVERIFY(cell->state().focused);
    QAccessibleTableCellInterface* place = cell->tableCellInterface();
    QVERIFY(place);
    // Qt makes the header cells for the caller and keeps no hold of them.
    const QList<QAccessibleInterface*> columnHeads = place->columnHeaderCells();
    const QList<QAccessibleInterface*> rowHeads = place->rowHeaderCells();
    const auto freeHeads = qScopeGuard([&] {
        testing_support::releaseHeads(columnHeads);
        testing_support::releaseHeads(rowHeads);
    });
    QCOMPARE(columnHeads.size(), 1);
    QCOMPARE(columnHeads.front()->role(), QAccessible::ColumnHeader);
    QCOMPARE(columnHeads.front()->text(QAccessible::Name), QStringLiteral("2"));
    QCOMPARE(rowHeads.size(), 1);
    QCOMPARE(rowHeads.front()->role(), QAccessible::RowHeader);
    QCOMPARE(rowHeads.front()->text(QAccessible::Name), QStringLiteral("1"));
    QCOMPARE(cell->rect().topLeft(), g.mapToGlobal(g.cellRect(2, 1).topLeft()));

    // A change of text is announced, and read back.
    QSignalSpy changes(g.model(), &QAbstractItemModel::dataChanged);
    g.setCell(2, 1, QStringLiteral("16"));
    g.setCell(3, 5, QStringLiteral("9")); // outside the grid: nothing to tell
    QCOMPARE(changedCells(changes, g), (QList<QPoint>{QPoint(2, 1)}));
    QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("16"));
    // Typing is announced as it goes.
    changes.clear();
    QTest::keyClicks(&g, QStringLiteral("42"));
    QVERIFY(g.isEditorOpen());
    QCOMPARE(changedCells(changes, g), (QList<QPoint>{QPoint(2, 1), QPoint(2, 1)}));
    QTest::keyClick(g.editor(), Qt::Key_Return);
    QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("42"));

    // A cell outside a shrunk grid is gone, and itself again after growing.
    g.setColCount(2);
    QCOMPARE(table->columnCount(), 1);
    g.setColCount(4);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(g.model()->index(0, 1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("42"));
}

KORVALA_QTEST_MAIN(StringGridTest)
#include "tst_string_grid.moc"
