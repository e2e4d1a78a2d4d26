#pragma once
// The report window of "Свойства сети…" and "Инварианты…". Data flow: the
// window copies the net's matrices and the chosen start marking into an
// AnalysisJob, which runs off the window's thread, so running or editing the
// net meanwhile is safe; the window shows the job's text (what the
// command-line tool prints, with very long firing sequences shortened) and
// lists the deadlocks, each of which can be put into the net. A small
// complete reachability graph is laid out by the job too and drawn on the tab
// "Граф достижимости"; any marking chosen there can be put into the net the
// same way. The job also asks the structure questions; the tab "Структура"
// (StructureTab) shows the answers and puts into the net a marking typed
// there once the state equation lets it through. Nothing here waits for the
// job: a new run, a new net or closing the window lets the old run go.

#include "petri/AnalysisJob.h"
#include "petri/core/NetAnalysis.h"
#include "petri/scheme/ReachabilityScheme.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCloseEvent;
class QKeyEvent;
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

class FindMarkingTab;
class NetPanel;
class StructureTab;

// A model analysed from its file, beside the editor's net, which it leaves
// alone.
struct AnalysedFile
{
    AnalysisNet net;
    QString fileName;
    // Puts the file's net into the editor with the marking given; null when a
    // description cannot hold the net.
    std::function<void(const std::vector<std::int32_t>& marking)> goTo;
};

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
    // "Анализ файла PNML…": the properties of a model read from a file.
    AnalysisWindow(NetPanel& panel, AnalysedFile file, QWidget* owner);
    bool isFileWindow() const { return m_file != nullptr; }

    // Starts the analysis on the marking chosen in the window.
    void start();
    void cancel();
    bool isWorking() const { return m_job.isRunning(); }
    // The last report; null before the first and while a run goes on.
    const NetReport* report() const { return m_outcome ? &m_outcome->report : nullptr; }
    QString reportText() const;
    void setStartIsCurrent(bool current);

    // The drawing of the reachability graph; null while there is none.
    const ReachabilityScheme* scheme() const;
    const ReachabilityGraph* graph() const;
    QTabWidget* tabs() const { return m_tabs; }
    StructureTab* structureTab() const { return m_structure; }
    // "Найти разметку"; null in the invariants' window.
    FindMarkingTab* findTab() const { return m_findTab; }
    layout::SceneView* graphView() const { return m_graphView; }
    // A click on a marking's node, or Enter on it: offers to go there.
    void chooseMarking(int node);
    int chosenMarking() const { return m_chosen; }

    // Handlers of the window's buttons.
    void RunClick(QObject* sender);
    void CancelClick(QObject* sender);
    void GoToClick(QObject* sender);
    void GoToChosenClick(QObject* sender);
    void GoToCheckedClick(QObject* sender);
    void SaveClick(QObject* sender);

signals:
    // A report arrived (or the run ended without one).
    void finished();

protected:
    // Closing the window ends a running analysis: nobody would see its report.
    void closeEvent(QCloseEvent* event) override;
    // Escape cancels a running analysis, else closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    QWidget* createReportTab();
    QWidget* createGraphTab();
    QWidget* createFindTab();
    void followNet();
    void showProgress(const AnalysisProgress& progress);
    void showOutcome(std::shared_ptr<const AnalysisOutcome> outcome);
    void showDeadlocks();
    void showGraph();
    void showStructure();
    QString graphNote() const;
    void updateGoTo();
    void goTo(const std::vector<std::int32_t>& marking);
    QString markingText(const std::vector<std::int32_t>& marks) const;

    NetPanel& m_panel;
    Kind m_kind;
    std::shared_ptr<const AnalysedFile> m_file; // null: the editor's net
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
    StructureTab* m_structure = nullptr;
    QWidget* m_deadlockBox = nullptr;
    QListWidget* m_deadlocks = nullptr;
    QPushButton* m_goTo = nullptr;
    QPushButton* m_save = nullptr;
    FindMarkingTab* m_findTab = nullptr;

    AnalysisJob m_job;
    bool m_sameNet = false; // the net analysed is still the panel's net
    std::shared_ptr<const AnalysisOutcome> m_outcome;
    int m_chosen = -1;
};

// "Свойства сети…" and "Инварианты…" in the menu, enabled while a net exists.
void installAnalysisCommands(QMenu* menu, NetPanel& panel, QWidget* owner);

} // namespace petri
