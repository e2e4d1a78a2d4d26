#pragma once
// Binds a control's signal to a command handler through the application's one
// dispatch point (Application::run): an error escaping the handler is shown in
// the standard error box and goes no further.
//
// Handlers take the sender, as the program's handlers do: void Handler(QObject*).

#include "platform/Application.h"

#include <QAction>
#include <QList>
#include <QObject>
#include <QToolBar>

#include <functional>
#include <utility>

namespace platform {

template <class Sender, class Signal, class Receiver>
QMetaObject::Connection bindCommand(Sender* sender, Signal signal, Receiver* receiver,
                                    void (Receiver::*handler)(QObject*))
{
    return QObject::connect(sender, signal, receiver, [sender, receiver, handler] {
        Application::run([&] { (receiver->*handler)(sender); });
    });
}

// A tool bar button whose command runs through the dispatch point.
inline QAction* addToolCommand(QToolBar* bar, const char* name, const QString& caption,
                               std::function<void()> command)
{
    QAction* action = bar->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    QObject::connect(action, &QAction::triggered, bar,
                     [command = std::move(command)] { Application::run(command); });
    return action;
}

// Tool bars keep their buttons out of the Tab chain; these join it, so that
// the keyboard reaches their commands. Separators stay out: a Tab stop there
// would say nothing.
inline void letTabReach(QToolBar* bar, const QList<QAction*>& actions)
{
    for (QAction* action : actions)
        if (QWidget* button = action->isSeparator() ? nullptr : bar->widgetForAction(action))
            button->setFocusPolicy(Qt::TabFocus);
}

inline void letTabReach(QToolBar* bar)
{
    letTabReach(bar, bar->actions());
}

} // namespace platform
