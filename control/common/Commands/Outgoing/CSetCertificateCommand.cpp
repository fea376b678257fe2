/*
 * Sends the certificate with its e-mail and gives the outcome to the callbacks taken at
 * construction, where other commands call ReportAnswer and ReportTimeout.
 */
#include "Commands/Outgoing/CSetCertificateCommand.h"

#include "OldFormat.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

// The callbacks are moved into the command, so what they refer to must stay alive for as long as
// they can be called.
CSetCertificateCommand::CSetCertificateCommand(CCommandManager* manager, const std::string& email,
                                               const std::string& certificate, int commandId,
                                               AnswerCallback onAnswer, TimeoutCallback onTimeout)
    : CCommandWithManager(manager)
    , m_email(email)
    , m_certificate(certificate)
    , m_commandId(commandId)
    , m_onAnswer(std::move(onAnswer))
    , m_onTimeout(std::move(onTimeout))
{
}

Json::Value CSetCertificateCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::set_certificate;
    message[daemon::meta::tag] = tag;
    message[daemon::param::email] = m_email;
    message[daemon::param::certificate] = m_certificate;
    return message;
}

int CSetCertificateCommand::GetDefaultTimeoutMs()
{
    return 60000;
}

void CSetCertificateCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    // Calling an empty boost::function throws, hence the test. Error answers are passed on too, so
    // the callback has to tell them from a success.
    if (m_onAnswer)
        m_onAnswer(m_commandId, OldFormatResponse(answer));
}

void CSetCertificateCommand::OnTimeout()
{
    if (m_onTimeout)
        m_onTimeout(m_commandId);
}

} }
