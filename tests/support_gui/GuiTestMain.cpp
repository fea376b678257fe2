#include "logging/GuiLog.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

// Every test of the application runs on the main thread of a QApplication, so that queued
// posts, timers and widgets behave as in the program. The offscreen platform needs no display.
int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // The data and log folders follow HOME, which the tests set to scratch folders.
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_STATE_HOME");
    // Nothing of the desktop's session answers the tests; those that need a bus start their own.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvanti-test-bus", 1);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Tests see every line that the mask lets through.
    spdlog::set_level(spdlog::level::trace);
    return RUN_ALL_TESTS();
}
