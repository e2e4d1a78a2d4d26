#include "petri/AnalysisJob.h"

#include <QPromise>
#include <QThreadPool>

#include <new>

namespace petri {

namespace {

AnalysisPhase phaseOf(StructurePhase phase)
{
    switch (phase) {
    case StructurePhase::Classes:
        return AnalysisPhase::StructureClasses;
    case StructurePhase::Siphons:
        return AnalysisPhase::Siphons;
    case StructurePhase::Traps:
        return AnalysisPhase::Traps;
    case StructurePhase::LinearPrograms:
        return AnalysisPhase::LinearPrograms;
    case StructurePhase::Behaviour:
        break;
    }
    return AnalysisPhase::StructureBehaviour;
}

// The structure beside the report. The siphon search may ask for more memory
// than there is before its own limit stops it; that loses the structure, not
// the report.
void addStructure(const AnalysisRequest& request, const AnalysisControl& control,
                  AnalysisOutcome& outcome)
{
    StructureOptions options = request.structureOptions;
    options.cancel = control.stopFlag();
    options.progress = [&control](const StructureProgress& progress) {
        control.report({progress.nodes, progress.found, progress.bytes, phaseOf(progress.phase)});
    };
    try {
        StructureReport structure = analyseStructure(request.net, outcome.report, options);
        outcome.structureText = formatStructureText(structure);
        outcome.structure = std::move(structure);
    } catch (const std::bad_alloc&) {
        outcome.structure.reset();
        outcome.structureText.clear();
        outcome.structureError = "не хватило памяти";
    }
}

} // namespace

// What the job and its run share; the run keeps it alive after the job has
// let go.
struct AnalysisJob::Run : AnalysisControl
{
    std::atomic<bool> stop{false};
    std::stop_source stopSource; // for waits on the Graphviz lock
    mutable std::mutex mutex;    // guards the two below
    mutable AnalysisProgress progress;
    mutable bool fresh = false;

    const std::atomic<bool>* stopFlag() const override { return &stop; }
    std::stop_token stopToken() const override { return stopSource.get_token(); }
    void requestStop()
    {
        stop = true;
        stopSource.request_stop();
    }
    void report(const AnalysisProgress& latest) const override
    {
        const std::lock_guard<std::mutex> hold(mutex);
        progress = latest;
        fresh = true;
    }
};

AnalysisJob::AnalysisJob(QObject* parent) : QObject(parent)
{
    // The run only notes its progress; reading it here needs no queued calls
    // that could outlive the job.
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &AnalysisJob::pollProgress);
}

AnalysisJob::~AnalysisJob()
{
    dropRun();
}

void AnalysisJob::dropRun()
{
    m_poll.stop();
    if (m_run)
        m_run->requestStop();
    m_run.reset();
    m_watcher.reset(); // its pending signals go with it
}

bool AnalysisJob::isCancelled() const
{
    return m_run && m_run->stop.load();
}

void AnalysisJob::cancel()
{
    if (m_run)
        m_run->requestStop();
}

void AnalysisJob::start(AnalysisRequest request)
{
    startWork([request = std::move(request)](const AnalysisControl& control) {
        return analyse(request, control);
    });
}

void AnalysisJob::startWork(Work work)
{
    dropRun();
    m_run = std::make_shared<Run>();
    // QRunnable::create wants a copyable function: the promise is shared.
    auto promise = std::make_shared<QPromise<AnalysisOutcome>>();
    m_watcher = std::make_unique<QFutureWatcher<AnalysisOutcome>>();
    connect(m_watcher.get(), &QFutureWatcherBase::finished, this, &AnalysisJob::deliver);
    promise->start();
    m_watcher->setFuture(promise->future());
    m_poll.start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work), run = m_run] {
        AnalysisOutcome outcome;
        try {
            outcome = work(*run);
        } catch (const std::bad_alloc&) {
            outcome = {};
            outcome.error = "не хватило памяти";
        } catch (const std::exception& error) {
            outcome = {};
            outcome.error = error.what();
        } catch (...) {
            outcome = {};
            outcome.error = "внутренняя ошибка";
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    });
}

void AnalysisJob::pollProgress()
{
    if (!m_run)
        return;
    AnalysisProgress progress;
    {
        const std::lock_guard<std::mutex> hold(m_run->mutex);
        if (!m_run->fresh)
            return;
        progress = m_run->progress;
        m_run->fresh = false;
    }
    emit progressed(progress);
}

void AnalysisJob::deliver()
{
    QFuture<AnalysisOutcome> future = m_watcher->future();
    auto outcome = std::make_shared<AnalysisOutcome>();
    if (future.resultCount() > 0)
        *outcome = future.takeResult();
    else
        outcome->error = "расчёт не дал результата";
    // The watcher cannot be deleted inside its own signal.
    m_watcher.release()->deleteLater();
    m_poll.stop();
    m_run.reset();
    emit finished(std::move(outcome));
}

AnalysisOutcome AnalysisJob::analyse(const AnalysisRequest& request, const AnalysisControl& control)
{
    AnalysisOptions options = reportOptions(request.kind, request.options);
    options.cancel = control.stopFlag();
    options.progress = [&control](const AnalysisProgress& progress) { control.report(progress); };

    AnalysisOutcome outcome;
    outcome.report = analyseNet(request.net, request.start, request.startIsInitial, options);
    outcome.text = formatReportText(outcome.report, LongestShownSequence);
    if (request.structure && !control.stopRequested())
        addStructure(request, control, outcome);
    if (request.kind != ReportKind::Properties)
        return outcome;

    const ReachabilityReport& r = outcome.report.reachability;
    if (!r.complete()) {
        outcome.drawing = Drawing::Incomplete;
        return outcome;
    }
    if (r.markings > ReachabilityScheme::MarkingLimit) {
        outcome.drawing = Drawing::TooManyMarkings;
        return outcome;
    }
    if (r.arcs > ReachabilityScheme::ArcLimit) {
        outcome.drawing = Drawing::TooManyArcs;
        return outcome;
    }
    // Graphviz cannot be stopped once it runs: a cancel is looked at before
    // each step, and afterwards the drawing is dropped.
    const auto stopped = [&] {
        if (!control.stopRequested())
            return false;
        outcome.drawing = Drawing::Cancelled;
        return true;
    };
    if (stopped())
        return outcome;
    control.report({0, r.markings, 0, AnalysisPhase::Drawing});
    ReachabilityGraph graph =
        listReachabilityGraph(request.net, outcome.report.start, ReachabilityScheme::MarkingLimit);
    if (stopped())
        return outcome;
    if (!graph.complete()) {
        outcome.drawing = Drawing::Incomplete;
        return outcome;
    }
    if (ReachabilityScheme::layoutWork(graph) > ReachabilityScheme::WorkLimit) {
        outcome.drawing = Drawing::TooTangled;
        return outcome;
    }
    // A cancel ends a wait for Graphviz, which another drawing may hold.
    auto scheme = std::make_shared<const ReachabilityScheme>(graph, control.stopToken());
    if (stopped())
        return outcome;
    outcome.graph = std::move(graph);
    outcome.scheme = std::move(scheme);
    outcome.drawing = Drawing::Drawn;
    return outcome;
}

} // namespace petri
