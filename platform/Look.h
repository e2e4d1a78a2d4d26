#pragma once
// The look shared by the windows: the form font and the named window colours.

#include <QColor>
#include <QFont>

namespace platform {

// "MS Sans Serif", 11 pixels high; the application maps it to the closest sans face.
QFont formFont();

// The face colour of windows, panels and tool bars.
QColor clBtnFace();
// The window system's menu colour: the fill of grid header cells.
QColor clMenu();

// A colour integer in the 0x00BBGGRR encoding of the original program.
constexpr QRgb rgbFromColorRef(unsigned colorRef)
{
    return qRgb(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                static_cast<int>((colorRef >> 16) & 0xFF));
}

} // namespace platform
