// Start-up: the application object, the main window first (closing it ends the
// program), then the graph window, hidden until "Графы" shows it.

#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "platform/Application.h"

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::Application::setTitle(QStringLiteral("Korvala"));

    app::TFormP mainWindow;
    graphs::TForm1 graphWindow(&mainWindow);
    mainWindow.setGraphWindow(&graphWindow);
    mainWindow.show();

    return application.runLoop();
}
