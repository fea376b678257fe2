/*
 * Runs a real controller against the simulated local service and collects the events it reports.
 * SetUp starts the simulator, writes its address to the global settings and creates the model and
 * controller; StartController then sets timing, queue and callback before starting the link. Each
 * callback goes through a global pointer to the fixture, which pulls the waiting events into a
 * mailbox. The Wait and Count helpers read that mailbox, so they see events from the whole test
 * and not just those after the call. TearDown stops the controller while the pointer is still set.
 */
#include "ControllerFixture.h"

#include "Commands/CCommandManager.h"
#include "Core/WorkLoop.h"
#include "GlobalSettingsFile.h"
#include "JSON/ValueText.h"
#include "LogCapture.h"

#include <chrono>
#include <thread>

namespace corvanti { namespace control {

// The next id handed out is exactly this one. The command lock is taken here and in the two
// readers below because the controller's own threads may be using the table.
void DllControllerTestAccess::SetNextCmdId(CDllController& controller, int id)
{
    std::lock_guard<std::mutex> lock(controller.m_commandLock);
    controller.m_nextCommandId = id;
}

size_t DllControllerTestAccess::CommandCount(CDllController& controller)
{
    std::lock_guard<std::mutex> lock(controller.m_commandLock);
    return controller.m_commands.size();
}

bool DllControllerTestAccess::HasCommand(CDllController& controller, int id)
{
    std::lock_guard<std::mutex> lock(controller.m_commandLock);
    return controller.m_commands.count(id) != 0;
}

} }

namespace corvanti { namespace testing {

namespace {

// The controller's callback is a plain C function without arguments, so it can find the fixture
// only through a global. There is one slot, hence one live fixture at a time.
std::atomic<ControllerFixture*> current{ nullptr };

}

extern "C" void ControllerFixtureCallback(void)
{
    if (ControllerFixture* fixture = current.load())
        fixture->OnCallback();
}

// The simulator has to be started before its port is read, and the settings are written before the
// controller exists. If the start fails, the assertion returns early and leaves model and
// controller null.
void ControllerFixture::SetUp()
{
    // Both set process-wide state (the environment, the log registry) before any thread runs.
    GlobalSettingsFile::Instance();
    LogCapture::Instance();
    ASSERT_TRUE(sim.Start());
    GlobalSettingsFile::Instance().Set("gui_host", "127.0.0.1");
    GlobalSettingsFile::Instance().Set("gui_port", std::to_string(sim.Port()));
    model = control::CDllModel::Create();
    controller = control::CDllController::Create();
    controller->SetModel(model);
    current = this;
}

// GoogleTest calls this even after SetUp failed, hence the null check. The controller stops first,
// so callbacks made while it stops still find the fixture; the simulator outlives the controller
// and stops last.
void ControllerFixture::TearDown()
{
    if (controller)
        controller->Stop();
    current = nullptr;
    controller.reset();
    model.reset();
    sim.Stop();
}

control::CDllController::Timing ControllerFixture::ShortTiming(int keepAliveMs) const
{
    control::CDllController::Timing timing;
    timing.pipeTimer = boost::chrono::milliseconds(20);
    // A lost link is made again at the next tick, and none counts as failing at once: the
    // tests of a service that closes every link set their own.
    timing.relinkPause = timing.pipeTimer;
    timing.stableLink = boost::chrono::milliseconds(0);
    timing.connection.keepAliveSecond = boost::chrono::milliseconds(keepAliveMs);
    return timing;
}

// Timing, queue and callback are set before Start so that the first link attempt already uses
// them. With serviceUp false the simulator is told to stop listening first, so that attempt finds
// no service.
void ControllerFixture::StartController(bool serviceUp, int keepAliveMs, bool queue)
{
    controller->SetTiming(ShortTiming(keepAliveMs));
    controller->EnableEventsQueue(queue);
    controller->SetEventCallback(&ControllerFixtureCallback);
    if (!serviceUp) {
        Json::Value off;
        off["on"] = false;
        ASSERT_TRUE(sim.Call("listen", off)["ok"].asBool());
    }
    controller->Start();
    // Both ends are checked: the controller reports the link and the simulator has counted the
    // connection.
    if (serviceUp) {
        ASSERT_TRUE(WaitLinked());
        ASSERT_TRUE(sim.WaitForConnections(1));
    }
    // The start's status event is pulled before the test goes on, so that it cannot show a
    // state that the test brings about later.
    if (queue) {
        ASSERT_FALSE(WaitStatus(serviceUp ? "connected" : "disconnected").isNull());
    }
}

// An empty or unreadable pull adds no events but still records a batch of 0, so batches gets one
// entry for each callback.
void ControllerFixture::OnCallback()
{
    ++callbacks;
    // Taken before anything is reported, so that an operation set after this callback was
    // seen belongs to the next one.
    std::function<void()> once;
    {
        std::lock_guard<std::mutex> lock(m_duringLock);
        once.swap(m_during);
    }
    const std::string text = controller->GetEvents(-1);
    Json::Value batch;
    if (!text.empty() && JSON::StringToValue(text, batch) && batch.isArray()) {
        for (const Json::Value& event : batch)
            events.Push(event);
    }
    batches.Push(batch.isArray() ? batch.size() : 0);
    // Called after m_duringLock is released, so the operation may itself call
    // RunDuringNextCallback without a deadlock.
    if (once)
        once();
}

// There is one slot: a second call before the next callback replaces the first operation.
void ControllerFixture::RunDuringNextCallback(std::function<void()> operation)
{
    std::lock_guard<std::mutex> lock(m_duringLock);
    m_during = std::move(operation);
}

// The search begins with the oldest event, so one that arrived before the call counts too, and
// asking twice for the same match gives the same event.
Json::Value ControllerFixture::WaitEvent(const std::function<bool(const Json::Value&)>& match, double seconds)
{
    if (!events.WaitFor(match, seconds))
        return Json::Value();
    for (const Json::Value& event : events.Items())
        if (match(event))
            return event;
    return Json::Value();
}

Json::Value ControllerFixture::WaitCommandResult(int id, double seconds)
{
    return WaitEvent(
        [id](const Json::Value& event) {
            // The type is checked before asInt, which fails in JsonCpp on a value that can't be
            // converted. The event is const, so a missing member reads as null and isn't added.
            return event["event"] == "command_result" && event["id_cmd"].isInt() && event["id_cmd"].asInt() == id;
        },
        seconds);
}

Json::Value ControllerFixture::WaitStatus(const std::string& pipe, double seconds)
{
    return WaitEvent(
        [pipe](const Json::Value& event) {
            return event["event"] == "status_changed" && event["status"]["pipe"] == pipe;
        },
        seconds);
}

size_t ControllerFixture::CountEvents(const std::string& name) const
{
    size_t count = 0;
    for (const Json::Value& event : events.Items())
        if (event["event"] == name)
            ++count;
    return count;
}

size_t ControllerFixture::CountStatus(const std::string& pipe) const
{
    size_t count = 0;
    for (const Json::Value& event : Events())
        if (event["event"] == "status_changed" && event["status"]["pipe"] == pipe)
            ++count;
    return count;
}

std::string ControllerFixture::DumpEvents() const
{
    std::string text;
    for (const Json::Value& event : events.Items())
        text += JSON::ValueToString(event);
    return text;
}

// Null when the request didn't come in time, so a test can tell that from a message it received.
Json::Value ControllerFixture::Received(const std::string& cmd, int since, double seconds)
{
    const Json::Value record = sim.WaitForRequest(cmd, seconds, since);
    return record.isObject() ? record["message"] : Json::Value();
}

// The condition is tested before the deadline, so it is checked at least once even with seconds at
// 0. The steady clock keeps the wait unaffected by changes of the system time.
bool ControllerFixture::WaitUntil(const std::function<bool()>& cond, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool ControllerFixture::WaitLinked(double seconds)
{
    return WaitUntil(
        [this] { return controller->GetConnection() && controller->GetPipeState() == control::CDllController::EPS_connected; },
        seconds);
}

// PerformSync returns after the operation has run, so a test may capture its locals by reference.
void ControllerFixture::OnLoop(const std::function<void()>& operation)
{
    boost::shared_ptr<Core::WorkLoop> loop = controller->GetWorkLoop();
    ASSERT_TRUE(loop);
    ASSERT_TRUE(loop->PerformSync([operation] { operation(); }));
}

} }
