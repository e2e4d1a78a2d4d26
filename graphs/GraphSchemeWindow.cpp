/*
 * Shows the graph of the matrix form as a drawing in a window of its own and keeps it in step with
 * the form. A timer, the vertex count's signal and the act of showing the window all lead to
 * followMatrix, which rereads the fields and builds a new scheme only if they changed. The layout
 * is computed at once if Graphviz is free; otherwise a job does it later and ends in placed. The
 * Kraskal and Median buttons have their results computed again from the fields and shown on the
 * current scheme.
 */
#include "graphs/GraphSchemeWindow.h"

#include "graphs/TForm1.h"
#include "graphs/core/Kruskal.h"
#include "graphs/core/MatrixReading.h"
#include "graphs/core/Medians.h"
#include "layout/view/LayoutJob.h"
#include "layout/view/SaveCommands.h"
#include "layout/view/SceneView.h"
#include "layout/view/SceneViewPage.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/SpinEdit.h"
#include "platform/StringGrid.h"
#include "platform/core/Error.h"
#include "platform/core/IntText.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace graphs {

namespace {

constexpr int MaxVertices = 100;

// The vertex count as its field shows it, without the side effect of
// SpinEdit::value() (which rewrites text that is not a number).
int shownVertexCount(TForm1& form)
{
    const std::optional<std::int32_t> n =
        platform::tryStrictInt(form.vertexCount()->text().toStdString());
    // 0 stands for no usable count: "101" and "abc" both give it, and the callers then treat the
    // graph as empty.
    return n && *n >= 1 && *n <= MaxVertices ? *n : 0;
}

// With strict reading a bad cell ends in platform::Error, which the caller has to catch.
void readCells(TForm1& form, TDimmGraph& graph, CellReading reading)
{
    readDistances(
        graph, [&form](int i, int j) { return form.distanceText(i, j); }, reading);
}

} // namespace

GraphSchemeWindow::GraphSchemeWindow(TForm1& form)
    : layout::DrawingWindow(&form), m_form(form), m_job(new layout::LayoutJob(this))
{
    setObjectName(QStringLiteral("GraphScheme"));
    setWindowTitle(QStringLiteral("Схема графа"));
    resize(640, 480); // the whole tool bar, with no "››"
    m_page = new layout::SceneViewPage(QStringLiteral("GraphScheme"), QStringLiteral("Схема графа"),
                                       this);
    view()->setObjectName(QStringLiteral("GraphSchemeView"));
    view()->setAccessibleName(QStringLiteral("Схема графа"));
    m_waiting = new QLabel(QStringLiteral("Graphviz занят другим рисунком: граф пока стоит "
                                          "рядами и будет разложен, как только он освободится."),
                           this);
    m_waiting->setObjectName(QStringLiteral("GraphSchemeWaiting"));
    m_waiting->setWordWrap(true);
    m_waiting->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(m_page, 1);
    column->addWidget(m_waiting);
    connect(m_job, &layout::LayoutJob::finished, this, &GraphSchemeWindow::placed);

    // Only prepared here: showEvent starts the timer and hideEvent stops it, so a hidden window
    // does not poll the form.
    m_check = new QTimer(this);
    m_check->setInterval(CheckMs);
    connect(m_check, &QTimer::timeout, this,
            [this] { platform::Application::run([this] { followMatrix(); }); });
    // A new vertex count is followed at once, without waiting for the next tick.
    connect(form.vertexCount(), &platform::SpinEdit::changed, this,
            [this] { platform::Application::run([this] { followMatrix(); }); });
    // After the window's own handlers (connected first), the log is written:
    // the drawing shows the same result.
    if (auto* kraskal = form.findChild<QPushButton*>(QStringLiteral("Kraskal")))
        connect(kraskal, &QPushButton::clicked, this,
                [this] { platform::Application::run([this] { showSpanningTree(); }); });
    if (auto* median = form.findChild<QPushButton*>(QStringLiteral("Median")))
        connect(median, &QPushButton::clicked, this,
                [this] { platform::Application::run([this] { showMedians(); }); });
    // The drawing belongs to the graph window: it goes when that one closes.
    form.installEventFilter(this);
    // Gives m_scheme its first value, on which present and the result methods rely, as they use it
    // without a test.
    followMatrix();
}

layout::SceneView* GraphSchemeWindow::view() const
{
    return m_page->view();
}

bool GraphSchemeWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class's answer is returned, so the form still handles
    // its own hiding.
    if (watched == &m_form && event->type() == QEvent::Hide)
        hide();
    return QWidget::eventFilter(watched, event);
}

GraphInput GraphSchemeWindow::readInput() const
{
    GraphInput input;
    input.N = shownVertexCount(m_form);
    // The tables stay empty here, so two unusable counts in a row compare equal and cause no
    // rebuild.
    if (input.N == 0)
        return input;
    TDimmGraph graph(input.N);
    readCells(m_form, graph, CellReading::Lenient);
    readCoefficients(graph, [this](int i) { return m_form.coefficientText(i); });
    input.dist = graph.Dist;
    input.coeffs = graph.Coeffs;
    return input;
}

// Brings the scheme up to date with the fields. Unchanged input returns early, which keeps the
// results on show and a running job alive; any change, even of the coefficients alone, builds a
// new scheme without results.
void GraphSchemeWindow::followMatrix()
{
    GraphInput input = readInput();
    if (m_scheme && m_scheme->input().N == input.N && m_scheme->input().dist == input.dist) {
        if (m_scheme->input().coeffs == input.coeffs)
            return;
    }
    // A running job was started for the scheme about to be destroyed, so it has to stop before the
    // replacement.
    m_job->stop();
    m_scheme = std::make_unique<GraphScheme>(input, GraphScheme::Unplaced{});
    const layout::Result now =
        layout::computeLayout(m_scheme->graph(), "neato", layout::withoutWaiting());
    // Cancelled means that no layout could be had without waiting. The scheme is then drawn
    // unplaced, with the waiting label below it, until the job reports to placed.
    if (now.cancelled)
        m_job->start(m_scheme->graph(), "neato");
    else
        m_scheme->place(now);
    m_waiting->setVisible(m_job->isRunning());
    view()->setDrawing(m_scheme->scene(), true);
}

bool GraphSchemeWindow::isWaitingForLayout() const
{
    return m_job->isRunning();
}

void GraphSchemeWindow::placed(const layout::Result& result)
{
    m_waiting->hide();
    if (!m_scheme)
        return;
    // The results shown meanwhile stay: placing moves the vertices only.
    m_scheme->place(result);
    view()->setDrawing(m_scheme->scene(), true);
}

// Redraws after a change of results. The vertices have not moved, so the flag is false here and
// true where a scheme is new or newly placed.
void GraphSchemeWindow::present()
{
    view()->setDrawing(m_scheme->scene(), false);
}

void GraphSchemeWindow::showSpanningTree()
{
    // The fields may have changed since the last tick; without this the tree could be put on a
    // scheme of another size.
    followMatrix();
    const int N = m_scheme->input().N;
    if (N == 0)
        return;
    TDimmGraph graph(N);
    try {
        // The scheme itself was read leniently, but the tree is computed from strictly read cells,
        // so a cell that is not a number leaves the drawing without a new tree.
        readCells(m_form, graph, CellReading::Strict);
    } catch (const platform::Error&) {
        return; // the command refused the cells; nothing to show
    }
    // Called both for its text and for the EdgeState it leaves in the graph. The total is taken
    // from the text after the last dash of the last line: "-17" at the end gives 17, and a line
    // with no dash gives 0.
    const std::vector<std::string> lines = SpanningTreeLines(graph);
    const std::string& last = lines.back();
    const std::size_t dash = last.rfind('-');
    const std::int32_t total = dash == std::string::npos
                                   ? 0
                                   : platform::lenientInt(std::string_view(last).substr(dash + 1));
    m_scheme->showSpanningTree(graph.EdgeState, total);
    present();
}

void GraphSchemeWindow::showMedians()
{
    followMatrix();
    const int N = m_scheme->input().N;
    if (N == 0)
        return;
    TDimmGraph graph(N);
    readCells(m_form, graph, CellReading::Lenient);
    readCoefficients(graph, [this](int i) { return m_form.coefficientText(i); });
    // The returned lines are dropped; the call is made for OuterMedian, which afterwards holds the
    // outer and inner medians added together.
    MedianLines(graph);
    m_scheme->showMedians(graph.OuterMedian);
    present();
}

void GraphSchemeWindow::showEvent(QShowEvent* event)
{
    // Catches up with edits made while the window was hidden, since the first tick comes only
    // after a full interval.
    followMatrix();
    m_check->start();
    QWidget::showEvent(event);
}

void GraphSchemeWindow::hideEvent(QHideEvent* event)
{
    m_check->stop();
    QWidget::hideEvent(event);
}

// Puts the command that opens the drawing into the menus of the matrix and the log. The form owns
// the action, and the window is created on first use.
QAction* installGraphScheme(TForm1& form)
{
    auto* action = new QAction(QStringLiteral("Схема графа…"), &form);
    action->setObjectName(QStringLiteral("GraphSchemeOpen"));
    // The pointer is shared with the handler and lives as long as it does. QPointer turns null
    // when the window is destroyed, so the next use of the command makes a new one instead of
    // touching a dead object.
    auto window = std::make_shared<QPointer<GraphSchemeWindow>>();
    QObject::connect(action, &QAction::triggered, &form, [window, &form] {
        platform::Application::run([&] {
            if (!*window)
                *window = new GraphSchemeWindow(form);
            (*window)->show();
            (*window)->raise();
            (*window)->activateWindow();
        });
    });
    form.matrix()->addAction(action);
    // With this policy Qt builds the grid's context menu from its actions; by default the added
    // action would not appear there.
    form.matrix()->setContextMenuPolicy(Qt::ActionsContextMenu);
    form.log()->addAction(action); // after Qt's own commands in the log's menu
    return action;
}

} // namespace graphs
