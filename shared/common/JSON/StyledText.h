#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace JSON {

// The same text as value.toStyledString(), written into a buffer this thread keeps: a message
// log line styles every big record, and growing a fresh string for each one costs more than
// the styling. The text stays valid until the next call on the same thread.
const std::string& StyledText(const Json::Value& value);

// The message log's text of a message: the StyledText of the message without its top-level
// "cmd", "tag" and "err", its passwords masked as MaskPasswords masks them; written from the
// message as it is, without a copy. Empty when nothing is left to show (null, or an object or
// array without members). Kept in the same buffer as StyledText's.
const std::string& MessageLogText(const Json::Value& message);

} }
