#pragma once

#include "Events/IDllEventWithId.h"

namespace corvanti { namespace control {

// "command_result": the outcome of an asynchronous command. Serialising it takes the command's
// record out of the controller's table.
class CDllEventCommand : public IDllEventWithId
{
public:
    explicit CDllEventCommand(int commandId);

    std::string GetEvent() const override;
    void GetJson(CDllController& controller, Json::Value& json) const override;
    using IDllEvent::GetJson;

private:
    int m_commandId;
};

} }
