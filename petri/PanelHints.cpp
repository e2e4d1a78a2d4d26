/*
 * Brings the reasons a transition is closed to the panel's run buttons by two paths. An event
 * filter composes the tip when it is asked for, while a signal handler writes the same reasons
 * into the accessible descriptions. That handler also installs the filter, so a button's tip gains
 * its reasons only after a pass made with no run going on.
 */
#include "petri/PanelHints.h"

#include "petri/NetPanel.h"
#include "petri/core/WhyClosed.h"

#include <QHelpEvent>
#include <QPushButton>
#include <QToolTip>

namespace petri {

namespace {

QString reasonsOf(const DmManager& net, int t)
{
    return QString::fromStdString(explainTransition(net, t));
}

// The tip asked of a button: its own text, the reasons under it.
class TipFilter : public QObject
{
public:
    explicit TipFilter(NetPanel& panel) : QObject(&panel), m_panel(panel) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        const DmManager* net = m_panel.net();
        const int t = button ? button->property("tag").toInt() : -1;
        // A button's tag is its transition's index, and a watched object that is no button gets
        // -1. Returning false leaves the event to its usual handling.
        if (!net || t < 0 || t >= net->PerCount)
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), runButtonTip(button->toolTip(), reasonsOf(*net, t)),
                           button);
        // Consumed here, or the button would go on to show its plain tip instead.
        return true;
    }

private:
    NetPanel& m_panel;
};

void showHints(const NetPanel& panel, TipFilter* tips)
{
    const DmManager* net = panel.net();
    if (!net || panel.isRunning())
        return;
    const auto& buttons = panel.runButtons();
    for (int t = 0; t < net->PerCount && std::size_t(t) < buttons.size(); ++t) {
        QPushButton* button = buttons[std::size_t(t)];
        button->installEventFilter(tips); // once: a second install only moves it first
        const QString reasons = reasonsOf(*net, t);
        if (button->accessibleDescription() != reasons)
            button->setAccessibleDescription(reasons);
    }
}

} // namespace

QString runButtonTip(const QString& toolTip, const QString& reasons)
{
    return toolTip + QLatin1Char('\n') + reasons;
}

void installWhyClosedHints(NetPanel& panel)
{
    auto* tips = new TipFilter(panel);
    const auto follow = [&panel, tips] { showHints(panel, tips); };
    QObject::connect(&panel, &NetPanel::displayUpdated, tips, follow);
    // The end of a run needs this second signal, because showHints does nothing while one is on.
    QObject::connect(&panel, &NetPanel::runningChanged, tips, follow);
}

} // namespace petri
