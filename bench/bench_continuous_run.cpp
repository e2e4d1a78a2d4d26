// The continuous run (F9) on the real main window against the firing rule
// alone, on the sample net made never-ending (transition 1's input row all
// zeros, so every transition fires on every sweep):
//   - sweeps per second of the model alone and of F9 with the pause off, and
//     their ratio, measured alternately in one run;
//   - how long an Escape key press takes to end the run (median, 99th
//     percentile), the key delivered through the window system: XTest under
//     X11, a posted key event on the offscreen platform;
//   - the longest time the marks grid went without a repaint during a run;
//   - the F9 rate again with "Схема сети" open, on its drawing and on its
//     plot of the marking, and how often that one was repainted.
//   - how long an Escape pressed during the "Задержка" pause takes to end the
//     run (median, 99th percentile).
//   - the F9 rate with the tab "История" shown against the rate with the
//     drawing's tab shown and with "Схема сети" closed, round by round, and
//     within one run, the tab changing every quarter second; per second of
//     the clock and per second of this thread's CPU time, which the machine's
//     other work does not move;
//   - how long "Шаг назад" and a chosen first row take to answer, the table
//     repainted, in a history of 100 000 rows.
// Prints a table of "metric <tab> value <tab> unit". The window system sends
// a key to the active window, so the main window is made active before each
// series of Escapes; a run that an Escape has not ended after EscapeLimitMs
// is stopped, and the series gives up with a row that says so.

#include "app/Descriptions.h"
#include "app/TFormP.h"
#include "petri/HistoryTab.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QWindow>

#ifdef KORVALA_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef KeyPress
#undef KeyRelease
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int EscapeLimitMs = 5000;

QString neverEndingSample()
{
    QStringList lines = app::sampleDescription();
    lines[5] = QStringLiteral(" 0,0,0,0,0,");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The CPU time of this thread: what a run costs, whatever else the machine
// runs meanwhile.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return 0.0;
    const auto index = std::size_t(p * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double modelSweepsPerSecond(const petri::NetDescription& description, double seconds)
{
    petri::DmManager model(description, nullptr);
    petri::DmManager* const previous = petri::CurrentNet;
    petri::CurrentNet = &model;
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    long long sweeps = 0;
    while (Clock::now() < until) {
        for (int i = 0; i < 1024; ++i) {
            model.TestPers(petri::CycleStep);
            model.ShowMarks();
        }
        sweeps += 1024;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    petri::CurrentNet = previous;
    return double(sweeps) / elapsed;
}

// Sends one Escape press and release the way a keyboard would.
class EscapeKey
{
public:
    explicit EscapeKey(QWidget* target) : m_target(target)
    {
        // A key event made first on another thread would create the keyboard
        // device object there.
        QKeyEvent warmUp(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
#ifdef KORVALA_HAVE_XTEST
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            m_display = XOpenDisplay(nullptr);
#endif
    }
    ~EscapeKey()
    {
#ifdef KORVALA_HAVE_XTEST
        if (m_display)
            XCloseDisplay(m_display);
#endif
    }
    const char* how() const
    {
        return m_display ? "XTest" : "posted key event";
    }

    // Safe to call from another thread.
    void press()
    {
#ifdef KORVALA_HAVE_XTEST
        if (m_display) {
            const KeyCode code = XKeysymToKeycode(m_display, XK_Escape);
            XTestFakeKeyEvent(m_display, code, True, 0);
            XTestFakeKeyEvent(m_display, code, False, 0);
            XFlush(m_display);
            return;
        }
#endif
        QCoreApplication::postEvent(m_target,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier,
                                                  QStringLiteral("\x1b")));
        QCoreApplication::postEvent(m_target,
                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape,
                                                  Qt::NoModifier, QStringLiteral("\x1b")));
    }

private:
    QWidget* m_target;
#ifdef KORVALA_HAVE_XTEST
    Display* m_display = nullptr;
#else
    void* m_display = nullptr;
#endif
};

// Makes the main window the active one, its editor focused, as a click on it
// would; false when the window system has not done so within two seconds.
bool activate(app::TFormP& window)
{
    window.raise();
    window.activateWindow();
    window.editor()->setFocus();
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != &window && waited.elapsed() < 2000) {
        platform::Application::processMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return QApplication::activeWindow() == &window;
}

// Runs F9 until it ends, or stops it after EscapeLimitMs: false then.
bool runUntilStopped(QAction* start, petri::NetPanel& panel)
{
    bool stopped = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        stopped = true;
        panel.requestStop();
    });
    limit.start(EscapeLimitMs);
    start->trigger();
    return !stopped;
}

// One Escape pressed `delayMs` after F9 starts; the milliseconds from the
// press to the end of the run, or a negative number when the run had to be
// stopped.
double escapeLatency(EscapeKey& escape, QAction* start, petri::NetPanel& panel, int delayMs)
{
    std::atomic<long long> sentAt{0};
    std::unique_ptr<QThread> presser(QThread::create([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        sentAt = Clock::now().time_since_epoch().count();
        escape.press();
    }));
    presser->start();
    const bool ended = runUntilStopped(start, panel);
    const auto at = Clock::now();
    presser->wait();
    if (!ended)
        return -1;
    return std::chrono::duration<double, std::milli>(at.time_since_epoch() -
                                                     Clock::duration(sentAt.load()))
        .count();
}

void reportGivingUp(const char* series, bool active)
{
    std::printf("%s\tgave up\tno Escape ended the run within %d ms%s\n", series, EscapeLimitMs,
                active ? "" : " (the main window could not be made active)");
    std::fflush(stdout);
    std::fprintf(stderr, "%s: Esc не остановил запуск за %d мс, замер прерван\n", series,
                 EscapeLimitMs);
}

// Records when the marks grid is painted.
class PaintClock : public QObject
{
public:
    std::vector<Clock::time_point> paints;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints.push_back(Clock::now());
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::MessageBox::setRecording(true);

    app::TFormP window;
    window.show();
    window.activateWindow();
    window.editor()->setFocus();
    for (int i = 0; i < 50; ++i) {
        platform::Application::processMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    window.editor()->setPlainText(neverEndingSample());
    auto* create = window.findChild<QAction*>(QStringLiteral("mNetCreate"));
    auto* start = window.findChild<QAction*>(QStringLiteral("mNetStart"));
    auto* hold = window.findChild<QAction*>(QStringLiteral("mNetHold"));
    create->trigger();
    hold->setChecked(false);
    petri::NetPanel& panel = window.netPanel();

    petri::DescriptionBuffer buffer;
    const QByteArray bytes = window.editor()->textBytes();
    buffer.assign(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    const petri::NetDescription description = petri::readDescription(buffer).net;

    // Rates, alternately, so that both see the same machine.
    std::vector<double> modelRates;
    std::vector<double> runRates;
    const double seconds = 2.0;
    for (int round = 0; round < 3; ++round) {
        modelRates.push_back(modelSweepsPerSecond(description, seconds));
        create->trigger();
        hold->setChecked(false);
        QTimer::singleShot(int(seconds * 1000), &window, [&] { panel.requestStop(); });
        const auto began = Clock::now();
        start->trigger();
        const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
        runRates.push_back(double(panel.net()->RunCounts[0]) / elapsed);
    }

    // Escape latency, and the grid's repaints during the same runs.
    EscapeKey escape(window.editor());
    PaintClock paintClock;
    window.marksGrid()->viewport()->installEventFilter(&paintClock);
    std::vector<double> latencies;
    double longestWithoutPaint = 0;
    std::mt19937 random(12345);
    const bool active = activate(window);
    bool escapeGaveUp = false;
    for (int trial = 0; trial < 200; ++trial) {
        const int delayMs = 30 + int(random() % 70);
        paintClock.paints.clear();
        const auto began = Clock::now();
        const double latency = escapeLatency(escape, start, panel, delayMs);
        const auto ended = Clock::now();
        if (latency < 0) {
            escapeGaveUp = true;
            break;
        }
        latencies.push_back(latency);
        Clock::time_point previous = began;
        for (const Clock::time_point paint : paintClock.paints) {
            if (paint > ended)
                break;
            longestWithoutPaint =
                std::max(longestWithoutPaint,
                         std::chrono::duration<double, std::milli>(paint - previous).count());
            previous = paint;
        }
    }

    // F9 with the net drawing open beside the window, first on its drawing
    // tab, then on its plot tab, alternating with the model again.
    struct DrawnRates
    {
        std::vector<double> model, run;
        int paints = 0;
    };
    const auto runWithDrawing = [&](const QString& shown, int tab) {
        DrawnRates rates;
        QWidget* drawing = window.findChild<QWidget*>(shown);
        if (auto* tabs = window.findChild<QTabWidget*>())
            tabs->setCurrentIndex(tab);
        PaintClock drawingClock;
        if (drawing)
            drawing->installEventFilter(&drawingClock);
        for (int i = 0; i < 50; ++i) {
            platform::Application::processMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int round = 0; round < 3; ++round) {
            rates.model.push_back(modelSweepsPerSecond(description, seconds));
            create->trigger();
            hold->setChecked(false);
            drawingClock.paints.clear();
            QTimer::singleShot(int(seconds * 1000), &window, [&] { panel.requestStop(); });
            const auto began = Clock::now();
            start->trigger();
            const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
            rates.run.push_back(double(panel.net()->RunCounts[0]) / elapsed);
            rates.paints = std::max(rates.paints, int(drawingClock.paints.size()));
        }
        if (drawing)
            drawing->removeEventFilter(&drawingClock);
        return rates;
    };
    DrawnRates drawn, plotted;
    if (auto* scheme = window.findChild<QAction*>(QStringLiteral("mNetScheme"))) {
        scheme->trigger();
        drawn = runWithDrawing(QStringLiteral("NetSchemeView"), 0);
        plotted = runWithDrawing(QStringLiteral("MarkingPlot"), 1);
    }
    // Escape during the pause of a paused run: the press comes at a random
    // moment of the first sweep's 500 ms pause. "Схема сети", opened last,
    // has the keyboard now.
    std::vector<double> pausedLatencies;
    const bool pausedActive = activate(window);
    bool pausedGaveUp = false;
    hold->setChecked(true);
    for (int trial = 0; trial < 60; ++trial) {
        const int delayMs = 20 + int(random() % 440);
        const double latency = escapeLatency(escape, start, panel, delayMs);
        if (latency < 0) {
            pausedGaveUp = true;
            break;
        }
        pausedLatencies.push_back(latency);
    }
    hold->setChecked(false);

    // F9 with "История" shown, with the drawing's tab shown instead, and with
    // "Схема сети" closed, in turns.
    std::vector<double> historyShown, drawingShown, historyClosed;
    std::vector<double> historyCpu, drawingCpu, closedCpu; // sweeps per CPU second
    auto* schemeWindow = window.findChild<petri::NetSchemeWindow*>();
    const auto letThrough = [](int ms) {
        for (int i = 0; i < ms / 10; ++i) {
            platform::Application::processMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    if (schemeWindow) {
        // Each state comes first, second and third in turn: no order favours one.
        for (int round = 0; round < 6; ++round) {
            for (int turn = 0; turn < 3; ++turn) {
                const int shown = (round + turn) % 3;
                std::vector<double>* rates = &historyClosed;
                std::vector<double>* cpu = &closedCpu;
                if (shown < 2) {
                    window.findChild<QAction*>(QStringLiteral("mNetScheme"))->trigger();
                    schemeWindow->tabs()->setCurrentIndex(shown == 0 ? 2 : 0);
                    rates = shown == 0 ? &historyShown : &drawingShown;
                    cpu = shown == 0 ? &historyCpu : &drawingCpu;
                } else {
                    schemeWindow->close();
                }
                letThrough(200);
                create->trigger();
                hold->setChecked(false);
                QTimer::singleShot(int(seconds * 1000), &window, [&] { panel.requestStop(); });
                const auto began = Clock::now();
                const double cpuBefore = threadSeconds();
                start->trigger();
                const double used = threadSeconds() - cpuBefore;
                const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
                rates->push_back(double(panel.net()->RunCounts[0]) / elapsed);
                cpu->push_back(double(panel.net()->RunCounts[0]) / used);
            }
        }
    }

    // The same inside one run: the shown tab changes between "История" and
    // the drawing every SliceMs, and each slice's sweeps count for the tab it
    // showed, so both see the same load of the machine. A slice begins with
    // its tab's showing (the table catches up with a million rows then).
    std::vector<double> historySlices, drawingSlices, historySliceCpu, drawingSliceCpu;
    if (schemeWindow) {
        constexpr int SliceMs = 250;
        window.findChild<QAction*>(QStringLiteral("mNetScheme"))->trigger();
        schemeWindow->tabs()->setCurrentIndex(0);
        letThrough(200);
        create->trigger();
        hold->setChecked(false);
        QElapsedTimer clock;
        std::int64_t sweepsBefore = 0;
        qint64 before = 0;
        double cpuBefore = threadSeconds();
        int slice = 0;
        QTimer slicer;
        QObject::connect(&slicer, &QTimer::timeout, &window, [&] {
            const std::int64_t sweeps = panel.net()->RunCounts[0];
            const qint64 now = clock.nsecsElapsed();
            const double rate = double(sweeps - sweepsBefore) * 1e9 / double(now - before);
            const double cpuRate = double(sweeps - sweepsBefore) / (threadSeconds() - cpuBefore);
            const bool history = schemeWindow->tabs()->currentIndex() == 2;
            if (slice > 0) { // the first slice also pays for starting
                (history ? historySlices : drawingSlices).push_back(rate);
                (history ? historySliceCpu : drawingSliceCpu).push_back(cpuRate);
            }
            if (++slice > 60) {
                panel.requestStop();
                return;
            }
            schemeWindow->tabs()->setCurrentIndex(slice % 2 == 1 ? 2 : 0);
            sweepsBefore = panel.net()->RunCounts[0];
            before = clock.nsecsElapsed();
            cpuBefore = threadSeconds();
        });
        slicer.start(SliceMs);
        clock.start();
        start->trigger();
        slicer.stop();
        schemeWindow->tabs()->setCurrentIndex(0);
    }

    // Going back in 100 000 rows, the tab shown: 25 000 sweeps of 4 firings.
    std::vector<double> backMs;
    double firstRowMs = -1, lastRowMs = -1;
    std::int64_t rows = 0;
    if (schemeWindow) {
        create->trigger();
        for (int sweep = 0; sweep < 25000; ++sweep)
            panel.mNetCycleClick();
        window.findChild<QAction*>(QStringLiteral("mNetScheme"))->trigger();
        petri::HistoryTab* tab = schemeWindow->historyTab();
        schemeWindow->tabs()->setCurrentWidget(tab);
        letThrough(300);
        rows = panel.history().size();
        // Until the table has painted what it shows now.
        const auto answer = [&](const std::function<void()>& command) {
            const auto began = Clock::now();
            command();
            platform::Application::processMessages();
            tab->table()->viewport()->repaint();
            return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        };
        for (int i = 0; i < 300; ++i)
            backMs.push_back(answer([&] { tab->stepBackAction()->trigger(); }));
        const auto choose = [&](int row) {
            tab->table()->setCurrentIndex(tab->table()->model()->index(row, 1));
        };
        firstRowMs = answer([&] { choose(0); });
        lastRowMs = answer([&] { choose(tab->table()->model()->rowCount() - 1); });
    }

    const double model = median(modelRates);
    const double run = median(runRates);
    std::printf("metric\tvalue\tunit\n");
    std::printf("platform\t%s\t-\n", qPrintable(QGuiApplication::platformName()));
    std::printf("model_sweeps\t%.0f\tsweeps/s\n", model);
    std::printf("f9_sweeps\t%.0f\tsweeps/s\n", run);
    std::printf("f9_to_model\t%.3f\tratio (target >= 0.5)\n", run / model);
    if (escapeGaveUp) {
        reportGivingUp("escape_latency", active);
    } else {
        std::printf("escape_latency_p50\t%.2f\tms (%s)\n", median(latencies), escape.how());
        std::printf("escape_latency_p99\t%.2f\tms (target <= 20)\n", percentile(latencies, 0.99));
        std::printf("grid_longest_without_paint\t%.2f\tms (target <= 50)\n", longestWithoutPaint);
    }
    for (const auto& [name, rates] :
         {std::pair{"drawing_open", &drawn}, std::pair{"plot_open", &plotted}}) {
        if (rates->run.empty())
            continue;
        std::printf("f9_sweeps_%s\t%.0f\tsweeps/s\n", name, median(rates->run));
        std::printf("f9_to_model_%s\t%.3f\tratio (target >= 0.5)\n", name,
                    median(rates->run) / median(rates->model));
        std::printf("%s_paints_per_run\t%d\tpaints in %.0f s\n", name, rates->paints, seconds);
    }
    if (pausedGaveUp) {
        reportGivingUp("paused_escape_latency", pausedActive);
    } else {
        std::printf("paused_escape_latency_p50\t%.2f\tms (%s)\n", median(pausedLatencies),
                    escape.how());
        std::printf("paused_escape_latency_p99\t%.2f\tms (target < 50)\n",
                    percentile(pausedLatencies, 0.99));
    }
    if (!historyShown.empty()) {
        std::printf("f9_sweeps_history_shown\t%.0f\tsweeps/s\n", median(historyShown));
        std::printf("f9_sweeps_drawing_shown\t%.0f\tsweeps/s\n", median(drawingShown));
        std::printf("f9_sweeps_scheme_closed\t%.0f\tsweeps/s\n", median(historyClosed));
        std::printf("f9_history_shown_to_drawing_shown\t%.3f\tratio, runs in turns\n",
                    median(historyShown) / median(drawingShown));
        std::printf("f9_history_shown_to_closed\t%.3f\tratio\n",
                    median(historyShown) / median(historyClosed));
        std::printf("f9_cpu_sweeps_history_shown\t%.0f\tsweeps per CPU second\n",
                    median(historyCpu));
        std::printf("f9_cpu_sweeps_drawing_shown\t%.0f\tsweeps per CPU second\n",
                    median(drawingCpu));
        std::printf("f9_cpu_sweeps_scheme_closed\t%.0f\tsweeps per CPU second\n",
                    median(closedCpu));
        std::printf("f9_cpu_history_shown_to_closed\t%.3f\tratio (target >= 0.9)\n",
                    median(historyCpu) / median(closedCpu));
    }
    if (!historySlices.empty() && !drawingSlices.empty()) {
        std::printf("f9_history_tab_to_drawing_tab_one_run\t%.3f\tratio, %zu + %zu slices\n",
                    median(historySlices) / median(drawingSlices), historySlices.size(),
                    drawingSlices.size());
        std::printf("f9_cpu_history_tab_to_drawing_tab_one_run\t%.3f\tratio (target >= 0.9)\n",
                    median(historySliceCpu) / median(drawingSliceCpu));
    }
    if (!backMs.empty()) {
        std::printf("history_rows\t%lld\trows\n", static_cast<long long>(rows));
        std::printf("history_step_back_p50\t%.3f\tms\n", median(backMs));
        std::printf("history_step_back_max\t%.3f\tms (target < 50)\n",
                    *std::max_element(backMs.begin(), backMs.end()));
        std::printf("history_first_row\t%.3f\tms (target < 50)\n", firstRowMs);
        std::printf("history_last_row\t%.3f\tms (target < 50)\n", lastRowMs);
    }
    return 0;
}
