#pragma once

#include "SimProcess.h"

#include <string>

namespace corvanti { namespace nettest {

// Real programs from Debian, started on free loopback ports with configuration files written
// into folder; each is stopped with its SimProcess.
bool StartMicrosocks(testing::SimProcess& process, const std::string& folder, const std::string& user = "",
                     const std::string& password = "");
// danted serving SOCKS4 (and refusing SOCKS4a, which it does not speak) without authentication.
bool StartDanted(testing::SimProcess& process, const std::string& folder);
// tinyproxy with Basic authorisation, CONNECT allowed to every port.
bool StartTinyproxy(testing::SimProcess& process, const std::string& folder, const std::string& user,
                    const std::string& password);
// "openssl s_server -rev" (answers each line reversed) with a certificate for "localhost"
// and 127.0.0.1 from the tests' authority, sending that authority in its chain.
bool StartReversingTLSServer(testing::SimProcess& process, const std::string& folder);
// The scripted proxy playing a SOCKS4a or HTTP CONNECT proxy that relays to 127.0.0.1:port for
// the given number of connections (steps: the handshake's read and reply, then relay).
bool StartScriptedRelay(testing::SimProcess& process, const std::string& kind, uint16_t port, int connections = 1);

} }
