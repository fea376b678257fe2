#pragma once

#include <string>

// The network's global settings and their defaults: the proxy, the web service's address and
// signing key, and the time limits of connections, proxy handshakes, web replies and the link
// to the local service. Each value is read at every call, so a change is seen by the next
// connection.
namespace corvanti { namespace Settings { namespace Network {

namespace Key {
extern const char* const proxy_settings;  // the proxy, a JSON object text
extern const char* const proxy_auth;      // the proxy's credentials, a JSON object text
extern const char* const web_host;        // the web service's host name
extern const char* const web_port;        // its port
extern const char* const web_signing_key; // the constant that signs every web request
extern const char* const connect_timeout_ms;
extern const char* const proxy_timeout_ms;
extern const char* const https_header_timeout_ms;
extern const char* const https_body_timeout_ms;
extern const char* const local_send_timeout_ms;      // one frame to the local service
extern const char* const local_handshake_timeout_ms; // the TLS handshake with the local service
extern const char* const local_connect_timeout_ms;   // the TCP connect to the local service
}

namespace Default {
extern const char* const web_host;
extern const char* const web_port;
extern const char* const web_signing_key;
const long connect_timeout_ms = 30000;
const long proxy_timeout_ms = 30000;
const long https_header_timeout_ms = 60000;
const long https_body_timeout_ms = 10000;
const long local_send_timeout_ms = 5000;
// A service on this machine finishes its handshake in milliseconds; one that does not is hung.
const long local_handshake_timeout_ms = 5000;
// The service is on this machine: a connect that takes seconds is a service whose port takes
// no connection, and a lost link is reported no later than this after its keep-alive failed.
const long local_connect_timeout_ms = 3000;
}

std::string WebHost();
std::string WebPort();
std::string WebSigningKey();

// Milliseconds; a value that is not a whole number from 1 to 3600000 gives the default.
long ConnectTimeoutMs();
long ProxyTimeoutMs();
long HTTPSHeaderTimeoutMs();
long HTTPSBodyTimeoutMs();
long LocalSendTimeoutMs();
long LocalHandshakeTimeoutMs();
long LocalConnectTimeoutMs();

} } }
