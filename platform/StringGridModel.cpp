/*
 * Keeps the texts in a hash keyed by grid column and row, and presents those inside the counts to
 * Qt's views. Two numberings meet here: cell and setCell count from the grid's corner, while model
 * indexes and header sections start after the fixed column and row, so crossing over adds or
 * subtracts m_fixedCols and m_fixedRows. Programmed writes and editor writes both end in setCell,
 * which stores the text, tells the views and then emits cellWritten. Changing the counts leaves
 * the stored texts alone.
 */
#include "platform/StringGridModel.h"

#include <algorithm>

namespace platform {

StringGridModel::StringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

QString StringGridModel::cell(int col, int row) const
{
    if (col < 0 || row < 0)
        return {};
    // A cell without an entry reads as an empty string, and reading adds no entry.
    return m_cells.value(key(col, row));
}

bool StringGridModel::setCell(int col, int row, const QString& text)
{
    // key() casts to unsigned, so -1 would otherwise become the valid-looking column or row
    // 4294967295.
    if (col < 0 || row < 0)
        return false;
    const quint64 k = key(col, row);
    const auto it = m_cells.find(k);
    // An empty text is stored as no entry at all: clearing a cell erases it, and clearing an empty
    // one is no change.
    if (text.isEmpty()) {
        if (it == m_cells.end())
            return false;
        m_cells.erase(it);
    } else {
        if (it != m_cells.end() && *it == text)
            return false;
        m_cells.insert(k, text);
    }
    // A cell outside the counts is not announced to the views, but cellWritten still goes out for
    // it.
    announce(col, row);
    emit cellWritten(col, row);
    return true;
}

// Tells the views about a changed cell that they show.
void StringGridModel::announce(int col, int row)
{
    if (col >= m_colCount || row >= m_rowCount)
        return;
    const bool headerCol = col < m_fixedCols;
    const bool headerRow = row < m_fixedRows;
    if (headerCol && headerRow)
        return; // the corner belongs to no header
    if (headerRow)
        emit headerDataChanged(Qt::Horizontal, col - m_fixedCols, col - m_fixedCols);
    else if (headerCol)
        emit headerDataChanged(Qt::Vertical, row - m_fixedRows, row - m_fixedRows);
    else {
        const QModelIndex at = index(row - m_fixedRows, col - m_fixedCols);
        emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
    }
}

// At least one ordinary column and row remain: counts below 1 become 1, and the fixed counts are
// cut to fit. With one fixed column wanted, setting cols to 1 makes m_fixedCols 0, and setting it
// back to 5 makes it 1 again.
void StringGridModel::setCounts(int cols, int rows)
{
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    const int fixedCols = std::min(m_wantedFixedCols, cols - 1);
    const int fixedRows = std::min(m_wantedFixedRows, rows - 1);
    if (fixedCols != m_fixedCols || fixedRows != m_fixedRows) {
        // The headers change places with ordinary cells: the views start over.
        beginResetModel();
        m_colCount = cols;
        m_rowCount = rows;
        m_fixedCols = fixedCols;
        m_fixedRows = fixedRows;
        endResetModel();
        return;
    }
    // The fixed counts are the same from here on, so the views can be told of the exact
    // difference. Going from 5 to 8 columns with one fixed inserts model columns 4 to 6; going
    // from 5 to 3 removes 2 and 3. Each count changes between its begin and end call, as Qt
    // requires.
    const int shownCols = cols - m_fixedCols;
    const int oldCols = m_colCount - m_fixedCols;
    if (shownCols > oldCols) {
        beginInsertColumns({}, oldCols, shownCols - 1);
        m_colCount = cols;
        endInsertColumns();
    } else if (shownCols < oldCols) {
        beginRemoveColumns({}, shownCols, oldCols - 1);
        m_colCount = cols;
        endRemoveColumns();
    }
    const int shownRows = rows - m_fixedRows;
    const int oldRows = m_rowCount - m_fixedRows;
    if (shownRows > oldRows) {
        beginInsertRows({}, oldRows, shownRows - 1);
        m_rowCount = rows;
        endInsertRows();
    } else if (shownRows < oldRows) {
        beginRemoveRows({}, shownRows, oldRows - 1);
        m_rowCount = rows;
        endRemoveRows();
    }
}

// The wish is stored apart from the count in force, so setCounts can restore a fixed line once
// there is room for it. The views are reset even when nothing changes.
void StringGridModel::setWantedFixed(int cols, int rows)
{
    beginResetModel();
    m_wantedFixedCols = std::clamp(cols, 0, 1);
    m_wantedFixedRows = std::clamp(rows, 0, 1);
    m_fixedCols = std::min(m_wantedFixedCols, m_colCount - 1);
    m_fixedRows = std::min(m_wantedFixedRows, m_rowCount - 1);
    endResetModel();
}

int StringGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount - m_fixedRows;
}

int StringGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_colCount - m_fixedCols;
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return cell(index.column() + m_fixedCols, index.row() + m_fixedRows);
    default:
        return {};
    }
}

bool StringGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // m_editable guards only this path from the views; a direct setCell writes regardless.
    if (!index.isValid() || role != Qt::EditRole || !m_editable)
        return false;
    setCell(index.column() + m_fixedCols, index.row() + m_fixedRows, value.toString());
    // True means the value was accepted, even if setCell found the same text there.
    return true;
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    // Without a fixed row, grid row 0 holds ordinary cells, whose text must not show up as a
    // header too. The same goes for column 0 below.
    if (orientation == Qt::Horizontal)
        return m_fixedRows > 0 ? cell(section + m_fixedCols, 0) : QString();
    return m_fixedCols > 0 ? cell(0, section + m_fixedRows) : QString();
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

} // namespace platform
