#pragma once
// The base of a window test class: the window under test, and its commands
// found by object name as a user's menu reaches them.

#include <QAction>
#include <QObject>
#include <QString>

#include <memory>

namespace testing_support {

// The action named `name` among the window's children; null when there is
// none, with a warning that names it (the test then fails on the null).
inline QAction* findAction(const QObject* window, const char* name)
{
    auto* found = window->findChild<QAction*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no action named %s", name);
    return found;
}

template <class Window> class WindowTest : public QObject
{
protected:
    std::unique_ptr<Window> window;

    QAction* action(const char* name) const { return findAction(window.get(), name); }
};

} // namespace testing_support
