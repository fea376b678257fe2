// SIGTERM read before the main loop runs (events are handled while the application is built)
// still ends the main loop as soon as it runs.

#include "platform/QuitOnSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(QuitOnSignals, ASignalReadBeforeTheMainLoopEndsItOnceItRuns)
{
    QuitOnSignals quitOnSignals;
    ASSERT_TRUE(quitOnSignals.active());
    int received = 0;
    QObject::connect(&quitOnSignals, &QuitOnSignals::signalReceived, [&received](int number) { received = number; });
    ASSERT_EQ(::raise(SIGTERM), 0);
    QElapsedTimer waited;
    waited.start();
    while (received == 0 && waited.elapsed() < 10000)
        QCoreApplication::processEvents();
    ASSERT_EQ(received, SIGTERM);

    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the main loop ran on until its limit";
}

} // namespace
