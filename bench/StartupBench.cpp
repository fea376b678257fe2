// Start-up of the real program: from starting the process to its first page switch (the
// splash page shown), median of ten runs, on the offscreen platform with "--no-setup", in a scratch home. Each
// iteration is one whole process; the program is stopped with SIGTERM afterwards.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <csignal>

namespace {

void StartupToSplash(benchmark::State& state)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench_StartupBench";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    const QString program = QCoreApplication::applicationDirPath() + "/corvanti";
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment env;
        env.insert("HOME", home.path());
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", home.path());
        // No local service answers here: the start does not wait for one.
        env.insert("CORVANTI_PREFERENCES_DIR", home.path());

        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        process.start(program, {"--no-setup"});
        QByteArray out;
        bool shown = false;
        while (!shown && process.waitForReadyRead(30000)) {
            out += process.readAllStandardOutput();
            shown = out.contains("Page switch:");
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(30000);
        if (!shown) {
            state.SkipWithError("the program showed no page");
            break;
        }
    }
}

} // namespace

BENCHMARK(StartupToSplash)->UseManualTime()->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
