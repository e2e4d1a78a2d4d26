// Start-up: the application object, the main window first (closing it ends the
// program), then the graph window, hidden until "Графы" shows it.

#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "platform/Application.h"

#include <QIcon>

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::Application::setTitle(QStringLiteral("Korvala"));
    platform::Application::setWindowIcon(QIcon(QStringLiteral(":/icons/korvala.svg")));

    app::TFormP mainWindow;
    graphs::TForm1 graphWindow(&mainWindow);
    mainWindow.setGraphWindow(&graphWindow);
    mainWindow.show();

    return application.runLoop();
}
