#pragma once

#include <cstdint>
#include <string>

namespace corvanti { namespace testing {

// The configuration of a tinyproxy on 127.0.0.1:port that admits only user and password. Without
// ConnectPort lines tinyproxy lets CONNECT reach every port.
inline std::string TinyproxyConfig(uint16_t port, const std::string& user, const std::string& password)
{
    return "Port " + std::to_string(port) + "\n"
           "Listen 127.0.0.1\n"
           "Timeout 30\n"
           "MaxClients 20\n"
           "Allow 127.0.0.1\n"
           "BasicAuth " + user + " " + password + "\n"
           "LogLevel Info\n"
           "User nobody\n"
           "Group nogroup\n";
}

} }
