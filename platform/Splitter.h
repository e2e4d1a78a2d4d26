#pragma once
// A right-aligned splitter bar: dragging it resizes the right-aligned control
// next to it, live, keeping that control and the area left of the bar at least
// minSize() pixels wide. moved() follows every change of position.

#include <QWidget>

namespace platform {

class FormLayout;

class Splitter : public QWidget
{
    Q_OBJECT

public:
    Splitter(QWidget* parent, FormLayout* layout, QWidget* resized);

    void setMinSize(int pixels) { m_minSize = pixels; }
    int minSize() const { return m_minSize; }

    // Moves the bar so that its left edge is at x (clamped as a drag would be).
    void moveTo(int x);

signals:
    void moved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FormLayout* m_layout;
    QWidget* m_resized;
    int m_minSize = 30;
    int m_grabX = -1;
};

} // namespace platform
