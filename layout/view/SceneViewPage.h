#pragma once
// A drawing with its tool bar: "Вписать в окно", "Крупнее", "Мельче",
// "Сохранить как SVG…" and "Сохранить как PNG…". The commands are named
// <prefix>Fit, <prefix>ZoomIn, <prefix>ZoomOut, <prefix>Svg and <prefix>Png;
// their buttons take the keyboard focus with Tab, as the view does.

#include <QString>
#include <QWidget>

class QToolBar;
class QVBoxLayout;

namespace layout {

class SceneView;

class SceneViewPage : public QWidget
{
    Q_OBJECT

public:
    // title: the SVG file's title ("Схема сети").
    SceneViewPage(const QString& prefix, const QString& title, QWidget* parent = nullptr);

    SceneView* view() const { return m_view; }
    QToolBar* toolBar() const { return m_bar; }
    // Another row of commands under the tool bar (its buttons take the focus too).
    void addBar(QToolBar* bar);

private:
    QToolBar* m_bar;
    SceneView* m_view;
    QVBoxLayout* m_column = nullptr;
};

} // namespace layout
