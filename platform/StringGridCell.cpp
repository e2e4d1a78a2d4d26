/*
 * Paints one grid cell from the rectangle, state and text its caller has filled in. paintLines()
 * draws just outside rect and paintDefault() within it. The latter goes from background to text to
 * focus frame, since later steps paint over earlier ones.
 */
#include "platform/StringGridCell.h"

#include <QPainter>
#include <QPalette>

namespace platform {

namespace {
constexpr int TextInset = 2;
}

void StringGridCell::paintLines(QPainter& painter, const QPalette& palette) const
{
    const QColor line = palette.color((state & Fixed) ? QPalette::Dark : QPalette::Mid);
    // QRect::right() is the last pixel inside: a cell at 0, 64 wide, has its line at 64. The extra
    // pixel of height fills the corner where both lines meet.
    painter.fillRect(QRect(rect.right() + 1, rect.top(), 1, rect.height() + 1), line);
    painter.fillRect(QRect(rect.left(), rect.bottom() + 1, rect.width(), 1), line);
}

void StringGridCell::paintDefault(QPainter& painter, const QPalette& palette) const
{
    const bool fixed = state & Fixed;
    if (fixed) {
        painter.fillRect(rect, palette.color(QPalette::Window));
        // Raised edge: light at the top and left, shadow at the bottom and right.
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1),
                         palette.color(QPalette::Light));
        painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()),
                         palette.color(QPalette::Light));
        // Drawn after the light edges, so the shadow takes the shared corner pixels.
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1),
                         palette.color(QPalette::Dark));
        painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()),
                         palette.color(QPalette::Dark));
    } else {
        painter.fillRect(rect, palette.color(QPalette::Base));
    }
    if (!text.isEmpty()) {
        painter.setPen(palette.color(fixed ? QPalette::ButtonText : QPalette::Text));
        painter.drawText(rect.adjusted(TextInset, TextInset, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    if (state & Focused) {
        painter.setPen(palette.color(QPalette::Text));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline covers one pixel more than the rectangle's size, hence the
        // shrinking.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

} // namespace platform
