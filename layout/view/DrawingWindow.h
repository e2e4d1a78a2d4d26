#pragma once
// A window that shows a drawing beside another window: a window for screen
// readers (not a filler), and Escape does what its hint says, which by
// default is to close it.

#include <QWidget>

namespace layout {

class DrawingWindow : public QWidget
{
    Q_OBJECT

public:
    explicit DrawingWindow(QWidget* parent);

protected:
    // Escape reached the window: nothing inside it took the key.
    virtual void escape();
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace layout
