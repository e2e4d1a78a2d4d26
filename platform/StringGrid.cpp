#include "platform/StringGrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// The text inset of default drawing.
constexpr int TextInset = 2;

bool isTabKey(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    return event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
}

bool isBackTab(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
}

// Screen readers see the grid as a table of text cells. Cell interfaces are
// made on request only (a grid may count a million cells) and keep their
// column and row: one that falls outside a shrunk grid is invalid until the
// grid grows again.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    CellAccessible(StringGrid* grid, int col, int row) : m_grid(grid), m_col(col), m_row(row) {}

    bool isValid() const override
    {
        return m_grid && m_col < m_grid->colCount() && m_row < m_grid->rowCount();
    }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_grid.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return {};
        return m_grid->cell(m_col, m_row);
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (isValid() && t == QAccessible::Value && m_grid->editing() && !isFixed())
            m_grid->setCell(m_col, m_row, text);
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_grid->cellRect(m_col, m_row);
        return r.isEmpty() ? QRect()
                           : QRect(m_grid->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        if (!m_grid)
            return QAccessible::Cell;
        if (m_row < m_grid->fixedRows())
            return QAccessible::ColumnHeader;
        if (m_col < m_grid->fixedCols())
            return QAccessible::RowHeader;
        return QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.invisible = m_grid->cellRect(m_col, m_row).isEmpty();
        if (!isFixed()) {
            st.focusable = true;
            st.selectable = true;
            st.editable = m_grid->editing();
            st.selected = isSelected();
            st.focused = st.selected && m_grid->hasFocus();
        }
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override
    {
        return isValid() && m_grid->currentCell() == QPoint(m_col, m_row);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return m_col; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Only asked of a valid cell.
    bool isFixed() const { return m_col < m_grid->fixedCols() || m_row < m_grid->fixedRows(); }

    QPointer<StringGrid> m_grid;
    int m_col;
    int m_row;
};

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit GridAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Table) {}
    ~GridAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    StringGrid* grid() const { return static_cast<StringGrid*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    int childCount() const override
    {
        const qint64 cells = qint64(grid()->colCount()) * grid()->rowCount();
        return int(std::min<qint64>(cells, std::numeric_limits<int>::max()));
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return cellAt(index / grid()->colCount(), index % grid()->colCount());
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (!cell || !child->isValid())
            return -1;
        const qint64 index = qint64(cell->rowIndex()) * grid()->colCount() + cell->columnIndex();
        return index < childCount() ? int(index) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint pos = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        const QRect view = grid()->viewport()->rect();
        if (!view.contains(pos))
            return nullptr;
        // Only the cells in view can be hit: the headers, then from the
        // first scrolled column and row on.
        const StringGrid& g = *grid();
        const auto nextCol = [&g](int col) {
            return col + 1 == g.fixedCols() ? g.leftCol() : col + 1;
        };
        const auto nextRow = [&g](int row) {
            return row + 1 == g.fixedRows() ? g.topRow() : row + 1;
        };
        for (int row = g.fixedRows() > 0 ? 0 : g.topRow(); row < g.rowCount(); row = nextRow(row)) {
            for (int col = g.fixedCols() > 0 ? 0 : g.leftCol(); col < g.colCount();
                 col = nextCol(col)) {
                const QRect rect = g.cellRect(col, row);
                if (rect.isEmpty())
                    break;
                if (rect.adjusted(0, 0, 1, 1).contains(pos))
                    return cellAt(row, col);
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!grid()->hasFocus())
            return QAccessibleWidget::focusChild();
        return cellAt(grid()->currentCell().y(), grid()->currentCell().x());
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (row < 0 || column < 0 || row >= grid()->rowCount() || column >= grid()->colCount())
            return nullptr;
        const quint64 k = (quint64(quint32(column)) << 32) | quint32(row);
        auto it = m_cells.constFind(k);
        if (it == m_cells.constEnd()) {
            auto* cell = new CellAccessible(grid(), column, row);
            it = m_cells.insert(k, QAccessible::registerAccessibleInterface(cell));
        }
        return QAccessible::accessibleInterface(*it);
    }
    int selectedCellCount() const override { return 1; }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        const QPoint current = grid()->currentCell();
        return {cellAt(current.y(), current.x())};
    }
    QString columnDescription(int column) const override
    {
        return grid()->fixedRows() > 0 ? grid()->cell(column, 0) : QString();
    }
    QString rowDescription(int row) const override
    {
        return grid()->fixedCols() > 0 ? grid()->cell(0, row) : QString();
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return grid()->colCount(); }
    int rowCount() const override { return grid()->rowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    mutable QHash<quint64, QAccessible::Id> m_cells;
};

QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const
{
    QList<QAccessibleInterface*> cells;
    auto* table = parent() ? parent()->tableInterface() : nullptr;
    if (table && m_row >= m_grid->fixedRows())
        for (int row = 0; row < m_grid->fixedRows(); ++row)
            cells << table->cellAt(row, m_col);
    return cells;
}

QList<QAccessibleInterface*> CellAccessible::rowHeaderCells() const
{
    QList<QAccessibleInterface*> cells;
    auto* table = parent() ? parent()->tableInterface() : nullptr;
    if (table && m_col >= m_grid->fixedCols())
        for (int col = 0; col < m_grid->fixedCols(); ++col)
            cells << table->cellAt(m_row, col);
    return cells;
}

QAccessibleInterface* gridAccessibleFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("platform::StringGrid") && object && object->isWidgetType())
        return new GridAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

StringGrid::StringGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(gridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);

    m_editor = new QLineEdit(viewport());
    m_editor->setFrame(false);
    m_editor->hide();
    m_editor->installEventFilter(this);
    connect(m_editor, &QLineEdit::textChanged, this, &StringGrid::editorTextChanged);

    updateScrollBars();
}

StringGrid::~StringGrid()
{
    // The editor outlives this part of the object; its last focus change must
    // not come back here.
    m_editor->removeEventFilter(this);
    disconnect(m_editor, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- size

void StringGrid::setColCount(int count)
{
    count = std::max(count, 1);
    if (count == m_colCount)
        return;
    m_colCount = count;
    m_fixedCols = std::min(m_wantedFixedCols, m_colCount - 1);
    sizeChanged();
}

void StringGrid::setRowCount(int count)
{
    count = std::max(count, 1);
    if (count == m_rowCount)
        return;
    m_rowCount = count;
    m_fixedRows = std::min(m_wantedFixedRows, m_rowCount - 1);
    sizeChanged();
}

void StringGrid::setFixedCols(int count)
{
    m_wantedFixedCols = std::max(count, 0);
    m_fixedCols = std::min(m_wantedFixedCols, m_colCount - 1);
    resetToFirstCell();
}

void StringGrid::setFixedRows(int count)
{
    m_wantedFixedRows = std::max(count, 0);
    m_fixedRows = std::min(m_wantedFixedRows, m_rowCount - 1);
    resetToFirstCell();
}

void StringGrid::setDefaultColWidth(int pixels)
{
    m_colWidth = std::max(pixels, 1);
    sizeChanged();
}

void StringGrid::setDefaultRowHeight(int pixels)
{
    m_rowHeight = std::max(pixels, 1);
    sizeChanged();
}

// A new header layout starts again at the first ordinary cell, scrolled home.
void StringGrid::resetToFirstCell()
{
    endEditing(false);
    m_current = QPoint(m_fixedCols, m_fixedRows);
    m_leftCol = m_fixedCols;
    m_topRow = m_fixedRows;
    sizeChanged();
}

// Keeps the current cell, the scroll position and the editor inside the grid.
void StringGrid::sizeChanged()
{
    const QPoint inside(std::clamp(m_current.x(), m_fixedCols, m_colCount - 1),
                        std::clamp(m_current.y(), m_fixedRows, m_rowCount - 1));
    if (isEditorOpen() && m_editorCell != inside)
        endEditing(false);
    m_current = inside;
    updateScrollBars();
    placeEditor();
    viewport()->update();
}

// ---------------------------------------------------------------- cells

QString StringGrid::cell(int col, int row) const
{
    if (col < 0 || row < 0)
        return {};
    return m_cells.value(key(col, row));
}

void StringGrid::setCell(int col, int row, const QString& text)
{
    if (col < 0 || row < 0)
        return;
    const quint64 k = key(col, row);
    const auto it = m_cells.find(k);
    if (text.isEmpty()) {
        if (it == m_cells.end())
            return;
        m_cells.erase(it);
    } else {
        if (it != m_cells.end() && *it == text)
            return;
        m_cells.insert(k, text);
    }
    // The editor shows the cell it edits, whoever writes it.
    if (isEditorOpen() && m_editorCell == QPoint(col, row) && m_editor->text() != text) {
        m_syncingEditor = true;
        m_editor->setText(text);
        m_syncingEditor = false;
    }
    updateCell(col, row);
    emit cellChanged(col, row);
}

// ---------------------------------------------------------------- options

void StringGrid::setEditing(bool on)
{
    m_editing = on;
    if (!on)
        endEditing(false);
}

void StringGrid::setTabs(bool on)
{
    m_tabs = on;
}

void StringGrid::setDefaultDrawing(bool on)
{
    m_defaultDrawing = on;
    viewport()->update();
}

void StringGrid::setDrawCellHandler(DrawCellHandler handler)
{
    m_drawCell = std::move(handler);
    viewport()->update();
}

// ---------------------------------------------------------------- geometry

QRect StringGrid::cellRect(int col, int row) const
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= m_rowCount)
        return {};
    const qint64 colStride = m_colWidth + 1;
    const qint64 rowStride = m_rowHeight + 1;
    qint64 x;
    if (col < m_fixedCols)
        x = col * colStride;
    else if (col >= m_leftCol)
        x = m_fixedCols * colStride + (col - m_leftCol) * colStride;
    else
        return {};
    qint64 y;
    if (row < m_fixedRows)
        y = row * rowStride;
    else if (row >= m_topRow)
        y = m_fixedRows * rowStride + (row - m_topRow) * rowStride;
    else
        return {};
    if (x >= viewport()->width() || y >= viewport()->height())
        return {};
    return QRect(int(x), int(y), m_colWidth, m_rowHeight);
}

QPoint StringGrid::cellAt(const QPoint& pos) const
{
    if (pos.x() < 0 || pos.y() < 0)
        return {-1, -1};
    const int colStride = m_colWidth + 1;
    const int rowStride = m_rowHeight + 1;
    const int fixedWidth = m_fixedCols * colStride;
    const int fixedHeight = m_fixedRows * rowStride;
    const qint64 col = pos.x() < fixedWidth ? pos.x() / colStride
                                            : m_leftCol + qint64(pos.x() - fixedWidth) / colStride;
    const qint64 row = pos.y() < fixedHeight ? pos.y() / rowStride
                                             : m_topRow + qint64(pos.y() - fixedHeight) / rowStride;
    if (col >= m_colCount || row >= m_rowCount)
        return {-1, -1};
    return {int(col), int(row)};
}

// At least one scrollable cell counts as visible, so that paging always moves.
int StringGrid::fullyVisibleCols() const
{
    const int room = viewport()->width() - m_fixedCols * (m_colWidth + 1);
    return std::max(1, (room + 1) / (m_colWidth + 1));
}

int StringGrid::fullyVisibleRows() const
{
    const int room = viewport()->height() - m_fixedRows * (m_rowHeight + 1);
    return std::max(1, (room + 1) / (m_rowHeight + 1));
}

// Scrolling stops once the last column is wholly in view.
int StringGrid::maxLeftCol() const
{
    return std::max(m_fixedCols, m_colCount - fullyVisibleCols());
}

int StringGrid::maxTopRow() const
{
    return std::max(m_fixedRows, m_rowCount - fullyVisibleRows());
}

void StringGrid::updateScrollBars()
{
    m_leftCol = std::clamp(m_leftCol, m_fixedCols, maxLeftCol());
    m_topRow = std::clamp(m_topRow, m_fixedRows, maxTopRow());
    m_syncingScrollBars = true;
    horizontalScrollBar()->setRange(0, maxLeftCol() - m_fixedCols);
    horizontalScrollBar()->setPageStep(fullyVisibleCols());
    horizontalScrollBar()->setValue(m_leftCol - m_fixedCols);
    verticalScrollBar()->setRange(0, maxTopRow() - m_fixedRows);
    verticalScrollBar()->setPageStep(fullyVisibleRows());
    verticalScrollBar()->setValue(m_topRow - m_fixedRows);
    m_syncingScrollBars = false;
}

void StringGrid::setTopLeft(int leftCol, int topRow)
{
    leftCol = std::clamp(leftCol, m_fixedCols, maxLeftCol());
    topRow = std::clamp(topRow, m_fixedRows, maxTopRow());
    if (leftCol == m_leftCol && topRow == m_topRow)
        return;
    m_leftCol = leftCol;
    m_topRow = topRow;
    updateScrollBars();
    placeEditor();
    viewport()->update();
}

void StringGrid::scrollContentsBy(int, int)
{
    // The scroll bars count whole cells; the view is drawn again, not shifted.
    if (m_syncingScrollBars)
        return;
    m_leftCol = m_fixedCols + horizontalScrollBar()->value();
    m_topRow = m_fixedRows + verticalScrollBar()->value();
    placeEditor();
    viewport()->update();
}

void StringGrid::ensureVisible(int col, int row)
{
    int left = m_leftCol;
    if (col >= m_fixedCols) {
        const int shown = fullyVisibleCols();
        if (col < left)
            left = col;
        else if (col >= left + shown)
            left = col - shown + 1;
    }
    int top = m_topRow;
    if (row >= m_fixedRows) {
        const int shown = fullyVisibleRows();
        if (row < top)
            top = row;
        else if (row >= top + shown)
            top = row - shown + 1;
    }
    setTopLeft(left, top);
}

void StringGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    placeEditor();
}

void StringGrid::updateCell(int col, int row)
{
    const QRect rect = cellRect(col, row);
    if (!rect.isEmpty())
        viewport()->update(rect);
}

// ---------------------------------------------------------------- current cell

void StringGrid::setCurrentCell(int col, int row)
{
    // Header cells never become current.
    if (col < m_fixedCols || col >= m_colCount || row < m_fixedRows || row >= m_rowCount)
        return;
    const QPoint target(col, row);
    if (isEditorOpen() && m_editorCell != target)
        endEditing(false);
    if (target != m_current) {
        updateCell(m_current.x(), m_current.y());
        m_current = target;
        updateCell(col, row);
    }
    ensureVisible(col, row);
    if (QAccessible::isActive() && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(
            int(std::min<qint64>(qint64(row) * m_colCount + col, std::numeric_limits<int>::max())));
        QAccessible::updateAccessibility(&focus);
    }
}

void StringGrid::moveCurrent(int dcol, int drow)
{
    const int col = std::clamp(m_current.x() + dcol, m_fixedCols, m_colCount - 1);
    const int row = std::clamp(m_current.y() + drow, m_fixedRows, m_rowCount - 1);
    setCurrentCell(col, row);
}

// Next or previous ordinary cell in reading order; false at either end.
bool StringGrid::moveByTab(bool next)
{
    int col = m_current.x() + (next ? 1 : -1);
    int row = m_current.y();
    if (col >= m_colCount) {
        col = m_fixedCols;
        ++row;
    } else if (col < m_fixedCols) {
        col = m_colCount - 1;
        --row;
    }
    if (row >= m_rowCount || row < m_fixedRows)
        return false;
    setCurrentCell(col, row);
    return true;
}

// ---------------------------------------------------------------- editor

bool StringGrid::isEditorOpen() const
{
    return m_editorCell.x() >= 0;
}

void StringGrid::openEditor()
{
    openEditorWith(nullptr);
}

void StringGrid::closeEditor()
{
    endEditing(false);
}

// typed: the character that opened the editor, or null to edit the whole text.
void StringGrid::openEditorWith(const QString* typed)
{
    if (!m_editing || isEditorOpen())
        return;
    ensureVisible(m_current.x(), m_current.y());
    m_editorCell = m_current;
    m_editorOriginal = cell(m_current.x(), m_current.y());
    m_syncingEditor = true;
    m_editor->setText(m_editorOriginal);
    m_syncingEditor = false;
    m_editor->setFont(font());
    placeEditor();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    if (typed)
        m_editor->setText(*typed); // written to the cell at once
    else
        m_editor->selectAll();
}

void StringGrid::endEditing(bool restore)
{
    if (!isEditorOpen())
        return;
    const QPoint edited = m_editorCell;
    m_editorCell = QPoint(-1, -1);
    // Focus moves first: hiding a focused editor would pass the focus on.
    if (m_editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_editor->hide();
    if (restore)
        setCell(edited.x(), edited.y(), m_editorOriginal);
    // Painted at once, so that what the owner does in drawing (the matrix
    // mirror) is done before whatever moved the focus goes on.
    const QRect rect = cellRect(edited.x(), edited.y());
    if (!rect.isEmpty()) {
        if (viewport()->isVisible())
            viewport()->repaint(rect);
        else
            viewport()->update(rect);
    }
}

void StringGrid::editorTextChanged(const QString& text)
{
    if (m_syncingEditor || !isEditorOpen())
        return;
    setCell(m_editorCell.x(), m_editorCell.y(), text);
}

void StringGrid::placeEditor()
{
    if (!isEditorOpen())
        return;
    const QRect rect = cellRect(m_editorCell.x(), m_editorCell.y());
    if (rect.isEmpty()) {
        // Scrolled out of view: parked outside the viewport, still editing.
        m_editor->setGeometry(-m_colWidth - 10, -m_rowHeight - 10, m_colWidth, m_rowHeight);
        return;
    }
    m_editor->setGeometry(rect);
}

bool StringGrid::editorKeyPress(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        endEditing(false);
        return true;
    case Qt::Key_Escape:
        endEditing(true);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        endEditing(false);
        keyPressEvent(event);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!m_tabs)
            return false; // the focus chain moves on and the editor closes
        endEditing(false);
        if (!moveByTab(!isBackTab(event)))
            QAbstractScrollArea::focusNextPrevChild(!isBackTab(event));
        return true;
    default:
        return false;
    }
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress && editorKeyPress(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::FocusOut && isEditorOpen()) {
            const auto* focus = static_cast<QFocusEvent*>(event);
            const QWidget* next = QApplication::focusWidget();
            // A menu, a box or another window taking over does not end the
            // edit; another control of this window does.
            const bool leftTheWindow = focus->reason() == Qt::ActiveWindowFocusReason ||
                                       focus->reason() == Qt::PopupFocusReason || !next;
            if (!leftTheWindow && next != this && next != m_editor)
                endEditing(false);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---------------------------------------------------------------- input

bool StringGrid::event(QEvent* event)
{
    // Tab reaches focusNextPrevChild() from the key; other callers (a widget
    // being hidden or disabled) must get the plain focus chain.
    if (event->type() == QEvent::KeyPress && isTabKey(static_cast<QKeyEvent*>(event))) {
        m_inTabKey = true;
        const bool handled = QAbstractScrollArea::event(event);
        m_inTabKey = false;
        return handled;
    }
    return QAbstractScrollArea::event(event);
}

bool StringGrid::focusNextPrevChild(bool next)
{
    if (m_tabs && m_inTabKey && moveByTab(next))
        return true;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void StringGrid::keyPressEvent(QKeyEvent* event)
{
    // Keys sent to the grid while its editor is open are the editor's.
    if (isEditorOpen()) {
        QCoreApplication::sendEvent(m_editor, event);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        moveCurrent(-1, 0);
        return;
    case Qt::Key_Right:
        moveCurrent(1, 0);
        return;
    case Qt::Key_Up:
        moveCurrent(0, -1);
        return;
    case Qt::Key_Down:
        moveCurrent(0, 1);
        return;
    case Qt::Key_Home:
        setCurrentCell(m_fixedCols, ctrl ? m_fixedRows : m_current.y());
        return;
    case Qt::Key_End:
        setCurrentCell(m_colCount - 1, ctrl ? m_rowCount - 1 : m_current.y());
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int page = fullyVisibleRows() * (event->key() == Qt::Key_PageUp ? -1 : 1);
        setTopLeft(m_leftCol, m_topRow + page);
        moveCurrent(0, page);
        return;
    }
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_editing && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            openEditor();
            return;
        }
        break;
    default: {
        const QString text = event->text();
        if (m_editing && !text.isEmpty() && text.at(0).isPrint() &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            openEditorWith(&text);
            return;
        }
        break;
    }
    }
    event->ignore();
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint hit = cellAt(event->position().toPoint());
    if (hit.x() < m_fixedCols || hit.y() < m_fixedRows)
        return;
    if (!hasFocus() && !m_editor->hasFocus())
        setFocus(Qt::MouseFocusReason);
    setCurrentCell(hit.x(), hit.y());
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint hit = cellAt(event->position().toPoint());
    if (hit == m_current && !isEditorOpen())
        openEditor();
}

void StringGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // A click on a header while editing lands here: typing goes on in the editor.
    if (isEditorOpen()) {
        m_editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    updateCell(m_current.x(), m_current.y());
}

void StringGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    updateCell(m_current.x(), m_current.y());
}

// ---------------------------------------------------------------- drawing

void StringGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const QPalette& pal = palette();
    const QColor lineColor = pal.color(QPalette::Mid);
    const QColor fixedLineColor = pal.color(QPalette::Dark);
    const bool focused = hasFocus();
    const int width = viewport()->width();
    const int height = viewport()->height();

    // Only the columns and rows in view are visited, whatever the counts.
    auto nextCol = [this](int col) { return col + 1 == m_fixedCols ? m_leftCol : col + 1; };
    auto nextRow = [this](int row) { return row + 1 == m_fixedRows ? m_topRow : row + 1; };
    const int firstCol = m_fixedCols > 0 ? 0 : m_leftCol;
    const int firstRow = m_fixedRows > 0 ? 0 : m_topRow;

    for (int row = firstRow; row < m_rowCount; row = nextRow(row)) {
        const QRect rowRect = cellRect(m_fixedCols > 0 ? 0 : m_leftCol, row);
        if (rowRect.isEmpty() || rowRect.top() >= height)
            break;
        if (rowRect.top() > dirty.bottom() || rowRect.bottom() + 1 < dirty.top())
            continue;
        for (int col = firstCol; col < m_colCount; col = nextCol(col)) {
            const QRect rect = cellRect(col, row);
            if (rect.isEmpty() || rect.left() >= width)
                break;
            if (!rect.adjusted(0, 0, 1, 1).intersects(dirty))
                continue;
            const bool fixed = col < m_fixedCols || row < m_fixedRows;
            painter.fillRect(QRect(rect.right() + 1, rect.top(), 1, rect.height() + 1),
                             fixed ? fixedLineColor : lineColor);
            painter.fillRect(QRect(rect.left(), rect.bottom() + 1, rect.width(), 1),
                             fixed ? fixedLineColor : lineColor);
            if (isEditorOpen() && m_editorCell == QPoint(col, row))
                continue; // the editor covers it
            CellState state = 0;
            if (fixed)
                state |= CellFixed;
            if (QPoint(col, row) == m_current) {
                state |= CellSelected;
                if (focused)
                    state |= CellFocused;
            }
            painter.save();
            painter.setClipRect(rect);
            painter.setFont(font());
            painter.setPen(pal.color(fixed ? QPalette::ButtonText : QPalette::Text));
            if (m_defaultDrawing)
                defaultDrawCell(painter, col, row, rect, state);
            if (m_drawCell) {
                painter.save();
                m_drawCell(painter, col, row, rect, state);
                painter.restore();
            }
            painter.restore();
        }
    }
}

void StringGrid::defaultDrawCell(QPainter& painter, int col, int row, const QRect& rect,
                                 CellState state)
{
    const QPalette& pal = palette();
    const bool fixed = state & CellFixed;
    if (fixed) {
        painter.fillRect(rect, pal.color(QPalette::Window));
        // Raised edge: light at the top and left, shadow at the bottom and right.
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1),
                         pal.color(QPalette::Light));
        painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()),
                         pal.color(QPalette::Light));
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1),
                         pal.color(QPalette::Dark));
        painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()),
                         pal.color(QPalette::Dark));
    } else {
        painter.fillRect(rect, pal.color(QPalette::Base));
    }
    const QString text = cell(col, row);
    if (!text.isEmpty()) {
        painter.setPen(pal.color(fixed ? QPalette::ButtonText : QPalette::Text));
        painter.drawText(rect.adjusted(TextInset, TextInset, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    if (state & CellFocused) {
        painter.setPen(pal.color(QPalette::Text));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

} // namespace platform
