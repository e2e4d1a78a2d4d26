/*
 * Shows the kept steps of a game as table rows, with texts worked out when a row is first asked
 * for. The model remembers the range, position and revision it last announced, and refresh()
 * compares them with the history to tell the view the smallest change it can. Texts come from
 * fill(), which replays steps on a private copy of the net and caches a batch in m_rows. setNet()
 * has to supply the net before rows can have content, and refresh() has to follow changes of the
 * history.
 */
#include "petri/HistoryModel.h"

#include "petri/core/Trace.h"
#include "petri/core/WhyClosed.h"
#include "platform/core/Text.h"

#include <QFont>

#include <algorithm>
#include <climits>
#include <vector>

namespace petri {

namespace {

// Rows rebuilt together: one walk from a checkpoint serves a screenful.
constexpr std::int64_t RowsTogether = 64;
// Row texts kept at most; past this the cache starts again.
constexpr std::size_t KeptTexts = 8192;

// Stops at the shorter of the two lists, so places without a stored count keep the tokens they
// had.
void load(DmManager& net, const GameHistory::State& state)
{
    for (std::size_t p = 0; p < net.Poses.size() && p < state.tokens.size(); ++p)
        net.Poses[p].Tokens = state.tokens[p];
    net.RunCounts = state.counts;
}

QString markingOf(const DmManager& net)
{
    std::vector<std::int32_t> tokens;
    tokens.reserve(net.Poses.size());
    for (const DmPos& pos : net.Poses)
        tokens.push_back(pos.Tokens);
    return QString::fromStdString(platform::markingText(tokens));
}

QString numbersFrom1(const std::vector<int>& transitions)
{
    QString text;
    for (const int t : transitions) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QString::number(t + 1);
    }
    return text;
}

} // namespace

HistoryModel::HistoryModel(const GameHistory& history, QObject* parent)
    : QAbstractTableModel(parent), m_history(history)
{}

HistoryModel::~HistoryModel() = default;

void HistoryModel::setNet(const DmManager* net)
{
    beginResetModel();
    m_scratch.reset();
    if (net) {
        // Replaying fires transitions, so it works on a copy, detached from the view, and leaves
        // the caller's net as it was.
        m_scratch = std::make_unique<DmManager>(*net);
        m_scratch->setView(nullptr);
    }
    m_rows.clear();
    m_revision = m_history.revision();
    m_first = m_history.empty() ? 0 : m_history.firstStep();
    // An empty history is kept as first 0 and last -1, which makes rowCount() give 0.
    m_last = m_history.empty() ? -1 : m_history.lastStep();
    m_position = m_history.empty() ? -1 : m_history.position();
    endResetModel();
}

void HistoryModel::refresh()
{
    const bool empty = m_history.empty() || !m_scratch;
    const std::int64_t first = empty ? 0 : m_history.firstStep();
    const std::int64_t last = empty ? -1 : m_history.lastStep();
    const std::int64_t position = empty ? -1 : m_history.position();
    // Besides a new revision, three cases cannot be told as rows dropped in front and added
    // behind: no shown step is left, the end moved back, or the history turned empty or stopped
    // being so.
    if (m_history.revision() != m_revision || first > m_last || last < m_last ||
        (m_last < m_first) != (last < first)) {
        // Rows that may read otherwise now: all of them anew.
        beginResetModel();
        m_rows.clear();
        m_revision = m_history.revision();
        m_first = first;
        m_last = last;
        m_position = position;
        endResetModel();
        return;
    }
    if (first > m_first) {
        // Old steps fall off the front: with m_first 5 and first 8, rows 0 to 2 go. The row
        // numbers are counted from the old m_first, so it changes after this call.
        beginRemoveRows({}, 0, int(first - m_first - 1));
        std::erase_if(m_rows, [first](const auto& kept) { return kept.first < first; });
        m_first = first;
        endRemoveRows();
    }
    if (last > m_last) {
        // Counted from the m_first updated above: with m_first 8, steps up to 20 fill 13 rows, and
        // a new last step 23 adds rows 13 to 15.
        beginInsertRows({}, rowCount(), int(std::min<std::int64_t>(last - m_first, INT_MAX - 1)));
        m_last = last;
        endInsertRows();
    }
    if (position != m_position) {
        // Both the row that loses the bold font and the one that gains it are repainted; a
        // position outside the kept steps gives -1 and is skipped.
        const int before = rowOf(m_position);
        m_position = position;
        for (const int row : {before, rowOf(position)})
            if (row >= 0)
                emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::FontRole});
    }
}

int HistoryModel::rowOf(std::int64_t step) const
{
    return step >= m_first && step <= m_last ? int(step - m_first) : -1;
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_last < m_first)
        return 0;
    return int(std::min<std::int64_t>(m_last - m_first + 1, INT_MAX));
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case StepColumn:
        return QStringLiteral("Шаг");
    case EventColumn:
        return QStringLiteral("Событие");
    case MarkingColumn:
        return QStringLiteral("Разметка после");
    case ClosedColumn:
        return QStringLiteral("Закрыл переходы");
    default:
        return {};
    }
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || !m_scratch)
        return {};
    const std::int64_t step = stepOf(index.row());
    if (role == Qt::FontRole) {
        if (step != m_position)
            return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::AccessibleDescriptionRole)
        return step == m_position ? QStringLiteral("сеть сейчас на этом шаге") : QVariant();
    if (role == Qt::TextAlignmentRole && index.column() == StepColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // The step number needs no replay, so it is answered before rowText() is called.
    if (index.column() == StepColumn)
        return QString::number(step);
    const RowText& text = rowText(step);
    switch (index.column()) {
    case EventColumn:
        return text.event;
    case MarkingColumn:
        return text.marking;
    case ClosedColumn:
        return text.closed;
    default:
        return {};
    }
}

// The result refers into the cache, which a later fill() may clear, so it should be copied before
// the next call, as data() does.
const HistoryModel::RowText& HistoryModel::rowText(std::int64_t step) const
{
    // Painted before refresh() caught up: the row may be gone or read otherwise.
    static const RowText unknown;
    if (m_history.revision() != m_revision || !m_history.contains(step))
        return unknown;
    auto found = m_rows.find(step);
    if (found == m_rows.end()) {
        fill(step);
        found = m_rows.find(step);
    }
    return found->second;
}

void HistoryModel::fill(std::int64_t from) const
{
    // Cleared before the batch is added, so the row asked for is still there when rowText() looks
    // it up again.
    if (m_rows.size() > KeptTexts)
        m_rows.clear();
    DmManager& net = *m_scratch;
    const std::int64_t first = m_history.firstStep();
    // From step 100 the batch runs to step 163, or to the last step if that comes sooner.
    const std::int64_t to = std::min(m_history.lastStep(), from + RowsTogether - 1);
    std::vector<char> openBefore;
    // The first row of the batch needs the state one step earlier, both to fire from and to tell
    // which transitions it closed.
    if (from > first) {
        load(net, m_history.stateAt(from - 1));
        openBefore = openFlags(net);
    }
    for (std::int64_t step = from; step <= to; ++step) {
        const GameHistory::Kind kind = m_history.kind(step);
        const int t = m_history.transition(step);
        RowText text;
        text.event = QString::fromStdString(eventText(kind, t));
        // Here net stands at step - 1, from the load above or from the previous round, so one
        // firing brings it to this step without another stateAt().
        if (kind == GameHistory::Kind::Firing && step > first) {
            net.RunPer(t);
            text.closed = numbersFrom1(closedSince(openBefore, net, t));
        } else {
            // The first kept row, a jump or a reset: what came before tells nothing.
            load(net, m_history.stateAt(step));
        }
        text.marking = markingOf(net);
        // Taken after the step for the next row to compare with; the last row has no follower in
        // this batch.
        if (step < to)
            openBefore = openFlags(net);
        m_rows.insert_or_assign(step, std::move(text));
    }
}

} // namespace petri
