#include "TestOwner.h"

#include "Core/WorkLoop.h"
#include "DllModel.h"

#include <chrono>

namespace corvanti { namespace testing {

TestOwner::TestOwner()
    : model(control::CDllModel::Create())
    , m_loop(Core::WorkLoop::Create("wl:test"))
{
    m_loop->Launch(1);
}

TestOwner::~TestOwner()
{
    StopLoop();
}

void TestOwner::StopLoop()
{
    m_loop->Terminate(true);
}

void TestOwner::Flush()
{
    m_loop->PerformSync([] {});
}

boost::shared_ptr<Core::WorkLoop> TestOwner::GetWorkLoop() const
{
    return m_loop;
}

std::shared_ptr<control::CDllModel> TestOwner::GetModel() const
{
    return model;
}

void TestOwner::Add(OwnerCall call)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(std::move(call));
    m_changed.notify_all();
}

void TestOwner::OnServiceTalking(ETalkingKind kind, bool talking)
{
    OwnerCall call;
    call.what = "talking";
    call.id = kind;
    call.flag = talking;
    Add(call);
}

void TestOwner::SetCmdResult(int id, Json::Value result)
{
    Add({"SetCmdResult", id, false, std::move(result)});
}

void TestOwner::SetCmdTimeout(int id)
{
    Add({"SetCmdTimeout", id, false, Json::Value()});
}

void TestOwner::OnProxySettingsAnswer(const Json::Value& settings)
{
    Add({"OnProxySettingsAnswer", 0, false, settings});
}

void TestOwner::OnProxySettingsRefused()
{
    Add({"OnProxySettingsRefused", 0, false, Json::Value()});
}

void TestOwner::OnRequestLogin(const Json::Value& message)
{
    Add({"OnRequestLogin", 0, false, message});
}

void TestOwner::OnRequiredSoftwareUpgrade()
{
    Add({"OnRequiredSoftwareUpgrade", 0, false, Json::Value()});
}

void TestOwner::SetMiscInfo(const std::string& email, const std::string& serverVersion)
{
    Json::Value value(Json::objectValue);
    value["email"] = email;
    value["server"] = serverVersion;
    Add({"SetMiscInfo", 0, false, value});
}

void TestOwner::AddBanners(const Json::Value& banners)
{
    Add({"AddBanners", 0, false, banners});
}

void TestOwner::SetConnectionStatus(const Json::Value& body)
{
    Add({"SetConnectionStatus", 0, false, body});
}

void TestOwner::ChatNotifyMessage(const Json::Value& message)
{
    Add({"ChatNotifyMessage", 0, false, message});
}

void TestOwner::ChatNotifyStatus(const Json::Value& message)
{
    Add({"ChatNotifyStatus", 0, false, message});
}

std::vector<OwnerCall> TestOwner::Calls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

std::vector<OwnerCall> TestOwner::CallsOf(const std::string& what) const
{
    std::vector<OwnerCall> found;
    // Calls returns a copy, so m_lock is already released while the names are compared and new
    // calls can be logged meanwhile.
    for (const OwnerCall& call : Calls())
        if (call.what == what)
            found.push_back(call);
    return found;
}

size_t TestOwner::Count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls.size();
}

// The match function runs with m_lock held and must not call Calls, Count or anything else that
// locks this log, since std::mutex is not recursive.
bool TestOwner::WaitFor(const std::function<bool(const OwnerCall&)>& match, double seconds, OwnerCall* found,
                        size_t since)
{
    // The seconds become whole milliseconds, so 0.25 gives 250 ms. A fixed deadline keeps repeated
    // wake-ups from stretching the total wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::unique_lock<std::mutex> guard(m_lock);
    // The index survives each wake-up, so a record is tested once. With since 2 and three records
    // logged, only index 2 is tested, then the wait begins at index 3. An index also stays valid
    // when push_back moves the vector's storage.
    for (size_t next = since;;)
    {
        for (; next < m_calls.size(); ++next)
        {
            if (match(m_calls[next]))
            {
                if (found)
                    *found = m_calls[next];
                return true;
            }
        }
        // The deadline is checked after the scan, so even a wait of 0 seconds looks through the
        // calls already logged.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        m_changed.wait_until(guard, deadline);
    }
}

bool TestOwner::WaitForCall(const std::string& what, double seconds, OwnerCall* found, size_t since)
{
    return WaitFor([&what](const OwnerCall& call) { return call.what == what; }, seconds, found, since);
}

} }
