// Computers arriving one "computer_changed" each into the devices page in its window, until the
// outline lists them all. Either each event is handled in its own turn of the event loop as the
// bridge delivers one message (optionally one every `spacing_us`, waiting not counted), or all
// of them in one turn, as the bridge delivers one batch read from one write. Time: the main
// thread's CPU time over the whole run; counter "longest_ms": the CPU time of the longest single
// turn of the event loop. With the page, one write goes through the bridge (a library that hands
// it out in one pull), which hands it to the main thread in turns of its own. Reference in the
// same run: the same records applied to a bare model with nobody watching.
// Updated: 1,000 computers of 20 devices each listed, the window at the top of the list; one
// computer's record changes (half of its devices alternate between shared and not), timed
// until the outline has settled; the computers updated are the first 40 listed or the last 40.
// Under callgrind, --toggle-collect='*UpdateOneComputer*' counts that work alone.

#include "AppDelegate.h"
#include "bridge/CorvantiDll.h"
#include "BenchApplication.h"
#include "PaintCounter.h"
#include "settings/UserDefaults.h"
#include "model/Model.h"
#include "model/Node.h"
#include "pages/CVDevicesPageController.h"
#include "pages/CVDevicesView.h"
#include "BatchLibrary.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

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

std::string OneWrite(const std::vector<QJsonObject>& records)
{
    QJsonArray events;
    for (const QJsonObject& record : records)
        events.append(QJsonObject{{"event", "computer_changed"}, {"id_comp", record.value("id_comp")}, {"comp_info", record}});
    return QJsonDocument(events).toJson(QJsonDocument::Compact).toStdString();
}

// 617 is prime to both counts used: every id comes once.
std::vector<QJsonObject> Arrivals(int computers)
{
    std::vector<QJsonObject> records;
    for (int i = 0; i < computers; ++i)
        records.push_back(Computer(int((qint64(i) * 617) % computers)));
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

// Arguments: number of computers; 1 when they come in one write; microseconds between messages
// (0: as fast as the page takes them); 1 with the devices page, 0 for the bare model.
void BM_ComputersArrive(benchmark::State& state)
{
    App();
    const int computers = int(state.range(0));
    const bool oneWrite = state.range(1) != 0;
    const qint64 spacingUs = state.range(2);
    const bool page = state.range(3) != 0;
    const std::vector<QJsonObject> records = Arrivals(computers);
    Turns turns;
    int paints = 0;
    BatchLibrary::batch = oneWrite ? OneWrite(records) : std::string();
    for (auto _ : state) {
        auto shown = page ? std::make_unique<Page>() : nullptr;
        Model bare;
        bare.logIn();
        const auto handle = [&](const QJsonObject& record) {
            if (shown)
                shown->app.corvantiComputer(nullptr, record);
            else
                bare.updateNodeFromJson(record);
        };
        const double start = ThreadCpuMs();
        if (oneWrite && shown) {
            // The bridge hands the write over in turns of its own; each is timed as a turn.
            CorvantiDll dll(BatchLibrary::api());
            dll.startWithDelegate(&shown->app);
            BatchLibrary::callback();
            QElapsedTimer limit;
            limit.start();
            while (shown->model.nodes().size() < qsizetype(records.size()) && limit.elapsed() < 60000)
                turns.run(QEventLoop::WaitForMoreEvents);
            turns.drain();
            dll.stop();
        } else if (oneWrite) {
            const double handler = ThreadCpuMs();
            for (const QJsonObject& record : records)
                handle(record);
            turns.longest = std::max(turns.longest, ThreadCpuMs() - handler);
            turns.drain();
        } else {
            QElapsedTimer clock;
            clock.start();
            qint64 due = 0;
            for (const QJsonObject& record : records) {
                if (spacingUs > 0) {
                    due += spacingUs;
                    const qint64 early = due - clock.nsecsElapsed() / 1000;
                    if (early > 0)
                        QThread::usleep(quint64(early));
                }
                const double handler = ThreadCpuMs();
                handle(record);
                turns.longest = std::max(turns.longest, ThreadCpuMs() - handler);
                turns.drain();
            }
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
        if ((shown ? shown->model : bare).nodes().size() < computers * 6 / 7)
            state.SkipWithError("computers lost");
        if (shown && shown->app.devicesController->devicesView()->model()->rowCount() != shown->app.devicesController->rootChildren().size())
            state.SkipWithError("the outline does not list them all");
    }
    state.counters["longest_ms"] = turns.longest;
    state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}

constexpr int kUpdatedComputers = 1000;
constexpr int kUpdatedDevices = 20;

QJsonObject UpdatedComputer(const QString& id, int version)
{
    QJsonArray devices;
    for (int d = 0; d < kUpdatedDevices; ++d) {
        const bool shared = (d + version) % 2;
        QJsonObject device{{"id_device", QStringLiteral("%1-%2").arg(id).arg(d)},
                           {"name", QStringLiteral("device %1").arg(d)},
                           {"description", QStringLiteral("desk %1 (%2)").arg(d).arg(version)},
                           {"status", shared ? "shared" : "online"},
                           {"usb_info", QJsonObject{{"class", 8}, {"sub_class", 6}, {"protocol", 80}}}};
        if (shared)
            device.insert("connect_info", QJsonObject{{"id_connection", QStringLiteral("%1-%2").arg(id).arg(d)},
                                                      {"id_comp_client", "0"}, {"status", "sharing"}, {"compress", "lz4"}});
        devices.append(device);
    }
    QJsonObject record{{"id_comp", id}, {"comp_name", "pc " + id}, {"status", "online"}, {"external_ip", "confirmed"}, {"devices", devices}};
    if (id == QLatin1String("0"))
        record.insert("local", true);
    return record;
}

// The record handled and everything it posted run, as one update of the application.
[[gnu::noinline]] void UpdateOneComputer(Page& page, const QJsonObject& record)
{
    page.app.corvantiComputer(nullptr, record);
    Turns().drain();
}

// Argument: 0 for the first 40 computers listed, 1 for the last 40.
void BM_OneComputerUpdated(benchmark::State& state)
{
    App();
    Page page;
    for (int id = 0; id < kUpdatedComputers; ++id)
        page.app.corvantiComputer(nullptr, UpdatedComputer(QString::number(id), 0));
    CVDevicesView* view = page.app.devicesController->devicesView();
    QElapsedTimer limit;
    limit.start();
    while (view->model()->rowCount() != kUpdatedComputers && limit.elapsed() < 10000)
        Turns().run(QEventLoop::WaitForMoreEvents);
    Turns().drain();
    view->scrollToTop();
    Turns().drain();
    const QList<NodePtr>& listed = view->devicesModel()->nodes();
    if (listed.size() != kUpdatedComputers) {
        state.SkipWithError("the outline does not list them all");
        return;
    }
    QStringList ids;
    for (int i = 0; i < 40; ++i)
        ids.append(listed.at(state.range(0) ? listed.size() - 40 + i : i)->nodeId());
    int turn = 0;
    for (auto _ : state) {
        const double start = ThreadCpuMs();
        UpdateOneComputer(page, UpdatedComputer(ids.at(turn % ids.size()), 1 + turn / ids.size() % 2));
        ++turn;
        state.SetIterationTime((ThreadCpuMs() - start) / 1e3);
    }
}

} // namespace

BENCHMARK(BM_OneComputerUpdated)->ArgName("last")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(80);

BENCHMARK(BM_ComputersArrive)
    ->ArgNames({"computers", "one_write", "spacing_us", "page"})
    ->Args({1000, 0, 0, 0})
    ->Args({1000, 0, 0, 1})
    ->Args({1000, 1, 0, 1})
    ->Args({10000, 1, 0, 1})
    ->Args({10000, 0, 2000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
