/*
 * Gives top-level widgets marked by announceAsWindow the accessible role of a window, through a
 * factory that recognises them by a dynamic property.
 */
#include "platform/WindowRole.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace platform {

namespace {

constexpr char Announced[] = "korvalaAnnouncedAsWindow";

QAccessibleInterface* windowFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType() || !object->property(Announced).toBool())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Null leaves the object to Qt's other factories, which also covers a marked widget that is
    // now embedded in another.
    return widget->isWindow() ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

} // namespace

void announceAsWindow(QWidget* window)
{
    // The static initialiser runs once, so further windows do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        return true;
    }();
    (void)installed;
    window->setProperty(Announced, true);
}

} // namespace platform
