#include "app/StartUp.h"

#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "platform/Application.h"

#include <QCoreApplication>
#include <QIcon>
#include <QStringList>

namespace app {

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

    return application.runLoop();
}

} // namespace app
