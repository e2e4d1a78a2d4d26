#include "platform/StringGrid.h"

#include "platform/StringGridDelegate.h"
#include "platform/StringGridHeader.h"
#include "platform/StringGridModel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace platform {

namespace {

bool isTabKey(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    return event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
}

} // namespace

StringGrid::StringGrid(QWidget* parent) : StringGrid(Settings{}, parent) {}

StringGrid::StringGrid(const Settings& settings, QWidget* parent) : QTableView(parent)
{
    m_model = new StringGridModel(this);
    setHorizontalHeader(new StringGridHeader(Qt::Horizontal, this));
    setVerticalHeader(new StringGridHeader(Qt::Vertical, this));
    setModel(m_model);
    auto* delegate = new StringGridDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &StringGridDelegate::editorCreated, this, &StringGrid::editorOpened);
    setShowGrid(false); // the cells draw their own lines
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setTabKeyNavigation(false); // Tab is handled below, as the grid option says
    setFocusPolicy(Qt::StrongFocus);
    m_corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner)
        m_corner->installEventFilter(this);

    connect(m_model, &StringGridModel::cellWritten, this, [this](int col, int row) {
        if (col < m_model->fixedCols() && row < m_model->fixedRows() && m_corner)
            m_corner->update();
        emit cellChanged(col, row);
    });
    applySettings(settings);
}

StringGrid::~StringGrid()
{
    // The editor outlives this part of the object; its last focus change must
    // not come back here.
    if (m_editor)
        disconnect(m_editor, nullptr, itemDelegate(), nullptr);
    if (m_corner)
        m_corner->removeEventFilter(this);
}

void StringGrid::applySettings(const Settings& settings)
{
    m_colWidth = std::max(settings.colWidth, 1);
    m_rowHeight = std::max(settings.rowHeight, 1);
    m_model->setCounts(settings.colCount, settings.rowCount);
    setFixedCols(settings.fixedCols);
    setFixedRows(settings.fixedRows);
    setEditing(settings.editing);
    setTabs(settings.tabs);
    setDefaultDrawing(settings.defaultDrawing);
    setHorizontalScrollBarPolicy(settings.horizontalScrollBar);
    setVerticalScrollBarPolicy(settings.verticalScrollBar);
    sizeHeaders();
}

// ---------------------------------------------------------------- size

int StringGrid::colCount() const
{
    return m_model->colCount();
}

int StringGrid::rowCount() const
{
    return m_model->gridRowCount();
}

int StringGrid::fixedCols() const
{
    return m_model->fixedCols();
}

int StringGrid::fixedRows() const
{
    return m_model->fixedRows();
}

void StringGrid::setColCount(int count)
{
    count = std::max(count, 1);
    if (count == colCount())
        return;
    const QPoint current = currentCell();
    keepCurrentInside(count, rowCount());
    m_model->setCounts(count, rowCount());
    restoreCurrent(current);
    sizeHeaders();
}

void StringGrid::setRowCount(int count)
{
    count = std::max(count, 1);
    if (count == rowCount())
        return;
    const QPoint current = currentCell();
    keepCurrentInside(colCount(), count);
    m_model->setCounts(colCount(), count);
    restoreCurrent(current);
    sizeHeaders();
}

// A new header layout starts again at the first ordinary cell, scrolled home.
void StringGrid::setFixedCols(int count)
{
    endEditing();
    m_model->setWantedFixed(count, m_model->wantedFixedRows());
    setCurrentCell(fixedCols(), fixedRows());
    sizeHeaders();
}

void StringGrid::setFixedRows(int count)
{
    endEditing();
    m_model->setWantedFixed(m_model->wantedFixedCols(), count);
    setCurrentCell(fixedCols(), fixedRows());
    sizeHeaders();
}

void StringGrid::setDefaultColWidth(int pixels)
{
    m_colWidth = std::max(pixels, 1);
    sizeHeaders();
}

void StringGrid::setDefaultRowHeight(int pixels)
{
    m_rowHeight = std::max(pixels, 1);
    sizeHeaders();
}

// Sections are a cell and its line; the headers hold the fixed row and column.
void StringGrid::sizeHeaders()
{
    QHeaderView* top = horizontalHeader();
    QHeaderView* left = verticalHeader();
    top->setDefaultSectionSize(m_colWidth + 1);
    left->setDefaultSectionSize(m_rowHeight + 1);
    top->setFixedHeight(m_rowHeight + 1);
    left->setFixedWidth(m_colWidth + 1);
    top->setVisible(fixedRows() > 0);
    left->setVisible(fixedCols() > 0);
    updateGeometries();
    viewport()->update();
}

// The current cell stays inside a shrinking grid; an editor elsewhere closes.
void StringGrid::keepCurrentInside(int cols, int rows)
{
    const QPoint current = currentCell();
    const int fixedCols = std::min(m_model->wantedFixedCols(), cols - 1);
    const int fixedRows = std::min(m_model->wantedFixedRows(), rows - 1);
    const QPoint inside(std::clamp(current.x(), fixedCols, cols - 1),
                        std::clamp(current.y(), fixedRows, rows - 1));
    if (isEditorOpen() && m_editorCell != inside)
        endEditing();
    // Moved while the old layout holds, when the cell is still addressable.
    if (inside != current && inside.x() >= this->fixedCols() && inside.y() >= this->fixedRows())
        setCurrentCell(inside.x(), inside.y());
}

// After the model has changed its shape, the current cell is where it was, or
// as near as the grid now allows.
void StringGrid::restoreCurrent(QPoint cell)
{
    const QPoint inside(std::clamp(cell.x(), fixedCols(), colCount() - 1),
                        std::clamp(cell.y(), fixedRows(), rowCount() - 1));
    if (currentCell() != inside || !currentIndex().isValid())
        setCurrentCell(inside.x(), inside.y());
}

// ---------------------------------------------------------------- cells

QModelIndex StringGrid::indexOf(int col, int row) const
{
    return m_model->index(row - fixedRows(), col - fixedCols());
}

QPoint StringGrid::cellOf(const QModelIndex& index) const
{
    return {index.column() + fixedCols(), index.row() + fixedRows()};
}

QString StringGrid::cell(int col, int row) const
{
    return m_model->cell(col, row);
}

void StringGrid::setCell(int col, int row, const QString& text)
{
    m_model->setCell(col, row, text);
}

int StringGrid::storedCellCount() const
{
    return m_model->storedCellCount();
}

// ---------------------------------------------------------------- options

void StringGrid::setEditing(bool on)
{
    m_editing = on;
    m_model->setEditable(on);
    if (!on)
        endEditing();
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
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
    if (col < 0 || col >= colCount() || row < 0 || row >= rowCount())
        return {};
    const QRect view = viewport()->geometry();
    int x;
    if (col < fixedCols()) {
        x = verticalHeader()->x();
    } else {
        const int position = columnViewportPosition(col - fixedCols());
        if (position < 0 || position >= view.width())
            return {};
        x = view.left() + position;
    }
    int y;
    if (row < fixedRows()) {
        y = horizontalHeader()->y();
    } else {
        const int position = rowViewportPosition(row - fixedRows());
        if (position < 0 || position >= view.height())
            return {};
        y = view.top() + position;
    }
    return QRect(x, y, m_colWidth, m_rowHeight);
}

int StringGrid::leftCol() const
{
    return std::max(0, columnAt(0)) + fixedCols();
}

int StringGrid::topRow() const
{
    return std::max(0, rowAt(0)) + fixedRows();
}

// ---------------------------------------------------------------- current cell

QPoint StringGrid::currentCell() const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return {fixedCols(), fixedRows()};
    return cellOf(index);
}

void StringGrid::setCurrentCell(int col, int row)
{
    // Header cells never become current.
    if (col < fixedCols() || col >= colCount() || row < fixedRows() || row >= rowCount())
        return;
    if (isEditorOpen() && m_editorCell != QPoint(col, row))
        endEditing();
    const QModelIndex index = indexOf(col, row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

// Next or previous ordinary cell in reading order; false at either end.
bool StringGrid::moveByTab(bool next)
{
    const QPoint current = currentCell();
    int col = current.x() + (next ? 1 : -1);
    int row = current.y();
    if (col >= colCount()) {
        col = fixedCols();
        ++row;
    } else if (col < fixedCols()) {
        col = colCount() - 1;
        --row;
    }
    if (row >= rowCount() || row < fixedRows())
        return false;
    setCurrentCell(col, row);
    return true;
}

// ---------------------------------------------------------------- editor

void StringGrid::openEditor()
{
    if (!m_editing || isEditorOpen())
        return;
    scrollTo(currentIndex());
    edit(currentIndex(), QAbstractItemView::EditKeyPressed, nullptr);
}

void StringGrid::closeEditor()
{
    endEditing();
}

bool StringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!m_editing)
        return false;
    return QTableView::edit(index, trigger, event);
}

void StringGrid::editorOpened(StringGridEditor* editor, const QModelIndex& index)
{
    m_editor = editor;
    m_editorCell = cellOf(index);
}

void StringGrid::endEditing()
{
    if (!isEditorOpen())
        return;
    commitData(m_editor);
    closeEditor(m_editor, QAbstractItemDelegate::NoHint);
}

// Tab and Shift+Tab end the edit as they move: to the next or previous cell
// with the grid's Tab option, out of the grid at either end or without it.
// (Qt's own way would open an editor on the next cell.)
void StringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool ours = editor && editor == m_editor;
    const QPoint edited = m_editorCell;
    if (ours) {
        m_editor = nullptr;
        m_editorCell = QPoint(-1, -1);
    }
    const bool tab = hint == QAbstractItemDelegate::EditNextItem ||
                     hint == QAbstractItemDelegate::EditPreviousItem;
    QTableView::closeEditor(editor, tab ? QAbstractItemDelegate::NoHint : hint);
    if (ours)
        repaintCellNow(edited);
    if (tab) {
        const bool next = hint == QAbstractItemDelegate::EditNextItem;
        if (!(m_tabs && moveByTab(next)))
            QTableView::focusNextPrevChild(next);
    }
}

// Painted at once, so that what the owner does in drawing (the matrix mirror)
// is done before whatever moved the focus goes on.
void StringGrid::repaintCellNow(QPoint cell)
{
    if (cell.x() < fixedCols() || cell.y() < fixedRows())
        return;
    const QRect rect = visualRect(indexOf(cell.x(), cell.y()));
    if (rect.isEmpty())
        return;
    if (viewport()->isVisible())
        viewport()->repaint(rect);
    else
        viewport()->update(rect);
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        paintCorner(m_corner);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

// ---------------------------------------------------------------- input

bool StringGrid::event(QEvent* event)
{
    // Tab reaches focusNextPrevChild() from the key; other callers (a widget
    // being hidden or disabled) must get the plain focus chain.
    if (event->type() == QEvent::KeyPress && isTabKey(static_cast<QKeyEvent*>(event))) {
        m_inTabKey = true;
        const bool handled = QTableView::event(event);
        m_inTabKey = false;
        return handled;
    }
    return QTableView::event(event);
}

bool StringGrid::focusNextPrevChild(bool next)
{
    if (m_tabs && m_inTabKey && moveByTab(next))
        return true;
    return QTableView::focusNextPrevChild(next);
}

void StringGrid::keyPressEvent(QKeyEvent* event)
{
    if (isEditorOpen()) {
        // Sent to the grid itself: the open editor types it. The only keys
        // it lets back up to here are the ones it closed on, for moving about.
        QCoreApplication::sendEvent(m_editor, event);
        event->accept(); // whatever it was, it has been dealt with
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (event->key()) {
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_editing && (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier) {
            openEditor();
            return;
        }
        event->ignore();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QTableView::keyPressEvent(event); // moving about, whatever text a key brings
        return;
    default:
        break;
    }
    // A key that types opens the editor with what it types; other typing
    // keys (with Ctrl or Alt, or typing a control character) do nothing.
    const QString text = event->text();
    if (!text.isEmpty() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        const bool types =
            text.at(0).isPrint() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
        const bool opened =
            types && m_editing && edit(currentIndex(), QAbstractItemView::AnyKeyPressed, event);
        if (!opened)
            event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}

void StringGrid::keyboardSearch(const QString&)
{
    // Typing never jumps to a cell by its text.
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QTableView::mousePressEvent(event);
}

void StringGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // A click beside the cells while editing lands here: typing goes on in the editor.
    if (isEditorOpen()) {
        m_editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    viewport()->update(visualRect(currentIndex()));
}

void StringGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update(visualRect(currentIndex()));
}

// ---------------------------------------------------------------- drawing

void StringGrid::paintCell(QPainter& painter, int col, int row, const QRect& rect,
                           QPoint origin) const
{
    // Painted in the grid's own coordinates, whichever part of it paints.
    painter.save();
    painter.translate(-origin);
    StringGridCell cell;
    cell.col = col;
    cell.row = row;
    cell.rect = rect.translated(origin).adjusted(0, 0, -1, -1);
    const bool fixed = col < fixedCols() || row < fixedRows();
    if (fixed)
        cell.state |= StringGridCell::Fixed;
    else if (QPoint(col, row) == currentCell() && currentIndex().isValid()) {
        cell.state |= StringGridCell::Selected;
        if (hasFocus())
            cell.state |= StringGridCell::Focused;
    }
    const QPalette& pal = palette();
    cell.paintLines(painter, pal);
    if (isEditing(col, row)) {
        painter.restore();
        return; // the editor covers it
    }
    cell.text = this->cell(col, row);
    painter.save();
    painter.setClipRect(cell.rect);
    painter.setFont(font());
    painter.setPen(pal.color(fixed ? QPalette::ButtonText : QPalette::Text));
    if (m_defaultDrawing)
        cell.paintDefault(painter, pal);
    if (m_drawCell) {
        painter.save();
        m_drawCell(painter, col, row, cell.rect, cell.state);
        painter.restore();
    }
    painter.restore();
    painter.restore();
}

void StringGrid::paintCorner(QWidget* corner)
{
    QPainter painter(corner);
    painter.fillRect(corner->rect(), palette().color(QPalette::Base));
    paintCell(painter, 0, 0, QRect(0, 0, m_colWidth + 1, m_rowHeight + 1), corner->pos());
}

} // namespace platform
