// Arbitrary JSON values, as the local service might send them, through the converters into
// the application's vocabulary and into the model. Nothing may crash or throw, the converters
// must never change their source, and what they build must keep its promised shape.
#include "DllModel.h"
#include "OldFormat.h"
#include "ProxySettings.h"

#include "JSON/ValueText.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Uses abort() rather than assert(), so a failed check stops the run in builds with NDEBUG too;
// the text goes to stderr first.
void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// The order matters: a value's type is tested before its members are looked up, so a wrong shape
// ends in a named check and not inside the JSON library.
void CheckTree(const Json::Value& tree)
{
    Require(tree.isObject(), "a tree is an object");
    Require(tree.isMember("devices") && tree["devices"].isArray(), "a tree has a devices array");
    for (const Json::Value& device : tree["devices"]) {
        Require(device.isObject(), "a device is an object");
        // Reading a missing member of a const value gives null, so this one test catches both an
        // absent id and an id that is not a string.
        Require(device["id_device"].isString(), "a device has its id");
        // These parts may be absent; only a part that is present has to be an object.
        for (const char* child : {"usb_info", "com_info", "connect_info"}) {
            if (device.isMember(child))
                Require(device[child].isObject(), "a device's part is an object");
        }
        if (device.isMember("invites")) {
            Require(device["invites"].isArray(), "invites are an array");
            for (const Json::Value& invite : device["invites"])
                Require(invite.isObject(), "an invite is an object");
        }
    }
}

Json::Value Convert(const Json::Value& node)
{
    // A deep copy, so a change the converter made to node would show in the comparison below.
    const Json::Value before = node;
    Json::Value tree = corvanti::control::OldFormatNodeInfo(node);
    Require(node == before, "the converter left its source alone");
    CheckTree(tree);
    return tree;
}

// The value in each place of a node message where the converters read something.
std::vector<Json::Value> Placements(const Json::Value& value)
{
    std::vector<Json::Value> nodes;
    // The smallest node with one device, "d". Each placement starts from a fresh one, so a value
    // put in one place doesn't disturb the next; the input 5 placed at "d", for example, gives
    // {"nid":"A","devs":{"d":5}}.
    auto node = [] {
        Json::Value n(Json::objectValue);
        n["nid"] = "A";
        n["devs"]["d"]["st"] = "onl";
        return n;
    };
    Json::Value n = node();
    n["devs"] = value;
    nodes.push_back(n);
    n = node();
    n["devs"]["d"] = value;
    nodes.push_back(n);
    n = node();
    n["devs"]["d"]["info"] = value;
    nodes.push_back(n);
    n = node();
    n["devs"]["d"]["info"]["usb"] = value;
    nodes.push_back(n);
    n = node();
    // The missing "info" and "usb" levels are created as objects on the way, so the value is the
    // only odd part of the node.
    n["devs"]["d"]["info"]["usb"]["cls"] = value;
    nodes.push_back(n);
    n = node();
    n["devs"]["d"]["info"]["com"] = value;
    nodes.push_back(n);
    n = node();
    n["devs"]["d"]["conn"] = value;
    nodes.push_back(n);
    n = node();
    n["devs"]["d"]["invites"] = value;
    nodes.push_back(n);
    n = node();
    n["eip"] = value;
    n["st"] = value;
    n["nid"] = value;
    nodes.push_back(n);
    return nodes;
}

// Also called with the raw input, hence the test of each level before it is read. An input without
// devices gives just "d"; devices [{"id_device":"x"}] give "x" and "d".
std::vector<std::string> DeviceIds(const Json::Value& tree)
{
    std::vector<std::string> ids;
    if (tree.isObject() && tree.isMember("devices") && tree["devices"].isArray()) {
        for (const Json::Value& device : tree["devices"]) {
            if (device.isObject() && device.isMember("id_device"))
                ids.push_back(corvanti::JSON::AnyValueText(device["id_device"]));
        }
    }
    ids.push_back("d");
    return ids;
}

void FeedModel(const Json::Value& value, const std::vector<Json::Value>& trees)
{
    using corvanti::control::CDllModel;
    std::shared_ptr<CDllModel> model = CDllModel::Create();
    // The callbacks capture a plain pointer: a captured shared_ptr kept inside the model would
    // make the model own itself. The local model outlives every call made here.
    CDllModel* raw = model.get();
    model->SetNodeChangedCallback([raw](const std::string& id) {
        Require(!id.empty(), "only computers with an id are announced");
        // Deadlocks (and so times out) when a lock of the model were still held.
        raw->GetNodeTreeAsJsonValue(id);
    });
    model->SetStatusChangedCallback([raw] { raw->GetStatusAsJsonValue(); });

    // The input can choose the local id: {"nid":"A"} makes it equal to the id built into the
    // placed nodes, while an input without "nid" leaves it as "me".
    const std::string localId = value.isObject() && value.isMember("nid") ? corvanti::JSON::AnyValueText(value["nid"]) : "me";
    model->SetLocalNodeInfo(localId, "");
    // These three calls take the raw input, whatever its shape, before the model has seen any
    // converted tree.
    model->SetKnownNodesIds(value);
    model->SetRemoteTree(value);
    model->SetLocalTree(value);
    for (const Json::Value& tree : trees) {
        // The same tree goes in twice so that the second call meets a model that has already been
        // given it; the local call then offers it once more.
        model->SetRemoteTree(tree);
        model->SetRemoteTree(tree);
        model->SetLocalTree(tree);
        const std::string id = corvanti::JSON::AnyValueText(tree["id_comp"]);
        for (const std::string& device : DeviceIds(tree)) {
            // Results of the lookups are dropped; a crash, an exception or a hang is what would
            // fail here.
            model->GetConnectionIdByDevice(id, device);
            model->IsMyConnection(id, device);
            model->GetConnectionIdByDevice(localId, device);
        }
        model->UpdateNodeName(id, "renamed");
        model->GetNodeTreeAsJsonValue(id);
    }
    for (const std::string& device : DeviceIds(value)) {
        model->GetConnectionIdByDevice(localId, device);
        model->IsMyConnection(localId, device);
    }

    // MergeBanners runs once after UpdateBanners and once after ResetBanners, so it meets the
    // state that each of them leaves.
    model->UpdateBanners(value);
    model->MergeBanners(value);
    model->ResetBanners(value);
    model->MergeBanners(value);
    if (value.isObject() && value.isMember("banners"))
        model->UpdateBanners(value["banners"]);

    // The teardown calls come last, so they work on a model that has already been fed.
    model->SetLocalNodeOnline(false);
    model->OnPipeConnected(false);
    model->RemoveNode(localId);
}

void CheckProxy(const Json::Value& value)
{
    using corvanti::ProxySettings;
    // Any JSON value has to yield a record, and the pointer is checked before it is dereferenced
    // below.
    const ProxySettings::Ptr settings = ProxySettings::JsonToProxySettings(value);
    Require(bool(settings), "a proxy record is always made");
    // The records are compared, not the JSON, so input members that a record doesn't hold make no
    // difference.
    const ProxySettings::Ptr back = ProxySettings::JsonToProxySettings(ProxySettings::ProxySettingsToJson(settings));
    Require(*back == *settings, "proxy settings survive their own JSON form");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json::Value value;
    // Text that doesn't parse is no failure; the run just ends.
    if (!corvanti::JSON::StringToValue(std::string(reinterpret_cast<const char*>(data), size), value))
        return 0;

    const Json::Value before = value;
    Json::Value response = corvanti::control::OldFormatResponse(value);
    Require(response.isObject() && response.size() <= 6, "a response has at most its six members");
    Require(value == before, "the response converter left its source alone");

    // Ten trees in all: one from the input taken as a whole node and nine from its placements.
    std::vector<Json::Value> trees;
    trees.push_back(Convert(value));
    for (const Json::Value& node : Placements(value))
        trees.push_back(Convert(node));

    FeedModel(value, trees);
    CheckProxy(value);
    // The first CheckProxy reads the input as the settings themselves; this one puts it a level
    // deeper, under both names at once.
    Json::Value wrapped(Json::objectValue);
    wrapped["proxy_settings"] = value;
    wrapped["proxy_auth"] = value;
    CheckProxy(wrapped);
    return 0;
}
