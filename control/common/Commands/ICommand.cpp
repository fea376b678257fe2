/*
 * Supplies do-nothing defaults, so a derived class overrides just the steps it takes part in.
 */
#include "Commands/ICommand.h"

namespace corvanti { namespace control {

ICommand::~ICommand()
{
    m_timeout.Cancel();
}

Json::Value ICommand::ComposeCommand(const std::string& /*tag*/)
{
    return Json::Value(Json::objectValue);
}

void ICommand::OnCommand(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& /*message*/)
{
}

void ICommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& /*answer*/)
{
}

int ICommand::GetDefaultTimeoutMs()
{
    // Zero is below 1, so a request without an override waits with no time limit.
    return 0;
}

void ICommand::OnTimeout()
{
}

void ICommand::CancelTimeout()
{
    m_timeout.Cancel();
}

} }
