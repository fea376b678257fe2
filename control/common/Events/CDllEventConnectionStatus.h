#pragma once

#include "Events/IDllJsonEvent.h"

namespace corvanti { namespace control {

// "connection_status": the progress of one connection, as the local service reported it.
class CDllEventConnectionStatus : public IDllJsonEvent
{
public:
    explicit CDllEventConnectionStatus(const Json::Value& body);

    std::string GetEvent() const override;
};

} }
