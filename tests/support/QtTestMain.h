#pragma once
// main() for window tests: the program's own application object (translations,
// fonts), message boxes recorded instead of shown unless a test asks for the
// real ones.

#include "platform/Application.h"
#include "platform/MessageBox.h"

#include <QTest>

#define KORVALA_QTEST_MAIN(TestObject)                                                             \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        platform::Application app(argc, argv);                                                     \
        platform::MessageBox::setRecording(true);                                                  \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
