#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace control {

class CDllController;

// Something the control library tells the application without being asked. An event is
// serialised only when it is pulled, so most events read the current state at that moment.
class IDllEvent
{
public:
    virtual ~IDllEvent();

    // The value of the "event" member.
    virtual std::string GetEvent() const = 0;
    // With the name, identifies a waiting event: the queue keeps one per name and id.
    virtual std::string GetId() const = 0;
    // Adds the event's body members to json.
    virtual void GetJson(CDllController& controller, Json::Value& json) const = 0;

    // {"event": GetEvent()} completed with the body.
    Json::Value GetJson(CDllController& controller) const;
    // Appends the compact JSON text of GetJson(controller).
    virtual void WriteJson(CDllController& controller, std::string& out) const;
};

} }
