/*
 * Turns a horizontal drag into a new width for the control right of the bar. A left press stores
 * where the bar was grabbed, and moves pass the wanted left edge to moveTo(), which resizes,
 * realigns, then emits moved().
 */
#include "platform/Splitter.h"

#include "platform/FormLayout.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

Splitter::Splitter(QWidget* parent, FormLayout* layout, QWidget* resized)
    : QWidget(parent), m_layout(layout), m_resized(resized)
{
    setCursor(Qt::SplitHCursor);
}

void Splitter::moveTo(int x)
{
    const int right = m_resized->x() + m_resized->width();
    const int maxWidth = right - width() - m_minSize;
    int newWidth = right - width() - x;
    if (newWidth > maxWidth)
        newWidth = maxWidth;
    // Checked last, so the minimum wins when there is no room for both sides. With right 400, bar
    // 5 and minimum 30, x = 10 asks for 385 and gets 365.
    if (newWidth < m_minSize)
        newWidth = m_minSize;
    if (newWidth == m_resized->width())
        return;
    m_resized->resize(newWidth, m_resized->height());
    m_layout->realign();
    emit moved();
}

void Splitter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // A bevelled bar: light edge on the left, shadow on the right.
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
}

void Splitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_grabX = event->position().toPoint().x();
}

void Splitter::mouseMoveEvent(QMouseEvent* event)
{
    if (m_grabX < 0)
        return;
    // Parent coordinates, because the bar itself moves during the drag.
    const int parentX = mapToParent(event->position().toPoint()).x();
    moveTo(parentX - m_grabX);
}

void Splitter::mouseReleaseEvent(QMouseEvent*)
{
    m_grabX = -1;
}

} // namespace platform
