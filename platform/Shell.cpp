/*
 * Resolves a document name to an absolute path and hands it to a replacement opener if one is set,
 * otherwise to xdg-open, or to Qt's desktop services where xdg-open is not found.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {
Shell::Opener& opener()
{
    static Shell::Opener instance;
    return instance;
}

bool hasDefaultApplication(const QString& path)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return true; // cannot tell; let the opener decide
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
    // Waits at most three seconds; a query that fails to start or finish counts as yes, and just
    // an empty reply means no application.
    if (!query.waitForFinished(3000))
        return true;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool desktopOpen(const QString& path)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty()) {
        if (!hasDefaultApplication(path))
            return false;
        // True here means that xdg-open was started, not that the document opened, which is why
        // the default application is looked up first.
        return QProcess::startDetached(xdgOpen, {path});
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
} // namespace

bool Shell::openDocument(QWidget* owner, const QString& name)
{
    Q_UNUSED(owner);
    const QFileInfo file(QDir::current(), name);
    if (!file.isFile())
        return false;
    const QString path = file.absoluteFilePath();
    if (opener())
        return opener()(path);
    return desktopOpen(path);
}

void Shell::setOpener(Opener replacement)
{
    // An empty function brings the desktop's opener back.
    opener() = std::move(replacement);
}

} // namespace platform
