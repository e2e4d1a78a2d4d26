#pragma once
// One run of the analyses off the window's thread. Data flow: start() takes a
// copy of the net and the start marking; a thread of Qt's global pool runs
// analyseNet on it, then (when asked) the structure questions with what the
// exploration found, lists and lays out a small complete reachability graph
// and formats the window's texts, and hands an AnalysisOutcome back through a
// QFuture; the job, on its own thread, passes on progress and the outcome as
// signals. Restarting or deleting the job only raises the old run's stop flag
// and lets go of it: nothing waits for it, and what it still delivers goes
// nowhere. The application waits for the pool when it ends, and a stopped
// run ends within a layout's time (ReachabilityScheme keeps those short).

#include "petri/core/NetAnalysis.h"
#include "petri/core/ReportKind.h"
#include "petri/core/query/Answers.h"
#include "petri/core/structure/Structure.h"
#include "petri/scheme/ReachabilityScheme.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace petri {

struct AnalysisRequest
{
    AnalysisNet net;
    std::vector<std::int32_t> start;
    bool startIsInitial = true;
    ReportKind kind = ReportKind::Properties; // which also draws the reachability graph
    AnalysisOptions options;                  // limits; the job sets the rest
    bool structure = false;                   // also the structure, after the report
    StructureOptions structureOptions;        // limits; the job sets cancel and progress
};

// What became of the drawing of the reachability graph.
enum class Drawing
{
    NotAsked,        // invariants only
    Drawn,           // graph and scheme are there
    Incomplete,      // the exploration stopped before the end
    TooManyMarkings, // over ReachabilityScheme::MarkingLimit
    TooManyArcs,     // over ReachabilityScheme::ArcLimit
    TooTangled,      // over ReachabilityScheme::WorkLimit
    Cancelled,       // a cancel came while it was made; the report is whole
};

struct AnalysisOutcome
{
    NetReport report;
    std::string text; // the report for the window, long sequences shortened
    Drawing drawing = Drawing::NotAsked;
    std::optional<ReachabilityGraph> graph;
    std::shared_ptr<const ReachabilityScheme> scheme;
    // Asked for and not cancelled before it began; its text as the
    // command-line tool prints it.
    std::optional<StructureReport> structure;
    std::string structureText;
    std::string structureError; // not empty: the structure alone failed (out of memory)
    std::shared_ptr<const query::QueryReport> query; // "Найти разметку"
    std::string error; // not empty: the run failed (out of memory) and says why
};

// What a run's work sees of its job: whether to stop (as the analyses and
// the layout each ask), and where to note its progress.
class AnalysisControl
{
public:
    virtual ~AnalysisControl() = default;
    virtual const std::atomic<bool>* stopFlag() const = 0;
    virtual std::stop_token stopToken() const { return {}; }
    virtual void report(const AnalysisProgress& progress) const = 0;
    bool stopRequested() const { return stopFlag()->load(); }
};

class AnalysisJob : public QObject
{
    Q_OBJECT

public:
    // Firing sequences the window shows whole; longer ones are shortened.
    static constexpr std::size_t LongestShownSequence = 100;

    using Work = std::function<AnalysisOutcome(const AnalysisControl&)>;

    explicit AnalysisJob(QObject* parent = nullptr);
    ~AnalysisJob() override; // stops the run without waiting for it

    // Drops a run still going and starts the analysis of the request.
    void start(AnalysisRequest request);
    // The same for any work (tests give work that waits for them).
    void startWork(Work work);
    // Asks the run to stop; it still finishes with what it has found.
    void cancel();
    bool isRunning() const { return m_run != nullptr; }
    bool isCancelled() const;

    // The analysis itself, as a run does it.
    static AnalysisOutcome analyse(const AnalysisRequest& request, const AnalysisControl& control);

signals:
    // The latest progress of the run, a few times a second.
    void progressed(const AnalysisProgress& progress);
    void finished(std::shared_ptr<const AnalysisOutcome> outcome);

private:
    void dropRun();
    void pollProgress();
    void deliver();

    struct Run;
    std::shared_ptr<Run> m_run;
    std::unique_ptr<QFutureWatcher<AnalysisOutcome>> m_watcher;
    QTimer m_poll;
};

} // namespace petri
