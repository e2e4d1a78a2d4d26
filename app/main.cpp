// Start-up: the application object, the main window first (closing it ends the
// program), then the graph window, hidden until "Графы" shows it. The one
// argument the program takes is a description file to open, as the desktop
// passes it when a .dbr file is opened from a file manager.

#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "platform/Application.h"

#include <QCoreApplication>
#include <QIcon>
#include <QStringList>

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::Application::setTitle(QStringLiteral("Korvala"));
    platform::Application::setWindowIcon(QIcon(QStringLiteral(":/icons/korvala.svg")));

    app::TFormP mainWindow;
    graphs::TForm1 graphWindow(&mainWindow);
    mainWindow.setGraphWindow(&graphWindow);
    mainWindow.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2)
        mainWindow.openAtStart(arguments.at(1));

    return application.runLoop();
}
