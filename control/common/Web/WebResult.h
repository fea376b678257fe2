#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace control {

// The result object made from one web-service exchange: "error" holds the outcome, "OK" only
// when the service said so.
Json::Value ShapeHTTPSResponse(unsigned int status, const std::string& body);
Json::Value ShapeHTTPSError(const std::string& error);

} }
