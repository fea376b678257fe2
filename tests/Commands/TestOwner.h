#pragma once

#include "Commands/ICommandOwner.h"

#include <boost/shared_ptr.hpp>
#include <json/value.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvanti { namespace Core { class WorkLoop; } }

namespace corvanti { namespace testing {

// One call that the command layer made on its owner.
struct OwnerCall
{
    std::string what;   // the operation's name, such as "SetCmdResult" or "talking"
    int id = 0;         // command id, or the traffic kind for "talking"
    bool flag = false;  // talking or silent
    Json::Value value;  // the JSON argument; for SetMiscInfo {"email", "server"}
};

// Stands in for the controller: a real work loop and a real model, and a log of every call
// that the command layer makes on its owner, which tests wait on.
class TestOwner : public control::ICommandOwner
{
public:
    TestOwner();
    ~TestOwner() override;

    boost::shared_ptr<Core::WorkLoop> GetWorkLoop() const override;
    std::shared_ptr<control::CDllModel> GetModel() const override;
    void OnServiceTalking(ETalkingKind kind, bool talking) override;
    void SetCmdResult(int id, Json::Value result) override;
    void SetCmdTimeout(int id) override;
    void OnProxySettingsAnswer(const Json::Value& settings) override;
    void OnProxySettingsRefused() override;
    void OnRequestLogin(const Json::Value& message) override;
    void OnRequiredSoftwareUpgrade() override;
    void SetMiscInfo(const std::string& email, const std::string& serverVersion) override;
    void AddBanners(const Json::Value& banners) override;
    void SetConnectionStatus(const Json::Value& body) override;
    void ChatNotifyMessage(const Json::Value& message) override;
    void ChatNotifyStatus(const Json::Value& message) override;

    // Stops the loop (every pending operation is dropped).
    void StopLoop();
    // Waits until the loop has run everything queued before this call.
    void Flush();

    std::vector<OwnerCall> Calls() const;
    std::vector<OwnerCall> CallsOf(const std::string& what) const;
    size_t Count() const;
    // The first call at or after index since that matches, within seconds; false when none came.
    bool WaitFor(const std::function<bool(const OwnerCall&)>& match, double seconds, OwnerCall* found = nullptr,
                 size_t since = 0);
    bool WaitForCall(const std::string& what, double seconds, OwnerCall* found = nullptr, size_t since = 0);

    std::shared_ptr<control::CDllModel> model;

private:
    void Add(OwnerCall call);

    boost::shared_ptr<Core::WorkLoop> m_loop;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<OwnerCall> m_calls;
};

} }
