#include "platform/SpinEdit.h"

#include "platform/core/IntText.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

constexpr int ButtonWidth = 15;

std::optional<std::int32_t> readInt(const QString& text)
{
    return tryStrictInt(text.toStdString());
}

QToolButton* makeArrow(QWidget* parent, Qt::ArrowType arrow, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // The arrows never take the focus: leaving the text for them is no exit.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(name);
    return button;
}

} // namespace

SpinEdit::SpinEdit(QWidget* parent) : QWidget(parent)
{
    m_edit = new QLineEdit(this);
    m_up = makeArrow(this, Qt::UpArrow, QStringLiteral("Больше"));
    m_down = makeArrow(this, Qt::DownArrow, QStringLiteral("Меньше"));
    setFocusProxy(m_edit);
    setFocusPolicy(m_edit->focusPolicy());
    m_edit->installEventFilter(this);

    connect(m_edit, &QLineEdit::textChanged, this, &SpinEdit::changed);
    // As with the original control, a click on an arrow puts the focus in the text.
    for (QToolButton* button : {m_up, m_down})
        connect(button, &QToolButton::pressed, m_edit,
                [this] { m_edit->setFocus(Qt::MouseFocusReason); });
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });

    resize(65, 22);
}

int SpinEdit::value()
{
    if (const auto number = readInt(text()))
        return *number;
    setText(QString::number(m_min));
    return m_min;
}

void SpinEdit::setValue(int value)
{
    setText(QString::number(clamped(value)));
}

QString SpinEdit::text() const
{
    return m_edit->text();
}

void SpinEdit::setText(const QString& text)
{
    m_edit->setText(text);
}

void SpinEdit::setMaxLength(int characters)
{
    m_edit->setMaxLength(characters);
}

int SpinEdit::clamped(int value) const
{
    // A range given upside down pins the value to the minimum rather than failing.
    return std::max(m_min, std::min(value, m_max));
}

void SpinEdit::step(int delta)
{
    const int start = readInt(text()).value_or(m_min);
    // Stepping beyond the 32-bit range stays at its end; the clamp does the rest.
    const long long next = static_cast<long long>(start) + delta;
    const int bounded = static_cast<int>(std::clamp<long long>(
        next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    setValue(bounded);
}

void SpinEdit::clampToRange()
{
    const auto number = readInt(text());
    const int wanted = number ? clamped(*number) : m_min;
    // Rewritten only when it differs, so changed() means a real change.
    if (!number || wanted != *number)
        setText(QString::number(wanted));
}

void SpinEdit::resizeEvent(QResizeEvent*)
{
    const int buttons = std::min(ButtonWidth, width());
    const int upHeight = height() / 2;
    m_edit->setGeometry(0, 0, width() - buttons, height());
    m_up->setGeometry(width() - buttons, 0, buttons, upHeight);
    m_down->setGeometry(width() - buttons, upHeight, buttons, height() - upHeight);
}

bool SpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                step(key->key() == Qt::Key_Up ? 1 : -1);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const auto* focus = static_cast<QFocusEvent*>(event);
            const QWidget* next = QApplication::focusWidget();
            // Another window or a menu taking over is not leaving the control.
            const bool away = focus->reason() != Qt::ActiveWindowFocusReason &&
                              focus->reason() != Qt::PopupFocusReason && next && next != m_up &&
                              next != m_down;
            if (away)
                clampToRange();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
