/*
 * Runs the token game's side of the drawing: it picks the transition to explain, marks the scene,
 * writes the status line and carries out random steps and runs. Changes of hover, focus or
 * selection only emit redrawWanted; the scene and the text are worked out afresh when marked() and
 * followed() are called with the current net. A message about a random step or run is stamped with
 * the history's state and dropped once that state changes. The commands are enabled only while
 * there is a net and nothing runs, and both methods test this again before firing.
 */
#include "petri/SchemeGame.h"

#include "layout/view/DrawingScene.h"
#include "layout/view/NodeItem.h"
#include "layout/view/SceneView.h"
#include "layout/view/SceneViewPage.h"
#include "petri/NetPanel.h"
#include "petri/RandomRunDialog.h"
#include "petri/scheme/NetScheme.h"
#include "petri/scheme/WhyClosedMarks.h"
#include "platform/Application.h"
#include "platform/Command.h"
#include "platform/core/Text.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QToolBar>
#include <QWidget>

#include <limits>

namespace petri {

namespace {

// Groups the digits in the Russian manner, so 1000000 reads as 1 000 000.
QString number(std::int64_t n)
{
    return QLocale(QLocale::Russian).toString(qlonglong(n));
}

} // namespace

// The generator starts from a fresh seed, so random steps work before any seed has been chosen in
// the dialog.
SchemeGame::SchemeGame(NetPanel& panel, layout::SceneViewPage& page, QWidget* window)
    : QObject(window), m_panel(panel), m_view(page.view()), m_window(window),
      m_row(new QWidget(&page)), m_status(new QLabel(m_row)), m_progress(new QProgressBar(m_row)),
      m_random(RandomRunDialog::freshSeed())
{
    m_status->setObjectName(QStringLiteral("NetSchemeGameStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setAccessibleName(QStringLiteral("Строка состояния игры"));
    m_progress->setObjectName(QStringLiteral("RandomRunProgress"));
    m_progress->setAccessibleName(QStringLiteral("Случайный запуск"));
    m_progress->setFormat(QStringLiteral("%v из %m"));
    m_progress->hide();
    auto* line = new QHBoxLayout(m_row);
    line->setContentsMargins(4, 2, 4, 2);
    line->addWidget(m_status, 1);
    line->addWidget(m_progress);

    // A row of its own under the drawing's tool bar, which the window's width
    // already fills; the window puts it in place (SceneViewPage::addBar).
    auto* bar = new QToolBar(&page);
    m_bar = bar;
    bar->setObjectName(QStringLiteral("NetSchemeGameBar"));
    bar->setAccessibleName(QStringLiteral("Игра фишками"));
    m_randomStep = platform::addToolCommand(
        bar, "NetSchemeRandomStep", QStringLiteral("Случайный шаг"), [this] { randomStep(); });
    m_randomStep->setToolTip(QStringLiteral("Запустить один открытый переход, выбранный случайно"));
    m_randomRun = platform::addToolCommand(
        bar, "NetSchemeRandomRun", QStringLiteral("Случайный запуск…"), [this] { randomRun(); });
    m_randomRun->setToolTip(QStringLiteral("Запускать случайно выбранные открытые переходы, "
                                           "пока не сработает заданное число или не нажата Esc"));
    platform::letTabReach(bar, {m_randomStep, m_randomRun});

    connect(m_view, &layout::SceneView::hovered, this, [this](int node) {
        m_hovered = node;
        lookAt();
    });
    connect(m_view, &layout::SceneView::currentChanged, this, &SchemeGame::lookAt);
    connect(m_view->drawingScene(), &QGraphicsScene::selectionChanged, this, [this] {
        const QList<QGraphicsItem*> chosen = m_view->drawingScene()->selectedItems();
        const auto* node =
            chosen.size() == 1 ? dynamic_cast<const layout::NodeItem*>(chosen.front()) : nullptr;
        // Only a single selected node counts; a selected line, or several items at once, gives -1.
        m_selected = node ? node->index() : -1;
        lookAt();
    });
    // The keyboard's node counts only while the view has the focus, so gaining or losing it can
    // change which transition is explained.
    m_view->installEventFilter(this);
    connect(&panel, &NetPanel::netChanged, this, [this] {
        m_note.clear();
        // Node numbers belong to the net that was drawn, and in a new one they could point at
        // another transition.
        m_hovered = m_selected = -1;
        followCommands();
    });
    connect(&panel, &NetPanel::runningChanged, this, [this] {
        followCommands();
        emit redrawWanted(); // what a fast run left out
    });
    followCommands();
}

bool SchemeGame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        lookAt();
    // The event is only observed; the view still has to handle it.
    return false;
}

void SchemeGame::lookAt()
{
    emit redrawWanted();
}

// Returns the transition to explain, or -1. The mouse comes first, then the keyboard's node if the
// view has the focus, then the selection. A candidate that is no transition is passed over: if
// transition nodes begin at 5, node 7 gives transition 2, while node 3 gives -2 and the next
// candidate is tried.
int SchemeGame::watched(const NetScheme& scheme, const DmManager& net) const
{
    const int keyboard = m_view->hasFocus() ? m_view->focusedNode() : -1;
    for (const int node : {m_hovered, keyboard, m_selected}) {
        const int t = node - scheme.transitionNode(0);
        if (node >= 0 && t >= 0 && t < net.PerCount)
            return t;
    }
    return -1;
}

layout::Scene SchemeGame::marked(const NetScheme& scheme, const DmManager& net) const
{
    // The marks go onto a local copy, so the scheme's own scene stays unmarked and old marks do
    // not pile up.
    layout::Scene scene = scheme.scene();
    const bool fast = m_panel.isRunning() && !m_panel.holding();
    markWhyClosed(scene, scheme, net, watched(scheme, net), !fast);
    return scene;
}

SchemeGame::Moment SchemeGame::now() const
{
    const GameHistory& history = m_panel.history();
    // An empty history has no last step to ask for, so -1 stands in both places.
    if (history.empty())
        return {history.revision(), -1, -1};
    return {history.revision(), history.lastStep(), history.position()};
}

// The stamp is taken when this is called, so a caller must fire first and speak afterwards;
// otherwise the firing itself would make the note out of date. Note and stamp are both set before
// the signal, whose receivers may read them.
void SchemeGame::say(const QString& text)
{
    m_note = text;
    m_noteAt = now();
    emit redrawWanted();
}

void SchemeGame::followed(const NetScheme* scheme)
{
    const DmManager* net = m_panel.net();
    if (m_noteAt != now())
        m_note.clear(); // the net moved on since
    QString text, tip;
    if (net && scheme) {
        const int t = watched(*scheme, *net);
        const bool fast = m_panel.isRunning() && !m_panel.holding();
        if (t >= 0) {
            // The explained transition hides the note without clearing it, so the note comes back
            // when nothing is looked at, provided the history has not moved.
            text = QString::fromStdString(transitionStatus(*net, t));
        } else {
            text = m_note;
            // The dead end is not looked for during a fast run. Otherwise it goes on a line below
            // the note, so the result of a random run stays readable above it.
            if (!fast && isDeadEnd(*net)) {
                if (!text.isEmpty())
                    text += QLatin1Char('\n');
                text += QString::fromStdString(deadEndStatus(*net, StatusTransitions));
                // The line names a limited number of transitions; when the net has more, the tip
                // gives the full list.
                if (std::size_t(net->PerCount) > StatusTransitions)
                    tip = QString::fromStdString(
                        deadEndStatus(*net, std::numeric_limits<std::size_t>::max()));
            }
        }
    }
    if (m_status->text() != text) {
        m_status->setText(text);
        m_status->setAccessibleDescription(text);
    }
    // Set every time, so that an empty tip removes the list left from an earlier dead end.
    m_status->setToolTip(tip);
}

void SchemeGame::followCommands()
{
    const bool idle = m_panel.net() && !m_panel.isRunning();
    m_randomStep->setEnabled(idle);
    m_randomRun->setEnabled(idle);
}

void SchemeGame::randomStep()
{
    if (!m_panel.net() || m_panel.isRunning())
        return;
    const int t = m_panel.fireRandom(m_random);
    // Transitions are counted from 0 in the code and from 1 for the reader, so index 0 is shown as
    // 1.
    say(t >= 0 ? QStringLiteral("Случайный шаг: сработал переход %1.").arg(t + 1)
               : QStringLiteral("Случайный шаг: открытых переходов нет."));
}

void SchemeGame::randomRun()
{
    if (!m_panel.net() || m_panel.isRunning())
        return;
    RandomRunDialog dialog(m_lastCount, RandomRunDialog::freshSeed(), m_lastSeed, m_window);
    if (dialog.exec() != QDialog::Accepted || !dialog.seed())
        return;
    if (!m_panel.net() || m_panel.isRunning())
        return; // what the dialog's own loop let through came first
    const std::uint64_t seed = *dialog.seed();
    const std::int64_t limit = dialog.count();
    m_lastSeed = seed;
    m_lastCount = limit;
    // Starting again from the chosen seed makes the run independent of earlier random steps, which
    // is what lets it be repeated.
    m_random = SplitMix64(seed);

    // Messages handled during the run may destroy this object. The pointer then becomes null, and
    // no member may be touched after that.
    const QPointer<SchemeGame> alive(this);
    // The dialog keeps the limit at or below 1000000000, so it fits an int.
    m_progress->setRange(0, int(limit));
    m_progress->setValue(0);
    m_progress->show();
    QElapsedTimer slice;
    slice.start();
    const RandomRun run = m_panel.runRandom(m_random, limit, [&](std::int64_t fired) {
        // Escape, repaints and the progress get through every few milliseconds.
        if (slice.elapsed() >= NetPanel::SliceMs) {
            if (alive)
                m_progress->setValue(int(fired));
            platform::Application::processMessages();
            slice.restart();
        }
        // Answers false once this object is gone.
        return bool(alive);
    });
    if (!alive)
        return;
    m_progress->hide();
    // The seed is written without digit grouping, in the form the dialog's field accepts. With
    // seed 42, 3 firings and a limit of 10, a stopped run reads "Случайный запуск с зерном 42: 3
    // срабатывания из 10, остановлен."
    QString text =
        QStringLiteral("Случайный запуск с зерном %1: %2 из %3")
            .arg(QString::number(seed),
                 number(run.fired) + QLatin1Char(' ') +
                     QString::fromUtf8(platform::plural(std::uint64_t(run.fired), "срабатывание",
                                                        "срабатывания", "срабатываний")),
                 number(limit));
    // The deadlock is tested first because such a run may also have fired fewer than the limit,
    // and would otherwise be reported as stopped.
    if (run.deadlock)
        text += QStringLiteral(", открытых переходов больше нет.");
    else if (run.fired < limit)
        text += QStringLiteral(", остановлен.");
    else
        text += QLatin1Char('.');
    say(text);
}

} // namespace petri
