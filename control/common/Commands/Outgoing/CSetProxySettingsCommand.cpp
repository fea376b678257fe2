/*
 * Builds the request that carries proxy settings to the local service and reports its outcome. The
 * constructor makes sure a settings record is held, ComposeCommand turns that record into a JSON
 * message in the service's vocabulary, and the answer or the time-out is then reported under the
 * same command id. The settings are read when the message is composed, not when the command is
 * made, so changes to the shared record in between are sent too.
 */
#include "Commands/Outgoing/CSetProxySettingsCommand.h"

#include "ControlProtocol.h"
#include "ValueTables.h"
#include "Protocol/ProtocolV3.h"
#include "ProxySettings.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;
namespace param = corvanti::control_protocol::param;

CSetProxySettingsCommand::CSetProxySettingsCommand(CCommandManager* manager,
                                                   boost::shared_ptr<corvanti::ProxySettings> settings, int commandId)
    : CCommandWithManager(manager)
    , m_settings(settings ? std::move(settings) : corvanti::ProxySettings::Create())
    , m_commandId(commandId)
{
}

Json::Value CSetProxySettingsCommand::ComposeCommand(const std::string& tag)
{
    // The record goes through its application-facing form, then key by key to the service's.
    const Json::Value source = corvanti::ProxySettings::ProxySettingsToJson(m_settings);
    RootMapper root(source);
    {
        // In each mapping call the service's key comes first and the application's second.
        Mapper settings = root.map_child(daemon::obj::proxy::settings, param::proxy_settings, Json::objectValue);
        settings.copy_bool(daemon::obj::settings::enabled, param::enabled, new_bools);
        settings.copy(daemon::obj::settings::host, param::proxy_host);
        settings.copy(daemon::obj::settings::port, param::proxy_port);
        // The type's value is translated through a table as well, not only its key.
        settings.copy(daemon::obj::settings::type, param::proxy_type, map_old_proxy_type);
        settings.copy_bool(daemon::obj::settings::dns, param::proxy_dns, new_bools);
    }
    {
        Mapper auth = root.map_child(daemon::obj::proxy::auth, param::proxy_auth, Json::objectValue);
        auth.copy_bool(daemon::obj::auth::enabled, param::enabled, new_bools);
        auth.copy(daemon::obj::auth::user, param::proxy_user);
        auth.copy(daemon::obj::auth::passwd, param::proxy_passwd);
    }
    Json::Value message = root.root();
    message[daemon::meta::command] = daemon::cmd::set_proxy_settings;
    message[daemon::meta::tag] = tag;
    return message;
}

int CSetProxySettingsCommand::GetDefaultTimeoutMs()
{
    return 60000;
}

void CSetProxySettingsCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    ReportAnswer(m_commandId, answer);
}

void CSetProxySettingsCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
