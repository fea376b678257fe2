#pragma once

#include "IO/Transport.h"

#include <cstdint>
#include <string>

namespace corvanti { namespace testing {

// A TCP socket connected to 127.0.0.1:port, or -1.
int ConnectLoopback(uint16_t port);

// A running transport over an anonymous-DH TLS link to 127.0.0.1:port (the local-service
// simulator speaks this), or empty; the socket is closed on failure.
IO::Transport::Ptr ConnectAnonymousTLS(uint16_t port, const std::string& name = "[127.0.0.1]:sim");

} }
