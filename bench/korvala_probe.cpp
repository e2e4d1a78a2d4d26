// The program's own start-up with the first-paint probe on its main window.
// The program itself has no benchmark switch; this is the measured program.

#include "FirstPaint.h"

#include "app/StartUp.h"
#include "app/TFormP.h"

int main(int argc, char** argv)
{
    return app::runProgram(argc, argv, [](app::TFormP& window) {
        auto* probe = new bench::FirstPaint(&window);
        probe->setParent(&window); // gone with the window, before the application
    });
}
