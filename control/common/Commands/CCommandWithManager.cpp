/*
 * Gives requests and handlers their way back to the controller. The lookup goes through the
 * manager at call time, so nothing is cached here, and a missing manager or controller yields
 * null. The model lookup and both report helpers build on that result, so without a controller
 * they return an empty model or do nothing.
 */
#include "Commands/CCommandWithManager.h"

#include "Commands/CCommandManager.h"
#include "Commands/ICommandOwner.h"
#include "Commands/MessageFields.h"
#include "OldFormat.h"
#include "JSON/Connection.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace node = corvanti::protocolv3::node;

CCommandWithManager::CCommandWithManager(CCommandManager* manager)
    : m_manager(manager)
{
}

void CCommandWithManager::SendOkAnswer(const std::shared_ptr<JSON::Connection>& connection, const Json::Value& message)
{
    if (!connection)
        return;
    Json::Value answer(Json::objectValue);
    // The tag is echoed from the message: a command tagged "x7" is answered under "x7", which lets
    // its sender match the two.
    answer[node::meta::command] = fields::Member(message, node::meta::command);
    answer[node::meta::tag] = fields::Member(message, node::meta::tag);
    answer[node::meta::error] = node::error::ok;
    connection->Send(answer);
}

ICommandOwner* CCommandWithManager::GetController() const
{
    return m_manager ? m_manager->GetController() : nullptr;
}

std::shared_ptr<CDllModel> CCommandWithManager::GetModel() const
{
    ICommandOwner* controller = GetController();
    return controller ? controller->GetModel() : std::shared_ptr<CDllModel>();
}

void CCommandWithManager::ReportAnswer(int commandId, const Json::Value& answer) const
{
    // The answer is converted before it is handed over.
    if (ICommandOwner* controller = GetController())
        controller->SetCmdResult(commandId, OldFormatResponse(answer));
}

void CCommandWithManager::ReportTimeout(int commandId) const
{
    if (ICommandOwner* controller = GetController())
        controller->SetCmdTimeout(commandId);
}

} }
