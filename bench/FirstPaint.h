#pragma once
// The probe the start-up benchmark puts into the programs it measures: at the
// first paint of the watched window it prints "painted <ns>" (CLOCK_MONOTONIC,
// the clock the driver read when it started the process), and a "quit" line on
// standard input ends the program, so that the driver can read its peak
// memory while it still runs.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace bench {

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QObject* watched) : m_stdin(STDIN_FILENO, QSocketNotifier::Read)
    {
        watched->installEventFilter(this);
        connect(&m_stdin, &QSocketNotifier::activated, this, [this] {
            char line[64];
            if (::read(STDIN_FILENO, line, sizeof line) <= 0 || line[0] == 'q') {
                m_stdin.setEnabled(false);
                QCoreApplication::quit();
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("painted %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QSocketNotifier m_stdin;
    bool m_painted = false;
};

} // namespace bench
