// The event queue and its debounced callback.

#include "ControllerFixture.h"

#include "Core/WorkLoop.h"
#include "Events/CDllEventComputer.h"
#include "Events/CDllEventStatus.h"
#include "Events/IDllChatEvent.h"
#include "JSON/ValueText.h"
#include "JsonFromText.h"
#include "LogCapture.h"

#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace corvanti { namespace testing {

using control::CDllController;
using control::CDllEventComputer;
using control::CDllEventStatus;
using control::IDllChatEvent;

namespace {

std::vector<std::string> Names(const Json::Value& events)
{
    std::vector<std::string> names;
    for (const Json::Value& event : events)
        names.push_back(event["event"].asString() + ":" + JSON::AnyValueText(event["id_comp"]));
    return names;
}

// count records of computers "pc-0", "pc-1", ... as the local service's own commands, each
// frame JSON text (format 0) after its length.
std::string ComputerFrames(int count)
{
    std::string frames;
    for (int n = 0; n < count; ++n) {
        const std::string id = "pc-" + std::to_string(n);
        std::string payload = R"({"cmd":"notify_list_devs","tag":"svc-)" + id + R"(","nid":")" + id +
                              R"(","name":"pc","st":"onl","devs":{)";
        for (int d = 0; d < 4; ++d)
            payload += std::string(d ? "," : "") + R"("dev-)" + std::to_string(d) +
                       R"(":{"st":"onl","info":{"name":"Flash drive","kind":"usb"},"invites":[]})";
        payload += "}}";
        const uint32_t length = static_cast<uint32_t>(payload.size() + 1);
        for (int shift = 0; shift < 32; shift += 8)
            frames += static_cast<char>((length >> shift) & 0xFF);
        frames += '\0';
        frames += payload;
    }
    return frames;
}

class EventQueue : public ControllerFixture
{
protected:
    // Started without the service, callback set; returns once the start's status event has
    // been delivered, so that the queue is empty and the callback idle.
    void StartQuiet()
    {
        StartController(false);
        ASSERT_TRUE(batches.WaitForCount(1));
        ASSERT_EQ(Events().size(), 1u);
    }
};

}

// Without a start there is no loop and no callback: the queue alone.
TEST_F(EventQueue, OneEventPerNameAndIdInOrderOfArrival)
{
    controller->EnableEventsQueue(true);
    EXPECT_TRUE(controller->AddEvent(std::make_shared<CDllEventComputer>("A")));
    EXPECT_TRUE(controller->AddEvent(std::make_shared<CDllEventComputer>("B")));
    EXPECT_TRUE(controller->AddEvent(std::make_shared<CDllEventComputer>("A")));
    const Json::Value pulled = JsonFromText(controller->GetEvents(-1));
    EXPECT_EQ(Names(pulled), (std::vector<std::string>{ "computer_changed:A", "computer_changed:B" }));
    EXPECT_EQ(controller->GetEvents(-1), "");
}

TEST_F(EventQueue, StatusChangesCollapseAndShowTheStateAtThePull)
{
    controller->EnableEventsQueue(true);
    model->SetUsbDriverOk(false);
    model->SetSerialDriverOk(false);
    model->SetUsbDriverOk(true);
    const Json::Value pulled = JsonFromText(controller->GetEvents(-1));
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0]["event"], "status_changed");
    EXPECT_EQ(pulled[0]["status"]["usb_driver"], "OK");
    EXPECT_EQ(pulled[0]["status"]["serial_driver"], "error");
}

TEST_F(EventQueue, GetEventsWithZeroAndWithNothingWaiting)
{
    controller->EnableEventsQueue(true);
    EXPECT_EQ(controller->GetEvents(-1), "");
    controller->AddEvent(std::make_shared<CDllEventStatus>());
    EXPECT_EQ(controller->GetEvents(0), "[]\n");
    EXPECT_EQ(JsonFromText(controller->GetEvents(5)).size(), 1u);
    EXPECT_EQ(controller->GetEvents(5), "");
}

TEST_F(EventQueue, QueueModeFollowsTheCallbackUntilSetExplicitly)
{
    // Undecided: off.
    EXPECT_FALSE(controller->AddEvent(std::make_shared<CDllEventStatus>()));
    controller->SetEventCallback(&ControllerFixtureCallback);
    EXPECT_TRUE(controller->AddEvent(std::make_shared<CDllEventStatus>()));
    controller->SetEventCallback(nullptr);
    EXPECT_FALSE(controller->AddEvent(std::make_shared<CDllEventComputer>("A")));
    // Once chosen, the callback no longer decides.
    controller->EnableEventsQueue(true);
    controller->SetEventCallback(nullptr);
    EXPECT_TRUE(controller->AddEvent(std::make_shared<CDllEventComputer>("A")));
    EXPECT_EQ(JsonFromText(controller->GetEvents(-1)).size(), 2u);
}

TEST_F(EventQueue, EventsWaitWhileTheModelIsGone)
{
    controller->EnableEventsQueue(true);
    controller->AddEvent(std::make_shared<CDllEventStatus>());
    controller->SetModel(nullptr);
    EXPECT_EQ(controller->GetEvents(-1), "[]\n");
    controller->SetModel(model);
    EXPECT_EQ(JsonFromText(controller->GetEvents(-1)).size(), 1u);
}

TEST_F(EventQueue, FloodOfUnmergeableEventsDropsTheOldest)
{
    LogCapture& log = LogCapture::Instance();
    const size_t mark = log.Mark();
    controller->EnableEventsQueue(true);
    controller->AddEvent(std::make_shared<CDllEventStatus>());
    const size_t extra = 5;
    for (size_t i = 0; i < CDllController::kMaxFloodableEvents + extra; ++i) {
        Json::Value body;
        body["n"] = static_cast<Json::UInt64>(i);
        controller->AddEvent(std::make_shared<IDllChatEvent>("chat_message", body));
    }
    EXPECT_EQ(log.Count("event queue full", mark), 1u);

    const Json::Value pulled = JsonFromText(controller->GetEvents(-1));
    ASSERT_EQ(pulled.size(), CDllController::kMaxFloodableEvents + 1);
    EXPECT_EQ(pulled[0]["event"], "status_changed");
    EXPECT_EQ(pulled[1]["n"].asUInt64(), extra);
    EXPECT_EQ(pulled[pulled.size() - 1]["n"].asUInt64(), CDllController::kMaxFloodableEvents + extra - 1);
}

TEST_F(EventQueue, DisabledQueueDropsEventsButStillCalls)
{
    StartController(false, 1000, false);
    ASSERT_TRUE(batches.WaitForCount(1));
    EXPECT_FALSE(controller->AddEvent(std::make_shared<CDllEventComputer>("A")));
    ASSERT_TRUE(batches.WaitForCount(2));
    EXPECT_EQ(controller->GetEvents(-1), "");
    EXPECT_TRUE(Events().empty());
}

TEST_F(EventQueue, TwelveEventsInARowGiveOneCallbackThatPullsAllTwelve)
{
    StartQuiet();
    // Added by one operation of the loop, 1 ms apart, so that no timer can run in between: the
    // first ten re-arm the callback, the last two arm nothing.
    OnLoop([this] {
        for (int i = 0; i < 12; ++i) {
            controller->AddEvent(std::make_shared<CDllEventComputer>("node-" + std::to_string(i)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(batches.WaitForCount(2));
    EXPECT_EQ(batches.Items()[1], 12u);
    // One more event gives exactly one more callback: none was left armed in between.
    controller->AddEvent(std::make_shared<CDllEventComputer>("last"));
    ASSERT_TRUE(batches.WaitForCount(3));
    EXPECT_EQ(batches.Items()[2], 1u);
    EXPECT_EQ(callbacks.load(), 3);
}

TEST_F(EventQueue, ASteadyStreamOfEventsStillFiresTheCallbackAfterTenPostponements)
{
    StartQuiet();
    // From this thread, about 1 ms apart, so that the callback's timer could run between any
    // two of them: each event alone would postpone the callback by another 10 ms.
    int added = 0;
    while (!batches.WaitForCount(2, 0.001) && added < 2000)
        controller->AddEvent(std::make_shared<CDllEventComputer>("node-" + std::to_string(added++)));
    ASSERT_TRUE(batches.WaitForCount(2));
    // Ten postponements and 10 ms: a few tens of events, even on a slow machine far from all.
    EXPECT_LT(added, 500) << "the callback waited for the stream to end";
}

TEST_F(EventQueue, TheServiceStatusReachesTheCallbackAheadOfAFloodOfComputers)
{
    StartController();
    // As at a start: the service's status, then the other computers, which the model keeps
    // without a word until this computer's own tree is known. Only the status is an event.
    const int computers = 4000;
    std::atomic<int> handledAtStatus{-1};
    auto handled = [this](int count) {
        // Messages are handled in order: the computers known are the first ones.
        int low = 0, high = count;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (model->GetNodeTreeAsJsonValue("pc-" + std::to_string(middle)).isMember("id_comp"))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    };
    RunDuringNextCallback([&] { handledAtStatus = handled(computers); });

    // The loop is held while they arrive, so that the link's messages keep it busy from the
    // moment it is released.
    boost::shared_ptr<Core::WorkLoop> loop = controller->GetWorkLoop();
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    ASSERT_TRUE(loop->Perform([released] { released.wait(); }));
    ASSERT_FALSE(sim.SendCommand("service_status").empty());
    ASSERT_TRUE(sim.SendRaw(ComputerFrames(computers)));
    const bool backlog = WaitUntil([&] { return Core::WorkLoopTestAccess::QueuedCount(*loop) >= 100; }, 20.0);
    release->set_value();
    ASSERT_TRUE(backlog);
    ASSERT_TRUE(WaitUntil([&] { return handledAtStatus.load() >= 0; }, 120.0));
    EXPECT_FALSE(WaitEvent([](const Json::Value& event) {
        return event["event"] == "status_changed" && event["status"]["server"] == "connected";
    }, 0.0).isNull()) << DumpEvents();
    // The 10 ms of the timer and the messages queued before it was armed (the link's backlog
    // holds at most 256) make a few hundred; a timer behind every message waited for them all.
    EXPECT_LT(handledAtStatus.load(), computers / 4) << "the status waited for the flood";
    ASSERT_TRUE(WaitUntil([&] { return handled(computers) == computers; }, 120.0));
}

TEST_F(EventQueue, EventAddedDuringTheCallbackCausesASecondCallback)
{
    StartQuiet();
    RunDuringNextCallback([this] {
        // Another thread adds while the callback holds the fire lock.
        std::thread other([this] { controller->AddEvent(std::make_shared<CDllEventComputer>("during")); });
        other.join();
    });
    controller->AddEvent(std::make_shared<CDllEventComputer>("before"));
    ASSERT_TRUE(batches.WaitForCount(3));
    const std::vector<Json::Value> pulled = Events();
    ASSERT_EQ(pulled.size(), 3u);
    EXPECT_EQ(pulled[1]["id_comp"], "before");
    EXPECT_EQ(pulled[2]["id_comp"], "during");
}

TEST_F(EventQueue, CallbackAtTheCapIsNotLostWhileTheFireLockIsBusy)
{
    StartQuiet();
    // Another thread is inside MaybeFireCallback, holding the fire lock, with ten armings
    // counted: it will arm nothing, so the timer already armed must deliver.
    Mailbox<int> locked;
    std::thread holder([this, &locked] {
        std::lock_guard<std::mutex> lock(control::DllControllerTestAccess::FireLock(*controller));
        control::DllControllerTestAccess::SetPostponements(*controller, 10);
        locked.Push(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    ASSERT_TRUE(locked.WaitForCount(1));
    controller->AddEvent(std::make_shared<CDllEventComputer>("at-cap"));
    boost::shared_ptr<Core::WorkLoop> loop = controller->GetWorkLoop();
    ASSERT_NE(loop->PerformAfter(boost::chrono::milliseconds(0), [this] { controller->DoFireCallback(); }), 0u);
    holder.join();
    EXPECT_FALSE(WaitEvent([](const Json::Value& event) { return event["id_comp"] == "at-cap"; }).isNull());
}

TEST_F(EventQueue, EventsFromManyThreadsAreAllDelivered)
{
    StartQuiet();
    const int threads = 4;
    const int each = 300;
    std::vector<std::thread> adders;
    for (int t = 0; t < threads; ++t) {
        adders.emplace_back([this, t] {
            for (int i = 0; i < each; ++i)
                controller->AddEvent(std::make_shared<CDllEventComputer>(std::to_string(t) + "-" + std::to_string(i)));
        });
    }
    for (std::thread& adder : adders)
        adder.join();
    // Nobody pulls but the callback: every event must reach it.
    ASSERT_TRUE(events.WaitForCount(1 + threads * each, 20.0)) << events.Size();
    std::set<std::string> ids;
    for (const Json::Value& event : Events())
        if (event["event"] == "computer_changed")
            ids.insert(event["id_comp"].asString());
    EXPECT_EQ(ids.size(), static_cast<size_t>(threads * each));
}

} }
