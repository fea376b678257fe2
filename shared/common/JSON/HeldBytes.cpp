#include "JSON/HeldBytes.h"

namespace corvanti { namespace JSON {

namespace {

// A member or an element: the tree node that holds it beside the value itself.
const size_t kMemberBytes = 48 + sizeof(Json::Value);

// Adds what value holds below its own node to bytes. The depth is the decoders' (at most a few
// hundred levels).
void AddHeld(const Json::Value& value, size_t limit, size_t& bytes)
{
    if (bytes > limit)
        return;
    if (value.type() == Json::stringValue) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (value.getString(&begin, &end))
            bytes += static_cast<size_t>(end - begin);
        return;
    }
    if (value.type() != Json::arrayValue && value.type() != Json::objectValue)
        return;
    const bool object = value.type() == Json::objectValue;
    for (Json::Value::const_iterator it = value.begin(); it != value.end() && bytes <= limit; ++it) {
        bytes += kMemberBytes;
        if (object) {
            const char* nameEnd = nullptr;
            const char* name = it.memberName(&nameEnd);
            if (name)
                bytes += static_cast<size_t>(nameEnd - name);
        }
        AddHeld(*it, limit, bytes);
    }
}

}

size_t HeldBytes(const Json::Value& value, size_t limit)
{
    size_t bytes = sizeof(Json::Value);
    AddHeld(value, limit, bytes);
    return bytes;
}

} }
