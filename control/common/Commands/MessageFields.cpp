/*
 * The readers that take a key all go through Member, which turns a wrong container or an absent
 * key into null, so they need no check of the outer value.
 */
#include "Commands/MessageFields.h"

#include "JSON/ValueText.h"
#include "Mapper.h"
#include "Protocol/ProtocolV3.h"

#include <cstring>

namespace corvanti { namespace control { namespace fields {

namespace node = corvanti::protocolv3::node;

// The reference points into value or at jsoncpp's static null, so it must not outlive value.
const Json::Value& Member(const Json::Value& value, const char* key)
{
    if (!value.isObject())
        return Json::Value::nullSingleton();
    const Json::Value* member = value.find(key, key + std::strlen(key));
    return member ? *member : Json::Value::nullSingleton();
}

bool IsScalar(const Json::Value& value)
{
    return value.isString() || value.isNumeric() || value.isBool();
}

std::string ScalarTextOf(const Json::Value& value)
{
    return IsScalar(value) ? corvanti::JSON::AnyValueText(value) : std::string();
}

std::string ScalarText(const Json::Value& value, const char* key)
{
    return ScalarTextOf(Member(value, key));
}

bool Flag(const Json::Value& value, const char* key)
{
    return Mapper::ReadBool(Member(value, key));
}

bool IsOkAnswer(const Json::Value& answer)
{
    const Json::Value& err = Member(answer, node::meta::error);
    // The type test comes first because asString throws on an array or an object.
    return err.isString() && err.asString() == node::error::ok;
}

} } }
