#include "platform/StringGrid.h"

#include "platform/StringGridModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace platform {

namespace {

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

// The fixed row and column: every section is painted as a grid cell.
class GridHeader : public QHeaderView
{
public:
    GridHeader(Qt::Orientation orientation, StringGrid* grid)
        : QHeaderView(orientation, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setMinimumSectionSize(1);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        // Beyond the last section lies the grid's own background.
        painter.fillRect(event->rect(), m_grid->palette().color(QPalette::Base));
        if (count() == 0)
            return;
        const bool horizontal = orientation() == Qt::Horizontal;
        const QRect dirty = event->rect();
        const QPoint origin = viewport()->mapTo(m_grid, QPoint());
        int first = visualIndexAt(horizontal ? dirty.left() : dirty.top());
        int last = visualIndexAt(horizontal ? dirty.right() : dirty.bottom());
        if (first < 0)
            first = 0;
        if (last < 0)
            last = count() - 1;
        for (int visual = first; visual <= last; ++visual) {
            const int section = logicalIndex(visual);
            const int position = sectionViewportPosition(section);
            const int size = sectionSize(section);
            if (horizontal) {
                m_grid->paintCell(painter, section + m_grid->fixedCols(), 0,
                                  QRect(position, 0, size, height()), origin);
            } else {
                m_grid->paintCell(painter, 0, section + m_grid->fixedRows(),
                                  QRect(0, position, width(), size), origin);
            }
        }
    }

private:
    StringGrid* m_grid;
};

} // namespace

// Paints through the grid and gives it a frameless line edit to type in.
class StringGridDelegate : public QStyledItemDelegate
{
public:
    explicit StringGridDelegate(StringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QPoint cell = m_grid->cellOf(index);
        m_grid->paintCell(*painter, cell.x(), cell.y(), option.rect, m_grid->viewport()->pos());
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        editor->setFont(m_grid->font());
        m_grid->editorOpened(editor, index);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* edit = static_cast<QLineEdit*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // Setting the same text again would lose the caret and the undo steps.
        if (edit->text() == text)
            return;
        m_grid->m_syncingEditor = true;
        edit->setText(text);
        m_grid->m_syncingEditor = false;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override
    {
        editor->setGeometry(option.rect.adjusted(0, 0, -1, -1)); // the line stays visible
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The grid decides what the editor's keys and focus changes mean.
        return m_grid->eventFilter(watched, event);
    }

private:
    StringGrid* m_grid;
};

StringGrid::StringGrid(QWidget* parent) : StringGrid(Settings{}, parent) {}

StringGrid::StringGrid(const Settings& settings, QWidget* parent) : QTableView(parent)
{
    m_model = new StringGridModel(this);
    setHorizontalHeader(new GridHeader(Qt::Horizontal, this));
    setVerticalHeader(new GridHeader(Qt::Vertical, this));
    setModel(m_model);
    setItemDelegate(new StringGridDelegate(this));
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
    if (m_editor) {
        m_editor->removeEventFilter(itemDelegate());
        disconnect(m_editor, nullptr, this, nullptr);
    }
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
    endEditing(false);
    m_model->setWantedFixed(count, m_model->wantedFixedRows());
    setCurrentCell(fixedCols(), fixedRows());
    sizeHeaders();
}

void StringGrid::setFixedRows(int count)
{
    endEditing(false);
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
        endEditing(false);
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
        endEditing(false);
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
        endEditing(false);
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
    endEditing(false);
}

bool StringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!m_editing)
        return false;
    return QTableView::edit(index, trigger, event);
}

void StringGrid::editorOpened(QLineEdit* editor, const QModelIndex& index)
{
    m_editor = editor;
    m_editorCell = cellOf(index);
    m_editorOriginal = cell(m_editorCell.x(), m_editorCell.y());
    m_editorKey = nullptr;
    // What is typed is the cell's text at once, as it goes.
    connect(editor, &QLineEdit::textChanged, this, &StringGrid::editorTextChanged);
}

void StringGrid::editorTextChanged(const QString& text)
{
    if (m_syncingEditor || !isEditorOpen() || sender() != m_editor)
        return;
    setCell(m_editorCell.x(), m_editorCell.y(), text);
}

void StringGrid::endEditing(bool restore)
{
    if (!isEditorOpen())
        return;
    if (restore)
        setCell(m_editorCell.x(), m_editorCell.y(), m_editorOriginal); // the editor follows
    closeEditor(m_editor, QAbstractItemDelegate::NoHint);
}

void StringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool ours = editor && editor == m_editor;
    const QPoint edited = m_editorCell;
    if (ours) {
        disconnect(m_editor, nullptr, this, nullptr);
        m_editor = nullptr;
        m_editorCell = QPoint(-1, -1);
        m_editorKey = nullptr;
    }
    QTableView::closeEditor(editor, hint);
    if (ours)
        repaintCellNow(edited);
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

// Keys the grid takes from its open editor; false leaves a key to the editor.
bool StringGrid::handleEditorKey(QKeyEvent* event)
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
        QTableView::keyPressEvent(event);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!m_tabs)
            return false; // the focus chain moves on and the editor closes
        endEditing(false);
        if (!moveByTab(!isBackTab(event)))
            QTableView::focusNextPrevChild(!isBackTab(event));
        return true;
    default:
        return false;
    }
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        paintCorner(m_corner);
        return true;
    }
    if (watched == m_editor && m_editor) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (handleEditorKey(key)) {
                key->accept();
                return true;
            }
            m_editorKey = event;
            return false;
        }
        case QEvent::KeyRelease:
            m_editorKey = nullptr;
            return false;
        case QEvent::FocusOut: {
            const auto* focus = static_cast<QFocusEvent*>(event);
            const QWidget* next = QApplication::focusWidget();
            // A menu, a box or another window taking over does not end the
            // edit; another control of this window does.
            const bool leftTheWindow = focus->reason() == Qt::ActiveWindowFocusReason ||
                                       focus->reason() == Qt::PopupFocusReason || !next;
            if (!leftTheWindow && next != this && next != m_editor)
                endEditing(false);
            return false;
        }
        default:
            return false;
        }
    }
    return QTableView::eventFilter(watched, event);
}

// ---------------------------------------------------------------- input

bool StringGrid::event(QEvent* event)
{
    if (event->type() == QEvent::KeyRelease)
        m_editorKey = nullptr;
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
        if (event != m_editorKey) {
            // Sent to the grid itself: the open editor types it. A key the
            // editor leaves comes back up here as the same event.
            QCoreApplication::sendEvent(m_editor, event);
            m_editorKey = nullptr;
            event->accept(); // whatever it was, it has been dealt with below
            return;
        }
        m_editorKey = nullptr;
        QTableView::keyPressEvent(event); // what the editor left: moving about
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
        m_editorKey = nullptr; // it went to the new editor and was typed there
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
