#pragma once

#include "IO/Transport.h"
#include "SSL/SSL.h"

#include <string>

namespace corvanti { namespace IO {

// Time allowed for the TLS handshake, so that a silent peer cannot hold the caller forever.
constexpr int kDefaultHandshakeTimeoutMs = 30000;

// Runs the TLS handshake on fd (a connected socket) on the calling thread, checks that a
// certificate chain sent by the peer contains the root CA (SSL::GetRootCA), and builds a
// running transport named name. On success the descriptor belongs to the transport; on
// failure it stays open and belongs to the caller. serial, when given, receives the peer
// certificate's serial number (0 without one). Empty on failure.
Transport::Ptr CreateSSLTransport(const std::string& name, SOCKET fd, SSL::Context context,
                                  bool server, long* serial,
                                  int handshakeTimeoutMs = kDefaultHandshakeTimeoutMs);

} }
