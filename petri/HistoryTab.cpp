/*
 * Shows the token game's history as a table and turns its commands into calls on the panel. The
 * panel's signals drive it: netChanged() builds the rows anew, follow() catches up with rows and
 * position, and a row the user picks goes back to the panel through choose(). m_showingPosition
 * keeps these two directions apart: it is set while this code changes the model or the current
 * row, so that the row change this causes does not start a jump. During a run the rows are
 * refreshed at intervals, while the commands' enabled state follows at once.
 */
#include "petri/HistoryTab.h"

#include "petri/HistoryModel.h"
#include "petri/NetPanel.h"
#include "petri/core/Trace.h"
#include "platform/Application.h"
#include "platform/Command.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/core/Text.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace petri {

namespace {

// Grouped in the Russian way whatever the system's locale is, to match the Russian sentences
// around it: 1000000 comes out as 1 000 000.
QString number(std::int64_t n)
{
    return QLocale(QLocale::Russian).toString(qlonglong(n));
}

// The three forms go with 1, 2 and 5 in Russian: 1 строка, 2 строки, 58 строк. n must not be
// negative, since it is passed on unsigned and -1 would become 2^64 - 1.
QString counted(std::int64_t n, const char* one, const char* few, const char* many)
{
    return number(n) + QLatin1Char(' ') +
           QString::fromUtf8(platform::plural(std::uint64_t(n), one, few, many));
}

QString caption()
{
    return QStringLiteral("История сети");
}

} // namespace

// The widgets are made before the panel's signals are connected, because the slots use the
// actions, the table and the label without testing them. The closing netChanged() call is needed
// since the signals tell only of later changes, and the panel may already have a net.
HistoryTab::HistoryTab(NetPanel& panel, QWidget* window, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_window(window),
      m_model(new HistoryModel(panel.history(), this))
{
    setObjectName(QStringLiteral("HistoryTab"));
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("HistoryBar"));
    const auto add = [bar](const char* name, const QString& caption, std::function<void()> run) {
        return platform::addToolCommand(bar, name, caption, std::move(run));
    };
    m_back = add("HistoryStepBack", QStringLiteral("Шаг назад"), [this] { m_panel.stepBack(); });
    m_forward =
        add("HistoryStepForward", QStringLiteral("Шаг вперёд"), [this] { m_panel.stepForward(); });
    bar->addSeparator();
    m_save = add("HistorySave", QStringLiteral("Сохранить историю…"), [this] { saveHistory(); });
    m_replay = add("HistoryReplay", QStringLiteral("Воспроизвести…"), [this] { replayFile(); });
    m_save->setToolTip(QStringLiteral("Записать историю в файл: текст или таблицу CSV"));
    m_replay->setToolTip(QStringLiteral("Запустить по порядку переходы из сохранённой истории "
                                        "или из списка номеров, начиная с нынешней разметки"));
    // The window's keys, whichever tab is shown.
    for (const auto& [action, key] :
         {std::pair{m_back, Qt::Key_Left}, {m_forward, Qt::Key_Right}}) {
        // Both actions go through one loop, so the key shown in the tip is the key that is set.
        const QKeySequence keys(Qt::ALT | key);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(action->text() + QStringLiteral(" (") +
                           keys.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        // A tool bar is hidden together with its tab, and an action whose widgets are all hidden
        // gets no keys. Adding it to the window as well keeps Alt+Left and Alt+Right working from
        // there.
        window->addAction(action);
    }
    platform::letTabReach(bar);

    // Made after the tool bar, so that Tab reaches the commands first.
    m_kept = new QLabel(this);
    m_table = new QTableView(this);
    m_kept->setObjectName(QStringLiteral("HistoryKept"));
    m_kept->setWordWrap(true);
    m_kept->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_table->setObjectName(QStringLiteral("HistoryTable"));
    m_table->setAccessibleName(caption());
    m_table->setAccessibleDescription(
        QStringLiteral("Строка на каждое срабатывание, переход к разметке и возврат к "
                       "начальному состоянию; выбор строки возвращает сеть к этому шагу"));
    // Has to come before selectionModel() is used below: setting a model gives the view a new
    // selection model, and a connection made to an earlier one would hear nothing.
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTabKeyNavigation(false); // Tab leaves the table, arrows move in it
    m_table->verticalHeader()->hide();
    // A million rows: every row as high as the font, none measured.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* columns = m_table->horizontalHeader();
    // Widths are counted in digits of the widget's font and so grow with it. With a digit 7 pixels
    // wide the step column gets 63 pixels and the marking column 154; the last column takes what
    // is left.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    columns->resizeSection(HistoryModel::StepColumn, 9 * digit);
    columns->resizeSection(
        HistoryModel::EventColumn,
        fontMetrics().horizontalAdvance(QStringLiteral("Перейти к этой разметке")) + 2 * digit);
    columns->resizeSection(HistoryModel::MarkingColumn, 22 * digit);
    columns->setStretchLastSection(true);

    // The signal comes for clicks and arrow keys, but also when the model is reset or rows go, so
    // the flag is tested first. The index is invalid when no row is current any more.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_showingPosition && current.isValid())
                    choose(current.row());
            });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);
    column->addWidget(m_kept);
    column->addWidget(m_table, 1);

    connect(&panel, &NetPanel::netChanged, this, &HistoryTab::netChanged);
    connect(&panel, &NetPanel::displayUpdated, this, &HistoryTab::follow);
    connect(&panel, &NetPanel::runningChanged, this, &HistoryTab::follow);
    netChanged();
}

QString HistoryTab::keptText() const
{
    const GameHistory& history = m_panel.history();
    if (!m_panel.net() || history.empty())
        return QStringLiteral("Сеть не создана: истории нет.");
    // Number and noun are passed separately, because a word stands between them and «не меньше»
    // asks for the genitive, which the nominative forms used with counted() above would not give.
    const std::int64_t kept = history.limits().capacity;
    return QStringLiteral("В истории %1 (хранится не меньше %2 последних %3); сеть — на шаге %4.")
        .arg(counted(history.size(), "строка", "строки", "строк"), number(kept),
             QString::fromUtf8(platform::plural(std::uint64_t(kept), "шага", "шагов", "шагов")),
             number(history.position()));
}

// Runs whether or not the tab is visible. The flag covers the model's change alone and is lowered
// before showPosition(), which raises and lowers it itself: it is a plain bool, so nesting the two
// would clear it too early.
void HistoryTab::netChanged()
{
    m_showingPosition = true;
    m_model->setNet(m_panel.net());
    m_showingPosition = false;
    showPosition();
    followCommands();
    m_kept->setText(keptText());
}

// Commands come first and even for a hidden tab, because their shortcuts work in the whole window.
// The rows can wait until showEvent().
void HistoryTab::follow()
{
    followCommands();
    if (!isVisible())
        return; // caught up when shown
    // With a refresh at 0 ms, signals at 100 and 240 ms are passed over and one at 260 ms is
    // served. Once the run has ended or is held the test fails, so the next signal refreshes at
    // once and the last rows are not left out. The timer is invalid until the first refresh.
    if (m_panel.isRunning() && !m_panel.holding() && m_sinceRefresh.isValid() &&
        m_sinceRefresh.elapsed() < RunRefreshMs)
        return;
    m_sinceRefresh.start();
    const QString kept = keptText();
    if (m_kept->text() != kept)
        m_kept->setText(kept);
    // Rows dropped at the start of the history can move the current row, which must not count as a
    // choice.
    m_showingPosition = true;
    m_model->refresh();
    m_showingPosition = false;
    showPosition();
}

// isVisible() is already true inside the show event, so follow() gets past its test and fetches
// what the hidden tab missed.
void HistoryTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

// Stepping and replaying change the net and need it idle; saving only reads the history and stays
// open during a run.
void HistoryTab::followCommands()
{
    const GameHistory& history = m_panel.history();
    const bool net = m_panel.net() != nullptr;
    const bool idle = net && !m_panel.isRunning();
    m_back->setEnabled(idle && history.canStepBack());
    m_forward->setEnabled(idle && history.canStepForward());
    m_save->setEnabled(net && !history.empty());
    m_replay->setEnabled(idle);
    m_table->setEnabled(net);
}

// Leaves the selection alone when the step has no row. When the right row is already current it
// returns before scrollTo(), so a view the user has scrolled elsewhere is not pulled back.
void HistoryTab::showPosition()
{
    const int row = m_model->positionRow();
    const QModelIndex current = m_table->currentIndex();
    if (row < 0 || (current.isValid() && current.row() == row))
        return;
    const QModelIndex at = m_model->index(row, HistoryModel::StepColumn);
    m_showingPosition = true;
    m_table->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    m_showingPosition = false;
    m_table->scrollTo(at);
}

void HistoryTab::choose(int row)
{
    // Taken before the jump, since a row number means a step only while the first kept step stays
    // the same: with the first at 100, row 5 is step 105.
    const std::int64_t step = m_model->stepOf(row);
    platform::Application::run([&] { m_panel.goToStep(step); });
    // Refused (a run goes on) or not, the table shows where the net is.
    follow();
}

void HistoryTab::saveHistory()
{
    if (!m_panel.net() || m_panel.history().empty())
        return;
    platform::FileDialog dialog(platform::FileDialog::Kind::Save,
                                {QStringLiteral("Сохранить историю"),
                                 {{QStringLiteral("Текст"), QStringLiteral("*.txt")},
                                  {QStringLiteral("Таблица CSV"), QStringLiteral("*.csv")}},
                                 QStringLiteral("*.txt"),
                                 QString(),
                                 QString(),
                                 QStringLiteral("SaveHistory")});
    if (!dialog.execute(m_window))
        return;
    QString fileName = dialog.fileName();
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".txt");
    // The name's suffix decides the format, not the filter picked in the dialog: "a.CSV" gives a
    // table, "a" becomes "a.txt", and any other suffix gets text.
    const bool csv =
        QFileInfo(fileName).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    const std::string bytes = csv ? historyCsv(m_panel.history()) : historyText(m_panel.history());
    platform::saveFile(fileName, QByteArray::fromStdString(bytes));
    emit said(QStringLiteral("История записана в %1.")
                  .arg(QString::fromStdString(platform::shownFileName(fileName))));
}

void HistoryTab::replayFile()
{
    if (!m_panel.net() || m_panel.isRunning())
        return;
    platform::FileDialog dialog(
        platform::FileDialog::Kind::Open,
        {QStringLiteral("Воспроизвести"),
         {{QStringLiteral("История или список переходов"), QStringLiteral("*.txt *.csv")},
          {QStringLiteral("Все файлы"), QStringLiteral("*.*")}},
         QStringLiteral("*.txt"),
         QString(),
         QString(),
         QStringLiteral("ReplayTrace")});
    if (!dialog.execute(m_window))
        return;
    const QByteArray bytes = platform::readUserFile(dialog.fileName(), MaxTraceBytes);
    const QString title = QStringLiteral("Воспроизведение");
    if (bytes.size() > MaxTraceBytes) {
        platform::MessageBox::show(
            m_window,
            QStringLiteral("Файл больше %1 МиБ: такой длинной истории программа не читает.")
                .arg(MaxTraceBytes >> 20),
            title, platform::BoxIcon::Warning);
        return;
    }
    // The view points into bytes, which lives to the end of the method.
    const TraceRead read =
        readTrace(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!read.ok()) {
        platform::MessageBox::show(m_window, QString::fromStdString(read.error), title,
                                   platform::BoxIcon::Warning);
        return;
    }
    if (!m_panel.net() || m_panel.isRunning())
        return; // what the dialog's own loop let through came first
    // A replay can stop partway. result.done then counts the steps made and result.why tells the
    // reason; both go to the status line and to a box, while a finished replay needs only the
    // line.
    const ReplayResult result = m_panel.replay(read.trace);
    const QString done = QStringLiteral("Воспроизведено: %1.")
                             .arg(counted(std::int64_t(result.done), "шаг", "шага", "шагов"));
    if (result.finished) {
        emit said(done);
        return;
    }
    const QString why = done + QLatin1Char(' ') + QString::fromStdString(result.why);
    emit said(why);
    platform::MessageBox::show(m_window, why, title, platform::BoxIcon::Information);
}

} // namespace petri
