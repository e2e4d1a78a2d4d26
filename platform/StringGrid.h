#pragma once
// A string grid in the manner of the original program's grids: cells addressed
// as (column, row) from 0, fixed header rows and columns at the top and left
// that do not scroll, uniform cell sizes with one-pixel grid lines, optional
// in-place editing, and optional owner drawing of every cell.
//
// Cell texts live apart from the visible size: a cell outside the current
// column or row count keeps its text and shows it again when the grid grows.
// Only cells that hold text take memory.

#include <QAbstractScrollArea>
#include <QHash>
#include <QPoint>
#include <QString>

#include <functional>

class QLineEdit;

namespace platform {

class StringGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum CellFlag : unsigned
    {
        CellFixed = 1,    // a header cell
        CellSelected = 2, // the current cell
        CellFocused = 4,  // the current cell while the grid has the input focus
    };
    using CellState = unsigned;

    // Owner drawing: paints the whole cell rectangle (viewport coordinates).
    using DrawCellHandler = std::function<void(QPainter& painter, int col, int row,
                                               const QRect& rect, CellState state)>;

    explicit StringGrid(QWidget* parent = nullptr);
    ~StringGrid() override;

    int colCount() const { return m_colCount; }
    int rowCount() const { return m_rowCount; }
    // Counts below 1 are taken as 1.
    void setColCount(int count);
    void setRowCount(int count);

    int fixedCols() const { return m_fixedCols; }
    int fixedRows() const { return m_fixedRows; }
    void setFixedCols(int count);
    void setFixedRows(int count);

    int defaultColWidth() const { return m_colWidth; }
    int defaultRowHeight() const { return m_rowHeight; }
    void setDefaultColWidth(int pixels);
    void setDefaultRowHeight(int pixels);

    // Any col, row >= 0, inside the counts or not.
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    // How many cells hold text (inside the counts or not).
    int storedCellCount() const { return static_cast<int>(m_cells.size()); }

    // Options of the original grids.
    void setEditing(bool on);        // cells can be edited in place
    void setTabs(bool on);           // Tab and Shift+Tab move between cells
    void setDefaultDrawing(bool on); // off: the draw handler paints every cell
    bool editing() const { return m_editing; }
    bool tabs() const { return m_tabs; }
    bool defaultDrawing() const { return m_defaultDrawing; }
    void setDrawCellHandler(DrawCellHandler handler);

    QPoint currentCell() const { return m_current; } // x = column, y = row
    void setCurrentCell(int col, int row);

    // In-place editor.
    bool isEditorOpen() const;
    void openEditor();  // on the current cell, its text selected
    void closeEditor(); // keeps what was typed
    QLineEdit* editor() const { return m_editor; }

    // The rectangle of a cell in viewport coordinates (empty when not visible).
    QRect cellRect(int col, int row) const;
    // The first scrollable column and row shown.
    int leftCol() const { return m_leftCol; }
    int topRow() const { return m_topRow; }

signals:
    // A cell's text changed (by setCell or by typing).
    void cellChanged(int col, int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    static quint64 key(int col, int row) { return (quint64(quint32(col)) << 32) | quint32(row); }
    void defaultDrawCell(QPainter& painter, int col, int row, const QRect& rect, CellState state);
    void updateScrollBars();
    void ensureVisible(int col, int row);
    void moveCurrent(int dcol, int drow);
    void updateCell(int col, int row);
    void placeEditor();
    QPoint cellAt(const QPoint& viewportPos) const;

    int fullyVisibleCols() const;
    int fullyVisibleRows() const;
    int maxLeftCol() const;
    int maxTopRow() const;
    void setTopLeft(int leftCol, int topRow);
    void sizeChanged();
    void resetToFirstCell();
    void openEditorWith(const QString* typed);
    void endEditing(bool restore);
    bool moveByTab(bool next);
    bool editorKeyPress(QKeyEvent* event);
    void editorTextChanged(const QString& text);

    QHash<quint64, QString> m_cells;
    int m_colCount = 5;
    int m_rowCount = 5;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_colWidth = 64;
    int m_rowHeight = 24;
    bool m_editing = false;
    bool m_tabs = false;
    bool m_defaultDrawing = true;
    DrawCellHandler m_drawCell;
    QPoint m_current{1, 1};
    int m_leftCol = 1;
    int m_topRow = 1;
    QLineEdit* m_editor = nullptr;
    QPoint m_editorCell{-1, -1};
    QString m_editorOriginal;
    // The fixed counts asked for; the ones in force leave at least one
    // ordinary column and row, so a grid shrunk to 1 x 1 gets its headers back
    // when it grows again.
    int m_wantedFixedCols = 1;
    int m_wantedFixedRows = 1;
    bool m_syncingScrollBars = false;
    bool m_syncingEditor = false;
    bool m_inTabKey = false;
};

} // namespace platform
