#pragma once
// The fixed row or column of a StringGrid: a header view whose every section
// is painted as a grid cell, through the grid.

#include <QHeaderView>

namespace platform {

class StringGrid;

class StringGridHeader : public QHeaderView
{
public:
    StringGridHeader(Qt::Orientation orientation, StringGrid* grid);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StringGrid* m_grid;
};

} // namespace platform
