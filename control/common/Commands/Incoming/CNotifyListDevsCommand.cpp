/*
 * Sorts a tree notification by whose tree it is: another computer's tree is converted and stored
 * at once, while this computer's leads to a device-list request. The acknowledgement follows in
 * both cases, and also without a manager or model.
 */
#include "Commands/Incoming/CNotifyListDevsCommand.h"

#include "Commands/CCommandManager.h"
#include "Commands/MessageFields.h"
#include "OldFormat.h"
#include "DllModel.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

void CNotifyListDevsCommand::OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message)
{
    std::shared_ptr<CDllModel> model = GetModel();
    if (m_manager && model)
    {
        const std::string nodeId = fields::ScalarText(message, daemon::param::node_id);
        if (model->IsLocalNodeId(nodeId))
        {
            // Only the address flag is taken; the rest of this computer's tree is asked for.
            model->SetLocalNodeExtIp(fields::Flag(message, daemon::obj::node_info::eip));
            // The manager limits this to one request per calendar second, so a burst of
            // notifications is not matched one for one.
            m_manager->SendCommand_GetLocalListDev(connection);
        }
        else
        {
            model->SetRemoteTree(OldFormatNodeInfo(message));
        }
    }
    SendOkAnswer(connection, message);
}

} }
