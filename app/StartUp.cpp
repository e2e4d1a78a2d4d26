#include "app/StartUp.h"

#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/core/Error.h"

#include <QCoreApplication>
#include <QIcon>
#include <QStringList>
#include <QTimer>

namespace app {

namespace {

// KORVALA_READY_FILE names a file the program writes (its main window's title)
// once that window is shown and the message loop runs: a script can wait for
// the program to be up without a display to look at.
void reportReady(const TFormP& mainWindow)
{
    const QString path = qEnvironmentVariable("KORVALA_READY_FILE");
    if (path.isEmpty())
        return;
    QTimer::singleShot(0, &mainWindow, [path, &mainWindow] {
        // Written whole or not at all, so a script never reads half a title;
        // should it fail there is nobody to tell but the waiting script.
        try {
            platform::saveFile(path, mainWindow.windowTitle().toUtf8() + '\n');
        } catch (const platform::Error&) {
        }
    });
}

} // namespace

int runProgram(int& argc, char** argv, const std::function<void(TFormP&)>& beforeShow)
{
    platform::Application application(argc, argv);
    platform::Application::setTitle(QStringLiteral("Korvala"));
    platform::Application::setWindowIcon(QIcon(QStringLiteral(":/icons/korvala.svg")));

    TFormP mainWindow;
    graphs::TForm1 graphWindow(&mainWindow);
    mainWindow.setGraphWindow(&graphWindow);
    if (beforeShow)
        beforeShow(mainWindow);
    mainWindow.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2)
        mainWindow.openAtStart(arguments.at(1));
    reportReady(mainWindow);

    return application.runLoop();
}

} // namespace app
