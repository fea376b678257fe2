/*
 * Turns a shared ConnectParameters object into a connect request and reports the outcome by
 * command id. The fields are read when ComposeCommand runs, so changes made to the object before
 * then show up in the message.
 */
#include "Commands/Outgoing/CConnectRemoteDevCommand.h"

#include "ConnectParameters.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CConnectRemoteDevCommand::CConnectRemoteDevCommand(CCommandManager* manager,
                                                   boost::shared_ptr<corvanti::ConnectParameters> request,
                                                   int commandId)
    : CCommandWithManager(manager)
    , m_request(std::move(request))
    , m_commandId(commandId)
{
}

Json::Value CConnectRemoteDevCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::connect_remote_dev;
    message[daemon::meta::tag] = tag;
    // A null request gives a message with just the command and the tag.
    if (!m_request)
        return message;

    message[daemon::param::dev_id] = m_request->deviceId;
    message[daemon::obj::conn_info::node_id_client] = m_request->clientNodeId;
    message[daemon::obj::conn_info::node_id_server] = m_request->serverNodeId;
    // An empty compression is replaced by the protocol's default, so a request sends this field in
    // either case. The reconnect text below is stricter: "true" gives true, while "1" or "TRUE"
    // gives false.
    message[daemon::obj::conn_info::compression] =
        m_request->compression.empty() ? daemon::GetDefaultCompressionAsStr() : m_request->compression;
    // Without a reconnect choice the service keeps its own; the encryption is not sent.
    if (!m_request->reconnect.empty())
        message[daemon::obj::conn_info::restore] = (m_request->reconnect == "true");
    return message;
}

int CConnectRemoteDevCommand::GetDefaultTimeoutMs()
{
    return 300000;
}

void CConnectRemoteDevCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    ReportAnswer(m_commandId, answer);
}

void CConnectRemoteDevCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
