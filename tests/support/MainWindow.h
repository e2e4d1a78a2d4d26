#pragma once
// The main window of a window test, shown, with no box or dialog answer left
// from an earlier test; and its end, with what it deleted later gone too.

#include "app/TFormP.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StringGrid.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdint>
#include <memory>
#include <vector>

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

// The tokens the main window's grid shows, place by place.
inline std::vector<std::int32_t> shownMarks(const app::TFormP& window)
{
    std::vector<std::int32_t> marks;
    for (int p = 0; p < window.marksGrid()->colCount(); ++p)
        marks.push_back(window.marksGrid()->cell(p, 1).toInt());
    return marks;
}

} // namespace testing_support
