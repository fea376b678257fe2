// The computer list under a stream of "computer_changed" events: 100 computers with 20 USB
// devices each, one computer changing per event (its devices alternate between two states).
// Each event applies the record and sorts the list, as the application does.
#include "model/Device.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"

#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kComputers = 100;
constexpr int kDevices = 20;

// Version picks which half of the devices is shared: in version 0 devices 1, 3, 5 and so on are
// shared, in version 1 devices 0, 2, 4 and so on. Going from one version to the other therefore
// changes the status of all 20 devices.
QJsonObject ComputerRecord(int computer, int version)
{
    QJsonArray devices;
    for (int d = 0; d < kDevices; ++d) {
        QJsonObject device{{"id_device", QString::number(d)},
                           {"name", QStringLiteral("device %1").arg(d)},
                           {"status", (d + version) % 2 ? "shared" : "online"},
                           {"usb_info", QJsonObject{{"class", 8}, {"sub_class", 6}, {"protocol", 80}}}};
        // Only a shared device carries connect_info, so applying the other version also adds or
        // drops this object.
        if ((d + version) % 2)
            device.insert("connect_info", QJsonObject{{"id_connection", QStringLiteral("%1-%2").arg(computer).arg(d)},
                                                      {"id_comp_client", "0"}, {"status", "sharing"}, {"compress", "lz4"}});
        devices.append(device);
    }
    QJsonObject record{{"id_comp", QString::number(computer)},
                       {"comp_name", QStringLiteral("computer %1").arg(computer)},
                       {"status", "online"},
                       {"external_ip", "confirmed"},
                       {"devices", devices}};
    if (computer == 0)
        record.insert("local", true);
    // Computers 4, 9, 14 and so on get an owner, 20 of the 100. The remainder by 3 spreads them
    // over three addresses: 4 gives owner1, 9 gives owner0, 14 gives owner2.
    if (computer % 5 == 4)
        record.insert("email", QStringLiteral("owner%1@example.com").arg(computer % 3));
    return record;
}

void BM_ComputerChangedEvent(benchmark::State& state)
{
    const bool observed = state.range(0) != 0;
    Model model;
    model.logIn();
    std::vector<QJsonObject> records[2];
    for (int version = 0; version < 2; ++version) {
        for (int computer = 0; computer < kComputers; ++computer)
            records[version].push_back(ComputerRecord(computer, version));
    }
    // Version 0 is loaded before the timing starts, so the loop measures changes to known
    // computers and not their first insertion.
    for (const QJsonObject& record : records[0])
        model.updateNodeFromJson(record);

    // Views follow the list and every device's action, as the devices page does.
    QObject view;
    long notifications = 0;
    if (observed) {
        model.observe(ModelKey::nodes, &view, [&] { ++notifications; });
        for (const NodePtr& node : model.nodes()) {
            node->observe(ModelKey::devices, &view, [&] { ++notifications; });
            for (const DevicePtr& device : node->devices())
                device->observe(ModelKey::action, &view, [&] { ++notifications; });
        }
    }

    size_t event = 0;
    for (auto _ : state) {
        const size_t computer = event % kComputers;
        // The first round must differ from what is loaded: events 0 to 99 give version 1, events
        // 100 to 199 give version 0. Without the + 1 the first hundred events would apply records
        // equal to those already there.
        const int version = int((event / kComputers + 1) % 2);
        model.updateNodeFromJson(records[version][computer]);
        ++event;
    }
    benchmark::DoNotOptimize(notifications);
    state.SetItemsProcessed(int64_t(state.iterations()));
    // Updates must find the existing computers by their id, so the count has to stay at 100.
    if (model.nodes().size() != kComputers)
        state.SkipWithError("computers lost");
}

} // namespace

// The argument becomes observed: 0 runs without observers, 1 with them, and the difference is the
// cost of notifying.
BENCHMARK(BM_ComputerChangedEvent)->Arg(0)->Arg(1)->ArgName("observed")->Unit(benchmark::kMicrosecond);
