// The devices outline with 100 computers of 20 devices each, the changed computer's rows in view:
// one "computer_changed" timed from the event's handler until the outline's visible area has been
// painted. Incremental: the devices page in its window reacts as it does in the application.
// Rebuild: the same event into a model of the same data, then the whole outline reset, expanded
// and painted at the same place. Both sides run in the same process over the same records.

#include "AppDelegate.h"
#include "BenchApplication.h"
#include "PaintCounter.h"
#include "settings/UserDefaults.h"
#include "model/Model.h"
#include "model/Node.h"
#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesPageController.h"
#include "pages/CVDevicesView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kComputers = 100;
constexpr int kDevices = 20;
constexpr int kChanged = 50;

// version alternates what half of the devices show (shared with a connection, or not).
QJsonObject Computer(int id, int version)
{
    QJsonArray devices;
    for (int d = 0; d < kDevices; ++d) {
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
    QJsonObject record{{"id_comp", QString::number(id)}, {"comp_name", QStringLiteral("pc %1").arg(id)}, {"status", "online"},
                       {"external_ip", "confirmed"}, {"devices", devices}};
    if (id == 0)
        record.insert("local", true);
    return record;
}

// Runs the event loop until the widget has painted after `before` and a further round of events
// paints nothing more; false when that takes longer than a few seconds.
bool WaitUntilRedrawn(const PaintCounter& counter, int before)
{
    QElapsedTimer clock;
    clock.start();
    int seen = -1;
    while (counter.paints == before || counter.paints != seen) {
        seen = counter.paints;
        QCoreApplication::processEvents();
        if (clock.elapsed() > 5000)
            return false;
    }
    return true;
}

struct Page
{
    QTemporaryDir folder;
    UserDefaults defaults{std::make_unique<QSettings>(folder.filePath("defaults.ini"), QSettings::IniFormat)};
    Model model;
    QMainWindow window;
    AppDelegate app{&window, {"bench", "--no-setup"}, defaults};
    std::unique_ptr<PaintCounter> counter;

    Page()
    {
        app.setModel(&model);
        app.setupPages();
        model.logIn();
        for (int id = 0; id < kComputers; ++id)
            app.corvantiComputer(nullptr, Computer(id, 0));
        app.activateDevices();
        window.resize(800, 600);
        window.show();
        CVDevicesView* view = app.devicesController->devicesView();
        counter = std::make_unique<PaintCounter>(view->viewport());
        WaitUntilRedrawn(*counter, -1);
        view->scrollTo(view->devicesModel()->indexOfNode(model.findNodeWithId(QString::number(kChanged)).get()),
                       QAbstractItemView::PositionAtTop);
        WaitUntilRedrawn(*counter, counter->paints);
    }
};

struct Rebuilt
{
    Model model;
    CVDevicesView view;
    std::unique_ptr<CVDevicesModel> items;
    PaintCounter counter{view.viewport()};

    explicit Rebuilt(QSize viewSize)
    {
        model.logIn();
        for (int id = 0; id < kComputers; ++id)
            model.updateNodeFromJson(Computer(id, 0));
        view.resize(viewSize);
        view.show();
        rebuild();
        WaitUntilRedrawn(counter, -1);
    }
    void rebuild()
    {
        auto fresh = std::make_unique<CVDevicesModel>();
        fresh->setNodes(model.nodes());
        view.setDevicesModel(fresh.get());
        view.expandAll();
        view.scrollTo(fresh->indexOfNode(model.findNodeWithId(QString::number(kChanged)).get()), QAbstractItemView::PositionAtTop);
        items = std::move(fresh);
    }
};

void BM_ComputerChangedRedrawn(benchmark::State& state)
{
    App();
    const QJsonObject records[] = {Computer(kChanged, 1), Computer(kChanged, 0)};
    Page page;
    CVDevicesView* shown = page.app.devicesController->devicesView();
    if (state.range(0) == 0) {
        int turn = 0;
        const int start = page.counter->paints;
        for (auto _ : state) {
            const int before = page.counter->paints;
            page.app.corvantiComputer(nullptr, records[turn++ % 2]);
            if (!WaitUntilRedrawn(*page.counter, before))
                state.SkipWithError("the outline was not redrawn");
        }
        state.counters["paints"] = benchmark::Counter(page.counter->paints - start, benchmark::Counter::kAvgIterations);
        return;
    }
    Rebuilt outline(shown->size());
    int turn = 0;
    const int start = outline.counter.paints;
    for (auto _ : state) {
        const int before = outline.counter.paints;
        outline.model.updateNodeFromJson(records[turn++ % 2]);
        outline.rebuild();
        if (!WaitUntilRedrawn(outline.counter, before))
            state.SkipWithError("the outline was not redrawn");
    }
    state.counters["paints"] = benchmark::Counter(outline.counter.paints - start, benchmark::Counter::kAvgIterations);
}

// For reference: the paint of the same visible rows alone, which both sides above include.
void BM_VisibleRowsPainted(benchmark::State& state)
{
    App();
    Page page;
    QWidget* viewport = page.app.devicesController->devicesView()->viewport();
    for (auto _ : state)
        viewport->repaint();
}

} // namespace

BENCHMARK(BM_VisibleRowsPainted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputerChangedRedrawn)->Arg(0)->Arg(1)->ArgName("rebuild")->Unit(benchmark::kMicrosecond);
