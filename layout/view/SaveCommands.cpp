/*
 * Asks for a file name, makes the content and passes it to platform::saveFile(). The SVG and PNG
 * commands differ only in their texts, the extension and the function that makes the bytes.
 */
#include "layout/view/SaveCommands.h"

#include "layout/view/DrawingScene.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"

namespace layout {

void saveWithDialog(QWidget* owner, const QString& title, const QString& kind, const QString& label,
                    const std::function<QByteArray()>& bytes)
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
    // "plan" becomes "plan.svg", while "plan.SVG" is kept as typed.
    if (!fileName.endsWith(QLatin1Char('.') + kind, Qt::CaseInsensitive))
        fileName += QLatin1Char('.') + kind;
    // Called only once the dialog is accepted, so a cancelled save renders nothing. It also runs
    // before this function returns, which the callers' lambdas need, as they capture by reference.
    const QByteArray content = bytes();
    if (content.isNull())
        platform::cannotCreate(fileName);
    platform::saveFile(fileName, content);
}

void saveSceneAsSvg(QWidget* owner, const Scene& scene, const QString& title)
{
    saveWithDialog(owner, QStringLiteral("Сохранить как SVG"), QStringLiteral("svg"),
                   QStringLiteral("Рисунок SVG"), [&] { return svgBytes(scene, title); });
}

void saveSceneAsPng(QWidget* owner, const Scene& scene)
{
    saveWithDialog(owner, QStringLiteral("Сохранить как PNG"), QStringLiteral("png"),
                   QStringLiteral("Рисунок PNG"), [&] { return pngBytes(scene); });
}

} // namespace layout
