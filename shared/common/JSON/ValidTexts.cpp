#include "JSON/ValidTexts.h"

#include "Core/Utf8.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvanti { namespace JSON {

void RepairTexts(Json::Value& value)
{
    switch (value.type()) {
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        const std::string_view text(begin, static_cast<size_t>(end - begin));
        if (!Core::Utf8::IsValid(text))
            value = Json::Value(Core::Utf8::Repaired(text));
        break;
    }
    case Json::arrayValue:
        for (Json::Value& element : value)
            RepairTexts(element);
        break;
    case Json::objectValue: {
        std::vector<std::string> broken;
        for (Json::Value::iterator it = value.begin(); it != value.end(); ++it) {
            const char* end = nullptr;
            const char* begin = it.memberName(&end);
            if (!Core::Utf8::IsValid(std::string_view(begin, static_cast<size_t>(end - begin))))
                broken.emplace_back(begin, end);
            RepairTexts(*it);
        }
        // Renamed after the walk, which the renaming would disturb.
        for (const std::string& name : broken) {
            Json::Value member;
            value.removeMember(name.data(), name.data() + name.size(), &member);
            value[Core::Utf8::Repaired(name)] = std::move(member);
        }
        break;
    }
    default:
        break;
    }
}

} }
