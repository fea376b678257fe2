#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace JSON {

// The same text as value.toStyledString(), written into a buffer this thread keeps: a message
// log line styles every big record, and growing a fresh string for each one costs more than
// the styling. The text stays valid until the next call on the same thread.
const std::string& StyledText(const Json::Value& value);

} }
