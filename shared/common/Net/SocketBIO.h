#pragma once

#include <openssl/types.h>

namespace corvanti { namespace Net {

// A TLS library I/O object over a socket descriptor that writes with MSG_NOSIGNAL, so a peer
// that has gone away shows up as EPIPE rather than a signal. It never closes the descriptor.
// BIO_get_fd works on it; the last errno of a failed send or recv is kept for SocketBIOErrno.
BIO* NewSocketBIO(int fd);
int SocketBIOErrno(BIO* bio);

} }
