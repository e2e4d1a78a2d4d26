#pragma once
// The report window of "Свойства сети…" and "Инварианты…". Data flow: the
// window copies the net's matrices and the chosen start marking, a worker
// thread runs analyseNet on the copy and hands the NetReport back through a
// queued call, so running or editing the net meanwhile is safe; the window
// shows formatReportText of it (the very text the command-line tool prints)
// and lists the deadlocks, each of which can be put into the net. A complete
// reachability graph of at most ReachabilityScheme::MarkingLimit markings is
// listed and laid out on the worker too and drawn on the tab "Граф
// достижимости"; any marking chosen there can be put into the net the same way.

#include "petri/core/NetAnalysis.h"
#include "petri/scheme/ReachabilityScheme.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class QCloseEvent;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace layout {
class SceneView;
}

namespace petri {

class NetPanel;

class AnalysisWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Kind
    {
        Properties, // reachability, coverability and invariants
        Invariants,
    };

    AnalysisWindow(NetPanel& panel, Kind kind, QWidget* owner);
    ~AnalysisWindow() override; // cancels and waits for the worker

    // Starts the analysis on the marking chosen in the window.
    void start();
    void cancel();
    bool isWorking() const { return m_working; }
    const std::optional<NetReport>& report() const { return m_report; }
    QString reportText() const;
    void setStartIsCurrent(bool current);

    // The drawing of the reachability graph; null while there is none.
    const ReachabilityScheme* scheme() const { return m_scheme.get(); }
    const std::optional<ReachabilityGraph>& graph() const { return m_graph; }
    QTabWidget* tabs() const { return m_tabs; }
    layout::SceneView* graphView() const { return m_graphView; }
    // A click on a marking's node, or Enter on it: offers to go there.
    void chooseMarking(int node);
    int chosenMarking() const { return m_chosen; }

    // Handlers of the window's buttons.
    void RunClick(QObject* sender);
    void CancelClick(QObject* sender);
    void GoToClick(QObject* sender);
    void GoToChosenClick(QObject* sender);
    void SaveClick(QObject* sender);

signals:
    // A report arrived (or the run ended without one).
    void finished();

protected:
    // Closing the window ends a running analysis: nobody would see its report.
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void followNet();
    void showProgress(const AnalysisProgress& progress);
    void showReport(NetReport report, std::optional<ReachabilityGraph> graph,
                    std::shared_ptr<const ReachabilityScheme> scheme);
    void showGraph();
    QWidget* createGraphTab();
    void updateGoTo();
    void joinWorker();

    NetPanel& m_panel;
    Kind m_kind;
    QComboBox* m_startChoice = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_graphNote = nullptr;
    QWidget* m_graphPage = nullptr;
    layout::SceneView* m_graphView = nullptr;
    QLabel* m_chosenText = nullptr;
    QPushButton* m_goToChosen = nullptr;
    QListWidget* m_deadlocks = nullptr;
    QPushButton* m_goTo = nullptr;
    QPushButton* m_save = nullptr;

    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    bool m_working = false;
    bool m_sameNet = false; // the net analysed is still the panel's net
    unsigned m_runNumber = 0;
    std::optional<NetReport> m_report;
    std::optional<ReachabilityGraph> m_graph;
    std::shared_ptr<const ReachabilityScheme> m_scheme;
    int m_chosen = -1;
};

// "Свойства сети…" and "Инварианты…" in the menu, enabled while a net exists.
void installAnalysisCommands(QMenu* menu, NetPanel& panel, QWidget* owner);

} // namespace petri
