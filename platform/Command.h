#pragma once
// Binds a control's signal to a command handler through the application's one
// dispatch point (Application::run): an error escaping the handler is shown in
// the standard error box and goes no further.
//
// Handlers take the sender, as the program's handlers do: void Handler(QObject*).

#include "platform/Application.h"

#include <QObject>

namespace platform {

template <class Sender, class Signal, class Receiver>
QMetaObject::Connection bindCommand(Sender* sender, Signal signal, Receiver* receiver,
                                    void (Receiver::*handler)(QObject*))
{
    return QObject::connect(sender, signal, receiver, [sender, receiver, handler] {
        Application::run([&] { (receiver->*handler)(sender); });
    });
}

} // namespace platform
