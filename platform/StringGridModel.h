#pragma once
// The texts of a StringGrid, kept apart from its visible size: a cell outside
// the current counts keeps its text, and only cells that hold text take
// memory. The model shows the table view the ordinary cells; the fixed row
// and column (at most one each) are its header data.

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

namespace platform {

class StringGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit StringGridModel(QObject* parent = nullptr);

    // Grid cells, (column, row) from 0, inside the counts or not.
    QString cell(int col, int row) const;
    // False when the text was there already.
    bool setCell(int col, int row, const QString& text);
    int storedCellCount() const { return int(m_cells.size()); }

    int colCount() const { return m_colCount; }
    int gridRowCount() const { return m_rowCount; }
    int fixedCols() const { return m_fixedCols; }
    int fixedRows() const { return m_fixedRows; }
    int wantedFixedCols() const { return m_wantedFixedCols; }
    int wantedFixedRows() const { return m_wantedFixedRows; }
    void setCounts(int cols, int rows);
    void setWantedFixed(int cols, int rows);
    void setEditable(bool on) { m_editable = on; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void cellWritten(int col, int row);

private:
    static quint64 key(int col, int row) { return (quint64(quint32(col)) << 32) | quint32(row); }
    void announce(int col, int row);

    QHash<quint64, QString> m_cells;
    int m_colCount = 5;
    int m_rowCount = 5;
    int m_wantedFixedCols = 1;
    int m_wantedFixedRows = 1;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    bool m_editable = false;
};

} // namespace platform
