#pragma once

#include <json/value.h>

// Whole converters from the local service's vocabulary to the application's. Neither changes
// its source; a member that cannot be filled is left out rather than written empty.
namespace corvanti { namespace control {

// An answer of the local service as a command result: "command", "tag", "error",
// "id_connection", "id_invite" and "id_comp", each only when the answer has its source.
Json::Value OldFormatResponse(const Json::Value& answer);

// A node object of the local service as the application's computer tree.
Json::Value OldFormatNodeInfo(const Json::Value& node);

} }
