#pragma once

#include "Core/WorkLoopData.h"
#include "DllController.h"
#include "DllModel.h"
#include "JsonFromText.h"
#include "LocalServiceSim.h"
#include "Mailbox.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvanti { namespace control {

// What only tests reach inside the controller.
struct DllControllerTestAccess
{
    static void SetNextCmdId(CDllController& controller, int id);
    static size_t CommandCount(CDllController& controller);
    static bool HasCommand(CDllController& controller, int id);
    static std::mutex& FireLock(CDllController& controller) { return controller.m_fireLock; }
    static uint32_t SilentMask(CDllController& controller) { return controller.m_silentMask.load(); }
    // Only with the fire lock held.
    static void SetPostponements(CDllController& controller, int count) { controller.m_postponements = count; }
};

} }

namespace corvanti { namespace Core {

struct WorkLoopTestAccess
{
    static size_t QueuedCount(WorkLoop& loop) { return loop.m_data->QueuedCount(); }
};

} }

namespace corvanti { namespace testing {

// A controller and its model, pointed at the local-service simulator through the global
// settings, with short link timing. The event callback pulls every waiting event into a
// mailbox, one entry per event, and counts its calls.
class ControllerFixture : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    // Timing used by Start: a 20 ms link timer, a lost link tried again one tick later, and
    // keep-alive "seconds" of keepAliveMs.
    control::CDllController::Timing ShortTiming(int keepAliveMs = 1000) const;

    // Queue on (or off), callback set, then the controller started; with the service up the first
    // check must have made the link. Returns once the start's status event has been pulled.
    void StartController(bool serviceUp = true, int keepAliveMs = 1000, bool queue = true);

    // The first pulled event for which match holds, waiting up to seconds; null when none came.
    Json::Value WaitEvent(const std::function<bool(const Json::Value&)>& match, double seconds = 5.0);
    Json::Value WaitCommandResult(int id, double seconds = 5.0);
    Json::Value WaitStatus(const std::string& pipe, double seconds = 5.0);
    std::vector<Json::Value> Events() const { return events.Items(); }
    size_t CountEvents(const std::string& name) const;
    // How many "status_changed" events reported this pipe status.
    size_t CountStatus(const std::string& pipe) const;
    // Every pulled event, one compact line each, for failure messages.
    std::string DumpEvents() const;

    // The message of the first request cmd that the simulator received since the record index.
    Json::Value Received(const std::string& cmd, int since = 0, double seconds = 5.0);
    // Waits until cond holds, checking every few milliseconds; false after seconds.
    static bool WaitUntil(const std::function<bool()>& cond, double seconds = 5.0);
    // Waits until the controller has a link (the start waits for its first check a moment only).
    bool WaitLinked(double seconds = 10.0);
    // Runs operation on the controller's work loop and waits for it.
    void OnLoop(const std::function<void()>& operation);

    void OnCallback();

    LocalServiceSim sim;
    std::shared_ptr<control::CDllModel> model;
    std::shared_ptr<control::CDllController> controller;
    Mailbox<Json::Value> events;
    // The number of events that each callback pulled, in order.
    Mailbox<size_t> batches;
    std::atomic<int> callbacks{ 0 };
    // Runs once inside the next callback, after its pull.
    void RunDuringNextCallback(std::function<void()> operation);

private:
    std::mutex m_duringLock;
    std::function<void()> m_during;
};

// A controller that is never started, its events queue on: the test pulls the events itself.
class QueuedEventsFixture : public ControllerFixture
{
public:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        controller->EnableEventsQueue(true);
    }

    // Every waiting event at once; an empty array when none waits.
    Json::Value PullAll()
    {
        const std::string text = controller->GetEvents(-1);
        return text.empty() ? Json::Value(Json::arrayValue) : JsonFromText(text);
    }
};

extern "C" void ControllerFixtureCallback(void);

} }
