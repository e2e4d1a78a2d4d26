#pragma once
// Helpers for window tests that meet real modal widgets.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testing_support {

// Runs `inspect` from the event loop on the first modal widget that appears.
inline void whenModal(std::function<void(QWidget*)> inspect, int intervalMs = 10)
{
    auto* timer = new QTimer;
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            inspect(modal);
        }
    });
    timer->start();
}

// Runs `action` once from the event loop after `ms` milliseconds.
inline void later(int ms, std::function<void()> action)
{
    QTimer::singleShot(ms, qApp, std::move(action));
}

} // namespace testing_support
