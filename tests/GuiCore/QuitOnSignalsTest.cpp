// SIGTERM read before the main loop runs (events are handled while the application is built)
// still ends the main loop as soon as it runs. A signal that no loop takes, or a second one while
// the clean stop hangs, ends the program by that signal; a clean stop that the loop took may last.

#include "platform/QuitOnSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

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

// The child of a death test lives until the limit and then exits with 0, unless a signal ends it.
[[noreturn]] void LiveFor(int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (!deadline.hasExpired())
        QThread::msleep(20);
    std::_Exit(0);
}

constexpr int kGraceMs = int(QuitOnSignals::kGraceSeconds) * 1000;

TEST(QuitOnSignalsDeathTest, ASignalThatNoLoopTakesEndsTheProgramAfterTheGrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitOnSignals quitOnSignals;
            ::raise(SIGTERM);
            LiveFor(10 * kGraceMs);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(QuitOnSignalsDeathTest, ASecondSignalEndsACleanStopThatHangs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitOnSignals quitOnSignals;
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
                ::raise(SIGINT);
                LiveFor(10 * kGraceMs);
            });
            ::raise(SIGTERM);
            QCoreApplication::exec();
            std::_Exit(1);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

TEST(QuitOnSignalsDeathTest, ACleanStopThatTheLoopTookMayOutlastTheGrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitOnSignals quitOnSignals;
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { LiveFor(kGraceMs + 1000); });
            ::raise(SIGTERM);
            QCoreApplication::exec();
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
