#include "Net/SafeBool.h"

#include <json/writer.h>

namespace corvanti { namespace Net {

bool safe_bool(const Json::Value& value)
{
    switch (value.type()) {
    case Json::booleanValue:
        return value.asBool();
    case Json::intValue:
        return value.asLargestInt() != 0;
    case Json::uintValue:
        return value.asLargestUInt() != 0;
    case Json::realValue:
        return value.asDouble() != 0.0;
    case Json::stringValue:
        return value.asString() == "true";
    default:
        return false;
    }
}

bool FlagMember(const Json::Value& object, const char* name, bool whenMissing)
{
    if (!object.isObject() || !object.isMember(name))
        return whenMissing;
    return safe_bool(object[name]);
}

std::string TextMember(const Json::Value& object, const char* name)
{
    if (!object.isObject())
        return std::string();
    const Json::Value& value = object[name];
    switch (value.type()) {
    case Json::nullValue:
        return std::string();
    case Json::stringValue:
        return value.asString();
    case Json::intValue:
        return std::to_string(value.asLargestInt());
    case Json::uintValue:
        return std::to_string(value.asLargestUInt());
    case Json::booleanValue:
        return value.asBool() ? "true" : "false";
    case Json::realValue: {
        char text[32];
        snprintf(text, sizeof(text), "%.16g", value.asDouble());
        return text;
    }
    default: {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Json::writeString(builder, value);
    }
    }
}

} }
