/*
 * Walks a whole value and replaces ill-formed UTF-8 in strings and member names, recording in
 * MergedNames each rename that lands on a taken name. The losses are logged after the walk, when
 * the computer's id in the value has been repaired too.
 */
#include "JSON/ValidTexts.h"

#include "Core/Utf8.h"
#include "JSON/MergedNames.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvanti { namespace JSON {

namespace {

void Repair(Json::Value& value, std::vector<std::string_view>& path, MergedNames& merged)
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
            Repair(element, path, merged);
        break;
    case Json::objectValue: {
        // Holds copies, because removeMember below frees the key that a view would point into.
        std::vector<std::string> broken;
        for (Json::Value::iterator it = value.begin(); it != value.end(); ++it) {
            const char* end = nullptr;
            const char* begin = it.memberName(&end);
            const std::string_view name(begin, static_cast<size_t>(end - begin));
            if (!Core::Utf8::IsValid(name))
                broken.emplace_back(name);
            // The view stays valid while the child is walked, as this object's members are renamed
            // only after the loop. Array elements add nothing to the path.
            path.push_back(name);
            Repair(*it, path, merged);
            path.pop_back();
        }
        // Renamed after the walk, which the renaming would disturb.
        for (const std::string& name : broken) {
            Json::Value member;
            value.removeMember(name.data(), name.data() + name.size(), &member);
            const std::string repaired = Core::Utf8::Repaired(name);
            // If the names a\xFE and a\xFF both occur, the first becomes a plus U+FFFD; the second
            // then finds that name taken, is recorded, and its value replaces the first one's.
            if (value.find(repaired.data(), repaired.data() + repaired.size()))
                merged.Add(path, repaired);
            value[repaired] = std::move(member);
        }
        break;
    }
    default:
        break;
    }
}

}

void RepairTexts(Json::Value& value)
{
    std::vector<std::string_view> path;
    MergedNames merged;
    Repair(value, path, merged);
    merged.Log(value);
}

} }
