#pragma once

// Members that every message of the local service's protocol (version 3) carries, and the
// two answer words. Compare contents, never pointers: the same text stands under many names.

namespace corvanti { namespace protocolv3 { namespace node {

namespace meta {
inline constexpr const char* command = "cmd";
inline constexpr const char* tag = "tag";
inline constexpr const char* error = "err";
}

namespace error {
inline constexpr const char* ok = "OK";
inline constexpr const char* ack = "ACK";
}

namespace param {
inline constexpr const char* symmetric_key = "symmetric_key";
}

} } }
