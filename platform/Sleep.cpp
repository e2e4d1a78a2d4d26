#include "platform/Sleep.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace platform {

bool waitLettingMessagesThrough(int milliseconds, const std::function<bool()>& stop)
{
    QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    // Wakes the wait at its deadline when no message comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(milliseconds);
    while (!deadline.hasExpired()) {
        if (stop())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return stop();
}

} // namespace platform
