/*
 * Acknowledges a command without acting on it; OnAnswer stays the inherited no-op.
 */
#include "Commands/CDefaultHandler.h"

namespace corvanti { namespace control {

void CDefaultHandler::OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message)
{
    SendOkAnswer(connection, message);
}

} }
