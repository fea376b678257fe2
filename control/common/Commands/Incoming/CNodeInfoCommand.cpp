/*
 * Takes in who this computer is: the model gets the node id, name and known nodes, the manager
 * remembers the id, and the controller gets the e-mail and server version. A device-list request
 * follows. Without a manager or model, only the acknowledgement is left.
 */
#include "Commands/Incoming/CNodeInfoCommand.h"

#include "Commands/CCommandManager.h"
#include "Commands/ICommandOwner.h"
#include "Commands/MessageFields.h"
#include "DllModel.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

void CNodeInfoCommand::OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message)
{
    std::shared_ptr<CDllModel> model = GetModel();
    if (m_manager && model)
    {
        const std::string nodeId = fields::ScalarText(message, daemon::param::node_id);
        model->SetLocalNodeInfo(nodeId, fields::ScalarText(message, daemon::param::name));
        m_manager->RememberNodeId(nodeId);

        const Json::Value& nodes = fields::Member(message, daemon::param::nodes);
        // A list that is missing or not an array leaves the known ids as they were.
        if (nodes.isArray())
            model->SetKnownNodesIds(nodes);

        // GetModel found the model through this controller, so the pointer is not null here.
        GetController()->SetMiscInfo(fields::ScalarText(message, daemon::param::email),
                                     fields::ScalarText(message, daemon::param::server));

        // This computer's tree comes with the answer to the device list, not with this message.
        m_manager->SendCommand_GetLocalListDev(connection);
    }
    SendOkAnswer(connection, message);
}

} }
