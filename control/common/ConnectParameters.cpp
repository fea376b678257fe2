/*
 * Gathers the strings of one connect request into a shared record, copied as given without check
 * or conversion.
 */
#include "ConnectParameters.h"

namespace corvanti {

// All six arguments have the same type, so the compiler does not notice two of them swapped; keep
// the order.
ConnectParameters::Ptr ConnectParameters::Create(const std::string& deviceId, const std::string& serverNodeId,
                                                 const std::string& clientNodeId, const std::string& compression,
                                                 const std::string& encryption, const std::string& reconnect)
{
    Ptr parameters(new ConnectParameters());
    parameters->deviceId = deviceId;
    parameters->serverNodeId = serverNodeId;
    parameters->clientNodeId = clientNodeId;
    parameters->compression = compression;
    parameters->encryption = encryption;
    parameters->reconnect = reconnect;
    return parameters;
}

}
