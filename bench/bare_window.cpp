// The yardstick of the start-up benchmark: a bare Qt 6 window (an application
// object and one main window with a label), built with the program's flags and
// carrying the same first-paint probe.

#include "FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Korvala"), &window));
    window.resize(449, 345);
    bench::FirstPaint probe(&window);
    window.show();
    return application.exec();
}
