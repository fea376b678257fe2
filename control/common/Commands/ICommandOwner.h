#pragma once

#include <boost/shared_ptr.hpp>

#include <json/value.h>

#include <memory>
#include <string>

namespace corvanti { namespace Core { class WorkLoop; } }

namespace corvanti { namespace control {

class CDllModel;

// What the command layer needs from its owner, the controller: its work loop, its model, the
// traffic watch, the command table and the few services that the local service's commands use.
// The controller implements it; the command manager and every request and handler reach the
// controller only through it.
class ICommandOwner
{
public:
    // Kinds of the local service's traffic; the numbers are bit positions in the controller's
    // silent mask.
    enum ETalkingKind
    {
        ETK_any = 0,       // any message, the keep-alive included
        ETK_commands = 1,  // a command sent by the local service
        ETK_answers = 2,   // an answer to one of our requests
    };

    virtual ~ICommandOwner() = default;

    // The loop on which time-outs, deferred requests and received messages run; empty when
    // there is none (yet or any more).
    virtual boost::shared_ptr<Core::WorkLoop> GetWorkLoop() const = 0;
    virtual std::shared_ptr<CDllModel> GetModel() const = 0;

    virtual void OnServiceTalking(ETalkingKind kind, bool talking) = 0;

    // The outcome of the asynchronous command with that id.
    virtual void SetCmdResult(int id, Json::Value result) = 0;
    virtual void SetCmdTimeout(int id) = 0;

    // The local service's proxy settings in the application-facing form.
    virtual void OnProxySettingsAnswer(const Json::Value& settings) = 0;
    // The local service answered the request for its proxy settings with an error: the stored
    // settings stay as they are, but the answer has come.
    virtual void OnProxySettingsRefused() = 0;

    virtual void OnRequestLogin(const Json::Value& message) = 0;
    virtual void OnRequiredSoftwareUpgrade() = 0;
    virtual void SetMiscInfo(const std::string& email, const std::string& serverVersion) = 0;
    virtual void AddBanners(const Json::Value& banners) = 0;
    virtual void SetConnectionStatus(const Json::Value& body) = 0;
    virtual void ChatNotifyMessage(const Json::Value& message) = 0;
    virtual void ChatNotifyStatus(const Json::Value& message) = 0;
};

} }
