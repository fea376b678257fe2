#include "Commands/Outgoing/CGetLocalListDevCommand.h"

#include "Commands/ICommandOwner.h"
#include "Commands/MessageFields.h"
#include "OldFormat.h"
#include "DllModel.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CGetLocalListDevCommand::CGetLocalListDevCommand(CCommandManager* manager)
    : CCommandWithManager(manager)
{
}

Json::Value CGetLocalListDevCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::get_local_list_dev;
    message[daemon::meta::tag] = tag;
    return message;
}

int CGetLocalListDevCommand::GetDefaultTimeoutMs()
{
    return 5000;
}

void CGetLocalListDevCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    std::shared_ptr<CDllModel> model = GetModel();
    if (!model)
        return;
    // An error answer carries no tree: taking it would empty this computer's device list.
    if (!fields::IsOkAnswer(answer))
        return;
    model->SetLocalNodeInfo(fields::ScalarText(answer, daemon::param::node_id), fields::ScalarText(answer, daemon::param::name));
    model->SetLocalTree(OldFormatNodeInfo(answer));
}

void CGetLocalListDevCommand::OnTimeout()
{
    // Only ever reports silence, which cannot make the controller ask for a new list: this runs
    // under the manager's lock.
    if (ICommandOwner* controller = GetController())
        controller->OnServiceTalking(ICommandOwner::ETK_answers, false);
}

} }
