#pragma once
// Helpers for window tests that meet real modal widgets, and guards that put
// back what a test changed.
//
// Every timer belongs to a Pending the test keeps in its own scope: when the
// test function returns (also through a failed QVERIFY) the timer dies with
// it and cannot fire into the next test with captures that are gone.

#include "platform/Shell.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

namespace testing_support {

using Pending = std::unique_ptr<QObject>;

// Closes a modal widget the way its window's close button would.
inline void closeModal(QWidget* modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

// Runs `inspect` from the event loop on the first modal widget that appears.
// When a check in `inspect` failed (and returned early), the widget is closed
// so that the test goes on instead of waiting for ctest's timeout.
[[nodiscard]] inline Pending whenModal(std::function<void(QWidget*)> inspect, int intervalMs = 10)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(intervalMs);
    QTimer* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, raw, [raw, inspect = std::move(inspect)] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown)
            return;
        raw->stop();
        const QPointer<QWidget> modal(shown);
        inspect(shown);
        if (QTest::currentTestFailed() && modal && modal->isVisible())
            closeModal(modal);
    });
    timer->start();
    return timer;
}

// Runs `action` once from the event loop after `ms` milliseconds.
[[nodiscard]] inline Pending later(int ms, std::function<void()> action)
{
    auto context = std::make_unique<QObject>();
    QTimer::singleShot(ms, context.get(), std::move(action));
    return context;
}

// Runs `undo` when the scope ends, however it ends.
class ScopeGuard
{
public:
    explicit ScopeGuard(std::function<void()> undo) : m_undo(std::move(undo)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    ~ScopeGuard()
    {
        if (m_undo)
            m_undo();
    }

private:
    std::function<void()> m_undo;
};

// Makes `folder` current until the scope ends.
class CurrentFolder
{
public:
    explicit CurrentFolder(const QString& folder) : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    ~CurrentFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

// Replaces the desktop's opener until the scope ends.
class ShellOpener
{
public:
    explicit ShellOpener(platform::Shell::Opener opener)
    {
        platform::Shell::setOpener(std::move(opener));
    }
    ShellOpener(const ShellOpener&) = delete;
    ShellOpener& operator=(const ShellOpener&) = delete;
    ~ShellOpener() { platform::Shell::setOpener({}); }
};

} // namespace testing_support
