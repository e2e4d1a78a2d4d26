// An edit in "Схема сети" on the largest nets a description holds, from the
// command to its new drawing shown, against today's full layout of the same
// net (its text loaded anew and built):
//   - 10 places and 11 transitions, every transition joined to every place
//     both ways (220 arcs, 489 bytes in the shortest text): a token more on
//     P1, and a place added beside the others;
//   - 511 transitions without places: a transition added.
// The target: an edit under 50 ms. Each edit is undone between iterations,
// outside the time measured.

#include "app/TFormP.h"
#include "layout/view/SceneView.h"
#include "petri/NetEditor.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
#include "petri/core/NetEdit.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QByteArray described(int places, int transitions)
{
    petri::NetDescription net;
    net.PosCount = places;
    net.PerCount = transitions;
    net.InArcs.assign(std::size_t(places * transitions), 2);
    net.OutArcs.assign(std::size_t(places * transitions), 3);
    net.Marks.assign(std::size_t(places), 7);
    const std::string text = petri::editedText(net).text;
    return QByteArray(text.data(), qsizetype(text.size()));
}

QByteArray netText(int net)
{
    return net == 0 ? described(10, 11) : described(0, 511);
}

class Window
{
public:
    Window()
    {
        m_main->show();
        load(netText(0));
        m_main->findChild<QAction*>(QStringLiteral("mNetScheme"))->trigger();
        m_scheme = m_main->findChild<petri::NetSchemeWindow*>();
        if (!m_scheme)
            qFatal("no net was built");
        QApplication::processEvents();
    }

    // Its text loaded anew and built: laid out afresh.
    void load(const QByteArray& text)
    {
        m_main->editor()->setTextBytes(text);
        m_main->findChild<QAction*>(QStringLiteral("mNetCreate"))->trigger();
        if (!m_main->netPanel().net())
            qFatal("the net was not built");
    }
    petri::NetSchemeWindow* scheme() const { return m_scheme; }

private:
    std::unique_ptr<app::TFormP> m_main = std::make_unique<app::TFormP>();
    petri::NetSchemeWindow* m_scheme = nullptr;
};

// Made on first use and gone before the application object: a window left
// to the exit handlers would outlive it.
std::unique_ptr<Window> g_window;

Window& window()
{
    if (!g_window)
        g_window = std::make_unique<Window>();
    return *g_window;
}

void BM_FullLayout(benchmark::State& state)
{
    Window& w = window();
    w.scheme()->editor()->setEditing(false);
    const QByteArray text = netText(int(state.range(0)));
    for (auto _ : state) {
        w.load(text);
        benchmark::DoNotOptimize(w.scheme()->view()->drawing().nodes.size());
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 0 ? "10 x 11 joined" : "511 transitions");
}
BENCHMARK(BM_FullLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// range(0): the net; range(1): 0 a token more, 1 a place added, 2 a transition added.
void BM_Edit(benchmark::State& state)
{
    Window& w = window();
    w.load(netText(int(state.range(0))));
    petri::NetEditor* editor = w.scheme()->editor();
    editor->setEditing(true);
    const int edit = int(state.range(1));
    for (auto _ : state) {
        if (edit == 0) {
            w.scheme()->view()->select({0}, {});
            editor->changeSelection(+1);
        } else {
            editor->addNode(edit == 1);
        }
        benchmark::DoNotOptimize(w.scheme()->view()->drawing().nodes.size());
        state.PauseTiming();
        editor->undoStack()->undo();
        // What the window's event loop would do between two edits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    editor->setEditing(false);
    state.SetLabel(edit == 0 ? "a token more" : edit == 1 ? "a place added" : "a transition added");
}
BENCHMARK(BM_Edit)->Args({0, 0})->Args({0, 1})->Args({1, 2})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application application(argc, argv);
    platform::MessageBox::setRecording(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window.reset();
    return 0;
}
