/*
 * Renames a computer, reports the outcome and, on success, puts the name into the model without
 * asking for a new list.
 */
#include "Commands/Outgoing/CSetCompNameCommand.h"

#include "Commands/MessageFields.h"
#include "DllModel.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CSetCompNameCommand::CSetCompNameCommand(CCommandManager* manager, const std::string& nodeId,
                                         const std::string& name, int commandId)
    : CCommandWithManager(manager)
    , m_nodeId(nodeId)
    , m_name(name)
    , m_commandId(commandId)
{
}

Json::Value CSetCompNameCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::node_set_name;
    message[daemon::meta::tag] = tag;
    message[daemon::param::node_id] = m_nodeId;
    message[daemon::param::name] = m_name;
    return message;
}

int CSetCompNameCommand::GetDefaultTimeoutMs()
{
    return 60000;
}

void CSetCompNameCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    // The report comes before the model is updated and goes out for refusals as well.
    ReportAnswer(m_commandId, answer);
    if (!fields::IsOkAnswer(answer))
        return;
    std::shared_ptr<CDllModel> model = GetModel();
    if (!model)
        return;
    // The name in the answer wins over the requested one. If it is missing or is not a scalar, the
    // text is empty and m_name is stored: asking for "Lab" and getting no name back stores "Lab".
    std::string name = fields::ScalarText(answer, daemon::param::name);
    if (name.empty())
        name = m_name;
    model->UpdateNodeName(m_nodeId, name);
}

void CSetCompNameCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
