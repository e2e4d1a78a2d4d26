#pragma once
// The transition panel and the run commands of the main window.
//
// "Создать из описания" copies the editor's text into DescriptionBuffer, the
// reader turns it into counts, matrices and a marking, a DmManager is built
// from them and becomes CurrentNet, and one row (name, ">>" button, firing
// count) is created per transition. The model then writes its display through
// NetView, which this panel implements: outside a continuous run every write
// reaches the controls when the command ends; during a run the controls are
// brought up to date about once per screen refresh, so the sweep rate does not
// depend on how fast the window can repaint.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"

#include <QAction>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace platform {
class Memo;
class StringGrid;
} // namespace platform

namespace petri {

class NetPanel : public QObject, private NetView
{
    Q_OBJECT

public:
    struct Controls
    {
        QWidget* window = nullptr;    // owns the message boxes
        QWidget* rowParent = nullptr; // the rows are created in it
        QPoint rowOrigin;             // rowParent's top-left in window client pixels
        platform::StringGrid* MarksGr = nullptr;
        platform::Memo* Memo1 = nullptr;
        QAction* mNetCycle = nullptr;
        QAction* mNetStart = nullptr;
        QAction* mNetBegining = nullptr;
        QAction* mNetHold = nullptr;
        std::function<void()> openCommand; // FileOpenClick
    };

    explicit NetPanel(Controls controls);
    ~NetPanel() override;

    void CreateNet();
    void DeleteNet();
    void RunPerClick(QObject* Sender);
    void mNetCycleClick();
    void mNetStartClick();
    void mNetBeginingClick();
    void mNetHoldClick();

    // Escape: remembered until a continuous run sees it.
    void requestStop() { StopRequested = true; }
    // The window is closing: a continuous run ends after its current sweep.
    void endRun() { m_closing = true; }
    bool isRunning() const { return m_running; }
    // "Задержка" is ticked: a continuous run shows every sweep.
    bool holding() const { return m_controls.mNetHold && m_controls.mNetHold->isChecked(); }

    DmManager* net() const { return m_net.get(); }
    const std::vector<QLabel*>& perLabels() const { return PerLabels; }
    const std::vector<QLabel*>& countLabels() const { return CountLabels; }
    const std::vector<QPushButton*>& runButtons() const { return RunButtons; }
    const std::vector<std::int32_t>& initialMarks() const { return InitialMarks; }
    DescriptionBuffer& descriptionBuffer() { return m_buffer; }
    bool stopRequested() const { return StopRequested; }
    // Puts a marking into the net (a deadlock an analysis found, say) so the
    // token game goes on from it: tokens set, the open test and the display
    // as after a firing, firing counts unchanged. False when there is no net
    // or the marking has another number of places.
    bool setCurrentMarking(const std::vector<std::int32_t>& marks);

    // The limits of a continuous run's screen updates.
    static constexpr int RefreshMs = 16; // controls brought up to date
    static constexpr int SliceMs = 4;    // pending messages let through
    static constexpr int HoldMs = 500;   // the "Задержка" pause per sweep

    // Texts of the boxes this panel shows.
    static QString refusalText();
    static QString refusalCaption();

signals:
    // A net was built or deleted: views of the net start again from net().
    void netChanged();
    // The controls were brought up to date (after a command, or about every
    // RefreshMs during a run): views of the marking follow at this cadence.
    void displayUpdated();

private:
    // NetView
    void setPerOpen(int t, bool open) override;
    void setRunCount(int t, std::int32_t count) override;
    void showMarks(const std::vector<DmPos>& poses) override;
    void noOpenTransitions() override;

    void createRows();
    void setNetCommandsEnabled(bool enabled);
    void flush();

    Controls m_controls;
    std::unique_ptr<DmManager> m_net;
    std::vector<QLabel*> PerLabels;
    std::vector<QLabel*> CountLabels;
    std::vector<QPushButton*> RunButtons;
    std::vector<std::int32_t> InitialMarks;
    DescriptionBuffer m_buffer; // the working copy the reader cuts up
    bool StopRequested = false;

    // What the controls should show, kept between flushes.
    std::vector<char> m_open;
    std::vector<std::int32_t> m_counts;
    std::vector<std::int32_t> m_marks;
    std::vector<char> m_dirtyRow;
    bool m_marksDirty = false;
    bool m_anyDirty = false;

    bool m_running = false;
    bool m_closing = false;
    unsigned m_netGeneration = 0;
};

} // namespace petri
