#pragma once
// One grid cell as it is painted: where it is, what it holds and how it stands
// (a header, the current cell, the current cell of a focused grid). The grid's
// delegate, headers and corner all paint through it.

#include <QRect>
#include <QString>

class QFont;
class QPainter;
class QPalette;

namespace platform {

struct StringGridCell
{
    enum : unsigned
    {
        Fixed = 1,    // a header cell
        Selected = 2, // the current cell
        Focused = 4,  // the current cell while the grid has the input focus
    };
    using State = unsigned;

    int col = 0;
    int row = 0;
    QRect rect; // the cell without its grid line
    State state = 0;
    QString text;

    // The one-pixel lines right of and below the cell.
    void paintLines(QPainter& painter, const QPalette& palette) const;
    // The look of a grid without owner drawing: raised headers, text inset
    // by two pixels, a frame around the focused cell.
    void paintDefault(QPainter& painter, const QPalette& palette) const;
};

} // namespace platform
