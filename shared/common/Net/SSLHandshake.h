#pragma once

#include "IO/Socket.h"
#include "SSL/SSL.h"

#include <openssl/types.h>

namespace corvanti { namespace Net {

// Creates a TLS connection over fd (made non-blocking, writes never raise SIGPIPE) and runs
// the handshake, accepting or connecting, within timeoutMs. The connection after a completed
// handshake, or null (fd then back in its former mode, open, and the caller's). fdFlags, when
// given, receives the descriptor's former status flags.
::SSL* CreateSSL(SOCKET fd, const SSL::Context& context, bool server, int timeoutMs, int* fdFlags = nullptr);

// Waits until fd is ready for what the TLS library wants (SSL_ERROR_WANT_READ or
// SSL_ERROR_WANT_WRITE), or wakeFd (when not -1) is readable, or timeoutMs passes
// (-1: no limit). True when something became ready.
bool WaitForSSL(int fd, int want, int wakeFd, int timeoutMs);

} }
