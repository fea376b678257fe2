#pragma once

// The web service's vocabulary: request paths, form fields and answer members, and the
// members and error values of the result objects made from web-service exchanges.
// Texts that look alike ("OK", "timestamp") are separate constants with separate meanings;
// every comparison with them is exact and case-sensitive.

namespace corvanti { namespace IO { namespace Protocol {

namespace HTTPS {

namespace url {
inline constexpr const char* add_node = "/nodes/add";
inline constexpr const char* delete_node = "/nodes/delete";
inline constexpr const char* delete_all_nodes = "/nodes/deleteall";
}

// Form fields of the requests.
namespace param {
inline constexpr const char* ver = "ver";
inline constexpr const char* email = "email";
inline constexpr const char* password = "password";
inline constexpr const char* platform = "platform";
inline constexpr const char* name = "name";
inline constexpr const char* hid = "hid";
inline constexpr const char* csr = "csr";
inline constexpr const char* timestamp = "timestamp";
inline constexpr const char* token = "token";
}

// The value sent in "ver".
inline constexpr const char* version = "1";

namespace http_status_code {
// The only status whose body is read as an answer.
inline constexpr int OK = 200;
}

// Members of the answers.
namespace json {
inline constexpr const char* status = "status";
inline constexpr const char* certificate = "certificate";
inline constexpr const char* timestamp = "timestamp";
inline constexpr const char* user_email = "user_email";
}

// Outcomes in an answer's "status".
namespace astatus {
inline constexpr const char* OK = "OK";
inline constexpr const char* NODE_EXISTS = "NODE_EXISTS";
}

} // namespace HTTPS

// Result objects that the control library reports upward.
namespace JSON {

namespace field {
inline constexpr const char* command = "command";
inline constexpr const char* tag = "tag";
inline constexpr const char* error = "error";
inline constexpr const char* http_status_code = "http_status_code";
inline constexpr const char* http_response = "http_response";
inline constexpr const char* http_error = "http_error";
}

namespace error {
inline constexpr const char* ok = "OK";
inline constexpr const char* error = "ERROR";
inline constexpr const char* bad_certificate = "bad_certificate";
inline constexpr const char* http_status_error = "http_status_error";
inline constexpr const char* http_nojson_response = "http_nojson_response";
inline constexpr const char* http_connection_error = "http_connection_error";
inline constexpr const char* internal_error = "internal_error";
inline constexpr const char* wrong_local_time = "wrong_local_time";
inline constexpr const char* pipe_error = "pipe_error";
}

} // namespace JSON

} } }
