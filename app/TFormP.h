#pragma once
// The main window: menu, tool bar, the transition panel area on the left, and
// on the right the marks grid over the description editor.
//
// Commands flow: a menu item or its tool button -> the one dispatch point
// (platform::Application::run) -> a handler here. File commands move text
// between files and the editor (FileCommands.cpp); net commands go to the
// transition panel (petri::NetPanel), which owns the net and its rows.

#include "platform/FileDialog.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QDialog;
class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace platform {
class FormLayout;
class Memo;
class Splitter;
class StringGrid;
} // namespace platform

namespace petri {
class NetPanel;
}

namespace app {

class TFormP : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormP(QWidget* parent = nullptr);
    ~TFormP() override;

    // Form1, shown modally by "Графы".
    void setGraphWindow(QDialog* window) { m_graphWindow = window; }

    // A description file handed over by the desktop (a .dbr opened from a file
    // manager) replaces the sample, as the Open command would load it.
    void openAtStart(const QString& fileName);

    petri::NetPanel& netPanel() { return *m_panel; }
    platform::Memo* editor() const { return Memo1; }
    platform::StringGrid* marksGrid() const { return MarksGr; }
    platform::FileDialog& openDialog() { return Open1; }
    platform::FileDialog& saveDialog() { return Save1; }
    // "Анализ": the drawings, analyses and exchange beyond the original menus.
    QMenu* analysisMenu() const { return m_analysisMenu; }
    // Puts description bytes into the editor in place of the current text
    // after the offer to save it, as Open loads a file, and tears down the
    // net. False when the user cancelled the save, leaving everything as it was.
    bool replaceDescription(const QByteArray& bytes);

    // Handlers, named after control and event; each takes the sender.
    void FormDestroy(QObject* Sender);
    void FormKeyPress(QObject* Sender, char16_t Key);
    void FormResize(QObject* Sender);
    void Splitter1Moved(QObject* Sender);
    void FileOpenClick(QObject* Sender);
    void FileNewClick(QObject* Sender);
    void FileSaveClick(QObject* Sender);
    void mNetCreateClick(QObject* Sender);
    void mNetCycleClick(QObject* Sender);
    void mNetStartClick(QObject* Sender);
    void mNetBeginingClick(QObject* Sender);
    void mNetHoldClick(QObject* Sender);
    void mNetGraphClick(QObject* Sender);
    void AboutInfoClick(QObject* Sender);
    void AboutAthorClick(QObject* Sender);

    // The original's one-line menu, part of its outer size.
    static constexpr int OriginalMenuHeight = 20;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createControls();
    void loadSample();
    void placePanelArea();

    // File commands. Each returns false when it stopped before its end
    // (a save that was cancelled, or failed).
    bool AskSave();
    bool newDescription();
    bool openDescription();
    bool saveDescription();
    void LoadDescription(const QString& FileName);

    QWidget* m_client = nullptr; // the client area below the menu
    platform::FormLayout* m_layout = nullptr;

    std::array<QIcon, 8> ImageList1;

    QMenu* File = nullptr;
    QMenu* mNet = nullptr;
    QMenu* m_analysisMenu = nullptr; // "Анализ", beyond the original menus
    QMenu* About = nullptr;
    QAction* FileOpen = nullptr;
    QAction* FileNew = nullptr;
    QAction* FileSave = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit = nullptr;
    QAction* mNetCreate = nullptr;
    QAction* mNetCycle = nullptr;
    QAction* mNetStart = nullptr;
    QAction* mNetBegining = nullptr;
    QAction* mNetHold = nullptr;
    QAction* mNetGraph = nullptr;
    QAction* AboutInfo = nullptr;
    QAction* AboutAthor = nullptr;

    QToolBar* ToolBar1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QScrollArea* m_panelArea = nullptr; // scrolls the transition rows
    QLabel* NameLab = nullptr;
    QLabel* KolZapLab = nullptr;
    platform::Splitter* Splitter1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* MarksLab = nullptr;
    platform::StringGrid* MarksGr = nullptr;
    platform::Memo* Memo1 = nullptr;

    platform::FileDialog Open1;
    platform::FileDialog Save1;

    std::unique_ptr<petri::NetPanel> m_panel;
    QDialog* m_graphWindow = nullptr;
    bool m_destroyed = false;
};

} // namespace app
