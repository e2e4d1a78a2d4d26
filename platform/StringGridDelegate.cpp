/*
 * Connects Qt's item-view editing protocol to the grid. Painting is passed to the grid's
 * paintCell, while an edit starts in createEditor and comes back through the editor's signals.
 * Text typed by the user reaches commitEditor, whose commitData makes the view call setModelData,
 * and that writes the text to the model. The end of an edit commits once more and then closes the
 * editor.
 */
#include "platform/StringGridDelegate.h"

#include "platform/StringGrid.h"
#include "platform/StringGridEditor.h"

#include <QPainter>

namespace platform {

StringGridDelegate::StringGridDelegate(StringGrid* grid) : QAbstractItemDelegate(grid), m_grid(grid)
{}

void StringGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    // option.rect is in viewport coordinates, so the viewport's position inside the grid goes
    // along as the offset.
    const QPoint cell = m_grid->cellOf(index);
    m_grid->paintCell(*painter, cell.x(), cell.y(), option.rect, m_grid->viewport()->pos());
}

QSize StringGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {m_grid->defaultColWidth() + 1, m_grid->defaultRowHeight() + 1}; // the cell and its line
}

QWidget* StringGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const
{
    auto* editor = new StringGridEditor(index.data(Qt::EditRole).toString(), parent);
    editor->setFont(m_grid->font());
    // textEdited fires for the user's changes only, so a setText from setEditorData or from Escape
    // does not start another commit.
    connect(editor, &QLineEdit::textEdited, this, &StringGridDelegate::commitEditor);
    connect(editor, &StringGridEditor::finished, this, &StringGridDelegate::finishEditor);
    emit editorCreated(editor, index);
    return editor;
}

void StringGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = static_cast<StringGridEditor*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // Setting the same text again would lose the caret and the undo steps.
    if (edit->text() != text)
        edit->setText(text);
}

void StringGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const
{
    model->setData(index, static_cast<StringGridEditor*>(editor)->text(), Qt::EditRole);
}

void StringGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    editor->setGeometry(option.rect.adjusted(0, 0, -1, -1)); // the line stays visible
}

void StringGridDelegate::commitEditor()
{
    // sender() names the editor only while its signal is being delivered, so this slot cannot be
    // called directly.
    emit commitData(static_cast<StringGridEditor*>(sender()));
}

void StringGridDelegate::finishEditor(QAbstractItemDelegate::EndEditHint hint)
{
    auto* editor = static_cast<StringGridEditor*>(sender());
    // Commit comes first, while the editor is still open. After Escape it holds the opening text
    // again, so this commit undoes in the model what earlier keystrokes wrote there.
    emit commitData(editor);
    emit closeEditor(editor, hint);
}

} // namespace platform
