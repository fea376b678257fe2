/*
 * Checks the pipe, server and driver states that CDllModel reports, and when it calls the status
 * callback. The fixture counts callbacks, so a test can compare both the status text and the
 * number of notifications after each setter. Several tests first store a local and a remote tree
 * to see which of them a lost link or an offline server discards. The last ones cover replacing
 * and resetting callbacks, the locks held while a callback runs, and reads that race with writes.
 */
#include "DllModel.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace corvanti::control;
using control_test::Compact;

namespace {

// googletest builds a new fixture for each test, so every test starts with its own model and a
// count of zero.
class DllModelStatus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = CDllModel::Create();
        model->SetStatusChangedCallback([this] { ++calls; });
    }

    std::string Status() const { return Compact(model->GetStatusAsJsonValue()); }

    // A local tree and a remote tree, so that forgetting can be seen.
    void FillTrees()
    {
        // The id is given before the local tree, so the model knows which computer is this one
        // when the trees arrive.
        model->SetLocalNodeInfo("me", "Me");
        model->SetLocalTree(JsonFromText("{\"id_comp\":\"me\",\"devices\":[]}"));
        model->SetRemoteTree(JsonFromText("{\"id_comp\":\"other\",\"devices\":[]}"));
        // Proves that both trees are stored, so a later "{}" means forgotten and not never there.
        // The "online" is supplied by the model, as the text above has no status.
        ASSERT_EQ(model->GetNodeTreeAsJsonValue("me")["status"], Json::Value("online"));
        ASSERT_EQ(model->GetNodeTreeAsJsonValue("other")["id_comp"], Json::Value("other"));
    }

    std::shared_ptr<CDllModel> model;
    // A plain int is enough because the callback runs inside the setter that caused it, and the
    // tests call the setters from their own thread.
    int calls = 0;
};

// The arguments are ordered pipe, server, usb, serial, but the text is ordered by member name:
// pipe, serial_driver, server, usb_driver. Mind this when passing a driver state.
std::string StatusText(const char* pipe, const char* server, const char* usb = "OK", const char* serial = "OK")
{
    return std::string("{\"pipe\":\"") + pipe + "\",\"serial_driver\":\"" + serial + "\",\"server\":\"" + server +
           "\",\"usb_driver\":\"" + usb + "\"}";
}

}

TEST_F(DllModelStatus, FreshModel)
{
    EXPECT_EQ(Status(), StatusText("disconnected", "disconnected"));
    EXPECT_EQ(calls, 0);
}

// A repeated value causes no callback, so five calls up to the disconnect give a count of 3.
// Losing the pipe also drops the local id and both trees.
TEST_F(DllModelStatus, PipeConnectedTwiceThenBrokenThenDisconnected)
{
    FillTrees();
    model->OnPipeConnected(true);
    model->OnPipeConnected(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Status(), StatusText("connected", "disconnected"));

    model->SetPipeBroken(true);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Status(), StatusText("broken", "disconnected"));
    model->SetPipeBroken(true);
    EXPECT_EQ(calls, 2);

    model->OnPipeConnected(false);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(Status(), StatusText("disconnected", "disconnected"));
    EXPECT_EQ(model->GetLocalNodeId(), "");
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("me")), "{}");
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("other")), "{}");

    // The broken flag was cleared with the change: a new link is not broken.
    model->OnPipeConnected(true);
    EXPECT_EQ(Status(), StatusText("connected", "disconnected"));
}

// The flag is stored and announced even without a pipe, but the visible state stays
// "disconnected". A callback therefore doesn't prove that the status text has changed.
TEST_F(DllModelStatus, BrokenReadsOnlyWhileConnected)
{
    model->SetPipeBroken(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Status(), StatusText("disconnected", "disconnected"));
}

// The first report of "disconnected" counts as a change although a fresh model already reads that
// way. The second is no change, yet it must still discard the trees filled in between.
TEST_F(DllModelStatus, DisconnectedAgainForgetsWithoutCallback)
{
    model->OnPipeConnected(false);
    EXPECT_EQ(calls, 1);
    FillTrees();
    model->OnPipeConnected(false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("other")), "{}");
    EXPECT_EQ(model->GetLocalNodeId(), "");
}

// A login request is announced each time, even when repeated, so two calls give 2. Online and
// offline are announced on a change alone, which brings the count to 3 and then 4.
TEST_F(DllModelStatus, ServerStates)
{
    model->SetRequestLogin();
    EXPECT_EQ(Status(), StatusText("disconnected", "login_required"));
    model->SetRequestLogin();
    EXPECT_EQ(calls, 2);

    model->SetLocalNodeOnline(true);
    EXPECT_EQ(Status(), StatusText("disconnected", "connected"));
    model->SetLocalNodeOnline(true);
    EXPECT_EQ(calls, 3);

    model->SetLocalNodeOnline(false);
    EXPECT_EQ(Status(), StatusText("disconnected", "disconnected"));
    EXPECT_EQ(calls, 4);
    model->SetLocalNodeOnline(false);
    EXPECT_EQ(calls, 4);
}

// Going offline must not hide the demand for an upgrade: the server state stays
// "server_upgrade_required". The rest of going offline still happens, with a callback, the local
// tree marked offline and the remote tree dropped.
TEST_F(DllModelStatus, OfflineWhileUpgradeIsRequired)
{
    FillTrees();
    model->SetRequiredSoftwareUpgrade();
    EXPECT_EQ(calls, 1);
    model->SetLocalNodeOnline(false);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Status(), StatusText("disconnected", "server_upgrade_required"));
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("me")["status"], Json::Value("offline"));
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("other")), "{}");
    // The node id and the local tree stay.
    EXPECT_EQ(model->GetLocalNodeId(), "me");
}

TEST_F(DllModelStatus, OnlineReplacesTheUpgradeDemand)
{
    model->SetRequiredSoftwareUpgrade();
    model->SetLocalNodeOnline(true);
    EXPECT_EQ(Status(), StatusText("disconnected", "connected"));
    EXPECT_EQ(calls, 2);
}

// Unlike a lost pipe, a lost server keeps the local tree and just changes its status.
TEST_F(DllModelStatus, OfflineFromOnlineForgetsTheOtherComputersOnly)
{
    FillTrees();
    model->SetLocalNodeOnline(true);
    model->SetLocalNodeOnline(false);
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("me")["status"], Json::Value("offline"));
    EXPECT_EQ(Compact(model->GetNodeTreeAsJsonValue("other")), "{}");
}

// Each driver has its own state and notification. Two failures and two recoveries give 4
// callbacks, and the repeated USB failure adds none.
TEST_F(DllModelStatus, Drivers)
{
    model->SetUsbDriverOk(false);
    EXPECT_EQ(Status(), StatusText("disconnected", "disconnected", "error", "OK"));
    EXPECT_EQ(calls, 1);
    model->SetUsbDriverOk(false);
    EXPECT_EQ(calls, 1);
    model->SetSerialDriverOk(false);
    EXPECT_EQ(Status(), StatusText("disconnected", "disconnected", "error", "error"));
    EXPECT_EQ(calls, 2);
    model->SetSerialDriverOk(true);
    model->SetUsbDriverOk(true);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(Status(), StatusText("disconnected", "disconnected"));
}

TEST_F(DllModelStatus, ForgetAllKeepsStatusesAndBanners)
{
    FillTrees();
    model->OnPipeConnected(true);
    model->SetLocalNodeOnline(true);
    model->SetUsbDriverOk(false);
    model->MergeBanners(JsonFromText("{\"b1\":{\"text\":\"hi\"}}"));
    // The setup has already caused callbacks, so ForgetAll is measured against this count and not
    // against zero.
    const int before = calls;
    model->ForgetAll();
    EXPECT_EQ(calls, before);
    EXPECT_EQ(Status(), StatusText("connected", "connected", "error", "OK"));
    EXPECT_EQ(model->GetLocalNodeId(), "");
    EXPECT_TRUE(model->GetNodeTreeAsJsonValue("me").isObject());
    // Merging the same banner again yields an empty result, which shows that b1 is still held
    // after ForgetAll.
    EXPECT_EQ(Compact(model->MergeBanners(JsonFromText("{\"b1\":{\"text\":\"hi\"}}"))), "{}");
}

TEST_F(DllModelStatus, ResetCallbacksSilencesTheModel)
{
    int nodes = 0;
    model->SetNodeChangedCallback([&](const std::string&) { ++nodes; });
    model->ResetAllCallbacks();
    // With callbacks in place, the pipe change would raise the status count and the first local
    // tree would announce a node.
    model->OnPipeConnected(true);
    model->SetLocalNodeInfo("me", "");
    model->SetLocalTree(JsonFromText("{\"devices\":[]}"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(nodes, 0);
}

TEST_F(DllModelStatus, ASetCallbackReplacesTheOldOne)
{
    int second = 0;
    model->SetStatusChangedCallback([&] { ++second; });
    model->OnPipeConnected(true);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(second, 1);
}

// The callback sees the new state and may read the model: no model lock is held.
TEST_F(DllModelStatus, CallbackRunsWithoutTheModelsLocks)
{
    std::vector<std::string> seen;
    std::vector<std::thread> readers;
    model->SetStatusChangedCallback([&] {
        seen.push_back(Compact(model->GetStatusAsJsonValue()));
        // Another thread must get the tree lock while the callback runs.
        std::promise<void> done;
        // The wait is bounded, so a lock held during the callback shows up as a failed expectation
        // and not as a hang.
        std::future<void> finished = done.get_future();
        // A promise can't be copied, so it is moved into the thread, and the lambda is mutable
        // because set_value changes it.
        readers.emplace_back([&, p = std::move(done)]() mutable {
            model->GetLocalNodeId();
            model->GetNodeTreeAsJsonValue("x");
            p.set_value();
        });
        EXPECT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // Replacing callbacks from within a callback must not deadlock either.
        model->SetNodeChangedCallback([](const std::string&) {});
    });
    model->OnPipeConnected(true);
    model->SetLocalNodeOnline(true);
    // The threads are joined after the setters have returned. Joining inside the callback would
    // wait forever if the lock were held, while here a blocked reader can finish first.
    for (std::thread& reader : readers)
        reader.join();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], StatusText("connected", "disconnected"));
    EXPECT_EQ(seen[1], StatusText("connected", "connected"));
}

// Event bodies are built on the thread that pulls the events while the work loop writes.
TEST_F(DllModelStatus, StatusIsReadConcurrentlyWithWrites)
{
    std::atomic<bool> stop(false);
    std::vector<std::thread> readers;
    std::atomic<int> reads(0);
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            // Read at least once, even when the writer is done before this thread starts.
            do {
                // Four members in each snapshot, whatever the writer is doing at that moment.
                const Json::Value status = model->GetStatusAsJsonValue();
                EXPECT_EQ(status.size(), 4u);
                ++reads;
            } while (!stop);
        });
    }
    // The divisors have no common factor, so the states keep meeting in new combinations. At i = 0
    // the pipe is down and flagged broken, the computer is offline, both drivers have failed and
    // an upgrade is demanded.
    for (int i = 0; i < 20000; ++i) {
        model->OnPipeConnected(i % 3 != 0);
        model->SetPipeBroken(i % 2 == 0);
        model->SetLocalNodeOnline(i % 5 != 0);
        model->SetUsbDriverOk(i % 7 != 0);
        model->SetSerialDriverOk(i % 11 != 0);
        if (i % 13 == 0)
            model->SetRequiredSoftwareUpgrade();
    }
    // Must come before the joins, because the readers loop until they see it.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(calls, 0);
}
