#pragma once

#include "Events/IDllEventWithId.h"

#include <atomic>
#include <cstdint>

namespace corvanti { namespace control {

// A chat message or status of the local service ("chat_message", "chat_status"), passed on
// without "cmd", "tag" and "err". Each gets a fresh id, so none replaces another.
class IDllChatEvent : public IDllEventWithId
{
public:
    IDllChatEvent(const std::string& name, const Json::Value& body);

    std::string GetEvent() const override { return m_name; }
    void GetJson(CDllController& controller, Json::Value& json) const override;
    using IDllEvent::GetJson;

    static std::atomic<int64_t> m_counter;

private:
    std::string m_name;
    Json::Value m_body;
};

} }
