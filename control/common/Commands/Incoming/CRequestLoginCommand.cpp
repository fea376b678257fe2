/*
 * Forwards the login request with its full message to the controller, then acknowledges it even if
 * there was no controller.
 */
#include "Commands/Incoming/CRequestLoginCommand.h"

#include "Commands/ICommandOwner.h"

namespace corvanti { namespace control {

void CRequestLoginCommand::OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message)
{
    if (ICommandOwner* controller = GetController())
        controller->OnRequestLogin(message);
    SendOkAnswer(connection, message);
}

} }
