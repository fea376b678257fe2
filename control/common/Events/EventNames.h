#pragma once

// The names of the events handed to the application (the "event" member of each).
namespace corvanti { namespace control { namespace event_name {

inline constexpr const char* login_required = "login_required";
inline constexpr const char* status_changed = "status_changed";
inline constexpr const char* misc_info = "misc_info";
inline constexpr const char* computer_changed = "computer_changed";
inline constexpr const char* command_result = "command_result";
inline constexpr const char* banner = "banner";
inline constexpr const char* connection_status = "connection_status";
inline constexpr const char* chat_message = "chat_message";
inline constexpr const char* chat_status = "chat_status";

} } }
