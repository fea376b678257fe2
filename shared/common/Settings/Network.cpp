/*
 * Resolves the network settings by pairing each key with its default and asking the global store
 * at every call. Texts are passed on as they are found, while time limits go through one parser
 * that replaces unusable values with the default.
 */
#include "Settings/Network.h"

#include "Settings/Global.h"

#include <cerrno>
#include <cstdlib>

namespace corvanti { namespace Settings { namespace Network {

namespace Key {
// These constants have external linkage only because the included header declares them extern; a
// const at namespace scope would otherwise be private to this file.
const char* const proxy_settings = "proxy_settings";
const char* const proxy_auth = "proxy_auth";
const char* const web_host = "web_host";
const char* const web_port = "web_port";
const char* const web_signing_key = "web_signing_key";
const char* const connect_timeout_ms = "connect_timeout_ms";
const char* const proxy_timeout_ms = "proxy_timeout_ms";
const char* const https_header_timeout_ms = "https_header_timeout_ms";
const char* const https_body_timeout_ms = "https_body_timeout_ms";
const char* const local_send_timeout_ms = "local_send_timeout_ms";
const char* const local_handshake_timeout_ms = "local_handshake_timeout_ms";
const char* const local_connect_timeout_ms = "local_connect_timeout_ms";
}

namespace Default {
const char* const web_host = "api.corvanti.com";
const char* const web_port = "8063";
const char* const web_signing_key = "Qv7rW2zN";
}

namespace {

long Milliseconds(const char* key, long fallback)
{
    // The empty default marks an absent setting, so absent and stored-empty both give the
    // fallback.
    std::string text = Global::Get(key, "");
    if (text.empty())
        return fallback;
    // strtol reports overflow through errno but does not reset it on success, so an old error
    // would otherwise spoil a good value.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // "250" gives 250, and leading spaces are skipped. "5s" stops at the "s", while "0" and
    // "3600001" are out of range; these give the fallback.
    if (errno != 0 || end == text.c_str() || *end != 0 || value < 1 || value > 3600000)
        return fallback;
    return value;
}

}

std::string WebHost()
{
    // The default applies only when no text is found: a stored empty text is returned as empty,
    // unlike in the time limits.
    return Global::Get(Key::web_host, Default::web_host);
}

std::string WebPort()
{
    return Global::Get(Key::web_port, Default::web_port);
}

std::string WebSigningKey()
{
    return Global::Get(Key::web_signing_key, Default::web_signing_key);
}

long ConnectTimeoutMs()
{
    return Milliseconds(Key::connect_timeout_ms, Default::connect_timeout_ms);
}

long ProxyTimeoutMs()
{
    return Milliseconds(Key::proxy_timeout_ms, Default::proxy_timeout_ms);
}

long HTTPSHeaderTimeoutMs()
{
    return Milliseconds(Key::https_header_timeout_ms, Default::https_header_timeout_ms);
}

long HTTPSBodyTimeoutMs()
{
    return Milliseconds(Key::https_body_timeout_ms, Default::https_body_timeout_ms);
}

long LocalSendTimeoutMs()
{
    return Milliseconds(Key::local_send_timeout_ms, Default::local_send_timeout_ms);
}

long LocalHandshakeTimeoutMs()
{
    return Milliseconds(Key::local_handshake_timeout_ms, Default::local_handshake_timeout_ms);
}

long LocalConnectTimeoutMs()
{
    // A stored "1500" gives 1500, while "1.5" stops at the point and gives the default of 3000.
    return Milliseconds(Key::local_connect_timeout_ms, Default::local_connect_timeout_ms);
}

} } }
