/*
 * Draws the sections of a header view by handing each one to the grid's paintCell. A paint event
 * is narrowed to the visual sections that its dirty rectangle touches, and each section is turned
 * into a grid column or row by adding the number of fixed ones.
 */
#include "platform/StringGridHeader.h"

#include "platform/StringGrid.h"

#include <QPaintEvent>
#include <QPainter>

namespace platform {

StringGridHeader::StringGridHeader(Qt::Orientation orientation, StringGrid* grid)
    : QHeaderView(orientation, grid), m_grid(grid)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum would otherwise keep sections from becoming very narrow.
    setMinimumSectionSize(1);
}

void StringGridHeader::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // Beyond the last section lies the grid's own background.
    painter.fillRect(event->rect(), m_grid->palette().color(QPalette::Base));
    if (count() == 0)
        return;
    const bool horizontal = orientation() == Qt::Horizontal;
    const QRect dirty = event->rect();
    const QPoint origin = viewport()->mapTo(m_grid, QPoint());
    // visualIndexAt gives -1 where no section lies. The range then opens to the first or last
    // section: with five sections and a dirty edge past them, last becomes 4.
    int first = visualIndexAt(horizontal ? dirty.left() : dirty.top());
    int last = visualIndexAt(horizontal ? dirty.right() : dirty.bottom());
    if (first < 0)
        first = 0;
    if (last < 0)
        last = count() - 1;
    for (int visual = first; visual <= last; ++visual) {
        const int section = logicalIndex(visual);
        const int position = sectionViewportPosition(section);
        const int size = sectionSize(section);
        if (horizontal) {
            // Sections leave out the fixed cells: with one fixed column, section 0 is grid column
            // 1.
            m_grid->paintCell(painter, section + m_grid->fixedCols(), 0,
                              QRect(position, 0, size, height()), origin);
        } else {
            m_grid->paintCell(painter, 0, section + m_grid->fixedRows(),
                              QRect(0, position, width(), size), origin);
        }
    }
}

} // namespace platform
