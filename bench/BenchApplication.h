#pragma once

#include <QApplication>

// The widget benchmarks' application, made once and kept to the end: a static application would
// go after Qt's own statics at exit.
inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
