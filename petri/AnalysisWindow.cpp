#include "petri/AnalysisWindow.h"

#include "layout/view/SaveCommands.h"
#include "layout/view/SceneView.h"
#include "layout/view/SceneViewPage.h"
#include "petri/NetPanel.h"
#include "petri/core/ReportKind.h"
#include "platform/Command.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/core/Text.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace petri {

namespace {

QString markingText(const std::vector<std::int32_t>& marks)
{
    return QString::fromStdString(platform::markingText(marks));
}

QString markingsCount(std::uint64_t n)
{
    return QString::fromStdString(platform::counted(n, "разметка", "разметки", "разметок"));
}

} // namespace

AnalysisWindow::AnalysisWindow(NetPanel& panel, Kind kind, QWidget* owner)
    : QWidget(owner, Qt::Window), m_panel(panel), m_kind(kind)
{
    setObjectName(kind == Kind::Properties ? "AnalysisProperties" : "AnalysisInvariants");
    setWindowTitle(kind == Kind::Properties ? QStringLiteral("Свойства сети")
                                            : QStringLiteral("Инварианты сети"));
    createControls();
    connect(&m_panel, &NetPanel::netChanged, this, &AnalysisWindow::followNet);
    resize(780, 560);
}

AnalysisWindow::~AnalysisWindow()
{
    m_cancel = true;
    joinWorker();
}

void AnalysisWindow::closeEvent(QCloseEvent* event)
{
    cancel();
    QWidget::closeEvent(event);
}

void AnalysisWindow::createControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Начальная разметка:"), this));
    m_startChoice = new QComboBox(this);
    m_startChoice->setObjectName("StartChoice");
    m_startChoice->addItem(QStringLiteral("из описания"));
    m_startChoice->addItem(QStringLiteral("текущая"));
    top->addWidget(m_startChoice);
    m_run = new QPushButton(QStringLiteral("Пересчитать"), this);
    m_run->setObjectName("RunAnalysis");
    top->addWidget(m_run);
    m_cancelButton = new QPushButton(QStringLiteral("Отменить"), this);
    m_cancelButton->setObjectName("CancelAnalysis");
    m_cancelButton->setEnabled(false);
    top->addWidget(m_cancelButton);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    top->addWidget(m_progress, 1);
    layout->addLayout(top);

    m_status = new QLabel(this);
    m_status->setObjectName("AnalysisStatus");
    layout->addWidget(m_status);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("ReportText");
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (m_kind == Kind::Properties) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_text, 1);
        m_graphNote = new QLabel(page);
        m_graphNote->setObjectName("GraphNote");
        m_graphNote->setWordWrap(true);
        m_graphNote->hide();
        column->addWidget(m_graphNote);
        m_tabs = new QTabWidget(this);
        m_tabs->setObjectName("ReportTabs");
        m_tabs->addTab(page, QStringLiteral("Отчёт"));
        m_graphPage = createGraphTab();
        layout->addWidget(m_tabs, 1);
    } else {
        layout->addWidget(m_text, 1);
    }

    if (m_kind == Kind::Properties) {
        layout->addWidget(new QLabel(QStringLiteral("Тупики:"), this));
        m_deadlocks = new QListWidget(this);
        m_deadlocks->setObjectName("Deadlocks");
        m_deadlocks->setMaximumHeight(110);
        layout->addWidget(m_deadlocks);
        connect(m_deadlocks, &QListWidget::currentRowChanged, this, &AnalysisWindow::updateGoTo);
    }
    auto* bottom = new QHBoxLayout;
    if (m_kind == Kind::Properties) {
        m_goTo = new QPushButton(QStringLiteral("Перейти к этой разметке"), this);
        m_goTo->setObjectName("GoToMarking");
        m_goTo->setEnabled(false);
        bottom->addWidget(m_goTo);
        platform::bindCommand(m_goTo, &QPushButton::clicked, this, &AnalysisWindow::GoToClick);
    }
    bottom->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Сохранить…"), this);
    m_save->setObjectName("SaveReport");
    m_save->setEnabled(false);
    bottom->addWidget(m_save);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName("CloseReport");
    bottom->addWidget(close);
    layout->addLayout(bottom);

    platform::bindCommand(m_run, &QPushButton::clicked, this, &AnalysisWindow::RunClick);
    platform::bindCommand(m_cancelButton, &QPushButton::clicked, this,
                          &AnalysisWindow::CancelClick);
    platform::bindCommand(m_save, &QPushButton::clicked, this, &AnalysisWindow::SaveClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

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

void AnalysisWindow::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void AnalysisWindow::start()
{
    cancel();
    joinWorker();
    const DmManager* net = m_panel.net();
    if (!net) {
        m_status->setText(QStringLiteral("Сети нет: сначала создайте её из описания."));
        return;
    }
    const bool initial = m_startChoice->currentIndex() == 0;
    std::vector<std::int32_t> start;
    if (initial)
        start = m_panel.initialMarks();
    else
        for (const DmPos& pos : net->Poses)
            start.push_back(pos.Tokens);

    AnalysisNet copy = AnalysisNet::fromModel(*net);
    m_cancel = false;
    m_working = true;
    m_sameNet = true;
    const unsigned run = ++m_runNumber;
    m_run->setEnabled(false);
    m_cancelButton->setEnabled(true);
    m_save->setEnabled(false);
    m_progress->setRange(0, 0);
    m_status->setText(QStringLiteral("Идёт расчёт…"));
    m_text->clear();
    if (m_deadlocks)
        m_deadlocks->clear();
    m_graph.reset();
    m_scheme.reset();
    showGraph();
    updateGoTo();

    const Kind kind = m_kind;
    m_worker = std::thread([this, copy = std::move(copy), start, initial, kind, run] {
        AnalysisOptions options = reportOptions(kind == Kind::Properties ? ReportKind::Properties
                                                                         : ReportKind::Invariants);
        options.cancel = &m_cancel;
        options.progress = [this, run](const AnalysisProgress& progress) {
            QMetaObject::invokeMethod(
                this,
                [this, run, progress] {
                    if (run == m_runNumber)
                        showProgress(progress);
                },
                Qt::QueuedConnection);
        };
        NetReport report = analyseNet(copy, start, initial, options);
        std::optional<ReachabilityGraph> graph;
        std::shared_ptr<const ReachabilityScheme> scheme;
        if (report.reachability.complete() &&
            report.reachability.markings <= ReachabilityScheme::MarkingLimit && !m_cancel) {
            options.progress({0, report.reachability.markings, 0, "drawing"});
            graph = listReachabilityGraph(copy, start, ReachabilityScheme::MarkingLimit);
            if (graph->complete())
                scheme = std::make_shared<const ReachabilityScheme>(*graph);
        }
        QMetaObject::invokeMethod(
            this,
            [this, run, report = std::move(report), graph = std::move(graph),
             scheme = std::move(scheme)]() mutable {
                if (run == m_runNumber)
                    showReport(std::move(report), std::move(graph), std::move(scheme));
            },
            Qt::QueuedConnection);
    });
}

void AnalysisWindow::cancel()
{
    m_cancel = true;
}

void AnalysisWindow::showProgress(const AnalysisProgress& progress)
{
    if (!m_working)
        return;
    const QString phase = QString::fromLatin1(progress.phase);
    if (phase == "reachability")
        m_status->setText(QStringLiteral("Граф достижимости: найдено разметок %1, просмотрено %2")
                              .arg(progress.found)
                              .arg(progress.explored));
    else if (phase == "components")
        m_status->setText(QStringLiteral("Компоненты сильной связности: пройдено разметок %1")
                              .arg(progress.explored));
    else if (phase == "drawing")
        m_status->setText(
            QStringLiteral("Рисунок графа достижимости: разметок %1").arg(progress.found));
    else if (phase == "coverability")
        m_status->setText(QStringLiteral("Граф покрытия: вершин %1").arg(progress.found));
    else
        m_status->setText(QStringLiteral("Инварианты…"));
}

void AnalysisWindow::showReport(NetReport report, std::optional<ReachabilityGraph> graph,
                                std::shared_ptr<const ReachabilityScheme> scheme)
{
    joinWorker();
    m_working = false;
    m_run->setEnabled(true);
    m_cancelButton->setEnabled(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(1);
    const bool cancelled = report.reachability.stop == StopReason::Cancelled ||
                           report.invariants.pStatus == InvariantStatus::Cancelled ||
                           report.invariants.tStatus == InvariantStatus::Cancelled;
    m_status->setText(cancelled ? QStringLiteral("Расчёт прерван: ниже то, что успели узнать.")
                                : QStringLiteral("Готово."));
    m_text->setPlainText(QString::fromStdString(formatReportText(report)));
    m_save->setEnabled(true);
    if (m_deadlocks) {
        const auto& examples = report.reachability.deadlockExamples;
        for (std::size_t i = 0; i < examples.size(); ++i)
            m_deadlocks->addItem(
                QStringLiteral("%1) %2").arg(i + 1).arg(markingText(examples[i].marking)));
        if (!examples.empty())
            m_deadlocks->setCurrentRow(0);
    }
    m_report = std::move(report);
    m_graph = std::move(graph);
    m_scheme = std::move(scheme);
    showGraph();
    updateGoTo();
    emit finished();
}

void AnalysisWindow::showGraph()
{
    if (!m_tabs)
        return;
    m_chosen = -1;
    m_chosenText->setText(QStringLiteral("Выберите разметку щелчком или клавишей Enter."));
    const bool drawn = m_graph && m_scheme;
    m_graphView->setDrawing(m_scheme ? m_scheme->scene() : layout::Scene{}, true);
    const int tab = m_tabs->indexOf(m_graphPage);
    if (drawn && tab < 0)
        m_tabs->addTab(m_graphPage, QStringLiteral("Граф достижимости"));
    else if (!drawn && tab >= 0)
        m_tabs->removeTab(tab);

    QString note;
    if (m_scheme && !m_scheme->layoutError().empty())
        note = QStringLiteral("Graphviz не разложил граф (%1): разметки стоят рядами.")
                   .arg(QString::fromStdString(m_scheme->layoutError()));
    else if (!drawn && m_report && m_report->reachability.ran) {
        const ReachabilityReport& r = m_report->reachability;
        if (r.complete())
            note = QStringLiteral("Граф слишком велик для рисунка: %1 (рисуются графы до %2).")
                       .arg(markingsCount(r.markings))
                       .arg(ReachabilityScheme::MarkingLimit);
        else
            note = QStringLiteral("Граф достижимости построен не до конца: рисунка нет.");
    }
    m_graphNote->setText(note);
    m_graphNote->setVisible(!note.isEmpty());
}

void AnalysisWindow::chooseMarking(int node)
{
    if (!m_graph || node < 0 || std::size_t(node) >= m_graph->markings.size())
        return;
    m_chosen = node;
    m_graphView->setFocusedNode(node);
    m_chosenText->setText(
        QStringLiteral("Разметка %1: %2%3")
            .arg(node + 1)
            .arg(markingText(m_graph->markings[std::size_t(node)]))
            .arg(m_scheme && m_scheme->isDeadlock(node) ? QStringLiteral(" — тупик") : QString()));
    updateGoTo();
    // Enter on a node, then Enter again on the button.
    if (m_goToChosen->isEnabled())
        m_goToChosen->setFocus(Qt::OtherFocusReason);
}

void AnalysisWindow::GoToChosenClick(QObject*)
{
    if (!m_graph || !m_sameNet || m_chosen < 0 || std::size_t(m_chosen) >= m_graph->markings.size())
        return;
    m_panel.setCurrentMarking(m_graph->markings[std::size_t(m_chosen)]);
}

void AnalysisWindow::followNet()
{
    // Another net, or none: the listed markings belong to the one analysed.
    m_sameNet = false;
    if (m_report)
        m_status->setText(QStringLiteral("Сеть создана заново: отчёт относится к прежней сети."));
    updateGoTo();
}

void AnalysisWindow::updateGoTo()
{
    if (!m_goTo)
        return;
    const bool usable = m_sameNet && !m_working && m_report && m_panel.net() != nullptr;
    m_goTo->setEnabled(usable && m_deadlocks->currentRow() >= 0);
    m_goToChosen->setEnabled(usable && m_graph && m_chosen >= 0);
}

void AnalysisWindow::GoToClick(QObject*)
{
    if (!m_report || !m_sameNet || !m_deadlocks)
        return;
    const int row = m_deadlocks->currentRow();
    const auto& examples = m_report->reachability.deadlockExamples;
    if (row < 0 || std::size_t(row) >= examples.size())
        return;
    m_panel.setCurrentMarking(examples[std::size_t(row)].marking);
}

QString AnalysisWindow::reportText() const
{
    return m_text->toPlainText();
}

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
    const QByteArray bytes = m_report ? QByteArray::fromStdString(formatReportText(*m_report))
                                      : m_text->toPlainText().toUtf8();
    platform::saveFile(dialog.fileName(), bytes);
}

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
    enable();
    QObject::connect(&panel, &NetPanel::netChanged, properties, enable);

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
