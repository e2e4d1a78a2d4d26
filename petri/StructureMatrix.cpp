/*
 * Shows one matrix of a net as a read-only table and copies a selected part of it as text. The
 * model holds a shared pointer to a constant net and works out a cell's text or words when asked,
 * keeping no copy of the entries; the kind given at construction picks which numbers of the net
 * are read. The view reaches the entries only through the general item model interface. Column
 * widths are measured from the texts present at that moment, so fitColumns has to run again after
 * setNet.
 */
#include "petri/StructureMatrix.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPalette>

#include <algorithm>
#include <map>

namespace petri {

MatrixModel::MatrixModel(Kind kind, QObject* parent) : QAbstractTableModel(parent), m_kind(kind) {}

void MatrixModel::setNet(std::shared_ptr<const StructureNet> net)
{
    // Both counts follow from m_net, so the swap has to lie between the two reset calls; they make
    // attached views drop selections and indexes that belong to the old net.
    beginResetModel();
    m_net = std::move(net);
    endResetModel();
}

int MatrixModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no children, so it gets 0 just as a
    // missing net does.
    return parent.isValid() || !m_net ? 0 : m_net->places;
}

int MatrixModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_net ? 0 : m_net->transitions;
}

// Uses m_net unchecked: the caller must have made sure of a net and of indexes in range, as data()
// does.
QString MatrixModel::entryText(int place, int transition) const
{
    switch (m_kind) {
    case Kind::Pre:
        return QString::number(m_net->preWeight(place, transition));
    case Kind::Post:
        return QString::number(m_net->postWeight(place, transition));
    case Kind::Incidence:
        return QString::number(m_net->incidence(place, transition));
    case Kind::Inhibitors: {
        const std::int64_t threshold = m_net->inhibitorThreshold(place, transition);
        // A threshold of 0 stands for no arc and leaves the cell blank, so the dimming of "0" in
        // data() does not touch this matrix.
        return threshold == 0 ? QString() : QString::number(threshold);
    }
    }
    return {};
}

// What a screen reader says, and the tip: the entry in words.
QString MatrixModel::entryWords(int place, int transition) const
{
    // Indexes count from 0 and the words from 1: place 0 and transition 2 give "P1, переход 3: ".
    const QString where = QStringLiteral("P%1, переход %2: ").arg(place + 1).arg(transition + 1);
    switch (m_kind) {
    case Kind::Pre:
        return where + QStringLiteral("забирает %1").arg(m_net->preWeight(place, transition));
    case Kind::Post:
        return where + QStringLiteral("кладёт %1").arg(m_net->postWeight(place, transition));
    case Kind::Incidence:
        return where + QStringLiteral("меняет на %1").arg(m_net->incidence(place, transition));
    case Kind::Inhibitors: {
        const std::int64_t threshold = m_net->inhibitorThreshold(place, transition);
        if (threshold == 0)
            return where + QStringLiteral("ингибиторной дуги нет");
        return where +
               QStringLiteral("открыт, только пока в P%1 меньше %2").arg(place + 1).arg(threshold);
    }
    }
    return {};
}

QVariant MatrixModel::data(const QModelIndex& index, int role) const
{
    // This guard is what lets entryText and entryWords go without checks of their own.
    if (!m_net || !index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int place = index.row(), transition = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return entryText(place, transition);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return entryWords(place, transition);
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Zeros recede, so the arcs stand out.
        if (entryText(place, transition) == QLatin1String("0"))
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        // An empty value leaves the colour to the view.
        return {};
    default:
        return {};
    }
}

QVariant MatrixModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_net)
        return {};
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("P%1").arg(section + 1);
        return {};
    }
    if (role == Qt::DisplayRole)
        return QString::number(section + 1);
    if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
        return QStringLiteral("Переход %1").arg(section + 1);
    return {};
}

MatrixView::MatrixView(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    // Arrows move within the table, Tab on to the next one.
    setTabKeyNavigation(false);
    // Rows share one fixed height and are not measured by content; StructureTab::fitSplit
    // multiplies this default height by the number of rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    // The shortcut comes before the item view's own Ctrl+C, which copies one cell.
    auto* copy = new QAction(QStringLiteral("&Копировать"), this);
    copy->setObjectName("CopyMatrix");
    copy->setShortcut(QKeySequence::Copy);
    // Active only while this very table has the focus, so several tables in one window can share
    // Ctrl+C without the shortcut becoming ambiguous.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &MatrixView::copySelection);
    auto* all = new QAction(QStringLiteral("Выделить &всё"), this);
    all->setObjectName("SelectWholeMatrix");
    all->setShortcut(QKeySequence::SelectAll);
    all->setShortcutContext(Qt::WidgetShortcut);
    connect(all, &QAction::triggered, this, &QAbstractItemView::selectAll);
    addAction(copy);
    addAction(all);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString MatrixView::selectionText() const
{
    // There is no selection model until a model is set.
    const QModelIndexList selected =
        selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty())
        return {};
    int top = selected.first().row(), bottom = top;
    int left = selected.first().column(), right = left;
    // The selected indexes come in no promised order, so the first pass collects texts by row and
    // column while it widens the box, and the second writes them in order. With (0,0) = 1 and
    // (1,2) = 5 selected, the box is rows 0–1 and columns 0–2: the first line is 1 and two tabs,
    // the second two tabs and 5.
    std::map<std::pair<int, int>, QString> cells;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
        cells[{index.row(), index.column()}] = index.data(Qt::DisplayRole).toString();
    }
    QStringList rows;
    for (int r = top; r <= bottom; ++r) {
        QStringList row;
        for (int c = left; c <= right; ++c) {
            const auto found = cells.find({r, c});
            row << (found == cells.end() ? QString() : found->second);
        }
        rows << row.join(QLatin1Char('\t'));
    }
    return rows.join(QLatin1Char('\n'));
}

void MatrixView::copySelection() const
{
    const QString text = selectionText();
    // The text is empty with nothing selected, and also for a single blank cell; the clipboard
    // then keeps what it had.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void MatrixView::fitColumns()
{
    // As wide as the widest entry or number, the same for every column.
    int widest = 0;
    if (model()) {
        const QFontMetrics metrics = fontMetrics();
        for (int c = 0; c < model()->columnCount(); ++c) {
            widest = std::max(widest, metrics.horizontalAdvance(
                                          model()->headerData(c, Qt::Horizontal).toString()));
            for (int r = 0; r < model()->rowCount(); ++r)
                widest = std::max(
                    widest, metrics.horizontalAdvance(model()->index(r, c).data().toString()));
        }
    }
    // The smallest allowed width is lowered first, so that columns of one-digit entries can be
    // narrow. Without a net widest stays 0 and the width becomes 12.
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(widest + 12);
}

} // namespace petri
