/*
 * Starts a request with its own copy of the message; the tag stays empty and the time unset until
 * they are assigned.
 */
#include "JSON/Request.h"

namespace corvanti { namespace JSON {

Request::Request(const Json::Value& message)
    : request(message)
{
}

} }
