#include "layout/view/SaveCommands.h"

#include "layout/view/SceneView.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>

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
    if (!fileName.endsWith(QLatin1Char('.') + kind, Qt::CaseInsensitive))
        fileName += QLatin1Char('.') + kind;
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

QByteArray svgBytes(const Scene& scene, const QString& title)
{
    const ScenePainter painter(scene);
    const QSizeF size = painter.size();
    QByteArray bytes("");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setTitle(title);
    generator.setSize(size.toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), size));
    QPainter p;
    if (!p.begin(&generator))
        return QByteArray();
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    painter.paint(p);
    if (!p.end())
        return QByteArray();
    return bytes;
}

QByteArray pngBytes(const Scene& scene)
{
    const ScenePainter painter(scene);
    const QSizeF size = painter.size();
    // Twice the points, for a sharp picture.
    const double scale = std::min(2.0, 8000.0 / std::max(size.width(), size.height()));
    QImage image((size * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    if (image.isNull())
        return QByteArray();
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(scale, scale);
    painter.paint(p);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

} // namespace layout
