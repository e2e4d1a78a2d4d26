/*
 * Keeps controls in place inside a parent widget that changes size. An event filter on the parent
 * compares its new size with the last one handled, moves or stretches the anchored controls by the
 * difference, then lays out the aligned ones again and emits resized(). Aligning a control also
 * lays out at once, while anchoring just records it for the next resize.
 */
#include "platform/FormLayout.h"

#include <QEvent>

namespace platform {

FormLayout::FormLayout(QWidget* parent) : QObject(parent), m_parent(parent), m_size(parent->size())
{
    parent->installEventFilter(this);
}

void FormLayout::align(QWidget* control, Align how)
{
    m_aligned.push_back({control, how});
    realign();
}

void FormLayout::anchor(QWidget* control, Anchors anchors)
{
    m_anchored.push_back({control, anchors});
}

void FormLayout::realign()
{
    // Aligned controls fill the parent's contents: a panel's bevel stays visible.
    const QRect area = m_parent->contentsRect();
    // QRect::right() and bottom() give the last pixel inside, hence the + 1 below: with contents
    // 300 wide from 0, right is 300 and a control 16 wide starts at 284.
    int top = area.top();
    int right = area.right() + 1;
    const int bottom = area.bottom() + 1;
    for (const Aligned& a : m_aligned) {
        if (a.control && a.how == Align::Top) {
            a.control->setGeometry(area.left(), top, area.width(), a.control->height());
            top += a.control->height();
        }
    }
    for (const Aligned& a : m_aligned) {
        if (a.control && a.how == Align::Right) {
            const int width = a.control->width();
            a.control->setGeometry(right - width, top, width, qMax(0, bottom - top));
            right -= width;
        }
    }
    for (const Aligned& a : m_aligned) {
        if (a.control && a.how == Align::Client)
            a.control->setGeometry(area.left(), top, qMax(0, right - area.left()),
                                   qMax(0, bottom - top));
    }
}

void FormLayout::applyAnchors(QSize from, QSize to)
{
    const int dx = to.width() - from.width();
    const int dy = to.height() - from.height();
    for (const Anchored& a : m_anchored) {
        if (!a.control)
            continue;
        QRect r = a.control->geometry();
        if (a.anchors & AnchorRight) {
            // Anchored to both sides a control stretches, to the right alone it moves: with dx 40,
            // one 100 wide becomes 140 wide or shifts by 40.
            if (a.anchors & AnchorLeft)
                r.setWidth(qMax(0, r.width() + dx));
            else
                r.moveLeft(r.left() + dx);
        }
        if (a.anchors & AnchorBottom) {
            if (a.anchors & AnchorTop)
                r.setHeight(qMax(0, r.height() + dy));
            else
                r.moveTop(r.top() + dy);
        }
        a.control->setGeometry(r);
    }
}

bool FormLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parent && event->type() == QEvent::Resize) {
        const QSize now = m_parent->size();
        if (now != m_size) {
            applyAnchors(m_size, now);
            // The next difference is measured from here; with the old size kept, this change would
            // be applied twice.
            m_size = now;
            realign();
            emit resized();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
