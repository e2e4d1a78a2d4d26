/*
 * Builds a Petri net from the description text and runs it, keeping one row of controls per
 * transition in step with the model. A build goes from the memo's bytes through the loader to a
 * new DmManager, then to rows, an open test and a fresh history. The model answers through the
 * NetView methods, which merely note values and set dirty flags; flush() carries them to the
 * labels, buttons and grid. Commands therefore change the net, run TestPers and ShowMarks where
 * the display needs them, and flush last. Long runs may let messages through, during which the net
 * can be deleted, so they compare m_netGeneration before touching it again.
 */
#include "petri/NetPanel.h"

#include "petri/core/DescriptionLoad.h"

#include "platform/Application.h"
#include "platform/Command.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/Sleep.h"
#include "platform/StringGrid.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace petri {

namespace {

// Both are in window client pixels. createRows subtracts rowOrigin, because the rows live in
// rowParent, whose own corner is the zero point of their coordinates.
constexpr int RowTop = 71;
constexpr int RowPitch = 18;

void placeLabel(QLabel* label, QPoint at)
{
    label->setGeometry(at.x(), at.y(), 70, 18);
    label->adjustSize(); // labels size themselves to their caption
    label->move(at);
}

} // namespace

NetPanel::NetPanel(Controls controls) : m_controls(std::move(controls)) {}

NetPanel::~NetPanel()
{
    m_closing = true;
    DeleteNet();
}

QString NetPanel::refusalText()
{
    return QStringLiteral("Проверьте правильность описания сети");
}

QString NetPanel::refusalCaption()
{
    return QStringLiteral("Ошибка создания структуры сети");
}

// The old net is deleted from inside loadDescription, through the first callback, so a refusal by
// mayStoreText returns with the present net untouched.
void NetPanel::CreateNet()
{
    if (m_controls.Memo1->isEmpty())
        m_controls.openCommand();
    // A character without a byte would reach the buffer as "?".
    if (!platform::mayStoreText(m_controls.window, *m_controls.Memo1))
        return;

    // The bytes as they would be saved, in the document's own line breaks.
    const QByteArray text = m_controls.Memo1->textBytes();
    platform::StringGrid* marks = m_controls.MarksGr;
    // The view points into `text`, which has to outlive this call. The second callback sizes the
    // marks grid to the number of places, one column for each.
    const LoadResult load = loadDescription(
        std::string_view(text.constData(), std::size_t(text.size())), m_buffer,
        [this] { DeleteNet(); }, [marks](std::int32_t places) { marks->setColCount(places); });
    switch (load.stop) {
    case LoadStop::TooLarge:
        // The working copy cannot hold it; refuse rather than build from part of it.
        platform::MessageBox::show(m_controls.window, QString::fromStdString(textTooLargeText()),
                                   QStringLiteral("Ошибка"), platform::BoxIcon::Warning);
        return;
    case LoadStop::Empty:
        return;
    case LoadStop::Refused:
        platform::MessageBox::show(nullptr, refusalText(), refusalCaption(),
                                   platform::BoxIcon::Warning);
        return;
    case LoadStop::None:
        break;
    }

    const NetDescription& description = load.read.net;
    m_net = std::make_unique<DmManager>(description, static_cast<NetView*>(this));
    CurrentNet = m_net.get();
    // The rows and their display vectors must exist before TestPers and ShowMarks, because
    // setPerOpen and setRunCount index them by transition without a range check.
    createRows();
    for (int p = 0; p < description.PosCount; ++p)
        marks->setCell(p, 0, QStringLiteral("P%1").arg(p + 1));
    m_net->TestPers();
    m_net->ShowMarks();
    setNetCommandsEnabled(true);
    InitialMarks = description.Marks;
    // The history starts from the marking just built, before flush() and netChanged, so listeners
    // of either signal already find it belonging to this net.
    m_history.start(*m_net);
    flush();
    emit netChanged();
}

// m_quiet does two things while CreateNet runs: DeleteNet keeps the old rows for createRows to
// take over, and noOpenTransitions sets m_noneOpen instead of opening its box. The boxes for a
// refused or too large description still appear.
bool NetPanel::CreateNetForEdit()
{
    m_quiet = true;
    m_noneOpen = false;
    CreateNet();
    m_quiet = false;
    dropSpareRows(); // a build that failed uses none
    return m_net != nullptr;
}

// Fills the row vectors in transition order, taking over spare rows first and creating controls
// for the remainder. With 5 spare rows and 3 transitions, all three are taken over and two are
// dropped; with 2 spare rows and 5 transitions, rows 0 and 1 are taken over and rows 2 to 4 are
// new.
void NetPanel::createRows()
{
    const int count = m_net->PerCount;
    QWidget* parent = m_controls.rowParent;
    const QPoint origin = m_controls.rowOrigin;
    PerLabels.assign(std::size_t(count), nullptr);
    CountLabels.assign(std::size_t(count), nullptr);
    RunButtons.assign(std::size_t(count), nullptr);
    // These start in the state the controls are given below, closed with a count of 0, so no row
    // needs to begin as dirty.
    m_open.assign(std::size_t(count), 0);
    m_counts.assign(std::size_t(count), 0);
    m_dirtyRow.assign(std::size_t(count), 0);
    m_marks.assign(std::size_t(m_net->PosCount), 0);
    m_marksDirty = false;
    m_anyDirty = false;

    QWidget* previous = nullptr;
    for (int t = 0; t < count; ++t) {
        // DeleteNet stored the rows in index order, so spare row t already has the right caption,
        // tag, position and click binding. Just the enabled state, the count and the tab order
        // need setting.
        if (std::size_t(t) < m_spareRows.size()) {
            // Row t of the net before, the same controls at the same place.
            const SpareRow& row = m_spareRows[std::size_t(t)];
            row.name->setEnabled(false);
            row.button->setEnabled(false);
            row.count->setText(QStringLiteral("0"));
            row.count->adjustSize();
            if (previous)
                QWidget::setTabOrder(previous, row.button);
            previous = row.button;
            PerLabels[std::size_t(t)] = row.name;
            RunButtons[std::size_t(t)] = row.button;
            CountLabels[std::size_t(t)] = row.count;
            continue;
        }
        // Row 2, for example, has its top at 71 + 18 * 2 = 107 in the window, less the parent's
        // offset.
        const int top = RowTop + RowPitch * t - origin.y();
        auto* name = new QLabel(QStringLiteral("Переход %1").arg(t + 1), parent);
        name->setObjectName(QStringLiteral("PerLabel%1").arg(t + 1));
        placeLabel(name, QPoint(16 - origin.x(), top));
        name->setEnabled(false);

        auto* button = new QPushButton(QStringLiteral(">>"), parent);
        button->setObjectName(QStringLiteral("RunButton%1").arg(t + 1));
        button->setGeometry(100 - origin.x(), top, 25, 18);
        button->setToolTip(QStringLiteral("Запустить переход"));
        button->setAccessibleName(QStringLiteral("Запустить переход %1").arg(t + 1));
        // RunPerClick serves all the rows and learns from this tag, counted from 0, which
        // transition to fire. The captions count from 1.
        button->setProperty("tag", t);
        button->setEnabled(false);
        button->setAutoDefault(true); // Enter presses the focused button, as Space does
        platform::bindCommand(button, &QPushButton::clicked, this, &NetPanel::RunPerClick);

        auto* counter = new QLabel(QStringLiteral("0"), parent);
        counter->setObjectName(QStringLiteral("CountLabel%1").arg(t + 1));
        counter->setProperty("tag", t);
        placeLabel(counter, QPoint(140 - origin.x(), top));

        for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(button),
                           static_cast<QWidget*>(counter)})
            w->show();
        if (previous)
            QWidget::setTabOrder(previous, button);
        previous = button;

        PerLabels[std::size_t(t)] = name;
        RunButtons[std::size_t(t)] = button;
        CountLabels[std::size_t(t)] = counter;
    }
    // The rows taken over must leave the spare list before dropSpareRows, or the controls now in
    // use would be deleted with the others.
    if (m_spareRows.size() > std::size_t(count))
        m_spareRows.erase(m_spareRows.begin(), m_spareRows.begin() + count);
    else
        m_spareRows.clear();
    dropSpareRows();
    if (previous && m_controls.MarksGr)
        QWidget::setTabOrder(previous, m_controls.MarksGr);
    // The height ends 4 pixels below the last row. For 10 rows that is 71 + 180 + 4 = 255, less
    // the origin; without rows the minimum falls back to 0.
    parent->setMinimumHeight(count > 0 ? RowTop + RowPitch * count - origin.y() + 4 : 0);
}

void NetPanel::dropSpareRows()
{
    for (const SpareRow& row : m_spareRows)
        for (QWidget* w : {static_cast<QWidget*>(row.name), static_cast<QWidget*>(row.count),
                           static_cast<QWidget*>(row.button)}) {
            // Deletion waits for the event loop, so the control is hidden now to keep it from
            // showing beside the new rows.
            w->hide();
            w->deleteLater(); // a button may be the sender of the command now running
        }
    m_spareRows.clear();
}

// The order matters: the generation moves on first, the place count is read while the net still
// exists, and CurrentNet is cleared before the object it points to is destroyed. netChanged goes
// out last, when net() already returns null.
void NetPanel::DeleteNet()
{
    if (!m_net)
        return;
    ++m_netGeneration; // a continuous run of this net ends without touching it again

    for (std::size_t t = 0; t < RunButtons.size(); ++t)
        m_spareRows.push_back({PerLabels[t], RunButtons[t], CountLabels[t]});
    // Rows wait for the net an edit builds next; others go now.
    if (!m_quiet)
        dropSpareRows();
    if (m_controls.rowParent)
        m_controls.rowParent->setMinimumHeight(0);
    for (int p = 0; p < m_net->PosCount; ++p)
        m_controls.MarksGr->setCell(p, 1, QStringLiteral("0"));

    PerLabels.clear();
    CountLabels.clear();
    RunButtons.clear();
    CurrentNet = nullptr;
    m_history.clear();
    m_net.reset();
    setNetCommandsEnabled(false);
    emit netChanged();
}

// mNetHold is not in the list: it is a setting a run reads, so its state does not depend on a net
// being there.
void NetPanel::setNetCommandsEnabled(bool enabled)
{
    // The tool buttons share these actions, so they follow.
    for (QAction* action : {m_controls.mNetStart, m_controls.mNetCycle, m_controls.mNetBegining})
        action->setEnabled(enabled);
}

void NetPanel::RunPerClick(QObject* Sender)
{
    if (!m_net || !Sender)
        return;
    // The tag belongs to the button, not to the net, so it is checked against the net that exists
    // now.
    const int t = Sender->property("tag").toInt();
    if (t < 0 || t >= m_net->PerCount)
        return;
    // A button a sweep left enabled may belong to a transition that is closed
    // by now: the click then only brings the rows up to date.
    if (m_net->IsOpen(t))
        m_net->RunPer(t);
    m_net->TestPers();
    m_net->ShowMarks();
    flush();
}

void NetPanel::mNetCycleClick()
{
    if (!m_net)
        return;
    m_net->TestPers(CycleStep);
    m_net->ShowMarks();
    flush();
}

// Sweeps until TestPers returns false, Escape is seen, or the net goes away. The loop runs on the
// calling thread and keeps the window alive by processing messages itself, so other commands can
// run in the middle of it.
void NetPanel::mNetStartClick()
{
    if (!m_net || m_running)
        return; // a second F9 during a run does nothing
    m_running = true;
    emit runningChanged();
    // Testing m_net for null would miss a net deleted and rebuilt while messages were processed.
    // DeleteNet raises the counter, so a replaced net counts as gone too.
    const unsigned generation = m_netGeneration;
    const auto netIsGone = [&] { return generation != m_netGeneration || m_closing; };

    QElapsedTimer refresh;
    QElapsedTimer slice;
    refresh.start();
    slice.start();
    // The clock is read only every `checkEvery` sweeps; the interval adapts so
    // that a check comes about every 50 to 200 microseconds whatever a sweep costs.
    int checkEvery = 1;
    int sinceCheck = 0;
    qint64 lastCheck = 0;

    for (;;) {
        if (!m_net->TestPers(CycleStep))
            break;
        const bool hold = m_controls.mNetHold && m_controls.mNetHold->isChecked();
        if (hold) {
            // The pause lets messages through: Escape ends it at once.
            platform::waitLettingMessagesThrough(HoldMs,
                                                 [&] { return StopRequested || netIsGone(); });
            if (netIsGone())
                break;
        }
        // This refreshes the noted marks, not the grid; the grid waits for flush(), which keeps a
        // sweep cheap.
        m_net->ShowMarks();

        bool publish = hold;
        bool letThrough = hold;
        // If a sweep costs about 1 microsecond, checkEvery doubles from 1 up to 64: the check
        // after 32 sweeps sees 32 microseconds, below 50, while the one after 64 falls inside the
        // range and leaves it alone. A gap above 200 microseconds halves it again.
        if (!hold && ++sinceCheck >= checkEvery) {
            sinceCheck = 0;
            const qint64 now = slice.nsecsElapsed();
            const qint64 between = now - lastCheck;
            lastCheck = now;
            if (between < 50'000 && checkEvery < (1 << 20))
                checkEvery *= 2;
            else if (between > 200'000 && checkEvery > 1)
                checkEvery /= 2;
            publish = refresh.elapsed() >= RefreshMs;
            letThrough = now >= qint64(SliceMs) * 1'000'000;
        }
        if (publish) {
            flush();
            refresh.restart();
        }
        if (letThrough) {
            platform::Application::processMessages();
            slice.restart();
            // lastCheck is measured on the slice clock, so it restarts with it. A stale value
            // would make the next difference negative, and checkEvery would double for no reason.
            lastCheck = 0;
            if (netIsGone())
                break;
        }
        // The request is used up here, so that one Escape does not also end the next run.
        if (StopRequested) {
            StopRequested = false;
            break;
        }
    }
    // Once the net is gone its rows are gone too, and flush() would have no controls to write to.
    if (!netIsGone())
        flush();
    m_running = false;
    emit runningChanged();
}

void NetPanel::mNetBeginingClick()
{
    if (!m_net)
        return;
    // While the flag is set, counts written back by the reset are not taken for firings; the
    // history gets a single reset entry afterwards.
    m_puttingState = true;
    m_net->resetTo(InitialMarks);
    m_puttingState = false;
    m_history.recordReset(*m_net);
    flush();
}

// The length is checked before anything is written, so a refused marking leaves the net and the
// history as they were. An accepted one enters the history as a jump.
bool NetPanel::setCurrentMarking(const std::vector<std::int32_t>& marks)
{
    if (!m_net || marks.size() != m_net->Poses.size())
        return false;
    m_net->setMarking(marks);
    m_history.recordJump(*m_net);
    flush();
    return true;
}

// Requires a net. Tokens are written straight into Poses, which tells the view nothing, so callers
// follow with TestPers and ShowMarks. Null counts leave the firing counts alone, and a vector
// shorter than the net leaves the remaining values unchanged.
void NetPanel::putState(const std::vector<std::int32_t>& tokens,
                        const std::vector<std::int32_t>* counts)
{
    m_puttingState = true;
    if (counts) {
        for (int t = 0; t < m_net->PerCount && std::size_t(t) < counts->size(); ++t) {
            m_net->RunCounts[std::size_t(t)] = (*counts)[std::size_t(t)];
            setRunCount(t, (*counts)[std::size_t(t)]);
        }
    }
    for (int p = 0; p < m_net->PosCount && std::size_t(p) < tokens.size(); ++p)
        m_net->Poses[std::size_t(p)].Tokens = tokens[std::size_t(p)];
    m_puttingState = false;
}

// Nothing is recorded here: the state comes out of the history, and putState keeps its count
// writes from being logged as new firings.
bool NetPanel::goToStep(std::int64_t step)
{
    if (!m_net || m_running || !m_history.contains(step))
        return false;
    const GameHistory::State state = m_history.goTo(step);
    putState(state.tokens, &state.counts);
    m_net->TestPers();
    m_net->ShowMarks();
    flush();
    return true;
}

bool NetPanel::stepBack()
{
    return m_history.canStepBack() && goToStep(m_history.position() - 1);
}

bool NetPanel::stepForward()
{
    return m_history.canStepForward() && goToStep(m_history.position() + 1);
}

ReplayResult NetPanel::replay(const Trace& trace)
{
    if (!m_net)
        return {};
    // A firing needs no record call, since the model reports the new count to setRunCount, which
    // logs it. Jumps and resets go through putState, which suppresses that logging, so each adds
    // its own entry.
    ReplayActions actions;
    actions.fire = [this](int t) { m_net->RunPer(t); };
    actions.jump = [this](const std::vector<std::int32_t>& tokens) {
        putState(tokens, nullptr);
        m_history.recordJump(*m_net);
    };
    actions.reset = [this] {
        const std::vector<std::int32_t> zeros(m_net->RunCounts.size(), 0);
        putState(InitialMarks, &zeros);
        m_history.recordReset(*m_net);
    };
    // Only the end is tested and shown: a dead marking on the way is no news.
    const ReplayResult result = replayTrace(*m_net, trace, actions);
    m_net->TestPers();
    m_net->ShowMarks();
    flush();
    return result;
}

int NetPanel::fireRandom(SplitMix64& random)
{
    if (!m_net)
        return -1;
    const int t = randomStep(*m_net, random);
    m_net->TestPers();
    m_net->ShowMarks();
    flush();
    return t;
}

// The work is done in the callback randomRun calls with the number fired so far. Returning false
// from it ends the run, whether for Escape, a lost net or the caller's own wish.
RandomRun NetPanel::runRandom(SplitMix64& random, std::int64_t limit,
                              const std::function<bool(std::int64_t fired)>& keepGoing)
{
    if (!m_net || m_running)
        return {};
    m_running = true;
    emit runningChanged();
    const unsigned generation = m_netGeneration;
    const auto netIsGone = [&] { return generation != m_netGeneration || m_closing; };
    QElapsedTimer refresh;
    refresh.start();
    bool gone = false;
    const RandomRun run = randomRun(*m_net, random, limit, [&](std::int64_t fired) {
        if (refresh.elapsed() >= RefreshMs) {
            m_net->ShowMarks();
            flush();
            refresh.restart();
        }
        // keepGoing may process messages, and those may delete the net. That is why the display is
        // refreshed before it and the check for a lost net comes straight after it.
        const bool go = !keepGoing || keepGoing(fired);
        if (netIsGone()) {
            gone = true; // the net must not be touched again
            return false;
        }
        if (StopRequested) {
            StopRequested = false;
            return false;
        }
        return go;
    });
    m_running = false;
    emit runningChanged();
    // The signal above goes out in either case, so listeners learn that the run ended, but the
    // closing test and display need the net and are skipped without it.
    if (!gone) {
        m_net->TestPers();
        m_net->ShowMarks();
        flush();
    }
    return run;
}

void NetPanel::mNetHoldClick()
{
    // The menu item is checkable and toggles its own check mark as it is
    // chosen; the continuous run reads it once per sweep.
}

// Called by the model during its open test, so it does no widget work. Several writes to one row
// between flushes collapse into the last value.
void NetPanel::setPerOpen(int t, bool open)
{
    m_open[std::size_t(t)] = open;
    m_dirtyRow[std::size_t(t)] = 1;
    m_anyDirty = true;
}

void NetPanel::setRunCount(int t, std::int32_t count)
{
    m_counts[std::size_t(t)] = count;
    m_dirtyRow[std::size_t(t)] = 1;
    m_anyDirty = true;
    // The model reports a new count right after each firing, whatever fired it.
    if (!m_puttingState)
        m_history.recordFiring(*m_net, t);
}

// Copies the tokens, so a later flush does not depend on the model's vector. The second bound
// keeps the copy within the size createRows gave m_marks.
void NetPanel::showMarks(const std::vector<DmPos>& poses)
{
    for (std::size_t p = 0; p < poses.size() && p < m_marks.size(); ++p)
        m_marks[p] = poses[p].Tokens;
    m_marksDirty = true;
}

void NetPanel::noOpenTransitions()
{
    if (m_quiet) {
        m_noneOpen = true;
        return;
    }
    flush(); // the box is modal: let the window show the state it speaks about
    platform::MessageBox::show(m_controls.window, QStringLiteral("Открытых переходов больше нет."),
                               QStringLiteral("Выполнение сети Петри"),
                               platform::BoxIcon::Information);
}

// Visits the rows marked dirty but rewrites the whole marks row of the grid when any marking was
// reported. displayUpdated is emitted even if nothing was dirty, so views can rely on it after
// each command that flushes.
void NetPanel::flush()
{
    if (m_anyDirty) {
        m_anyDirty = false;
        for (std::size_t t = 0; t < m_dirtyRow.size(); ++t) {
            if (!m_dirtyRow[t])
                continue;
            m_dirtyRow[t] = 0;
            const bool open = m_open[t] != 0;
            PerLabels[t]->setEnabled(open);
            RunButtons[t]->setEnabled(open);
            const QString count = QString::number(m_counts[t]);
            // A row is often dirty because it opened or closed while its count stayed the same;
            // comparing first spares the label a new text and a resize.
            if (CountLabels[t]->text() != count) {
                CountLabels[t]->setText(count);
                CountLabels[t]->adjustSize();
            }
        }
    }
    if (m_marksDirty) {
        m_marksDirty = false;
        for (std::size_t p = 0; p < m_marks.size(); ++p)
            m_controls.MarksGr->setCell(int(p), 1, QString::number(m_marks[p]));
    }
    emit displayUpdated();
}

} // namespace petri
