#pragma once
// A string grid in the manner of the original program's grids, built on Qt's
// table view: cells addressed as (column, row) from 0, at most one fixed
// header row and column that do not scroll (the view's headers), uniform cell
// sizes with one-pixel grid lines, optional in-place editing, and optional
// owner drawing of every cell, headers and corner included.
//
// Data flows one way: texts live in StringGridModel, which keeps them apart
// from the visible size (a cell outside the current counts keeps its text and
// shows it again when the grid grows; only cells that hold text take memory).
// The view, its headers and its corner hand every cell to paintCell(), which
// draws through a StringGridCell value and then the owner's draw handler.
// Editing: the delegate (StringGridDelegate) opens a StringGridEditor on a
// cell, which writes what is typed into the model and says how the edit
// ended; closeEditor() then moves as the ending asks.

#include "platform/StringGridCell.h"
#include "platform/StringGridEditor.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <functional>

namespace platform {

class StringGridModel;

class StringGrid : public QTableView
{
    Q_OBJECT

public:
    using CellState = StringGridCell::State;
    static constexpr CellState CellFixed = StringGridCell::Fixed;
    static constexpr CellState CellSelected = StringGridCell::Selected;
    static constexpr CellState CellFocused = StringGridCell::Focused;

    // Owner drawing: paints the whole cell rectangle (the grid's coordinates,
    // as cellRect() gives them).
    using DrawCellHandler = std::function<void(QPainter& painter, int col, int row,
                                               const QRect& rect, CellState state)>;

    // Everything a window sets up on one of its grids.
    struct Settings
    {
        int colCount = 5;
        int rowCount = 5;
        int fixedCols = 1; // 0 or 1
        int fixedRows = 1; // 0 or 1
        int colWidth = 64;
        int rowHeight = 24;
        bool editing = false;       // cells can be edited in place
        bool tabs = false;          // Tab and Shift+Tab move between cells
        bool defaultDrawing = true; // off: the draw handler paints every cell
        Qt::ScrollBarPolicy horizontalScrollBar = Qt::ScrollBarAsNeeded;
        Qt::ScrollBarPolicy verticalScrollBar = Qt::ScrollBarAsNeeded;
    };

    explicit StringGrid(QWidget* parent = nullptr);
    StringGrid(const Settings& settings, QWidget* parent);
    ~StringGrid() override;

    void applySettings(const Settings& settings);

    int colCount() const;
    int rowCount() const;
    // Counts below 1 are taken as 1.
    void setColCount(int count);
    void setRowCount(int count);

    // The fixed counts in force leave at least one ordinary column and row,
    // so a grid shrunk to 1 x 1 gets its headers back when it grows again.
    int fixedCols() const;
    int fixedRows() const;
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
    int storedCellCount() const;

    void setEditing(bool on);
    void setTabs(bool on) { m_tabs = on; }
    void setDefaultDrawing(bool on);
    bool editing() const { return m_editing; }
    bool tabs() const { return m_tabs; }
    bool defaultDrawing() const { return m_defaultDrawing; }
    void setDrawCellHandler(DrawCellHandler handler);

    QPoint currentCell() const; // x = column, y = row
    void setCurrentCell(int col, int row);

    // In-place editor: null while none is open.
    bool isEditorOpen() const { return !m_editor.isNull(); }
    void openEditor();  // on the current cell, its text selected
    void closeEditor(); // keeps what was typed
    StringGridEditor* editor() const { return m_editor.data(); }
    bool isEditing(int col, int row) const
    {
        return isEditorOpen() && m_editorCell == QPoint(col, row);
    }

    // The grid cell of a model index (the model holds the ordinary cells).
    QPoint cellOf(const QModelIndex& index) const;

    // The rectangle of a cell, grid line excluded, in this widget's
    // coordinates (empty when not in view).
    QRect cellRect(int col, int row) const;
    // The first scrollable column and row shown.
    int leftCol() const;
    int topRow() const;

    // Draws one cell (what the delegate, the headers and the corner call).
    // rect: the cell with its grid line to the right and below, in the
    // coordinates of the painting widget, which lies at origin in the grid.
    void paintCell(QPainter& painter, int col, int row, const QRect& rect, QPoint origin) const;

signals:
    // A cell's text changed (by setCell or by typing).
    void cellChanged(int col, int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    QModelIndex indexOf(int col, int row) const;
    void sizeHeaders();
    void keepCurrentInside(int colCount, int rowCount);
    void restoreCurrent(QPoint cell);
    bool moveByTab(bool next);
    void endEditing();
    void editorOpened(StringGridEditor* editor, const QModelIndex& index);
    void repaintCellNow(QPoint cell);
    void paintCorner(QWidget* corner);

    StringGridModel* m_model = nullptr;
    int m_colWidth = 64;
    int m_rowHeight = 24;
    bool m_editing = false;
    bool m_tabs = false;
    bool m_defaultDrawing = true;
    DrawCellHandler m_drawCell;
    QWidget* m_corner = nullptr;

    QPointer<StringGridEditor> m_editor;
    QPoint m_editorCell{-1, -1};
    bool m_inTabKey = false;
};

} // namespace platform
