#pragma once

#include "Events/IDllEventWithId.h"

#include <atomic>
#include <cstdint>

namespace corvanti { namespace control {

// An event that carries a body of its own. Its id is the body's "tag", or else a fresh number,
// so such events never replace one another.
class IDllJsonEvent : public IDllEventWithId
{
public:
    // Every member of the body except "command" and "tag".
    void GetJson(CDllController& controller, Json::Value& json) const override;
    using IDllEvent::GetJson;

protected:
    explicit IDllJsonEvent(const Json::Value& body);

    Json::Value m_body;

private:
    static std::string MakeId(Json::Value& body);
    static std::atomic<int64_t> m_counter;
};

} }
