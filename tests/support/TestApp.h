#pragma once
// The one application object the window tests of a program share.

#include <QApplication>

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "divaro_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives to the end of the run
    return *app;
}
