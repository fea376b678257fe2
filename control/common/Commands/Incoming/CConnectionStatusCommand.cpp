/*
 * Turns a connection status from the service's field names into the application-facing ones and
 * hands the result to the controller. The conversion is static and uses no handler state, so it
 * works without a manager. The acknowledgement follows once the controller has taken the status.
 */
#include "Commands/Incoming/CConnectionStatusCommand.h"

#include "Commands/ICommandOwner.h"
#include "ControlProtocol.h"
#include "ValueTables.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace obj = corvanti::protocolv3::daemon::obj;
namespace param = corvanti::control_protocol::param;

Json::Value CConnectionStatusCommand::ConvertStatus(const Json::Value& message)
{
    RootMapper root(message);
    root.copy(param::id_connection, obj::connection_status::id_connection);
    root.copy(param::id_comp, obj::connection_status::id_comp);
    root.copy(param::id_device, obj::connection_status::id_device);
    root.copy_bool(param::auto_connect, obj::connection_status::auto_connect, old_bools);
    // The status value is translated through a table, not just renamed like the ids above.
    root.copy(param::status, obj::connection_status::status, map_new_connection_status);
    // The traffic counters are optional: without a child mapper both are skipped and the rest of
    // the body stands.
    if (auto stats = root.map_opt_child(param::stats, obj::connection_status::stats, Json::objectValue))
    {
        stats->copy(param::kbytes_in, obj::stats::kbytes_in);
        stats->copy(param::kbytes_out, obj::stats::kbytes_out);
    }
    return root.root();
}

void CConnectionStatusCommand::OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message)
{
    ICommandOwner* controller = GetController();
    if (!m_manager || !controller)
        return;
    controller->SetConnectionStatus(ConvertStatus(message));
    SendOkAnswer(connection, message);
}

} }
