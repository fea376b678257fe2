/*
 * Tells the controller that an upgrade is required; the message itself is not passed on and serves
 * just for the acknowledgement that follows.
 */
#include "Commands/Incoming/CRequiredSoftwareUpgradeCommand.h"

#include "Commands/ICommandOwner.h"

namespace corvanti { namespace control {

void CRequiredSoftwareUpgradeCommand::OnCommand(std::shared_ptr<JSON::Connection> connection,
                                                const Json::Value& message)
{
    if (ICommandOwner* controller = GetController())
        controller->OnRequiredSoftwareUpgrade();
    SendOkAnswer(connection, message);
}

} }
