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
// Prints a table of "metric <tab> value <tab> unit".

#include "app/Descriptions.h"
#include "app/TFormP.h"
#include "petri/NetPanel.h"
#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"

#include <QAction>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTabWidget>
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
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QString neverEndingSample()
{
    QStringList lines = app::sampleDescription();
    lines[5] = QStringLiteral(" 0,0,0,0,0,");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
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
    for (int trial = 0; trial < 200; ++trial) {
        const int delayMs = 30 + int(random() % 70);
        std::atomic<long long> sentAt{0};
        paintClock.paints.clear();
        std::unique_ptr<QThread> presser(QThread::create([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            sentAt = Clock::now().time_since_epoch().count();
            escape.press();
        }));
        presser->start();
        const auto began = Clock::now();
        start->trigger();
        const auto ended = Clock::now();
        presser->wait();
        latencies.push_back(std::chrono::duration<double, std::milli>(
                                ended.time_since_epoch() - Clock::duration(sentAt.load()))
                                .count());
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
    // moment of the first sweep's 500 ms pause.
    std::vector<double> pausedLatencies;
    hold->setChecked(true);
    for (int trial = 0; trial < 60; ++trial) {
        const int delayMs = 20 + int(random() % 440);
        std::atomic<long long> sentAt{0};
        std::unique_ptr<QThread> presser(QThread::create([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            sentAt = Clock::now().time_since_epoch().count();
            escape.press();
        }));
        presser->start();
        start->trigger();
        const auto ended = Clock::now();
        presser->wait();
        pausedLatencies.push_back(std::chrono::duration<double, std::milli>(
                                      ended.time_since_epoch() - Clock::duration(sentAt.load()))
                                      .count());
    }
    hold->setChecked(false);

    const double model = median(modelRates);
    const double run = median(runRates);
    std::printf("metric\tvalue\tunit\n");
    std::printf("platform\t%s\t-\n", qPrintable(QGuiApplication::platformName()));
    std::printf("model_sweeps\t%.0f\tsweeps/s\n", model);
    std::printf("f9_sweeps\t%.0f\tsweeps/s\n", run);
    std::printf("f9_to_model\t%.3f\tratio (target >= 0.5)\n", run / model);
    std::printf("escape_latency_p50\t%.2f\tms (%s)\n", median(latencies), escape.how());
    std::printf("escape_latency_p99\t%.2f\tms (target <= 20)\n", percentile(latencies, 0.99));
    std::printf("grid_longest_without_paint\t%.2f\tms (target <= 50)\n", longestWithoutPaint);
    for (const auto& [name, rates] :
         {std::pair{"drawing_open", &drawn}, std::pair{"plot_open", &plotted}}) {
        if (rates->run.empty())
            continue;
        std::printf("f9_sweeps_%s\t%.0f\tsweeps/s\n", name, median(rates->run));
        std::printf("f9_to_model_%s\t%.3f\tratio (target >= 0.5)\n", name,
                    median(rates->run) / median(rates->model));
        std::printf("%s_paints_per_run\t%d\tpaints in %.0f s\n", name, rates->paints, seconds);
    }
    std::printf("paused_escape_latency_p50\t%.2f\tms (%s)\n", median(pausedLatencies),
                escape.how());
    std::printf("paused_escape_latency_p99\t%.2f\tms (target < 50)\n",
                percentile(pausedLatencies, 0.99));
    return 0;
}
