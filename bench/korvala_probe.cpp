// The program's start-up, step by step as main.cpp takes it, with the
// first-paint probe on the main window. The program itself has no benchmark
// switch; this copy of its few lines of wiring is the measured program.

#include "FirstPaint.h"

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
    bench::FirstPaint probe(&mainWindow);
    mainWindow.show();

    return application.runLoop();
}
