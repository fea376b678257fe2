// The cost of a "notify_list_devs" of one computer with 1,000 devices: converting it into the
// application's tree and storing it in the model, once changed and once as an unchanged
// repeat (which the local service sends often and which must cost far less).
#include "DllModel.h"
#include "OldFormat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Every member kind that the converters read: USB and serial devices, locked and offline
// ones, connections over UDP and the redirector, invites as an array and as an object.
Json::Value NotifyListDevs(int devices, const std::string& lastNick)
{
    Json::Value node(Json::objectValue);
    node["cmd"] = "notify_list_devs";
    node["tag"] = "n1-42";
    node["nid"] = "6f1c2a9e-remote";
    node["name"] = "Workstation";
    node["st"] = "onl";
    node["eip"] = true;
    node["email"] = "owner@example.com";
    // A reference into node, so the devices are filled in place and not copied in afterwards.
    Json::Value& devs = node["devs"];
    for (int i = 0; i < devices; ++i) {
        char id[32];
        // Spells the index out as a key: 123 gives 2-2.3 and 999 gives 10-9.9. No two indexes
        // share a key, which matters because equal keys would merge two devices into one.
        std::snprintf(id, sizeof(id), "%d-%d.%d", 1 + i / 100, (i / 10) % 10, i % 10);
        Json::Value& d = devs[id];
        // The test for 7 comes first, so device 77 is "lok" although 11 divides it too.
        d["st"] = i % 7 == 0 ? "lok" : (i % 11 == 0 ? "off" : "onl");
        Json::Value& info = d["info"];
        info["name"] = "Device " + std::to_string(i);
        // Only the last device takes its nick from the caller, so two trees made with different
        // nicks differ in this one string.
        info["nick"] = i == devices - 1 ? lastNick : "nick " + std::to_string(i);
        // Indexes ending in 9 are serial, 100 of every 1000; the rest are USB.
        if (i % 10 == 9) {
            info["kind"] = "ser";
            info["com"]["original_name"] = "ttyS" + std::to_string(i);
        } else {
            info["kind"] = "usb";
            Json::Value& usb = info["usb"];
            usb["cls"].append(8);
            usb["cls"].append(6);
            usb["cls"].append(80);
            usb["vid"] = "0781";
            usb["pid"] = "5567";
            usb["rev"] = "0100";
            usb["loc"] = id;
        }
        // Devices 0, 3, 6 and so on get a connection, with the link alternating: 3 is "udp", 6 is
        // "redirector".
        if (i % 3 == 0) {
            Json::Value& conn = d["conn"];
            conn["cid"] = "c" + std::to_string(i);
            conn["nid_server"] = "6f1c2a9e-remote";
            // The same id that ModelWithLocalTree sets as the local node, so these connections
            // belong to the model's own side.
            conn["nid_client"] = "local-node";
            conn["email_client"] = "me@example.com";
            conn["link"] = i % 2 ? "udp" : "redirector";
            conn["zip"] = "lz4";
            conn["restore"] = true;
            conn["st"] = "shared";
        }
        // Every fifth device gets an array with one invite; the others have no such member at all.
        if (i % 5 == 0) {
            Json::Value invite(Json::objectValue);
            invite["invid"] = "inv" + std::to_string(i);
            invite["to"] = "friend@example.com";
            invite["st"] = "created";
            d["invites"].append(invite);
        }
    }
    return node;
}

// The callback keeps a reference to announced, so the counter must outlive the model. The
// benchmarks declare it first for that reason.
std::shared_ptr<corvanti::control::CDllModel> ModelWithLocalTree(int& announced)
{
    auto model = corvanti::control::CDllModel::Create();
    // Set before the local node and tree, so any announcement that these cause is in the counter
    // as well.
    model->SetNodeChangedCallback([&announced](const std::string&) { ++announced; });
    model->SetLocalNodeInfo("local-node", "Me");
    model->SetLocalTree(corvanti::control::OldFormatNodeInfo(NotifyListDevs(3, "x")));
    return model;
}

// Built on the first call and then shared. It differs from NodeB only in the nick of device 999,
// the smallest change that the model has to notice.
const Json::Value& NodeA()
{
    static const Json::Value node = NotifyListDevs(1000, "first");
    return node;
}

const Json::Value& NodeB()
{
    static const Json::Value node = NotifyListDevs(1000, "second");
    return node;
}

// Conversion alone, the part to take off the two convert-and-store figures when judging the
// model's own share.
void BM_Convert(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(corvanti::control::OldFormatNodeInfo(NodeA()));
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMicrosecond);

// Converting and storing: every tree differs from the stored one (in its last device).
void BM_ConvertAndStoreChanged(benchmark::State& state)
{
    int announced = 0;
    auto model = ModelWithLocalTree(announced);
    bool flip = false;
    for (auto _ : state) {
        // The order is B, A, B and so on, so no tree equals the one stored just before it.
        model->SetRemoteTree(corvanti::control::OldFormatNodeInfo(flip ? NodeA() : NodeB()));
        flip = !flip;
    }
    // The plain total over the run, not a rate: compare it with the iterations to see how often a
    // store was announced.
    state.counters["announced"] = announced;
}
BENCHMARK(BM_ConvertAndStoreChanged)->Unit(benchmark::kMicrosecond);

void BM_ConvertAndStoreRepeat(benchmark::State& state)
{
    int announced = 0;
    auto model = ModelWithLocalTree(announced);
    for (auto _ : state)
        model->SetRemoteTree(corvanti::control::OldFormatNodeInfo(NodeA()));
    state.counters["announced"] = announced;
}
BENCHMARK(BM_ConvertAndStoreRepeat)->Unit(benchmark::kMicrosecond);

// The model's part alone, with trees converted beforehand.
void BM_StoreChanged(benchmark::State& state)
{
    int announced = 0;
    auto model = ModelWithLocalTree(announced);
    // Both trees are converted before the loop and only passed in there, which leaves the
    // conversion out of the time.
    const Json::Value a = corvanti::control::OldFormatNodeInfo(NodeA());
    const Json::Value b = corvanti::control::OldFormatNodeInfo(NodeB());
    bool flip = false;
    for (auto _ : state) {
        model->SetRemoteTree(flip ? a : b);
        flip = !flip;
    }
    state.counters["announced"] = announced;
}
BENCHMARK(BM_StoreChanged)->Unit(benchmark::kMicrosecond);

void BM_StoreRepeat(benchmark::State& state)
{
    int announced = 0;
    auto model = ModelWithLocalTree(announced);
    const Json::Value a = corvanti::control::OldFormatNodeInfo(NodeA());
    for (auto _ : state)
        model->SetRemoteTree(a);
    state.counters["announced"] = announced;
}
BENCHMARK(BM_StoreRepeat)->Unit(benchmark::kMicrosecond);

}

namespace {
// A deep copy of the input tree and its release, as a yardstick: a figure above that falls below
// this one cost less than copying the message once.
void BM_CopyBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        Json::Value copy = NodeA();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMicrosecond);
}
