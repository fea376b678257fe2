#pragma once

#include <openssl/types.h>

namespace corvanti { namespace Net {

// A TLS library I/O object over a socket descriptor that writes with MSG_NOSIGNAL, so a peer
// that has gone away shows up as EPIPE rather than a signal. It never closes the descriptor.
// BIO_get_fd works on it. SocketBIOErrno gives the errno of its latest send or recv (0 when
// that one worked or met the end of the stream).
BIO* NewSocketBIO(int fd);
int SocketBIOErrno(BIO* bio);

} }
