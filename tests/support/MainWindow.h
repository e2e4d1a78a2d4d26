#pragma once
// The main window of a window test, shown, with no box or dialog answer left
// from an earlier test; and its end, with what it deleted later gone too.

#include "app/TFormP.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace testing_support {

inline std::unique_ptr<app::TFormP> openMainWindow()
{
    platform::MessageBox::clearShown();
    platform::FileDialog::clearAnswers();
    auto window = std::make_unique<app::TFormP>();
    window->show();
    return window;
}

inline void closeMainWindow(std::unique_ptr<app::TFormP>& window)
{
    platform::FileDialog::clearAnswers();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testing_support
