#include "layout/view/SaveCommands.h"

#include "layout/view/SceneView.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace layout {

void saveWithDialog(QWidget* owner, const QString& title, const QString& kind, const QString& label,
                    const std::function<bool(const QString&)>& write)
{
    const QString pattern = QStringLiteral("*.") + kind;
    platform::FileDialog dialog(
        platform::FileDialog::Kind::Save,
        {title,
         {{label + QStringLiteral(" (") + pattern + QLatin1Char(')'), pattern}},
         pattern,
         QString(),
         QString(),
         QStringLiteral("SaveDrawing")});
    if (!dialog.execute(owner))
        return;
    QString fileName = dialog.fileName();
    if (!fileName.endsWith(QLatin1Char('.') + kind, Qt::CaseInsensitive))
        fileName += QLatin1Char('.') + kind;
    if (!write(fileName))
        platform::MessageBox::show(owner,
                                   QStringLiteral("Не удалось записать файл %1").arg(fileName),
                                   title, platform::BoxIcon::Warning);
}

void saveSceneAsSvg(QWidget* owner, const Scene& scene, const QString& title)
{
    saveWithDialog(owner, QStringLiteral("Сохранить как SVG"), QStringLiteral("svg"),
                   QStringLiteral("Рисунок SVG"),
                   [&](const QString& fileName) { return saveSvg(scene, fileName, title); });
}

void saveSceneAsPng(QWidget* owner, const Scene& scene)
{
    saveWithDialog(owner, QStringLiteral("Сохранить как PNG"), QStringLiteral("png"),
                   QStringLiteral("Рисунок PNG"),
                   [&](const QString& fileName) { return savePng(scene, fileName); });
}

} // namespace layout
