// 1,000 computers arriving one "computer_changed" each into the devices page in its window, each
// event handled in its own turn of the event loop as the bridge delivers it, until the outline
// lists them all. Time: the main thread's CPU time over the whole run (waiting is not counted);
// counter "longest_ms": the CPU time of the longest single turn of the event loop. Reference in
// the same run: the same records applied to a bare model with nobody watching.

#include "AppDelegate.h"
#include "BenchApplication.h"
#include "PaintCounter.h"
#include "UserDefaults.h"
#include "model/Model.h"
#include "pages/CVDevicesPageController.h"
#include "pages/CVDevicesView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kComputers = 1000;
constexpr int kDevices = 2;

// Ids in an order that lands each computer somewhere inside the list, online and offline,
// some shared by other accounts.
QJsonObject Computer(int id)
{
    QJsonArray devices;
    for (int d = 0; d < kDevices; ++d)
        devices.append(QJsonObject{{"id_device", QStringLiteral("%1-%2").arg(id).arg(d)},
                                   {"name", QStringLiteral("device %1").arg(d)},
                                   {"status", "online"},
                                   {"usb_info", QJsonObject{{"class", 8}, {"sub_class", 6}, {"protocol", 80}}}});
    QJsonObject record{{"id_comp", QString::number(id)}, {"comp_name", QStringLiteral("pc %1").arg(id)},
                       {"status", id % 3 ? "online" : "offline"}, {"external_ip", "confirmed"}, {"devices", devices}};
    if (id == 0)
        record.insert("local", true);
    if (id % 7 == 3)
        record.insert("email", QStringLiteral("owner%1@example.com").arg(id % 4));
    return record;
}

std::vector<QJsonObject> Arrivals()
{
    std::vector<QJsonObject> records;
    for (int i = 0; i < kComputers; ++i)
        records.push_back(Computer((i * 617) % kComputers));
    return records;
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Turns of the event loop, each timed on its own.
class Turns
{
public:
    double longest = 0;
    // One turn; false when it found nothing to do.
    bool run(QEventLoop::ProcessEventsFlags flags)
    {
        const double start = ThreadCpuMs();
        const bool worked = QAbstractEventDispatcher::instance()->processEvents(flags);
        longest = std::max(longest, ThreadCpuMs() - start);
        return worked;
    }
    // Runs what is due now, until a turn finds nothing to do.
    void drain()
    {
        for (int round = 0; round < 100 && run(QEventLoop::AllEvents); ++round) {
        }
    }
};

struct Page
{
    QTemporaryDir folder;
    UserDefaults defaults{std::make_unique<QSettings>(folder.filePath("defaults.ini"), QSettings::IniFormat)};
    Model model;
    QMainWindow window;
    AppDelegate app{&window, {"bench", "--no-setup"}, defaults};

    Page()
    {
        app.setModel(&model);
        app.setupPages();
        model.logIn();
        app.activateDevices();
        window.resize(800, 600);
        window.show();
        Turns().drain();
        counter = std::make_unique<PaintCounter>(app.devicesController->devicesView()->viewport());
    }
    std::unique_ptr<PaintCounter> counter;
};

void BM_ThousandComputersArrive(benchmark::State& state)
{
    App();
    const bool page = state.range(0) != 0;
    const std::vector<QJsonObject> records = Arrivals();
    Turns turns;
    int paints = 0;
    for (auto _ : state) {
        auto shown = page ? std::make_unique<Page>() : nullptr;
        Model bare;
        bare.logIn();
        const double start = ThreadCpuMs();
        for (const QJsonObject& record : records) {
            const double handler = ThreadCpuMs();
            if (shown)
                shown->app.corvantiComputer(nullptr, record);
            else
                bare.updateNodeFromJson(record);
            turns.longest = std::max(turns.longest, ThreadCpuMs() - handler);
            turns.drain();
        }
        if (shown) {
            CVDevicesPageController* devices = shown->app.devicesController;
            QElapsedTimer limit;
            limit.start();
            while (devices->devicesView()->model()->rowCount() != devices->rootChildren().size() && limit.elapsed() < 5000)
                turns.run(QEventLoop::WaitForMoreEvents);
            turns.drain();
        }
        state.SetIterationTime((ThreadCpuMs() - start) / 1e3);
        paints += shown ? shown->counter->paints : 0;
        if ((shown ? shown->model : bare).nodes().size() < kComputers * 6 / 7)
            state.SkipWithError("computers lost");
        if (shown && shown->app.devicesController->devicesView()->model()->rowCount() != shown->app.devicesController->rootChildren().size())
            state.SkipWithError("the outline does not list them all");
    }
    state.counters["longest_ms"] = turns.longest;
    state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_ThousandComputersArrive)->Arg(0)->Arg(1)->ArgName("page")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
