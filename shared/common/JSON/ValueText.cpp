#include "JSON/ValueText.h"

#include "JSON/CompactWriter.h"
#include "JSON/ValidTexts.h"

#include <json/reader.h>

#include <exception>

namespace corvanti { namespace JSON {

std::string AnyValueText(const Json::Value& value)
{
    std::string text;
    switch (value.type()) {
    case Json::nullValue:
        break;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        text.assign(begin, end);
        break;
    }
    case Json::booleanValue:
        text = value.asBool() ? "true" : "false";
        break;
    default:
        // Numbers, arrays and objects read as their JSON text.
        CompactWriter(text).Write(value);
        break;
    }
    return text;
}

std::string ValueToString(const Json::Value& value)
{
    std::string text;
    CompactWriter(text).Write(value);
    text += '\n';
    return text;
}

bool StringToValue(const std::string& text, Json::Value& value)
{
    // The reader throws when the text nests deeper than its own limit; that is just
    // another text that is not valid here.
    try {
        Json::Reader reader;
        if (!reader.parse(text, value, true))
            return false;
        RepairTexts(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} }
