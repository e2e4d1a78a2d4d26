#pragma once
// The tab "Найти разметку" of the report window: is there a reachable marking
// where a condition holds? Data flow: the line's text is read against the
// names of the net the window analyses (query::parseCondition); a refusal is
// shown at once with the cursor on the fault, else an AnalysisJob searches a
// copy of the net off the window's thread (query::answerQuestions) and the tab
// shows the answer as korvala-batch query prints it, with the marking found
// offered to the net.

#include "petri/AnalysisJob.h"
#include "petri/core/NetAnalysis.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace petri {

class FindMarkingTab : public QWidget
{
    Q_OBJECT

public:
    struct Source
    {
        // The net to search and the marking to start from; none while there is no net.
        std::function<std::optional<AnalysisRequest>()> request;
        // Whether a marking found can be put into the net now, and doing so.
        std::function<bool()> canGoTo;
        std::function<void(const std::vector<std::int32_t>&)> goTo;
    };

    FindMarkingTab(Source source, QWidget* parent);

    void setCondition(const QString& text);
    void find();
    void cancel();
    bool isWorking() const { return m_job.isRunning(); }
    // The net was made again: what was found belongs to the one before.
    void netChanged();
    QString answerText() const;
    QString statusText() const;

    // Handlers of the tab's buttons.
    void FindClick(QObject* sender);
    void GoToFoundClick(QObject* sender);

signals:
    void finished();

private:
    void showProgress(const AnalysisProgress& progress);
    void showOutcome(std::shared_ptr<const AnalysisOutcome> outcome);
    void updateGoTo();
    const std::vector<std::int32_t>* found() const;

    Source m_source;
    QLineEdit* m_condition = nullptr;
    QPushButton* m_find = nullptr;
    QLabel* m_status = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_goTo = nullptr;
    AnalysisJob m_job;
    std::shared_ptr<const AnalysisOutcome> m_outcome;
    bool m_sameNet = false;
};

} // namespace petri
