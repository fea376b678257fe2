/*
 * Walks a value recursively and overwrites, in place, the values of members with listed names.
 * MaskChildren tests the names in an object, MaskElements passes through arrays, and the two call
 * each other down to any depth.
 */
#include "JSON/PasswordMasking.h"

#include "Protocol/Daemon.h"
#include "Protocol/Node.h"

#include <cstring>

namespace corvanti { namespace JSON {

namespace passwords {

const char* const fields_should_be_masked[] = {
    protocolv3::daemon::obj::auth::passwd,
    protocolv3::node::param::symmetric_key,
    "password",
    "proxy_passwd",
    "",
};

const char* const mask = "*****";

bool IsMaskedName(const char* name, const char* end)
{
    const size_t length = static_cast<size_t>(end - name);
    for (const char* const* field = fields_should_be_masked; **field; ++field) {
        // The name comes as a range, so lengths are compared first: "password2" does not match
        // "password", and memcmp never reads past the end of either.
        if (std::strlen(*field) == length && std::memcmp(*field, name, length) == 0)
            return true;
    }
    return false;
}

namespace {

void MaskChildren(Json::Value& v);

void MaskElements(Json::Value& array)
{
    // Elements have no name of their own, so only containers among them are searched.
    for (auto& element : array) {
        if (element.isObject() || element.isArray())
            MaskChildren(element);
    }
}

void MaskChildren(Json::Value& v)
{
    if (v.isArray()) {
        MaskElements(v);
        return;
    }
    if (!v.isObject())
        return;
    for (auto it = v.begin(); it != v.end(); ++it) {
        Json::Value& child = *it;
        // An object is searched, never replaced, whatever its name.
        if (child.isObject()) {
            MaskChildren(child);
            continue;
        }
        const char* end = nullptr;
        const char* name = it.memberName(&end);
        // A masked array is replaced whole: {"password":["a","b"]} becomes {"password":"*****"},
        // whereas the object in {"password":{"user":1}} is only searched.
        if (IsMaskedName(name, end))
            child = mask;
        else if (child.isArray())
            MaskElements(child);
    }
}

}

bool masker(Json::Value& v)
{
    MaskChildren(v);
    return true;
}

}

void MaskPasswords(Json::Value& value)
{
    passwords::masker(value);
}

} }
