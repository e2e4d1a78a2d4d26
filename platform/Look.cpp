/*
 * Builds the form font on each call and reads the menu colour from the application's current
 * palette.
 */
#include "platform/Look.h"

#include <QApplication>
#include <QPalette>

namespace platform {

QFont formFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QColor clMenu()
{
    return QApplication::palette().color(QPalette::Window);
}

} // namespace platform
