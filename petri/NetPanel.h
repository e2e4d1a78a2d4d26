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
//
// Every change of the net's state is also told to the history (GameHistory):
// each firing as the model reports its new count, whichever command fired it,
// and every jump and reset. Going back in the history puts its marking and
// counts into the net through the same display path.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
#include "petri/core/GameHistory.h"
#include "petri/core/RandomPlay.h"
#include "petri/core/Trace.h"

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
    // "Создать из описания" for an edit made in the drawing: the same build,
    // but when no transition is open the drawing says so (noneOpen()) and no
    // box is shown. True when a net was built.
    bool CreateNetForEdit();
    bool noneOpen() const { return m_noneOpen; }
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
    // The editor Memo1, whose text the drawing's edits rewrite.
    platform::Memo* descriptionEditor() const { return m_controls.Memo1; }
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

    // The token game's history of this net.
    const GameHistory& history() const { return m_history; }
    // Puts the marking and counts after a kept step into the net, as it was
    // then; the open test and the display follow. False while a run goes on,
    // without a net, or for a step not kept.
    bool goToStep(std::int64_t step);
    bool stepBack();
    bool stepForward();
    // Carries out a trace (see replayTrace) from the net as it is, then the
    // open test and the display.
    ReplayResult replay(const Trace& trace);
    // One open transition chosen at random fired, as its ">>" would; -1 when
    // none is open (or there is no net).
    int fireRandom(SplitMix64& random);
    // Up to `limit` random firings, as a continuous run: the display follows
    // about every RefreshMs, keepGoing is asked now and then (progress, letting
    // messages through) and Escape, the window's closing or the net's going
    // end it. Nothing while another run goes on.
    RandomRun runRandom(SplitMix64& random, std::int64_t limit,
                        const std::function<bool(std::int64_t fired)>& keepGoing = {});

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
    // A continuous or random run began, or ended (isRunning() tells which).
    void runningChanged();

private:
    // NetView
    void setPerOpen(int t, bool open) override;
    void setRunCount(int t, std::int32_t count) override;
    void showMarks(const std::vector<DmPos>& poses) override;
    void noOpenTransitions() override;

    void createRows();
    void dropSpareRows();
    // Tokens (and counts, when given) written into the net with their display,
    // without the open test and without a row of the history.
    void putState(const std::vector<std::int32_t>& tokens, const std::vector<std::int32_t>* counts);
    void setNetCommandsEnabled(bool enabled);
    void flush();

    Controls m_controls;
    std::unique_ptr<DmManager> m_net;
    std::vector<QLabel*> PerLabels;
    std::vector<QLabel*> CountLabels;
    std::vector<QPushButton*> RunButtons;
    std::vector<std::int32_t> InitialMarks;
    struct SpareRow
    {
        QLabel* name;
        QPushButton* button;
        QLabel* count;
    };
    std::vector<SpareRow> m_spareRows;
    DescriptionBuffer m_buffer; // the working copy the reader cuts up
    bool StopRequested = false;

    // What the controls should show, kept between flushes.
    std::vector<char> m_open;
    std::vector<std::int32_t> m_counts;
    std::vector<std::int32_t> m_marks;
    std::vector<char> m_dirtyRow;
    bool m_marksDirty = false;
    bool m_anyDirty = false;

    GameHistory m_history;
    bool m_puttingState = false; // count writes are no firings then

    bool m_running = false;
    bool m_closing = false;
    // A build for an edit: no box, and the rows of the net before are used
    // again for the transitions that are still there.
    bool m_quiet = false;
    bool m_noneOpen = false; // what the box would have said
    unsigned m_netGeneration = 0;
};

} // namespace petri
