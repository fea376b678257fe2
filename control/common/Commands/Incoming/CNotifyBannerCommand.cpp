/*
 * Passes the banners of a message to the controller, and goes on to the acknowledgement even
 * without one.
 */
#include "Commands/Incoming/CNotifyBannerCommand.h"

#include "Commands/ICommandOwner.h"
#include "Commands/MessageFields.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

void CNotifyBannerCommand::OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message)
{
    if (ICommandOwner* controller = GetController())
    {
        // Banners come as an object; anything else counts as missing.
        const Json::Value& banners = fields::Member(message, daemon::param::x_banners);
        // An array or a string, for example, becomes a null value, so AddBanners is still called.
        controller->AddBanners(banners.isObject() ? banners : Json::Value());
    }
    SendOkAnswer(connection, message);
}

} }
