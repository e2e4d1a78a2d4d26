#pragma once
// The "Сохранить как …" commands of the drawings: ask for a name with the
// program's save dialog, make the file's bytes in memory, and write them
// through the program's one save path (platform/Files.h), which keeps the old
// file when the new one cannot be written whole and says so in the standard
// error box.

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace layout {

struct Scene;

// kind: "svg", "png" or "csv"; label: the filter's text ("Рисунок SVG").
// bytes() makes the file's content; a null array means it could not be made.
void saveWithDialog(QWidget* owner, const QString& title, const QString& kind, const QString& label,
                    const std::function<QByteArray()>& bytes);

void saveSceneAsSvg(QWidget* owner, const Scene& scene, const QString& title);
void saveSceneAsPng(QWidget* owner, const Scene& scene);

} // namespace layout
