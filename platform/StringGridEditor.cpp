#include "platform/StringGridEditor.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace platform {

namespace {

bool plain(const QKeyEvent* event)
{
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool movesInTheGrid(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

StringGridEditor::StringGridEditor(const QString& text, QWidget* parent)
    : QLineEdit(text, parent), m_original(text)
{
    setFrame(false);
}

void StringGridEditor::finish(QAbstractItemDelegate::EndEditHint hint)
{
    if (m_finished)
        return; // closing moves the focus, which must not end the edit twice
    m_finished = true;
    emit finished(hint);
}

bool StringGridEditor::event(QEvent* event)
{
    // Tab goes to the focus chain before keyPressEvent() would see it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (plain(key) && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            const bool back =
                key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            finish(back ? QAbstractItemDelegate::EditPreviousItem
                        : QAbstractItemDelegate::EditNextItem);
            key->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void StringGridEditor::keyPressEvent(QKeyEvent* event)
{
    if (plain(event)) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            finish(QAbstractItemDelegate::SubmitModelCache);
            event->accept();
            return;
        case Qt::Key_Escape:
            setText(m_original);
            finish(QAbstractItemDelegate::RevertModelCache);
            event->accept();
            return;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(event);
    if (event->isAccepted())
        return;
    if (movesInTheGrid(event->key())) {
        finish(QAbstractItemDelegate::SubmitModelCache);
        return; // left ignored: it goes on up to the grid, whose editor is closed now
    }
    // The grid hands its open editor the keys it is sent itself, so a key
    // must not come back up to it from here.
    event->accept();
}

void StringGridEditor::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A menu, a box or another window taking over does not end the edit;
    // another control of this window does, but not the grid around the
    // editor, which hands the focus straight back.
    const QWidget* next = QApplication::focusWidget();
    const bool leftTheWindow = event->reason() == Qt::ActiveWindowFocusReason ||
                               event->reason() == Qt::PopupFocusReason || !next;
    if (!leftTheWindow && next != this && !next->isAncestorOf(this))
        finish(QAbstractItemDelegate::NoHint);
}

} // namespace platform
