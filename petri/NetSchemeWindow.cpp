#include "petri/NetSchemeWindow.h"

#include "layout/view/LayoutJob.h"
#include "layout/view/SaveCommands.h"
#include "layout/view/SceneView.h"
#include "layout/view/SceneViewPage.h"
#include "petri/DrawingMemory.h"
#include "petri/HistoryTab.h"
#include "petri/MarkingPlot.h"
#include "petri/NetEditor.h"
#include "petri/NetPanel.h"
#include "petri/SchemeGame.h"
#include "platform/Application.h"
#include "platform/Command.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace petri {

NetSchemeWindow::NetSchemeWindow(NetPanel& panel, QWidget* parent)
    : layout::DrawingWindow(parent), m_panel(panel), m_job(new layout::LayoutJob(this))
{
    setObjectName(QStringLiteral("NetScheme"));
    setWindowTitle(QStringLiteral("Схема сети"));
    resize(720, 480); // both tool bars whole, nothing behind "››"
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(createSchemeTab(), QStringLiteral("Схема сети"));
    m_tabs->addTab(createPlotTab(), QStringLiteral("График разметки"));
    m_historyTab = new HistoryTab(panel, this);
    m_tabs->addTab(m_historyTab, QStringLiteral("История"));
    m_memory = DrawingMemory::of(parent);
    if (!m_memory)
        m_memory = new DrawingMemory(panel.descriptionEditor(), this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("NetSchemeStatus"));
    // Its name is its text, so that a screen reader says each edit's result.
    m_status->setAccessibleDescription(QStringLiteral("Строка состояния схемы"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long message is cut at the window's edge rather than widen the window.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_editor = new NetEditor(*this, panel);
    m_page->toolBar()->addSeparator();
    m_page->toolBar()->addAction(m_editor->editAction());
    platform::letTabReach(m_page->toolBar(), {m_editor->editAction()});
    m_page->addBar(m_editor->toolBar());
    m_page->addBar(m_game->toolBar()); // the game's row after the editor's
    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("NetSchemeStatusBar"));
    statusBar->setSizeGripEnabled(false);
    statusBar->addWidget(m_status, 1);
    statusBar->addPermanentWidget(m_editor->budget());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(2);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(statusBar);

    connect(&panel, &NetPanel::netChanged, this, &NetSchemeWindow::rebuild);
    connect(&panel, &NetPanel::displayUpdated, this, &NetSchemeWindow::follow);
    connect(view(), &layout::SceneView::activated, this, &NetSchemeWindow::fireNode);
    connect(m_job, &layout::LayoutJob::finished, this, &NetSchemeWindow::placed);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        m_plot->historyChanged();
        redraw();
    });
    connect(m_game, &SchemeGame::redrawWanted, this, &NetSchemeWindow::redraw);
    connect(m_historyTab, &HistoryTab::said, m_game, &SchemeGame::say);
    rebuild();
}

NetSchemeWindow::~NetSchemeWindow()
{
    // The game watches the view and redraws this window: it goes before both.
    delete m_game;
}

layout::SceneView* NetSchemeWindow::view() const
{
    return m_page->view();
}

bool NetSchemeWindow::isWaitingForLayout() const
{
    return m_job->isRunning();
}

QWidget* NetSchemeWindow::createSchemeTab()
{
    auto* page = new QWidget;
    m_page =
        new layout::SceneViewPage(QStringLiteral("NetScheme"), QStringLiteral("Схема сети"), page);
    view()->setObjectName(QStringLiteral("NetSchemeView"));
    view()->setAccessibleName(QStringLiteral("Схема сети"));
    m_waiting = new QLabel(QStringLiteral("Graphviz занят другим рисунком: сеть пока стоит "
                                          "рядами и будет разложена, как только он освободится."),
                           page);
    m_waiting->setObjectName(QStringLiteral("NetSchemeWaiting"));
    m_waiting->setWordWrap(true);
    m_waiting->hide();
    m_game = new SchemeGame(m_panel, *m_page, this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_page, 1);
    column->addWidget(m_waiting);
    column->addWidget(m_game->statusRow());
    page->setFocusProxy(m_page);
    return page;
}

QWidget* NetSchemeWindow::createPlotTab()
{
    auto* page = new QWidget;
    auto* bar = new QToolBar(page);
    m_plot = new MarkingPlot(m_history, page);
    platform::addToolCommand(bar, "MarkingCsv", QStringLiteral("Сохранить как CSV…"), [this] {
        layout::saveWithDialog(this, QStringLiteral("Сохранить как CSV"), QStringLiteral("csv"),
                               QStringLiteral("Таблица CSV"),
                               [this] { return QByteArray::fromStdString(m_history.csv()); });
    });
    platform::addToolCommand(bar, "MarkingPng", QStringLiteral("Сохранить как PNG…"), [this] {
        layout::saveWithDialog(this, QStringLiteral("Сохранить как PNG"), QStringLiteral("png"),
                               QStringLiteral("Рисунок PNG"),
                               [this] { return m_plot->pngBytes(); });
    });
    platform::letTabReach(bar);
    auto* table = new QTableView(page);
    table->setObjectName(QStringLiteral("MarkingTable"));
    table->setAccessibleName(QStringLiteral("Последние точки графика"));
    table->setModel(m_plot->recentSteps());
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The newest point in sight.
    connect(m_plot->recentSteps(), &QAbstractItemModel::modelReset, table,
            [table] { table->scrollToBottom(); });
    auto* split = new QSplitter(Qt::Vertical, page);
    split->addWidget(m_plot);
    split->addWidget(table);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);
    column->addWidget(split, 1);
    return page;
}

void NetSchemeWindow::rebuild()
{
    const DmManager* net = m_panel.net();
    // The net going just before an edit's build: the drawing waits for the new one.
    if (!net && (m_next.exact || m_next.carried))
        return;
    m_job->stop();
    m_history.start(net);
    bool edited = false;
    if (net) {
        // The net going before a build is no drawing of its own.
        NextDrawing next = std::move(m_next);
        m_next = {};
        edited = next.exact || next.carried;
        Carried carried;
        if (next.carried)
            carried = *next.carried;
        else if (next.exact)
            carried = carryByNumber(*next.exact, net->PosCount, net->PerCount);
        else if (m_memory->geometry())
            carried = carryByNumber(*m_memory->geometry(), net->PosCount, net->PerCount);
        m_scheme = std::make_unique<NetScheme>(*net, carried);
        const layout::Result now =
            layout::computeLayout(m_scheme->graph(), m_scheme->engine(), layout::withoutWaiting());
        if (now.cancelled) {
            m_job->start(m_scheme->graph(), m_scheme->engine());
        } else {
            m_scheme->place(now);
            // Undone or redone: exactly as it was drawn.
            if (next.exact)
                m_scheme->setGeometry(*next.exact);
            remember();
        }
    } else {
        m_scheme.reset();
    }
    m_waiting->setVisible(m_job->isRunning());
    // An edit keeps the zoom and the view where they were.
    draw(drawnScene(), !edited);
    m_game->followed(m_scheme.get());
    m_plot->historyChanged();
}

layout::Scene NetSchemeWindow::drawnScene() const
{
    if (m_scheme && m_panel.net())
        return m_game->marked(*m_scheme, *m_panel.net());
    layout::Scene scene;
    if (m_scheme)
        scene = m_scheme->scene();
    else
        scene.placeholder = "Сеть не создана";
    return scene;
}

void NetSchemeWindow::draw(layout::Scene scene, bool fit)
{
    m_drawing = true;
    view()->setDrawing(std::move(scene), fit);
    m_drawing = false;
}

void NetSchemeWindow::redraw()
{
    if (m_drawing) {
        // Asked while a drawing is being shown (a selected item went with
        // the old one): once that is done.
        QTimer::singleShot(0, this, &NetSchemeWindow::redraw);
        return;
    }
    // Only while its tab is shown: a run goes faster with another tab in front.
    if (m_scheme && m_panel.net() && view()->isVisible())
        draw(drawnScene(), false);
    m_game->followed(m_scheme.get());
}

void NetSchemeWindow::placed(const layout::Result& result)
{
    m_waiting->hide();
    if (!m_scheme)
        return;
    m_scheme->place(result);
    if (m_panel.net())
        m_scheme->follow(*m_panel.net());
    remember();
    draw(drawnScene(), true);
}

void NetSchemeWindow::remember()
{
    if (m_scheme && m_scheme->isPlaced())
        m_memory->keep(m_scheme->geometry());
}

void NetSchemeWindow::showStatus(const QString& text)
{
    m_status->setText(text);
    m_status->setToolTip(text); // whole, where the line is cut
}

void NetSchemeWindow::applyGeometry(const NetGeometry& geometry)
{
    if (!m_scheme || !m_scheme->setGeometry(geometry))
        return;
    remember();
    draw(drawnScene(), false);
}

void NetSchemeWindow::follow()
{
    const DmManager* net = m_panel.net();
    if (!net || !m_scheme)
        return;
    // Held between sweeps, every sweep is a point; a run at full speed is
    // seen only at the display's cadence.
    m_history.record(*net, m_panel.isRunning() && !m_panel.holding());
    if (!isVisible())
        return; // drawn when shown
    m_scheme->follow(*net);
    redraw();
    if (m_tabs->currentWidget() == m_plot->parentWidget())
        m_plot->historyChanged();
}

void NetSchemeWindow::showEvent(QShowEvent* event)
{
    // While hidden only the history followed the net.
    if (m_scheme && m_panel.net()) {
        m_scheme->follow(*m_panel.net());
        draw(drawnScene(), false);
        m_game->followed(m_scheme.get());
    }
    m_plot->historyChanged();
    QWidget::showEvent(event);
}

void NetSchemeWindow::escape()
{
    // As the hint of the main window says: Escape stops the run first.
    if (m_panel.isRunning())
        m_panel.requestStop();
    else if (!m_editor->escape()) // a tool, then editing
        close();
}

void NetSchemeWindow::fireNode(int node)
{
    if (!m_scheme || !m_panel.net())
        return;
    const int t = node - m_scheme->transitionNode(0);
    const auto& buttons = m_panel.runButtons();
    if (t < 0 || t >= int(buttons.size()))
        return;
    // The button's own click: the same command, through the dispatch point,
    // and nothing at all while the button is greyed.
    QPushButton* button = buttons[std::size_t(t)];
    if (button->isEnabled())
        button->click();
}

QAction* installNetScheme(QMenu* menu, NetPanel& panel, QWidget* mainWindow)
{
    auto* action = menu->addAction(QStringLiteral("Схема сети"));
    action->setObjectName(QStringLiteral("mNetScheme"));
    action->setToolTip(QStringLiteral("Нарисовать сеть и следить за её разметкой"));
    action->setEnabled(panel.net() != nullptr);
    QObject::connect(&panel, &NetPanel::netChanged, action,
                     [action, &panel] { action->setEnabled(panel.net() != nullptr); });
    // Kept from the start, so that places read from a file wait for the drawing.
    if (!DrawingMemory::of(mainWindow))
        new DrawingMemory(panel.descriptionEditor(), mainWindow);
    auto window = std::make_shared<QPointer<NetSchemeWindow>>();
    const auto open = [window, &panel, mainWindow] {
        if (!*window)
            *window = new NetSchemeWindow(panel, mainWindow);
        (*window)->show();
        (*window)->raise();
        (*window)->activateWindow();
        return window->data();
    };
    QObject::connect(action, &QAction::triggered, mainWindow,
                     [open] { platform::Application::run([&] { open(); }); });
    // The way to a net drawn from nothing: without a net built, the drawing
    // starts from the description's (the template's) net.
    auto* edit = menu->addAction(QStringLiteral("Правка сети…"));
    edit->setObjectName(QStringLiteral("mNetEdit"));
    edit->setToolTip(QStringLiteral("Рисовать сеть: позиции, переходы, дуги и фишки"));
    QObject::connect(edit, &QAction::triggered, mainWindow, [open] {
        platform::Application::run([&] {
            NetSchemeWindow* shown = open();
            shown->editor()->setEditing(true);
            shown->view()->setFocus();
        });
    });
    return action;
}

} // namespace petri
