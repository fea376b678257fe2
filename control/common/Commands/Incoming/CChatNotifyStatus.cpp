/*
 * Passes a chat status on unchanged and acknowledges it afterwards; with no controller to take it,
 * no answer goes out.
 */
#include "Commands/Incoming/CChatNotifyStatus.h"

#include "Commands/ICommandOwner.h"

namespace corvanti { namespace control {

void CChatNotifyStatus::OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message)
{
    ICommandOwner* controller = GetController();
    if (!m_manager || !controller)
        return;
    controller->ChatNotifyStatus(message);
    SendOkAnswer(connection, message);
}

} }
