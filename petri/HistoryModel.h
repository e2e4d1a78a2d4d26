#pragma once
// The rows of the token game's history for an item view: one row per kept
// step (the net as built, each firing, each jump and reset), with the step's
// number, what happened, the marking after it and the other transitions the
// firing closed. Data flow: the panel's GameHistory holds only transitions
// and checkpoints; a row's texts are rebuilt when a view asks for them, a
// block of rows at a time on a copy of the net, and kept until the history
// says its rows changed (GameHistory::revision). refresh() follows the
// history after each change: rows added at the end and gone at the start are
// told as such, so a view keeps its place in a long history.

#include "petri/core/DmManager.h"
#include "petri/core/GameHistory.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace petri {

class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        StepColumn,
        EventColumn,
        MarkingColumn,
        ClosedColumn,
        ColumnCount
    };

    explicit HistoryModel(const GameHistory& history, QObject* parent = nullptr);
    ~HistoryModel() override;

    // Another net (or none): every row anew.
    void setNet(const DmManager* net);
    // Catches up with the history.
    void refresh();

    std::int64_t stepOf(int row) const { return m_first + row; }
    // -1 for a step not kept.
    int rowOf(std::int64_t step) const;
    // The row of the step the net is at, or -1.
    int positionRow() const { return rowOf(m_position); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct RowText
    {
        QString event, marking, closed;
    };
    const RowText& rowText(std::int64_t step) const;
    void fill(std::int64_t from) const;

    const GameHistory& m_history;
    std::unique_ptr<DmManager> m_scratch; // the net's arcs, for rebuilding rows
    std::int64_t m_first = 0, m_last = -1, m_position = -1;
    std::uint64_t m_revision = 0;
    mutable std::unordered_map<std::int64_t, RowText> m_rows;
};

} // namespace petri
