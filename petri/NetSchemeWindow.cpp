#include "petri/NetSchemeWindow.h"

#include "layout/view/SaveCommands.h"
#include "layout/view/SceneView.h"
#include "petri/MarkingPlot.h"
#include "petri/NetPanel.h"
#include "platform/Application.h"
#include "platform/Command.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace petri {

NetSchemeWindow::NetSchemeWindow(NetPanel& panel, QWidget* parent)
    : QWidget(parent, Qt::Window), m_panel(panel)
{
    setObjectName(QStringLiteral("NetScheme"));
    setWindowTitle(QStringLiteral("Схема сети"));
    resize(640, 460);
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(createSchemeTab(), QStringLiteral("Схема сети"));
    m_tabs->addTab(createPlotTab(), QStringLiteral("График разметки"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_tabs);

    connect(&panel, &NetPanel::netChanged, this, &NetSchemeWindow::rebuild);
    connect(&panel, &NetPanel::displayUpdated, this, &NetSchemeWindow::follow);
    connect(m_view, &layout::SceneView::activated, this, &NetSchemeWindow::fireNode);
    rebuild();
}

QWidget* NetSchemeWindow::createSchemeTab()
{
    auto* page = new QWidget;
    auto* bar = new QToolBar(page);
    m_view = new layout::SceneView(page);
    m_view->setObjectName(QStringLiteral("NetSchemeView"));
    m_view->setAccessibleName(QStringLiteral("Схема сети"));
    platform::addToolCommand(bar, "NetSchemeFit", QStringLiteral("Вписать в окно"),
                             [this] { m_view->fitToWindow(); });
    platform::addToolCommand(bar, "NetSchemeZoomIn", QStringLiteral("Крупнее"),
                             [this] { m_view->zoomBy(1.25); });
    platform::addToolCommand(bar, "NetSchemeZoomOut", QStringLiteral("Мельче"),
                             [this] { m_view->zoomBy(0.8); });
    bar->addSeparator();
    platform::addToolCommand(bar, "NetSchemeSvg", QStringLiteral("Сохранить как SVG…"), [this] {
        layout::saveSceneAsSvg(this, m_view->scene(), QStringLiteral("Схема сети"));
    });
    platform::addToolCommand(bar, "NetSchemePng", QStringLiteral("Сохранить как PNG…"),
                             [this] { layout::saveSceneAsPng(this, m_view->scene()); });
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);
    column->addWidget(m_view, 1);
    return page;
}

QWidget* NetSchemeWindow::createPlotTab()
{
    auto* page = new QWidget;
    auto* bar = new QToolBar(page);
    m_plot = new MarkingPlot(m_history, page);
    platform::addToolCommand(bar, "MarkingCsv", QStringLiteral("Сохранить как CSV…"), [this] {
        layout::saveWithDialog(this, QStringLiteral("Сохранить как CSV"), QStringLiteral("csv"),
                               QStringLiteral("Таблица CSV"),
                               [this] { return QByteArray::fromStdString(m_history.csv()); });
    });
    platform::addToolCommand(bar, "MarkingPng", QStringLiteral("Сохранить как PNG…"), [this] {
        layout::saveWithDialog(this, QStringLiteral("Сохранить как PNG"), QStringLiteral("png"),
                               QStringLiteral("Рисунок PNG"),
                               [this] { return m_plot->pngBytes(); });
    });
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);
    column->addWidget(m_plot, 1);
    return page;
}

void NetSchemeWindow::rebuild()
{
    const DmManager* net = m_panel.net();
    m_scheme = net ? std::make_unique<NetScheme>(*net) : nullptr;
    m_history.start(net);
    m_view->setScene(m_scheme ? m_scheme->scene() : layout::Scene{}, true);
    m_plot->update();
}

void NetSchemeWindow::follow()
{
    const DmManager* net = m_panel.net();
    if (!net || !m_scheme)
        return;
    m_history.record(*net, m_panel.isRunning());
    if (!isVisible())
        return; // drawn when shown
    m_scheme->follow(*net);
    m_view->setScene(m_scheme->scene(), false);
    if (m_tabs->currentWidget() == m_plot->parentWidget())
        m_plot->update();
}

void NetSchemeWindow::showEvent(QShowEvent* event)
{
    // While hidden only the history followed the net.
    if (m_scheme && m_panel.net()) {
        m_scheme->follow(*m_panel.net());
        m_view->setScene(m_scheme->scene(), false);
    }
    QWidget::showEvent(event);
}

void NetSchemeWindow::fireNode(int node)
{
    if (!m_scheme || !m_panel.net())
        return;
    const int t = node - m_scheme->transitionNode(0);
    const auto& buttons = m_panel.runButtons();
    if (t < 0 || t >= int(buttons.size()))
        return;
    // The button's own click: the same command, through the dispatch point,
    // and nothing at all while the button is greyed.
    QPushButton* button = buttons[std::size_t(t)];
    if (button->isEnabled())
        button->click();
}

QAction* installNetScheme(QMenu* menu, NetPanel& panel, QWidget* mainWindow)
{
    auto* action = menu->addAction(QStringLiteral("Схема сети"));
    action->setObjectName(QStringLiteral("mNetScheme"));
    action->setToolTip(QStringLiteral("Нарисовать сеть и следить за её разметкой"));
    action->setEnabled(panel.net() != nullptr);
    QObject::connect(&panel, &NetPanel::netChanged, action,
                     [action, &panel] { action->setEnabled(panel.net() != nullptr); });
    auto window = std::make_shared<QPointer<NetSchemeWindow>>();
    QObject::connect(action, &QAction::triggered, mainWindow, [window, &panel, mainWindow] {
        platform::Application::run([&] {
            if (!*window)
                *window = new NetSchemeWindow(panel, mainWindow);
            (*window)->show();
            (*window)->raise();
            (*window)->activateWindow();
        });
    });
    return action;
}

} // namespace petri
