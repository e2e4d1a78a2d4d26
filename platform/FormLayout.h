#pragma once
// Window layout as the original forms had it: controls keep the pixel bounds
// they were given; aligned controls stick to an edge (top ones first, then
// right ones from the right edge inwards, then one filling the rest), and
// anchored controls follow the window's right and bottom edges as it is resized.
// After every re-layout caused by a resize, resized() lets the window run its
// own resize handler.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <vector>

namespace platform {

enum class Align
{
    Top,
    Right,
    Client
};

enum Anchor : unsigned
{
    AnchorLeft = 1,
    AnchorTop = 2,
    AnchorRight = 4,
    AnchorBottom = 8
};
using Anchors = unsigned;

class FormLayout : public QObject
{
    Q_OBJECT

public:
    // The parent's current size is taken as the size the bounds were given for.
    explicit FormLayout(QWidget* parent);

    void align(QWidget* control, Align how);
    void anchor(QWidget* control, Anchors anchors);

    // Places the aligned controls again, for example after one changed its width.
    void realign();

    QWidget* parentWidget() const { return m_parent; }

signals:
    void resized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Aligned
    {
        QPointer<QWidget> control;
        Align how;
    };
    struct Anchored
    {
        QPointer<QWidget> control;
        Anchors anchors;
    };

    void applyAnchors(QSize from, QSize to);

    QWidget* m_parent;
    QSize m_size;
    std::vector<Aligned> m_aligned;
    std::vector<Anchored> m_anchored;
};

} // namespace platform
