/*
 * Puts a tool bar above a SceneView and ties its commands to the view's fitting and zooming and to
 * saving as SVG or PNG. The save commands read the drawing when they run, so they get the one
 * shown at that moment.
 */
#include "layout/view/SceneViewPage.h"

#include "layout/view/SaveCommands.h"
#include "layout/view/SceneView.h"
#include "platform/Command.h"

#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace layout {

SceneViewPage::SceneViewPage(const QString& prefix, const QString& title, QWidget* parent)
    : QWidget(parent), m_bar(new QToolBar(this)), m_view(new SceneView(this))
{
    // prefix can be captured by reference because add runs only inside this constructor; the
    // commands outlive it, so title is copied into its lambda.
    const auto add = [this, &prefix](const char* name, const QString& caption,
                                     const QKeySequence& keys, std::function<void()> command) {
        const QByteArray objectName = (prefix + QLatin1String(name)).toLatin1();
        QAction* action =
            platform::addToolCommand(m_bar, objectName.constData(), caption, std::move(command));
        if (!keys.isEmpty()) {
            // The view takes these keys itself while it has the focus; the
            // tool tip tells them.
            action->setToolTip(caption + QStringLiteral(" (") +
                               keys.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        }
        return action;
    };
    add("Fit", QStringLiteral("Вписать в окно"), QKeySequence(Qt::CTRL | Qt::Key_0),
        [this] { m_view->fitToWindow(); });
    add("ZoomIn", QStringLiteral("Крупнее"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
        [this] { m_view->zoomBy(1.25); });
    // 0.8 is 1 / 1.25, so a step out undoes a step in, short of the zoom limits.
    add("ZoomOut", QStringLiteral("Мельче"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
        [this] { m_view->zoomBy(0.8); });
    m_bar->addSeparator();
    add("Svg", QStringLiteral("Сохранить как SVG…"), {},
        [this, title] { saveSceneAsSvg(this, m_view->drawing(), title); });
    add("Png", QStringLiteral("Сохранить как PNG…"), {},
        [this] { saveSceneAsPng(this, m_view->drawing()); });

    platform::letTabReach(m_bar);

    auto* column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    column->addWidget(m_view, 1);
    setFocusProxy(m_view);
}

// Inserting at the view's index keeps bars in the order they were added: the first takes place 1
// and pushes the view to 2, the second takes 2.
void SceneViewPage::addBar(QToolBar* bar)
{
    bar->setParent(this);
    m_column->insertWidget(m_column->indexOf(m_view), bar);
}

} // namespace layout
