#pragma once
// Paints a StringGrid's ordinary cells through the grid, and opens a
// StringGridEditor on a cell: what is typed is the cell's text at once, and
// the editor's finished(hint) becomes Qt's commitData and closeEditor.

#include <QAbstractItemDelegate>

namespace platform {

class StringGrid;
class StringGridEditor;

class StringGridDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    explicit StringGridDelegate(StringGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    // A new editor on the cell at index, before the view shows it.
    void editorCreated(platform::StringGridEditor* editor, const QModelIndex& index) const;

private:
    void commitEditor();
    void finishEditor(QAbstractItemDelegate::EndEditHint hint);

    StringGrid* m_grid;
};

} // namespace platform
