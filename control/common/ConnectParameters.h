#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

namespace corvanti {

// One request to connect a remote device.
class ConnectParameters
{
public:
    typedef boost::shared_ptr<ConnectParameters> Ptr;

    static Ptr Create(const std::string& deviceId, const std::string& serverNodeId,
                      const std::string& clientNodeId, const std::string& compression,
                      const std::string& encryption, const std::string& reconnect);

    std::string deviceId;
    // The computer that shares the device.
    std::string serverNodeId;
    // This computer.
    std::string clientNodeId;
    // In the local service's names ("no", "lz4", "zlib").
    std::string compression;
    // "crypt_ssl"; not sent to the local service.
    std::string encryption;
    // "true" or "false".
    std::string reconnect;
};

}
