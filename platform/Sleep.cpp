#include "platform/Sleep.h"

#include <QThread>

namespace platform {

void sleepMs(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

} // namespace platform
