#include "platform/SpinEdit.h"

#include "platform/core/IntText.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

std::optional<std::int32_t> readInt(const QString& text)
{
    return tryStrictInt(text.toStdString());
}

} // namespace

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::announceChange);
    resize(65, 22);
}

void SpinEdit::announceChange()
{
    update(); // the arrows follow the value
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, shownValue());
        QAccessible::updateAccessibility(&event);
    }
    emit changed();
}

int SpinEdit::value()
{
    if (const auto number = readInt(text()))
        return *number;
    setText(QString::number(m_min));
    return m_min;
}

int SpinEdit::shownValue() const
{
    return readInt(text()).value_or(m_min);
}

void SpinEdit::setValue(int value)
{
    setText(QString::number(clamped(value)));
}

QString SpinEdit::text() const
{
    return lineEdit()->text();
}

void SpinEdit::setText(const QString& text)
{
    lineEdit()->setText(text);
}

void SpinEdit::setMaxLength(int characters)
{
    lineEdit()->setMaxLength(characters);
}

QRect SpinEdit::arrowRect(bool up) const
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_SpinBox, &option,
                                   up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, this);
}

int SpinEdit::clamped(int value) const
{
    // A range given upside down pins the value to the minimum rather than failing.
    return std::max(m_min, std::min(value, m_max));
}

int SpinEdit::steppedFrom(int steps) const
{
    const int start = readInt(text()).value_or(m_min);
    // Stepping beyond the 32-bit range stays at its end; the clamp does the rest.
    const long long next = static_cast<long long>(start) + steps;
    return clamped(static_cast<int>(std::clamp<long long>(next, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max())));
}

void SpinEdit::stepBy(int steps)
{
    const QString next = QString::number(steppedFrom(steps));
    if (next != text())
        setText(next);
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    // An arrow is live while it would change the text.
    StepEnabled enabled = StepNone;
    if (QString::number(steppedFrom(1)) != text())
        enabled |= StepUpEnabled;
    if (QString::number(steppedFrom(-1)) != text())
        enabled |= StepDownEnabled;
    return enabled;
}

QValidator::State SpinEdit::validate(QString&, int&) const
{
    // Any text may be typed; reading the value decides what it means.
    return QValidator::Acceptable;
}

void SpinEdit::fixup(QString&) const {}

void SpinEdit::clampToRange()
{
    const auto number = readInt(text());
    const int wanted = number ? clamped(*number) : m_min;
    // Rewritten only when it differs, so changed() means a real change.
    if (!number || wanted != *number)
        setText(QString::number(wanted));
}

void SpinEdit::focusOutEvent(QFocusEvent* event)
{
    // Another window or a menu taking over is not leaving the control.
    const bool away = event->reason() != Qt::ActiveWindowFocusReason &&
                      event->reason() != Qt::PopupFocusReason && QApplication::focusWidget();
    if (away)
        clampToRange();
    QAbstractSpinBox::focusOutEvent(event);
}

} // namespace platform
