// The bridge's event pump: 10,000 events pulled in batches on a library thread, walked on the
// bridge's queue (masked log line at info level, to a sink that drops it) and handled on the
// main thread, beside a bare queued post of the same count to the main thread.
#include "bridge/CorvantiDll.h"
#include "bridge/CorvantiDllDelegate.h"
#include "BatchLibrary.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <benchmark/benchmark.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Must be a multiple of every batch size registered below: 1, 10 and 100 give 10000, 1000 and 100
// pulls, so the delegate's count ends exactly on 10000. A size of 3 would make 3334 pulls and
// 10002 events, and the surplus could reach the next round's count.
constexpr int kEvents = 10000;

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_BridgePump";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QCoreApplication(argc, argv);
        // The logger goes in before the level is set, because set_level changes the loggers
        // registered at that moment and a new spdlog logger starts at info.
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>()));
        spdlog::set_level(spdlog::level::trace);
        return made;
    }();
    return *app;
}

class CountingDelegate : public QObject, public CorvantiDllDelegate
{
public:
    // A plain int is enough, since the handler and the loop that waits on the count both run on
    // the main thread.
    int connections = 0;
    void corvantiLoginRequired(CorvantiDll*, const QJsonValue&) override {}
    void corvantiService(CorvantiDll*, const QJsonObject&) override {}
    void corvantiComputer(CorvantiDll*, const QJsonObject&) override {}
    void corvantiEmailVersion(CorvantiDll*, const QJsonValue&, const QJsonValue&) override {}
    void corvantiConnection(CorvantiDll*, const QJsonObject&) override { ++connections; }
    void corvantiBanners(CorvantiDll*, const QJsonObject&) override {}
};

// Builds one JSON array on a single line: size 2 gives objects with the ids cid-0 and cid-1
// between brackets, then a newline. Every pull repeats the same ids.
std::string makeBatch(int size)
{
    std::string text = "[";
    for (int i = 0; i < size; ++i) {
        text += (i ? "," : "") + std::string(R"({"event":"connection_status","id_connection":"cid-)") + std::to_string(i) +
                R"(","id_comp":"node-remote","id_device":"dev-1","service_auto_connect":true,"status":"done",)"
                R"("stats":{"rx":123456,"tx":654321}})";
    }
    return text + "]\n";
}

void BM_PumpToMainThread(benchmark::State& state)
{
    application();
    const int batchSize = int(state.range(0));
    BatchLibrary::batch = makeBatch(batchSize);
    CountingDelegate delegate;
    // Declared after the delegate, so it is destroyed first and never outlives the pointer that it
    // is given on the next line.
    CorvantiDll dll(BatchLibrary::api());
    dll.startWithDelegate(&delegate);
    for (auto _ : state) {
        delegate.connections = 0;
        std::thread library([batchSize] {
            for (int pulled = 0; pulled < kEvents; pulled += batchSize)
                BatchLibrary::callback();
        });
        // The main thread sleeps until events come, as the application's event loop does.
        while (delegate.connections < kEvents)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        library.join();
    }
    dll.stop();
    state.SetItemsProcessed(state.iterations() * kEvents);
}
// Real time, because the pulling and walking happen on other threads, which the main thread's CPU
// time would leave out.
BENCHMARK(BM_PumpToMainThread)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareQueuedPost(benchmark::State& state)
{
    application();
    QObject target;
    for (auto _ : state) {
        // The posted lambdas hold a reference to this local, so the round may end only when all of
        // them have run.
        int handled = 0;
        for (int i = 0; i < kEvents; ++i)
            QMetaObject::invokeMethod(&target, [&handled] { ++handled; }, Qt::QueuedConnection);
        while (handled < kEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_BareQueuedPost)->Unit(benchmark::kMillisecond)->UseRealTime();

}
