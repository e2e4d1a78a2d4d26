#pragma once
// The token game's part of "Схема сети": the status line under the drawing,
// random play on a tool bar row under the drawing's own, and the marks that explain the game
// on the drawing (WhyClosedMarks). Data flow: the window lays the net out
// and follows the panel; before it shows the drawing it has marked() put in
// the reasons, the conflicts and the warning arcs of the transition looked at
// (under the mouse, the keyboard's while the drawing has the focus, or the one
// selected), and after it followed() writes the status line. When the
// transition looked at changes, redrawWanted() asks the window to do both.

#include "layout/Scene.h"
#include "petri/core/RandomPlay.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class QAction;
class QLabel;
class QProgressBar;
class QToolBar;
class QWidget;

namespace layout {
class SceneView;
class SceneViewPage;
} // namespace layout

namespace petri {

class DmManager;
class NetPanel;
class NetScheme;

class SchemeGame : public QObject
{
    Q_OBJECT

public:
    SchemeGame(NetPanel& panel, layout::SceneViewPage& page, QWidget* window);

    // The status line and the random run's progress, for under the drawing.
    QWidget* statusRow() const { return m_row; }
    QLabel* statusLine() const { return m_status; }
    QProgressBar* progress() const { return m_progress; }
    // "Случайный шаг" and "Случайный запуск…", for a row under the drawing's tool bar.
    QToolBar* toolBar() const { return m_bar; }
    QAction* randomStepAction() const { return m_randomStep; }
    QAction* randomRunAction() const { return m_randomRun; }

    // The scheme's scene with the game's marks.
    layout::Scene marked(const NetScheme& scheme, const DmManager& net) const;
    // The transition looked at, or -1.
    int watched(const NetScheme& scheme, const DmManager& net) const;
    void followed(const NetScheme* scheme);
    // A command's line for the status line, until the net moves on.
    void say(const QString& text);

    // How many transitions the status line names after a dead end.
    static constexpr std::size_t StatusTransitions = 6;

signals:
    void redrawWanted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Moment
    {
        std::uint64_t revision = 0;
        std::int64_t last = -1, position = -1;
        bool operator==(const Moment&) const = default;
    };
    Moment now() const;
    void followCommands();
    void randomStep();
    void randomRun();
    void lookAt();

    NetPanel& m_panel;
    layout::SceneView* m_view;
    QWidget* m_window;
    QWidget* m_row;
    QLabel* m_status;
    QProgressBar* m_progress;
    QToolBar* m_bar = nullptr;
    QAction* m_randomStep = nullptr;
    QAction* m_randomRun = nullptr;

    SplitMix64 m_random;
    std::optional<std::uint64_t> m_lastSeed;
    std::int64_t m_lastCount = 1000;
    QString m_note;
    Moment m_noteAt;
    int m_hovered = -1;  // nodes
    int m_selected = -1; // a lone selected node (an editor's selection)
};

} // namespace petri
