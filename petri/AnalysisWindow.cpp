/*
 * Runs a net analysis in the background and shows its results in a window: the report text, the
 * deadlocks, the drawn reachability graph, the structure and a search for a marking. The net comes
 * either from the panel or from a file handed in at construction. start() builds a request for
 * m_job and empties the views; the job's signals then come back to showProgress() and
 * showOutcome(), and the latter fills the views from m_outcome. That pointer is null while a
 * report is being made, and the show functions read it, so it has to be set or reset before they
 * are called. m_sameNet tells whether the panel still holds the net that was analysed, and it
 * gates the jumps to a marking. An invariants window has no tabs, which is why many methods first
 * test a widget pointer for null.
 */
#include "petri/AnalysisWindow.h"

#include "layout/view/SaveCommands.h"
#include "layout/view/SceneView.h"
#include "layout/view/SceneViewPage.h"
#include "petri/FindMarkingTab.h"
#include "petri/NetPanel.h"
#include "petri/StructureTab.h"
#include "petri/core/ReportKind.h"
#include "platform/Command.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/WindowRole.h"
#include "platform/core/Text.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace petri {

namespace {

// Takes the word forms for one, few and many, such as "дуга", "дуги", "дуг", and turns the
// platform's std::string into a QString for the notes below.
QString counted(std::uint64_t n, const char* one, const char* few, const char* many)
{
    return QString::fromStdString(platform::counted(n, one, few, many));
}

} // namespace

// The window on the panel's net. It follows netChanged, because the user can replace that net
// while a report is shown or still being made.
AnalysisWindow::AnalysisWindow(NetPanel& panel, Kind kind, QWidget* owner)
    : QWidget(owner, Qt::Window), m_panel(panel), m_kind(kind)
{
    platform::announceAsWindow(this);
    // These names are also lookup keys: installAnalysisCommands() finds an open window by them, so
    // a change here has to be made there too, or each menu click would create another window.
    setObjectName(kind == Kind::Properties ? "AnalysisProperties" : "AnalysisInvariants");
    setWindowTitle(kind == Kind::Properties ? QStringLiteral("Свойства сети")
                                            : QStringLiteral("Инварианты сети"));
    createControls();
    connect(&m_panel, &NetPanel::netChanged, this, &AnalysisWindow::followNet);
    connect(&m_job, &AnalysisJob::progressed, this, &AnalysisWindow::showProgress);
    connect(&m_job, &AnalysisJob::finished, this, &AnalysisWindow::showOutcome);
    resize(780, 560);
}

// The window on a net read from a file. It shares ownership of an immutable copy and does not
// listen to netChanged: the panel's net has no bearing on this report, so m_sameNet stays true
// once start() has set it.
AnalysisWindow::AnalysisWindow(NetPanel& panel, AnalysedFile file, QWidget* owner)
    : QWidget(owner, Qt::Window), m_panel(panel), m_kind(Kind::Properties),
      m_file(std::make_shared<const AnalysedFile>(std::move(file)))
{
    platform::announceAsWindow(this);
    setObjectName("AnalysisFile");
    setWindowTitle(
        QStringLiteral("Свойства сети — %1").arg(QFileInfo(m_file->fileName).fileName()));
    createControls();
    // The file's own marking is the only start there is.
    m_startChoice->clear();
    // The entry is there to inform the user. start() and the search tab test m_file before they
    // look at this box, so its index plays no part for a file.
    m_startChoice->addItem(QStringLiteral("из файла"));
    m_startChoice->setEnabled(false);
    // Without a goTo callback the jump buttons never become usable, since updateGoTo() and canGoTo
    // both test it. The tooltips say why. createControls() must have run before this, as it makes
    // the three buttons' pages.
    if (!m_file->goTo) {
        const QString why = QStringLiteral("Описание не вмещает эту сеть: в редактор её не "
                                           "перенести.");
        m_goTo->setToolTip(why);
        m_goToChosen->setToolTip(why);
        m_findTab->findChild<QPushButton*>("GoToFoundMarking")->setToolTip(why);
    }
    connect(&m_job, &AnalysisJob::progressed, this, &AnalysisWindow::showProgress);
    connect(&m_job, &AnalysisJob::finished, this, &AnalysisWindow::showOutcome);
    resize(780, 560);
}

// A file's net brings its own place names, so its markings are written with them; for the panel's
// net the platform's formatter gets the marks alone.
QString AnalysisWindow::markingText(const std::vector<std::int32_t>& marks) const
{
    if (!m_file)
        return QString::fromStdString(platform::markingText(marks));
    return QString::fromStdString(
        petri::markingText(marks, m_file->net.placeNames, m_file->net.named));
}

// The common end of the jumps from the deadlock list, the graph, the structure tab and the search
// tab. A file window returns before the last line, so it never sets a marking in the panel itself,
// even when it has no callback.
void AnalysisWindow::goTo(const std::vector<std::int32_t>& marking)
{
    if (m_file) {
        if (m_file->goTo)
            m_file->goTo(marking);
        return;
    }
    m_panel.setCurrentMarking(marking);
}

// Closing asks both the report's run and the search to stop, but does not wait for either. A
// stopped run still finishes with what it has found, so showOutcome() can be called on a window
// that is already closed but still exists.
void AnalysisWindow::closeEvent(QCloseEvent* event)
{
    cancel();
    if (m_findTab)
        m_findTab->cancel();
    QWidget::closeEvent(event);
}

// Escape does one thing per press: it stops the search if one is working, otherwise the report's
// run, otherwise it closes the window. The next press moves on only when the stopped work no
// longer counts as working. Escape with a modifier goes to the base class.
void AnalysisWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_findTab && m_findTab->isWorking())
            m_findTab->cancel();
        else if (isWorking())
            cancel();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The order matters here: m_text must exist before createReportTab() puts it on its page, and
// m_tabs before the pages that are added to it. m_kind decides the layout, so it is set in the
// constructors' initialiser lists.
void AnalysisWindow::createControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* startLabel = new QLabel(QStringLiteral("&Начальная разметка:"), this);
    top->addWidget(startLabel);
    m_startChoice = new QComboBox(this);
    m_startChoice->setObjectName("StartChoice");
    m_startChoice->setAccessibleName(QStringLiteral("Начальная разметка"));
    m_startChoice->addItem(QStringLiteral("из описания"));
    m_startChoice->addItem(QStringLiteral("текущая"));
    startLabel->setBuddy(m_startChoice);
    top->addWidget(m_startChoice);
    m_run = new QPushButton(QStringLiteral("Пересчитать"), this);
    m_run->setObjectName("RunAnalysis");
    top->addWidget(m_run);
    m_cancelButton = new QPushButton(QStringLiteral("Отменить"), this);
    m_cancelButton->setObjectName("CancelAnalysis");
    m_cancelButton->setToolTip(QStringLiteral("Прервать расчёт (Esc)"));
    m_cancelButton->setEnabled(false);
    top->addWidget(m_cancelButton);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("AnalysisProgress");
    m_progress->setAccessibleName(QStringLiteral("Ход расчёта"));
    // An idle bar has the range 0 to 1 and the value 0. start() sets the range 0 to 0, which Qt
    // draws as a busy bar without a percentage, and showOutcome() restores 0 to 1 and fills it.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    top->addWidget(m_progress, 1);
    layout->addLayout(top);

    m_status = new QLabel(this);
    m_status->setObjectName("AnalysisStatus");
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("ReportText");
    m_text->setAccessibleName(QStringLiteral("Отчёт"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Only a properties window gets the tabs, the deadlock list and the jump buttons. An
    // invariants window puts the bare text into the layout instead.
    if (m_kind == Kind::Properties) {
        m_tabs = new QTabWidget(this);
        m_tabs->setObjectName("ReportTabs");
        m_tabs->addTab(createReportTab(), QStringLiteral("Отчёт"));
        m_structure = new StructureTab(m_tabs);
        m_tabs->addTab(m_structure, QStringLiteral("Структура"));
        platform::bindCommand(m_structure->goToButton(), &QPushButton::clicked, this,
                              &AnalysisWindow::GoToCheckedClick);
        // The page is made but not added to the tabs. showGraph() inserts it in front of the
        // search tab when there is a drawing.
        m_graphPage = createGraphTab();
        m_tabs->addTab(createFindTab(), QStringLiteral("Найти разметку"));
        layout->addWidget(m_tabs, 1);
    } else {
        layout->addWidget(m_text, 1);
    }

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Сохранить…"), this);
    m_save->setObjectName("SaveReport");
    m_save->setEnabled(false);
    bottom->addWidget(m_save);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName("CloseReport");
    close->setToolTip(QStringLiteral("Закрыть окно (Esc)"));
    bottom->addWidget(close);
    layout->addLayout(bottom);

    platform::bindCommand(m_run, &QPushButton::clicked, this, &AnalysisWindow::RunClick);
    platform::bindCommand(m_cancelButton, &QPushButton::clicked, this,
                          &AnalysisWindow::CancelClick);
    platform::bindCommand(m_save, &QPushButton::clicked, this, &AnalysisWindow::SaveClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

// Adding m_text to the column moves it from the window to this page. The page has no parent yet;
// it gets one when createControls() adds it to the tabs.
QWidget* AnalysisWindow::createReportTab()
{
    // The text, why there is no drawing, and the deadlocks with their one
    // button: on the other tab, the drawing has its own.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(m_text, 1);
    m_graphNote = new QLabel(page);
    m_graphNote->setObjectName("GraphNote");
    m_graphNote->setWordWrap(true);
    m_graphNote->hide();
    column->addWidget(m_graphNote);

    m_deadlockBox = new QWidget(page);
    m_deadlockBox->setObjectName("DeadlockBox");
    auto* box = new QGridLayout(m_deadlockBox);
    box->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("&Тупики:"), m_deadlockBox);
    box->addWidget(label, 0, 0, 1, 2);
    m_deadlocks = new QListWidget(m_deadlockBox);
    m_deadlocks->setObjectName("Deadlocks");
    m_deadlocks->setAccessibleName(QStringLiteral("Тупики"));
    label->setBuddy(m_deadlocks);
    box->addWidget(m_deadlocks, 1, 0);
    m_goTo = new QPushButton(QStringLiteral("Перейти к этой разметке"), m_deadlockBox);
    m_goTo->setObjectName("GoToMarking");
    m_goTo->setEnabled(false);
    box->addWidget(m_goTo, 1, 1, Qt::AlignTop);
    box->setColumnStretch(0, 1);
    m_deadlockBox->hide();
    column->addWidget(m_deadlockBox);
    platform::bindCommand(m_goTo, &QPushButton::clicked, this, &AnalysisWindow::GoToClick);
    // Selecting row 0 from showDeadlocks() fires this as well. updateGoTo() also touches the graph
    // page's button and the structure tab, which do not exist yet at this point; that works
    // because the list stays empty until all the controls have been made.
    connect(m_deadlocks, &QListWidget::currentRowChanged, this, &AnalysisWindow::updateGoTo);
    return page;
}

// Gives the search tab three callbacks instead of the data itself, so it sees the net, the start
// choice and the possibility of a jump as they are when it asks, not as they were when the window
// was built.
QWidget* AnalysisWindow::createFindTab()
{
    FindMarkingTab::Source source;
    // The same net and start as the report's: the file's, or the panel's
    // with the start chosen above.
    source.request = [this]() -> std::optional<AnalysisRequest> {
        AnalysisRequest request;
        if (m_file) {
            request.net = m_file->net;
            request.start = m_file->net.marks;
            return request;
        }
        // With no net in the panel there is nothing to search, and the empty optional tells the
        // tab so.
        const DmManager* net = m_panel.net();
        if (!net)
            return std::nullopt;
        // The net is converted before the start is chosen, because the "текущая" choice takes its
        // start from the marks of the converted net.
        request.net = AnalysisNet::fromModel(*net);
        if (m_startChoice->currentIndex() == 0)
            request.start = m_panel.initialMarks();
        else
            request.start = request.net.marks;
        return request;
    };
    source.canGoTo = [this] { return m_file ? bool(m_file->goTo) : m_panel.net() != nullptr; };
    source.goTo = [this](const std::vector<std::int32_t>& marking) { goTo(marking); };
    m_findTab = new FindMarkingTab(std::move(source), this);
    return m_findTab;
}

// The page belongs to the window from the start, as it may never become a tab. It is hidden
// because a child widget outside any layout would otherwise appear over the window's other
// controls.
QWidget* AnalysisWindow::createGraphTab()
{
    // Made once and kept off the tab bar while there is nothing to draw.
    auto* page = new QWidget(this);
    page->setObjectName("ReachabilityPage");
    page->hide();
    auto* drawing = new layout::SceneViewPage(QStringLiteral("Reachability"),
                                              QStringLiteral("Граф достижимости"), page);
    m_graphView = drawing->view();
    m_graphView->setObjectName("ReachabilityView");
    m_graphView->setAccessibleName(QStringLiteral("Граф достижимости"));

    auto* chosen = new QHBoxLayout;
    m_chosenText = new QLabel(page);
    m_chosenText->setObjectName("ChosenMarking");
    chosen->addWidget(m_chosenText, 1);
    m_goToChosen = new QPushButton(QStringLiteral("Перейти к этой разметке"), page);
    m_goToChosen->setObjectName("GoToChosenMarking");
    m_goToChosen->setEnabled(false);
    chosen->addWidget(m_goToChosen);
    platform::bindCommand(m_goToChosen, &QPushButton::clicked, this,
                          &AnalysisWindow::GoToChosenClick);
    connect(m_graphView, &layout::SceneView::activated, this, &AnalysisWindow::chooseMarking);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(drawing, 1);
    column->addLayout(chosen);
    return page;
}

// Null while there is no outcome or no drawing. The pointer is borrowed from m_outcome and must
// not be kept across start(), which releases it.
const ReachabilityScheme* AnalysisWindow::scheme() const
{
    return m_outcome ? m_outcome->scheme.get() : nullptr;
}

// Points into the optional inside m_outcome, so it lives no longer than the outcome held there.
const ReachabilityGraph* AnalysisWindow::graph() const
{
    return m_outcome && m_outcome->graph ? &*m_outcome->graph : nullptr;
}

// Index 0 is the description's marking and 1 the current one, in the order createControls() adds
// them. This only selects; a new report needs start().
void AnalysisWindow::setStartIsCurrent(bool current)
{
    m_startChoice->setCurrentIndex(current ? 1 : 0);
}

void AnalysisWindow::RunClick(QObject*)
{
    start();
}

void AnalysisWindow::CancelClick(QObject*)
{
    cancel();
}

// Starts a report from the net as it is now. A run still going is dropped by the job, so a second
// start needs no cancel() first. After the request is handed over, the window goes back to an
// empty, working state.
void AnalysisWindow::start()
{
    const DmManager* net = m_panel.net();
    if (m_file) {
        AnalysisRequest request;
        request.net = m_file->net;
        request.start = m_file->net.marks;
        request.kind = ReportKind::Properties;
        request.structure = true;
        m_job.start(std::move(request));
    } else if (!net) {
        // cancel() comes first because it may write its own status, which the text below then
        // replaces. An earlier report stays on show, as this path returns before the views are
        // emptied.
        cancel();
        m_status->setText(QStringLiteral("Сети нет: сначала создайте её из описания."));
        return;
    } else {
        AnalysisRequest request;
        request.startIsInitial = m_startChoice->currentIndex() == 0;
        if (request.startIsInitial)
            request.start = m_panel.initialMarks();
        else
            for (const DmPos& pos : net->Poses)
                request.start.push_back(pos.Tokens);
        request.net = AnalysisNet::fromModel(*net);
        request.kind = m_kind == Kind::Properties ? ReportKind::Properties : ReportKind::Invariants;
        request.structure = m_kind == Kind::Properties;
        // The run before, if any, is let go: its report would be of no use.
        m_job.start(std::move(request));
    }

    m_sameNet = true;
    // The reset has to come before the show calls below: they find no outcome and clear the
    // deadlocks, the graph tab and the structure. Anything obtained from scheme() or graph() is
    // invalid from here on.
    m_outcome.reset();
    m_run->setEnabled(false);
    m_cancelButton->setEnabled(true);
    m_save->setEnabled(false);
    m_progress->setRange(0, 0);
    m_status->setText(QStringLiteral("Идёт расчёт…"));
    m_text->clear();
    showDeadlocks();
    showGraph();
    showStructure();
    updateGoTo();
}

// Only raises the request to stop. The buttons and the bar are left as they are until
// showOutcome() receives what the run managed to find.
void AnalysisWindow::cancel()
{
    if (!isWorking())
        return;
    m_job.cancel();
    // When the net has been replaced, followNet() has already written a status that names the
    // reason, so it is kept.
    if (m_sameNet)
        m_status->setText(QStringLiteral("Расчёт прерывается…"));
}

// Words the status by phase. Progress that arrives after a cancel is ignored, or it would
// overwrite the message that the run is being stopped. The two counters mean different things in
// different phases: for siphons, found 3 and explored 120 read as 3 siphons after 120 search
// steps.
void AnalysisWindow::showProgress(const AnalysisProgress& progress)
{
    if (!isWorking() || m_job.isCancelled())
        return;
    const AnalysisPhase phase = progress.phase;
    if (phase == AnalysisPhase::Reachability)
        m_status->setText(QStringLiteral("Граф достижимости: найдено разметок %1, просмотрено %2")
                              .arg(progress.found)
                              .arg(progress.explored));
    else if (phase == AnalysisPhase::Components)
        m_status->setText(QStringLiteral("Компоненты сильной связности: пройдено разметок %1")
                              .arg(progress.explored));
    else if (phase == AnalysisPhase::Drawing)
        m_status->setText(
            QStringLiteral("Рисунок графа достижимости: разметок %1").arg(progress.found));
    else if (phase == AnalysisPhase::Coverability)
        m_status->setText(QStringLiteral("Граф покрытия: вершин %1").arg(progress.found));
    else if (phase == AnalysisPhase::StructureClasses)
        m_status->setText(QStringLiteral("Структура: классы сети…"));
    else if (phase == AnalysisPhase::Siphons || phase == AnalysisPhase::Traps)
        m_status->setText(QStringLiteral("Структура: минимальные %1 — найдено %2, шагов поиска %3")
                              .arg(phase == AnalysisPhase::Siphons ? QStringLiteral("сифоны")
                                                                   : QStringLiteral("ловушки"))
                              .arg(progress.found)
                              .arg(progress.explored));
    else if (phase == AnalysisPhase::LinearPrograms)
        m_status->setText(
            QStringLiteral("Структура: ограниченность и уравнение состояния (GLPK)…"));
    else if (phase == AnalysisPhase::StructureBehaviour)
        m_status->setText(QStringLiteral("Структура: чем объясняются тупики…"));
    else
        m_status->setText(QStringLiteral("Инварианты…"));
}

// Called for completed, cancelled and failed runs alike, so the buttons and the bar are restored
// before the cases part.
void AnalysisWindow::showOutcome(std::shared_ptr<const AnalysisOutcome> outcome)
{
    m_run->setEnabled(true);
    m_cancelButton->setEnabled(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(1);
    // After a failure m_outcome stays null, as start() left it, so the views remain empty and
    // saving and jumping stay disabled. finished() is still emitted, so that a listener is not
    // left waiting.
    if (!outcome->error.empty()) {
        m_status->setText(
            QStringLiteral("Расчёт не удался: %1.").arg(QString::fromStdString(outcome->error)));
        emit finished();
        return;
    }
    // The parameter is empty after this move; the rest of the method must read m_outcome.
    m_outcome = std::move(outcome);
    const bool structureCancelled = m_outcome->structure && m_outcome->structure->cancelled;
    // A cancel can land in the report, the drawing or the structure. The status tells them apart:
    // when only the drawing was cancelled the report is whole, so the window says it is ready and
    // mentions the drawing alone.
    const bool cancelled = m_outcome->report.cancelled() ||
                           m_outcome->drawing == Drawing::Cancelled || structureCancelled;
    if (!m_sameNet)
        m_status->setText(
            cancelled ? QStringLiteral("Расчёт прерван, сеть создана заново: отчёт относится к "
                                       "прежней сети.")
                      : QStringLiteral("Сеть создана заново: отчёт относится к прежней сети."));
    else if (m_outcome->report.cancelled() || structureCancelled)
        m_status->setText(QStringLiteral("Расчёт прерван: ниже то, что успели узнать."));
    else if (cancelled)
        m_status->setText(QStringLiteral("Готово; рисунок графа отменён."));
    else
        m_status->setText(QStringLiteral("Готово."));
    m_text->setPlainText(QString::fromStdString(m_outcome->text));
    m_save->setEnabled(true);
    showDeadlocks();
    showGraph();
    showStructure();
    // Comes after the views are filled, because it depends on the selected row and on m_outcome.
    // The buttons are enabled only if isWorking() is already false here.
    updateGoTo();
    emit finished();
}

// Rebuilds the list from the report's examples in their own order, so that a row number is also an
// index into deadlockExamples; GoToClick() relies on this. The numbers shown start at 1.
void AnalysisWindow::showDeadlocks()
{
    if (!m_deadlocks)
        return;
    m_deadlocks->clear();
    if (m_outcome) {
        const auto& examples = m_outcome->report.reachability.deadlockExamples;
        for (std::size_t i = 0; i < examples.size(); ++i)
            m_deadlocks->addItem(
                QStringLiteral("%1) %2").arg(i + 1).arg(markingText(examples[i].marking)));
    }
    // As tall as its rows, up to five; none, and there is no list at all.
    const int rows = std::min(m_deadlocks->count(), 5);
    // The row height is asked only when there is a row, since Qt has none to give for an empty
    // list. With 8 deadlocks, rows 18 pixels high and a frame of 1, the height is 5 * 18 + 2 = 92,
    // and the other three are reached by scrolling.
    if (rows > 0) {
        m_deadlocks->setFixedHeight(rows * m_deadlocks->sizeHintForRow(0) +
                                    2 * m_deadlocks->frameWidth());
        m_deadlocks->setCurrentRow(0);
    }
    m_deadlockBox->setVisible(rows > 0);
}

// Brings the drawing, its tab and the note in line with m_outcome. Called from start() with no
// outcome, it clears the drawing and takes the tab away.
void AnalysisWindow::showGraph()
{
    if (!m_tabs)
        return;
    // A node number has meaning only within its own graph, so the choice must not survive a change
    // of drawing.
    m_chosen = -1;
    m_chosenText->setText(QStringLiteral("Выберите разметку щелчком или клавишей Enter."));
    const ReachabilityScheme* drawn = scheme();
    m_graphView->setDrawing(drawn ? drawn->scene() : layout::Scene{}, true);
    const int tab = m_tabs->indexOf(m_graphPage);
    // Inserting at the search tab's index puts the graph in front of it: with the report at 0, the
    // structure at 1 and the search at 2, the graph becomes 2 and the search 3. Removing the tab
    // later does not delete the page, so it can be inserted again.
    if (drawn && tab < 0)
        m_tabs->insertTab(m_tabs->indexOf(m_findTab), m_graphPage,
                          QStringLiteral("Граф достижимости"));
    else if (!drawn && tab >= 0)
        m_tabs->removeTab(tab);
    const QString note = graphNote();
    m_graphNote->setText(note);
    m_graphNote->setVisible(!note.isEmpty());
}

// Tells apart four states: no outcome yet, a structure to show, a structure that failed on its
// own, and one that was never begun.
void AnalysisWindow::showStructure()
{
    if (!m_structure)
        return;
    if (!m_outcome) {
        m_structure->showNothing({});
    } else if (m_outcome->structure) {
        // The tab keeps the outcome alive for as long as it shows its part.
        m_structure->showStructure(
            std::shared_ptr<const StructureReport>(m_outcome, &*m_outcome->structure),
            QString::fromStdString(m_outcome->structureText));
    } else if (!m_outcome->structureError.empty()) {
        m_structure->showNothing(QStringLiteral("Структура не рассчитана: %1.")
                                     .arg(QString::fromStdString(m_outcome->structureError)));
    } else {
        // start() asks for the structure whenever this tab exists, so its absence without an error
        // means that the run was cancelled before reaching it.
        m_structure->showNothing(QStringLiteral("Структура не рассчитана: расчёт прерван."));
    }
}

// Explains why there is no drawing, or why it is plainer than usual. An empty result makes
// showGraph() hide the label.
QString AnalysisWindow::graphNote() const
{
    if (!m_outcome)
        return {};
    const ReachabilityReport& r = m_outcome->report.reachability;
    switch (m_outcome->drawing) {
    case Drawing::NotAsked:
        return {};
    case Drawing::Drawn:
        // Drawn promises that the scheme is there, so it is used without a test. A layout error
        // does not take the drawing away; the markings are merely placed in rows.
        if (m_outcome->scheme->layoutError().empty())
            return {};
        return QStringLiteral("Graphviz не разложил граф (%1): разметки стоят рядами.")
            .arg(QString::fromStdString(m_outcome->scheme->layoutError()));
    case Drawing::Incomplete:
        return QStringLiteral("Граф достижимости построен не до конца: рисунка нет.");
    case Drawing::TooManyMarkings:
        return QStringLiteral("Граф слишком велик для рисунка: %1 (рисуются графы до %2).")
            .arg(counted(r.markings, "разметка", "разметки", "разметок"))
            .arg(ReachabilityScheme::MarkingLimit);
    case Drawing::TooManyArcs:
        return QStringLiteral("Граф слишком велик для рисунка: %1 (рисуются графы до %2 дуг, "
                              "чтобы Graphviz раскладывал рисунок за доли секунды).")
            .arg(counted(r.arcs, "дуга", "дуги", "дуг"))
            .arg(ReachabilityScheme::ArcLimit);
    case Drawing::TooTangled:
        return QStringLiteral("Граф слишком запутан для рисунка: его дуги тянутся через много "
                              "рядов, и Graphviz раскладывал бы рисунок не одну секунду.");
    case Drawing::Cancelled:
        return QStringLiteral("Рисунок графа отменён.");
    }
    return {};
}

// The node number of the drawing is also the index into the graph's markings, and the text adds 1:
// node 0 is shown as "Разметка 1". A number outside the graph is ignored and leaves the earlier
// choice in place.
void AnalysisWindow::chooseMarking(int node)
{
    const ReachabilityGraph* drawn = graph();
    if (!drawn || node < 0 || std::size_t(node) >= drawn->markings.size())
        return;
    m_chosen = node;
    m_graphView->setFocusedNode(node);
    m_chosenText->setText(
        QStringLiteral("Разметка %1: %2%3")
            .arg(node + 1)
            .arg(markingText(drawn->markings[std::size_t(node)]))
            .arg(scheme() && scheme()->isDeadlock(node) ? QStringLiteral(" — тупик") : QString()));
    // Must run before the test below, which reads the state it sets. If a jump is not possible,
    // the focus stays in the drawing.
    updateGoTo();
    // Enter on a node, then Enter again on the button.
    if (m_goToChosen->isEnabled())
        m_goToChosen->setFocus(Qt::OtherFocusReason);
}

void AnalysisWindow::GoToChosenClick(QObject*)
{
    const ReachabilityGraph* drawn = graph();
    if (!drawn || !m_sameNet || m_chosen < 0 || std::size_t(m_chosen) >= drawn->markings.size())
        return;
    goTo(drawn->markings[std::size_t(m_chosen)]);
}

// m_sameNet is cleared first, as the methods called later consult it. A running job is stopped
// rather than dropped, so its partial report still arrives, and showOutcome() then labels it as
// belonging to the former net. The next start() sets the flag again.
void AnalysisWindow::followNet()
{
    // Another net, or none: what is shown, or still being found, belongs to
    // the one analysed, and the window says so at once.
    m_sameNet = false;
    if (m_findTab)
        m_findTab->netChanged();
    if (isWorking()) {
        m_job.cancel();
        m_status->setText(
            QStringLiteral("Сеть создана заново: расчёт для прежней сети прерывается."));
    } else if (m_outcome) {
        m_status->setText(QStringLiteral("Сеть создана заново: отчёт относится к прежней сети."));
    }
    updateGoTo();
}

// The one place that decides whether the report's markings can be jumped to. It has to be called
// after each change of the outcome, the selection, the chosen node or the net. The test of m_goTo
// also covers the graph button and the structure tab, which are made along with it.
void AnalysisWindow::updateGoTo()
{
    if (!m_goTo)
        return;
    // A file's net cannot be replaced, so a callback is enough there; for the panel the net must
    // be the analysed one and still exist, or a marking could be set on a different net.
    const bool usable = m_file ? m_file->goTo && !isWorking() && m_outcome
                               : m_sameNet && !isWorking() && m_outcome && m_panel.net() != nullptr;
    m_goTo->setEnabled(usable && m_deadlocks->currentRow() >= 0);
    m_goToChosen->setEnabled(usable && graph() && m_chosen >= 0);
    m_structure->setGoToAllowed(usable);
}

// Checks the outcome, the net and the row again instead of relying on the button having been
// disabled in time.
void AnalysisWindow::GoToClick(QObject*)
{
    if (!m_outcome || !m_sameNet || !m_deadlocks)
        return;
    const int row = m_deadlocks->currentRow();
    const auto& examples = m_outcome->report.reachability.deadlockExamples;
    if (row < 0 || std::size_t(row) >= examples.size())
        return;
    goTo(examples[std::size_t(row)].marking);
}

void AnalysisWindow::GoToCheckedClick(QObject*)
{
    if (!m_outcome || !m_sameNet || !m_structure)
        return;
    // Only a marking the state equation let through, as it was checked.
    if (const auto marking = m_structure->checkedMarking())
        goTo(*marking);
}

// Returns what the window displays, in which sequences longer than LongestShownSequence (100
// firings) are shortened. The saved file can therefore differ from it.
QString AnalysisWindow::reportText() const
{
    return m_text->toPlainText();
}

// Formats the report anew for the file instead of saving the displayed text. Just the report part
// is passed on, so the structure's text is not included. Leaving the dialog without accepting
// writes nothing.
void AnalysisWindow::SaveClick(QObject*)
{
    platform::FileDialog dialog(platform::FileDialog::Kind::Save,
                                {QStringLiteral("Сохранить отчёт"),
                                 {{QStringLiteral("Текст"), QStringLiteral("*.txt")},
                                  {QStringLiteral("Все файлы"), QStringLiteral("*.*")}},
                                 QStringLiteral("*.txt"),
                                 QStringLiteral("отчёт.txt"),
                                 QString(),
                                 QStringLiteral("SaveReportDialog")});
    if (!dialog.execute(this))
        return;
    // The whole report, every firing of every sequence.
    const QByteArray bytes = m_outcome
                                 ? QByteArray::fromStdString(formatReportText(m_outcome->report))
                                 : m_text->toPlainText().toUtf8();
    platform::saveFile(dialog.fileName(), bytes);
}

// Adds the two menu commands and keeps them enabled only while the panel has a net. The lambdas
// hold the panel by reference and the owner by pointer, so both must outlive the actions.
void installAnalysisCommands(QMenu* menu, NetPanel& panel, QWidget* owner)
{
    auto* properties = menu->addAction(QStringLiteral("Свойства сети…"));
    properties->setObjectName("mAnalysisProperties");
    properties->setStatusTip(
        QStringLiteral("Разметки, тупики, границы, живость и инварианты сети"));
    auto* invariants = menu->addAction(QStringLiteral("Инварианты…"));
    invariants->setObjectName("mAnalysisInvariants");
    invariants->setStatusTip(QStringLiteral("P- и T-инварианты сети"));

    auto enable = [&panel, properties, invariants] {
        const bool exists = panel.net() != nullptr;
        properties->setEnabled(exists);
        invariants->setEnabled(exists);
    };
    // The signal reports changes only, so the state at the time of installation has to be set by
    // hand.
    enable();
    QObject::connect(&panel, &NetPanel::netChanged, properties, enable);

    // Keeps at most one window of each kind under the owner: an existing one is found by its
    // object name, shown and raised. Windows on files have another name and are not picked up
    // here. start() runs either way, so choosing the command again makes a fresh report.
    auto open = [&panel, owner](AnalysisWindow::Kind kind) {
        const char* name =
            kind == AnalysisWindow::Kind::Properties ? "AnalysisProperties" : "AnalysisInvariants";
        auto* window = owner->findChild<AnalysisWindow*>(name, Qt::FindDirectChildrenOnly);
        if (!window)
            window = new AnalysisWindow(panel, kind, owner);
        window->show();
        window->raise();
        window->activateWindow();
        window->start();
    };
    QObject::connect(properties, &QAction::triggered, owner, [open] {
        platform::Application::run([&] { open(AnalysisWindow::Kind::Properties); });
    });
    QObject::connect(invariants, &QAction::triggered, owner, [open] {
        platform::Application::run([&] { open(AnalysisWindow::Kind::Invariants); });
    });
}

} // namespace petri
