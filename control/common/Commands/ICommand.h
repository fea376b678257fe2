#pragma once

#include "Commands/Timeout.h"

#include <json/value.h>

#include <memory>
#include <string>

namespace corvanti { namespace JSON { class Connection; } }

namespace corvanti { namespace control {

// Root of every request to the local service and of every handler of its commands.
class ICommand
{
public:
    ICommand() = default;
    ICommand(const ICommand&) = delete;
    ICommand& operator=(const ICommand&) = delete;

    // Cancels an armed timer on its loop.
    virtual ~ICommand();

    // The message to send for this request, carrying "cmd" and the given "tag".
    virtual Json::Value ComposeCommand(const std::string& tag);
    // A command that the local service sent.
    virtual void OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message);
    // The answer to this request.
    virtual void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer);
    // Used when the sender asks for the default; below 1 means no time-out.
    virtual int GetDefaultTimeoutMs();
    // No answer came in time, or the request was abandoned (new link, stop).
    virtual void OnTimeout();
    virtual void CancelTimeout();

    Timeout& GetTimeout() { return m_timeout; }

private:
    Timeout m_timeout;
};

} }
