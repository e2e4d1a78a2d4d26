#pragma once
// The look shared by the windows: the form font and the named window colours.

#include <QColor>
#include <QFont>
#include <QSize>

namespace platform {

// "MS Sans Serif", 11 pixels high; the application maps it to the closest sans face.
QFont formFont();

// The window system's menu colour: the fill of grid header cells.
QColor clMenu();

// The original windows' sizes were outer sizes, frame included: borders of
// 4 pixels each side and a caption, 34 pixels in all from top to bottom. Here
// the window system adds its own frame, so a window is given the size inside it.
inline constexpr int FrameWidth = 8;
inline constexpr int CaptionHeight = 34;
constexpr QSize insideFrame(QSize outer)
{
    return {outer.width() - FrameWidth, outer.height() - CaptionHeight};
}

// A colour integer in the 0x00BBGGRR encoding of the original program.
constexpr QRgb rgbFromColorRef(unsigned colorRef)
{
    return qRgb(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                static_cast<int>((colorRef >> 16) & 0xFF));
}

} // namespace platform
