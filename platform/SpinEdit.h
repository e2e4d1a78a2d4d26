#pragma once
// A spin edit in the manner of the original program's sample control: a text
// field with up and down arrows. changed() fires on every change of the text,
// typed or set. While the user types, any whole number passes on unclamped;
// the arrows, the Up and Down keys and the focus leaving keep the value within
// the minimum and maximum. Text that is not a whole number (strict reading) is
// put back to the minimum when the value is read.

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace platform {

class SpinEdit : public QWidget
{
    Q_OBJECT

public:
    explicit SpinEdit(QWidget* parent = nullptr);

    int minValue() const { return m_min; }
    int maxValue() const { return m_max; }
    void setMinValue(int value) { m_min = value; }
    void setMaxValue(int value) { m_max = value; }

    // The text read strictly as a whole number. When it is not one, the text
    // becomes the minimum (which fires changed()) and the minimum is returned.
    int value();
    // Clamped to the minimum and maximum.
    void setValue(int value);

    QString text() const;
    void setText(const QString& text);
    // At most this many typed characters.
    void setMaxLength(int characters);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(int delta);
    void clampToRange();
    int clamped(int value) const;

    QLineEdit* m_edit;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_min = 0;
    int m_max = 100;
};

} // namespace platform
