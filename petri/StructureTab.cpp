/*
 * Shows a structure report as four matrices and a text, and checks a marking against the state
 * equation on the global thread pool. showStructure fills the widgets and starts a check; an edit
 * of the marking drops the running check and starts another. The worker has its own hold on the
 * report, the marking, the stop flag and the promise, and its answer comes back through a future
 * watcher to showVerdict. A set m_check means that a check is going, a set m_verdict that the last
 * one came back, and both feed checkedMarking. The button is enabled only when checkedMarking has
 * a value and the window has allowed it.
 */
#include "petri/StructureTab.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace petri {

namespace {

// The order has to be that of the enumerators, because matrix() turns a kind straight into an
// index into m_views.
constexpr MatrixModel::Kind Kinds[] = {MatrixModel::Kind::Pre, MatrixModel::Kind::Post,
                                       MatrixModel::Kind::Incidence, MatrixModel::Kind::Inhibitors};

struct MatrixTitle
{
    const char* object;
    const char* label;      // with its mnemonic
    const char* accessible; // what a screen reader calls the table
    const char* tip;
};

// Read with the same index as Kinds, so both lists must keep one order. The letter after & moves
// the focus to the table, which is the label's buddy.
const MatrixTitle Titles[] = {
    {"PreMatrix", "Pr&e — забирает", "Матрица Pre",
     "Сколько фишек переход (столбец) забирает из позиции (строка)"},
    {"PostMatrix", "Po&st — кладёт", "Матрица Post",
     "Сколько фишек переход (столбец) кладёт в позицию (строка)"},
    {"IncidenceMatrix", "&C = Post − Pre", "Матрица C = Post − Pre",
     "На сколько срабатывание перехода (столбец) меняет число фишек в позиции (строка)"},
    {"InhibitorMatrix", "&Ингибиторные дуги", "Ингибиторные дуги",
     "Порог ингибиторной дуги: переход (столбец) открыт, только пока в позиции (строка) "
     "меньше фишек; в C эти дуги не входят"},
};

// Values 1, 0, 2 give "(1, 0, 2)"; no values give "()".
QString numbers(const std::vector<std::int64_t>& values)
{
    QStringList parts;
    for (const std::int64_t v : values)
        parts << QString::number(v);
    return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
}

// verdictText asks only when the verdict is neither yes nor no, so even Solved means here that no
// usable verdict came, and it shares the words of Failed.
QString statusWords(SolverStatus status)
{
    switch (status) {
    case SolverStatus::TimeLimit:
        return QStringLiteral("время вышло");
    case SolverStatus::Cancelled:
        return QStringLiteral("проверка прервана");
    case SolverStatus::Solved:
    case SolverStatus::Failed:
        break;
    }
    return QStringLiteral("решатель не дал проверяемого ответа");
}

// The verdict in the window's words; "Перейти" follows it.
QString verdictText(const StateEquationAnswer& a)
{
    // With x = 0 the equation reads M = M0, so the marking is the start itself. An x without
    // entries counts as zero too, since all_of holds for an empty range.
    if (a.allows == Verdict::Yes) {
        const bool start =
            std::all_of(a.x.begin(), a.x.end(), [](std::int64_t v) { return v == 0; });
        return QStringLiteral("Уравнение состояния M = M0 + C·x эту разметку допускает: %1. Это "
                              "необходимое условие достижимости, но не достаточное.")
            .arg(start ? QStringLiteral("x = 0, это начальная разметка")
                       : QStringLiteral("x = %1").arg(numbers(a.x)));
    }
    // Tested before the plain refusal, which argues with y and its two sums; this one rests on x
    // having fractional solutions only.
    if (a.allows == Verdict::No && a.integerGap)
        return QStringLiteral("Разметка недостижима: уравнение состояния M = M0 + C·x решается "
                              "только дробными числами срабатываний. Перейти к ней нельзя.");
    // For x ≥ 0, y·M = y·M0 + (y·C)·x, and y·C ≤ 0 keeps that at or below y·M0. With y = (1, 1),
    // M0 = (3, 0) and M = (4, 1), the marking needs 5 where at most 3 is possible.
    if (a.allows == Verdict::No)
        return QStringLiteral("Разметка недостижима: уравнение состояния M = M0 + C·x её "
                              "исключает. y = %1, y·C ≤ 0, так что y·M не больше y·M0 = %2, а у "
                              "этой разметки y·M = %3. Перейти к ней нельзя.")
            .arg(numbers(a.y))
            .arg(a.yStart)
            .arg(a.yNeeded);
    return QStringLiteral("Уравнение состояния не решено (%1): разметка не исключена.")
        .arg(statusWords(a.status));
}

} // namespace

StructureTab::StructureTab(QWidget* parent) : QWidget(parent)
{
    setObjectName("StructurePage");
    m_split = new QSplitter(Qt::Vertical, this);
    auto* split = m_split;
    split->setObjectName("StructureSplit");
    split->setChildrenCollapsible(false);
    split->addWidget(createMatrices());

    m_text = new QPlainTextEdit(split);
    m_text->setObjectName("StructureText");
    m_text->setAccessibleName(QStringLiteral("Структура"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    split->addWidget(m_text);
    // The factors share out the space when the tab is resized; fitSplit sets the sizes anew for
    // each report.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    auto* column = new QVBoxLayout(this);
    column->addWidget(split, 1);
    column->addWidget(createCheck());
    // Has to stay last: it uses the tables, the text, the marking editor, the verdict label and
    // the button made above.
    showNothing({});
}

StructureTab::~StructureTab()
{
    // Raises the stop flag for a worker that may still be computing. Destroying the members alone
    // would not tell it to stop, as it holds its own share of the flag.
    dropCheck();
}

QWidget* StructureTab::createMatrices()
{
    // Has no parent yet; the splitter takes ownership when the constructor adds it.
    auto* matrices = new QWidget;
    auto* row = new QHBoxLayout(matrices);
    row->setContentsMargins(0, 0, 0, 0);
    for (std::size_t k = 0; k < std::size(Kinds); ++k) {
        auto* cell = new QWidget(matrices);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QString::fromUtf8(Titles[k].label), cell);
        label->setToolTip(QString::fromUtf8(Titles[k].tip));
        m_models[k] = new MatrixModel(Kinds[k], this);
        m_views[k] = new MatrixView(cell);
        m_views[k]->setObjectName(QString::fromLatin1(Titles[k].object));
        m_views[k]->setAccessibleName(QString::fromUtf8(Titles[k].accessible));
        m_views[k]->setAccessibleDescription(QString::fromUtf8(Titles[k].tip));
        m_views[k]->setModel(m_models[k]);
        label->setBuddy(m_views[k]);
        stack->addWidget(label);
        stack->addWidget(m_views[k], 1);
        row->addWidget(cell, 1);
        // The whole cell is remembered, so that the label disappears together with the table when
        // a net has no inhibitor arcs.
        if (Kinds[k] == MatrixModel::Kind::Inhibitors)
            m_inhibitorColumn = cell;
    }
    return matrices;
}

QWidget* StructureTab::createCheck()
{
    auto* box = new QWidget(this);
    auto* grid = new QVBoxLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Разметка для проверки:"), box);
    m_markingLabel = label;
    row->addWidget(label, 0, Qt::AlignTop);
    m_marking = new QStandardItemModel(this);
    m_markingEdit = new QTableView(box);
    m_markingEdit->setObjectName("CheckMarking");
    m_markingEdit->setAccessibleName(QStringLiteral("Разметка для проверки"));
    m_markingEdit->setToolTip(
        QStringLiteral("Число фишек в каждой позиции; уравнение состояния проверяет, не "
                       "исключена ли такая разметка"));
    m_markingEdit->setModel(m_marking);
    m_markingEdit->verticalHeader()->hide();
    m_markingEdit->setSelectionMode(QAbstractItemView::SingleSelection);
    // As a spreadsheet: typing or F2 edits the current count, Tab moves on.
    m_markingEdit->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
        QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // The table has a single row, and fitMarkingEdit gives it the height for that row.
    m_markingEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    label->setBuddy(m_markingEdit);
    row->addWidget(m_markingEdit, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addLayout(row);
    auto* verdict = new QHBoxLayout;
    m_verdictText = new QLabel(box);
    m_verdictText->setObjectName("CheckVerdict");
    m_verdictText->setWordWrap(true);
    m_verdictText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    verdict->addWidget(m_verdictText, 1);
    m_goTo = new QPushButton(QStringLiteral("Перейти к этой разметке"), box);
    m_goTo->setObjectName("GoToCheckedMarking");
    m_goTo->setEnabled(false);
    verdict->addWidget(m_goTo, 0, Qt::AlignTop);
    grid->addLayout(verdict);

    // Columns start wide enough for a sign and seven digits plus 16 pixels, whatever the counts
    // are.
    m_markingEdit->horizontalHeader()->setDefaultSectionSize(
        m_markingEdit->fontMetrics().horizontalAdvance(QStringLiteral("-0000000")) + 16);
    // Filling the editor changes cells one at a time. Without the flag those changes could start
    // checks of a half-filled marking; showStructure starts one check itself once the row is
    // complete.
    connect(m_marking, &QStandardItemModel::dataChanged, this, [this] {
        if (!m_filling)
            startCheck();
    });
    return box;
}

// The report must not be null, since its net is read at once; showNothing is the call for having
// none.
void StructureTab::showStructure(std::shared_ptr<const StructureReport> report, const QString& text)
{
    dropCheck();
    m_report = std::move(report);
    // Points at the net inside the report but shares ownership of the whole report, so the models
    // keep it alive and the net is not copied.
    const std::shared_ptr<const StructureNet> net(m_report, &m_report->net);
    for (std::size_t k = 0; k < std::size(Kinds); ++k) {
        m_models[k]->setNet(net);
        m_views[k]->fitColumns();
    }
    m_inhibitorColumn->setVisible(m_report->net.hasInhibitors());
    fitSplit();
    m_text->setPlainText(text);
    // The editor is filled before the check starts, because startCheck reads the marking back from
    // it.
    fillMarking(m_report->start);
    m_markingEdit->setEnabled(true);
    startCheck();
}

void StructureTab::fitSplit()
{
    // The tables as tall as their rows, up to half the tab; the text the rest.
    const MatrixView* view = m_views[0];
    // The first table can stand for all four: their rows are the places of the same net.
    const int rows = m_models[0]->rowCount();
    const int wanted = fontMetrics().height() + 8 + view->horizontalHeader()->sizeHint().height() +
                       rows * view->verticalHeader()->defaultSectionSize() +
                       view->horizontalScrollBar()->sizeHint().height() + 2 * view->frameWidth();
    // A tab not laid out yet may have almost no height, so at least 300 is assumed; the splitter
    // scales the two sizes to its real height. With a total of 300, a wanted 120 gives 120 and
    // 180, and a wanted 400 gives 150 and 150.
    const int total = std::max(m_split->height(), 300);
    const int matrices = std::min(wanted, total / 2);
    m_split->setSizes({matrices, total - matrices});
}

void StructureTab::showNothing(const QString& why)
{
    dropCheck();
    // With no report, startCheck returns before it starts a worker.
    m_report.reset();
    for (MatrixModel* model : m_models)
        model->setNet(nullptr);
    m_inhibitorColumn->hide();
    m_text->setPlainText(why);
    fillMarking({});
    m_markingEdit->setEnabled(false);
    m_verdict.reset();
    m_verdictText->clear();
    updateGoTo();
}

void StructureTab::setGoToAllowed(bool allowed)
{
    // Kept as well as applied, because a check that ends later has to take the window's last word
    // into account.
    m_goToAllowed = allowed;
    updateGoTo();
}

QString StructureTab::text() const
{
    return m_text->toPlainText();
}

MatrixView* StructureTab::matrix(MatrixModel::Kind kind) const
{
    // Relies on the enumerators running from Pre = 0 to Inhibitors = 3 in the order of Kinds.
    return m_views[std::size_t(kind)];
}

void StructureTab::fillMarking(const std::vector<std::int32_t>& marking)
{
    m_filling = true;
    // Clearing also removes the headers and the dimensions, so both counts are set again. An empty
    // marking leaves no row at all.
    m_marking->clear();
    m_marking->setColumnCount(int(marking.size()));
    m_marking->setRowCount(marking.empty() ? 0 : 1);
    for (std::size_t p = 0; p < marking.size(); ++p) {
        m_marking->setHorizontalHeaderItem(int(p),
                                           new QStandardItem(QStringLiteral("P%1").arg(p + 1)));
        auto* item = new QStandardItem;
        // An int edits in a spin box over the whole 32-bit range.
        item->setData(int(marking[p]), Qt::EditRole);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_marking->setItem(0, int(p), item);
    }
    m_filling = false;
    // The number of columns may have changed, and the table's fixed width depends on it.
    fitMarkingEdit();
}

void StructureTab::fitMarkingEdit()
{
    // One row and its header; room for the scroll bar only when the places
    // do not fit across.
    QHeaderView* header = m_markingEdit->horizontalHeader();
    const int frame = 2 * m_markingEdit->frameWidth();
    const int across = header->length() + frame;
    // What the tab leaves beside the label, less 40 pixels for gaps, but never under 100, which
    // also covers a tab that has no real width yet.
    const int room = std::max(100, width() - m_markingLabel->sizeHint().width() - 40);
    // With room for 500, a table 420 across gets no bar and a width of 420; one 900 across is cut
    // to 500 and made taller by the bar, which would otherwise cover the row.
    const int bar = across > room ? m_markingEdit->horizontalScrollBar()->sizeHint().height() : 0;
    const int headerHeight = header->count() > 0 ? header->sizeHint().height() : 0;
    m_markingEdit->setFixedHeight(
        headerHeight + m_markingEdit->verticalHeader()->defaultSectionSize() + bar + frame);
    m_markingEdit->setFixedWidth(std::min(across, room));
}

void StructureTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The room is derived from the tab's width, and the fixed size does not follow a resize by
    // itself.
    fitMarkingEdit();
}

std::vector<std::int32_t> StructureTab::typedMarking() const
{
    std::vector<std::int32_t> marking;
    // Gives one count per column, so an editor without places yields an empty marking. A cell
    // whose value is not a number reads as 0.
    for (int p = 0; p < m_marking->columnCount(); ++p)
        marking.push_back(std::int32_t(m_marking->index(0, p).data(Qt::EditRole).toInt()));
    return marking;
}

std::optional<std::vector<std::int32_t>> StructureTab::checkedMarking() const
{
    // Only a definite no holds the marking back. An unsolved equation, say after a time limit,
    // rules nothing out, so its marking is let through.
    if (!m_verdict || m_verdict->allows == Verdict::No || m_check)
        return std::nullopt;
    return m_checkedMarking;
}

void StructureTab::startCheck()
{
    // At most one check belongs to the tab. The old verdict goes as well, since it spoke of an
    // earlier marking.
    dropCheck();
    m_verdict.reset();
    if (!m_report)
        return;
    // One snapshot goes to the worker and is later returned by checkedMarking, so the verdict and
    // the marking offered belong together.
    m_checkedMarking = typedMarking();
    m_verdictText->setText(QStringLiteral("Проверка уравнения состояния…"));

    // The same shape as the analysis job: the run keeps its own copies and
    // its stop flag, and nothing waits for it.
    auto promise = std::make_shared<QPromise<StateEquationAnswer>>();
    // Each check gets a flag of its own; with a shared one, stopping the old check would stop the
    // new one too.
    m_checkStop = std::make_shared<std::atomic<bool>>(false);
    m_check = std::make_unique<QFutureWatcher<StateEquationAnswer>>();
    // Connected before the future is set, so that a check that ends at once is not missed.
    connect(m_check.get(), &QFutureWatcherBase::finished, this, &StructureTab::showVerdict);
    promise->start();
    m_check->setFuture(promise->future());
    QThreadPool::globalInstance()->start(
        [promise, stop = m_checkStop, report = m_report, marking = m_checkedMarking] {
            StateEquationAnswer answer;
            try {
                SolverLimits limits;
                // The solver gets a bare pointer. The lambda's copy of the shared pointer keeps
                // the flag alive after dropCheck has released the tab's.
                limits.cancel = stop.get();
                answer = stateEquationAllows(report->net, report->start, marking, limits);
            } catch (const std::bad_alloc&) {
                // Running out of memory becomes an ordinary answer with the status Failed, so the
                // promise is still finished and the tab leaves its checking state.
                answer = {};
                answer.status = SolverStatus::Failed;
            }
            // A dropped check may get here too; its watcher is gone, so the answer reaches nobody
            // and is freed with the promise's shared state.
            promise->addResult(std::move(answer));
            promise->finish();
        });
    // m_check is set by now, so this disables the button until the verdict is in.
    updateGoTo();
}

void StructureTab::showVerdict()
{
    QFuture<StateEquationAnswer> future = m_check->future();
    StateEquationAnswer answer;
    // A future that finished without a result is treated as a failure of the solver, because
    // taking a result from it would not be valid.
    if (future.resultCount() > 0)
        answer = future.takeResult();
    else
        answer.status = SolverStatus::Failed;
    // The watcher cannot be deleted inside its own signal.
    m_check.release()->deleteLater();
    // m_check is already null here, so isChecking and checkedMarking count the check as over in
    // the calls below.
    m_checkStop.reset();
    // The text is made before the answer is moved into m_verdict; afterwards answer no longer
    // holds reliable values.
    m_verdictText->setText(verdictText(answer));
    m_verdict = std::move(answer);
    updateGoTo();
    // Comes last, so that a slot finds the verdict, the button and isChecking in their final
    // state.
    emit checked();
}

void StructureTab::dropCheck()
{
    // Only asks the worker to stop and does not wait for it. With no check going both pointers are
    // null and nothing happens, so repeated calls do no harm.
    if (m_checkStop)
        *m_checkStop = true;
    m_checkStop.reset();
    m_check.reset(); // its pending signal goes with it
}

void StructureTab::updateGoTo()
{
    // Has to be called after a change to m_goToAllowed, m_check or m_verdict, because the button
    // does not follow them by itself.
    m_goTo->setEnabled(m_goToAllowed && checkedMarking().has_value());
}

} // namespace petri
