#pragma once
// The "Сохранить как …" commands of the drawings: ask for a name with the
// program's save dialog, write the file, and say so in a box when it fails.

#include <QString>

#include <functional>

class QWidget;

namespace layout {

struct Scene;

// kind: "svg", "png" or "csv"; label: the filter's text ("Рисунок SVG").
// write(fileName) returns false when the file could not be written.
void saveWithDialog(QWidget* owner, const QString& title, const QString& kind, const QString& label,
                    const std::function<bool(const QString&)>& write);

void saveSceneAsSvg(QWidget* owner, const Scene& scene, const QString& title);
void saveSceneAsPng(QWidget* owner, const Scene& scene);

} // namespace layout
