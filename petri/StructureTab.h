#pragma once
// The tab "Структура" of the report window. Data flow: the window hands it
// the StructureReport of a finished run; the tab shows its matrices in
// tables and its text (what the command-line tool prints), and checks any
// marking typed in against the state equation off the window's thread, so
// that "Перейти к этой разметке" is offered only for a marking the equation
// does not rule out. Which marking goes into the net is the window's call.

#include "petri/StructureMatrix.h"
#include "petri/core/structure/Structure.h"

#include <QFutureWatcher>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QTableView;

namespace petri {

class StructureTab : public QWidget
{
    Q_OBJECT

public:
    explicit StructureTab(QWidget* parent = nullptr);
    ~StructureTab() override; // a check still going is let go, not waited for

    // The structure of a finished run, or none and a line saying why.
    void showStructure(std::shared_ptr<const StructureReport> report, const QString& text);
    void showNothing(const QString& why);
    // Whether a marking may go into the net now (the same net, no run going).
    void setGoToAllowed(bool allowed);

    QString text() const;
    MatrixView* matrix(MatrixModel::Kind kind) const;
    QTableView* markingEdit() const { return m_markingEdit; }
    QPushButton* goToButton() const { return m_goTo; }
    // The marking the last check let through; none while a check goes on,
    // after one that ruled it out, or once it is edited again.
    std::optional<std::vector<std::int32_t>> checkedMarking() const;
    // The marking in the editor, as typed.
    std::vector<std::int32_t> typedMarking() const;
    bool isChecking() const { return m_check != nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    // A check came back and its verdict is shown.
    void checked();

private:
    QWidget* createMatrices();
    QWidget* createCheck();
    void fitSplit();
    void fitMarkingEdit();
    void fillMarking(const std::vector<std::int32_t>& marking);
    void startCheck();
    void showVerdict();
    void dropCheck();
    void updateGoTo();

    MatrixModel* m_models[4] = {};
    MatrixView* m_views[4] = {};
    QWidget* m_inhibitorColumn = nullptr;
    QSplitter* m_split = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QStandardItemModel* m_marking = nullptr;
    QTableView* m_markingEdit = nullptr;
    QLabel* m_markingLabel = nullptr;
    QLabel* m_verdictText = nullptr;
    QPushButton* m_goTo = nullptr;

    std::shared_ptr<const StructureReport> m_report;
    bool m_goToAllowed = false;
    bool m_filling = false; // the editor is being filled, not edited
    std::unique_ptr<QFutureWatcher<StateEquationAnswer>> m_check;
    std::shared_ptr<std::atomic<bool>> m_checkStop;
    std::vector<std::int32_t> m_checkedMarking;
    std::optional<StateEquationAnswer> m_verdict;
};

} // namespace petri
