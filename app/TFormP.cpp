/*
 * Builds the main window in code and passes its commands on to the net panel, which does the work
 * on nets, while file commands go to the description methods. The constructor creates actions,
 * menus, tool bar and controls in that order, as each step uses objects made before it, then loads
 * the sample and lets the extensions add their items. Two event filters serve the running window:
 * one on the application catches Escape to stop a run, one on the bevel keeps the scrolling rows
 * fitted. Closing ends a run, and destruction also deletes the net.
 */
#include "app/TFormP.h"

#include "app/Extensions.h"

#include "app/Descriptions.h"
#include "petri/NetPanel.h"
#include "platform/Command.h"
#include "platform/FormLayout.h"
#include "platform/Look.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Splitter.h"
#include "platform/StringGrid.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>

namespace app {

namespace {

// Counts the area below the menu bar, whose height the constructor adds. The first geometry of the
// controls is laid out for it: Panel1 starts at 280 and is 169 wide, which makes 449, and starts
// at 25 and is 300 high, which makes 325.
constexpr QSize ClientSize(449, 325);
// Includes the window frame, unlike ClientSize, so it is converted with insideFrame before use.
constexpr QSize MinimumOuterSize(400, 300);

platform::FileDialogSettings openSettings()
{
    return {QStringLiteral("Файл описания сети Петри"),
            {{QStringLiteral("Файлы описания сети Петри"), QStringLiteral("*.dbr")},
             {QStringLiteral("Текстовые файлы(*.txt)"), QStringLiteral("*.txt")},
             {QStringLiteral("Все файлы"), QStringLiteral("*.*")}},
            QStringLiteral("*.dbr"),
            QString(),
            QStringLiteral("%PATH%"),
            QStringLiteral("Open1")};
}

platform::FileDialogSettings saveSettings()
{
    return {QStringLiteral("Сохранение описания сети Петри"),
            {{QStringLiteral("Файл для программы(*.dbr)"), QStringLiteral("*.dbr")},
             {QStringLiteral("Текстовый файл(*.txt)"), QStringLiteral("*.txt")}},
            QStringLiteral("*.dbr"),
            QStringLiteral("Dobran1"),
            QStringLiteral("%PATH%"),
            QStringLiteral("Save1")};
}

// An action without a hint is left to Qt, which then shows the caption as its tooltip. The parent
// owns the action.
QAction* makeAction(QObject* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* action = new QAction(caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        action->setToolTip(hint);
    return action;
}

} // namespace

TFormP::TFormP(QWidget* parent)
    : QMainWindow(parent), Open1(platform::FileDialog::Kind::Open, openSettings()),
      Save1(platform::FileDialog::Kind::Save, saveSettings())
{
    setObjectName(QStringLiteral("FormP"));
    setWindowTitle(QStringLiteral("Создание сетей Петри"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/korvala.svg")));
    setFont(platform::formFont());

    // The order here fixes the indexes used in createActions: 0 is open, 1 save, 2 create, 3
    // sweep, 4 run, 5 reset, 6 info and 7 graphs. A picture put in the middle would shift the
    // icons of the actions after it, and the list must be at least as long as ImageList1.
    const char* pictures[] = {"open", "save", "create", "sweep", "run", "reset", "info", "graphs"};
    for (std::size_t i = 0; i < ImageList1.size(); ++i)
        ImageList1[i] = QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(pictures[i])));

    // Actions come first because the menus, the tool bar and the panel's controls all take these
    // pointers.
    createActions();
    createMenus();

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    m_client->resize(ClientSize);
    setCentralWidget(m_client);
    createToolBar();
    createControls();

    // The size hint is used because the window has not been laid out yet and the bar has no final
    // height.
    const int menuHeight = menuBar()->sizeHint().height();
    resize(ClientSize.width(), ClientSize.height() + menuHeight);
    const QSize minimum = platform::insideFrame(MinimumOuterSize);
    // Swaps the menu height counted in the minimum for the real one. If the inner minimum were 270
    // high, the original menu 20 and the real one 25, the result would be 275, leaving the client
    // area its 250.
    setMinimumSize(minimum.width(), minimum.height() - OriginalMenuHeight + menuHeight);
    move(226, 112);

    loadSample();
    // Has to follow createMenus and createControls, which make the analysis menu and the net panel
    // that the extensions attach to.
    installExtensions(*this);
    qApp->installEventFilter(this); // key preview: Escape is seen whatever has the focus
}

TFormP::~TFormP()
{
    // The filter goes first so that events sent during the teardown no longer reach this
    // half-destroyed window. The net is then deleted while the controls the panel was given still
    // exist, since Qt deletes child widgets later, in the base destructor.
    qApp->removeEventFilter(this);
    FormDestroy(this);
}

void TFormP::createActions()
{
    FileOpen =
        makeAction(this, "FileOpen", QStringLiteral("Открыть"), QStringLiteral("Открыть файл "));
    FileOpen->setIcon(ImageList1[0]);
    FileNew = makeAction(this, "FileNew", QStringLiteral("Создать"), QString());
    FileNew->setIcon(ImageList1[2]);
    FileSave = makeAction(this, "FileSave", QStringLiteral("Сохранить"),
                          QStringLiteral("Сохранить файл из формы"));
    FileSave->setIcon(ImageList1[1]);
    // A separator that is an action of its own can be listed with the others when the File menu is
    // filled.
    N1 = new QAction(this);
    N1->setObjectName(QStringLiteral("N1"));
    N1->setSeparator(true);
    Exit = makeAction(this, "Exit", QStringLiteral("Выход"), QStringLiteral("Выход из программы"));

    mNetCreate = makeAction(this, "mNetCreate", QStringLiteral("Создать из описания"),
                            QStringLiteral("Создать сеть с установками из текущего описания"));
    mNetCreate->setIcon(ImageList1[2]);
    mNetCycle = makeAction(this, "mNetCycle", QStringLiteral("Запуск по циклам"),
                           QStringLiteral("Однократный старт всех переходов  F8"));
    mNetCycle->setIcon(ImageList1[3]);
    mNetCycle->setShortcut(Qt::Key_F8);
    mNetStart = makeAction(this, "mNetStart", QStringLiteral("Запуск "),
                           QStringLiteral("Старт сети F9 (ESC пауза)"));
    mNetStart->setIcon(ImageList1[4]);
    mNetStart->setShortcut(Qt::Key_F9);
    mNetBegining = makeAction(this, "mNetBegining", QStringLiteral("Начальное состояние"),
                              QStringLiteral("Вернутся к исходному состоянию"));
    mNetBegining->setIcon(ImageList1[5]);
    mNetHold = makeAction(this, "mNetHold", QStringLiteral("Задержка"),
                          QStringLiteral("Паузы при запуске цикла"));
    mNetHold->setCheckable(true);
    // Pauses are on from the start. Setting the check mark from code emits toggled but not
    // triggered, so mNetHoldClick is not called by it.
    mNetHold->setChecked(true);
    mNetGraph = makeAction(this, "mNetGraph", QStringLiteral("Графы"),
                           QStringLiteral("Форма для составления графов"));
    mNetGraph->setIcon(ImageList1[7]);

    AboutInfo = makeAction(this, "AboutInfo", QStringLiteral("Инфо"), QString());
    AboutInfo->setIcon(ImageList1[6]);
    AboutAthor = makeAction(this, "AboutAthor", QStringLiteral("Автор"), QString());

    // There is no net to run or reset yet; the panel receives these same actions in
    // createControls.
    for (QAction* net : {mNetCycle, mNetStart, mNetBegining})
        net->setEnabled(false);

    using platform::bindCommand;
    bindCommand(FileOpen, &QAction::triggered, this, &TFormP::FileOpenClick);
    bindCommand(FileNew, &QAction::triggered, this, &TFormP::FileNewClick);
    bindCommand(FileSave, &QAction::triggered, this, &TFormP::FileSaveClick);
    // Leaves through close and so through closeEvent, which ends a run first, just as the window's
    // own close button does.
    connect(Exit, &QAction::triggered, this, &QWidget::close);
    bindCommand(mNetCreate, &QAction::triggered, this, &TFormP::mNetCreateClick);
    bindCommand(mNetCycle, &QAction::triggered, this, &TFormP::mNetCycleClick);
    bindCommand(mNetStart, &QAction::triggered, this, &TFormP::mNetStartClick);
    bindCommand(mNetBegining, &QAction::triggered, this, &TFormP::mNetBeginingClick);
    bindCommand(mNetHold, &QAction::triggered, this, &TFormP::mNetHoldClick);
    bindCommand(mNetGraph, &QAction::triggered, this, &TFormP::mNetGraphClick);
    bindCommand(AboutInfo, &QAction::triggered, this, &TFormP::AboutInfoClick);
    bindCommand(AboutAthor, &QAction::triggered, this, &TFormP::AboutAthorClick);
}

void TFormP::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Menus speak in the desktop's menu font, as the system drew them, not in
    // the window's own font; the bar and its pull-downs then match.
    bar->setFont(QApplication::font("QMenuBar"));
    auto addMenu = [bar](const char* name, const QString& caption) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        // Qt menus do not show the tooltips of their actions unless told to, and the hints given
        // to makeAction would stay unseen there.
        menu->setToolTipsVisible(true);
        return menu;
    };
    File = addMenu("File", QStringLiteral("Файл"));
    File->addActions({FileOpen, FileNew, FileSave, N1, Exit});
    mNet = addMenu("mNet", QStringLiteral("Сеть"));
    mNet->addActions({mNetCreate, mNetCycle, mNetStart, mNetBegining, mNetHold, mNetGraph});
    // Left empty here; installExtensions fills it at the end of the constructor.
    m_analysisMenu = addMenu("mAnalysis", QStringLiteral("Анализ"));
    About = addMenu("About", QStringLiteral("О программе"));
    About->addActions({AboutInfo, AboutAthor});
}

void TFormP::createToolBar()
{
    // A child of the client area and not one of the main window's docked bars, so that FormLayout
    // can place it along with the other controls.
    ToolBar1 = new QToolBar(m_client);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(0, 0, ClientSize.width(), 25);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->layout()->setContentsMargins(0, 1, 0, 1);
    ToolBar1->layout()->setSpacing(0);
    ToolBar1->setStyleSheet(QStringLiteral(
        "QToolBar { border: none; border-top: 1px solid palette(light);"
        " border-bottom: 1px solid palette(mid); background: palette(window); spacing: 0px; }"
        "QToolButton { border: 1px solid transparent; padding: 0px; margin: 0px; }"
        "QToolButton:hover { border: 1px solid palette(mid); }"
        "QToolButton:pressed { border: 1px solid palette(dark); background: palette(midlight); }"));

    struct Item
    {
        const char* name;
        QAction* action; // null: a separator
    };
    // The array order is the order on screen; the names are labels and do not follow it.
    const Item items[] = {
        {"ToolButton1", FileOpen},     {"ToolButton2", FileSave},  {"ToolButton4", nullptr},
        {"ToolButton5", mNetCreate},   {"ToolButton6", mNetCycle}, {"ToolButton7", mNetStart},
        {"ToolButton8", mNetBegining}, {"ToolButton3", mNetGraph}, {"ToolButton9", nullptr},
        {"ToolButton10", AboutInfo},
    };
    for (const Item& item : items) {
        // addSeparator creates the separator and places it in one step, while an existing action
        // still has to be added by the next statement.
        QAction* placed = item.action ? item.action : ToolBar1->addSeparator();
        if (item.action)
            ToolBar1->addAction(item.action);
        // The bar makes a widget only for an action it already holds, so asking before the action
        // is added would return null.
        QWidget* widget = ToolBar1->widgetForAction(placed);
        widget->setObjectName(QString::fromLatin1(item.name));
        if (item.action)
            widget->setFixedSize(23, 22);
        else
            widget->setFixedWidth(8);
    }
    // The info button shows no tooltip of its own, unlike its menu item's caption.
    ToolBar1->findChild<QToolButton*>(QStringLiteral("ToolButton10"))->setToolTip(QString());
}

// Creates the controls from the outside in and the net panel last, because the panel's settings
// hold pointers to the grid, the editor, the rows widget and the actions.
void TFormP::createControls()
{
    m_layout = new platform::FormLayout(m_client);

    Bevel1 = new QFrame(m_client);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Raised);
    Bevel1->setGeometry(0, 25, 273, 299);
    m_layout->anchor(Bevel1, platform::AnchorLeft | platform::AnchorTop | platform::AnchorRight |
                                 platform::AnchorBottom);

    // The rows of a net live in a scrolling area inside the bevel, below the
    // column headings; unscrolled they sit at their given window pixels.
    m_panelArea = new QScrollArea(Bevel1);
    m_panelArea->setObjectName(QStringLiteral("PanelArea"));
    m_panelArea->setFrameShape(QFrame::NoFrame);
    // The rows take the focus, not the area that scrolls them.
    m_panelArea->setFocusPolicy(Qt::NoFocus);
    m_panelArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panelArea->setWidgetResizable(true);
    m_panelArea->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("PanelRows"));
    rows->setAutoFillBackground(false);
    // The rows widget is made without a parent; from here the scroll area owns it.
    m_panelArea->setWidget(rows);
    // Placed once by hand for the first layout; later changes of the bevel's size arrive through
    // the filter installed next.
    placePanelArea();
    Bevel1->installEventFilter(this);

    NameLab = new QLabel(QStringLiteral("Переходы"), m_client);
    NameLab->setObjectName(QStringLiteral("NameLab"));
    NameLab->move(24, 33);
    NameLab->adjustSize();
    KolZapLab = new QLabel(QStringLiteral("Количество запусков"), m_client);
    KolZapLab->setObjectName(QStringLiteral("KolZapLab"));
    KolZapLab->move(90, 33);
    KolZapLab->adjustSize();

    m_layout->align(ToolBar1, platform::Align::Top);

    Panel1 = new QFrame(m_client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(280, 25, 169, 300);
    m_layout->align(Panel1, platform::Align::Right);

    Splitter1 = new platform::Splitter(m_client, m_layout, Panel1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Fills the gap to Panel1: 271 plus 9 is 280, the panel's left edge.
    Splitter1->setGeometry(271, 25, 9, 300);
    Splitter1->setMinSize(160);
    m_layout->align(Splitter1, platform::Align::Right);

    // Panel1 has a layout of its own that stacks label, grid and editor. The label takes 13 pixels
    // and the grid 69, so of the first 300 about 218 remain for the editor, which takes whatever
    // is left.
    auto* panelLayout = new platform::FormLayout(Panel1);
    MarksLab = new QLabel(QStringLiteral("Количество фишек"), Panel1);
    MarksLab->setObjectName(QStringLiteral("MarksLab"));
    MarksLab->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    MarksLab->resize(Panel1->width(), 13);
    panelLayout->align(MarksLab, platform::Align::Top);

    // One fixed row of headings above one row of marks. Five columns of 30 make 150 pixels, which
    // fit the panel's first width of 169. The cells are not edited by hand.
    platform::StringGrid::Settings marks;
    marks.colCount = 5;
    marks.rowCount = 2;
    marks.fixedCols = 0;
    marks.fixedRows = 1;
    marks.colWidth = 30;
    marks.rowHeight = 20;
    marks.editing = false;
    marks.verticalScrollBar = Qt::ScrollBarAlwaysOff;
    MarksGr = new platform::StringGrid(marks, Panel1);
    MarksGr->setObjectName(QStringLiteral("MarksGr"));
    MarksGr->setAccessibleName(MarksLab->text());
    MarksLab->setBuddy(MarksGr);
    MarksGr->resize(Panel1->width(), 69);
    panelLayout->align(MarksGr, platform::Align::Top);

    Memo1 = new platform::Memo(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Описание сети"));
    panelLayout->align(Memo1, platform::Align::Client);

    // Nested lambdas: the outer one receives the signal, the inner one is the work handed to
    // Application::run, the same way the PNML actions are run.
    connect(m_layout, &platform::FormLayout::resized, this,
            [this] { platform::Application::run([this] { FormResize(this); }); });
    connect(Splitter1, &platform::Splitter::moved, this,
            [this] { platform::Application::run([this] { Splitter1Moved(Splitter1); }); });

    // Building the window: the marks grid's headings, no net yet.
    for (int c = 0; c < 5; ++c)
        MarksGr->setCell(c, 0, QStringLiteral("P%1").arg(c + 1));

    petri::NetPanel::Controls controls;
    controls.window = this;
    controls.rowParent = rows;
    // The top left corner of the rows in client area pixels: Bevel1 stands at (0, 25) and the
    // scroll area at (2, 23) inside it, which gives (2, 48). It must change together with the
    // bevel's geometry and placePanelArea, or the rows shift.
    controls.rowOrigin = QPoint(2, 25 + 23);
    controls.MarksGr = MarksGr;
    controls.Memo1 = Memo1;
    controls.mNetCycle = mNetCycle;
    controls.mNetStart = mNetStart;
    controls.mNetBegining = mNetBegining;
    controls.mNetHold = mNetHold;
    // Capturing this is enough because the panel is owned by this window and does not outlive it.
    controls.openCommand = [this] { FileOpenClick(this); };
    // From here netPanel and the description commands can be used; before this line m_panel is
    // null.
    m_panel = std::make_unique<petri::NetPanel>(controls);

    setTabOrder(MarksGr, Memo1);
}

// Writes straight to the editor without the question about saving and without deleting a net, as
// neither a text nor a net exists at this point. The cursor goes to the start so that the first
// lines are shown.
void TFormP::loadSample()
{
    Memo1->setLines(sampleDescription());
    Memo1->moveCursor(QTextCursor::Start);
}

// Sees the events of the whole application, so it must stay cheap and pass on what it does not
// know. A resize of the bevel can come twice, through the application's filter and the bevel's
// own, and placing the area again gives the same rectangle.
bool TFormP::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Escape pressed in a dialog, a report or the graph window belongs to that window and does
        // not stop the run. Receivers that are not widgets fail the cast and are skipped.
        if (widget && widget->window() == this) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The key is noticed but not consumed: the base filter still decides, so the focused
            // control receives Escape as well.
            if (key->key() == Qt::Key_Escape)
                FormKeyPress(this, u'\x1b');
        }
    } else if (watched == Bevel1 && event->type() == QEvent::Resize) {
        placePanelArea();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormP::placePanelArea()
{
    // Leaves 2 pixels for the frame at the left, right and bottom, and 23 at the top for the frame
    // and the headings. The first bevel of 273 by 299 gives an area of 269 by 274. The lower bound
    // of zero covers a bevel smaller than its margins.
    m_panelArea->setGeometry(2, 23, qMax(0, Bevel1->width() - 4), qMax(0, Bevel1->height() - 25));
}

// The run is ended before the base class handles the event; the net itself stays until
// FormDestroy.
void TFormP::closeEvent(QCloseEvent* event)
{
    m_panel->endRun();
    QMainWindow::closeEvent(event);
}

void TFormP::FormDestroy(QObject*)
{
    // The flag makes a second call do nothing, so the panel is wound down once however often this
    // is reached.
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_panel->endRun();
    m_panel->DeleteNet();
}

// Only asks the panel to stop; other characters are ignored.
void TFormP::FormKeyPress(QObject*, char16_t Key)
{
    if (Key == u'\x1b')
        m_panel->requestStop();
}

void TFormP::FormResize(QObject*)
{
    // Nothing left to do: Panel1 and Splitter1 are aligned to the right edge
    // and the anchored bevel has grown with the window, so the bevel still runs
    // from the left edge to the splitter.
}

// Fits both neighbours to the splitter: dragged to x = 200, it makes the bevel 200 wide and puts
// Panel1 at 200 + 9 = 209. Resizing the bevel also refits the rows, through eventFilter.
void TFormP::Splitter1Moved(QObject*)
{
    Bevel1->resize(Splitter1->x(), Bevel1->height());
    Panel1->move(Splitter1->x() + Splitter1->width(), Panel1->y());
}

// The sender is not used, so the goTo function of a file analysis can call this with null to build
// the net from the text it has just put into the editor.
void TFormP::mNetCreateClick(QObject*)
{
    m_panel->CreateNet();
}
void TFormP::mNetCycleClick(QObject*)
{
    m_panel->mNetCycleClick();
}
void TFormP::mNetStartClick(QObject*)
{
    m_panel->mNetStartClick();
}
void TFormP::mNetBeginingClick(QObject*)
{
    m_panel->mNetBeginingClick();
}
void TFormP::mNetHoldClick(QObject*)
{
    m_panel->mNetHoldClick();
}

void TFormP::mNetGraphClick(QObject*)
{
    // The pointer is given after construction by setGraphWindow; until then the command does
    // nothing. exec returns only when the graph window is closed.
    if (m_graphWindow)
        m_graphWindow->exec();
}

void TFormP::AboutInfoClick(QObject*)
{
    // The box appears only when the document could not be opened.
    if (!platform::Shell::openDocument(this, QStringLiteral("Dobran.htm")))
        platform::MessageBox::show(this, QStringLiteral("Не могу открыть файл \"Dobran.htm\""),
                                   QStringLiteral("Ошибка"), platform::BoxIcon::Information);
}

void TFormP::AboutAthorClick(QObject*)
{
    platform::MessageBox::show(
        this,
        QStringLiteral("Korvala — программа для построения и испытания сетей Петри.\n"
                       "Она также вычисляет медианы взвешенного графа и его минимальное остовное "
                       "дерево методом Краскала.\n\n"
                       "Разработчики: команда Korvala.\n"
                       "Написана на C++ с библиотекой Qt 6."),
        QStringLiteral("Информация о программе"), platform::BoxIcon::Information);
}

} // namespace app
