/*
 * Gives a top-level window that closes on Escape without modifiers, and whose constructor
 * registers the accessibility factory that describes it to screen readers.
 */
#include "layout/view/DrawingWindow.h"

#include "layout/view/SceneAccessible.h"

#include <QKeyEvent>

namespace layout {

DrawingWindow::DrawingWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    installSceneAccessibility();
}

void DrawingWindow::escape()
{
    close();
}

void DrawingWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        escape();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace layout
