#pragma once
// The tab "История" of "Схема сети": the token game's history as a table
// (HistoryModel), with "Шаг назад" and "Шаг вперёд" (Alt+Left and Alt+Right
// anywhere in the window), "Сохранить историю…" (text or CSV) and
// "Воспроизвести…" (a saved history or a list of transition numbers, fired
// from the net as it is). Choosing a row puts the net at that step. Every
// command goes to the panel, which refuses to step while a run goes on; the
// commands are greyed then too. Data flow: the panel changes the net and its
// history, tells displayUpdated, and the tab follows the history's rows.

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <cstdint>

class QAction;
class QLabel;
class QTableView;

namespace petri {

class HistoryModel;
class NetPanel;

class HistoryTab : public QWidget
{
    Q_OBJECT

public:
    // window: owns the boxes and dialogs, and takes the two shortcuts.
    HistoryTab(NetPanel& panel, QWidget* window, QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    HistoryModel* model() const { return m_model; }
    QAction* stepBackAction() const { return m_back; }
    QAction* stepForwardAction() const { return m_forward; }
    // "В истории 58 строк (хранится не меньше 1 000 000 последних шагов); сеть — на шаге 57."
    QString keptText() const;

    // How often the table follows a run at full speed: its rows go by faster
    // than anyone reads them, and a million of them cost a repaint.
    static constexpr int RunRefreshMs = 250;

    // The files the two commands take, as big as they may be.
    static constexpr std::int64_t MaxTraceBytes = 128 << 20;

signals:
    // A line for the window's status line ("Воспроизведено шагов: 5").
    void said(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void netChanged();
    void follow();
    void followCommands();
    void showPosition();
    void choose(int row);
    void saveHistory();
    void replayFile();

    NetPanel& m_panel;
    QWidget* m_window;
    HistoryModel* m_model;
    QTableView* m_table = nullptr;
    QLabel* m_kept = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QAction* m_save = nullptr;
    QAction* m_replay = nullptr;
    bool m_showingPosition = false; // the view's current row set by us, not chosen
    QElapsedTimer m_sinceRefresh;
};

} // namespace petri
