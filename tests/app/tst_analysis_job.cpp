// The analysis job: the thread that starts a run, restarts it or lets it go
// never waits for it (work here waits on a gate the test opens only after
// that thread has moved on); a run let go delivers nothing; a cancel keeps
// what was found; progress and failures come back as signals; a cancel while
// the reachability graph is drawn drops the drawing and keeps the report, and
// ends a wait for Graphviz that another drawing holds. The structure, when
// asked for, comes after the report with the exploration's deadlocks; a
// cancel during it keeps what it found, and running out of memory in it
// loses only the structure.

#include "layout/Layout.h"
#include "petri/AnalysisJob.h"
#include "petri/core/DescriptionReader.h"
#include "support/QtTestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

using petri::AnalysisControl;
using petri::AnalysisJob;
using petri::AnalysisOutcome;
using Outcome = std::shared_ptr<const AnalysisOutcome>;

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(petri::AnalysisProgress)

namespace {

// Opened once by the test; a run waits on it, but never for good.
class Gate
{
public:
    void open()
    {
        const std::lock_guard<std::mutex> hold(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// What a run saw, kept after the job is gone.
struct Seen
{
    Gate gate;
    std::atomic<bool> gateOpened{false}, stopSeen{false}, ended{false};
};

// A run that waits at the gate, then notes whether it was asked to stop.
AnalysisJob::Work waitAtGate(std::shared_ptr<Seen> seen, std::string name)
{
    return [seen, name](const AnalysisControl& control) {
        seen->gateOpened = seen->gate.wait();
        seen->stopSeen = control.stopRequested();
        seen->ended = true;
        AnalysisOutcome outcome;
        outcome.text = name;
        return outcome;
    };
}

AnalysisJob::Work named(std::string name)
{
    return [name](const AnalysisControl&) {
        AnalysisOutcome outcome;
        outcome.text = name;
        return outcome;
    };
}

Outcome outcomeOf(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).value<Outcome>();
}

// mutex.dbr: two processes and one resource, 3 markings.
petri::AnalysisRequest mutexRequest()
{
    petri::AnalysisRequest request;
    request.net = petri::AnalysisNet::fromDescription(
        {5,
         4,
         {1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
         {0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0},
         {1, 0, 1, 1, 0}});
    request.start = {1, 0, 1, 1, 0};
    return request;
}

// Raises its stop flag when the run reports the given phase.
class StopAt : public AnalysisControl
{
public:
    explicit StopAt(std::optional<petri::AnalysisPhase> phase) : m_phase(phase) {}
    const std::atomic<bool>* stopFlag() const override { return &m_stop; }
    void report(const petri::AnalysisProgress& progress) const override
    {
        if (m_phase && progress.phase == *m_phase)
            m_stop = true;
    }

private:
    std::optional<petri::AnalysisPhase> m_phase;
    mutable std::atomic<bool> m_stop{false};
};

// Runs out of memory when the run reports the given phase.
class FailAt : public AnalysisControl
{
public:
    explicit FailAt(petri::AnalysisPhase phase) : m_phase(phase) {}
    const std::atomic<bool>* stopFlag() const override { return &m_stop; }
    void report(const petri::AnalysisProgress& progress) const override
    {
        if (progress.phase == m_phase)
            throw std::bad_alloc();
    }

private:
    petri::AnalysisPhase m_phase;
    std::atomic<bool> m_stop{false};
};

// One token, taken by transition 1 or 2: the deadlock (0, 1, 0) or (0, 0, 1).
petri::AnalysisRequest choiceRequest()
{
    petri::AnalysisRequest request;
    request.net = petri::AnalysisNet::fromDescription(
        {3, 2, {1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 1}, {1, 0, 0}});
    request.start = {1, 0, 0};
    request.structure = true;
    return request;
}

} // namespace

class AnalysisJobTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Outcome>();
        qRegisterMetaType<petri::AnalysisProgress>();
    }

    // The first run waits at its gate; the second starts at once and is the
    // only one heard of. Opening the gate later brings nothing more.
    void restartLetsTheOldRunGo()
    {
        AnalysisJob job;
        QSignalSpy done(&job, &AnalysisJob::finished);
        auto first = std::make_shared<Seen>();
        job.startWork(waitAtGate(first, "first"));
        QVERIFY(job.isRunning());
        job.startWork(named("second"));
        QVERIFY(job.isRunning());
        QVERIFY(done.wait(20000));
        QCOMPARE(done.count(), 1);
        QCOMPARE(outcomeOf(done, 0)->text, std::string("second"));
        QVERIFY(!job.isRunning());
        QVERIFY(!first->ended);

        first->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(first->ended, 20000);
        QVERIFY(first->gateOpened);
        QVERIFY(first->stopSeen);
        QTest::qWait(100);
        QCOMPARE(done.count(), 1);
    }

    // Deleting the job while its run waits returns at once; the run then
    // ends by itself, asked to stop.
    void deleteLetsTheRunGo()
    {
        auto seen = std::make_shared<Seen>();
        auto job = std::make_unique<AnalysisJob>();
        job->startWork(waitAtGate(seen, "let go"));
        job.reset();
        QVERIFY(!seen->ended);
        seen->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(seen->ended, 20000);
        QVERIFY(seen->gateOpened);
        QVERIFY(seen->stopSeen);
    }

    // A cancelled run still delivers what it found.
    void cancelKeepsTheOutcome()
    {
        AnalysisJob job;
        QSignalSpy done(&job, &AnalysisJob::finished);
        job.startWork([](const AnalysisControl& control) {
            AnalysisOutcome outcome;
            for (int i = 0; i < 20000 && !control.stopRequested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            outcome.text = control.stopRequested() ? "stopped" : "not stopped";
            return outcome;
        });
        QVERIFY(!job.isCancelled());
        job.cancel();
        QVERIFY(job.isCancelled());
        QVERIFY(done.wait(30000));
        QCOMPARE(outcomeOf(done, 0)->text, std::string("stopped"));
        QVERIFY(!job.isRunning());
    }

    void progressIsPassedOn()
    {
        AnalysisJob job;
        QSignalSpy progressed(&job, &AnalysisJob::progressed);
        QSignalSpy done(&job, &AnalysisJob::finished);
        auto seen = std::make_shared<Seen>();
        job.startWork([seen](const AnalysisControl& control) {
            control.report({7, 11, 13, petri::AnalysisPhase::Reachability});
            seen->gate.wait();
            return AnalysisOutcome{};
        });
        QTRY_COMPARE_WITH_TIMEOUT(progressed.count(), 1, 20000);
        const auto progress = progressed.at(0).at(0).value<petri::AnalysisProgress>();
        QCOMPARE(progress.explored, std::uint64_t(7));
        QCOMPARE(progress.found, std::uint64_t(11));
        QCOMPARE(progress.bytes, std::uint64_t(13));
        QCOMPARE(progress.phase, petri::AnalysisPhase::Reachability);
        seen->gate.open();
        QVERIFY(done.wait(20000));
        QCOMPARE(progressed.count(), 1); // nothing new, nothing repeated
    }

    void cancelEndsAWaitForGraphviz()
    {
        AnalysisJob job;
        QSignalSpy progressed(&job, &AnalysisJob::progressed);
        QSignalSpy done(&job, &AnalysisJob::finished);
        const auto drawing = [&progressed] {
            for (const QList<QVariant>& signal : progressed)
                if (signal.at(0).value<petri::AnalysisProgress>().phase ==
                    petri::AnalysisPhase::Drawing)
                    return true;
            return false;
        };
        {
            const auto held = layout::holdGraphviz();
            job.start(mutexRequest());
            QTRY_VERIFY_WITH_TIMEOUT(drawing(), 20000);
            QTest::qWait(100); // the run is at the lock by now
            QVERIFY(done.isEmpty());
            job.cancel();
            QVERIFY(done.wait(10000));
        }
        const Outcome outcome = outcomeOf(done, 0);
        QCOMPARE(int(outcome->drawing), int(petri::Drawing::Cancelled));
        QVERIFY(outcome->report.reachability.complete());
        QVERIFY(!outcome->scheme);
    }

    void failureComesBackAsAnError_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("out of memory") << 0 << QStringLiteral("не хватило памяти");
        QTest::newRow("error with a text") << 1 << QStringLiteral("диск пуст");
        QTest::newRow("anything else") << 2 << QStringLiteral("внутренняя ошибка");
    }
    void failureComesBackAsAnError()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        AnalysisJob job;
        QSignalSpy done(&job, &AnalysisJob::finished);
        job.startWork([kind](const AnalysisControl&) -> AnalysisOutcome {
            if (kind == 0)
                throw std::bad_alloc();
            if (kind == 1)
                throw std::runtime_error("диск пуст");
            throw 42;
        });
        QVERIFY(done.wait(20000));
        QCOMPARE(QString::fromStdString(outcomeOf(done, 0)->error), error);
    }

    // Graphviz cannot be stopped: a cancel that comes once the drawing has
    // begun drops it, and the report, finished before, stays whole.
    void cancelWhileDrawingDropsTheDrawing_data()
    {
        QTest::addColumn<bool>("stopWhileDrawing");
        QTest::addColumn<int>("drawing");
        QTest::newRow("no cancel") << false << int(petri::Drawing::Drawn);
        QTest::newRow("cancel while drawing") << true << int(petri::Drawing::Cancelled);
    }
    void cancelWhileDrawingDropsTheDrawing()
    {
        QFETCH(bool, stopWhileDrawing);
        QFETCH(int, drawing);
        const StopAt control(stopWhileDrawing ? std::optional(petri::AnalysisPhase::Drawing)
                                              : std::nullopt);
        const AnalysisOutcome outcome = AnalysisJob::analyse(mutexRequest(), control);
        QCOMPARE(int(outcome.drawing), drawing);
        QVERIFY(outcome.report.reachability.complete());
        QVERIFY(!outcome.report.cancelled());
        QCOMPARE(outcome.report.reachability.markings, std::uint64_t(3));
        const bool drawn = drawing == int(petri::Drawing::Drawn);
        QCOMPARE(outcome.scheme != nullptr, drawn);
        QCOMPARE(outcome.graph.has_value(), drawn);
        QCOMPARE(outcome.text, petri::formatReportText(outcome.report));
        QVERIFY(!outcome.structure); // not asked for
        QVERIFY(outcome.structureText.empty());
    }

    // Asked for, the structure explains the exploration's two deadlocks: in
    // each the siphon {P1}, the only minimal one, is empty, and so are all
    // the empty places together.
    void structureExplainsTheDeadlocks()
    {
        const StopAt control(std::nullopt);
        const AnalysisOutcome outcome = AnalysisJob::analyse(choiceRequest(), control);
        QVERIFY(outcome.structure);
        const petri::StructureReport& s = *outcome.structure;
        QVERIFY(!s.cancelled);
        QCOMPARE(s.start, (std::vector<std::int32_t>{1, 0, 0}));
        QVERIFY(s.factsGiven);
        QCOMPARE(s.deadlockCount, std::uint64_t(2));
        QCOMPARE(s.deadlocks.size(), std::size_t(2));
        for (const petri::DeadlockExplanation& d : s.deadlocks) {
            QCOMPARE(d.emptySiphons, (std::vector<std::int32_t>{0}));
            std::vector<std::int32_t> empty;
            for (std::size_t p = 0; p < d.marking.size(); ++p)
                if (d.marking[p] == 0)
                    empty.push_back(std::int32_t(p));
            QCOMPARE(d.largestEmpty, empty);
            QCOMPARE(empty.size(), std::size_t(2));
        }
        QCOMPARE(outcome.structureText, petri::formatStructureText(s));
        QVERIFY(outcome.structureError.empty());
        QCOMPARE(int(outcome.drawing), int(petri::Drawing::Drawn));
    }

    // A cancel while the structure is worked out keeps the report whole and
    // the structure's first answers; the drawing after it is dropped.
    void cancelDuringTheStructure_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<bool>("siphonsCancelled");
        QTest::newRow("classes") << int(petri::AnalysisPhase::StructureClasses) << false;
        QTest::newRow("siphons") << int(petri::AnalysisPhase::Siphons) << true;
        QTest::newRow("linear programs") << int(petri::AnalysisPhase::LinearPrograms) << false;
    }
    void cancelDuringTheStructure()
    {
        QFETCH(int, stopAt);
        QFETCH(bool, siphonsCancelled);
        const StopAt control{petri::AnalysisPhase(stopAt)};
        const AnalysisOutcome outcome = AnalysisJob::analyse(choiceRequest(), control);
        QVERIFY(!outcome.report.cancelled());
        QVERIFY(outcome.report.reachability.complete());
        QVERIFY(outcome.structure);
        QVERIFY(outcome.structure->cancelled);
        QCOMPARE(outcome.structure->classes.size(), std::size_t(petri::NetClassCount));
        QCOMPARE(outcome.structure->siphons.stop == petri::EnumerationStop::Cancelled,
                 siphonsCancelled);
        QVERIFY(!outcome.structure->factsGiven);
        QCOMPARE(int(outcome.drawing), int(petri::Drawing::Cancelled));
        // A cancel before the structure began leaves it out.
        const StopAt stopped(petri::AnalysisPhase::Reachability);
        stopped.report({});
        const AnalysisOutcome none = AnalysisJob::analyse(choiceRequest(), stopped);
        QVERIFY(none.report.cancelled());
        QVERIFY(!none.structure);
    }

    // Out of memory in the structure: the report and drawing stay, the
    // structure says why it is missing.
    void structureOutOfMemoryKeepsTheReport()
    {
        const FailAt control(petri::AnalysisPhase::Siphons);
        const AnalysisOutcome outcome = AnalysisJob::analyse(choiceRequest(), control);
        QVERIFY(outcome.error.empty());
        QCOMPARE(outcome.structureError, std::string("не хватило памяти"));
        QVERIFY(!outcome.structure);
        QVERIFY(outcome.structureText.empty());
        QCOMPARE(outcome.text, petri::formatReportText(outcome.report));
        QVERIFY(outcome.report.reachability.complete());
        QCOMPARE(int(outcome.drawing), int(petri::Drawing::Drawn));
    }
};

KORVALA_QTEST_MAIN(AnalysisJobTest)
#include "tst_analysis_job.moc"
