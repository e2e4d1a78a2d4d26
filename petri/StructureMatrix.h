#pragma once
// The matrices of the tab "Структура" as read-only tables: a MatrixModel
// reads one of Pre, Post, C = Post − Pre or the inhibitor thresholds from a
// StructureNet (rows are places, columns transitions, as in the text), and a
// MatrixView shows it and copies its selection as tab-separated text.

#include "petri/core/structure/Structure.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <memory>

namespace petri {

class MatrixModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Kind
    {
        Pre,
        Post,
        Incidence,
        Inhibitors, // the threshold, or nothing where there is no inhibitor arc
    };

    explicit MatrixModel(Kind kind, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    // A null net empties the table.
    void setNet(std::shared_ptr<const StructureNet> net);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // Empty: no inhibitor arc there.
    QString entryText(int place, int transition) const;
    QString entryWords(int place, int transition) const;

    Kind m_kind;
    std::shared_ptr<const StructureNet> m_net;
};

class MatrixView : public QTableView
{
    Q_OBJECT

public:
    explicit MatrixView(QWidget* parent = nullptr);

    // The selected cells' texts: the rows of the selection's bounding box
    // joined by line breaks, each row's cells by tabs, cells left out of the
    // selection empty.
    QString selectionText() const;
    void copySelection() const;
    // Column widths after a new net.
    void fitColumns();
};

} // namespace petri
