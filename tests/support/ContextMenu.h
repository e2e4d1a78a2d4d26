#pragma once
// What a right click on a widget offers: the texts of the menu it opens, as a
// user reads them (no "&", no shortcut), a separator as "-". The menu is
// closed again, whether the widget shows it and goes on (QMenu::popup) or
// waits for it (QMenu::exec).

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace testing_support {

inline QString shownText(const QAction* action)
{
    if (action->isSeparator())
        return QStringLiteral("-");
    return action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
}

inline QStringList contextMenuTexts(QWidget* widget)
{
    QStringList texts;
    bool read = false;
    auto readAndClose = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || read)
            return;
        read = true;
        for (const QAction* action : menu->actions())
            texts << shownText(action);
        menu->close();
    };
    QTimer waiting; // for a menu that holds the event until it closes
    waiting.setSingleShot(true);
    QObject::connect(&waiting, &QTimer::timeout, readAndClose);
    waiting.start(0);
    // A scroll area takes a click's menu from its viewport.
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    QWidget* target = area ? area->viewport() : widget;
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &event);
    readAndClose();
    return texts;
}

} // namespace testing_support
