/*
 * Fetches the proxy settings and hands them to the controller. An OK answer goes through
 * ConvertAnswer to OnProxySettingsAnswer, another one to OnProxySettingsRefused. There is no
 * command id, so the outcome is not reported to a caller by number.
 */
#include "Commands/Outgoing/CGetProxySettingsCommand.h"

#include "Commands/ICommandOwner.h"
#include "Commands/MessageFields.h"
#include "ControlProtocol.h"
#include "ValueTables.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;
namespace param = corvanti::control_protocol::param;

CGetProxySettingsCommand::CGetProxySettingsCommand(CCommandManager* manager)
    : CCommandWithManager(manager)
{
}

Json::Value CGetProxySettingsCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::get_proxy_settings;
    message[daemon::meta::tag] = tag;
    return message;
}

int CGetProxySettingsCommand::GetDefaultTimeoutMs()
{
    return 60000;
}

Json::Value CGetProxySettingsCommand::ConvertAnswer(const Json::Value& answer)
{
    // In the calls below the application's key comes first and the service's key second; keep that
    // order when adding a field.
    RootMapper root(answer);
    if (auto settings = root.map_opt_child(param::proxy_settings, daemon::obj::proxy::settings, Json::objectValue))
    {
        settings->copy_bool(param::enabled, daemon::obj::settings::enabled, old_bools);
        settings->copy(param::proxy_host, daemon::obj::settings::host);
        settings->copy(param::proxy_port, daemon::obj::settings::port);
        // Host and port only get new keys, while the type also passes through map_new_proxy_type
        // and the flags through old_bools.
        settings->copy(param::proxy_type, daemon::obj::settings::type, map_new_proxy_type);
        settings->copy_bool(param::proxy_dns, daemon::obj::settings::dns, old_bools);
    }
    // Independent of the block above: an answer with only one of the two objects gives a result
    // with only that one.
    if (auto auth = root.map_opt_child(param::proxy_auth, daemon::obj::proxy::auth, Json::objectValue))
    {
        auth->copy_bool(param::enabled, daemon::obj::auth::enabled, old_bools);
        auth->copy(param::proxy_user, daemon::obj::auth::user);
        auth->copy(param::proxy_passwd, daemon::obj::auth::passwd);
    }
    return root.root();
}

void CGetProxySettingsCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    // Both outcomes end at the controller, so without one the answer is dropped before it is
    // converted.
    ICommandOwner* controller = GetController();
    if (!controller)
        return;
    // An error answer holds no settings: taking it would reset the record to the defaults. It
    // is still the answer, and whoever waits for it must not wait on.
    if (!fields::IsOkAnswer(answer)) {
        controller->OnProxySettingsRefused();
        return;
    }
    controller->OnProxySettingsAnswer(ConvertAnswer(answer));
}

void CGetProxySettingsCommand::OnTimeout()
{
}

} }
