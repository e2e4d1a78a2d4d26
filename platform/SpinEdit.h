#pragma once
// A spin edit in the manner of the original program's sample control, on Qt's
// spin box machinery: a text with up and down arrows, the arrow keys, Page Up
// and Page Down and the mouse wheel. changed() fires on every change of the
// text, typed or set. While the user types, any whole number passes on
// unclamped; stepping and the focus leaving keep the value within the minimum
// and maximum. Text that is not a whole number (strict reading) is put back to
// the minimum when the value is read. Screen readers see a spin box with its
// value, minimum and maximum.

#include <QAbstractSpinBox>

class QLineEdit;

namespace platform {

class SpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
    // Read by the spin box's accessibility interface.
    Q_PROPERTY(int value READ shownValue WRITE setValue NOTIFY changed)
    Q_PROPERTY(int minimum READ minValue)
    Q_PROPERTY(int maximum READ maxValue)

public:
    explicit SpinEdit(QWidget* parent = nullptr);

    int minValue() const { return m_min; }
    int maxValue() const { return m_max; }
    void setMinValue(int value) { m_min = value; }
    void setMaxValue(int value) { m_max = value; }

    // The text read strictly as a whole number. When it is not one, the text
    // becomes the minimum (which fires changed()) and the minimum is returned.
    int value();
    // The same reading without putting anything back.
    int shownValue() const;
    // Clamped to the minimum and maximum.
    void setValue(int value);

    QString text() const;
    void setText(const QString& text);
    // At most this many typed characters.
    void setMaxLength(int characters);

    QLineEdit* lineEdit() const { return QAbstractSpinBox::lineEdit(); }
    // Where the up or down arrow is drawn, in this widget's coordinates.
    QRect arrowRect(bool up) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    void changed();

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int clamped(int value) const;
    int steppedFrom(int steps) const;
    void clampToRange();
    void announceChange();

    int m_min = 0;
    int m_max = 100;
};

} // namespace platform
