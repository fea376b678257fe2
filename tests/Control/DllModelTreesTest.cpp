/*
 * Checks how CDllModel stores the device trees of this computer and of others, and which node ids
 * it announces. The fixture records the announced ids in order, so tests can check what is held
 * back, what is sent later and what is ignored as unchanged. Remote trees are announced once the
 * local tree is there, which makes the order of SetLocalNodeInfo, SetLocalTree and SetRemoteTree
 * matter throughout. Further tests look up connections by device, feed in malformed trees and
 * confirm that callbacks run with the tree lock released.
 */
#include "DllModel.h"
#include "OldFormat.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace corvanti::control;
using control_test::Compact;

namespace {

class DllModelTrees : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = CDllModel::Create();
        model->SetNodeChangedCallback([this](const std::string& id) { announced.push_back(id); });
    }

    // A thread that is still joinable ends the program when destroyed. These threads also use the
    // fixture and its model, so they have to finish before the members go away.
    void TearDown() override
    {
        for (std::thread& reader : readers)
            reader.join();
    }

    // The name is derived from the id, so "A" gets "A-name". The extra text is pasted into the
    // device array as it is, and callers put the commas between devices themselves.
    static Json::Value Remote(const std::string& id, const std::string& extra = "")
    {
        return JsonFromText("{\"id_comp\":\"" + id + "\",\"comp_name\":\"" + id + "-name\",\"devices\":[" + extra + "]}");
    }

    // On a model with no local tree this is the first fill, which announces "me" and any waiting
    // remote trees. Tests that check later changes clear the list afterwards.
    void FillLocal(const std::string& devices = "")
    {
        model->SetLocalNodeInfo("me", "Me");
        model->SetLocalTree(JsonFromText("{\"id_comp\":\"me\",\"comp_name\":\"Me\",\"devices\":[" + devices + "]}"));
    }

    // True when another thread can take the model's tree lock now (it is not held).
    bool TreeLockIsFree()
    {
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        // The thread is kept for TearDown and not joined here, since it may still be blocked when
        // the wait runs out. A join at this point would hang in just the case that should return
        // false.
        readers.emplace_back([this, p = std::move(done)]() mutable {
            model->GetNodeTreeAsJsonValue("me");
            p.set_value();
        });
        return finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }

    std::shared_ptr<CDllModel> model;
    std::vector<std::string> announced;
    std::vector<std::thread> readers;
};

// Three kinds of device for the lookup tests: one in use by this computer, one in use by another,
// and one without connection data.
const char* connectedDevice =
    "{\"id_device\":\"d1\",\"connect_info\":{\"id_connection\":\"c1\",\"id_comp_client\":\"me\"}}";
const char* otherClientDevice =
    "{\"id_device\":\"d2\",\"connect_info\":{\"id_connection\":\"c2\",\"id_comp_client\":\"third\"}}";
const char* idleDevice = "{\"id_device\":\"d3\"}";

}

TEST_F(DllModelTrees, RemoteTreesBeforeTheLocalOneAreAnnouncedWithIt)
{
    model->SetLocalNodeInfo("me", "Me");
    // B is stored before A, but they are announced by id after the local tree, so the expected
    // order is me, A, B.
    model->SetRemoteTree(Remote("B"));
    model->SetRemoteTree(Remote("A"));
    EXPECT_TRUE(announced.empty());
    model->SetLocalTree(JsonFromText("{\"id_comp\":\"me\",\"devices\":[]}"));
    EXPECT_EQ(announced, (std::vector<std::string>{"me", "A", "B"}));

    // Afterwards every change is announced at once.
    announced.clear();
    model->SetRemoteTree(Remote("C"));
    EXPECT_EQ(announced, (std::vector<std::string>{"C"}));
}

TEST_F(DllModelTrees, AnUnchangedRepeatIsNotAnnounced)
{
    FillLocal();
    announced.clear();
    model->SetRemoteTree(Remote("A"));
    // Three stores of A, two equal and one differing by its tag, give a single announcement.
    model->SetRemoteTree(Remote("A"));
    // The tag of a message never counts as a change.
    Json::Value tagged = Remote("A");
    tagged["tag"] = "t-17";
    model->SetRemoteTree(tagged);
    EXPECT_EQ(announced, (std::vector<std::string>{"A"}));
    EXPECT_FALSE(model->GetNodeTreeAsJsonValue("A").isMember("tag"));

    // A real change arrives together with a new tag. It is announced once more, and the tag still
    // doesn't reach the stored tree.
    Json::Value renamed = Remote("A");
    renamed["comp_name"] = "new";
    renamed["tag"] = "t-18";
    model->SetRemoteTree(renamed);
    EXPECT_EQ(announced, (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("A")["comp_name"], Json::Value("new"));
    EXPECT_FALSE(model->GetNodeTreeAsJsonValue("A").isMember("tag"));
}

TEST_F(DllModelTrees, ASecondEqualDeviceListIsNotAnnounced)
{
    FillLocal(idleDevice);
    EXPECT_EQ(announced, (std::vector<std::string>{"me"}));
    Json::Value again = JsonFromText(std::string("{\"id_comp\":\"me\",\"comp_name\":\"Me\",\"tag\":\"x\",\"devices\":[") + idleDevice + "]}");
    // Differs from the stored tree by its tag alone, so the count stays at 1 until the name
    // changes too.
    model->SetLocalTree(again);
    EXPECT_EQ(announced.size(), 1u);
    again["comp_name"] = "Renamed";
    model->SetLocalTree(again);
    EXPECT_EQ(announced, (std::vector<std::string>{"me", "me"}));
}

TEST_F(DllModelTrees, TheLocalTreeGetsWhatOnlyTheModelKnows)
{
    model->SetLocalNodeInfo("me", "Me");
    model->SetLocalNodeExtIp(true);
    // "access" is replaced by "locked", which is true for exactly "deny"; the comparison is
    // case-sensitive, so "DENY" gives false. A device without "access" gets no "locked", and
    // entries that aren't objects stay in place untouched. The incoming "offline" is overridden
    // because receiving this tree marks the computer online.
    model->SetLocalTree(JsonFromText("{\"id_comp\":\"me\",\"status\":\"offline\",\"tag\":\"t\",\"devices\":["
                          "{\"id_device\":\"a\",\"access\":\"deny\"},"
                          "{\"id_device\":\"b\",\"access\":\"allow\"},"
                          "{\"id_device\":\"c\",\"access\":\"DENY\"},"
                          "{\"id_device\":\"d\"},\"junk\",7]}"));
    const Json::Value tree = model->GetNodeTreeAsJsonValue("me");
    EXPECT_EQ(Compact(tree),
              "{\"devices\":[{\"id_device\":\"a\",\"locked\":true},{\"id_device\":\"b\",\"locked\":false},"
              "{\"id_device\":\"c\",\"locked\":false},{\"id_device\":\"d\"},\"junk\",7],"
              "\"external_ip\":\"confirmed\",\"id_comp\":\"me\",\"local\":true,\"status\":\"online\"}");

    model->SetLocalNodeExtIp(false);
    // A local tree needs no id of its own: it is filed under the id from SetLocalNodeInfo.
    model->SetLocalTree(JsonFromText("{\"devices\":[]}"));
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("me")["external_ip"], Json::Value("none"));
}

// There are three values to tell apart: empty before any report, "none" after false and
// "confirmed" after true.
TEST_F(DllModelTrees, ExternalAddressIsEmptyUntilReported)
{
    FillLocal();
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("me")["external_ip"], Json::Value(""));
}

TEST_F(DllModelTrees, ThisComputersIdIsNeverARemoteTree)
{
    // Stored as a remote tree at first, because the model doesn't know its own id yet. Once the id
    // is known the entry is gone, and null says that the local tree has not arrived.
    model->SetRemoteTree(Remote("me"));
    model->SetLocalNodeInfo("me", "Me");
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("me")), "null");
    FillLocal();
    announced.clear();
    // The rejected tree holds one device, so a count of 0 afterwards proves that the local tree
    // was not overwritten.
    model->SetRemoteTree(Remote("me", idleDevice));
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("me")["devices"].size(), 0u);
}

TEST_F(DllModelTrees, KnowingTheLocalIdDropsItsRemoteTree)
{
    model->SetRemoteTree(Remote("me"));
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("me")["comp_name"], Json::Value("me-name"));
    // An empty id leaves "this computer" unknown, so no tree is dropped. It never counts as the
    // local id either, as the check on the empty string below shows.
    model->SetLocalNodeInfo("", "");
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("me")["comp_name"], Json::Value("me-name"));
    model->SetLocalNodeInfo("me", "");
    EXPECT_TRUE(model->GetNodeTreeAsJsonValue("me").isNull());
    EXPECT_TRUE(model->IsLocalNodeId("me"));
    EXPECT_FALSE(model->IsLocalNodeId(""));
    EXPECT_FALSE(model->IsLocalNodeId("other"));
}

TEST_F(DllModelTrees, TreesWithoutAnIdAreIgnored)
{
    FillLocal();
    announced.clear();
    // Covers a missing, empty or null id, a root that isn't an object, and an id that is itself an
    // array or object.
    for (const std::string text : {"{\"devices\":[]}", "{\"id_comp\":\"\"}", "{\"id_comp\":null}", "null", "[1]", "\"A\"",
                                   "{\"id_comp\":[\"A\"]}", "{\"id_comp\":{}}"})
        model->SetRemoteTree(JsonFromText(text));
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("")), "{}");
    // A container is no id: nothing is filed under its JSON text.
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("[\"A\"]")), "{}");
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("{}")), "{}");
}

TEST_F(DllModelTrees, UpdateNodeName)
{
    FillLocal();
    model->SetRemoteTree(Remote("A"));
    announced.clear();
    // These are the names already stored, so nothing is announced. An unknown id is ignored and
    // creates no entry.
    model->UpdateNodeName("A", "A-name");
    model->UpdateNodeName("me", "Me");
    model->UpdateNodeName("unknown", "x");
    EXPECT_TRUE(announced.empty());
    model->UpdateNodeName("A", "Alpha");
    model->UpdateNodeName("me", "Mine");
    EXPECT_EQ(announced, (std::vector<std::string>{"A", "me"}));
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("A")["comp_name"], Json::Value("Alpha"));
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("me")["comp_name"], Json::Value("Mine"));
}

TEST_F(DllModelTrees, RemoveNode)
{
    FillLocal();
    model->SetRemoteTree(Remote("A"));
    announced.clear();
    // Removing another computer has no effect here, and its tree can still be read. Removing this
    // one forgets the local id and all the trees, without an announcement.
    model->RemoveNode("A");
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("A")["id_comp"], Json::Value("A"));
    model->RemoveNode("me");
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(model->GetLocalNodeId(), "");
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("A")), "{}");
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("me")), "{}");

    // The next device list is a first fill again and announces what arrived meanwhile.
    model->SetRemoteTree(Remote("B"));
    FillLocal();
    EXPECT_EQ(announced, (std::vector<std::string>{"me", "B"}));
}

// Null means that the id is this computer's but its tree has not come yet. An empty object means
// that the id is unknown.
TEST_F(DllModelTrees, GetNodeTree)
{
    model->SetLocalNodeInfo("me", "Me");
    EXPECT_TRUE(model->GetNodeTreeAsJsonValue("me").isNull());
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("nobody")), "{}");
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("")), "{}");
}

TEST_F(DllModelTrees, ConnectionIdByDevice)
{
    FillLocal(std::string(connectedDevice) + "," + idleDevice);
    model->SetRemoteTree(Remote("A", std::string(otherClientDevice) + "," + idleDevice +
                                         ",{\"id_device\":\"d4\",\"connect_info\":\"c4\"}"
                                         ",{\"id_device\":\"d5\",\"connect_info\":{}}"));
    // An empty result covers all the ways to have no connection: an idle or unknown device,
    // connection data that is a string or lacks an id, and an unknown or empty computer id.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"me", "d1", "c1"}, {"me", "d3", ""}, {"me", "d9", ""},
        {"A", "d2", "c2"}, {"A", "d3", ""}, {"A", "d4", ""}, {"A", "d5", ""},
        {"B", "d2", ""}, {"", "d1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model->GetConnectionIdByDevice(std::get<0>(c), std::get<1>(c)), std::get<2>(c))
            << std::get<0>(c) << "/" << std::get<1>(c);
}

TEST_F(DllModelTrees, ConnectionLookupsSurviveTreesOfOtherShapes)
{
    FillLocal();
    const std::vector<std::string> shapes = {
        "{\"id_comp\":\"X\",\"devices\":{\"d1\":{}}}",
        "{\"id_comp\":\"X\",\"devices\":\"d1\"}",
        "{\"id_comp\":\"X\",\"devices\":[null,1,[],{\"id_device\":[\"d1\"]},{\"id_device\":\"d1\",\"connect_info\":[1]}]}",
        "{\"id_comp\":\"X\",\"devices\":[{\"id_device\":\"d1\",\"connect_info\":{\"id_connection\":{\"a\":1},\"id_comp_client\":[\"me\"]}}]}",
    };
    for (const std::string& shape : shapes) {
        model->SetRemoteTree(JsonFromText(shape));
        // The result is not checked because it differs in meaning between shapes. The point is
        // that the call returns, as jsoncpp throws when a value is read as the wrong type.
        model->GetConnectionIdByDevice("X", "d1");
        EXPECT_FALSE(model->IsMyConnection("X", "d1")) << shape;
    }
    // A container where an id belongs reads as missing.
    EXPECT_EQ(model->GetConnectionIdByDevice("X", "d1"), "");
    // Neither device can be found by a converted form of its id: the array doesn't match its JSON
    // text, and null doesn't match the empty string.
    model->SetRemoteTree(JsonFromText("{\"id_comp\":\"X\",\"devices\":[{\"id_device\":[\"d1\"],\"connect_info\":{\"id_connection\":\"c8\"}},"
                           "{\"id_device\":null,\"connect_info\":{\"id_connection\":\"c9\"}}]}"));
    EXPECT_EQ(model->GetConnectionIdByDevice("X", "[\"d1\"]"), "");
    EXPECT_EQ(model->GetConnectionIdByDevice("X", ""), "");
}

TEST_F(DllModelTrees, IsMyConnection)
{
    FillLocal(idleDevice);
    model->SetRemoteTree(Remote("A", std::string(connectedDevice) + "," + otherClientDevice + "," + idleDevice));
    // The device exists under A, and what counts is that its client id equals the local id. For d2
    // the client is "third", so the answer is false although it is connected.
    EXPECT_TRUE(model->IsMyConnection("A", "d1"));
    EXPECT_FALSE(model->IsMyConnection("A", "d2"));
    EXPECT_FALSE(model->IsMyConnection("A", "d3"));
    EXPECT_FALSE(model->IsMyConnection("A", "d9"));
    EXPECT_FALSE(model->IsMyConnection("B", "d1"));
    // Any device of this computer, without looking at it.
    EXPECT_TRUE(model->IsMyConnection("me", "d3"));
    EXPECT_TRUE(model->IsMyConnection("me", "nothing"));
}

// Both the device's client id and the local id are missing here. Comparing them as two empty
// strings would make them equal, so an unknown local id has to rule out a match by itself.
TEST_F(DllModelTrees, NoConnectionIsMineWhileThisComputerIsUnknown)
{
    model->SetRemoteTree(Remote("A", "{\"id_device\":\"d1\",\"connect_info\":{\"id_connection\":\"c1\"}}"));
    EXPECT_EQ(model->GetConnectionIdByDevice("A", "d1"), "c1");
    EXPECT_FALSE(model->IsMyConnection("A", "d1"));
}

TEST_F(DllModelTrees, CallbacksRunAfterTheTreeLockIsReleased)
{
    std::vector<std::string> seenNames;
    std::vector<bool> lockFree;
    // Replaces the fixture's recorder, so this test collects its own results and "announced" stays
    // empty.
    model->SetNodeChangedCallback([&](const std::string& id) {
        lockFree.push_back(TreeLockIsFree());
        seenNames.push_back(Compact(model->GetNodeTreeAsJsonValue(id)["comp_name"]));
    });
    model->SetLocalNodeInfo("me", "Me");
    model->SetRemoteTree(Remote("A"));
    // Causes the first two callbacks, for "me" and then for the waiting A. The tree of B and its
    // new name add one each, which makes the four results expected below.
    FillLocal();
    model->SetRemoteTree(Remote("B"));
    model->UpdateNodeName("B", "Beta");
    EXPECT_EQ(lockFree, std::vector<bool>(4, true));
    // Each callback already sees the stored change.
    EXPECT_EQ(seenNames, (std::vector<std::string>{"\"Me\"", "\"A-name\"", "\"B-name\"", "\"Beta\""}));
}

TEST_F(DllModelTrees, ConvertedTreesRoundTrip)
{
    model->SetLocalNodeInfo("me", "Me");
    // The old format keys devices by id inside an object and names the client "nid_client". After
    // conversion the lookups must work as they do for a native tree. The device's own state is
    // "onl", but the converted status is "shared", taken from its connection.
    const Json::Value node = JsonFromText("{\"cmd\":\"notify_list_devs\",\"tag\":\"t\",\"nid\":\"A\",\"name\":\"Alpha\",\"st\":\"onl\","
                               "\"devs\":{\"1-2\":{\"st\":\"onl\",\"info\":{\"kind\":\"usb\",\"name\":\"Stick\"},"
                               "\"conn\":{\"cid\":\"c7\",\"nid_client\":\"me\",\"st\":\"shared\"}}}}");
    model->SetRemoteTree(OldFormatNodeInfo(node));
    EXPECT_EQ(model->GetConnectionIdByDevice("A", "1-2"), "c7");
    EXPECT_TRUE(model->IsMyConnection("A", "1-2"));
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("A")["devices"][0]["status"], Json::Value("shared"));
}

TEST_F(DllModelTrees, TakenOverTreesAreStoredWithoutTheirTag)
{
    FillLocal();
    announced.clear();
    Json::Value tree = Remote("A");
    tree["tag"] = "t1";
    // The tree is handed over by move, so the test builds a new one for the repeat and doesn't use
    // this variable again.
    model->SetRemoteTree(std::move(tree));
    Json::Value repeat = Remote("A");
    repeat["tag"] = "t2";
    model->SetRemoteTree(std::move(repeat));
    EXPECT_EQ(announced, (std::vector<std::string>{"A"}));
    // The whole tree is compared, so taking out the tag must not have disturbed another member.
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("A")), Compact(Remote("A")));

    // The earlier local tree had no devices, so this one is a change and is announced. The moved
    // tree goes through the same conversion of "deny" into "locked".
    Json::Value local = JsonFromText("{\"id_comp\":\"me\",\"comp_name\":\"Me\",\"tag\":\"t3\",\"devices\":[{\"id_device\":\"x\",\"access\":\"deny\"}]}");
    model->SetLocalTree(std::move(local));
    const Json::Value stored = model->GetNodeTreeAsJsonValue("me");
    EXPECT_FALSE(stored.isMember("tag"));
    EXPECT_EQ(stored["devices"][0]["locked"], Json::Value(true));
    EXPECT_EQ(announced, (std::vector<std::string>{"A", "me"}));
}
