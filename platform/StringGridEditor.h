#pragma once
// The in-place editor of a StringGrid cell. It owns the keys an open cell
// answers to and says, once, how the edit ended; the delegate turns that into
// Qt's commitData/closeEditor, and the grid does what the hint asks:
//   Enter                      SubmitModelCache  keep the text, stay
//   Escape                     RevertModelCache  the text it opened with, stay
//   Tab, Shift+Tab             EditNextItem, EditPreviousItem
//   focus to another control   NoHint            keep the text
//   a key for moving about that the text has no use for (Up, Down, Page Up,
//   Page Down, ...)            SubmitModelCache, and the key goes on up to
//                              the grid, which moves with it
// Every other key is what a QLineEdit makes of it, and goes no further.

#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QString>

namespace platform {

class StringGridEditor : public QLineEdit
{
    Q_OBJECT

public:
    // Opens on the cell's text, which Escape puts back.
    StringGridEditor(const QString& text, QWidget* parent);

signals:
    void finished(QAbstractItemDelegate::EndEditHint hint);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void finish(QAbstractItemDelegate::EndEditHint hint);

    QString m_original;
    bool m_finished = false;
};

} // namespace platform
