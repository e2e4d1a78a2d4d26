/*
 * Sets up the Qt application and keeps the shared title and error box. The constructor sets names,
 * font substitutes and the Russian locale before any window of the program needs them. Errors
 * caught by run() end in showErrorText, which takes its caption from title().
 */
#include "platform/Application.h"

#include "platform/MessageBox.h"
#include "platform/core/Error.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

namespace {
// Created on first use, so the title can be set or read before an Application exists.
QString& titleStorage()
{
    static QString title = QStringLiteral("Korvala");
    return title;
}
} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("korvala"));
    setDesktopFileName(QStringLiteral("korvala"));
    // The windows ask for "MS Sans Serif"; take the closest sans face here.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("DejaVu Sans")});
    loadTranslations();
}

QString Application::title()
{
    return titleStorage();
}

void Application::setTitle(const QString& title)
{
    titleStorage() = title;
}

void Application::loadTranslations()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_ru", "qt_ru"}) {
        // Qt asks the translator installed last first, so qt_ru goes before qtbase_ru. A catalogue
        // that does not load is dropped, and its texts stay untranslated.
        auto* translator = new QTranslator(this);
        if (translator->load(QString::fromLatin1(name), folder))
            installTranslator(translator);
        else
            delete translator;
    }
}

void Application::showException(const std::exception& error)
{
    showErrorText(QString::fromUtf8(error.what()));
}

void Application::showErrorText(const QString& text)
{
    const QString shown = QString::fromStdString(errorBoxText(text.toStdString()));
    MessageBox::show(activeWindow(), shown, title(), BoxIcon::Stop);
}

void Application::processMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int Application::runLoop()
{
    // The code exec() returns is dropped, so a value given to exit() does not reach the caller.
    run([this] { exec(); });
    return 0;
}

} // namespace platform
