/*
 * Hands the whole chat message to the controller and then acknowledges it; without a manager or
 * controller it does neither.
 */
#include "Commands/Incoming/CChatNotifyMessage.h"

#include "Commands/ICommandOwner.h"

namespace corvanti { namespace control {

void CChatNotifyMessage::OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message)
{
    ICommandOwner* controller = GetController();
    if (!m_manager || !controller)
        return;
    controller->ChatNotifyMessage(message);
    SendOkAnswer(connection, message);
}

} }
