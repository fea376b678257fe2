#pragma once

#include <boost/function.hpp>
#include <json/value.h>

namespace corvanti { namespace control {

// Receives the result object of a web-service request, or of a step of the login sequence, for
// a command id; always called on the controller's work loop.
typedef boost::function<void(int id, const Json::Value& result)> FSetCmdResult;

} }
